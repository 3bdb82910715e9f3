#include <gtest/gtest.h>

#include <limits>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <QCoreApplication>
#include <QEvent>

#include <fcntl.h>
#include <sys/stat.h>

#include "FrameworkLib/util/Util.h"
#include "common/TestUtils.h"

namespace {

void setTimes(const QString& path, time_t accessed, long accessedNs, time_t modified, long modifiedNs)
{
    const timespec times[2] = {{accessed, accessedNs}, {modified, modifiedNs}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct Listing
{
    QStringList files;
    QStringList folders;
    QList<Util::FileEntry> entries;
};

Listing list(const QString& folder, const FileExtensionFilter& filter)
{
    Listing l;
    Util::enumerateFolderEntries(
        folder, filter,
        [&](const Util::FileEntry& e) {
            l.files << e.path.fileName;
            l.entries << e;
        },
        [&](const Util::FileEntry& e) {
            l.folders << e.path.fileName;
            l.entries << e;
        });
    l.files.sort();
    l.folders.sort();
    return l;
}

} // namespace

TEST(FileExtensionFilter, Accepts)
{
    FileExtensionFilter f;
    f.extensions = {"jpg", "cr2"};
    EXPECT_TRUE(f.accepts("JPG"));
    EXPECT_FALSE(f.accepts(""));
    EXPECT_FALSE(f.accepts("png"));
    f.acceptAll = true;
    EXPECT_TRUE(f.accepts(""));
}

TEST(Util, EnumerateFolderEntriesInOnePass)
{
    testutils::TempDir dir;
    dir.writeFile("IMG.CR2", "raw");
    dir.writeFile(".hidden.cr2", "x");
    dir.writeFile("notes", "x");
    dir.writeFile("jpg", "x");
    dir.writeFile("dot.", "x");
    dir.writeFile("sub/inner.cr2", "x");
    dir.writeFile(".hiddendir/a.cr2", "x");
    QDir().mkpath(dir.filePath("target"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("linkdir")));
    ASSERT_TRUE(QFile::link(dir.filePath("IMG.CR2"), dir.filePath("link.cr2")));
    setTimes(dir.filePath("IMG.CR2"), 1600000000, 250000000, 1600000100, 750000000);

    FileExtensionFilter filter;
    filter.extensions = {"cr2", "jpg"};
    const Listing l = list(dir.path(), filter);
    EXPECT_EQ(l.files, QStringList({"IMG.CR2", "jpg"}));
    EXPECT_EQ(l.folders, QStringList({"sub", "target"}));
    for (const Util::FileEntry& e : l.entries) {
        EXPECT_TRUE(e.accepted && e.enabled);
        EXPECT_EQ(e.path.folder, dir.path() + "/");
        if (e.path.fileName == "IMG.CR2") {
            EXPECT_TRUE(e.isFile);
            EXPECT_EQ(e.size, 3);
            EXPECT_EQ(e.modified.toMSecsSinceEpoch(), qint64(1600000100) * 1000);
            EXPECT_EQ(e.accessed.toMSecsSinceEpoch(), qint64(1600000000) * 1000);
        } else if (!e.isFile) {
            EXPECT_EQ(e.size, -1);
            EXPECT_FALSE(e.modified.isValid());
            EXPECT_FALSE(e.accessed.isValid());
        }
    }

    FileExtensionFilter all;
    all.acceptAll = true;
    EXPECT_EQ(list(dir.path() + "/", all).files, QStringList({"IMG.CR2", "dot.", "jpg", "notes"}));
    EXPECT_EQ(list(dir.filePath("missing"), all).entries.size(), 0);
    EXPECT_EQ(
        [&] {
            QStringList n = Util::listFileNames(QDir(dir.path()));
            n.sort();
            return n;
        }(),
        QStringList({"IMG.CR2", "dot.", "jpg", "notes"}));
}

TEST(Util, FolderContainsAcceptedFile)
{
    testutils::TempDir dir;
    dir.writeFile("a/b/c/deep.dng", "x");
    dir.writeFile("a/readme.txt", "x");
    dir.writeFile("a/.hidden/x.dng", "x");
    FileExtensionFilter filter;
    filter.extensions = {"dng"};
    EXPECT_FALSE(Util::folderContainsAcceptedFile(dir.filePath("a"), filter, false));
    EXPECT_TRUE(Util::folderContainsAcceptedFile(dir.filePath("a"), filter, true));
    EXPECT_FALSE(Util::folderContainsAcceptedFile(dir.filePath("nope"), filter, true));
}

TEST(Util, AlphaKey32ToString)
{
    EXPECT_EQ(Util::alphaKey32ToString(('q' << 24) | ('w' << 16) | ('e' << 8) | 'r'), "qwer");
    EXPECT_EQ(Util::alphaKey32ToString(0), "");
    EXPECT_EQ(Util::alphaKey32ToString(('C' << 24) | ('r' << 16) | 'x'), "Cr");
    EXPECT_EQ(Util::alphaKey32ToString(0xE9414243u),
              QString::fromLatin1("\xE9"
                                  "ABC"));
}

TEST(Util, WritableFolders)
{
    testutils::TempDir dir;
    EXPECT_TRUE(Util::isDirWritable(QDir(dir.path())));
    EXPECT_FALSE(Util::isDirWritable(QDir(dir.filePath("missing"))));
    const QString file = dir.writeFile("f", "x");
    EXPECT_FALSE(Util::isWritableDirectory(QFileInfo(file)));
    EXPECT_TRUE(Util::isWritableDirectory(QFileInfo(dir.path())));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"f"}));
}

TEST(Util, RemotePathOfAMissingPathIsTrue)
{
    testutils::TempDir dir;
    EXPECT_TRUE(Util::isRemotePath(dir.filePath("does/not/exist")));
    EXPECT_FALSE(Util::isRemotePath(dir.path()));
}

TEST(Util, CopyFileTimes)
{
    testutils::TempDir dir;
    const QString src = dir.writeFile("src", "x");
    const QString dst = dir.writeFile("dst", "y");
    setTimes(src, 1500000000, 123456789, 1500000500, 987654321);
    setTimes(dst, 1600000000, 0, 1600000000, 0);
    Util::copyFileTimes(dir.filePath("missing"), dst);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    Util::copyFileTimes(src, dst);
    ASSERT_EQ(stat(QFile::encodeName(dst).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000500);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_sec, 1500000000);
}

TEST(Util, CountFilesDoesNotFollowLinkCycles)
{
    testutils::TempDir dir;
    const QString single = dir.writeFile("one", "x");
    EXPECT_EQ(Util::countFiles(single), 1);
    QDir().mkpath(dir.filePath("empty"));
    EXPECT_EQ(Util::countFiles(dir.filePath("empty")), 0);
    dir.writeFile("t/a", "x");
    dir.writeFile("t/b", "x");
    dir.writeFile("t/sub/.hidden", "x");
    EXPECT_EQ(Util::countFiles(dir.filePath("t")), 3);
    // A link back up the tree would recurse for ever.
    ASSERT_TRUE(QFile::link(dir.filePath("t"), dir.filePath("t/sub/up")));
    EXPECT_EQ(Util::countFiles(dir.filePath("t")), 3);
    // A link to a folder elsewhere is still followed.
    dir.writeFile("other/c", "x");
    ASSERT_TRUE(QFile::link(dir.filePath("other"), dir.filePath("t/other")));
    EXPECT_EQ(Util::countFiles(dir.filePath("t")), 4);
}

TEST(Util, FitRectInArea)
{
    const QRect screen(0, 0, 800, 600);
    EXPECT_EQ(Util::fitRectInArea(QRect(700, 550, 200, 100), screen), QRect(600, 500, 200, 100));
    EXPECT_EQ(Util::fitRectInArea(QRect(-50, -20, 1000, 900), screen), screen);
    EXPECT_EQ(Util::fitRectInArea(QRect(10, 10, 50, 50), screen), QRect(10, 10, 50, 50));
    QWidget w;
    const QRect r = Util::fitRectOnScreen(QRect(100000, 100000, 10, 10), &w);
    EXPECT_EQ(r.size(), QSize(10, 10));
}

TEST(Util, ClearLayoutDeletesWidgetsAndNestedLayouts)
{
    QWidget host;
    auto* outer = new QVBoxLayout(&host);
    auto* inner = new QHBoxLayout;
    QPointer<QLabel> a = new QLabel("a");
    QPointer<QLabel> b = new QLabel("b");
    outer->addWidget(a);
    inner->addWidget(b);
    outer->addLayout(inner);
    Util::clearLayout(outer);
    EXPECT_EQ(outer->count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(Util, DateConversions)
{
    const timespec t{1600000000, 750000000};
    EXPECT_EQ(Util::toQDateTime(&t, true).toMSecsSinceEpoch(), qint64(1600000000000));
    EXPECT_EQ(Util::toQDateTime(&t, false).toMSecsSinceEpoch(), qint64(1600000000750));
    EXPECT_FALSE(Util::toQDateTime(nullptr, true).isValid());
    for (const time_t sec : {std::numeric_limits<time_t>::max(), std::numeric_limits<time_t>::min()}) {
        const timespec far{sec, 999999999};
        EXPECT_FALSE(Util::toQDateTime(&far, false).isValid()) << sec;
    }
    const timespec back = Util::toTimespec(QDateTime::fromMSecsSinceEpoch(1600000000750));
    EXPECT_EQ(back.tv_sec, 1600000000);
    EXPECT_EQ(back.tv_nsec, 750000000);
}
