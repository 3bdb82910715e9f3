#include <gtest/gtest.h>

#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

namespace {

const int kCFte = paramKey("CFte");
const int kCrRt = paramKey("CrRt");

MediaParamsHistory withSteps(int count)
{
    MediaParamsHistory h;
    for (int i = 0; i < count; ++i) {
        h.setValue(kCFte, double(i + 1));
        h.pushCurrent(0, QStringLiteral("step %1").arg(i));
    }
    return h;
}

QByteArray outer(const QByteArray& inner, int compressed)
{
    QJsonObject o{{"ksmphver", "2"},
                  {"comppresed", compressed},
                  {"history", QString::fromLatin1(inner.toBase64(QByteArray::OmitTrailingEquals))}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class MediaParamsHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

TEST_F(MediaParamsHistoryTest, DefaultHistoryAndFirstCommit)
{
    MediaParamsHistory h;
    EXPECT_EQ(h.index(), -1);
    EXPECT_EQ(h.history(), MediaParamsHistory::History());
    EXPECT_FALSE(h.isIndexValid());
    EXPECT_FALSE(h.isIndexValid(0));
    const MediaParamsHistory copy = h;
    h.setIndex(0);
    EXPECT_EQ(h, copy);
    h.pushCurrent(0, QStringLiteral("Nothing to commit"));
    EXPECT_EQ(h.history().entries.size(), 1);
    EXPECT_EQ(h.index(), 0);
    EXPECT_EQ(h.description(), QStringLiteral("Nothing to commit"));
    EXPECT_EQ(h.mediaParams(0), MediaParams());
    EXPECT_EQ(h.mediaParams(5), MediaParams());
    EXPECT_TRUE(MediaParamsHistory(MediaParams(), QString()).isIndexValid());
}

TEST_F(MediaParamsHistoryTest, CommittingAfterGoingBackAndLimits)
{
    MediaParamsHistory h = withSteps(5);
    h.setIndex(1);
    EXPECT_EQ(h.currentMediaParams().value(kCFte), QVariant(2.0));
    h.pushCurrent(0, QStringLiteral("new"));
    EXPECT_EQ(h.history().entries.size(), 3);
    EXPECT_EQ(h.index(), 2);

    struct Case
    {
        int maxCount;
        int expected;
    };
    for (const Case c : {Case{3, 3}, Case{0, 4}, Case{-1, 4}, Case{1, 1}}) {
        MediaParamsHistory g = withSteps(3);
        g.pushCurrent(c.maxCount, QStringLiteral("more"));
        EXPECT_EQ(g.history().entries.size(), c.expected) << c.maxCount;
        EXPECT_EQ(g.index(), c.expected - 1);
    }
}

TEST_F(MediaParamsHistoryTest, CommittedCopyHasFirstLayerCurrentAndNoDefaults)
{
    MediaParamsHistory h;
    MediaParams p;
    p.addLayer();
    p.setValue(kCFte, 0.0);
    p.setValue(paramKey("CFsa"), 0.5);
    h.applyMediaParams(p, MediaParamsHistory::Replace);
    h.pushCurrent(0, QStringLiteral("c"));
    EXPECT_EQ(h.mediaParams(0).currentLayer(), 0);
    EXPECT_FALSE(h.mediaParams(0).layer(1).values.contains(kCFte));
    EXPECT_EQ(h.currentMediaParams().currentLayer(), 1);
    EXPECT_FALSE(h.hasChanges());
    h.setValue(paramKey("CFsa"), 0.75);
    EXPECT_TRUE(h.hasChanges());
    h.resetCurrent();
    EXPECT_FALSE(h.hasChanges());
    EXPECT_FALSE(h.setValue(paramKey("FOen"), true).isValid());
}

TEST_F(MediaParamsHistoryTest, EmptyRecordForm)
{
    const MediaParamsHistory::Serialized r = MediaParamsHistory().serialize(false);
    EXPECT_EQ(r.history,
              QByteArray(R"({"comppresed":0,"history":"eyJpbmRleCI6LTEsInJlbmRlcnBhcmFtcyI6W119","ksmphver":"2"})"));
    EXPECT_EQ(r.renderParamsFormat, 0);
}

TEST_F(MediaParamsHistoryTest, RoundTripPlainAndCompressed)
{
    MediaParamsHistory h = withSteps(3);
    h.setIndex(1);
    const MediaParamsHistory::Serialized plain = h.serialize(false);
    MediaParamsHistory back;
    ASSERT_TRUE(back.deserialize(plain));
    EXPECT_EQ(back.history(), h.history());
    EXPECT_EQ(back.description(), QStringLiteral("step 1"));
    EXPECT_EQ(back.currentMediaParams(), h.currentMediaParams());

    const MediaParamsHistory::Serialized packed = h.serialize(true);
    EXPECT_TRUE(packed.history.contains("\"comppresed\":8"));
    MediaParamsHistory lazy;
    ASSERT_TRUE(lazy.deserialize(MediaParamsHistory::Serialized{packed.history, packed.renderParams, 0, true}));
    const MediaParamsHistory parsedTwin = back;
    EXPECT_NE(lazy, parsedTwin);
    EXPECT_EQ(lazy.serialize(true).history, packed.history);
    EXPECT_EQ(lazy.index(), 1);
    EXPECT_EQ(lazy.history(), h.history());
}

TEST_F(MediaParamsHistoryTest, RecordEdgeCases)
{
    MediaParamsHistory h;
    EXPECT_FALSE(h.deserialize(MediaParamsHistory::Serialized{QByteArray("x"), QString(), 0, true}));
    EXPECT_EQ(h.currentMediaParams(), MediaParams());

    MediaParams p;
    p.setValue(kCFte, 2.0);
    const QString params = MediaParams::Serialize(p, false, QString(), false);
    ASSERT_TRUE(h.deserialize(MediaParamsHistory::Serialized{QByteArray(), params, 0, false}));
    EXPECT_EQ(h.index(), -1);
    EXPECT_EQ(h.currentMediaParams().value(kCFte), QVariant(2.0));
    // A stored format that names no form detects it from the text.
    for (int format : {2, 7, -1}) {
        MediaParamsHistory f;
        ASSERT_TRUE(f.deserialize(MediaParamsHistory::Serialized{QByteArray(), params, format, false})) << format;
        EXPECT_EQ(f.currentMediaParams().value(kCFte), QVariant(2.0)) << format;
    }

    const QString step = MediaParams::Serialize(MediaParams(), false, QString(), false);
    auto inner = [&](int index, int n) {
        QJsonArray steps;
        for (int i = 0; i < n; ++i)
            steps.append(QJsonObject{{"desc", "d"}, {"data", step}});
        return QJsonDocument(QJsonObject{{"index", index}, {"renderparams", steps}}).toJson(QJsonDocument::Compact);
    };
    struct Case
    {
        int index, count, expected;
    };
    for (const Case c : {Case{7, 3, 2}, Case{-1, 3, 2}, Case{0, 0, -1}}) {
        MediaParamsHistory g;
        g.deserialize(MediaParamsHistory::Serialized{outer(inner(c.index, c.count), 0), params, 0, true});
        EXPECT_EQ(g.index(), c.expected) << c.index << " " << c.count;
    }
    // Older form: the inner document itself, compressed as a whole when flagged.
    MediaParamsHistory old;
    old.deserialize(MediaParamsHistory::Serialized{inner(0, 2), params, 0, false});
    EXPECT_EQ(old.history().entries.size(), 2);
    MediaParamsHistory oldPacked;
    oldPacked.deserialize(MediaParamsHistory::Serialized{qCompress(inner(1, 2)), params, 0, true});
    EXPECT_EQ(oldPacked.index(), 1);
    // "comppresed" that is not a number means plain.
    QByteArray boolFlag = outer(inner(0, 1), 0).replace("\"comppresed\":0", "\"comppresed\":true");
    MediaParamsHistory flagged;
    flagged.deserialize(MediaParamsHistory::Serialized{boolFlag, params, 0, true});
    EXPECT_EQ(flagged.history().entries.size(), 1);
}

TEST_F(MediaParamsHistoryTest, UnreadableStepsKeepTheirBytesUntilChanged)
{
    const QString params = MediaParams::Serialize(MediaParams(), false, QString(), false);
    const QString step = params;
    QJsonArray steps{QJsonObject{{"desc", "a"}, {"data", step}}, QJsonObject{{"data", step}},
                     QJsonObject{{"desc", "c"}, {"data", step}}};
    const QByteArray stored
        = outer(QJsonDocument(QJsonObject{{"index", 2}, {"renderparams", steps}}).toJson(QJsonDocument::Compact), 0);
    MediaParamsHistory h;
    EXPECT_FALSE(h.deserialize(MediaParamsHistory::Serialized{stored, QString(), 0, false}));
    EXPECT_EQ(h.history().entries.size(), 1);
    EXPECT_EQ(h.index(), 0);
    EXPECT_TRUE(h.storedHistoryUnreadable());
    EXPECT_EQ(h.serialize(true).history, stored);
    h.pushCurrent(0, QStringLiteral("changed"));
    EXPECT_FALSE(h.storedHistoryUnreadable());
    EXPECT_NE(h.serialize(false).history, stored);
}

TEST_F(MediaParamsHistoryTest, InflationIsBounded)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray bomb = qCompress(zeros, 9);
    ASSERT_LT(bomb.size(), 64 * 1024);
    EXPECT_TRUE(MediaParamsHistory::boundedUncompress(bomb, 1024 * 1024).isEmpty());
    EXPECT_EQ(MediaParamsHistory::boundedUncompress(bomb, 16 * 1024 * 1024), zeros);
    // A header that lies about the length is refused before anything is inflated.
    QByteArray liar = qCompress(QByteArray(100, 'a'));
    liar[0] = char(0x7f);
    EXPECT_TRUE(MediaParamsHistory::boundedUncompress(liar, 1024 * 1024).isEmpty());
    EXPECT_TRUE(MediaParamsHistory::boundedUncompress(liar.left(10), 1024 * 1024).isEmpty());

    MediaParamsHistory h;
    h.deserialize(MediaParamsHistory::Serialized{outer(bomb, 8), QString(), 0, false});
    EXPECT_EQ(h.index(), -1);
    EXPECT_TRUE(h.storedHistoryUnreadable());
}

TEST_F(MediaParamsHistoryTest, PendingStepsParseSafelyFromTwoThreads)
{
    const MediaParamsHistory::Serialized packed = withSteps(20).serialize(true);
    for (int round = 0; round < 20; ++round) {
        MediaParamsHistory h;
        ASSERT_TRUE(h.deserialize(packed));
        const MediaParamsHistory a = h, b = h;
        int ia = 0, ib = 0;
        std::thread ta([&] { ia = a.history().entries.size(); });
        std::thread tb([&] { ib = b.index(); });
        ta.join();
        tb.join();
        EXPECT_EQ(ia, 20);
        EXPECT_EQ(ib, 19);
    }
}

TEST_F(MediaParamsHistoryTest, ApplyModes)
{
    MediaParams crop;
    crop.setValue(kCrRt, QStringLiteral("{0,0,0,0.5,0.5}"));
    MediaParams incoming;
    incoming.setValue(paramKey("CFsa"), 0.5);

    QSet<int> changed;
    MediaParamsHistory h(crop, QString());
    h.applyMediaParams(MediaParams(), MediaParamsHistory::MergeFromFirstLayer, &changed);
    EXPECT_EQ(changed, QSet<int>{0});
    EXPECT_TRUE(h.currentMediaParams().isEmpty());

    MediaParamsHistory keep(crop, QString());
    keep.applyMediaParams(incoming, MediaParamsHistory::ReplaceKeepingCrop, &changed);
    EXPECT_EQ(keep.currentMediaParams().value(kCrRt).toString(), QStringLiteral("{0,0,0,0.5,0.5}"));
    EXPECT_EQ(keep.currentMediaParams().value(paramKey("CFsa")), QVariant(0.5));

    MediaParamsHistory layered(crop, QString());
    layered.applyMediaParams(incoming, MediaParamsHistory::MergeIntoNewLayer, &changed);
    EXPECT_EQ(layered.currentMediaParams().layerCount(), 2);
    EXPECT_EQ(layered.currentMediaParams().currentLayer(), 0);
    EXPECT_EQ(changed, QSet<int>{paramKey("CFsa")});

    MediaParamsHistory unknown(crop, QString());
    for (int mode : {9, -1}) {
        const MediaParams previous = unknown.applyMediaParams(incoming, mode, &changed);
        EXPECT_TRUE(changed.isEmpty()) << mode;
        EXPECT_EQ(previous, unknown.currentMediaParams()) << mode;
        EXPECT_EQ(unknown.currentMediaParams(), crop) << mode;
    }
}
