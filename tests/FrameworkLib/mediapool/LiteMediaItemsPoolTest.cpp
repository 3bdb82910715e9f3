#include <gtest/gtest.h>

#include "FrameworkLib/mediapool/LiteMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/MediaItemsPool.h"
#include "FrameworkLib/mediapool/MediaItemsWatcher.h"
#include "PoolTestSupport.h"

using pooltest::drain;
using pooltest::makeItem;

TEST(LiteMediaItemsPool, EveryFolderGetsEveryItemInOrder)
{
    LiteMediaItemsPoolPrivate pool;
    const MediaItem a = makeItem("/a/", "1.jpg");
    const MediaItem b = makeItem("/b/", "2.jpg");
    EXPECT_EQ(pool.addMediaItem(a), PoolMutation::Accepted);
    EXPECT_EQ(pool.addMediaItem(b), PoolMutation::Accepted);
    EXPECT_EQ(pool.addMediaItem(a), PoolMutation::Accepted);
    for (const char* folder : {"*/", "/a/", "/nowhere/"}) {
        bool more = true;
        const MediaList items
            = pool.folderMediaItems(FolderString(QString::fromUtf8(folder)), true, true, nullptr, &more);
        ASSERT_EQ(items.size(), 3) << folder;
        EXPECT_TRUE(items[0].sameData(a));
        EXPECT_TRUE(items[1].sameData(b));
        EXPECT_TRUE(items[2].sameData(a));
        EXPECT_FALSE(more);
    }
}

TEST(LiteMediaItemsPool, AnswersEverythingElseWithTheDefaults)
{
    LiteMediaItemsPoolPrivate pool;
    EXPECT_TRUE(pool.loadFolder(FolderString(QStringLiteral("/a/")), true, false, nullptr));
    bool searching = true;
    SearchCriteria criteria;
    criteria.text = SearchTextParser(QStringLiteral("x"));
    EXPECT_TRUE(
        pool.searchMediaItems(criteria, VirtualPath(QStringLiteral("kywd:||A|")), true, false, nullptr, &searching)
            .isEmpty());
    EXPECT_FALSE(searching);
    bool more = true;
    const OrderedMediaCollection c = pool.currentCollection(VirtualPath(QStringLiteral("kywd:||A|")), true, &more);
    EXPECT_FALSE(more);
    EXPECT_EQ(c.keySetup().keyProperty, MediaItemPropertyID::MPR_Path);
    EXPECT_FALSE(c.keySetup().keyValue.isValid());
    EXPECT_TRUE(c.keySetup().filters.isEmpty());
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(pool.requestMediaItem(makeItem("/a/", "1.jpg")), nullptr);
    EXPECT_EQ(pool.deleteVirtualPath(VirtualPath(QStringLiteral("kywd:||A|"))), nullptr);
    EXPECT_EQ(pool.delMediaItems(MediaFile()), PoolMutation::Refused);
    EXPECT_EQ(pool.virtualMediaItem(makeItem("/a/", "1.jpg"), &more).master.type(), MediaItem::NullItemType);
    EXPECT_FALSE(pool.hasPendingChanges());
    EXPECT_FALSE(pool.isRunning());
}

TEST(LiteMediaItemsPool, RememberedItemsAreReplacedAndForgotten)
{
    LiteMediaItemsPoolPrivate pool;
    const MediaItem a = makeItem("/a/", "1.jpg");
    const MediaItem sameId(std::shared_ptr<MediaItem::Data>(a.data()->clone()));
    pool.rememberMediaItems({}, true);
    pool.rememberMediaItem(a, true);
    pool.rememberMediaItems({sameId}, true);
    EXPECT_EQ(pool.rememberedItem(a.id()), sameId.sharedData());
    pool.rememberMediaItem(makeItem("/a/", "absent.jpg"), false);
    EXPECT_EQ(pool.rememberedItem(a.id()), sameId.sharedData());
    pool.rememberMediaItems({a}, false);
    EXPECT_EQ(pool.rememberedItem(a.id()), nullptr);
}

TEST(OrderedMediaCollection, AddingAGroupCopiesSharedDataAndSkipsEmptyLists)
{
    OrderedMediaCollection a;
    OrderedMediaCollection b = a;
    b.addGroup(QVariant(QStringLiteral("/a/")), {makeItem("/a/", "1.jpg"), makeItem("/a/", "2.jpg")});
    b.addGroup(QVariant(QStringLiteral("/b/")), {});
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(b.count(), 2);
    ASSERT_EQ(b.keys().size(), 1);
    EXPECT_EQ(b.keys()[0].property, MediaItemPropertyID::MPR_Path);
    EXPECT_EQ(b.groups()[0].size(), 2);
}
