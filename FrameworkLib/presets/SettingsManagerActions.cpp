// The user's actions on one preset: apply, select, favourite, delete, save as, edit.
#include "FrameworkLib/presets/SettingsManager.h"

#include <QDir>
#include <QFileInfo>

#include "FrameworkLib/lenscorrection/LensCorrectionDefaults.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

namespace {} // namespace

QString SettingsManager::applySetting(const QString& key, MediaParamsPtr& target)
{
    if (!contains(key))
        return QString();
    SettingEntry e;
    settingEntry(key, e);
    MediaParams p;
    if (!MediaParams::loadFromFile(settingFilePath(key), p, false))
        return QString();
    p.setValue(ParamKeys::SEus, e.user);
    if (!target)
        target = std::make_shared<MediaParams>();
    *target = p;
    const QString name = p.value(ParamKeys::SEna).toString();

    // A preset carries no mask: keep an untouched empty one from the shown image so a
    // preset applied to a layer does not lose the layer's mask state.
    PresetBrowserImage image;
    if (sceneAttached_ && scene_->shownImage(image) && !target->isSet(ParamKeys::BRst)) {
        StrokeList strokes = image.params.value(ParamKeys::BRst).value<StrokeList>();
        if (strokes.isEmpty() && !strokes.isUntouched()) {
            strokes.setUntouched(true);
            target->setValue(ParamKeys::BRst, QVariant::fromValue(strokes));
            target->fillDefaults(false);
        }
    }
    return name;
}

QString SettingsManager::selectSetting(const QString& key, bool select, bool flagA, bool flagB)
{
    MediaParamsPtr params = std::make_shared<MediaParams>();
    const QString name = applySetting(key, params);
    if (!name.isEmpty()) {
        emit newParametersFromSettingsManager(params, flagA, flagB);
        if (select && sceneAttached_)
            scene_->setSelectedSetting(key, false, false, false);
    }
    return name;
}

void SettingsManager::toggleFavorite(const QString& key)
{
    const EntryPtr e = entry(key);
    if (!e)
        return;
    setEntryFavorite(e, !e->favorite);
    if (sceneAttached_)
        scene_->setSettingProperty(key, ParamKeys::favs, e->favorite);
    writeFavorites();
}

void SettingsManager::deleteSetting(const QString& key, bool noConfirm)
{
    const auto host = PresetLibraryHost::instance();
    if (!noConfirm) {
        QString what = tr("this setting");
        if (const EntryPtr e = entry(key))
            what = QLatin1Char('\'') + e->name + QLatin1Char('\'');
        if (!host->askYesNo(tr("Are you sure you want to delete %1? This operation cannot be undone.").arg(what)))
            return;
    }
    const QString path = settingFilePath(key);
    if (!path.isEmpty() && QFileInfo::exists(path) && !host->moveToTrash(path)) {
        host->showMessage(PresetLibraryHost::MessageKind::Critical,
                          tr("The file '%1' could not be deleted.\n Please make sure it is writable and that is not "
                             "opened by another process.")
                              .arg(path));
        return;
    }
    dropSetting(key);
    DumpSettingsInfo();
    host->trackEvent(QStringLiteral("Rendering Presets"), QStringLiteral("Deleted User Preset"));
}

QStringList SettingsManager::userCategories() const
{
    QStringList categories;
    for (const EntryPtr& e : entries_) {
        if (e->user && !categories.contains(e->category))
            categories.append(e->category);
    }
    return categories;
}

bool SettingsManager::editSettingInfo(QString& name, QString& category, QString& description, MediaParams* params,
                                      bool withParams)
{
    const auto host = PresetLibraryHost::instance();
    PresetInfoRequest request;
    request.objectName
        = withParams ? QStringLiteral("SettingsManager-selectSettings") : QStringLiteral("SettingsManager");
    request.defaultCategory = tr("My Presets");
    request.categories = userCategories();
    request.excludedCategories = QStringList{tr("Recently Used")};
    request.name = name;
    request.category = category;
    request.description = description;
    request.withParams = withParams && params;
    if (request.withParams) {
        PresetBrowserImage image;
        if (sceneAttached_ && scene_->shownImage(image))
            setDefaultLensCorrectionModes(image.filePath, *params);
        request.params = *params;
    }
    if (!host->editPresetInfo(request))
        return false;
    if (request.withParams)
        *params = request.params;
    // A changed text no longer matches its translations: drop them.
    const struct
    {
        QString& value;
        const QString& chosen;
        int mapKey;
    } fields[] = {{category, request.category, ParamKeys::SElc},
                  {name, request.name, ParamKeys::SEls},
                  {description, request.description, ParamKeys::SEld}};
    for (const auto& f : fields) {
        if (f.chosen != f.value) {
            if (params)
                params->remove(f.mapKey);
            f.value = f.chosen;
        }
    }
    return true;
}

void SettingsManager::saveSettingAs(const QString& key)
{
    const auto host = PresetLibraryHost::instance();
    MediaParams p;
    const QString source = settingFilePath(key);
    if (source.isEmpty() || !MediaParams::loadFromFile(source, p, false))
        return;
    QString name = p.value(ParamKeys::SEna).toString();
    QString category = p.value(ParamKeys::SEca).toString();
    QString description = p.value(ParamKeys::SEde).toString();
    if (!editSettingInfo(name, category, description, &p, false))
        return;
    const int mode = p.value(ParamKeys::FiMO).toInt();
    const QString newPath = presetFilePath(category, name, host->userPresetRoot(), host->presetFolderName(),
                                           host->presetModeFolder(mode), false);
    if (!host->confirmReplace(newPath, name))
        return;
    p.setPresetInfo(name, category, description);
    if (!MediaParams::saveToFile(p, newPath, host->presetFolderName())) {
        host->showMessage(PresetLibraryHost::MessageKind::Critical, tr("The file could not be written."));
        return;
    }
    host->setModifiedFlag(false);
    const QString key2 = addSetting(category, name, relativeToUserFolder(newPath), description, true, false,
                                    p.value(ParamKeys::FiMO).toInt(), false);
    if (!keyOrder_.contains(key2))
        keyOrder_.append(key2);
    addSettingToScene(key2);
    DumpSettingsInfo();
    if (sceneAttached_) {
        scene_->refreshCategoryOf(key2);
        scene_->setSelectedSetting(key2, false, false, false);
    }
}

void SettingsManager::editSetting(const QString& key)
{
    const auto host = PresetLibraryHost::instance();
    const EntryPtr e = entry(key);
    if (!e)
        return;
    QString name = e->name;
    QString category = e->category;
    const bool favourite = e->favorite;
    const QString oldPath = QDir::cleanPath(rootFor(e->user) + QLatin1Char('/') + e->path);

    // Writing defaults over a preset that could not be read would destroy it.
    MediaParams p;
    if (!MediaParams::loadFromFile(oldPath, p, false)) {
        host->showMessage(PresetLibraryHost::MessageKind::Critical,
                          tr("The preset file '%1' could not be read.").arg(oldPath));
        return;
    }
    QString description = p.value(ParamKeys::SEde).toString();
    if (!editSettingInfo(name, category, description, &p, false))
        return;
    const int mode = p.value(ParamKeys::FiMO).toInt();
    const QString newPath = QDir::cleanPath(presetFilePath(
        category, name, host->userPresetRoot(), host->presetFolderName(), host->presetModeFolder(mode), false));
    const bool moved = newPath != oldPath;
    if (moved && !host->confirmReplace(newPath, name))
        return;

    // The new file first; only once it is safely written does the old one go.
    p.setPresetInfo(name, category, description);
    if (!MediaParams::saveToFile(p, newPath, host->presetFolderName())) {
        host->showMessage(PresetLibraryHost::MessageKind::Critical, tr("The file could not be written."));
        return;
    }
    const bool oldGone = !moved || host->trashFile(oldPath);
    if (oldGone)
        dropSetting(key);
    // A replaced file's entry is the edited preset from now on.
    const QString key2 = addSetting(category, name, relativeToUserFolder(newPath), description, true, false,
                                    p.value(ParamKeys::FiMO).toInt(), favourite);
    if (!keyOrder_.contains(key2))
        keyOrder_.append(key2);
    addSettingToScene(key2);
    DumpSettingsInfo();
    host->setCurrentPresetInfo(category, name, mode);
}
