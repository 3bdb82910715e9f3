#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "PoolTestSupport.h"

using pooltest::drain;

namespace {

using pooltest::NullCache;
using pooltest::NullLoader;

class RecordingBuffer : public AbstractPoolWriteBuffer
{
public:
    void add(int type, const MediaList& items) override
    {
        if (!items.isEmpty())
            sets.append({type, items});
    }
    void add(int, const QVariant&) override {}
    void add(int type, const MediaList& items, const QVariant&) override { add(type, items); }
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }

    QList<QPair<int, MediaList>> sets;
};

// Hears the pool's announcements of added and removed items.
class PoolEventHandler : public MediaItemHandler<MediaItemHandlerMode::Listen>
{
public:
    ~PoolEventHandler() override { stopListening(); }
    void poolItemsEvent(int sender, const QList<MediaItem>& items, int kind) override
    {
        events.append({sender, kind, items});
    }
    struct Event
    {
        int sender;
        int kind;
        MediaList items;
    };
    QList<Event> events;
};

QUuid hashOf(int n)
{
    return QUuid(quint32(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

MediaFile fileOf(const QString& folder, const QString& name, int hash = 0)
{
    MediaFileInfo info(FilePathString(folder, name), QDateTime(), hash ? hashOf(hash) : QUuid(), 100);
    return MediaFile(info, MediaFileSidecar());
}

MediaItem itemOf(const MediaFile& file, bool trashed = false)
{
    MediaItem item(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), file));
    item.data()->edit.deleted = trashed;
    return item;
}

QString paths(const MediaFileList& files)
{
    QStringList out;
    for (const MediaFile& f : files)
        out << f.filePath().filePath();
    return out.join(QLatin1Char(','));
}

// The whole folder pool as its dump shows it.
QString dumpText(MediaItemsPoolPrivate& pool)
{
    static QMutex mutex;
    static QString* captured = nullptr;
    QMutexLocker lock(&mutex);
    QString text;
    captured = &text;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { *captured += message; });
    pool.dumpFolderPool();
    qInstallMessageHandler(previous);
    captured = nullptr;
    return text;
}

struct MutationsTest : ::testing::Test
{
    MutationsTest()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        n.clock = [this]() { return clock; };
        n.idProvider = &ids;
        pool = std::make_unique<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
        record();
        // The catalogue's counts, so that the media files table follows every change.
        MediaFilesPoolPrivate::HashCounts counts;
        for (int h = 1; h < 40; ++h)
            counts.insert(mediaFileMiniHash(hashOf(h)), 1);
        pool->onHashesLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest(MediaItemsRequest::HashCounts, 50)),
                                   counts, true);
    }
    ~MutationsTest() override
    {
        pool.reset();
        drain();
    }

    // Loads folders as the catalogue loader would; deep marks root's subtree DeepLoaded.
    void load(const QString& root, const std::map<QString, MediaList>& folders, bool deep = true)
    {
        for (const auto& f : folders) {
            MediaList items = f.second;
            std::stable_sort(items.begin(), items.end(), &FolderKeyOrderedPool::itemLess);
            const VirtualPath path{FolderString(f.first)};
            MediaItemsRequestPtr r(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, false, 50));
            pool->virtualPathLoaded(r, path, false, items);
        }
        const VirtualPath path{FolderString(root)};
        MediaItemsRequestPtr r(new MediaItemsRequest(MediaItemsRequest::FolderItems, path, deep, 50));
        pool->virtualPathLoadFinished(r, path, deep, true);
    }

    // Every prepare signal, as one line each, in the order emitted.
    void record()
    {
        using P = MediaItemsPoolPrivate;
        auto* p = pool.get();
        QObject::connect(p, &P::prepareAddMediaItems, [this](MediaFileList f) { events << "add:" + paths(f); });
        QObject::connect(p, &P::prepareDelMediaItems, [this](MediaFileList f) {
            events << "del:" + paths(f);
            deleted = f;
        });
        QObject::connect(p, &P::preparePurgeMediaItems, [this](MediaFileList f) { events << "purge:" + paths(f); });
        QObject::connect(p, &P::prepareMoveMediaItems,
                         [this](MediaFileList a, MediaFileList b) { events << "move:" + paths(a) + ">" + paths(b); });
        QObject::connect(p, &P::prepareUpdateMediaItem, [this](MediaFile dst, VirtualMediaItem, bool) {
            events << "update:" + dst.filePath().filePath();
        });
        QObject::connect(p, &P::prepareUpdateSidecarFile,
                         [this](MediaFile f, QDateTime) { events << "sidecar:" + f.filePath().filePath(); });
        QObject::connect(p, &P::prepareDelFolder, [this](FolderString f, FolderStringList, int count, bool purge) {
            events << QStringLiteral("delFolder:%1:%2:%3").arg(f.toString()).arg(count).arg(purge);
        });
        QObject::connect(p, &P::prepareMoveFolder, [this](FolderString a, FolderString b, int count) {
            events << QStringLiteral("moveFolder:%1>%2:%3").arg(a.toString(), b.toString()).arg(count);
        });
        QObject::connect(p, &P::prepareUpdateMediaItemProperty, [this](MediaItem, int id) {
            events << "property:" + MediaItemProperties::idText(MediaItemPropertyID(quint32(id)));
        });
        QObject::connect(p, &P::prepareFillMediaItem,
                         [this](VirtualMediaItem v) { events << "fill:" + v.master.filePath().filePath(); });
        QObject::connect(p, &P::prepareCopyMediaItem, [this](MediaFile dst, MediaFile src) {
            events << "copy:" + src.filePath().filePath() + ">" + dst.filePath().filePath();
        });
        QObject::connect(p, &P::prepareRestoreMediaItem, [this](VirtualMediaItem v, bool update) {
            events << QStringLiteral("restore:%1:%2").arg(v.master.filePath().filePath()).arg(update);
        });
    }

    QStringList filesIn(const QString& folder)
    {
        bool more = false;
        QStringList out;
        for (const MediaFile& f : pool->folderMediaFiles(FolderString(folder), nullptr, &more))
            out << f.fileName().toString();
        EXPECT_FALSE(more) << folder.toStdString();
        return out;
    }
    bool deepLoaded(const QString& folder) { return !pool->loadFolder(FolderString(folder), true, false, nullptr); }
    bool trashed(const MediaFile& f) { return pool->containsMediaFile(f); }

    NullLoader loader;
    RecordingBuffer buffer;
    NullCache cache;
    DBIdProvider ids;
    qint64 clock = 0;
    std::unique_ptr<MediaItemsPoolPrivate> pool;
    QStringList events;
    MediaFileList deleted;
};

} // namespace

TEST(FolderStringTest, ReparentedMatchesTheExactPrefix)
{
    struct Case
    {
        const char* key;
        const char* from;
        const char* to;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/x/", "/a/b/", "/a/c/", "/a/c/x/"},
        {"/a/b/", "/a/b/", "/a/c/", "/a/c/"},
        {"/photos/x/", "/Photos/", "/Archive/", ""},
        {"/a/bc/", "/a/b/", "/z/", ""},
        {"/a/b/", "", "/z/", ""},
        {"/a/b/", "/a/", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(FolderString::reparented(FolderString(c.key), FolderString(c.from), FolderString(c.to)).toString(),
                  QString(c.expected));
    }
}

TEST_F(MutationsTest, AddUnderADeepLoadedFolderMakesItsKeyAndPreparesOnce)
{
    load("/a/", {{"/a/", {itemOf(fileOf("/a/", "1.jpg"))}}});
    const MediaFileList files{fileOf("/a/new/", "n2.jpg"), fileOf("/a/new/", "n1.jpg")};
    EXPECT_EQ(pool->addMediaItems(FolderString("/a/new/"), files), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"add:/a/new/n2.jpg,/a/new/n1.jpg"}));
    EXPECT_TRUE(deepLoaded("/a/new/"));
    EXPECT_EQ(filesIn("/a/new/"), QStringList({"n1.jpg", "n2.jpg"}));

    // The updater builds the items and reports the change applied.
    MediaList built;
    QObject::connect(pool->updater(), &MediaItemsUpdaterPrivate::doAddMediaItems,
                     [&](MediaList items) { built = items; });
    EXPECT_TRUE(pool->hasPendingChanges());
    drain();
    EXPECT_EQ(built.size(), 2);
    EXPECT_FALSE(pool->hasPendingChanges());
}

// Each refusal names its reason, changes nothing in the folder pool and prepares nothing.
TEST_F(MutationsTest, RefusalsGiveTheirReasonAndChangeNothing)
{
    const MediaFile a1 = fileOf("/a/", "1.jpg", 1);
    const MediaFile a2 = fileOf("/a/", "2.jpg", 2);
    const MediaFile gone = fileOf("/a/", "gone.jpg", 3); // trashed
    const MediaFile b1 = fileOf("/a/b/", "1.jpg", 4);
    const MediaItem a1Item = itemOf(a1);
    load("/a/", {{"/a/", {a1Item, itemOf(a2), itemOf(gone, true)}}, {"/a/b/", {itemOf(b1)}}});
    load("/shallow/", {{"/shallow/", {itemOf(fileOf("/shallow/", "s.jpg", 5))}}}, false);
    load("/full/", {{"/full/x/", {itemOf(fileOf("/full/x/", "f.jpg", 6))}}});
    MediaItem master = itemOf(fileOf("/a/", "1.jpg", 1));
    VirtualMediaItem caseOnly(MediaList{itemOf(fileOf("/a/", "1.JPG", 1))});
    VirtualMediaItem notTrashed(MediaList{itemOf(a2)});

    using M = PoolMutation;
    struct Case
    {
        const char* name;
        std::function<M()> op;
        M expected;
    };
    const Case cases[] = {
        {"add no files", [&] { return pool->addMediaItems(FolderString("/a/"), {}); }, M::Refused},
        {"add a file of another folder",
         [&] { return pool->addMediaItems(FolderString("/a/"), {fileOf("/a/b/", "x.jpg")}); }, M::Refused},
        {"add to an unloaded folder",
         [&] { return pool->addMediaItems(FolderString("/z/"), {fileOf("/z/", "x.jpg")}); }, M::NotLoaded},
        {"add a name the folder holds, after a new one",
         [&] {
             return pool->addMediaItems(FolderString("/a/"), {fileOf("/a/", "0.jpg"), fileOf("/a/", "2.jpg")});
         },
         M::Conflict},
        {"delete an unknown name", [&] { return pool->delMediaItems(fileOf("/a/", "none.jpg")); }, M::NotFound},
        {"delete in an unloaded folder", [&] { return pool->delMediaItems(fileOf("/z/", "x.jpg")); }, M::NotLoaded},
        {"delete without a name", [&] { return pool->delMediaItems(MediaFile()); }, M::Refused},
        // The destination's trash holds the name and hash, yet nothing is purged.
        {"move a file the source lacks",
         [&] { return pool->moveMediaItems(fileOf("/a/b/", "none.jpg"), fileOf("/a/", "gone.jpg", 3)); }, M::NotFound},
        {"move onto a live file", [&] { return pool->moveMediaItems(b1, fileOf("/a/", "1.jpg", 4)); }, M::Conflict},
        {"move into an unloaded folder", [&] { return pool->moveMediaItems(a1, fileOf("/z/", "1.jpg", 1)); },
         M::NotLoaded},
        {"update from a path differing in letter case", [&] { return pool->updateMediaItem(a1, caseOnly, true); },
         M::Conflict},
        {"update an unknown file",
         [&] {
             return pool->updateMediaItem(fileOf("/a/", "x.jpg"), VirtualMediaItem({itemOf(fileOf("/a/", "x.jpg"))}),
                                          true);
         },
         M::NotFound},
        {"sidecar of an unknown file", [&] { return pool->updateSidecarFile(fileOf("/a/", "x.jpg"), QDateTime()); },
         M::NotFound},
        {"copy onto a file the pool lacks",
         [&] { return pool->copyMediaItem(a2, itemOf(fileOf("/a/", "x.jpg")), true); }, M::NotFound},
        {"copy a live file onto itself", [&] { return pool->copyMediaItem(a1, a1Item, true); }, M::Conflict},
        {"copy without a hash", [&] { return pool->copyMediaItem(fileOf("/a/", "2.jpg"), a1Item, true); }, M::Refused},
        {"restore a file that is not trashed", [&] { return pool->restoreMediaItem(notTrashed, false); }, M::NotFound},
        {"a property the reconciler does not update",
         [&] { return pool->updateMediaItemProperty(a1Item, MediaItemPropertyID::MPR_StarRating); }, M::Refused},
        {"add a master as a virtual copy", [&] { return pool->addMediaItem(master); }, M::Refused},
        {"delete a folder that is not deep-loaded",
         [&] { return pool->delFolder(FolderString("/shallow/"), {}, true); }, M::NotLoaded},
        {"move a folder onto one that holds files",
         [&] { return pool->moveFolder(FolderString("/a/b/"), FolderString("/full/")); }, M::Conflict},
        {"move a folder onto its own subfolder",
         [&] { return pool->moveFolder(FolderString("/a/"), FolderString("/a/b/")); }, M::Conflict},
        {"move a folder onto itself", [&] { return pool->moveFolder(FolderString("/a/"), FolderString("/a/")); },
         M::Conflict},
        {"move a folder onto its parent", [&] { return pool->moveFolder(FolderString("/a/b/"), FolderString("/a/")); },
         M::Conflict},
        {"move a folder that is not deep-loaded",
         [&] { return pool->moveFolder(FolderString("/shallow/"), FolderString("/new/")); }, M::NotLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = dumpText(*pool);
        events.clear();
        EXPECT_EQ(c.op(), c.expected);
        EXPECT_TRUE(events.isEmpty()) << events.join(' ').toStdString();
        EXPECT_EQ(dumpText(*pool), before);
    }
    EXPECT_TRUE(buffer.sets.isEmpty());
    EXPECT_FALSE(pool->hasPendingChanges());
}

TEST_F(MutationsTest, FileMutationsChangeTheFileSideAndPrepareTheRest)
{
    const MediaFile a1 = fileOf("/a/", "1.jpg", 2);
    const MediaFile old = fileOf("/b/", "1.jpg", 2); // the same content, trashed at the destination
    load("/", {{"/a/", {itemOf(a1), itemOf(fileOf("/a/", "2.jpg", 3))}}, {"/b/", {itemOf(old, true)}}});
    ASSERT_TRUE(trashed(old));

    // Deleting announces the pool's instance, with the hash it knows.
    EXPECT_EQ(pool->delMediaItems(fileOf("/a/", "2.jpg")), PoolMutation::Accepted);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].hash(), hashOf(3));
    EXPECT_TRUE(trashed(fileOf("/a/", "2.jpg", 3)));

    // A move onto a trashed name of the same content purges that file first.
    events.clear();
    const MediaFile to = fileOf("/b/", "1.jpg", 2);
    EXPECT_EQ(pool->moveMediaItems(a1, to), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"purge:/b/1.jpg", "move:/a/1.jpg>/b/1.jpg"}));
    EXPECT_FALSE(trashed(old));
    EXPECT_EQ(filesIn("/a/"), QStringList());
    EXPECT_EQ(filesIn("/b/"), QStringList({"1.jpg"}));

    events.clear();
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    EXPECT_EQ(pool->updateSidecarFile(fileOf("/b/", "1.jpg"), when), PoolMutation::Accepted);
    bool found = false;
    EXPECT_EQ(pool->mediaFile(FilePathString("/b/", "1.jpg"), &found).sidecarLastModified(), when);
    EXPECT_TRUE(found);

    const VirtualMediaItem src(MediaList{itemOf(fileOf("/b/", "1.jpg", 9))});
    EXPECT_EQ(pool->updateMediaItem(to, src, true), PoolMutation::Accepted);
    EXPECT_EQ(pool->mediaFile(FilePathString("/b/", "1.jpg"), &found).hash(), hashOf(9));
    bool more = false;
    ASSERT_EQ(pool->mediaFilesByHash(hashOf(9), &more).size(), 1);
    EXPECT_EQ(events, QStringList({"sidecar:/b/1.jpg", "update:/b/1.jpg"}));
}

TEST_F(MutationsTest, DelFolderTrashesTheSubtreeButExcludedFolders)
{
    load("/d/",
         {{"/d/", {itemOf(fileOf("/d/", "1.jpg", 1))}},
          {"/d/keep/", {itemOf(fileOf("/d/keep/", "k.jpg", 2))}},
          {"/d/x/", {itemOf(fileOf("/d/x/", "x.jpg", 3)), itemOf(fileOf("/d/x/", "y.jpg", 4))}}});
    load("/e/", {{"/e/", {}}});
    EXPECT_EQ(pool->delFolder(FolderString("/d/"), {FolderString("/d/keep/")}, false), PoolMutation::Accepted);
    EXPECT_EQ(pool->delFolder(FolderString("/e/"), {}, false), PoolMutation::Accepted); // nothing to announce
    EXPECT_EQ(pool->delFolder(FolderString("/e/"), {}, true), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"delFolder:/d/:3:0", "delFolder:/e/:0:1"}));
    EXPECT_EQ(filesIn("/d/keep/"), QStringList({"k.jpg"}));
    EXPECT_EQ(filesIn("/d/x/"), QStringList());
    EXPECT_TRUE(trashed(fileOf("/d/x/", "y.jpg", 4)));
}

TEST_F(MutationsTest, MoveFolderRefilesTheSubtreeWithItsTrash)
{
    load("/a/",
         {{"/a/b/", {itemOf(fileOf("/a/b/", "1.jpg", 1)), itemOf(fileOf("/a/b/", "t.jpg", 2), true)}},
          {"/a/b/x/", {itemOf(fileOf("/a/b/x/", "2.jpg", 3))}},
          {"/a/c/", {itemOf(fileOf("/a/c/", "old.jpg", 4), true)}}});
    EXPECT_EQ(pool->moveFolder(FolderString("/a/b/"), FolderString("/a/c/")), PoolMutation::Accepted);
    // What the destination's trash held gives way first; trashed files count as moved.
    EXPECT_EQ(events, QStringList({"purge:/a/c/old.jpg", "moveFolder:/a/b/>/a/c/:3"}));
    EXPECT_EQ(filesIn("/a/c/"), QStringList({"1.jpg"}));
    EXPECT_EQ(filesIn("/a/c/x/"), QStringList({"2.jpg"}));
    EXPECT_TRUE(trashed(fileOf("/a/c/", "t.jpg", 2)));
    EXPECT_FALSE(trashed(fileOf("/a/c/", "old.jpg", 4)));
    // The source keys stay, empty and loaded.
    EXPECT_EQ(filesIn("/a/b/"), QStringList());
    EXPECT_EQ(filesIn("/a/b/x/"), QStringList());
    EXPECT_TRUE(deepLoaded("/a/b/x/"));
    bool more = false;
    const MediaFileList byHash = pool->mediaFilesByHash(hashOf(3), &more);
    ASSERT_EQ(byHash.size(), 1);
    EXPECT_EQ(byHash[0].filePath().filePath(), QStringLiteral("/a/c/x/2.jpg"));

    // A destination that is no key is made, deep-loaded.
    events.clear();
    EXPECT_EQ(pool->moveFolder(FolderString("/a/c/x/"), FolderString("/n/m/")), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"moveFolder:/a/c/x/>/n/m/:1"}));
    EXPECT_TRUE(deepLoaded("/n/m/"));
    EXPECT_EQ(filesIn("/n/m/"), QStringList({"2.jpg"}));
}

// Folders and names that differ only in letter case are other files on Linux.
TEST_F(MutationsTest, OperationsOnOneSpellingLeaveTheOtherAlone)
{
    load("/",
         {{"/Photos/", {itemOf(fileOf("/Photos/", "x.jpg", 1)), itemOf(fileOf("/Photos/", "y.jpg", 2))}},
          {"/Photos/s/", {itemOf(fileOf("/Photos/s/", "s.jpg", 3))}},
          {"/photos/", {itemOf(fileOf("/photos/", "x.jpg", 4)), itemOf(fileOf("/photos/", "y.jpg", 5))}},
          {"/photos/s/", {itemOf(fileOf("/photos/s/", "s.jpg", 6))}}});
    const QStringList lower = filesIn("/photos/") + filesIn("/photos/s/");
    EXPECT_EQ(pool->delMediaItems(fileOf("/Photos/", "x.jpg")), PoolMutation::Accepted);
    EXPECT_EQ(pool->moveMediaItems(fileOf("/Photos/", "y.jpg", 2), fileOf("/Photos/", "Y.jpg", 2)),
              PoolMutation::Accepted);
    EXPECT_EQ(pool->updateSidecarFile(fileOf("/Photos/", "Y.jpg"), QDateTime::currentDateTimeUtc()),
              PoolMutation::Accepted);
    EXPECT_EQ(pool->moveFolder(FolderString("/Photos/"), FolderString("/Archive/")), PoolMutation::Accepted);
    EXPECT_EQ(pool->delFolder(FolderString("/Archive/"), {}, false), PoolMutation::Accepted);
    EXPECT_EQ(filesIn("/photos/") + filesIn("/photos/s/"), lower);
    EXPECT_FALSE(trashed(fileOf("/photos/", "x.jpg", 4)));
    EXPECT_TRUE(trashed(fileOf("/Archive/s/", "s.jpg", 3)));
}

TEST_F(MutationsTest, VirtualCopiesAreFiledAnnouncedAndWritten)
{
    const MediaItem master = itemOf(fileOf("/v/", "1.jpg", 1));
    load("/v/", {{"/v/", {master}}});
    PoolEventHandler handler;
    const MediaItem copy = master.createVirtualCopy();
    EXPECT_EQ(pool->addMediaItem(copy), PoolMutation::Accepted);
    EXPECT_EQ(pool->addMediaItem(copy), PoolMutation::Conflict);
    ASSERT_EQ(handler.events.size(), 1);
    EXPECT_EQ(handler.events[0].kind, 2);
    EXPECT_EQ(handler.events[0].sender, MediaItemsUpdaterPrivate::kHandlerId);
    EXPECT_FALSE(ids.findItem(copy.id()).isNull());
    ASSERT_EQ(buffer.sets.size(), 1);
    EXPECT_EQ(buffer.sets[0].first, 0);
    EXPECT_EQ(buffer.sets[0].second[0].id(), copy.id());

    // Three copies, one of which the pool does not hold.
    const MediaItem copy2 = master.createVirtualCopy();
    ASSERT_EQ(pool->addMediaItem(copy2), PoolMutation::Accepted);
    const MediaItem stranger = master.createVirtualCopy();
    handler.events.clear();
    buffer.sets.clear();
    const MediaList removed = pool->delVirtualCopies({master, copy, stranger, copy2});
    ASSERT_EQ(removed.size(), 2);
    EXPECT_TRUE(removed[0].sameData(copy));
    EXPECT_TRUE(removed[1].isDeleted());
    ASSERT_EQ(handler.events.size(), 2);
    EXPECT_EQ(handler.events[1].kind, 3);
    ASSERT_EQ(buffer.sets.size(), 1);
    EXPECT_EQ(buffer.sets[0].first, 2);
    EXPECT_EQ(buffer.sets[0].second.size(), 2);
    bool more = false;
    EXPECT_EQ(pool->folderMediaItems(FolderString("/v/"), false, false, nullptr, &more).size(), 1);

    EXPECT_TRUE(pool->delVirtualCopies({master}).isEmpty());
    EXPECT_EQ(buffer.sets.size(), 1);
}

TEST_F(MutationsTest, ReconcilerUpdatesPrepareInOrder)
{
    const MediaFile oldRecord = fileOf("/r/", "1.jpg", 1); // trashed, same name as the live file
    const MediaFile live = fileOf("/r/", "1.jpg", 2);
    const MediaItem liveItem = itemOf(live);
    const MediaFile other = fileOf("/r/", "2.jpg", 3);
    const MediaFile third = fileOf("/r/", "3.jpg", 4);
    load("/r/", {{"/r/", {itemOf(oldRecord, true), liveItem, itemOf(other), itemOf(third)}}});

    // The trashed record of the name is retired, not the live file.
    EXPECT_EQ(pool->copyMediaItem(oldRecord, liveItem, true), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"copy:/r/1.jpg>/r/1.jpg", "purge:/r/1.jpg"}));
    EXPECT_EQ(filesIn("/r/"), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_FALSE(trashed(oldRecord));

    events.clear();
    EXPECT_EQ(pool->copyMediaItem(other, liveItem, false), PoolMutation::Accepted);
    EXPECT_EQ(events, QStringList({"purge:/r/2.jpg"}));
    EXPECT_EQ(filesIn("/r/"), QStringList({"1.jpg", "3.jpg"}));

    events.clear();
    ASSERT_EQ(pool->delMediaItems(third), PoolMutation::Accepted);
    const MediaItem thirdItem = itemOf(third);
    EXPECT_EQ(pool->restoreMediaItem(VirtualMediaItem({thirdItem}), true), PoolMutation::Accepted);
    EXPECT_FALSE(trashed(third));

    MediaItem unfilled = itemOf(live);
    EXPECT_FALSE(pool->fillMediaItem(VirtualMediaItem({unfilled})));
    unfilled.setLoaded(true);
    EXPECT_TRUE(pool->fillMediaItem(VirtualMediaItem({unfilled})));
    EXPECT_EQ(pool->updateMediaItemProperty(liveItem, MediaItemPropertyID::MPR_Validity), PoolMutation::Accepted);
    EXPECT_EQ(pool->updateMediaItemProperty(liveItem, MediaItemPropertyID::MPR_RenderParamsHistory),
              PoolMutation::Refused);
    EXPECT_EQ(events, QStringList({"del:/r/3.jpg", "restore:/r/3.jpg:1", "fill:/r/1.jpg", "property:exir"}));
}

TEST_F(MutationsTest, AQuittingPoolTakesNoMoreChanges)
{
    load("/q/", {{"/q/", {itemOf(fileOf("/q/", "1.jpg", 1))}}});
    PRPVirtualPath del(PoolRequestPrivate::DeleteVirtualPath,
                       {VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("K"))}, true);
    std::unique_ptr<PoolRequest> handle(new PoolRequest(del));
    handle->setAutoDelete(false);
    pool->enqueueRequest(del);
    EXPECT_FALSE(pool->readyToQuit());
    clock += MediaItemsPoolPrivate::kQuitDeadlineMs;
    EXPECT_TRUE(pool->readyToQuit());
    EXPECT_EQ(pool->delMediaItems(fileOf("/q/", "1.jpg")), PoolMutation::Quitting);
    EXPECT_EQ(pool->moveFolder(FolderString("/q/"), FolderString("/r/")), PoolMutation::Quitting);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(filesIn("/q/"), QStringList({"1.jpg"}));
    drain();
}
