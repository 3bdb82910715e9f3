#include "GenFilter/Importer.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/mediaitems/ImageItemFactory.h"
#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "GenFilter/IHostAdapter.h"
#include "platform/files/Volumes.h"

#include <QDir>
#include <QThread>

namespace {

MediaItem& maskItem()
{
    static MediaItem item;
    return item;
}

} // namespace

Importer::Importer() = default;

MediaItem Importer::hostMaskItem()
{
    return maskItem();
}

QStringList Importer::importNameFilters()
{
    QStringList filters;
    for (const QString& ext : supportedExtensions())
        filters.append(QStringLiteral("*.") + ext);
    return filters;
}

void Importer::importHandedOverPaths(const QStringList& paths, ImportReport* report)
{
    for (const QString& path : paths)
        importPath(path, report);
}

void Importer::importPath(const QString& path, ImportReport* report)
{
    QStringList added;
    const QFileInfo info(path);
    if (info.isDir())
        importFolder(path, added, report);
    else
        importFile(info, added, report);
}

void Importer::importFolder(const QString& folder, QStringList& addedPaths, ImportReport* report)
{
    QSet<QString> walked;
    importFolderOnce(folder, addedPaths, report, walked);
}

void Importer::importFolderOnce(const QString& folder, QStringList& addedPaths, ImportReport* report,
                                QSet<QString>& walked)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        if (report) {
            report->problem = true;
            report->paths.append(dir.absolutePath());
        }
        return;
    }
    // Links to folders are followed, but a folder already on this walk (a link
    // back up the tree) is not entered again.
    const QString canonical = dir.canonicalPath();
    if (walked.contains(canonical))
        return;
    walked.insert(canonical);

    const QFileInfoList files
        = dir.entryInfoList(importNameFilters(), QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        importFile(file, addedPaths, report);

    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : folders)
        importFolderOnce(sub.absoluteFilePath(), addedPaths, report, walked);
}

void Importer::importFile(const QFileInfo& file, QStringList& addedPaths, ImportReport* report)
{
    if (!file.exists() || !file.isFile())
        return;
    const QString path = file.absoluteFilePath();
    const QString suffix = file.suffix().toLower();
    if (!supportedExtensions().contains(suffix)) {
        if (report) {
            report->problem = true;
            report->paths.append(path);
        }
        return;
    }
    pauseForLatency(path);

    addItem(loadImageItemForPath(path));
    addedPaths.append(path);
}

void Importer::pauseForLatency(const QString& path)
{
    BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
    IHostAdapter* adapter = app ? app->hostAdapter() : nullptr;
    if (!adapter || adapter->isStandalone() || !platform::files::isRemotePath(path))
        return;
    SharedSettings settings;
    const int ms
        = settings.value(SettingsKeys::FilterDialog + QLatin1Char('/') + SettingsKeys::ImportLatencyMs, 0).toInt();
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void Importer::addItem(const MediaItem& mi)
{
    if (pool()->implementation()->addMediaItem(mi) != PoolMutation::Accepted)
        logMessage(
            QStringLiteral("[Warning] - Importer: the media items pool refused %1").arg(mi.filePath().filePath()));
    emit FilesAdded();
}
