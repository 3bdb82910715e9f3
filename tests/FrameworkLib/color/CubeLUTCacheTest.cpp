#include <cstring>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "FrameworkLib/color/CubeLUTCache.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "common/TestUtils.h"

namespace {

class TestShell : public ShellServices
{
public:
    explicit TestShell(QString folder) : folder_(std::move(folder)) {}
    QString userFolder() const override { return folder_; }

private:
    QString folder_;
};

// User and system-wide LUT folders inside a temporary folder, and an empty cache.
class CubeLUTCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousSystem_ = qgetenv("STROVAN_SYSTEM_DATA");
        qputenv("STROVAN_SYSTEM_DATA", dir_.filePath(QStringLiteral("system")).toUtf8());
        ShellServices::install(std::make_shared<TestShell>(dir_.filePath(QStringLiteral("user"))));
        const auto shell = ShellServices::instance();
        userLuts_ = shell->userDataPath() + QStringLiteral("/LUTs");
        systemLuts_
            = dir_.filePath(QStringLiteral("system/%1/%2/LUTs").arg(shell->companyFolderName(), shell->productName()));
        QDir().mkpath(userLuts_);
        QDir().mkpath(systemLuts_);
        clearCubeLUTCache();
    }
    void TearDown() override
    {
        clearCubeLUTCache();
        ShellServices::install(nullptr);
        if (previousSystem_.isNull())
            qunsetenv("STROVAN_SYSTEM_DATA");
        else
            qputenv("STROVAN_SYSTEM_DATA", previousSystem_);
    }

    // A 2-point lattice filled with value, as text or binary.
    static void writeLut(const QString& path, float value, bool binary)
    {
        CubeLUT lut(3, 2, 0, 0, 0, 1, 1, 1);
        for (int i = 0; i < 24; ++i)
            lut.table[i] = value;
        ASSERT_EQ(binary ? lut.writeBinary(path) : lut.writeCube(path), CubeLUT::OK);
    }
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static float firstValue(const CubeLUTPtr& lut) { return lut ? lut->table[0] : -1.0f; }

    testutils::TempDir dir_;
    QByteArray previousSystem_;
    QString userLuts_;
    QString systemLuts_;
};

} // namespace

TEST_F(CubeLUTCacheTest, SharesOneLoadPerName)
{
    writeLut(userLuts_ + QStringLiteral("/a.cube"), 0.25f, false);
    const CubeLUTPtr first = getCachedCubeLUT(QStringLiteral("a.cube"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isOK());
    // Served from memory even after the file is gone.
    QFile::remove(userLuts_ + QStringLiteral("/a.cube"));
    EXPECT_EQ(getCachedCubeLUT(QStringLiteral("a.cube")), first);
    EXPECT_FALSE(getCachedCubeLUT(QStringLiteral("A.cube")));
}

TEST_F(CubeLUTCacheTest, FormAndFolderOrder)
{
    struct Case
    {
        const char* what;
        bool userBinary, userBinaryDamaged, userText, systemBinary, systemText;
        float expected; // user binary 1, user text 2, system binary 3, system text 4; -1 none
    };
    const Case cases[] = {
        {"user binary first", true, false, true, true, true, 1.0f},
        {"damaged user binary, user text", true, true, true, true, true, 2.0f},
        {"damaged user binary, system text", true, true, false, false, true, 4.0f},
        {"system binary before user text", false, false, true, true, true, 3.0f},
        {"user text before system text", false, false, true, false, true, 2.0f},
        {"nothing", false, false, false, false, false, -1.0f},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("lut.cube");
        for (const QString& folder : {userLuts_, systemLuts_}) {
            QFile::remove(folder + '/' + name);
            QFile::remove(folder + '/' + name + "bin");
        }
        if (c.userBinary)
            writeLut(userLuts_ + '/' + name + "bin", 1.0f, true);
        if (c.userBinaryDamaged)
            writeBytes(userLuts_ + '/' + name + "bin", QByteArray(10, 'x'));
        if (c.userText)
            writeLut(userLuts_ + '/' + name, 2.0f, false);
        if (c.systemBinary)
            writeLut(systemLuts_ + '/' + name + "bin", 3.0f, true);
        if (c.systemText)
            writeLut(systemLuts_ + '/' + name, 4.0f, false);
        clearCubeLUTCache();
        EXPECT_EQ(firstValue(getCachedCubeLUT(name)), c.expected) << c.what;
    }
}

TEST_F(CubeLUTCacheTest, FailuresAreNotRemembered)
{
    const QString path = userLuts_ + QStringLiteral("/b.cube");
    writeBytes(path, "LUT_3D_SIZE 2\n0 0 0\n");
    EXPECT_FALSE(getCachedCubeLUT(QStringLiteral("b.cube")));
    writeLut(path, 0.5f, false);
    EXPECT_EQ(firstValue(getCachedCubeLUT(QStringLiteral("b.cube"))), 0.5f);
    EXPECT_FALSE(getCachedCubeLUT(QStringLiteral("missing.cube")));
    EXPECT_FALSE(getCachedCubeLUT(QStringLiteral("missing.cube")));
}

TEST_F(CubeLUTCacheTest, NamesStayInsideTheLutFolders)
{
    writeLut(dir_.filePath(QStringLiteral("outside.cube")), 0.5f, false);
    writeLut(userLuts_ + QStringLiteral("/inside.cube"), 0.5f, false);
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("outside.cube")), userLuts_ + QStringLiteral("/link.cube")));
    QDir(userLuts_).mkpath(QStringLiteral("sub"));
    writeLut(userLuts_ + QStringLiteral("/sub/deep.cube"), 0.5f, false);
    for (const char* name : {"../../../../outside.cube", "sub/deep.cube", "link.cube", "", "..", "/etc/passwd"})
        EXPECT_FALSE(getCachedCubeLUT(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(getCachedCubeLUT(QStringLiteral("inside.cube")));
}

TEST_F(CubeLUTCacheTest, BudgetEmptiesTheCacheBeforeTheNextLoad)
{
    // One 141-point lattice holds 33,638,652 bytes, above the 30 MiB budget.
    {
        CubeLUT big(3, 141, 0, 0, 0, 1, 1, 1);
        std::memset(big.table.get(), 0, size_t(big.valueCount()) * 4);
        ASSERT_EQ(big.writeBinary(userLuts_ + QStringLiteral("/big.cubebin")), CubeLUT::OK);
    }
    writeLut(userLuts_ + QStringLiteral("/small.cube"), 0.5f, false);
    writeLut(userLuts_ + QStringLiteral("/other.cube"), 0.75f, false);

    const CubeLUTPtr small = getCachedCubeLUT(QStringLiteral("small.cube"));
    const CubeLUTPtr big = getCachedCubeLUT(QStringLiteral("big.cube"));
    ASSERT_TRUE(small && big);
    EXPECT_EQ(getCachedCubeLUT(QStringLiteral("small.cube")), small);
    const CubeLUTPtr other = getCachedCubeLUT(QStringLiteral("other.cube"));
    ASSERT_TRUE(other);
    // The table was emptied: a new load gives a new object; the old ones stay usable.
    const CubeLUTPtr smallAgain = getCachedCubeLUT(QStringLiteral("small.cube"));
    EXPECT_NE(smallAgain, small);
    EXPECT_EQ(small->table[0], 0.5f);
    EXPECT_EQ(big->getSize(), 141u);
    EXPECT_EQ(getCachedCubeLUT(QStringLiteral("other.cube")), other);
}
