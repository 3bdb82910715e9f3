#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QFile>

#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawDevelopThrottle.h"
#include "FrameworkLib/raw/RawFileAccess.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "common/TestDng.h"
#include "common/TestUtils.h"

#include "ShortDataDng.h"

TEST(RawDevelopThrottle, ProfileFromTextAndThreads)
{
    using P = RawDevelopThrottle::Profile;
    EXPECT_EQ(RawDevelopThrottle::builtInProfile(8), (P{2, 1, 4, 6}));
    EXPECT_EQ(RawDevelopThrottle::builtInProfile(12).conversionPermits, 2);
    EXPECT_EQ(RawDevelopThrottle::builtInProfile(16).conversionPermits, 3);
    struct Case
    {
        const char* text;
        P expected;
    };
    const Case cases[] = {
        {"4,2,1,1", {4, 2, 1, 1}},
        {"4,2,1", RawDevelopThrottle::builtInProfile(8)},
        {"4,2,0,1", RawDevelopThrottle::builtInProfile(8)},
        {"4,x,1,1", RawDevelopThrottle::builtInProfile(8)},
        {"", RawDevelopThrottle::builtInProfile(8)},
        {"1000,2,1,1", {64, 2, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawDevelopThrottle::profileFromText(QString::fromLatin1(c.text), 8), c.expected) << c.text;
}

TEST(RawDevelopThrottle, AbortWhileWaitingKeepsNoPermit)
{
    RawDevelopThrottle throttle({1, 1, 1, 1});
    auto delegate = std::make_shared<ProgressAbortDelegate>();
    {
        RawThrottleGuard first(throttle.unpackGate(), delegate);
        EXPECT_EQ(throttle.unpackGate().available(), 0);
        std::atomic<bool> threw{false};
        std::thread waiter([&] {
            try {
                RawThrottleGuard second(throttle.unpackGate(), delegate);
            } catch (const RenderAbortException&) {
                threw = true;
            }
        });
        delegate->setAborted(true);
        waiter.join();
        EXPECT_TRUE(threw);
    }
    EXPECT_EQ(throttle.unpackGate().available(), 1);
    // A free permit is taken at once, without looking at the abort.
    RawThrottleGuard third(throttle.unpackGate(), delegate);
    EXPECT_EQ(throttle.unpackGate().available(), 0);
}

TEST(RawFileAccess, BudgetDecidesMemoryOrDisk)
{
    testutils::TempDir dir;
    testutils::TestDngSpec spec;
    const QString a = dir.filePath(QStringLiteral("a.dng"));
    ASSERT_TRUE(testutils::writeTestDng(a, spec));
    const qint64 size = QFile(a).size();
    const qint64 before = rawBytesHeld();
    const qint64 oldBudget = setRawMemoryBudget(before + size);
    {
        auto d1 = createLibRaw();
        std::shared_ptr<RawUnpackCacheEntry> h1;
        EXPECT_EQ(openRawFile(a, *d1, &h1), LIBRAW_SUCCESS);
        ASSERT_TRUE(h1); // exactly at the budget: into memory
        EXPECT_EQ(rawBytesHeld(), before + size);

        auto d2 = createLibRaw();
        std::shared_ptr<RawUnpackCacheEntry> h2;
        EXPECT_EQ(openRawFile(a, *d2, &h2), LIBRAW_SUCCESS);
        EXPECT_FALSE(h2); // over the budget: from disk
        EXPECT_EQ(rawBytesHeld(), before + size);

        // The holder's own entry still counts: the file goes to disk and the holder keeps it.
        auto d3 = createLibRaw();
        EXPECT_EQ(openRawFile(a, *d3, &h1), LIBRAW_SUCCESS);
        EXPECT_EQ(rawBytesHeld(), before + size);
        h1.reset();
        EXPECT_EQ(rawBytesHeld(), before);

        std::shared_ptr<RawUnpackCacheEntry> h4;
        auto d4 = createLibRaw();
        EXPECT_NE(openRawFile(dir.filePath(QStringLiteral("missing.dng")), *d4, &h4), LIBRAW_SUCCESS);
        EXPECT_FALSE(h4);
        EXPECT_EQ(rawBytesHeld(), before);
    }
    setRawMemoryBudget(oldBudget);
}

TEST(RawFileAccess, ProbeAndOrientationWithoutUnpack)
{
    testutils::TempDir dir;
    testutils::TestDngSpec spec;
    spec.activeArea[0] = 1;
    spec.activeArea[1] = 3;
    spec.activeArea[2] = 23;
    spec.activeArea[3] = 29;
    const QString path = dir.filePath(QStringLiteral("p.dng"));
    ASSERT_TRUE(testutils::writeTestDng(path, spec));
    RawSizeProbe record;
    std::pair<int, int> size;
    ASSERT_TRUE(probeRawSize(record, path, size));
    // The decoder moves the odd corner to row 2, column 4.
    EXPECT_EQ(size, std::make_pair(25, 21));
    EXPECT_EQ(record.rawWidth, 32);
    EXPECT_EQ(rawFileOrientation(path), 1);
    // A probed record answers without the file.
    QFile::remove(path);
    EXPECT_TRUE(probeRawSize(record, path, size));
    RawSizeProbe fresh;
    EXPECT_FALSE(probeRawSize(fresh, path, size));
    EXPECT_FALSE(fresh.probed);
    EXPECT_EQ(rawFileOrientation(path), 0);

    // The sizes are known after the open: a file whose data cannot be unpacked still answers.
    const QString shortData = testutils::writeShortDataDng(dir, QStringLiteral("s.dng"), 256, 192);
    ASSERT_FALSE(shortData.isEmpty());
    RawSizeProbe shortRecord;
    ASSERT_TRUE(probeRawSize(shortRecord, shortData, size));
    EXPECT_EQ(size, std::make_pair(256, 192));
    EXPECT_TRUE(shortRecord.probed);
}

TEST(RawFileAccess, FujiSizeUsesTheDevelopsRounding)
{
    LibRawFacts f;
    f.rawWidth = 3000;
    f.rawHeight = 3000;
    f.width = 2944;
    f.height = 2944;
    f.fujiWidth = 1472;
    f.flip = 6;
    RawSizeProbe r;
    fillRawSizeProbe(r, f);
    // 1472 x 1.4142135 = 2081.72: the developed image is 2082 wide, and so is the probe.
    EXPECT_EQ(r.visibleWidth, 2082);
    EXPECT_EQ(r.visibleHeight, 2082);
    EXPECT_EQ(fujiUprightSize(1472, 2944), std::make_pair(2082, 2082));
    EXPECT_EQ(r.orientation, 6);
}
