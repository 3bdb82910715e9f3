#include "FrameworkLib/mediaitems/MediaFile.h"

#include "FrameworkLib/util/StringUtils.h"

MediaFileInfo::MediaFileInfo(const FilePathString& p, const QDateTime& modified, const QUuid& h, qint64 size)
    : path(p), suffix(suffixOf(p.fileName)), lastModified(modified), hash(h), fileSize(size)
{}

uint mediaFileMiniHash(const QUuid& hash)
{
    auto word = [&hash](int first) {
        return (uint(hash.data4[first]) << 24) | (uint(hash.data4[first + 1]) << 16)
            | (uint(hash.data4[first + 2]) << 8) | uint(hash.data4[first + 3]);
    };
    return hash.data1 ^ hash.data2 ^ (uint(hash.data3) << 16) ^ word(0) ^ word(4);
}

uint MediaFileInfo::miniHash() const
{
    return mediaFileMiniHash(hash);
}

QString MediaFileInfo::suffixOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString(QLatin1String("")) : fileName.mid(dot);
}

int VirtualFileName::compare(const VirtualFileName& a, const VirtualFileName& b)
{
    // Exact tie-break: two names that differ only in case are two files on Linux.
    const int c = ks_pathcmp(a.fileName.toString(), b.fileName.toString());
    if (c != 0)
        return c;
    return a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
}

int VirtualFilePath::compare(const VirtualFilePath& a, const VirtualFilePath& b)
{
    const int c = ks_pathcmp(a.filePath.folder, b.filePath.folder);
    if (c != 0)
        return c;
    return VirtualFileName::compare(a, b);
}

MediaFile::MediaFile() : MediaFile(QString(), QString()) {}

MediaFile::MediaFile(const QString& folder, const QString& fileName) : record_(new MediaFileData)
{
    MediaFileInfo& info = record_->info;
    info.path = FilePathString(withTrailingSlash(folder), fileName);
    info.suffix = MediaFileInfo::suffixOf(fileName);
    refreshVirtualPath();
}

MediaFile::MediaFile(const MediaFileInfo& info, const MediaFileSidecar& sidecar) : record_(new MediaFileData)
{
    record_->info = info;
    record_->sidecar = sidecar;
    refreshVirtualPath();
}

MediaFileInfo& MediaFile::infoForWrite()
{
    record_.detach();
    return record_->info;
}

MediaFileSidecar& MediaFile::sidecarForWrite()
{
    record_.detach();
    return record_->sidecar;
}

FileNameString MediaFile::fileName() const
{
    return FileNameString(record_->info.path.fileName, record_->info.suffixPosition);
}

FileNameString MediaFile::setFileName(const FileNameString& name)
{
    const FileNameString previous(record_->info.path.fileName);
    MediaFileInfo& info = infoForWrite();
    info.path = FilePathString(info.path.folder, name.toString());
    info.suffixPosition = name.storedSuffixPosition();
    info.suffix = MediaFileInfo::suffixOf(name.toString());
    refreshVirtualPath();
    return previous;
}

FilePathString MediaFile::setFilePath(const FilePathString& path)
{
    const FilePathString previous = record_->info.path;
    MediaFileInfo& info = infoForWrite();
    info.path = FilePathString(path.folder, path.fileName);
    info.suffixPosition = -2;
    info.suffix = MediaFileInfo::suffixOf(path.fileName);
    refreshVirtualPath();
    return previous;
}

FolderString MediaFile::setFolder(const FolderString& folder)
{
    const FolderString previous(record_->info.path.folder);
    MediaFileInfo& info = infoForWrite();
    info.path = FilePathString(folder.toString(), info.path.fileName);
    refreshVirtualPath();
    return previous;
}

qint64 MediaFile::setFileSize(qint64 size)
{
    const qint64 previous = record_->info.fileSize;
    infoForWrite().fileSize = size;
    return previous;
}

void MediaFile::takeRecord(const MediaFile& other)
{
    record_ = other.record_;
    refreshVirtualPath();
}

void MediaFile::refreshVirtualPath()
{
    const MediaFileInfo& info = record_->info;
    virtualPath_.fileName = FileNameString(info.path.fileName, info.suffixPosition);
    virtualPath_.filePath = FilePathString(info.path.folder, info.path.fileName);
}
