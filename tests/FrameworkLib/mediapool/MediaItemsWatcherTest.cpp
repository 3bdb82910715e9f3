#include <gtest/gtest.h>

#include <QPointer>

#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "PoolTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;

namespace {

VirtualPath folderPath(const char* folder)
{
    return VirtualPath(FolderString(QString::fromUtf8(folder)));
}

VirtualPath vp(const char* text)
{
    return VirtualPath(QString::fromUtf8(text));
}

// What a watcher re-emitted.
struct Recorder
{
    explicit Recorder(MediaItemsWatcher* w)
    {
        QObject::connect(w, &MediaItemsWatcher::mediaItemAdded, [this](MediaItem) { ++added; });
        QObject::connect(w, &MediaItemsWatcher::virtualPathLoaded, [this](VirtualPath, bool r, MediaList mis, bool m) {
            loads.append({r, mis.size(), m});
        });
        QObject::connect(w, &MediaItemsWatcher::mediaFoldersRetrieved,
                         [this](FolderString, FolderStringList) { ++listings; });
        QObject::connect(w, &MediaItemsWatcher::mediaItemsFound, [this](UniPath, QSet<QUuid>) { ++found; });
        QObject::connect(w, &MediaItemsWatcher::mediaItemsFilteredIn,
                         [this](UniPath, FolderString, MediaList, QVariant) { ++filtered; });
        QObject::connect(w, &MediaItemsWatcher::mediaItemsFilteredOut,
                         [this](UniPath, FolderString, MediaList, QVariant) { ++filtered; });
    }
    struct Load
    {
        bool recursive;
        int count;
        bool more;
    };
    int added = 0;
    QList<Load> loads;
    int listings = 0;
    int found = 0;
    int filtered = 0;
};

class MediaItemsWatcherTest : public ::testing::Test
{
protected:
    void TearDown() override { drain(); }
    LiteMediaItemsPoolPrivate pool_;
    QObject parent_;
};

} // namespace

TEST_F(MediaItemsWatcherTest, PathMatchComparesFoldersExactlyAndKeywordsWithoutCase)
{
    struct Case
    {
        const char* watched;
        bool recursive;
        VirtualPath candidate;
        bool matches;
    } cases[] = {
        {"kywd:||People|", true, vp("kywd:||people|Anna|"), true},
        {"kywd:||People|", true, vp("kywd:||Peoples|"), false},
        {"kywd:||People|", false, vp("kywd:||people|"), true},
        {"kywd:||People|", false, vp("kywd:||People|Anna|"), false},
        {"coll:||Trips|", true, vp("coll:||TRIPS|2019|"), true},
        {"fldr:|||Pictures|", true, folderPath("/Pictures/2019/"), true},
        {"fldr:|||Pictures|", true, folderPath("/pictures/2019/"), false},
        {"fldr:|||Pictures|", false, folderPath("/pictures/"), false},
        {"fldr:|||Pictures|", false, folderPath("/Pictures/2019/"), false},
        {"kywd:||People|", true, VirtualPath(), false},
    };
    for (const Case& c : cases) {
        MediaItemsWatcher w(MediaItemsWatcher::ItemList);
        w.watch(&pool_, vp(c.watched), c.recursive, true);
        EXPECT_EQ(w.matches(c.candidate), c.matches)
            << c.watched << " " << c.recursive << " " << qPrintable(c.candidate.toString());
    }
}

TEST_F(MediaItemsWatcherTest, OneShotWithNothingPendingEndsSilently)
{
    for (int mode : {int(MediaItemsWatcher::PathLoad), int(MediaItemsWatcher::FolderListing)}) {
        QPointer<MediaItemsWatcher> w = new MediaItemsWatcher(mode, &parent_);
        Recorder rec(w);
        w->watch(&pool_, folderPath("/a/"), false, false);
        EXPECT_EQ(w->parent(), nullptr);
        emit pool_.virtualPathLoadFinished(folderPath("/a/"), false);
        drain();
        EXPECT_TRUE(w.isNull()) << mode;
        EXPECT_TRUE(rec.loads.isEmpty());
        EXPECT_EQ(rec.listings, 0);
    }
    // Without a source or with an empty path it ends as well.
    QPointer<MediaItemsWatcher> orphan = new MediaItemsWatcher(MediaItemsWatcher::PathLoad, &parent_);
    orphan->watch(nullptr, folderPath("/a/"), false, true);
    drain();
    EXPECT_TRUE(orphan.isNull());
}

TEST_F(MediaItemsWatcherTest, SubfolderNoticesReachOnlyRecursiveWatchers)
{
    for (bool recursive : {false, true}) {
        QPointer<MediaItemsWatcher> w = new MediaItemsWatcher(MediaItemsWatcher::PathLoad, &parent_);
        Recorder rec(w);
        w->watch(&pool_, folderPath("/a/"), recursive, true);
        emit pool_.virtualPathLoaded(folderPath("/a/b/"), false, {makeItem("/a/b/", "x.jpg")});
        drain();
        ASSERT_EQ(rec.loads.size(), recursive ? 1 : 0);
        if (recursive) {
            EXPECT_TRUE(rec.loads[0].recursive);
            EXPECT_EQ(rec.loads[0].count, 1);
            EXPECT_TRUE(rec.loads[0].more);
        }
        delete w.data();
    }
}

TEST_F(MediaItemsWatcherTest, RecursiveWatcherWaitsForTheRecursiveFinish)
{
    QPointer<MediaItemsWatcher> w = new MediaItemsWatcher(MediaItemsWatcher::PathLoad, &parent_);
    Recorder rec(w);
    w->watch(&pool_, folderPath("/a/"), true, true);
    emit pool_.virtualPathLoadFinished(folderPath("/a/"), false);
    drain();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isActive());
    EXPECT_TRUE(rec.loads.isEmpty());

    emit pool_.virtualPathLoadFinished(folderPath("/a/"), true);
    emit pool_.virtualPathLoaded(folderPath("/a/"), true, {makeItem("/a/", "late.jpg")});
    drain();
    ASSERT_EQ(rec.loads.size(), 1);
    EXPECT_TRUE(rec.loads[0].recursive);
    EXPECT_EQ(rec.loads[0].count, 0);
    EXPECT_FALSE(rec.loads[0].more);
    EXPECT_TRUE(w.isNull());
}

TEST_F(MediaItemsWatcherTest, AllItemsWatcherForwardsEveryAddedItem)
{
    MediaItemsWatcher w(MediaItemsWatcher::ItemList, &parent_);
    Recorder rec(&w);
    w.watch(&pool_, folderPath("*/"), false, false);
    EXPECT_TRUE(w.watchesAll());
    pool_.addMediaItem(makeItem("/a/", "1.jpg"));
    pool_.addMediaItem(makeItem("/elsewhere/deep/", "2.jpg"));
    drain();
    EXPECT_EQ(rec.added, 2);
}

TEST_F(MediaItemsWatcherTest, ItemListOnAKeywordTakesChildKeywordsOnlyWhenRecursive)
{
    for (bool recursive : {false, true}) {
        MediaItemsWatcher w(MediaItemsWatcher::ItemList, &parent_);
        Recorder rec(&w);
        w.watch(&pool_, vp("kywd:||People|"), recursive, false);
        pool_.addMediaItem(makeItem("/a/", "child.jpg", {vp("kywd:||people|Anna|")}));
        pool_.addMediaItem(makeItem("/a/", "sibling.jpg", {vp("kywd:||Peoples|")}));
        pool_.addMediaItem(makeItem("/a/", "itself.jpg", {vp("kywd:||People|")}));
        drain();
        EXPECT_EQ(rec.added, recursive ? 2 : 1) << recursive;
    }
}

TEST_F(MediaItemsWatcherTest, FilterNoticeEndsLoadDeliveryOfAQueryWatcher)
{
    const VirtualPath query = vp("coll:||Best;?:/r:5|");
    ASSERT_TRUE(query.isQuery());
    MediaItemsWatcher w(MediaItemsWatcher::ItemList, &parent_);
    Recorder rec(&w);
    w.watch(&pool_, query, false, true);
    emit pool_.mediaItemsFilteredIn(UniPath(query, false), FolderString(), {makeItem("/a/", "1.jpg")}, QVariant());
    drain();
    EXPECT_FALSE(w.isActive());
    EXPECT_EQ(rec.filtered, 1);
    emit pool_.virtualPathLoaded(query, false, {makeItem("/a/", "2.jpg")});
    emit pool_.mediaItemsFilteredOut(UniPath(query, false), FolderString(), {makeItem("/a/", "1.jpg")}, QVariant());
    emit pool_.mediaItemsFilteredOut(UniPath(vp("coll:||Other;?:/r:1|"), false), FolderString(), {}, QVariant());
    drain();
    EXPECT_TRUE(rec.loads.isEmpty());
    EXPECT_EQ(rec.filtered, 2);
}

TEST_F(MediaItemsWatcherTest, PathLoadOfAQueryDropsFilterNoticesButStops)
{
    const VirtualPath query = vp("coll:||Best;?:/r:5|");
    MediaItemsWatcher w(MediaItemsWatcher::PathFolders, &parent_);
    Recorder rec(&w);
    w.watch(&pool_, query, false, true);
    emit pool_.mediaItemsFilteredIn(UniPath(query, false), FolderString(), {}, QVariant());
    drain();
    EXPECT_EQ(rec.filtered, 0);
    EXPECT_FALSE(w.isActive());
}

TEST_F(MediaItemsWatcherTest, SearchWatcherForwardsTheFirstResultOnly)
{
    MediaItemsWatcher w(MediaItemsWatcher::Search, &parent_);
    Recorder rec(&w);
    w.watch(&pool_, vp("kywd:||People|"), true, true);
    const QVariant searchId = QVariant::fromValue(QUuid::createUuid());
    emit pool_.mediaItemsFilteredIn(UniPath(), FolderString(), {}, searchId);
    emit pool_.mediaItemsFound(UniPath(), {QUuid::createUuid()});
    emit pool_.mediaItemsFound(UniPath(), {QUuid::createUuid()});
    emit pool_.mediaItemsFilteredOut(UniPath(), FolderString(), {}, searchId);
    emit pool_.mediaItemsFilteredOut(UniPath(), FolderString(), {}, QVariant(7));
    drain();
    // Live notices carrying the search id pass before and after the result and do not
    // cost the search its result; notices without a search id are dropped.
    EXPECT_EQ(rec.found, 1);
    EXPECT_EQ(rec.filtered, 2);
}

TEST_F(MediaItemsWatcherTest, FolderListingAnswersOnceAndEnds)
{
    QPointer<MediaItemsWatcher> w = new MediaItemsWatcher(MediaItemsWatcher::FolderListing, &parent_);
    Recorder rec(w);
    w->watch(&pool_, folderPath("/a/"), false, true);
    emit pool_.mediaFoldersRetrieved(FolderString(QStringLiteral("/b/")), {});
    emit pool_.mediaFoldersRetrieved(FolderString(QStringLiteral("/a/")), {FolderString(QStringLiteral("/a/x/"))});
    emit pool_.mediaFoldersRetrieved(FolderString(QStringLiteral("/a/")), {});
    drain();
    EXPECT_EQ(rec.listings, 1);
    EXPECT_TRUE(w.isNull());
}
