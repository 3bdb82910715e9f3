#include <memory>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPool.h"
#include "RegistryTestSupport.h"

using namespace registrytest;
using R = VirtualPathsPoolPrivate;
using Event = VirtualPathsPoolPrivate::VirtualPathPoolEvent;

namespace {

// Plays the media items pool: hands out tickets and lets the test finish them. A real source's
// ticket deletes itself once finished; these stay for the test to report on, so the source
// deletes every one it made.
class FakeSource : public VirtualPathRequestSource
{
public:
    ~FakeSource() override
    {
        for (const QPointer<VirtualPathRequestTicket>& t : qAsConst(made))
            delete t;
    }

    VirtualPathRequestTicket* deleteVirtualPath(const VirtualPath& p) override { return make(2, {p}); }
    VirtualPathRequestTicket* moveVirtualPath(const VirtualPath& a, const VirtualPath& b) override
    {
        return make(3, {a, b});
    }
    VirtualPathRequestTicket* copyVirtualPath(const VirtualPath& a, const VirtualPath& b, bool flag) override
    {
        copyFlag = flag;
        return make(4, {a, b});
    }
    VirtualPathRequestTicket* make(int kind, const VirtualPathList& paths)
    {
        last = new VirtualPathRequestTicket(QUuid::createUuid(), kind, paths);
        made.append(last);
        return last;
    }

    QList<QPointer<VirtualPathRequestTicket>> made;
    QPointer<VirtualPathRequestTicket> last;
    bool copyFlag = true;
};

void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}

struct Pools : ::testing::Test
{
    Pools() { R::resetForTesting(); }
    ~Pools() override
    {
        pump();
        R::resetForTesting();
    }

    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
    Service<VirtualPathRequestSource>::ScopedOverride installed{source};
};

} // namespace

TEST_F(Pools, EachPoolHearsOnlyItsSchemes)
{
    VirtualPathsPool plain;
    KeywordsPool keywords;
    CollectionsPool collections;
    QSignalSpy plainAdded(&plain, &VirtualPathsPool::virtualPathsAdded);
    QSignalSpy keywordsAdded(&keywords, &KeywordsPool::keywordsAdded);
    QSignalSpy collectionsAdded(&collections, &CollectionsPool::collectionsAdded);
    QSignalSpy plainDeleted(&plain, &VirtualPathsPool::virtualPathDeleted);

    R::addVirtualPath(kw({"K"}));
    R::addVirtualPath(coll({"C"}));
    // Events of no scheme (an empty list) and a deletion without its path raise nothing.
    Event::Payload none;
    for (VirtualPathsPool* p : {&plain, static_cast<VirtualPathsPool*>(&keywords)}) {
        QCoreApplication::postEvent(p, new Event(Event::Added, none));
        Event::Payload empty;
        empty.schemeType = VirtualPath::KeywordScheme;
        QCoreApplication::postEvent(p, new Event(Event::Deleted, empty));
    }
    pump();

    EXPECT_EQ(plainAdded.size(), 2);
    ASSERT_EQ(keywordsAdded.size(), 1);
    EXPECT_EQ(keywordsAdded[0][1].value<VirtualPathList>().first().toString(), QStringLiteral("kywd:||K|"));
    ASSERT_EQ(collectionsAdded.size(), 1);
    EXPECT_EQ(plainDeleted.size(), 0);
}

TEST_F(Pools, KeywordSetsHaveTheirOwnSignalsAndCollectionSetsOnlyTheBaseOnes)
{
    KeywordsPool keywords;
    CollectionsPool collections;
    QSignalSpy renamed(&keywords, &KeywordsPool::keywordPresetRenamed);
    QSignalSpy inserted(&keywords, &KeywordsPool::keywordPresetInserted);
    QSignalSpy collInserted(&collections, &VirtualPathsPool::presetInserted);

    R::insertPreset(VirtualPathsPreset(VirtualPath::KeywordScheme, "old"));
    R::changePresetId(VirtualPath::KeywordScheme, "old", "new");
    R::insertPreset(VirtualPathsPreset(VirtualPath::CollectionScheme, "c"));
    pump();

    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed[0][1].toString(), QStringLiteral("new"));
    EXPECT_EQ(renamed[0][2].toString(), QStringLiteral("old"));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(collInserted.size(), 1);
}

// A finished request is applied to the registry once, with its id, and every pool hears it.
TEST_F(Pools, FinishedRequestsReachTheRegistryOnce)
{
    R::addVirtualPath(coll({"collection"}));
    R::addVirtualPath(kw({"Big Dog"}));
    R::insertPreset(VirtualPathsPreset(VirtualPath::KeywordScheme, "set", {kw({"Big Dog"})}));
    VirtualPathsPool asking;
    CollectionsPool other;
    QSignalSpy deleted(&asking, &VirtualPathsPool::virtualPathDeleted);
    QSignalSpy otherDeleted(&other, &CollectionsPool::collectionDeleted);
    QSignalSpy renamed(&asking, &VirtualPathsPool::virtualPathsRenamed);
    QSignalSpy moved(&asking, &VirtualPathsPool::virtualPathMoved);
    QSignalSpy added(&asking, &VirtualPathsPool::virtualPathsAdded);
    pump();
    added.clear();

    const QUuid del = asking.deleteVirtualPath(coll({"collection"}));
    ASSERT_FALSE(del.isNull());
    QPointer<VirtualPathRequestTicket> ticket = source->last;
    emit ticket->done();
    emit ticket->done(); // a second report changes nothing
    pump();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].toUuid(), del);
    ASSERT_EQ(otherDeleted.size(), 1);
    EXPECT_EQ(otherDeleted[0][0].toUuid(), del);
    EXPECT_FALSE(R::contains(coll({"collection"})));

    const QUuid mv = asking.moveVirtualPath(kw({"Big Dog"}), kw({"Big", "Dog"}));
    emit source->last->done();
    pump();
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed[0][0].toUuid(), mv);
    EXPECT_EQ(renamed[0][2].toString(), QStringLiteral("set"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][0].toUuid(), mv);
    EXPECT_TRUE(R::contains(kw({"Big", "Dog"}), "set"));

    const QUuid cp = asking.copyVirtualPath(kw({"Big", "Dog"}), kw({"Copy"}));
    EXPECT_FALSE(source->copyFlag);
    emit source->last->done();
    pump();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toUuid(), cp);
    EXPECT_EQ(asking.pendingRequestCount(), 0);
}

TEST_F(Pools, FailedOrIncompleteRequestsRaiseTheirFailure)
{
    VirtualPathsPool pool;
    QSignalSpy deleteFailed(&pool, &VirtualPathsPool::virtualPathDeleteFailed);
    QSignalSpy moveFailed(&pool, &VirtualPathsPool::virtualPathMoveFailed);
    QSignalSpy copyFailed(&pool, &VirtualPathsPool::virtualPathCopyFailed);
    QSignalSpy deleted(&pool, &VirtualPathsPool::virtualPathDeleted);

    const QUuid a = pool.deleteVirtualPath(kw({"A"}));
    emit source->last->failed();
    // A delete that finished without its path, and a move that lost one of its two.
    const QUuid b = pool.deleteVirtualPath(kw({"B"}));
    source->last->setPaths({});
    emit source->last->done();
    const QUuid c = pool.moveVirtualPath(kw({"C"}), kw({"D"}));
    source->last->setPaths({kw({"C"})});
    emit source->last->done();
    const QUuid d = pool.copyVirtualPath(kw({"C"}), kw({"D"}));
    emit source->last->failed();
    pump();

    ASSERT_EQ(deleteFailed.size(), 2);
    EXPECT_EQ(deleteFailed[0][0].toUuid(), a);
    EXPECT_EQ(deleteFailed[0][1].value<VirtualPath>().toString(), QStringLiteral("kywd:||A|"));
    EXPECT_EQ(deleteFailed[1][0].toUuid(), b);
    ASSERT_EQ(moveFailed.size(), 1);
    EXPECT_EQ(moveFailed[0][0].toUuid(), c);
    EXPECT_TRUE(moveFailed[0][2].value<VirtualPath>().isEmpty());
    ASSERT_EQ(copyFailed.size(), 1);
    EXPECT_EQ(copyFailed[0][0].toUuid(), d);
    EXPECT_EQ(deleted.size(), 0);
}

TEST_F(Pools, RequestsThatCannotStartReturnANullId)
{
    VirtualPathsPool pool;
    const VirtualPath noLevels(VirtualPath::KeywordScheme, VirtualPath::Fragments());
    const VirtualPath folder(FolderString(QStringLiteral("/a/")));
    EXPECT_TRUE(pool.deleteVirtualPath(noLevels).isNull());
    EXPECT_TRUE(pool.deleteVirtualPath(folder).isNull());
    EXPECT_TRUE(pool.moveVirtualPath(noLevels, kw({"X"})).isNull());
    EXPECT_TRUE(pool.moveVirtualPath(kw({"A"}), kw({"a", "B"})).isNull());
    EXPECT_TRUE(pool.moveVirtualPath(kw({"A"}), coll({"B"})).isNull());
    EXPECT_TRUE(pool.copyVirtualPath(kw({"A"}), folder).isNull());
    EXPECT_TRUE(source->last.isNull());

    // The media items pool gone: nothing starts, for pools made before and after.
    Service<VirtualPathRequestSource>::install(nullptr);
    source.reset();
    VirtualPathsPool late;
    EXPECT_TRUE(late.deleteVirtualPath(kw({"A"})).isNull());
    EXPECT_TRUE(pool.deleteVirtualPath(kw({"A"})).isNull());
    EXPECT_TRUE(pool.moveVirtualPath(kw({"A"}), kw({"B"})).isNull());
    EXPECT_TRUE(pool.copyVirtualPath(kw({"A"}), kw({"B"})).isNull());
    source = std::make_shared<FakeSource>();
}

// A pool destroyed with events queued for it never receives them.
TEST_F(Pools, UnregisteringDropsQueuedEvents)
{
    auto* pool = new VirtualPathsPool();
    R::addVirtualPath(kw({"Queued"}));
    delete pool;
    pump(); // would crash on a dangling receiver
    SUCCEED();
}
