#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/VirtualPathRequestBridge.h"
#include "FrameworkLib/mediapool/VirtualPathsUpdaterPrivate.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"
#include "PoolTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;
using P = MediaItemPropertyID;

namespace {

VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

QVariant pathsValue(const QList<VirtualPath>& paths)
{
    return QVariant::fromValue(VirtualPaths(paths));
}

// An updater with its signals recorded, and a handler that edits items as a panel would.
struct UpdaterFixture : ::testing::Test
{
    UpdaterFixture()
    {
        QObject::connect(&updater, &VirtualPathsUpdaterPrivate::doUpdateVPSForChanged,
                         [this](MediaItemChangeList c) { changed.append(c); });
        QObject::connect(&updater, &VirtualPathsUpdaterPrivate::doUpdateVPSForAdded,
                         [this](MediaList m) { added.append(m); });
        QObject::connect(&updater, &VirtualPathsUpdaterPrivate::doUpdateVPSForDeleted,
                         [this](MediaList m) { deleted.append(m); });
    }

    VirtualPathsUpdaterPrivate updater;
    MediaItemHandler<MediaItemHandlerMode::Send> panel{88};
    QList<MediaItemChangeList> changed;
    QList<MediaList> added;
    QList<MediaList> deleted;
};

struct NoLoader : AbstractPoolLoader
{
    void setListener(PoolLoaderListener*) override {}
    void addRequest(const MediaItemsRequestPtr&) override {}
    void processRequest(const MediaItemsRequestPtr&) override {}
};
struct NoBuffer : AbstractPoolWriteBuffer
{
    void add(int, const MediaList&) override {}
    void add(int, const QVariant&) override {}
    void add(int, const MediaList&, const QVariant&) override {}
    void flush(bool) override {}
    bool hasPendingChanges() const override { return false; }
};
struct NoCache : AbstractPoolUncommittedCache
{
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return true; }
    void clearSearch() override {}
};

// A catalogue-backed pool with no catalogue behind it: what it holds is what the test gives it.
struct QuietPool
{
    QuietPool()
    {
        MediaItemsPoolPrivate::Neighbours n;
        n.loader = &loader;
        n.buffer = &buffer;
        n.cache = &cache;
        pool = std::make_shared<MediaItemsPoolPrivate>(std::shared_ptr<QThread>(), n);
    }
    ~QuietPool()
    {
        pool.reset();
        drain();
    }
    NoLoader loader;
    NoBuffer buffer;
    NoCache cache;
    std::shared_ptr<MediaItemsPoolPrivate> pool;
};

} // namespace

TEST_F(UpdaterFixture, PassesOnPathChangesOnceCompleteWithTheOldPaths)
{
    const MediaItem item = makeItem("/u/", "1.jpg", {kw({"Old"})});
    panel.setItemProperty(item, P::MPR_VirtualPaths, pathsValue({kw({"New"})}));
    ASSERT_EQ(changed.size(), 1);
    ASSERT_EQ(changed[0].size(), 1);
    EXPECT_TRUE(changed[0][0].first.sameData(item));
    EXPECT_TRUE(changed[0][0].second.virtualPaths().toSet().contains(kw({"Old"})));
    EXPECT_TRUE(item.virtualPaths().toSet().contains(kw({"New"})));
    panel.notifyItemChanged(item); // nothing queued: nothing passed on
    EXPECT_EQ(changed.size(), 1);

    // Other properties, equal replacements and the updater's own announcements queue nothing.
    panel.setItemProperty(item, P::MPR_StarRating, 3);
    panel.notifyItemContentAboutToBeReplaced(item, item.cloneIdentity());
    updater.notifyItemPropertyAboutToChange(item, P::MPR_VirtualPaths, pathsValue({}));
    EXPECT_EQ(updater.pendingChangeCount(), 0);
    panel.notifyItemPropertyAboutToChange(item, P::MPR_KeywordPaths, QVariant());
    updater.notifyItemChanged(item); // its own: no flush
    EXPECT_EQ(updater.pendingChangeCount(), 1);
    panel.notifyItemsChanged({item});
    EXPECT_EQ(changed.size(), 2);

    // Catalogue entries and exits are passed on at once, one-item forms alike.
    const MediaItem other = makeItem("/u/", "2.jpg");
    panel.notifyPoolItemsEvent({other}, 2);
    panel.notifyPoolItemsEvent({other, item}, 0);
    panel.notifyPoolItemsEvent({other}, 3);
    EXPECT_EQ(added.size(), 2);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(updater.pendingChangeCount(), 0);
}

TEST_F(UpdaterFixture, RewritesOnlyTheItemsConcerned)
{
    const MediaItem holder = makeItem("/u/", "1.jpg", {kw({"Trip"}), kw({"Other"})});
    const MediaItem variant = makeItem("/u/", "2.jpg", {kw({"trip"})});
    const MediaItem none = makeItem("/u/", "3.jpg", {kw({"Other"})});

    const MediaList removed = updater.removeVirtualPathFromItems(kw({"Trip"}), {holder, variant, none});
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(holder.virtualPaths().toSet(), VirtualPathSet({kw({"Other"})}));
    EXPECT_TRUE(variant.virtualPaths().isEmpty());
    EXPECT_TRUE(changed.isEmpty()); // its own announcement

    const MediaList copied = updater.copyVirtualPathToItems(kw({"Other"}), {holder, variant, none});
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied[0].sameData(variant));

    updater.moveVirtualPathOnItems(kw({"Other"}), kw({"New", "Other"}), {holder, variant});
    EXPECT_EQ(holder.virtualPaths().toSet(), VirtualPathSet({kw({"New", "Other"})}));
    EXPECT_EQ(none.virtualPaths().toSet(), VirtualPathSet({kw({"Other"})}));
}

// The pool's keyword index follows item edits, under the registered spelling.
TEST(VirtualPathsUpdaterPool, KeywordIndexFollowsItemEdits)
{
    VirtualPathsPoolPrivate::resetForTesting();
    VirtualPathsPoolPrivate::addVirtualPath(kw({"Animals"}));
    {
        QuietPool quiet;
        MediaItemsPoolPrivate& pool = *quiet.pool;
        MediaItemHandler<MediaItemHandlerMode::Send> panel(89);
        const MediaItem item = makeItem("/k/", "1.jpg");

        panel.setItemProperty(item, P::MPR_VirtualPaths, pathsValue({kw({"animals", "Dog"})}));
        const MediaList held = pool.virtualPathItems(kw({"Animals", "Dog"}), false);
        ASSERT_EQ(held.size(), 1);
        EXPECT_TRUE(held[0].sameData(item));
        EXPECT_TRUE(VirtualPathsPoolPrivate::contains(kw({"Animals", "Dog"})));
        EXPECT_EQ(VirtualPathsPoolPrivate::virtualPath(kw({"ANIMALS", "dog"}), {}).toString(),
                  QStringLiteral("kywd:||Animals|Dog|"));

        panel.setItemProperty(item, P::MPR_VirtualPaths, pathsValue({}));
        EXPECT_TRUE(pool.virtualPathItems(kw({"Animals", "Dog"}), false).isEmpty());

        panel.notifyPoolItemsEvent({makeItem("/k/", "2.jpg", {kw({"Cat"})})}, 0);
        EXPECT_EQ(pool.virtualPathItems(kw({"Cat"}), false).size(), 1);
    }
    drain();
    VirtualPathsPoolPrivate::resetForTesting();
}

// A keyword deleted and a collection moved through a virtual-paths pool: the items are
// rewritten, the index follows, and the registry applies the change with the request's id.
TEST(VirtualPathsUpdaterPool, PoolRequestsRewriteItemsThenTheRegistry)
{
    VirtualPathsPoolPrivate::resetForTesting();
    QuietPool quiet;
    auto bridge = std::make_shared<VirtualPathRequestBridge>([&quiet]() { return quiet.pool; });
    Service<VirtualPathRequestSource>::ScopedOverride installed(bridge);
    const VirtualPath trip = kw({"Trip"});
    const VirtualPath coll(VirtualPath::CollectionScheme, QStringList{"Best"});
    const VirtualPath moved(VirtualPath::CollectionScheme, QStringList{"Archive", "Best"});
    const MediaItem item = makeItem("/k/", "1.jpg", {trip, coll});
    MediaItemHandler<MediaItemHandlerMode::Send> pool(90);
    pool.notifyPoolItemsEvent({item}, 0); // registered and indexed
    quiet.pool->virtualPathLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest()), trip, true, true);
    quiet.pool->virtualPathLoadFinished(MediaItemsRequestPtr(new MediaItemsRequest()), coll, true, true);
    // The catalogue has nothing under the move's target yet.
    const MediaItemsRequestPtr empty(new MediaItemsRequest());
    quiet.pool->virtualPathLoaded(empty, moved, true, {});
    quiet.pool->virtualPathLoadFinished(empty, moved, true, true);

    VirtualPathsPool paths;
    QSignalSpy deleted(&paths, &VirtualPathsPool::virtualPathDeleted);
    QSignalSpy movedSpy(&paths, &VirtualPathsPool::virtualPathMoved);
    QSignalSpy lostBy(&paths, &VirtualPathsPool::virtualPathDeletedFromEdits);
    const QUuid del = paths.deleteVirtualPath(trip);
    const QUuid mv = paths.moveVirtualPath(coll, moved);
    ASSERT_FALSE(del.isNull());
    ASSERT_FALSE(mv.isNull());
    for (int i = 0; i < 10 && (deleted.isEmpty() || movedSpy.isEmpty()); ++i)
        drain();

    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].toUuid(), del);
    // The delete names the edits that lost the path, so that it can be undone.
    ASSERT_EQ(lostBy.size(), 1);
    EXPECT_EQ(lostBy[0][2].value<VirtualPathEditIds>(), (VirtualPathEditIds{{trip, {item.id()}}}));
    ASSERT_EQ(movedSpy.size(), 1);
    EXPECT_EQ(movedSpy[0][0].toUuid(), mv);
    EXPECT_EQ(item.virtualPaths().toSet(), VirtualPathSet({moved}));
    EXPECT_TRUE(quiet.pool->virtualPathItems(trip, false).isEmpty());
    EXPECT_TRUE(quiet.pool->virtualPathItems(coll, false).isEmpty());
    EXPECT_EQ(quiet.pool->virtualPathItems(moved, false).size(), 1);
    EXPECT_FALSE(VirtualPathsPoolPrivate::contains(trip));
    EXPECT_TRUE(VirtualPathsPoolPrivate::contains(moved));
    EXPECT_FALSE(VirtualPathsPoolPrivate::contains(coll));
    VirtualPathsPoolPrivate::resetForTesting();
}
