#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/presets/SettingsManager.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "PresetTestFakes.h"

namespace {

struct Library
{
    Library()
    {
        w.writePreset(w.factoryFolder(), "Film__Warm.f1s", "Film", "Warm", "Factory look", 3);
        w.writePreset(w.userFolder(), "Mine__A.f1s", "Mine", "A", "first");
        w.writePreset(w.userFolder(), "Mine__B.f1s", "Mine", "B", "second");
        m = std::make_unique<SettingsManager>();
        m->setScene(&w.scene);
    }
    PresetWorld w;
    std::unique_ptr<SettingsManager> m;
};

QStringList recentNames(const SettingsManager& m)
{
    QStringList names;
    for (const QString& key : m.keys()) {
        SettingEntry e;
        if (m.settingEntry(key, e) && e.recent)
            names << e.name;
    }
    names.sort();
    return names;
}

} // namespace

TEST(PresetActions, DeleteAsksTrashesAndReports)
{
    Library l;
    l.w.host->answerYes = false;
    l.m->deleteSetting("</Mine__A.f1s", false);
    EXPECT_EQ(l.w.host->questions.last(), "Are you sure you want to delete 'A'? This operation cannot be undone.");
    EXPECT_TRUE(l.m->contains("</Mine__A.f1s"));

    l.w.host->answerYes = true;
    l.w.host->trashWorks = false;
    l.m->deleteSetting("</Mine__A.f1s", false);
    EXPECT_TRUE(l.m->contains("</Mine__A.f1s"));
    EXPECT_TRUE(l.w.host->messages.last().startsWith("The file '"));

    l.w.host->trashWorks = true;
    l.m->deleteSetting("</Mine__A.f1s", true);
    EXPECT_EQ(l.w.host->questions.size(), 2);
    EXPECT_FALSE(l.m->contains("</Mine__A.f1s"));
    EXPECT_FALSE(QFile::exists(l.w.userFolder() + "/Mine__A.f1s"));
    EXPECT_FALSE(readAll(l.m->manifestPath()).contains("Mine__A"));

    l.m->deleteSetting("</nothing.f1s", false);
    EXPECT_EQ(l.w.host->questions.last(),
              "Are you sure you want to delete this setting? This operation cannot be undone.");
    EXPECT_EQ(l.w.host->events.count("Rendering Presets/Deleted User Preset"), 2);
}

TEST(PresetActions, EditDescriptionKeepsFileKeyAndFavourite)
{
    Library l;
    l.m->toggleFavorite("</Mine__A.f1s");
    l.w.host->dialog = [](PresetInfoRequest& r) {
        EXPECT_EQ(r.categories, QStringList{"Mine"}); // user categories only
        EXPECT_EQ(r.defaultCategory, "My Presets");
        EXPECT_EQ(r.excludedCategories, QStringList{"Recently Used"});
        r.description = "changed";
        return true;
    };
    l.m->editSetting("</Mine__A.f1s");
    EXPECT_TRUE(l.w.host->replaceQuestions.isEmpty());
    EXPECT_TRUE(l.w.host->trashed.isEmpty());
    SettingEntry e;
    ASSERT_TRUE(l.m->settingEntry("</Mine__A.f1s", e));
    EXPECT_TRUE(e.favorite);
    EXPECT_EQ(e.tooltip, "changed");
    MediaParams p;
    ASSERT_TRUE(l.m->loadSettingInto("</Mine__A.f1s", p));
    EXPECT_EQ(p.value(paramKey("SEde")).toString(), "changed");
    EXPECT_EQ(l.w.host->currentPreset, "Mine|A");
}

TEST(PresetActions, EditNeverLosesThePreset)
{
    Library l;
    // An unreadable preset stops the edit instead of being overwritten with defaults.
    const QString a = l.w.userFolder() + "/Mine__A.f1s";
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    l.m->editSetting("</Mine__A.f1s");
    EXPECT_TRUE(l.w.host->dialogRequests.isEmpty());
    EXPECT_EQ(readAll(a), "damaged");
    EXPECT_TRUE(l.m->contains("</Mine__A.f1s"));

    // A rename whose new file cannot be written leaves the old preset in place.
    QDir().mkpath(l.w.userFolder() + "/Mine__Blocked.f1s");
    l.w.host->dialog = [](PresetInfoRequest& r) {
        r.name = "Blocked";
        return true;
    };
    l.m->editSetting("</Mine__B.f1s");
    EXPECT_EQ(l.w.host->messages.last(), "The file could not be written.");
    EXPECT_TRUE(l.m->contains("</Mine__B.f1s"));
    EXPECT_TRUE(QFile::exists(l.w.userFolder() + "/Mine__B.f1s"));
    EXPECT_TRUE(l.w.host->trashed.isEmpty());
}

TEST(PresetActions, RenameOntoAnotherPresetAsksAndKeepsOneEntry)
{
    Library l;
    l.w.host->dialog = [](PresetInfoRequest& r) {
        r.name = "A";
        return true;
    };
    l.m->editSetting("</Mine__B.f1s");
    EXPECT_EQ(l.w.host->replaceQuestions, QStringList{"A"});
    EXPECT_FALSE(l.m->contains("</Mine__B.f1s"));
    EXPECT_FALSE(QFile::exists(l.w.userFolder() + "/Mine__B.f1s"));
    SettingEntry e;
    ASSERT_TRUE(l.m->settingEntry("</Mine__A.f1s", e));
    EXPECT_EQ(e.tooltip, "second");
    EXPECT_EQ(l.w.scene.items.count("</Mine__A.f1s"), 1);
}

TEST(PresetActions, SaveAsCopiesFactoryPresetAndEditInfoDropsChangedTranslations)
{
    Library l;
    l.w.host->dialog = [](PresetInfoRequest& r) {
        r.category = "Mine";
        return true;
    };
    l.m->saveSettingAs(">/Film__Warm.f1s");
    EXPECT_TRUE(l.m->contains("</Mine__Warm.f1s"));
    EXPECT_EQ(l.w.scene.selected, "</Mine__Warm.f1s");
    EXPECT_EQ(l.w.host->modifiedFlags, QList<bool>{false});

    MediaParams p = presetParams("Film", "Warm", "d", 0);
    QString name = "Warm", category = "Film", description = "d";
    ASSERT_TRUE(l.m->editSettingInfo(name, category, description, &p, false));
    EXPECT_EQ(category, "Mine");
    EXPECT_FALSE(p.isSet(paramKey("SElc")));
    EXPECT_TRUE(p.isSet(paramKey("SEls")));
    EXPECT_TRUE(p.isSet(paramKey("SEld")));
}

TEST(PresetActions, ApplyAndSelect)
{
    Library l;
    MediaParamsPtr target;
    // The shown image's edited-but-empty mask comes along, marked untouched.
    StrokeList strokes;
    strokes.setUntouched(false);
    l.w.scene.image.params.setValue(paramKey("BRst"), QVariant::fromValue(strokes));
    EXPECT_EQ(l.m->applySetting("</Mine__A.f1s", target), "A");
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->value(paramKey("SEus")).toBool());
    EXPECT_TRUE(target->value(paramKey("BRst")).value<StrokeList>().isUntouched());

    int emitted = 0;
    QObject::connect(l.m.get(), &SettingsManager::newParametersFromSettingsManager,
                     [&](MediaParamsPtr, bool a, bool b) {
                         ++emitted;
                         EXPECT_TRUE(a);
                         EXPECT_FALSE(b);
                     });
    EXPECT_EQ(l.m->selectSetting(">/Film__Warm.f1s", true, true, false), "Warm");
    EXPECT_EQ(l.w.scene.selected, ">/Film__Warm.f1s");
    QFile::remove(l.w.userFolder() + "/Mine__B.f1s");
    EXPECT_EQ(l.m->selectSetting("</Mine__B.f1s", true, true, false), "");
    EXPECT_EQ(emitted, 1);

    MediaParams p;
    EXPECT_FALSE(l.m->loadSettingInto("</Mine__B.f1s", p));
    EXPECT_FALSE(l.m->loadSettingInto("</unknown.f1s", p));
}

TEST(PresetActions, RecentPresetsAreNamedNumberedAndPruned)
{
    Library l;
    l.w.host->windowParams = presetParams("Film", "Warm", "Factory look", 3);
    l.m->SaveCurrent(true);
    l.m->SaveCurrent(true);
    EXPECT_EQ(recentNames(*l.m), (QStringList{"Warm", "Warm (2)"}));
    l.w.host->windowParams.setValue(paramKey("SEmo"), true);
    l.m->SaveCurrent(true);
    l.m->SaveCurrent(true);
    EXPECT_EQ(recentNames(*l.m), (QStringList{"Warm", "Warm (2)", "Warm (modified)", "Warm (modified) (2)"}));

    const QDir recent(l.w.userFolder() + "/Recently Used");
    const QStringList files = recent.entryList({"*.f1s"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 4);
    const QRegularExpression pattern("^\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d+\\.f1s$");
    for (const QString& f : files)
        EXPECT_TRUE(pattern.match(f).hasMatch()) << qPrintable(f);
    const QString key = "</Recently Used/" + files.first();
    SettingEntry e;
    ASSERT_TRUE(l.m->settingEntry(key, e));
    EXPECT_TRUE(e.tooltip.startsWith("Based on Film | Warm\n\nApplied on: ")) << qPrintable(e.tooltip);

    // Fourteen recent presets: the three oldest go, twelve remain after the new one.
    for (int i = 0; i < 10; ++i)
        l.w.writePreset(recent.absolutePath(), QStringLiteral("extra%1.f1s").arg(i), "Recently Used", "Extra");
    const QFileInfoList all = recent.entryInfoList({"*.f1s"}, QDir::Files, QDir::Name);
    ASSERT_EQ(all.size(), 14);
    for (int i = 0; i < all.size(); ++i) {
        QFile f(all.at(i).absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The extra files are the oldest, extra0 first.
        const int age = all.at(i).fileName().startsWith("extra") ? 1000 - i : 100 - i;
        f.setFileTime(QDateTime::currentDateTime().addSecs(-age), QFileDevice::FileModificationTime);
    }
    l.m->SaveCurrent(true);
    EXPECT_EQ(recent.entryList({"*.f1s"}, QDir::Files).size(), 12);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QFile::exists(recent.filePath(QStringLiteral("extra%1.f1s").arg(i))));
    EXPECT_TRUE(QFile::exists(recent.filePath("extra3.f1s")));
}

TEST(PresetActions, SavingAUserPresetReplacesOnlyAfterWriting)
{
    Library l;
    l.w.host->windowParams = presetParams("Film", "Warm", "", 3);
    l.w.host->dialog = [](PresetInfoRequest& r) {
        EXPECT_TRUE(r.withParams);
        r.category = "Mine";
        r.name = "A";
        return true;
    };
    // The entry "Mine > A" lives at another path: it is replaced without a question and its file stays.
    l.m->deleteSetting("</Mine__A.f1s", true);
    l.w.writePreset(l.w.userFolder(), "elsewhere.f1s", "Mine", "A");
    l.m->scanForImportedSettings();
    ASSERT_TRUE(l.m->contains("</elsewhere.f1s"));
    l.m->SaveCurrent();
    EXPECT_TRUE(l.w.host->replaceQuestions.isEmpty());
    EXPECT_FALSE(l.m->contains("</elsewhere.f1s"));
    EXPECT_TRUE(l.m->contains("</Mine__A.f1s"));
    EXPECT_TRUE(QFile::exists(l.w.userFolder() + "/elsewhere.f1s"));
    EXPECT_EQ(l.w.host->events.count("Rendering Presets/Created User Preset"), 1);

    // A write that fails keeps the existing preset and says so.
    l.w.host->dialog = [](PresetInfoRequest& r) {
        r.category = "Mine";
        r.name = "Blocked";
        return true;
    };
    QDir().mkpath(l.w.userFolder() + "/Mine__Blocked.f1s");
    l.m->addSetting("Mine", "Blocked", "/blocked-old.f1s", QString(), true, false, 0, false);
    l.m->SaveCurrent();
    EXPECT_EQ(l.w.host->messages.last(), "The file could not be written.");
    EXPECT_TRUE(l.m->contains("</blocked-old.f1s"));
}

TEST(PresetActions, ExportCopiesOrRewrites)
{
    Library l;
    const QString config = l.w.temp.filePath("config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    const QString out = l.w.temp.filePath("out");
    QDir().mkpath(out);
    l.w.host->chosenFolder = out;
    // A file of the user's that happens to be named like a temporary file stays as it is.
    QFile own(out + "/Film__Warm.f1s.part");
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();

    l.m->exportSetting(">/Film__Warm.f1s");
    EXPECT_EQ(readAll(out + "/Film__Warm.f1s"), readAll(l.w.factoryFolder() + "/Film__Warm.f1s"));
    EXPECT_EQ(l.w.host->messages.last(), "The preset file was exported successfully.");
    EXPECT_TRUE(l.w.host->dialogRequests.isEmpty());
    EXPECT_EQ(readAll(out + "/Film__Warm.f1s.part"), QByteArray("mine"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Film__Warm.f1s", "Film__Warm.f1s.part"})); // no temporary file left
    EXPECT_TRUE(QFileInfo(out + "/Film__Warm.f1s").permissions() & QFileDevice::ReadOther);

    // Exporting again asks first; the old file goes to the Trash only after the new one is complete.
    l.w.host->answerYes = false;
    l.m->exportSetting(">/Film__Warm.f1s");
    EXPECT_EQ(l.w.host->questions.last(),
              " 'Warm' already exists. Would you like to replace it? This operation cannot be undone");
    EXPECT_EQ(l.w.host->folderStarts.last(), out); // the last export folder is remembered

    // Replacing: the old file is trashed, the new one takes its place, nothing else is left.
    l.w.host->answerYes = true;
    QFile::remove(out + "/Film__Warm.f1s");
    QFile stale(out + "/Film__Warm.f1s");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    l.m->exportSetting(">/Film__Warm.f1s");
    EXPECT_EQ(l.w.host->messages.last(), "The preset file was exported successfully.");
    EXPECT_EQ(QFileInfo(l.w.host->trashed.last()).fileName(), "Film__Warm.f1s");
    EXPECT_EQ(l.w.host->trashedContents.last(), "old");
    EXPECT_EQ(readAll(out + "/Film__Warm.f1s"), readAll(l.w.factoryFolder() + "/Film__Warm.f1s"));
    EXPECT_EQ(readAll(out + "/Film__Warm.f1s.part"), QByteArray("mine"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A recent preset gets a name first and is written under it.
    l.w.host->windowParams = presetParams("Film", "Warm", "", 3);
    l.m->SaveCurrent(true);
    QString recentKey;
    for (const QString& k : l.m->keys())
        if (k.startsWith("</Recently Used/"))
            recentKey = k;
    ASSERT_FALSE(recentKey.isEmpty());
    l.w.host->dialog = [](PresetInfoRequest& r) {
        EXPECT_EQ(r.name, "Exported Preset Name");
        r.name = "Shared";
        return true;
    };
    l.m->exportSetting(recentKey);
    MediaParams p;
    ASSERT_TRUE(MediaParams::loadFromFile(out + "/Recently Used__Shared.f1s", p, false));
    EXPECT_EQ(p.value(paramKey("SEna")).toString(), "Shared");

    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TEST(PresetActions, ExportReplacesWithoutAMomentWithoutTheFile)
{
    Library l;
    const QString config = l.w.temp.filePath("config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    const QString out = l.w.temp.filePath("out");
    const QString target = out + "/Film__Warm.f1s";
    QDir().mkpath(out);
    l.w.host->chosenFolder = out;
    auto writeOld = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };
    auto leftovers = [&] {
        return QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
            != QStringList{"Film__Warm.f1s"};
    };
    const QByteArray preset = readAll(l.w.factoryFolder() + "/Film__Warm.f1s");

    // While the old file goes to the Trash, and until the new one is renamed over it, the
    // target holds the old file; a kill at that moment leaves only marked temporary files.
    writeOld();
    QList<QByteArray> targetDuringTrash;
    QStringList othersDuringTrash;
    l.w.host->afterTrash = [&] {
        targetDuringTrash << readAll(target);
        othersDuringTrash = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        othersDuringTrash.removeOne("Film__Warm.f1s");
    };
    l.m->exportSetting(">/Film__Warm.f1s");
    EXPECT_EQ(targetDuringTrash, QList<QByteArray>{"old"});
    const QRegularExpression marked("^\\.Film__Warm\\.f1s\\.(writing|trashing)-[A-Za-z0-9]{6}$");
    for (const QString& name : othersDuringTrash)
        EXPECT_TRUE(marked.match(name).hasMatch()) << qPrintable(name);
    EXPECT_EQ(l.w.host->trashedContents, QList<QByteArray>{"old"});
    EXPECT_EQ(QFileInfo(l.w.host->trashed.last()).fileName(), "Film__Warm.f1s");
    EXPECT_EQ(readAll(target), preset);
    EXPECT_EQ(l.w.host->messages.last(), "The preset file was exported successfully.");
    EXPECT_FALSE(leftovers());

    // A Trash that refuses keeps the old file where it was.
    l.w.host->afterTrash = nullptr;
    writeOld();
    l.w.host->trashWorks = false;
    l.m->exportSetting(">/Film__Warm.f1s");
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(l.w.host->messages.last(),
              "The file '" + target
                  + "' could not be deleted.\n Please make sure it is writable and that "
                    "is not opened by another process.");
    EXPECT_FALSE(leftovers());

    // What a killed replace left behind goes at the next load; look-alikes of the user's stay.
    auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QStringList stray{out + "/.Film__Warm.f1s.writing-aB3dE9",
                            out + "/.Film__Warm.f1s.trashing-Zz0Yy1/Film__Warm.f1s",
                            l.w.userFolder() + "/.Mine__A.f1s.writing-000000"};
    const QStringList kept{out + "/.Film__Warm.f1s.writing-abc", out + "/Film__Warm.f1s.writing-aB3dE9",
                           out + "/.notes", l.w.userFolder() + "/Mine__A.f1s.part"};
    for (const QString& path : stray + kept)
        touch(path);
    SettingsManager next;
    for (const QString& path : stray)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_FALSE(QFileInfo::exists(out + "/.Film__Warm.f1s.trashing-Zz0Yy1"));
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_EQ(readAll(target), "old");

    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TEST(PresetActions, NewParametersSelectUnchangedPresets)
{
    Library l;
    auto params = std::make_shared<MediaParams>(presetParams("Mine", "A", "", 0));
    params->setValue(paramKey("SEus"), true);
    params->setValue(paramKey("SEmo"), true);
    l.m->onNewParameters(params);
    EXPECT_TRUE(l.w.scene.selected.isEmpty());
    params->setValue(paramKey("SEmo"), false);
    l.m->onNewParameters(params);
    EXPECT_EQ(l.w.scene.selected, "</Mine__A.f1s");
    EXPECT_TRUE(l.m->isLibraryPreset(*params));
    EXPECT_EQ(l.m->findSetting("Film", "Warm", false), ">/Film__Warm.f1s");
}
