#include <gtest/gtest.h>

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBOpsUncommitedCache.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediapool/PoolBridges.h"

namespace {

using P = MediaItemPropertyID;

MediaItem image(const QString& name, const QString& make)
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p/"), name);
    item.setProperty(P::MPR_CameraMake, make);
    return item;
}

QSet<QUuid> idsOf(const MediaList& items)
{
    QSet<QUuid> ids;
    for (const MediaItem& item : items)
        ids.insert(item.id());
    return ids;
}

UniPath scope()
{
    return UniPath(VirtualPath(FolderString(QStringLiteral("/p/"))), true);
}

SearchCriteria criteria(const QString& text)
{
    SearchCriteria c;
    c.text = SearchTextParser(text);
    return c;
}

} // namespace

// The search side's criteria become the views' parsed search: words, phrases, one
// condition per recognised property, and the keywords in a fixed order.
TEST(PoolBridges, SearchCriteriaBecomeTheViewsParsedSearch)
{
    SearchCriteria c = criteria(QStringLiteral("canon \"red car\" iso 3200"));
    const VirtualPath b(VirtualPath::KeywordScheme, QStringList{QStringLiteral("b")});
    const VirtualPath a(VirtualPath::KeywordScheme, QStringList{QStringLiteral("a")});
    c.virtualPaths = {b, a};
    const ParsedSearch parsed = parsedSearchOf(c);
    EXPECT_EQ(parsed.words, QStringList{QStringLiteral("canon")});
    EXPECT_EQ(parsed.phrases, QStringList{QStringLiteral("red car")});
    ASSERT_EQ(parsed.conditions.size(), 1);
    EXPECT_EQ(parsed.conditions[0].first, P::MPR_ISO);
    ASSERT_TRUE(parsed.conditions[0].second);
    EXPECT_TRUE(parsed.conditions[0].second->matches(QVariant(qint32(3200))));
    EXPECT_FALSE(parsed.conditions[0].second->matches(QVariant(qint32(100))));
    EXPECT_EQ(parsed.virtualPaths, (QList<VirtualPath>{a, b}));
    EXPECT_TRUE(parsedSearchOf(SearchCriteria()).words.isEmpty());
}

// The pool's search runs over the changes not yet written: started operations are cached
// and sorted into added and removed, pending edits move items in and out of the open view,
// and an ended operation leaves nothing behind. Nothing is answered while inactive.
TEST(PoolBridges, SearchSeesUncommittedChanges)
{
    DBOpsUncommitedCache cache(DBOpsUncommitedCache::MemoryStore);
    PoolUncommittedCacheBridge bridge(&cache);
    const MediaItem canon = image(QStringLiteral("a.jpg"), QStringLiteral("Canon"));
    const MediaItem nikon = image(QStringLiteral("b.jpg"), QStringLiteral("Nikon"));
    MediaList added, removed;
    EXPECT_FALSE(bridge.search(scope(), criteria(QStringLiteral("canon")), &added, &removed, QUuid::createUuid()));

    bridge.setActive(true);
    bridge.opStarted(DBOpEditUpdate, {canon, nikon});
    ASSERT_TRUE(bridge.search(scope(), criteria(QStringLiteral("canon")), &added, &removed, QUuid::createUuid()));
    EXPECT_EQ(idsOf(added), QSet<QUuid>{canon.id()});
    EXPECT_EQ(idsOf(removed), QSet<QUuid>{nikon.id()});

    MediaList ins, outs;
    QObject::connect(&cache, &DBOpsUncommitedCache::filteredIns,
                     [&](const UniPath&, const MediaList& items, const QVariant&) { ins += items; });
    QObject::connect(&cache, &DBOpsUncommitedCache::filteredOuts,
                     [&](const UniPath&, const MediaList& items, const QVariant&) { outs += items; });
    ImageMediaItem renamed(nikon.id(), QStringLiteral("/p/"), QStringLiteral("b.jpg"));
    renamed.setProperty(P::MPR_CameraMake, QStringLiteral("Canon"));
    bridge.addPending(DBOpEditUpdate, {renamed});
    EXPECT_EQ(idsOf(ins), QSet<QUuid>{nikon.id()});

    bridge.clearSearch();
    bridge.opDone(DBOpEditUpdate, {canon, nikon});
    EXPECT_TRUE(cache.pendingCounts().isEmpty());
    bridge.setActive(false);
    EXPECT_FALSE(bridge.search(scope(), criteria(QStringLiteral("canon")), &added, &removed, QUuid::createUuid()));
}
