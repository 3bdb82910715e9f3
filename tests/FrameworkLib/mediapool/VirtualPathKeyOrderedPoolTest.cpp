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

TEST(VirtualPathKeyOrderedPoolTest, InsertMakesBranchesAndKeepsTrashOut)
{
    VirtualPathKeyOrderedPool pool;
    const MediaItem kept = newItem();
    const MediaItem trashed = newItem();
    pool.entryFor(kw({"A", "B", "C"})).trash.insert(trashed);
    EXPECT_TRUE(pool.insert(kw({"A", "B", "C"}), {kept, trashed}));
    EXPECT_FALSE(pool.hasError());
    ASSERT_EQ(pool.keyMap().size(), 3);
    EXPECT_EQ(pool.find(kw({"A"}))->state, LoadState::NotLoaded);
    EXPECT_EQ(pool.find(kw({"A", "B"}))->state, LoadState::NotLoaded);
    const VirtualPathKeyEntry* leaf = pool.find(kw({"A", "B", "C"}));
    EXPECT_EQ(leaf->state, LoadState::Loaded);
    EXPECT_TRUE(leaf->items.contains(kept));
    EXPECT_FALSE(leaf->items.contains(trashed));
    EXPECT_EQ(leaf->folders, QSet<QString>({"/a/"}));
    EXPECT_EQ(pool.findRoot(kw({"A"})).first, LoadState::NotLoaded); // no ancestor

    // Below a deep-loaded key: recorded, still taken.
    pool.markDeepLoaded(kw({"A"}));
    pool.takeError(nullptr);
    EXPECT_TRUE(pool.insert(kw({"A", "X", "Y"}), {kept}));
    EXPECT_EQ(pool.lastError(),
              QStringLiteral("addBranchFor: Folder kywd:||A|X|Y| has root kywd:||A| which is "
                             "DeepLoaded but useRootState is false"));
    EXPECT_EQ(pool.find(kw({"A", "X"}))->state, LoadState::NotLoaded);
    EXPECT_EQ(pool.find(kw({"A", "X", "Y"}))->state, LoadState::Loaded);
}

TEST(VirtualPathKeyOrderedPoolTest, LoadAnswersAndCollects)
{
    VirtualPathKeyOrderedPool pool;
    VirtualPathKeyOrderedPool::PathItems groups;
    QSet<QString> folders{"stale"};
    EXPECT_FALSE(pool.isLoaded(kw({"People"}), false));
    EXPECT_TRUE(pool.collect(groups, kw({"People"}), true));
    EXPECT_TRUE(pool.collectFolders(folders, kw({"People"}), true));
    EXPECT_TRUE(folders.isEmpty());

    const MediaItem a = newItem();
    pool.insert(kw({"People"}), {a});
    pool.insert(kw({"People > family"}), {newItem()}); // one name, not a level below People
    pool.entryFor(kw({"People", "family"})).items.insert(newItem()); // known, never loaded
    pool.insert(kw({"Trips"}), {a});
    pool.markDeepLoaded(kw({"Trips"}));

    struct Case
    {
        VirtualPath path;
        bool deep;
        bool loaded;
    };
    const Case cases[] = {
        {kw({"People"}), false, true},       {kw({"People"}), true, false},   {kw({"People", "family"}), false, false},
        {kw({"Trips", "Rome"}), true, true}, {kw({"Nowhere"}), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool.isLoaded(c.path, c.deep), c.loaded) << c.path.toString().toStdString();

    EXPECT_TRUE(pool.collect(groups, kw({"People"}), true));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first.toString(), QStringLiteral("kywd:||People|"));
    EXPECT_EQ(groups[1].first.toString(), QStringLiteral("kywd:||People|family|"));
    EXPECT_EQ(groups[1].second.size(), 1);
    EXPECT_TRUE(pool.collectLoaded(groups, kw({"People"}), true));
    EXPECT_EQ(groups.size(), 1);
    EXPECT_TRUE(pool.collectLoaded(groups, kw({"People", "family"}), false));
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_FALSE(pool.collect(groups, kw({"Trips", "Rome"}), false)); // absent under a deep-loaded key
    EXPECT_TRUE(groups.isEmpty());
    EXPECT_FALSE(pool.collectFolders(folders, kw({"People"}), false));
    EXPECT_EQ(folders, QSet<QString>({"/a/"}));
}

TEST(VirtualPathKeyOrderedPoolTest, GroupsListOriginalsBeforeCopiesAndReportTwins)
{
    VirtualPathKeyOrderedPool pool;
    const auto item = [](const char* folder, const char* name) {
        return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                           MediaFile(QString::fromLatin1(folder), name)));
    };
    const MediaItem original = item("/b/", "x.jpg");
    const MediaItem copy = original.makeVirtualCopy(VirtualFileId());
    ASSERT_EQ(copy.virtualFileId().components().size(), 2);
    const MediaItem img10 = item("/a/", "img10.jpg");
    const MediaItem img9 = item("/a/", "img9.jpg");
    const MediaItem twin = item("/b/", "x.jpg");

    ItemSet set;
    for (const MediaItem& m : {copy, original, img10, img9})
        set.insert(m);
    VirtualPathKeyOrderedPool::PathItems out;
    pool.insertOrdered(kw({"K"}), set, out);
    ASSERT_EQ(out.size(), 1);
    const MediaList& sorted = out[0].second;
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_TRUE(sorted[0].sameData(img9));
    EXPECT_TRUE(sorted[1].sameData(img10));
    EXPECT_TRUE(sorted[2].sameData(original));
    EXPECT_TRUE(sorted[3].sameData(copy));
    EXPECT_FALSE(pool.hasError());

    set.insert(twin);
    out.clear();
    pool.insertOrdered(kw({"K"}), set, out);
    EXPECT_EQ(out[0].second.size(), 4);
    EXPECT_EQ(pool.lastError(),
              QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: /b/x.jpg."));

    out.clear();
    pool.insertOrdered(kw({"Empty"}), ItemSet(), out);
    ASSERT_EQ(out.size(), 1); // an empty key still has its group
}
