#include <gtest/gtest.h>

#include "FrameworkLib/mediapool/VirtualPathKeyOrderedPool.h"
#include "FrameworkLib/virtualpaths/UniPath.h"

namespace {

VirtualPath kw(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

MediaItem newItem()
{
    return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                       MediaFile(QStringLiteral("/a/"), QStringLiteral("1.jpg"))));
}

} // namespace

TEST(VirtualPathKeyOrderedPoolTest, NamesDifferingInCaseAreOneKey)
{
    VirtualPathKeyOrderedPool pool;
    const MediaItem a = newItem();
    const MediaItem b = newItem();
    EXPECT_TRUE(pool.insertItem(kw({"Animals", "Dogs"}), a));
    EXPECT_TRUE(pool.insertItem(kw({"animals", "dogs"}), b));
    EXPECT_FALSE(pool.insertItem(kw({"ANIMALS", "DOGS"}), a)); // an item is held once
    ASSERT_EQ(pool.keyMap().size(), 1);
    EXPECT_EQ(pool.heldPath(kw({"animals", "dogs"})).toString(), kw({"Animals", "Dogs"}).toString());
    EXPECT_EQ(pool.find(kw({"aNiMaLs", "DoGs"}))->items.size(), 2);

    pool.addBranchFor(kw({"Animals", "Dogs"}), false);
    ASSERT_NE(pool.find(kw({"animals"})), nullptr);
    pool.insertItem(kw({"Animals", "Cats"}), a);
    pool.insertItem(kw({"Animalsx"}), a);
    const auto copied = pool.copyItems(kw({"ANIMALS"}), true);
    EXPECT_EQ(copied.size(), 3); // animals, cats, dogs; not animalsx
    EXPECT_EQ(pool.copyItems(kw({"ANIMALS"}), false).size(), 1);
    const auto taken = pool.takeItems(kw({"animals"}), true);
    EXPECT_EQ(taken.size(), 3);
    EXPECT_TRUE(pool.find(kw({"Animals", "Dogs"}))->items.isEmpty());
    EXPECT_EQ(pool.find(kw({"Animalsx"}))->items.size(), 1);
    EXPECT_TRUE(pool.takeItems(kw({"Plants"}), true).isEmpty());
}

TEST(VirtualPathKeyOrderedPoolTest, LoadStatesAndFailures)
{
    VirtualPathKeyOrderedPool pool;
    const VirtualPath people = kw({"People"});
    EXPECT_TRUE(pool.insert(people, {newItem()}));
    EXPECT_FALSE(pool.insert(kw({"people"}), {newItem()}));
    EXPECT_EQ(pool.lastError(),
              QStringLiteral("VirtualPathKeyOrderedPool::insert: Key kywd:||people| already loaded."));
    EXPECT_FALSE(pool.markDeepLoaded(kw({"Places"})));
    EXPECT_EQ(pool.lastError(),
              QStringLiteral("VirtualPathKeyOrderedPool::markDeepLoaded: Failed to find root key kywd:||Places|."));
    pool.entryFor(kw({"People", "Family"}));
    EXPECT_TRUE(pool.markDeepLoaded(people));
    EXPECT_EQ(pool.find(kw({"People", "Family"}))->state, LoadState::DeepLoaded);
    EXPECT_EQ(pool.ancestorState(kw({"People", "Family", "Kids"})), LoadState::DeepLoaded);
    EXPECT_EQ(pool.ancestorState(people), LoadState::NotLoaded);

    EXPECT_FALSE(pool.set(kw({"Nowhere"}), {newItem()}));
    EXPECT_FALSE(pool.set(people, {newItem()}));
    EXPECT_EQ(pool.lastError(), QStringLiteral("VirtualPath kywd:||People| is not empty and cannot be set."));
    EXPECT_TRUE(pool.set(kw({"People", "Family"}), {newItem()}));
}

TEST(VirtualPathKeyOrderedPoolTest, LookupsAnswerWhatIsHeldAndWhetherToLoad)
{
    VirtualPathKeyOrderedPool pool;
    const auto itemIn = [](const char* folder) {
        return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                           MediaFile(QString::fromLatin1(folder), "x.jpg")));
    };
    const MediaItem a = itemIn("/a/");
    const MediaItem b = itemIn("/b/");
    const MediaItem c = itemIn("/A/"); // another folder on a case-sensitive disk
    pool.insert(kw({"Trip"}), {a});
    pool.insert(kw({"Trip", "Day"}), {a, b, c});
    MediaList items;
    struct Case
    {
        VirtualPath path;
        bool recursive;
        int count;
        bool needsLoad;
    };
    const Case loaded[] = {
        {kw({"Trip"}), false, 1, false}, // Loaded answers for itself
        {kw({"Trip"}), true, 3, true}, // a once, though tagged at two levels; not deep-loaded yet
        {kw({"Nowhere"}), false, 0, true},
    };
    for (const Case& t : loaded) {
        EXPECT_EQ(pool.itemsOf(items, t.path, t.recursive), t.needsLoad) << t.path.toString().toStdString();
        EXPECT_EQ(items.size(), t.count) << t.path.toString().toStdString();
    }
    pool.markDeepLoaded(kw({"Trip"}));
    EXPECT_FALSE(pool.itemsOf(items, kw({"Trip"}), true));
    EXPECT_FALSE(pool.itemsOf(items, kw({"Trip", "Night"}), true)); // below a deep-loaded key: nothing there

    bool more = true;
    EXPECT_EQ(pool.foldersOf(kw({"trip"}), true, &more), QSet<QString>({"/a/", "/b/", "/A/"}));
    EXPECT_FALSE(more);
    EXPECT_EQ(pool.foldersOf(kw({"Trip"}), false, &more), QSet<QString>({"/a/"}));

    const OrderedMediaCollection collection = pool.pathCollection(kw({"Trip"}), true, &more);
    EXPECT_FALSE(more);
    EXPECT_EQ(collection.count(), 3);
    ASSERT_EQ(collection.keys().size(), 1);
    EXPECT_EQ(collection.keys().at(0).value.value<UniPath>(), UniPath(kw({"Trip"}), true));
}
