#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "common/TestUtils.h"

namespace {

// A private world for the two stores: XDG folders, the native store's path and the
// application's names point into a temporary folder while the fixture lives.
class SharedStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        oldData_ = qgetenv("XDG_DATA_HOME");
        oldOrg_ = QCoreApplication::organizationName();
        oldApp_ = QCoreApplication::applicationName();
        oldIni_ = SharedSettings::filePath();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        QCoreApplication::setOrganizationName(QStringLiteral("Kessrow"));
        QCoreApplication::setApplicationName(QStringLiteral("Strovan5"));
    }

    void TearDown() override
    {
        QCoreApplication::setOrganizationName(oldOrg_);
        QCoreApplication::setApplicationName(oldApp_);
        restore("XDG_CONFIG_HOME", oldConfig_);
        restore("XDG_DATA_HOME", oldData_);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        SharedSettings::setFilePath(oldIni_);
    }

    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QString config() const { return temp_.filePath(QStringLiteral("config")); }
    QString data() const { return temp_.filePath(QStringLiteral("data")); }

    // The native store of an earlier edition, with a data folder under userFolder.
    QString makeEdition(int n, const QString& userFolder, bool withIni)
    {
        QSettings old(SharedSettings::organizationForEdition(n), ShellServices::instance()->editionApplicationName(n));
        old.setValue(SettingsKeys::UserFolder, userFolder);
        old.setValue(QStringLiteral("Edition"), n);
        old.sync();
        const QString folder = userFolder + QStringLiteral("/Kessrow/Strovan ") + QString::number(n);
        QDir().mkpath(folder);
        if (withIni) {
            QSettings ini(folder + QStringLiteral("/SharedSettings.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("FilterDialog/User Settings Imported"), true);
            ini.setValue(QStringLiteral("FilterDialog/TooltipsEnabled"), false);
            ini.setValue(QStringLiteral("PanelMaster-MainWindow/DockTopRight"),
                         QStringList{QStringLiteral("Navigator"), QStringLiteral("P")});
            ini.setValue(QStringLiteral("PanelMaster-MainWindow/DockTopLeft"), QStringList{QStringLiteral("Q")});
            ini.sync();
        }
        return folder;
    }

    testutils::TempDir temp_;
    QByteArray oldConfig_, oldData_;
    QString oldOrg_, oldApp_, oldIni_;
};

QStringList layoutList(const char* key)
{
    SharedSettings s;
    return s.value(QStringLiteral("PanelMaster-MainWindow/") + QLatin1String(key)).toStringList();
}

} // namespace

TEST(SettingsKeys, KeyTable)
{
    const struct
    {
        const QString& key;
        const char* text;
    } keys[] = {
        {SettingsKeys::FilterDialog, "FilterDialog"},
        {SettingsKeys::FavorSpeedFactor, "Favor Speed Factor"},
        {SettingsKeys::RamCacheSize, "Ram Cache Size"},
        {SettingsKeys::DiskCacheSize, "Disk Cache Size"},
        {SettingsKeys::UserSettingsImported, "User Settings Imported"},
        {SettingsKeys::OutputOnNewLayer, "Output On New Layer"},
        {SettingsKeys::UserFolder, "User Folder"},
        {SettingsKeys::TooltipsEnabled, "TooltipsEnabled"},
        {SettingsKeys::HoverWholePreviewEnabled, "hoverWholePreviewEnabled"},
        {SettingsKeys::ScrollForBrushSizingEnabled, "scrollForBrushSizingEnabled"},
        {SettingsKeys::AnalyticsEnabled, "AnalyticsEnabled"},
        {SettingsKeys::UnsavedWarningEnabled, "UsnavedWarningEnabled"}, // stored settings carry this spelling
        {SettingsKeys::DisableGrain, "Disable Grain"},
        {SettingsKeys::ForceSRGBDefaultColorSpace, "Force sRGB Default Color Space"},
        {SettingsKeys::ForceQuickSidecarFlush, "ForceQuickSidecarFlush"},
        {SettingsKeys::DisableIngest, "DisableIngest"},
        {SettingsKeys::StripVirtualCopiesEnabled, "StripVirtualCopiesEnabled"},
        {SettingsKeys::CorruptedSidecarBackupPath, "CorruptedSidecarBackupPath"},
        {SettingsKeys::ImportLatencyMs, "ImportLatencyMs"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.key, QLatin1String(k.text));
    EXPECT_EQ(SettingsKeys::FavorSpeedFactorDefault, 50);
    EXPECT_EQ(SettingsKeys::DiskCacheSizeDefault, 5120);
    EXPECT_EQ(SettingsKeys::OutputOnNewLayerDefault, 1);
}

TEST(SettingsKeys, RamCacheDefault)
{
    const qint64 mib = 1 << 20;
    EXPECT_EQ(SharedSettings::ramCacheSizeForMemory(16384 * mib), 4096);
    EXPECT_EQ(SharedSettings::ramCacheSizeForMemory(3077 * mib + 5), 769);
    EXPECT_EQ(SharedSettings::ramCacheSizeForMemory(1024 * mib), 512);
    EXPECT_EQ(SharedSettings::ramCacheSizeForMemory(-1), 1024);
    EXPECT_GE(SharedSettings::defaultRamCacheSize(), 512);
}

TEST(SettingsKeys, EditionNames)
{
    const auto shell = ShellServices::instance();
    EXPECT_EQ(shell->productName(), "Strovan 5");
    EXPECT_EQ(shell->editionName(1), "Strovan 1");
    EXPECT_EQ(shell->editionName(0), "Strovan 5");
    EXPECT_EQ(shell->editionName(10), "Strovan 5");
    EXPECT_EQ(shell->editionApplicationName(4), "Strovan4");
}

TEST_F(SharedStoreTest, LayoutStepToEditionTwo)
{
    SharedSettings::setFilePath(temp_.filePath(QStringLiteral("layout.ini")));
    const QString group = QStringLiteral("PanelMaster-MainWindow/");
    struct Case
    {
        QStringList right, left;
        bool present;
        QStringList wantRight, wantLeft;
    } cases[] = {
        {{"Navigator", "P"}, {"Q"}, true, {"P"}, {"Navigator", "Histogram", "Q"}},
        {{"P", "Navigator"}, {"Q"}, true, {"P", "Navigator"}, {"Histogram", "Q"}},
        {{}, {}, false, {}, {"Histogram"}},
    };
    for (const auto& c : cases) {
        {
            SharedSettings s;
            s.clear();
            if (c.present) {
                s.setValue(group + "DockTopRight", c.right);
                s.setValue(group + "DockTopLeft", c.left);
            }
        }
        for (int k = 3; k <= 5; ++k)
            SharedSettings::upgradeLayoutToEdition(k); // no change but at 2
        SharedSettings::upgradeLayoutToEdition(2);
        EXPECT_EQ(layoutList("DockTopRight"), c.wantRight);
        EXPECT_EQ(layoutList("DockTopLeft"), c.wantLeft);
    }
}

TEST_F(SharedStoreTest, MigratesNewestEditionWithSettingsFile)
{
    const QString oldUser = temp_.filePath(QStringLiteral("old-user"));
    makeEdition(4, temp_.filePath(QStringLiteral("user4")), false); // keys but no INI: skipped
    const QString folder3 = makeEdition(3, oldUser, true);
    makeEdition(2, temp_.filePath(QStringLiteral("user2")), true); // older: never consulted

    // Collections: the old copy wins, the new one becomes the backup, an old backup goes.
    temp_.writeFile("old-user/Kessrow/Strovan 3/collections.json", "old");
    temp_.writeFile("old-user/Kessrow/Strovan 5/collections.json", "new");
    temp_.writeFile("old-user/Kessrow/Strovan 5/collections.json.bak", "older");

    SharedSettings::migrateAtStartup();

    QSettings native;
    EXPECT_EQ(native.value(QStringLiteral("Edition")).toInt(), 3);
    EXPECT_EQ(native.value(SettingsKeys::UserFolder).toString(), oldUser);
    const QString newData = oldUser + QStringLiteral("/Kessrow/Strovan 5");
    EXPECT_EQ(SharedSettings::filePath(), newData + QStringLiteral("/SharedSettings.ini"));
    SharedSettings shared;
    EXPECT_FALSE(shared.value(QStringLiteral("FilterDialog/TooltipsEnabled"), true).toBool());
    EXPECT_FALSE(shared.contains(QStringLiteral("FilterDialog/User Settings Imported")));
    // From edition 3 there is no layout step.
    EXPECT_EQ(layoutList("DockTopRight"), (QStringList{"Navigator", "P"}));
    QFile current(newData + "/collections.json"), backup(newData + "/collections.json.bak");
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(current.readAll(), "old");
    EXPECT_EQ(backup.readAll(), "new");
}

TEST_F(SharedStoreTest, AFifoAmongTheOldCollectionsIsSkipped)
{
    const QString oldUser = temp_.filePath(QStringLiteral("old-user"));
    makeEdition(3, oldUser, true);
    temp_.writeFile("old-user/Kessrow/Strovan 3/collections.json", "old");
    const QString fifo = oldUser + QStringLiteral("/Kessrow/Strovan 3/keywords.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Should the copy open the FIFO, a writer that comes and goes lets it end, late.
    std::atomic<bool> done{false};
    std::thread unblocker([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    QElapsedTimer clock;
    clock.start();
    SharedSettings::migrateAtStartup();
    const qint64 took = clock.elapsed();
    done = true;
    unblocker.join();

    EXPECT_LT(took, 4000);
    const QString newData = oldUser + QStringLiteral("/Kessrow/Strovan 5");
    EXPECT_TRUE(QFileInfo(newData + "/collections.json").isFile());
    EXPECT_FALSE(QFileInfo::exists(newData + "/keywords.json"));
}

TEST_F(SharedStoreTest, MigrationFromEditionOneRunsLayoutStep)
{
    makeEdition(1, temp_.filePath(QStringLiteral("user1")), true);
    SharedSettings::migrateAtStartup();
    EXPECT_EQ(layoutList("DockTopRight"), QStringList{"P"});
    EXPECT_EQ(layoutList("DockTopLeft"), (QStringList{"Navigator", "Histogram", "Q"}));
}

TEST_F(SharedStoreTest, NothingToMigrateAndNoSecondRun)
{
    SharedSettings::migrateAtStartup();
    EXPECT_EQ(SharedSettings::filePath(), data() + QStringLiteral("/Kessrow/Strovan 5/SharedSettings.ini"));
    EXPECT_TRUE(QSettings().allKeys().isEmpty());

    // Once either store holds something, an earlier edition is not looked at again.
    QSettings().setValue(QStringLiteral("Favor Speed Factor"), 70);
    makeEdition(4, temp_.filePath(QStringLiteral("user4")), true);
    SharedSettings::migrateAtStartup();
    EXPECT_FALSE(QSettings().contains(QStringLiteral("Edition")));
}

TEST_F(SharedStoreTest, ForcedResetBacksUpBothDataFoldersAndMigratesAgain)
{
    const QString custom = temp_.filePath(QStringLiteral("custom"));
    const QString customData = custom + QStringLiteral("/Kessrow/Strovan 5");
    const QString defaultData = data() + QStringLiteral("/Kessrow/Strovan 5");
    temp_.writeFile("custom/Kessrow/Strovan 5/SharedSettings.ini", "[FilterDialog]\nTooltipsEnabled=false\n");
    temp_.writeFile("custom/Kessrow/Strovan 5/Export.presets", "x");
    temp_.writeFile("custom/Kessrow/Strovan 5/SharedSettings.ini.bak", "stale");
    temp_.writeFile("data/Kessrow/Strovan 5/SharedSettings.ini", "[FilterDialog]\n");
    {
        QSettings native;
        native.setValue(SettingsKeys::UserFolder, custom);
        native.setValue(QStringLiteral("SharedSettings/ForceMigration"), true);
    }
    makeEdition(4, temp_.filePath(QStringLiteral("user4")), true);

    SharedSettings::migrateAtStartup();

    EXPECT_FALSE(QFile::exists(customData + "/SharedSettings.ini"));
    EXPECT_TRUE(QFile::exists(customData + "/Export.presets.bak"));
    QFile bak(customData + "/SharedSettings.ini.bak");
    ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bak.readAll().contains("TooltipsEnabled"));
    EXPECT_TRUE(QFile::exists(defaultData + "/SharedSettings.ini.bak"));
    // The reset emptied the native store, so edition 4 was migrated in the same start.
    QSettings native;
    EXPECT_FALSE(native.contains(QStringLiteral("SharedSettings/ForceMigration")));
    EXPECT_EQ(native.value(QStringLiteral("Edition")).toInt(), 4);
}
