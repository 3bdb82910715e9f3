#include "platform/files/FolderListing.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace files {

namespace {

EntryKind kindFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::Regular;
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    if (S_ISLNK(mode))
        return EntryKind::Symlink;
    return EntryKind::Other;
}

struct DirCloser
{
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

bool listFolder(const QString& folder, const std::function<void(const FolderEntry&)>& onEntry, bool withAttributes,
                bool* complete)
{
    if (complete)
        *complete = false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return false;
    bool whole = true;
    const int fd = dirfd(dir.get());
    FolderEntry entry;
    for (;;) {
        errno = 0;
        const dirent* d = readdir(dir.get());
        if (!d) {
            // A read error (a card pulled mid-listing) must not pass for the end of the folder.
            if (errno != 0)
                return false;
            break;
        }
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        entry.name = QFile::decodeName(n);
        // A name that is not valid in the file-name encoding decodes with replacement
        // characters; its path would then name another file or none, so it is left out.
        if (QFile::encodeName(entry.name) != QByteArray(n))
            continue;
        entry.hidden = n[0] == '.';
        entry.size = 0;
        entry.modified = timespec{};
        entry.accessed = timespec{};
        const bool typeKnown = d->d_type != DT_UNKNOWN;
        if (withAttributes || !typeKnown) {
            struct stat st;
            if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    whole = false;
                continue;
            }
            entry.kind = kindFromMode(st.st_mode);
            entry.size = int64_t(st.st_size);
            entry.modified = st.st_mtim;
            entry.accessed = st.st_atim;
        } else {
            entry.kind = d->d_type == DT_REG ? EntryKind::Regular
                : d->d_type == DT_DIR        ? EntryKind::Directory
                : d->d_type == DT_LNK        ? EntryKind::Symlink
                                             : EntryKind::Other;
        }
        onEntry(entry);
    }
    if (complete)
        *complete = whole;
    return true;
}

} // namespace files
} // namespace platform
