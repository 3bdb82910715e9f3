#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>

#include "common/TestUtils.h"
#include "platform/files/FolderListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::files::EntryKind;
using platform::files::FolderEntry;

namespace {

QMap<QString, FolderEntry> listAll(const QString& folder, bool withAttributes, int* calls = nullptr)
{
    QMap<QString, FolderEntry> entries;
    int n = 0;
    platform::files::listFolder(
        folder,
        [&](const FolderEntry& e) {
            entries.insert(e.name, e);
            ++n;
        },
        withAttributes);
    if (calls)
        *calls = n;
    return entries;
}

// Creates a file from raw name bytes, which need not be valid in the file-name encoding.
bool createRaw(const QString& folder, const QByteArray& name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

TEST(FolderListing, KindsHiddenLinksAndOddNames)
{
    testutils::TempDir dir;
    dir.writeFile("a.jpg", "12345");
    dir.writeFile(".hidden", "x");
    dir.writeFile("sub/b.jpg", "x");
    ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("linkToSub")));
    ASSERT_TRUE(QFile::link(dir.filePath("a.jpg"), dir.filePath("linkToFile")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    const QString longName = QString(251, QLatin1Char('n')) + ".jpg";
    dir.writeFile(longName, "x");
    // A real replacement character beside a name whose byte 0xFF would decode to one.
    ASSERT_TRUE(createRaw(dir.path(), "x\xef\xbf\xbd.jpg"));
    ASSERT_TRUE(createRaw(dir.path(), "x\xff.jpg"));
    // The temporary folder's own removal cannot name this file.
    struct RawRemover
    {
        QByteArray path;
        ~RawRemover() { ::unlink(path.constData()); }
    } remover{QFile::encodeName(dir.path()) + "/x\xff.jpg"};

    for (const bool withAttributes : {true, false}) {
        SCOPED_TRACE(withAttributes);
        int calls = 0;
        const auto e = listAll(dir.path(), withAttributes, &calls);
        EXPECT_EQ(calls, e.size()); // no name reported twice
        EXPECT_EQ(e.keys(),
                  QStringList({".hidden", "a.jpg", "dangling", "linkToFile", "linkToSub", longName, "sub",
                               QStringLiteral("x\uFFFD.jpg")}));
        EXPECT_EQ(e.value("a.jpg").kind, EntryKind::Regular);
        EXPECT_FALSE(e.value("a.jpg").hidden);
        EXPECT_TRUE(e.value(".hidden").hidden);
        EXPECT_EQ(e.value("sub").kind, EntryKind::Directory);
        EXPECT_EQ(e.value("linkToSub").kind, EntryKind::Symlink);
        EXPECT_EQ(e.value("linkToFile").kind, EntryKind::Symlink);
        EXPECT_EQ(e.value("dangling").kind, EntryKind::Symlink);
        EXPECT_EQ(e.value(longName).kind, EntryKind::Regular);
        // The one name reported opens the file it names.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("x\uFFFD.jpg"))));
        if (withAttributes) {
            EXPECT_EQ(e.value("a.jpg").size, 5);
            EXPECT_GT(e.value("a.jpg").modified.tv_sec, 0);
        }
    }
}

TEST(FolderListing, FailsForMissingFoldersAndFiles)
{
    testutils::TempDir dir;
    const QString file = dir.writeFile("f.jpg", "x");
    int calls = 0;
    const auto counter = [&](const FolderEntry&) { ++calls; };
    EXPECT_FALSE(platform::files::listFolder(dir.filePath("missing"), counter));
    EXPECT_FALSE(platform::files::listFolder(file, counter));
    EXPECT_TRUE(platform::files::listFolder(dir.filePath(""), counter));
    EXPECT_EQ(calls, 1);
}

// A folder that may be read but not searched lists its names, yet no entry's attributes: such
// a listing must not pass for a whole one, or the entries it misses would count as gone.
TEST(FolderListing, ReadableButUnsearchableFolderListsIncomplete)
{
    testutils::TempDir dir;
    dir.writeFile("shut/a.jpg", "x");
    bool complete = false;
    EXPECT_TRUE(platform::files::listFolder(
        dir.filePath("shut"), [](const FolderEntry&) {}, true, &complete));
    EXPECT_TRUE(complete);
    EXPECT_FALSE(platform::files::listFolder(
        dir.filePath("missing"), [](const FolderEntry&) {}, true, &complete));
    EXPECT_FALSE(complete);

    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("shut")).constData(), 0744), 0);
    // Permissions bind only an unprivileged user: list as one in a child process when running
    // as root. Exit codes: 0 listed and incomplete, 1 listed complete, 2 not listed, 3 no user.
    const QByteArray shut = QFile::encodeName(dir.filePath("shut"));
    const auto listShut = [&shut]() -> int {
        bool whole = true;
        int seen = 0;
        if (!platform::files::listFolder(
                QFile::decodeName(shut), [&](const FolderEntry&) { ++seen; }, true, &whole))
            return 2;
        return whole ? 1 : 0;
    };
    int result;
    if (::geteuid() != 0) {
        result = listShut();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(listShut());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
    }
    ::chmod(QFile::encodeName(dir.filePath("shut")).constData(), 0755);
    EXPECT_EQ(result, 0);
}
