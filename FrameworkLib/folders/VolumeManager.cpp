#include "FrameworkLib/folders/VolumeManager.h"

#include "FrameworkLib/folders/DiskArrivalHelper.h"
#include "FrameworkLib/folders/FolderItemsModel.h"
#include "FrameworkLib/folders/FolderTreeNode.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

VolumeManager::VolumeManager(QObject* parent, const QString& settingsFile)
    : QObject(parent), settingsFile_(settingsFile)
{
    setObjectName(QStringLiteral("VolumeManager"));
    const std::unique_ptr<QSettings> store = openStore();
    roots_ = loadRootFolders(*store);
}

VolumeManager::~VolumeManager()
{
    saveSettings();
}

std::unique_ptr<QSettings> VolumeManager::openStore() const
{
    if (settingsFile_.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
}

void VolumeManager::saveSettings()
{
    const std::unique_ptr<QSettings> store = openStore();
    saveRootFolders(*store, roots_);
}

void VolumeManager::initialize(DiskArrivalHelper* disks, FolderItemsModel* model, bool safeMode)
{
    model_ = model;
    safeMode_ = safeMode;
    if (disks) {
        connect(disks, &DiskArrivalHelper::DrivesAdded, this, &VolumeManager::updateVolumes);
        connect(disks, &DiskArrivalHelper::DrivesRemoved, this, &VolumeManager::updateVolumes);
    }
    connect(model, &FolderItemsModel::requestAddRootFolder, this, &VolumeManager::onRequestAddRootFolder);
    connect(model, &FolderItemsModel::requestRemoveRootFolder, this, &VolumeManager::onRequestRemoveRootFolder);
    // Folders stored before their volume was known take the one that holds them now.
    const QList<platform::files::MountEntry> table = platform::files::readMountTable();
    for (RootFolderRecord& r : roots_) {
        if (r.volumeId.isEmpty())
            recordVolumeOf(r.path, table, &r);
    }
    updateVolumes();
    if (safeMode_) {
        for (const RootFolderRecord& r : qAsConst(roots_)) {
            if (!quarantine_.contains(r.path))
                quarantine_.insert(r.path, QPersistentModelIndex());
        }
    }
}

QStringList VolumeManager::rootFolders() const
{
    QStringList paths;
    for (const RootFolderRecord& r : roots_)
        paths.append(r.path);
    return paths;
}

QStringList VolumeManager::missingFolders() const
{
    QStringList paths;
    for (const Row& row : rows_)
        paths += row.info.missingFolders;
    return paths;
}

int VolumeManager::rowOfVolume(const QString& identity) const
{
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].info.identity == identity)
            return i;
    }
    return -1;
}

QModelIndex VolumeManager::rootFolderIndex(int row, const QString& path) const
{
    const QModelIndex location = model_->index(row, 0);
    for (int i = 0; i < model_->rowCount(location); ++i) {
        const QModelIndex child = model_->index(i, 0, location);
        const FolderTreeNode* node = model_->nodeFromIndex(child);
        if (node && node->path() == path)
            return child;
    }
    return QModelIndex();
}

void VolumeManager::showFolders(int row)
{
    Row& r = rows_[row];
    const QModelIndex location = model_->index(row, 0);
    for (const QString& path : qAsConst(r.info.rootFolders)) {
        if (r.shown.contains(path))
            continue;
        r.shown.append(path);
        if (safeMode_) {
            quarantine_.insert(path, QPersistentModelIndex(location));
            emit folderQuarantined(path);
        } else {
            model_->addFolderNode(location, path);
        }
    }
}

void VolumeManager::updateVolumes()
{
    if (!model_)
        return;
    const QList<VolumeRow> next = buildVolumeRows(roots_, platform::files::readMountTable());
    auto inNext = [&](const QString& id) {
        return std::any_of(next.begin(), next.end(), [&](const VolumeRow& v) { return v.identity == id; });
    };
    for (int i = rows_.size() - 1; i >= 0; --i) {
        if (inNext(rows_[i].info.identity))
            continue;
        model_->removeLocation(i);
        delete rows_[i].volume;
        rows_.removeAt(i);
    }
    // What is left is in the order of next: walk both and insert what is new.
    for (int i = 0; i < next.size(); ++i) {
        if (i < rows_.size() && rows_[i].info.identity == next[i].identity) {
            rows_[i].info = next[i];
            rows_[i].shown.erase(std::remove_if(rows_[i].shown.begin(), rows_[i].shown.end(),
                                                [&](const QString& p) { return !next[i].rootFolders.contains(p); }),
                                 rows_[i].shown.end());
        } else {
            Row r;
            r.info = next[i];
            r.volume = new VolumeInfo(next[i].mountPoint, this);
            r.volume->setReadOnly(!QFileInfo(next[i].mountPoint).isWritable());
            rows_.insert(i, r);
            model_->insertLocation(i, r.volume);
        }
        showFolders(i);
    }
}

QModelIndex VolumeManager::addRootFolder(const QString& path)
{
    if (!model_)
        return QModelIndex();
    QString p = path;
    if (p.size() >= 2 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    RootFolderRecord record;
    if (!recordVolumeOf(p, platform::files::readMountTable(), &record) || !QFileInfo(p).isDir())
        return QModelIndex();
    const auto known
        = std::find_if(roots_.begin(), roots_.end(), [&](const RootFolderRecord& r) { return r.path == p; });
    if (known != roots_.end()) {
        const int row = rowOfVolume(known->volumeId);
        const QModelIndex existing = row >= 0 ? rootFolderIndex(row, p) : QModelIndex();
        if (existing.isValid())
            return existing;
        roots_.erase(known);
    }
    // A volume without a row yet must take the folder; one already shown keeps read-only ones.
    if (rowOfVolume(record.volumeId) < 0 && !isFolderWritable(p))
        return QModelIndex();
    const bool wasEmpty = roots_.isEmpty();
    roots_.append(record);
    // A folder the user adds is shown at once, in safe mode too.
    const bool safeMode = safeMode_;
    safeMode_ = false;
    updateVolumes();
    safeMode_ = safeMode;
    const int row = rowOfVolume(record.volumeId);
    const QModelIndex idx = row >= 0 ? rootFolderIndex(row, p) : QModelIndex();
    if (wasEmpty)
        emit hasRootFoldersChanged(true);
    saveSettings();
    return idx;
}

void VolumeManager::removeRootFolder(const QModelIndex& index)
{
    if (!model_ || !index.isValid())
        return;
    const QString p = model_->takeRootFolder(index);
    if (p.isEmpty())
        return;
    const auto it = std::find_if(roots_.begin(), roots_.end(), [&](const RootFolderRecord& r) { return r.path == p; });
    if (it != roots_.end())
        roots_.erase(it);
    for (Row& r : rows_)
        r.shown.removeAll(p);
    updateVolumes();
    saveSettings();
    if (roots_.isEmpty())
        emit hasRootFoldersChanged(false);
}

void VolumeManager::restoreQuarantinedFolder(const QString& path)
{
    if (!quarantine_.contains(path))
        return;
    const QPersistentModelIndex location = quarantine_.take(path);
    if (location.isValid() && model_)
        model_->addFolderNode(location, path);
}

void VolumeManager::removeQuarantinedFolder(const QString& path)
{
    const bool had = !roots_.isEmpty();
    roots_.erase(
        std::remove_if(roots_.begin(), roots_.end(), [&](const RootFolderRecord& r) { return r.path == path; }),
        roots_.end());
    quarantine_.remove(path);
    if (had && roots_.isEmpty())
        emit hasRootFoldersChanged(false);
}

void VolumeManager::onRequestAddRootFolder(QString path)
{
    addRootFolder(QDir::cleanPath(path.normalized(QString::NormalizationForm_C)));
}

void VolumeManager::onRequestRemoveRootFolder(QModelIndex index)
{
    removeRootFolder(index);
}
