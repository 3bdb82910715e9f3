// Creating presets from the current edit, pruning the recent ones, exporting, and the
// lookups through which other parts apply presets.
#include "FrameworkLib/presets/SettingsManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/presets/AbstractSettingsScene.h"
#include "FrameworkLib/presets/PresetLibraryHost.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/virtualpaths/SortedListItemModel.h"

namespace {

// The most recent presets kept before a new one is written.
constexpr int kKeptRecentPresets = 11;

// Whether the current layer, or failing that the base layer, holds the key.
bool holds(const MediaParams& params, int key)
{
    return params.isSet(key);
}

// Leftovers of a replace that was killed half way are hidden and carry one of these marks
// before their random part, so that the next start can tell them from the user's files.
const QLatin1String kWritingMark(".writing-");
const QLatin1String kTrashingMark(".trashing-");

// Puts a copy of the file at path in the Trash under its own name, leaving path as it is: a
// hard link (or, where links are refused, a copy) in a private folder beside it is trashed.
bool trashCopyOf(const QString& path, const QString& tempPrefix, PresetLibraryHost& host)
{
    QTemporaryDir holder(tempPrefix + kTrashingMark + QStringLiteral("XXXXXX"));
    if (!holder.isValid())
        return false;
    const QString copy = holder.path() + QLatin1Char('/') + QFileInfo(path).fileName();
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) != 0
        && !QFile::copy(path, copy))
        return false;
    return host.moveToTrash(copy);
}

enum class ReplaceResult
{
    Done,
    Failed,
    TrashRefused
};

// Writes bytes to path through a temporary file beside it that is renamed over path, so path
// never stops existing. An old file at path goes to the Trash as a copy first, once the new
// content is complete; a Trash that refuses leaves both files as they were.
ReplaceResult replaceFileSafely(const QString& path, const QByteArray& bytes, PresetLibraryHost& host)
{
    const QFileInfo target(path);
    const QString tempPrefix = target.absolutePath() + QStringLiteral("/.") + target.fileName();
    QTemporaryFile file(tempPrefix + kWritingMark + QStringLiteral("XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return ReplaceResult::Failed;
    // Made private to its owner; the exported file is readable like any other.
    const QFileDevice::Permissions permissions = target.exists() ? target.permissions()
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    file.setPermissions(permissions);
    file.close();
    if (target.exists() && !trashCopyOf(path, tempPrefix, host))
        return ReplaceResult::TrashRefused;
    // rename(2) replaces path in one step; the temporary file's destructor removes it when
    // the rename fails.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        logMessage(QStringLiteral("Preset file could not be put in place: %1").arg(path));
        return ReplaceResult::Failed;
    }
    file.setAutoRemove(false);
    return ReplaceResult::Done;
}

// Removes from folder the marked temporary files and folders that killed replaces left.
void removeLeftovers(const QString& folder)
{
    if (folder.isEmpty())
        return;
    static const QRegularExpression marked(QStringLiteral("^\\..+\\.(writing|trashing)-[A-Za-z0-9]{6}$"));
    const QFileInfoList found
        = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        if (!marked.match(info.fileName()).hasMatch())
            continue;
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(info.absoluteFilePath()).removeRecursively()
                                                               : QFile::remove(info.absoluteFilePath());
        logMessage(QStringLiteral("%1 the leftover of an interrupted write: %2")
                       .arg(removed ? QStringLiteral("Removed") : QStringLiteral("Could not remove"),
                            info.absoluteFilePath()));
    }
}

} // namespace

void SettingsManager::deleteSelectedSetting()
{
    if (!sceneAttached_)
        return;
    const QString key = scene_->selectedKey();
    if (key.isEmpty())
        return;
    waitForVerification();
    deleteSetting(key, false);
    scene_->clearSelection();
}

void SettingsManager::selectedSettingToggleFavorite()
{
    if (!sceneAttached_)
        return;
    const QString key = scene_->selectedKey();
    if (!key.isEmpty())
        toggleFavorite(key);
}

void SettingsManager::SaveCurrent()
{
    SaveCurrent(false);
}

void SettingsManager::SaveCurrent(bool recent)
{
    const auto host = PresetLibraryHost::instance();
    PresetBrowserImage image;
    MediaParams reference;
    if (!sceneAttached_ || !scene_->shownImage(image) || !host->currentParameters(reference))
        return;
    MediaParams working = reference;
    bool ok = false;
    int mode = reference.value(ParamKeys::FiMO).toInt(&ok);
    if (!ok)
        mode = 0;

    working.setCurrentLayer(0);
    working.setValue(paramKey("CFbx"), image.whiteX);
    working.setValue(paramKey("CFby"), image.whiteY);
    const QDateTime now = QDateTime::currentDateTime();

    QString name, category, description;
    const bool modified = host->isPresetModified(reference);
    if (recent) {
        QSet<QString> names;
        for (const EntryPtr& e : qAsConst(entries_)) {
            if (e->recent)
                names.insert(e->name);
        }
        const QString base = host->localizedPresetName(reference);
        for (int i = 0;; ++i) {
            QString candidate = base;
            if (modified)
                candidate += QLatin1Char(' ') + tr("(modified)");
            if (i > 0)
                candidate += QStringLiteral(" (%1)").arg(i + 1);
            if (!names.contains(candidate)) {
                name = candidate;
                break;
            }
        }
        category = recentlyUsedName_;
        description = tr("Based on ");
        if (base != tr("New Preset"))
            description += host->localizedPresetCategory(reference) + QStringLiteral(" | ");
        description += base;
        if (modified)
            description += QLatin1Char(' ') + tr("(modified)");
        description
            += QStringLiteral("\n\n") + tr("Applied on: ") + QLocale::system().toString(now, QLocale::LongFormat);
    } else {
        name = host->localizedPresetName(reference);
        category = host->localizedPresetCategory(reference);
        description = reference.value(ParamKeys::SEde).toString();
        if (!editSettingInfo(name, category, description, &working, true))
            return;
    }

    const QString folder
        = settingFolder(host->userPresetRoot(), host->presetFolderName(), host->presetModeFolder(mode), recent);
    QString fileName;
    if (recent) {
        pruneRecentSettings(folder);
        const QString stamp = now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
        for (int n = 1;; ++n) {
            fileName = stamp + QLatin1Char('_') + QString::number(n) + presetExtension();
            if (!QFileInfo::exists(folder + fileName))
                break;
        }
    } else {
        fileName = settingFileName(category, name);
        host->trackEvent(QStringLiteral("Rendering Presets"), QStringLiteral("Created User Preset"));
    }
    const QString path = folder + fileName;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QFileInfo(parent).isDir())
        AppFolders::makePath(parent);

    QString replacedKey;
    if (recent) {
        working.setValue(ParamKeys::SEus, true);
    } else {
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            if (it.value()->name == name && it.value()->category == category && it.value()->user) {
                replacedKey = it.key();
                break;
            }
        }
        if (!replacedKey.isEmpty() && !host->confirmReplace(path, name))
            return;
    }

    if (working.layerCount() > 1) {
        for (int i = 0; i < working.layerCount(); ++i)
            working.setValueInLayer(i, ParamKeys::SEmo, false);
    }
    working.setPresetInfo(name, category, description);

    // Written atomically before the library lets go of a preset it replaces.
    if (!MediaParams::saveToFile(working, path, host->presetFolderName())) {
        if (recent)
            logMessage(QStringLiteral("Recent preset could not be written: %1").arg(path));
        else
            host->showMessage(PresetLibraryHost::MessageKind::Critical, tr("The file could not be written."));
        return;
    }
    if (!replacedKey.isEmpty())
        dropSetting(replacedKey);
    const QString key = addSetting(category, name, relativeToUserFolder(path), description, true, recent,
                                   working.value(ParamKeys::FiMO).toInt(), false);
    if (!keyOrder_.contains(key))
        keyOrder_.append(key);
    addSettingToScene(key);
    DumpSettingsInfo();
}

void SettingsManager::pruneRecentSettings(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + presetExtension()}, QDir::Files, QDir::Time);
    for (int i = kKeptRecentPresets; i < files.size(); ++i) {
        const QString absolute = files.at(i).absoluteFilePath();
        deleteSetting(settingKey(relativeToUserFolder(absolute), true, true), true);
        if (QFileInfo::exists(absolute) && !QFile::remove(absolute))
            logMessage(QStringLiteral("Recent preset could not be removed: %1").arg(absolute));
    }
}

void SettingsManager::exportSetting(const QString& key)
{
    const auto host = PresetLibraryHost::instance();
    const EntryPtr e = entry(key);
    if (!e)
        return;
    QSettings native;
    native.beginGroup(SettingsKeys::FilterDialog);
    native.beginGroup(host->presetFolderName());
    QString folder = native.value(SettingsKeys::ExportFolder, QString()).toString();
    if (folder.isEmpty()) {
        const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        folder = documents.isEmpty() ? QString() : documents.first();
    }

    const QString source = settingFilePath(key);
    MediaParams p;
    const bool read = MediaParams::loadFromFile(source, p, false);
    bool rewrite = false;
    QString name, category;
    if (read && p.value(ParamKeys::SEca).toString() == recentlyUsedName_) {
        name = tr("Exported Preset Name");
        category = p.value(ParamKeys::SEca).toString();
        QString description = p.value(ParamKeys::SEde).toString();
        if (!editSettingInfo(name, category, description, &p, false))
            return;
        p.setPresetInfo(name, category, description);
        rewrite = true;
    }

    const QString chosen = host->chooseFolder(folder);
    if (chosen.isEmpty())
        return;
    native.setValue(SettingsKeys::ExportFolder, chosen);

    const QString fileName = rewrite ? settingFileName(category, name) : QFileInfo(source).fileName();
    const QString target = chosen + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(target)
        && !host->askYesNo(
            tr(" '%1' already exists. Would you like to replace it? This operation cannot be undone").arg(e->name)))
        return;

    QByteArray bytes;
    if (rewrite) {
        bytes = MediaParams::Serialize(p, true, host->presetFolderName(), false).toUtf8();
    } else {
        QFile in(source);
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
    }
    const ReplaceResult result = bytes.isEmpty() ? ReplaceResult::Failed : replaceFileSafely(target, bytes, *host);
    if (result == ReplaceResult::TrashRefused) {
        host->showMessage(PresetLibraryHost::MessageKind::Critical,
                          tr("The file '%1' could not be deleted.\n Please make sure it is writable and that is not "
                             "opened by another process.")
                              .arg(target));
        return;
    }
    if (result == ReplaceResult::Done)
        host->showMessage(PresetLibraryHost::MessageKind::Information,
                          tr("The preset file was exported successfully."));
    else
        host->showMessage(PresetLibraryHost::MessageKind::Warning, tr("The preset file could not be exported."));
}

void SettingsManager::removeStrayWrites() const
{
    removeLeftovers(userSettingsFolder());
    // A killed export leaves its temporary file in the folder it was exporting to, which is
    // the one remembered.
    QSettings native;
    native.beginGroup(SettingsKeys::FilterDialog);
    native.beginGroup(PresetLibraryHost::instance()->presetFolderName());
    removeLeftovers(native.value(SettingsKeys::ExportFolder, QString()).toString());
}

QString SettingsManager::findSetting(const QString& category, const QString& name, bool user) const
{
    QReadLocker lock(&entriesLock_);
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const SettingEntry& e = *it.value();
        if (e.category == category && e.name == name && e.user == user)
            return it.key();
    }
    return QString();
}

bool SettingsManager::isLibraryPreset(const MediaParams& params) const
{
    return !findSetting(params.value(ParamKeys::SEca).toString(), params.value(ParamKeys::SEna).toString(),
                        params.value(ParamKeys::SEus).toBool())
                .isEmpty();
}

bool SettingsManager::loadSettingInto(const QString& key, MediaParams& params) const
{
    SettingEntry e;
    if (!settingEntry(key, e))
        return false;
    const bool read = MediaParams::loadFromFile(settingFilePath(key), params, false);
    params.setValue(ParamKeys::SEus, e.user || e.recent);
    return read;
}

void SettingsManager::emitParameters(const MediaParams& params)
{
    emit newParametersFromSettingsManager(std::make_shared<MediaParams>(params), false, true);
}

void SettingsManager::onNewParameters(MediaParamsPtr params)
{
    onNewParameters(std::move(params), false);
}

void SettingsManager::onNewParameters(MediaParamsPtr params, bool forward)
{
    if (!params || !sceneAttached_ || !holds(*params, ParamKeys::SEna) || !holds(*params, ParamKeys::SEca))
        return;
    const QString key = findSetting(params->value(ParamKeys::SEca).toString(),
                                    params->value(ParamKeys::SEna).toString(), params->value(ParamKeys::SEus).toBool());
    if (key.isEmpty() || params->value(ParamKeys::SEmo).toBool())
        return;
    scene_->setSelectedSetting(key, forward, false, false);
}

void SettingsManager::onCurrentLayerChanged()
{
    selectionSnapshot_.clear();
}
