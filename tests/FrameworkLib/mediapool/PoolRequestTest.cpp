#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>

#include "FrameworkLib/mediapool/PoolRequest.h"
#include "PoolTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;

namespace {

// The signals a handle emitted, in order.
QStringList* record(PoolRequest* handle, QStringList* out)
{
    QObject::connect(handle, &PoolRequest::populating, [out] { out->append(QStringLiteral("populating")); });
    QObject::connect(handle, &PoolRequest::ready, [out] { out->append(QStringLiteral("ready")); });
    QObject::connect(handle, &PoolRequest::done, [out] { out->append(QStringLiteral("done")); });
    QObject::connect(handle, &PoolRequest::failed, [out] { out->append(QStringLiteral("failed")); });
    return out;
}

} // namespace

TEST(PoolRequest, LateHandleLearnsTheStateReachedOnce)
{
    PRPVmi request(makeItem("/a/", "1.jpg"));
    request.d->setState(PoolRequestPrivate::Loaded);
    QStringList seen;
    auto* handle = new PoolRequest(request);
    record(handle, &seen);
    drain();
    EXPECT_EQ(seen, QStringList{QStringLiteral("ready")});
    delete handle;
}

TEST(PoolRequest, SameStatePostsNothingAndEveryChangeArrivesInOrder)
{
    PRPVmi request(makeItem("/a/", "1.jpg"));
    QStringList seen;
    QPointer<PoolRequest> handle = new PoolRequest(request);
    record(handle, &seen);
    request.d->setState(PoolRequestPrivate::Loading);
    request.d->setState(PoolRequestPrivate::Loading);
    request.d->setState(PoolRequestPrivate::Loaded);
    request.d->setState(PoolRequestPrivate::Executing);
    request.d->setState(PoolRequestPrivate::Done);
    drain();
    EXPECT_EQ(seen, (QStringList{"populating", "ready", "done"}));
    // Self-owned: gone after done, while the pool's copy of the request lives on.
    EXPECT_TRUE(handle.isNull());
    EXPECT_EQ(request.d->state.load(), PoolRequestPrivate::Done);
}

TEST(PoolRequest, ItemRequestReadyThenDoneOrFailed)
{
    for (bool found : {true, false}) {
        const MediaItem wanted = makeItem("/a/", "1.jpg");
        PRPVmi request(wanted);
        EXPECT_EQ(request.d->kind, PoolRequestPrivate::BringInMediaItem);
        EXPECT_EQ(request.d->priority, 100);
        EXPECT_EQ(request.d->flags, PoolRequestPrivate::MayOutliveThread);
        EXPECT_FALSE(request.d->isLoaded());
        QStringList seen;
        QPointer<PoolRequest> handle = new PoolRequest(request);
        record(handle, &seen);
        request.d->setItemResult(VirtualMediaItem(MediaList{wanted, wanted.createVirtualCopy()}), found);
        if (found) {
            EXPECT_TRUE(request.d->isLoaded());
            EXPECT_EQ(request.typed()->resultCopies.size(), 1);
            request.d->setState(PoolRequestPrivate::Executing);
            request.d->execute();
        }
        drain();
        EXPECT_EQ(seen, (found ? QStringList{"ready", "done"} : QStringList{"failed"})) << found;
        EXPECT_TRUE(handle.isNull());
    }
}

TEST(PoolRequest, VirtualPathRequestNeedsEveryPathAndFailsOnOne)
{
    const VirtualPath from(QStringLiteral("kywd:||People|"));
    const VirtualPath to(QStringLiteral("kywd:||Family|"));
    PRPVirtualPath move(PoolRequestPrivate::MoveVirtualPath, {from, to}, true);
    EXPECT_EQ(move.typed()->paths, (QList<VirtualPath>{from, to}));
    EXPECT_EQ(move.d->requestClass, PoolRequestPrivate::VirtualPathClass);
    EXPECT_FALSE(move.d->isLoaded());
    move.d->virtualPathLoaded(from, true);
    EXPECT_FALSE(move.d->isLoaded());
    EXPECT_EQ(move.d->state.load(), PoolRequestPrivate::Created);
    move.d->virtualPathLoaded(VirtualPath(QStringLiteral("kywd:||Family|")), true);
    EXPECT_TRUE(move.d->isLoaded());
    EXPECT_EQ(move.d->state.load(), PoolRequestPrivate::Loaded);

    PRPVirtualPath copy(PoolRequestPrivate::CopyVirtualPath, {from, to}, false);
    EXPECT_FALSE(copy.typed()->recursive);
    QStringList seen;
    QPointer<PoolRequest> handle = new PoolRequest(copy);
    record(handle, &seen);
    copy.d->setState(PoolRequestPrivate::Loading);
    copy.d->virtualPathLoaded(from, true);
    copy.d->virtualPathLoaded(to, false);
    drain();
    EXPECT_EQ(seen, (QStringList{"populating", "failed"}));
    EXPECT_TRUE(handle.isNull());
}

TEST(PoolRequest, OwnerDeletingTheHandleFromItsDoneSlotRunsClean)
{
    PRPVirtualPath request(PoolRequestPrivate::LoadVirtualPaths, {VirtualPath(QStringLiteral("kywd:||A|"))}, true);
    auto* handle = new PoolRequest(request);
    handle->setAutoDelete(false);
    QPointer<PoolRequest> watch(handle);
    int failedAfter = 0;
    QObject::connect(handle, &PoolRequest::done, [&] { delete watch.data(); });
    QObject::connect(handle, &PoolRequest::failed, [&] { ++failedAfter; });
    request.d->setState(PoolRequestPrivate::Executing);
    request.d->execute();
    // Posted to the handle after it is gone: dropped by its detach, never delivered.
    drain();
    EXPECT_TRUE(watch.isNull());
    request.d->setState(PoolRequestPrivate::Failed);
    drain();
    EXPECT_EQ(failedAfter, 0);
}

TEST(PoolRequest, DetachDropsUndeliveredChanges)
{
    PRPVmi request(makeItem("/a/", "1.jpg"));
    QStringList seen;
    auto* first = new PoolRequest(request);
    record(first, &seen);
    request.d->setState(PoolRequestPrivate::Loading);
    // A second handle takes over; the first one's queued change is dropped.
    auto* second = new PoolRequest(request);
    QStringList seen2;
    record(second, &seen2);
    drain();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(seen2, QStringList{"populating"});
    delete first;
    delete second;
}
