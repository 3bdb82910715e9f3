#pragma once

#include "FrameworkLib/folders/VolumeList.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>

#include <memory>

class DiskArrivalHelper;
class FolderItemsModel;
class QSettings;
class VolumeInfo;

// Groups the user's root folders under the mounted volumes that hold them, keeps the folder
// panel's volume rows in step with the mount table, and stores the root folders. In safe mode
// root folders are held in quarantine until the user restores or removes them.
class VolumeManager : public QObject
{
    Q_OBJECT
public:
    // settingsFile empty: the application's default store.
    explicit VolumeManager(QObject* parent = nullptr, const QString& settingsFile = QString());
    ~VolumeManager() override;

    void initialize(DiskArrivalHelper* disks, FolderItemsModel* model, bool safeMode);

    // The root folder's row; invalid when no mounted volume holds the folder or it cannot
    // be shown.
    QModelIndex addRootFolder(const QString& path);
    void removeRootFolder(const QModelIndex& index);

    bool hasRootFolders() const { return !roots_.isEmpty(); }
    QStringList rootFolders() const;
    // Root folders whose folder is gone from a mounted volume: kept, shown as missing.
    QStringList missingFolders() const;

    QStringList quarantinedFolders() const { return quarantine_.keys(); }
    void restoreQuarantinedFolder(const QString& path);
    void removeQuarantinedFolder(const QString& path);

signals:
    void folderQuarantined(QString folder);
    void hasRootFoldersChanged(bool hasRootFolders);

public slots:
    void updateVolumes();

protected slots:
    void onRequestAddRootFolder(QString path);
    void onRequestRemoveRootFolder(QModelIndex index);

private:
    struct Row
    {
        VolumeRow info;
        VolumeInfo* volume = nullptr;
        QStringList shown;
    };

    std::unique_ptr<QSettings> openStore() const;
    void saveSettings();
    int rowOfVolume(const QString& identity) const;
    QModelIndex rootFolderIndex(int row, const QString& path) const;
    void showFolders(int row);

    QString settingsFile_;
    bool safeMode_ = false;
    FolderItemsModel* model_ = nullptr;
    QList<Row> rows_;
    QList<RootFolderRecord> roots_;
    QHash<QString, QPersistentModelIndex> quarantine_;
};
