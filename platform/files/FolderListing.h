#pragma once

#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

// One-pass folder listing: readdir with fstatat on the open folder, so that every entry's
// attributes come with the listing instead of one path lookup per file.
namespace platform {
namespace files {

enum class EntryKind
{
    Regular,
    Directory,
    Symlink,
    Other
};

struct FolderEntry
{
    QString name; // decoded from the bytes the file system gave
    EntryKind kind = EntryKind::Other;
    bool hidden = false; // leading dot
    int64_t size = 0;
    timespec modified{};
    timespec accessed{};
};

// Calls onEntry for every entry of the folder but "." and "..", in directory order.
// Links are reported as links (not followed). With withAttributes clear only name, kind
// and hidden are filled, from the directory entry where the file system gives the kind.
// An entry whose attributes cannot be read is skipped, as is one whose name does not decode
// to text that encodes back to the same bytes. False when the folder cannot be opened or read.
// complete, when given, is cleared when an entry was skipped for any error but its having
// vanished meanwhile (ENOENT): a folder readable but not searchable lists no attributes, and
// its listing must not pass for the whole folder.
bool listFolder(const QString& folder, const std::function<void(const FolderEntry&)>& onEntry,
                bool withAttributes = true, bool* complete = nullptr);

} // namespace files
} // namespace platform
