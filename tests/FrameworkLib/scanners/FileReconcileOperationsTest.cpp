#include "FrameworkLib/scanners/FileReconcilerThread.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/metadata/KSXmpPathInfo.h"
#include "FrameworkLib/scanners/FolderRemovalGate.h"
#include "FrameworkLib/scanners/SidecarFiles.h"
#include "ScannersTestSupport.h"
#include "common/TestUtils.h"

using namespace scannertest;
using platform::files::MountEntry;
using M = ReconcilerPool::Mutation;

namespace {

// The reconciler's view of the catalogue: files by exact path, each carrying a content hash
// that stands for its entry (and its edits). Lives in the reconciler's thread; the test reads
// it after blocking calls, under the mutex.
struct Catalogue
{
    QMutex mutex;
    QMap<QString, MediaFile> files;
    QSet<QString> notLoaded; // folders
    QSet<QString> refused; // operations answered Refused: "add", "del", "move", "copy", ...
    QStringList log;
    MediaFileList sameHash;
    bool hashPending = false;

    void add(const QString& folder, const QString& name, const QUuid& hash = QUuid::createUuid(),
             const QDateTime& time = QDateTime(), qint64 size = -1)
    {
        MediaFile f(folder, name);
        f.infoForWrite().hash = hash;
        f.infoForWrite().lastModified = time;
        f.infoForWrite().fileSize = size;
        files.insert(f.filePath().filePath(), f);
    }
};

class CataloguePool : public ReconcilerPool
{
public:
    explicit CataloguePool(std::shared_ptr<Catalogue> c) : c_(std::move(c)) {}

    bool loadFolder(const FolderString&, bool) override { return true; }
    FolderStringList mediaFolders(const FolderString&, bool* pending) override
    {
        *pending = false;
        return {};
    }
    MediaFileList sameHashFiles(const QUuid&, bool* pending) override
    {
        QMutexLocker lock(&c_->mutex);
        *pending = c_->hashPending;
        return c_->sameHash;
    }
    Mutation moveFolder(const FolderString&, const FolderString&) override { return Mutation::Accepted; }
    Mutation removeFolder(const FolderString&, const FolderStringList&, bool) override { return Mutation::Accepted; }
    MediaFile mediaFile(const FilePathString& path, bool* folderNotLoaded) override
    {
        QMutexLocker lock(&c_->mutex);
        *folderNotLoaded = c_->notLoaded.contains(path.folder);
        return c_->files.value(path.filePath());
    }
    MediaFileList mediaFilesOfFolder(const FolderString& folder, bool* folderNotLoaded) override
    {
        QMutexLocker lock(&c_->mutex);
        *folderNotLoaded = c_->notLoaded.contains(folder.toString());
        MediaFileList list;
        for (const MediaFile& f : qAsConst(c_->files)) {
            if (f.filePath().folder == folder.toString())
                list.append(f);
        }
        return list;
    }
    bool containsMediaFile(const MediaFile& file) override
    {
        QMutexLocker lock(&c_->mutex);
        return c_->files.contains(file.filePath().filePath());
    }
    Mutation addMediaItems(const FolderString&, const MediaFileList& files) override
    {
        return change("add", [&] {
            for (const MediaFile& f : files) {
                c_->files.insert(f.filePath().filePath(), f);
                c_->log.append("add " + f.filePath().filePath());
            }
        });
    }
    Mutation delMediaItems(const MediaFile& file) override
    {
        return change("del", [&] {
            c_->files.remove(file.filePath().filePath());
            c_->log.append("del " + file.filePath().filePath());
        });
    }
    Mutation moveMediaItems(const MediaFile& from, const MediaFile& to) override
    {
        return change("move", [&] {
            c_->files.remove(from.filePath().filePath());
            c_->files.insert(to.filePath().filePath(), to);
            c_->log.append("move " + from.filePath().filePath() + ">" + to.filePath().filePath());
        });
    }
    Mutation updateSidecarFile(const MediaFile& file, const QDateTime&) override
    {
        return change("sidecar", [&] { c_->log.append("sidecar " + file.filePath().filePath()); });
    }
    Mutation updateMediaItem(const MediaFile& file, const MediaItem&, bool fileChanged) override
    {
        return change("update", [&] {
            c_->log.append(QStringLiteral("update %1 %2").arg(file.filePath().filePath()).arg(fileChanged));
        });
    }
    Mutation updateMediaItemProperty(const MediaItem& item, quint32) override
    {
        return change("property", [&] { c_->log.append("property " + item.filePath().filePath()); });
    }
    Mutation fillMediaItem(const MediaItem& item) override
    {
        return change("fill", [&] { c_->log.append("fill " + item.filePath().filePath()); });
    }
    Mutation copyMediaItem(const MediaFile& from, const MediaItem& to, bool noSidecar) override
    {
        return change("copy", [&] {
            MediaFile moved = c_->files.take(from.filePath().filePath());
            c_->files.insert(to.filePath().filePath(), moved);
            c_->log.append(QStringLiteral("copy %1>%2 %3")
                               .arg(from.filePath().filePath(), to.filePath().filePath())
                               .arg(noSidecar));
        });
    }
    Mutation restoreMediaItem(const MediaItem& item, bool noSidecar) override
    {
        return change("restore", [&] {
            c_->log.append(QStringLiteral("restore %1 %2").arg(item.filePath().filePath()).arg(noSidecar));
        });
    }

private:
    template <typename Fn> Mutation change(const char* op, Fn fn)
    {
        QMutexLocker lock(&c_->mutex);
        if (c_->refused.contains(QLatin1String(op)))
            return Mutation::Refused;
        fn();
        return Mutation::Accepted;
    }
    std::shared_ptr<Catalogue> c_;
};

class TestReconciler : public FileReconcilerThread
{
public:
    using FileReconcilerThread::applyHotScanning;
    using FileReconcilerThread::dispatch;
    using FileReconcilerThread::dropPendingScansUnder;
    using FileReconcilerThread::FileReconcilerThread;
    using FileReconcilerThread::reconcileSameHashFiles;
    using FileReconcilerThread::scanState;

protected:
    // Follow-up requests stay queued, where the test counts them; operations run through run().
    void extract() override {}
};

// Puts the Trash in a folder of the test, so that what went there can be looked at.
class TrashFolder : public SidecarFileSystem
{
public:
    explicit TrashFolder(QString folder) : folder_(std::move(folder)) {}
    bool moveToTrash(const QString& path) override
    {
        if (refuse)
            return false;
        trashed.append(path);
        return QFile::rename(path, folder_ + '/' + QString::number(trashed.size()));
    }
    QString contentOf(int i) const
    {
        QFile f(folder_ + '/' + QString::number(i + 1));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool refuse = false;
    QStringList trashed;

private:
    QString folder_;
};

class FileReconcileOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = dir.path() + '/';
        QDir().mkpath(dir.filePath("trash"));
        records->setRecord(root, VolumeRecord{"DISK", "/dev/disk", "/"});
        platform::files::setMountTableReader([this] { return mounts; });
        reconciler = std::make_unique<TestReconciler>([this] { return std::make_unique<CataloguePool>(catalogue); });
        QObject::connect(
            reconciler.get(), &FileReconcilerThread::reconciled, reconciler.get(),
            [this](const ReconcileRequest& r) {
                QMutexLocker lock(&doneMutex);
                done.append(r);
            },
            Qt::DirectConnection);
        reconciler->start();
        ASSERT_TRUE(waitFor([&] { return reconciler->isRunning(); }));
    }
    void TearDown() override
    {
        reconciler->quit();
        reconciler->wait();
        reconciler.reset();
        platform::files::setMountTableReader({});
    }
    template <typename Fn> void inReconciler(Fn fn)
    {
        QMetaObject::invokeMethod(reconciler.get(), fn, Qt::BlockingQueuedConnection);
    }
    // Runs a request's operation at once, in the reconciler's thread; true when it was reconciled.
    bool run(const ReconcileRequest& r)
    {
        inReconciler([&] { reconciler->dispatch(r); });
        QMutexLocker lock(&doneMutex);
        return done.contains(r);
    }
    QStringList poolLog()
    {
        QMutexLocker lock(&catalogue->mutex);
        return catalogue->log;
    }
    QMap<QString, MediaFile> files()
    {
        QMutexLocker lock(&catalogue->mutex);
        return catalogue->files;
    }
    // The waiting scans, as "path resolution", in folder and file order; hot ones marked "hot".
    QStringList scans()
    {
        QStringList lines;
        inReconciler([&] {
            const ReconcilerScanState& s = reconciler->scanState();
            for (const ScanEntry& e : s.hot)
                lines.append(QStringLiteral("hot %1 %2").arg(e.mediaFile.filePath().filePath()).arg(e.resolution));
            for (const auto& folder : s.folders) {
                for (const ScanEntry& e : folder)
                    lines.append(QStringLiteral("%1 %2").arg(e.mediaFile.filePath().filePath()).arg(e.resolution));
            }
        });
        return lines;
    }
    QString write(const QString& name, const QByteArray& bytes = "x") { return dir.writeFile(name, bytes); }
    QString sidecar(const QString& image, KSXmpVersion edition = XmpEdition5)
    {
        return KSXmpPathInfo::sidecarPathFor(FilePathString(root, image), edition).filePath();
    }
    QString writeSidecar(const QString& image, const QByteArray& bytes, KSXmpVersion edition = XmpEdition5)
    {
        return write(QDir(dir.path()).relativeFilePath(sidecar(image, edition)), bytes);
    }
    static QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
    }
    MediaItem item(const QString& folder, const QString& name, const QUuid& hash = QUuid())
    {
        MediaItem mi = ImageMediaItem(QUuid::createUuid(), folder, name);
        mi.data()->mediaFile.infoForWrite().hash = hash;
        return mi;
    }

    testutils::TempDir dir;
    QString root;
    std::shared_ptr<Catalogue> catalogue = std::make_shared<Catalogue>();
    std::shared_ptr<VolumeRecords> records = std::make_shared<VolumeRecords>();
    Service<VolumeRecords>::ScopedOverride recordsOverride{records};
    std::shared_ptr<TrashFolder> trash = std::make_shared<TrashFolder>(dir.filePath("trash"));
    Service<SidecarFileSystem>::ScopedOverride trashOverride{trash};
    QList<MountEntry> mounts{MountEntry{"/", "/dev/disk", "ext4", "DISK"}};
    QMutex doneMutex;
    QList<ReconcileRequest> done;
    std::unique_ptr<TestReconciler> reconciler;
    LogCapture log;
};

} // namespace

TEST_F(FileReconcileOperationsTest, FileRequestsChangeTheCatalogueOrScheduleScans)
{
    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    catalogue->add(root, "known.jpg", QUuid::createUuid(), t1);
    write("ondisk.jpg");
    struct Case
    {
        const char* name;
        ReconcileRequest request;
        bool reconciled;
        QStringList poolLog;
        QStringList scans;
    };
    const Case cases[] = {
        {"unknown type", FileReconcileRequest(ReconcileCause::Added, root, "notes.txt", t1), false, {}, {}},
        {"added, new",
         FileReconcileRequest(root, "new.jpg", t1, true),
         true,
         {"add " + root + "new.jpg"},
         {root + "new.jpg 0"}},
        {"added, same time", FileReconcileRequest(ReconcileCause::Added, root, "known.jpg", t1), true, {}, {}},
        {"changed, catalogued",
         FileReconcileRequest(ReconcileCause::Changed, root, "known.jpg", t1),
         true,
         {},
         {root + "known.jpg 1"}},
        {"changed, neither catalogued nor on disk",
         FileReconcileRequest(ReconcileCause::Changed, root, "nowhere.jpg", t1),
         true,
         {},
         {}},
        {"changed, on disk only",
         FileReconcileRequest(ReconcileCause::Changed, root, "ondisk.jpg", t1),
         true,
         {"add " + root + "ondisk.jpg"},
         {root + "ondisk.jpg 0"}},
        {"removed, not catalogued", FileReconcileRequest(root, "nowhere.jpg"), true, {}, {}},
        {"removed, catalogued", FileReconcileRequest(root, "known.jpg"), true, {"del " + root + "known.jpg"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QMutexLocker lock(&catalogue->mutex);
            catalogue->log.clear();
        }
        inReconciler([&] { reconciler->scanState() = ReconcilerScanState(); });
        EXPECT_EQ(run(c.request), c.reconciled);
        EXPECT_EQ(poolLog(), c.poolLog);
        EXPECT_EQ(scans(), c.scans);
    }
    EXPECT_TRUE(log.contains("Reconcile request targets an unsupported file type - path: " + root
                             + " file name: notes.txt reason: 1"));
}

TEST_F(FileReconcileOperationsTest, MovesKeepTheMoversEntryAndNeverLoseASidecar)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    catalogue->add(root, "a.jpg", a);
    catalogue->add(root, "b.jpg", b);
    writeSidecar("a.jpg", "a-edits", XmpEdition4); // an earlier edition's sidecar
    writeSidecar("b.jpg", "b-edits");

    // A same-path move names one entry twice: nothing changes.
    EXPECT_TRUE(run(FileReconcileRequest(root, "a.jpg", root, "a.jpg", QDateTime(), false)));
    EXPECT_TRUE(poolLog().isEmpty());

    // a.jpg moved onto catalogued b.jpg: a's entry (its edits) lives on under b.jpg, b's stale
    // entry goes, its sidecar goes to the Trash and a's lands at the current edition's path.
    EXPECT_TRUE(run(FileReconcileRequest(root, "a.jpg", root, "b.jpg", QDateTime(), false)));
    EXPECT_EQ(poolLog(), QStringList({"del " + root + "b.jpg", "move " + root + "a.jpg>" + root + "b.jpg"}));
    const QMap<QString, MediaFile> after = files();
    ASSERT_EQ(after.keys(), QStringList{root + "b.jpg"});
    EXPECT_EQ(after.first().hash(), a);
    EXPECT_EQ(read(sidecar("b.jpg")), "a-edits");
    EXPECT_FALSE(QFileInfo::exists(sidecar("a.jpg", XmpEdition4)));
    ASSERT_EQ(trash->trashed, QStringList{sidecar("b.jpg")});
    EXPECT_EQ(trash->contentOf(0), "b-edits");
    EXPECT_EQ(scans(), QStringList{root + "b.jpg 1"});

    // A move onto a free name moves the entry and its sidecar.
    EXPECT_TRUE(run(FileReconcileRequest(root, "b.jpg", root + "sub/", "c.jpg", QDateTime(), false)));
    EXPECT_EQ(files().keys(), QStringList{root + "sub/c.jpg"});
    EXPECT_EQ(read(KSXmpPathInfo::sidecarPathFor(FilePathString(root + "sub/", "c.jpg"), XmpEdition5).filePath()),
              "a-edits");
}

TEST_F(FileReconcileOperationsTest, ARefusedMutationIsLoggedAndNotReconciled)
{
    catalogue->add(root, "a.jpg");
    catalogue->refused = {"del", "add"};
    EXPECT_FALSE(run(FileReconcileRequest(root, "a.jpg")));
    EXPECT_FALSE(run(FileReconcileRequest(root, "new.jpg", QDateTime(), false)));
    EXPECT_TRUE(scans().isEmpty()); // no scan filed for a file the pool did not take
    EXPECT_TRUE(log.contains("the pool refused to delete " + root + "a.jpg"));
    // A folder not loaded is the lookup's error, also without reconciled.
    catalogue->notLoaded.insert(root);
    EXPECT_FALSE(run(FileReconcileRequest(ReconcileCause::Changed, root, "a.jpg", QDateTime())));
    EXPECT_TRUE(log.contains("Failed to retrieve file a.jpg from folder " + root + ". Folder is not loaded."));
}

TEST_F(FileReconcileOperationsTest, SidecarRequestsRescanOrUpdateTheStoredTime)
{
    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime t2 = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    catalogue->add(root, "a.jpg");
    catalogue->add(root, "nohash.jpg", QUuid());
    const QString side = root + "a.jpg.xmp";
    struct Case
    {
        const char* name;
        ReconcileRequest request;
        QStringList poolLog;
        QStringList scans;
    };
    const Case cases[] = {
        {"added for an unknown image",
         SidecarReconcileRequest(ReconcileCause::Added, root + "x.jpg.xmp", t1, false),
         {},
         {}},
        {"changed", SidecarReconcileRequest(ReconcileCause::Changed, side, t1, false), {}, {root + "a.jpg 2"}},
        {"own change",
         SidecarReconcileRequest(ReconcileCause::Changed, side, t2, true),
         {"sidecar " + root + "a.jpg"},
         {}},
        {"own change, no hash yet",
         SidecarReconcileRequest(ReconcileCause::Changed, root + "nohash.jpg.xmp", t2, true),
         {},
         {}},
        {"moved", SidecarReconcileRequest(ReconcileCause::Moved, side, t1, false), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QMutexLocker lock(&catalogue->mutex);
            catalogue->log.clear();
        }
        inReconciler([&] { reconciler->scanState() = ReconcilerScanState(); });
        EXPECT_TRUE(run(c.request));
        EXPECT_EQ(poolLog(), c.poolLog);
        EXPECT_EQ(scans(), c.scans);
    }
    EXPECT_TRUE(log.contains("Trying to reconcile an added sidecar but the corresponding image doesn't exist in the "
                             "pool. Sidecar: "
                             + root + "x.jpg.xmp"));
}

TEST_F(FileReconcileOperationsTest, AMovedFileIsTakenOverOnlyWhenItsOldCopyIsReallyGone)
{
    const QUuid hash = QUuid::createUuid();
    const QString card = root + "card/";
    records->setRecord(card, VolumeRecord{"CARD", "/dev/card", root + "card"});
    write("new/IMG.jpg");
    write("copy/IMG.jpg"); // a copy, not a move: still on disk
    const MediaFile gone1(root + "old1/", "IMG.jpg");
    const MediaFile gone2(root + "old2/", "IMG.jpg");
    const MediaFile goneOther(root + "old3/", "OTHER.jpg");
    const MediaFile copy(root + "copy/", "IMG.jpg");
    const MediaFile offline(card + "DCIM/", "IMG.jpg");
    struct Case
    {
        const char* name;
        MediaFileList candidates;
        QStringList poolLog;
    };
    const QString copied = "copy %1>" + root + "new/IMG.jpg 1";
    const Case cases[] = {
        {"one vanished file of the same name elsewhere", {gone1}, {copied.arg(gone1.filePath().filePath())}},
        {"two of them: ambiguous, even beside a single class-6 one", {gone1, gone2, goneOther}, {}},
        {"a copy that still exists", {copy}, {}},
        {"a file on a volume that is not mounted", {offline}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QMutexLocker lock(&catalogue->mutex);
            catalogue->log.clear();
            catalogue->files.clear();
            for (const MediaFile& f : c.candidates)
                catalogue->files.insert(f.filePath().filePath(), f);
            catalogue->sameHash = c.candidates;
        }
        const MediaItem mi = item(root + "new/", "IMG.jpg", hash);
        EXPECT_TRUE(run(MediaItemReconcileRequest(ReconcileCause::Scan, mi)));
        EXPECT_EQ(poolLog(), c.poolLog);
    }
    // Same-hash files not in memory yet: logged, not reconciled.
    catalogue->hashPending = true;
    EXPECT_FALSE(run(MediaItemReconcileRequest(ReconcileCause::Scan, item(root + "new/", "IMG.jpg", hash))));
    EXPECT_TRUE(log.contains("Failed to retrieve same-hash files for hash: " + hash.toString()));
}

TEST_F(FileReconcileOperationsTest, TakingOverAFileMovesOrTrashesItsSidecar)
{
    const QUuid hash = QUuid::createUuid();
    const MediaFile old(root + "old/", "IMG.jpg");
    const QString oldSidecar = write(
        QDir(dir.path()).relativeFilePath(KSXmpPathInfo::sidecarPathFor(old.filePath(), XmpEdition5).filePath()),
        "old-edits");
    write("new/IMG.jpg");
    catalogue->files.insert(old.filePath().filePath(), old);
    catalogue->sameHash = {old};
    EXPECT_TRUE(run(MediaItemReconcileRequest(ReconcileCause::Scan, item(root + "new/", "IMG.jpg", hash))));
    const QString newSidecar
        = KSXmpPathInfo::sidecarPathFor(FilePathString(root + "new/", "IMG.jpg"), XmpEdition5).filePath();
    EXPECT_EQ(read(newSidecar), "old-edits");
    EXPECT_FALSE(QFileInfo::exists(oldSidecar));
    EXPECT_TRUE(trash->trashed.isEmpty());
}

TEST_F(FileReconcileOperationsTest, MediaItemChangesSkipAStaleMissingMark)
{
    write("a.jpg");
    catalogue->add(root, "a.jpg");
    catalogue->add(root, "gone.jpg");
    const quint32 validity = quint32(MediaItemPropertyID::MPR_Validity);
    MediaItem present = item(root, "a.jpg");
    present.edit().validity = MIV_Missing;
    MediaItem missing = item(root, "gone.jpg");
    missing.edit().validity = MIV_Missing;
    EXPECT_TRUE(run(MediaItemReconcileRequest(validity, present)));
    EXPECT_TRUE(run(MediaItemReconcileRequest(validity, missing)));
    EXPECT_TRUE(run(MediaItemReconcileRequest(ReconcileCause::Added, item(root, "new.jpg"))));
    EXPECT_TRUE(run(MediaItemReconcileRequest(ReconcileCause::Added, item(root, "a.jpg"))));
    EXPECT_EQ(poolLog(),
              QStringList({"property " + root + "gone.jpg", "add " + root + "new.jpg", "fill " + root + "new.jpg",
                           "update " + root + "a.jpg 0"}));
}

TEST_F(FileReconcileOperationsTest, AScannedFolderIsComparedWithTheCatalogue)
{
    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime t2 = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    const QString d = root + "d/";
    catalogue->add(d, "gone.jpg", QUuid::createUuid(), t1, 5);
    catalogue->add(d, "same.jpg", QUuid::createUuid(), t1, 5);
    catalogue->add(d, "bigger.jpg", QUuid::createUuid(), t1, 5);
    catalogue->add(d, "nohash.jpg", QUuid(), t1, 5);
    const auto entry = [&](const QString& folder, const QString& name, const QDateTime& t, qint64 size) {
        Util::FileEntry e;
        e.path = FilePathString(folder, name);
        e.modified = t;
        e.size = size;
        e.isFile = true;
        return e;
    };
    const QString sideFolder = KSXmpPathInfo::sidecarPathFor(FilePathString(d, "same.jpg"), XmpEdition5).folder;
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        {
            QMutexLocker lock(&catalogue->mutex);
            catalogue->log.clear();
        }
        FileScanRequest scan;
        scan.folders = {FolderString(d)};
        scan.files = {entry(d, "bigger.jpg", t1, 6), entry(d, "new.jpg", t2, 3), entry(d, "nohash.jpg", t1, 5),
                      entry(d, "same.jpg", t1, 5)};
        // An older sidecar time than catalogued: the file itself is read; none exists, so the
        // listed time stands and counts as a change.
        scan.fileInfo.insert(
            XmpEdition5, {entry(sideFolder, "new.jpg.strovan5", t2, 1), entry(sideFolder, "same.jpg.strovan5", t2, 1)});
        scan.subfolders = {FolderString(d + "kept/")};
        scan.linkedFolders = {FolderString(d + "link/")};
        scan.complete = complete;
        FolderReconcileRequest request(ReconcileCause::Scan, d);
        request.setScanResult(scan);
        request.setCatalogueSubfolders({FolderString(d + "kept/"), FolderString(d + "kept/deeper/"),
                                        FolderString(d + "link/"), FolderString(d + "vanished/")});
        const int queuedBefore = reconciler->queuedRequestCount();
        inReconciler([&] { reconciler->scanState() = ReconcilerScanState(); });
        EXPECT_TRUE(run(request));
        // Only a whole listing deletes entries and removes vanished subfolders (here: vanished/
        // only; kept/deeper/ lies in a listed folder and link/ is a link).
        EXPECT_EQ(poolLog(),
                  complete ? QStringList({"del " + d + "gone.jpg", "add " + d + "new.jpg"})
                           : QStringList({"add " + d + "new.jpg"}));
        const int followUps = reconciler->queuedRequestCount() - queuedBefore;
        // changed bigger.jpg, changed sidecar of same.jpg, and the removal of vanished/
        EXPECT_EQ(followUps, complete ? 3 : 2);
        EXPECT_EQ(scans(), QStringList({d + "new.jpg 0", d + "nohash.jpg 0"}));
        QMutexLocker lock(&catalogue->mutex);
        EXPECT_EQ(catalogue->files.value(d + "new.jpg").sidecarLastModified(), t2);
        catalogue->add(d, "gone.jpg", QUuid::createUuid(), t1, 5);
        catalogue->files.remove(d + "new.jpg");
    }
    EXPECT_TRUE(log.contains(d + "vanished/ is not listed in " + d + " but is kept: the listing is incomplete."));
}

TEST_F(FileReconcileOperationsTest, AFolderOnAVolumeNotMountedAsRecordedLosesNothing)
{
    const QString d = root + "d/";
    catalogue->add(d, "a.jpg");
    mounts = {MountEntry{"/", "/dev/other", "ext4", "OTHER"}};
    FileScanRequest scan;
    scan.folders = {FolderString(d)};
    scan.complete = true;
    FolderReconcileRequest request(ReconcileCause::Scan, d);
    request.setScanResult(scan);
    request.setCatalogueSubfolders({FolderString(d + "sub/")});
    EXPECT_TRUE(run(request));
    EXPECT_TRUE(poolLog().isEmpty());
    EXPECT_EQ(reconciler->queuedRequestCount(), 0);
}

TEST_F(FileReconcileOperationsTest, HotScanningMovesWaitingScansToTheFront)
{
    const QString a = root + "a/";
    const auto filePaths = [&](const QStringList& names) {
        QStringList out;
        for (const QString& n : names)
            out.append(n.startsWith("hot ") ? "hot " + a + n.mid(4) + " 3" : a + n + " 3");
        return out;
    };
    struct Case
    {
        const char* name;
        QStringList hotBefore; // names taken to the hot list first, with Append
        QStringList items;
        int hint;
        QStringList expected;
    };
    const Case cases[] = {
        {"append three in the given order",
         {"1.jpg"},
         {"4.jpg", "2.jpg", "3.jpg"},
         Append,
         {"hot 1.jpg", "hot 4.jpg", "hot 2.jpg", "hot 3.jpg"}},
        {"prepend", {"1.jpg"}, {"2.jpg"}, Prepend, {"hot 2.jpg", "hot 1.jpg", "3.jpg", "4.jpg"}},
        {"prepend items without a waiting scan",
         {"1.jpg"},
         {"9.jpg"},
         Prepend,
         {"hot 1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
        {"replace with nothing waiting", {"1.jpg", "2.jpg"}, {"9.jpg"}, Replace, {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
        {"replace", {"1.jpg"}, {"3.jpg"}, Replace, {"hot 3.jpg", "1.jpg", "2.jpg", "4.jpg"}},
        {"withdraw", {"1.jpg", "2.jpg"}, {"2.jpg", "9.jpg"}, Withdraw, {"hot 1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
        {"unknown hint", {"1.jpg"}, {"2.jpg"}, 7, {"hot 1.jpg", "2.jpg", "3.jpg", "4.jpg"}},
    };
    const auto items = [&](const QStringList& names) {
        MediaList list;
        for (const QString& n : names)
            list.append(item(a, n));
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inReconciler([&] {
            ReconcilerScanState& s = reconciler->scanState();
            s = ReconcilerScanState();
            for (const char* n : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
                ScanEntry e;
                e.mediaFile = MediaFile(a, n);
                e.resolution = Rescan;
                s.enqueue(e);
            }
            reconciler->applyHotScanning(items(c.hotBefore), Append);
            reconciler->applyHotScanning(items(c.items), PrioritizeScanningHint(c.hint));
        });
        EXPECT_EQ(scans(), filePaths(c.expected));
    }
    // Cancelling under the folder drops its waiting and hot scans.
    inReconciler([&] { reconciler->dropPendingScansUnder(FolderString(a), {}); });
    EXPECT_TRUE(scans().isEmpty());
}

TEST_F(FileReconcileOperationsTest, TheActivityReportHasOneLinePerWorker)
{
    Stateful files;
    files.setStateLine("listing /a/");
    reconciler->setActivitySources(&files, nullptr);
    const QStringList report = reconciler->activityReport();
    ASSERT_EQ(report.size(), 3);
    EXPECT_EQ(report.at(0), "FileScanner: listing /a/");
    EXPECT_EQ(report.at(1), "MetadataParser: ");
    EXPECT_TRUE(report.at(2).startsWith("Reconciler: "));
    reconciler->setActivitySources(nullptr, nullptr);
}
