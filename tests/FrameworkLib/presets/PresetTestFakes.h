#pragma once

#include <functional>
#include <memory>

#include <QStringList>

#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "common/TestUtils.h"

// A preset browser scene that records what the library tells it and shows its items in
// the order they were added.
class FakeSettingsScene : public AbstractSettingsScene
{
public:
    void addSetting(const QString& key, const QString& category, bool, const QString& name,
                    const QString& tooltip) override;
    void applyFilter(bool) override { ++filterCount; }
    void clearAll() override { items.clear(); }
    void clearSelection() override { selected.clear(); }
    void refreshCategoryOf(const QString&) override {}
    void removeSetting(const QString& key) override { items.removeAll(key); }
    void restoreExpandedCategories() override {}
    void setSelectedSetting(const QString& key, bool, bool, bool) override { selected = key; }
    void setSettingProperty(const QString& key, int code, const QVariant& value) override;
    QStringList settingKeysInOrder() const override { return items; }
    QString selectedKey() const override { return selected; }
    bool shownImage(PresetBrowserImage& out) const override;

    QStringList items;
    QMap<QString, QString> names;
    QMap<QString, QString> tooltips;
    QMap<QString, QVariantMap> properties; // key -> code text -> value
    QString selected;
    int filterCount = 0;
    bool hasImage = true;
    PresetBrowserImage image;
};

// The layers above the library: folders under a temporary root, dialogs that answer as
// told and record what they were asked.
class FakePresetHost : public PresetLibraryHost
{
public:
    explicit FakePresetHost(const QString& root);

    QString systemPresetRoot() const override { return factoryRoot; }
    QString userPresetRoot() const override { return userRoot; }
    void setCurrentPresetInfo(const QString& category, const QString& name, int) override
    {
        currentPreset = category + QStringLiteral("|") + name;
    }
    bool currentParameters(MediaParams& out) const override
    {
        out = windowParams;
        return true;
    }
    void setModifiedFlag(bool modified) override { modifiedFlags.append(modified); }
    bool editPresetInfo(PresetInfoRequest& request) override;
    bool confirmReplace(const QString& path, const QString& name) override;
    bool moveToTrash(const QString& path) override;
    bool askYesNo(const QString& text) override
    {
        questions.append(text);
        return answerYes;
    }
    void showMessage(MessageKind, const QString& text) override { messages.append(text); }
    QString chooseFolder(const QString& start) override
    {
        folderStarts.append(start);
        return chosenFolder;
    }
    void trackEvent(const QString& category, const QString& action) override
    {
        events.append(category + QStringLiteral("/") + action);
    }

    QString factoryRoot;
    QString userRoot;
    MediaParams windowParams;
    // What the naming dialog answers: the request is passed to it, false cancels.
    std::function<bool(PresetInfoRequest&)> dialog = [](PresetInfoRequest&) { return true; };
    QList<PresetInfoRequest> dialogRequests;
    bool answerYes = true;
    bool replaceAnswer = true;
    QStringList replaceQuestions;
    bool trashWorks = true;
    QStringList trashed;
    QList<QByteArray> trashedContents;
    std::function<void()> afterTrash; // runs once a file has gone to the Trash
    QStringList questions;
    QStringList messages;
    QString chosenFolder;
    QStringList folderStarts;
    QStringList events;
    QList<bool> modifiedFlags;
    QString currentPreset;
};

// A temporary preset world: factory and user roots with the host and scene fakes
// installed while it lives.
struct PresetWorld
{
    PresetWorld();
    ~PresetWorld();

    QString factoryFolder() const { return host->factoryRoot + QStringLiteral("/Strovan"); }
    QString userFolder() const { return host->userRoot + QStringLiteral("/Strovan"); }
    // Writes a preset document; returns its path.
    QString writePreset(const QString& folder, const QString& relativePath, const QString& category,
                        const QString& name, const QString& description = QString(), int filterMode = 0) const;

    testutils::TempDir temp;
    std::shared_ptr<FakePresetHost> host;
    FakeSettingsScene scene;
};

MediaParams presetParams(const QString& category, const QString& name, const QString& description, int filterMode);
QByteArray readAll(const QString& path);
