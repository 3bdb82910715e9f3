#pragma once

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QUuid>

#include "FrameworkLib/util/FileNameString.h"
#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/util/VirtualFileId.h"

// The 32-bit mini hash of a content hash that the catalogue stores beside it (the MiniHash
// column) and the pool groups files by: Qt 5's QUuid hash with seed 0, written out here
// because the value is persisted and must not follow a library's change of its hash.
// A null hash gives 0.
uint mediaFileMiniHash(const QUuid& hash);

// What the catalogue knows of an image file.
struct MediaFileInfo
{
    FilePathString path; // folder (ending in one '/') and file name
    int suffixPosition = -2; // of path.fileName: -2 not computed yet
    QString suffix; // from the last '.' on, dot included; empty without one
    QDateTime lastModified; // invalid when unknown
    QUuid hash; // content hash; null when unknown
    qint64 fileSize = -1; // -1 when unknown
    int fileType = 0; // MediaFileType; 0 until set
    QString virtualFileIdText; // the item's virtual file id as the catalogue stored it

    MediaFileInfo() = default;
    MediaFileInfo(const FilePathString& path, const QDateTime& lastModified, const QUuid& hash, qint64 fileSize);

    // The suffix rule: from the last '.' on (dot included), empty when there is none.
    static QString suffixOf(const QString& fileName);
    // The catalogue's "MiniHash" column (mediaFileMiniHash).
    uint miniHash() const;
};

struct MediaFileSidecar
{
    QDateTime sidecarLastModified;
    QUuid sidecarHash;
    qint64 lastSidecarWord = 1; // stored and copied unchanged
    // What the metadata reader found: the image hash a product sidecar recorded, whether a
    // sidecar was read (1 none, 0 read, 3 read but recorded for other image content) and its
    // kind (0 none, 1 a plain or migrated XMP file, 7 "<file>.xmp", 10 a product sidecar).
    QUuid imageHash;
    int sidecarState = 1;
    int sidecarKind = 0;
};

// The shared record: one per file, shared by the master, its virtual copies and their
// snapshots; copied before a change (copy on write).
struct MediaFileData : public QSharedData
{
    MediaFileInfo info;
    MediaFileSidecar sidecar;
};

class VirtualFileName
{
public:
    VirtualFileId id;
    FileNameString fileName;

    static int compare(const VirtualFileName& a, const VirtualFileName& b);
    bool operator<(const VirtualFileName& o) const { return compare(*this, o) < 0; }
};

class VirtualFilePath : public VirtualFileName
{
public:
    FilePathString filePath;

    static int compare(const VirtualFilePath& a, const VirtualFilePath& b);
    bool operator<(const VirtualFilePath& o) const { return compare(*this, o) < 0; }
};

// One item's view of an image file: the shared record and the item's own virtual identity.
class MediaFile
{
public:
    // A record with nothing known but the folder (given one trailing '/') and the name.
    MediaFile();
    MediaFile(const QString& folder, const QString& fileName);
    // A record made from a catalogue row.
    MediaFile(const MediaFileInfo& info, const MediaFileSidecar& sidecar);

    const MediaFileInfo& info() const { return record_->info; }
    const MediaFileSidecar& sidecar() const { return record_->sidecar; }
    // The record for writing: copied first when another media file shares it.
    MediaFileInfo& infoForWrite();
    MediaFileSidecar& sidecarForWrite();

    FilePathString filePath() const { return record_->info.path; }
    QUuid hash() const { return record_->info.hash; }
    QDateTime lastModified() const { return record_->info.lastModified; }
    QDateTime sidecarLastModified() const { return record_->sidecar.sidecarLastModified; }
    FileNameString fileName() const;
    FolderString folder() const { return FolderString(record_->info.path.folder); }

    const VirtualFileId& virtualFileId() const { return virtualPath_.id; }
    VirtualFileId& virtualFileIdForWrite() { return virtualPath_.id; }
    void setVirtualFileId(const VirtualFileId& id) { virtualPath_.id = id; }
    VirtualFileName virtualFileName() const { return virtualPath_; }
    const VirtualFilePath& virtualFilePath() const { return virtualPath_; }

    // Writes into the record (copy on write) and refresh the virtual name and path.
    // Each returns the previous value; the previous name comes back with its suffix
    // position reset.
    FileNameString setFileName(const FileNameString& name);
    FilePathString setFilePath(const FilePathString& path);
    FolderString setFolder(const FolderString& folder);
    qint64 setFileSize(qint64 size);

    // Shares another media file's record and refreshes the virtual name and path from
    // it; the virtual file id stays.
    void takeRecord(const MediaFile& other);
    // Whether both share one record.
    bool sharesRecordWith(const MediaFile& other) const { return record_ == other.record_; }
    int recordRefCount() const { return record_->ref.loadRelaxed(); }

    // Copies the record's file name and path into the virtual identity.
    void refreshVirtualPath();

private:
    QExplicitlySharedDataPointer<MediaFileData> record_;
    VirtualFilePath virtualPath_;
};

Q_DECLARE_METATYPE(MediaFile)
