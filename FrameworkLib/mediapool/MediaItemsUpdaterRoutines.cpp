#include <algorithm>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"

// Every signal below is connected directly to a pool callback, which runs before the
// routine goes on; every notification calls the other handlers synchronously.

void MediaItemsUpdaterPrivate::deleteFile(const FilePathString& filePath)
{
    MediaList items;
    emit doPrepareDeleteFile(filePath, items);
    if (items.isEmpty())
        return;
    emit doFileAboutToBeDeleted(filePath);
    emit doFileDeleted(filePath);
    notifyPoolItemsEvent(items, kItemsRemoved);
}

void MediaItemsUpdaterPrivate::deleteFolder(const FolderString& path, const FolderStringList& excluded, bool hard)
{
    bool empty = false;
    emit doPrepareDeleteFolder(path, excluded, hard, empty);
    if (empty)
        return;
    MediaList items;
    emit doFolderAboutToBeDeleted(path, excluded, hard, items);
    emit doFolderDeleted(path, hard);
    notifyPoolItemsEvent(items, kItemsRemoved);
}

void MediaItemsUpdaterPrivate::changeMediaItemsFilePath(const FilePathString& from, const FilePathString& to)
{
    MediaList items;
    emit doPrepareMediaItemsFilePath(from, to, items);
    if (items.isEmpty())
        return;
    notifyItemsPropertyAboutToChange(items, MediaItemPropertyID::MPR_FilePath, QVariant::fromValue(to));
    emit doMediaItemsFilePathAboutToChange(from, to);
    {
        // Readers on other threads see an item's path whole, never half written.
        MediaItemSendLock lock;
        for (const MediaItem& item : qAsConst(items))
            item.data()->mediaFile.setFilePath(to);
    }
    emit doMediaItemsFilePathChanged(to);
    notifyItemsChanged(items);
}

void MediaItemsUpdaterPrivate::changeMediaItemsFolder(const FolderString& from, const FolderString& to)
{
    MediaList items;
    emit doPrepareMediaItemsPath(from, to, items);
    if (items.isEmpty())
        return;
    notifyItemsPropertyAboutToChange(items, MediaItemPropertyID::MPR_Path, QVariant::fromValue(to));
    emit doMediaItemsPathAboutToChange(from, to);
    {
        MediaItemSendLock lock;
        for (const MediaItem& item : qAsConst(items))
            item.data()->mediaFile.setFolder(to);
    }
    emit doMediaItemsPathChanged(to);
    notifyItemsChanged(items);
}

void MediaItemsUpdaterPrivate::replaceMediaFile(const MediaItem& item, const MediaFile& file)
{
    const MediaFile old = item.mediaFile();
    const MediaFileInfo& a = old.info();
    const MediaFileInfo& b = file.info();
    // Names and folders compare exactly: IMG.jpg and img.JPG are two files here, and a
    // change between them must reach every view and the catalogue.
    QVector<MediaItemPropertyID> changed;
    if (a.path.fileName != b.path.fileName)
        changed.append(MediaItemPropertyID::MPR_FileName);
    if (a.path.folder != b.path.folder)
        changed.append(MediaItemPropertyID::MPR_Path);
    if (a.lastModified != b.lastModified)
        changed.append(MediaItemPropertyID::MPR_LastModified);
    if (a.fileSize != b.fileSize)
        changed.append(MediaItemPropertyID::MPR_FileSize);
    if (a.hash != b.hash)
        changed.append(MediaItemPropertyID::MPR_FileHash);
    if (!changed.isEmpty())
        notifyItemMediaFileAboutToChange(item, file, changed);
    {
        // The item keeps its own virtual file id; the record and the path come from file.
        MediaItemSendLock lock;
        item.data()->mediaFile.takeRecord(file);
    }
    if (!changed.isEmpty())
        notifyItemChanged(item);
}

void MediaItemsUpdaterPrivate::replaceItemsMediaFile(const MediaList& items, const MediaFile& file)
{
    for (const MediaItem& item : items)
        replaceMediaFile(item, file);
}

void MediaItemsUpdaterPrivate::updateItemFromItem(const MediaItem& dst, const MediaItem& src, bool replaceFile)
{
    copyItemProperties(dst, src);
    {
        MediaItemSendLock lock;
        dst.data()->mediaFile.sidecarForWrite().sidecarLastModified = src.mediaFile().sidecarLastModified();
    }
    if (replaceFile)
        replaceMediaFile(dst, src.mediaFile());
}

void MediaItemsUpdaterPrivate::updateItemsFromItems(const MediaList& dst, const MediaList& src, bool replaceFile)
{
    if (dst.size() != src.size())
        logMessage(QStringLiteral("[Warning] - MediaItemsUpdaterPrivate::updateItemsFromItems: %1 items to update "
                                  "from %2; the extra ones are left alone.")
                       .arg(dst.size())
                       .arg(src.size()));
    const int n = std::min(dst.size(), src.size());
    for (int i = 0; i < n; ++i)
        updateItemFromItem(dst.at(i), src.at(i), replaceFile);
}

void MediaItemsUpdaterPrivate::copyItemProperties(const MediaItem& dst, const MediaItem& src)
{
    using P = MediaItemPropertyID;
    if (!ImageMediaItem::imageData(src) || !ImageMediaItem::imageData(dst)) {
        logMessage(QStringLiteral("[Warning] - MediaItemsUpdaterPrivate::copyItemProperties: %1 or %2 is no image "
                                  "item; nothing copied.")
                       .arg(src.id().toString(), dst.id().toString()));
        return;
    }
    // Orientation and size together: the cropped size follows from both.
    setItemProperties(dst, {P::MPR_Orientation, P::MPR_UncroppedDimensions},
                      {src.property(P::MPR_Orientation), src.property(P::MPR_UncroppedDimensions)});
    // In this order, each read from src when it is set. The file's own properties follow
    // the media file (replaceMediaFile), the flash is not copied.
    static const P rows[] = {
        P::MPR_Name,
        P::MPR_Title,
        P::MPR_Description,
        P::MPR_CameraMake,
        P::MPR_CameraModel,
        P::MPR_LensName,
        P::MPR_35mmFocalLength,
        P::MPR_FocalLength,
        P::MPR_CopyrightString,
        P::MPR_CaptureTime,
        P::MPR_WhitePoint,
        P::MPR_EditedCaptureTime,
        P::MPR_ISO,
        P::MPR_FStop,
        P::MPR_ShutterTime,
        P::MPR_CameraSerial,
        P::MPR_ExtraText,
        P::MPR_VirtualPaths,
        P::MPR_ContactAddress,
        P::MPR_ContactEMail,
        P::MPR_ContactName,
        P::MPR_StarRating,
        P::MPR_ColorLabel,
        P::MPR_PickFlag,
        P::MPR_EditTime,
        P::MPR_Validity,
        P::MPR_RenderParamsHistory,
    };
    for (const P id : rows)
        setItemProperty(dst, id, src.property(id));
}

void MediaItemsUpdaterPrivate::setItemsSidecarTime(const MediaList& items, const QDateTime& timestamp)
{
    MediaItemSendLock lock;
    for (const MediaItem& item : items)
        item.data()->mediaFile.sidecarForWrite().sidecarLastModified = timestamp;
}

void MediaItemsUpdaterPrivate::copyItemProperty(const MediaItem& dst, const MediaItem& src,
                                                MediaItemPropertyID property)
{
    setItemProperty(dst, property, src.property(property));
}
