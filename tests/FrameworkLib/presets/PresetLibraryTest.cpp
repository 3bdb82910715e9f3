#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"
#include "PresetTestFakes.h"

namespace {

bool settle(SettingsManager& m)
{
    QElapsedTimer timer;
    timer.start();
    while (m.isVerifying() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return !m.isVerifying();
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QStringList listTexts(const SettingsManager& m)
{
    QStringList texts;
    for (int row = 0; row < m.listModel()->rowCount(); ++row)
        texts << m.listModel()->index(row).data().toString();
    return texts;
}

} // namespace

TEST(PresetLibrary, ManifestWrittenByteForByteWhenBrowserAttaches)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "Film__Warm.f1s", "Film", "Warm", "Line one\n\"two\" & <three>", 7);
    w.writePreset(w.userFolder(), "sub/Mine__Cool.f1s", "Mine", "Cool", "", 0);
    SettingsManager m;
    EXPECT_FALSE(m.isVerifying()); // no manifest, no verification
    EXPECT_TRUE(m.isManifestDirty());
    EXPECT_FALSE(QFile::exists(m.manifestPath()));
    EXPECT_EQ(m.keyOrder(), (QStringList{">/Film__Warm.f1s", "</sub/Mine__Cool.f1s"}));
    EXPECT_EQ(listTexts(m), (QStringList{"Film > Warm", "User > Mine > Cool"}));

    m.setScene(&w.scene);
    EXPECT_EQ(w.scene.items, m.keyOrder());
    EXPECT_EQ(w.scene.properties.value("</sub/Mine__Cool.f1s").value("SEus").toBool(), true);
    EXPECT_EQ(w.scene.properties.value(">/Film__Warm.f1s").value("FiMO").toInt(), 7);
    EXPECT_EQ(readAll(m.manifestPath()), readAll(testutils::dataPath("presets/manifest-golden.xml")));
    EXPECT_TRUE(QFile::exists(m.favoritesPath()));

    // Read back, the manifest gives the same library without opening a preset file.
    QFile::remove(w.factoryFolder() + "/Film__Warm.f1s");
    ASSERT_TRUE(m.readManifest());
    SettingEntry e;
    ASSERT_TRUE(m.settingEntry(">/Film__Warm.f1s", e));
    EXPECT_EQ(e.tooltip, "Line one\n\"two\" & <three>");
    EXPECT_EQ(e.filterMode, 7);
}

TEST(PresetLibrary, ManifestReadingRules)
{
    PresetWorld w;
    SettingsManager m;
    writeText(m.manifestPath(), R"(<?xml version="1.0" encoding="UTF-8"?>
<en-us>
    <s cat="A" set="One" user="yes" recent="NO" filterMode="abc" path="/A__One.f1s"/>
    <other><s cat="A" set="Two" user="YES" recent="YES" filterMode="3" path="/Recently Used/x.f1s"/></other>
    <s cat="A" set="Two" user="YES" recent="NO" path="/dup.f1s"/>
    <s cat="" set="" user="NO" recent="NO" path="/f.f1s"/>
    <s cat="Bad" set="Up" user="YES" path="/../../outside.f1s"/>
    <s cat="Bad" set="Ext" user="YES" path="/notes.txt"/>
    <s cat="Bad" set="Ctl" user="YES" path="/a&#9;b.f1s"/>
</en-us>)");
    ASSERT_TRUE(m.readManifest());
    EXPECT_EQ(m.keyOrder(), (QStringList{">/A__One.f1s", "</Recently Used/x.f1s", ">/f.f1s"}));
    SettingEntry e;
    ASSERT_TRUE(m.settingEntry(">/A__One.f1s", e));
    EXPECT_FALSE(e.user);
    EXPECT_EQ(e.filterMode, 0);
    ASSERT_TRUE(m.settingEntry("</Recently Used/x.f1s", e));
    EXPECT_FALSE(e.user);
    EXPECT_TRUE(e.recent);
    EXPECT_TRUE(listTexts(m).contains("User > A > Two"));
    ASSERT_TRUE(m.settingEntry(">/f.f1s", e));
    EXPECT_EQ(e.category, "Unknown Category");
    EXPECT_EQ(e.name, "Unknown Name");

    writeText(m.manifestPath(), "<en-us><s cat=\"A\" set=\"B\"/></en-us>");
    EXPECT_FALSE(m.readManifest()); // an element without a path rejects the manifest
    writeText(m.manifestPath(), "");
    EXPECT_TRUE(m.readManifest());
    EXPECT_TRUE(m.keys().isEmpty());
}

TEST(PresetLibrary, ManifestOfAnotherLanguageIsRebuiltFromFolders)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "Film__Warm.f1s", "Film", "Warm");
    writeText(w.userFolder() + "/manifest.xml", "<de-de><s cat=\"X\" set=\"Y\" path=\"/x.f1s\"/></de-de>");
    SettingsManager m;
    EXPECT_TRUE(settle(m));
    EXPECT_EQ(m.keys(), QStringList{">/Film__Warm.f1s"});
}

TEST(PresetLibrary, CutShortManifestIsRebuiltAndFavouritesKept)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "f.f1s", "Film", "F");
    w.writePreset(w.userFolder(), "a.f1s", "Mine", "A");
    w.writePreset(w.userFolder(), "b.f1s", "Mine", "B");
    const QStringList all{"</a.f1s", "</b.f1s", ">/f.f1s"};
    {
        SettingsManager first;
        first.setScene(&w.scene);
        for (const QString& key : all)
            first.toggleFavorite(key);
    }
    const QByteArray manifest = readAll(w.userFolder() + "/manifest.xml");
    const QByteArray favourites = readAll(w.userFolder() + "/Fav.dat");
    ASSERT_EQ(favourites, "</a.f1s\n</b.f1s\n>/f.f1s\n");
    const int secondEntry = manifest.indexOf("<s ", manifest.indexOf("<s ") + 1);
    ASSERT_GT(secondEntry, 0);

    // Where a crash or a full disk may cut the file.
    const struct
    {
        const char* where;
        int size;
    } cases[] = {
        {"after the first entry", secondEntry},
        {"inside an attribute", secondEntry + 12},
        {"before the root closes", manifest.lastIndexOf("</")},
        {"after the declaration", manifest.indexOf("?>") + 3},
    };
    for (const auto& c : cases) {
        writeText(w.userFolder() + "/manifest.xml", manifest.left(c.size));
        SettingsManager m;
        EXPECT_FALSE(m.isVerifying()) << c.where; // rebuilt from the folders, not read
        EXPECT_TRUE(m.isManifestDirty()) << c.where;
        EXPECT_EQ(m.keys(), all) << c.where;
        for (const QString& key : all) {
            SettingEntry e;
            EXPECT_TRUE(m.settingEntry(key, e) && e.favorite) << c.where << " " << qPrintable(key);
        }
        EXPECT_EQ(readAll(w.userFolder() + "/Fav.dat"), favourites) << c.where;
    }

    // A whole manifest that lacks a preset on disk: the favourite of that preset waits for
    // the verification's scan instead of being dropped from Fav.dat.
    writeText(w.userFolder() + "/manifest.xml", manifest);
    w.writePreset(w.userFolder(), "c.f1s", "Mine", "C");
    writeText(w.userFolder() + "/Fav.dat", favourites + "</c.f1s\n");
    SettingsManager m;
    EXPECT_FALSE(m.contains("</c.f1s"));
    EXPECT_TRUE(readAll(w.userFolder() + "/Fav.dat").contains("</c.f1s"));
    m.toggleFavorite(">/f.f1s"); // a write before the scan keeps the line too
    EXPECT_EQ(readAll(w.userFolder() + "/Fav.dat"), "</a.f1s\n</b.f1s\n</c.f1s\n");
    ASSERT_TRUE(settle(m));
    FakeSettingsScene scene;
    m.setScene(&scene);
    QElapsedTimer t;
    t.start();
    while (!m.contains("</c.f1s") && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SettingEntry c;
    ASSERT_TRUE(m.settingEntry("</c.f1s", c));
    EXPECT_TRUE(c.favorite);
}

TEST(PresetLibrary, LargeManifestLoadsInOrderWithoutDuplicates)
{
    PresetWorld w;
    SettingsManager m;
    // 40,000 entries, categories interleaved so that the sorted list is not filled in
    // order; every 1,000th user entry repeats an earlier user preset's name.
    constexpr int kCount = 40000;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-us>\n";
    QStringList expected;
    for (int i = 0; i < kCount; ++i) {
        const bool user = i % 2 == 0;
        const bool duplicate = user && i % 1000 == 998;
        const int nameIndex = duplicate ? i - 998 : i;
        const QByteArray name = QByteArray::number(nameIndex);
        const QByteArray path = "/p" + QByteArray::number(i) + ".f1s";
        xml += "<s cat=\"C" + QByteArray::number(nameIndex % 97) + "\" set=\"" + name + "\" tooltip=\"\" user=\""
            + (user ? "YES" : "NO") + "\" recent=\"NO\" filterMode=\"0\" path=\"" + path + "\"/>\n";
        if (!duplicate)
            expected << SettingsManager::settingKey(QString::fromLatin1(path), user, false);
    }
    xml += "</en-us>\n";
    writeText(m.manifestPath(), xml);

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(m.readManifest());
    const qint64 elapsed = timer.elapsed();
    RecordProperty("readManifestMs", QString::number(elapsed).toStdString());
    EXPECT_EQ(m.keyOrder().size(), expected.size());
    EXPECT_TRUE(m.keyOrder() == expected); // manifest order, duplicates left out
    EXPECT_EQ(m.keys().size(), expected.size());
    EXPECT_EQ(m.listModel()->rowCount(), expected.size());
    // Loading is linear in the entries: a quadratic load took 36 s for these 40,000 here, a
    // linear one well under a second; the bound leaves room for a loaded machine.
    EXPECT_LT(elapsed, 20000);
}

TEST(PresetLibrary, SettingStoredAgainUnderItsKeyKeepsOneRow)
{
    PresetWorld w;
    SettingsManager m;
    const int before = m.listModel()->rowCount();
    const QString key = m.addSetting("Mine", "Old name", "/renamed.f1s", "", true, false, 0, false);
    EXPECT_EQ(m.addSetting("Mine", "New name", "/renamed.f1s", "", true, false, 0, false), key);
    EXPECT_EQ(m.listModel()->rowCount(), before + 1);
    const int row = m.listModel()->indexOfIdentifier(key);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m.listModel()->itemAt(row), "User > Mine > New name");
    EXPECT_EQ(m.listModel()->index(row).data(SortedListItemModel::IdentifierRole).toString(), key);
}

TEST(PresetLibrary, ScanKeepsFirstOfDuplicateUserPresets)
{
    PresetWorld w;
    w.writePreset(w.userFolder(), "a.f1s", "Mine", "Same");
    w.writePreset(w.userFolder(), "b.f1s", "Mine", "Same");
    w.writePreset(w.userFolder(), "c.f1s", "Mine", "Other");
    w.writePreset(w.factoryFolder(), "f.f1s", "Mine", "Same"); // factory presets are not compared
    writeText(w.userFolder() + "/broken.f1s", "not a preset");
    SettingsManager m;
    EXPECT_EQ(m.keys(), (QStringList{"</a.f1s", "</c.f1s", ">/f.f1s"}));
    EXPECT_FALSE(m.keyOrder().contains("</b.f1s"));
    EXPECT_TRUE(m.keyOrder().contains("</broken.f1s")); // read failures keep their key, without an entry
    EXPECT_TRUE(QFile::exists(w.userFolder() + "/b.f1s"));
}

TEST(PresetLibrary, FavouritesDropUnknownNamesOnce)
{
    PresetWorld w;
    w.writePreset(w.userFolder(), "a.f1s", "Mine", "A");
    w.writePreset(w.userFolder(), "b.f1s", "Mine", "B");
    writeText(w.userFolder() + "/Fav.dat", "</gone.f1s\r\n</a.f1s\n</b.f1s\n");
    SettingsManager m;
    SettingEntry a, b;
    ASSERT_TRUE(m.settingEntry("</a.f1s", a));
    ASSERT_TRUE(m.settingEntry("</b.f1s", b));
    EXPECT_TRUE(a.favorite);
    EXPECT_TRUE(b.favorite);
    EXPECT_EQ(readAll(m.favoritesPath()), "</a.f1s\n</b.f1s\n");

    m.toggleFavorite("</a.f1s");
    EXPECT_EQ(readAll(m.favoritesPath()), "</b.f1s\n");
}

TEST(PresetLibrary, VerificationRebuildsWhenFactoryPresetsChange)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "a.f1s", "Film", "A");
    {
        SettingsManager first;
        first.setScene(&w.scene);
        first.toggleFavorite(">/a.f1s");
    }
    w.writePreset(w.factoryFolder(), "sub/b.f1s", "Film", "B");
    FakeSettingsScene scene;
    SettingsManager m;
    EXPECT_EQ(m.keys(), QStringList{">/a.f1s"}); // from the manifest
    EXPECT_TRUE(m.isVerifying());
    m.setScene(&scene);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.keys(), (QStringList{">/a.f1s", ">/sub/b.f1s"}));
    SettingEntry e;
    ASSERT_TRUE(m.settingEntry(">/a.f1s", e));
    EXPECT_TRUE(e.favorite);
    EXPECT_TRUE(scene.items.contains(">/sub/b.f1s"));
    EXPECT_GE(scene.filterCount, 2);
}

TEST(PresetLibrary, VerificationImportsNewUserFilesAndDropsDeletedOnes)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "a.f1s", "Film", "A");
    w.writePreset(w.userFolder(), "u.f1s", "Mine", "U");
    {
        SettingsManager first;
        first.setScene(&w.scene);
    }
    // A new file in "Recently Used" counts as a user file: scan, not rebuild.
    w.writePreset(w.userFolder(), "Recently Used/r.f1s", "Recently Used", "R");
    {
        SettingsManager m;
        ASSERT_TRUE(settle(m));
        EXPECT_TRUE(m.isImportPending());
        EXPECT_FALSE(m.contains("</Recently Used/r.f1s")); // put off until the browser exists
        FakeSettingsScene scene;
        m.setScene(&scene);
        QElapsedTimer t;
        t.start();
        while (!m.contains("</Recently Used/r.f1s") && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(scene.items.contains("</Recently Used/r.f1s"));
        EXPECT_TRUE(readAll(m.manifestPath()).contains("path=\"/Recently Used/r.f1s\""));
    }
    // A preset deleted behind the program's back: the library is rebuilt without it.
    QFile::remove(w.userFolder() + "/u.f1s");
    SettingsManager m;
    EXPECT_TRUE(m.contains("</u.f1s"));
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.contains("</u.f1s"));
    EXPECT_TRUE(m.contains(">/a.f1s"));
}

TEST(PresetLibrary, ManifestThatCannotBeRemovedDoesNotRestartVerification)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "a.f1s", "Film", "A");
    {
        SettingsManager first;
        first.setScene(&w.scene);
    }
    const QByteArray manifest = readAll(w.userFolder() + "/manifest.xml");
    w.writePreset(w.factoryFolder(), "b.f1s", "Film", "B");
    SettingsManager m;
    m.waitForVerification();
    // The verification removed the manifest; put it back as if the removal had failed.
    writeText(m.manifestPath(), manifest);
    QCoreApplication::processEvents(); // delivers the verification's end
    EXPECT_FALSE(m.isVerifying()); // no second verification of the stale manifest
    EXPECT_TRUE(m.contains(">/b.f1s")); // rebuilt from the folders, not from the stale manifest
}

TEST(PresetLibrary, ReloadAfterUserFolderChange)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "f.f1s", "Film", "F");
    w.writePreset(w.userFolder(), "old.f1s", "Mine", "Old");
    SettingsManager m;
    m.setScene(&w.scene);
    m.toggleFavorite(">/f.f1s");

    const QString newRoot = w.temp.filePath("other/Kessrow/Strovan 5");
    w.host->userRoot = newRoot;
    w.writePreset(newRoot + "/Strovan", "new.f1s", "Mine", "New");
    writeText(newRoot + "/Strovan/Fav.dat", "</new.f1s\n");
    m.reloadUserSettings();

    EXPECT_EQ(m.keys(), (QStringList{"</new.f1s", ">/f.f1s"}));
    SettingEntry e;
    ASSERT_TRUE(m.settingEntry(">/f.f1s", e));
    EXPECT_FALSE(e.favorite);
    ASSERT_TRUE(m.settingEntry("</new.f1s", e));
    EXPECT_TRUE(e.favorite);
    EXPECT_FALSE(w.scene.items.contains("</old.f1s"));
    EXPECT_TRUE(QFile::exists(newRoot + "/Strovan/manifest.xml"));
}

TEST(PresetLibrary, ReadersOnOtherThreadsSeeAConsistentLibrary)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "f.f1s", "Film", "F");
    SettingsManager m;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        SettingEntry e;
        while (!stop.load()) {
            if (m.settingEntry(">/f.f1s", e) && e.name == "F")
                ++reads;
            m.contains("</x.f1s");
            m.settingFilePath(">/f.f1s");
        }
    }));
    reader->start();
    for (int i = 0; i < 300; ++i) {
        m.addSetting("Mine", QString::number(i), "/x.f1s", QString(), true, false, 0, false);
        m.toggleFavorite(">/f.f1s");
    }
    // The reader may not have been scheduled yet on a busy machine: give it its turn.
    QElapsedTimer waited;
    waited.start();
    while (reads.load() == 0 && waited.elapsed() < 20000)
        QThread::msleep(5);
    stop = true;
    reader->wait();
    EXPECT_GT(reads.load(), 0);
}

TEST(PresetLibrary, ReplacedServicesLiveWhileHeldAndAreFreedAfter)
{
    // Worker threads hold what instance() returns; the shell withdraws its objects at
    // exit while they may still run.
    auto host = std::make_shared<PresetLibraryHost>();
    auto shell = std::make_shared<ShellServices>();
    const std::weak_ptr<PresetLibraryHost> hostSeen = host;
    const std::weak_ptr<ShellServices> shellSeen = shell;
    PresetLibraryHost::install(host);
    ShellServices::install(shell);
    auto hostRef = PresetLibraryHost::instance();
    auto shellRef = ShellServices::instance();
    EXPECT_EQ(hostRef.get(), host.get());
    EXPECT_EQ(shellRef.get(), shell.get());
    host.reset();
    shell.reset();
    PresetLibraryHost::install(nullptr);
    ShellServices::install(nullptr);
    EXPECT_FALSE(hostSeen.expired());
    EXPECT_FALSE(shellSeen.expired());
    EXPECT_EQ(hostRef->presetFolderName(), QStringLiteral("Strovan"));
    EXPECT_EQ(shellRef->companyFolderName(), QStringLiteral("Kessrow"));
    hostRef.reset();
    shellRef.reset();
    EXPECT_TRUE(hostSeen.expired());
    EXPECT_TRUE(shellSeen.expired());
    EXPECT_NE(PresetLibraryHost::instance(), nullptr); // the defaults answer again
    EXPECT_NE(ShellServices::instance(), nullptr);
}

TEST(PresetLibrary, LinksBackUpAreNotFollowedByScansOrVerification)
{
    PresetWorld w;
    w.writePreset(w.factoryFolder(), "a.f1s", "Film", "A");
    w.writePreset(w.factoryFolder(), "sub/b.f1s", "Film", "B");
    w.writePreset(w.userFolder(), "mine/u.f1s", "Mine", "U");
    ASSERT_TRUE(QFile::link(w.factoryFolder(), w.factoryFolder() + "/sub/up"));
    ASSERT_TRUE(QFile::link(w.userFolder(), w.userFolder() + "/mine/up"));
    const QStringList expected{">/a.f1s", ">/sub/b.f1s", "</mine/u.f1s"};
    {
        SettingsManager first;
        EXPECT_EQ(first.keyOrder(), expected);
        first.setScene(&w.scene);
    }
    // The verification finds the library complete: no rebuild, no import.
    SettingsManager m;
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.isImportPending());
    EXPECT_TRUE(QFile::exists(m.manifestPath()));
    EXPECT_EQ(m.keyOrder(), expected);
}
