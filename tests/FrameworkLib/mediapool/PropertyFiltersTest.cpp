#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediapool/PropertyFilters.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

using P = MediaItemPropertyID;

namespace {

QVariant folderValue(const char* folder)
{
    return QVariant::fromValue(FolderString(QString::fromUtf8(folder)));
}

VirtualPath keyword(const QStringList& levels)
{
    return VirtualPath(VirtualPath::KeywordScheme, levels);
}

QVariant pathsValue(std::initializer_list<VirtualPath> list)
{
    VirtualPaths paths;
    for (const VirtualPath& p : list)
        paths.insert(p);
    return QVariant::fromValue(paths);
}

VirtualPath queryPath(int minStars)
{
    const MediaItemsQuery q(
        {MediaItemsQuery::Term(0x65786982, SearchValue::range(minStars, {}, true, true, false, false))}, 1,
        QStringLiteral("good"));
    return q.toVirtualPath();
}

} // namespace

TEST(PropertyFiltersTest, FolderFilterFollowsPathIdentity)
{
    const FolderString y2019(QStringLiteral("/Pictures/2019/"));
    const PathPropertyFilter flat(y2019, false);
    const PathPropertyFilter deep(y2019, true);
    struct Case
    {
        const char* folder;
        bool flatOut;
        bool deepOut;
    };
    const Case cases[] = {
        {"/Pictures/2019/", false, false},     {"/pictures/2019/", true, true}, // another folder on a case-sensitive
                                                                                // file system
        {"/Pictures/2019/Trip/", true, false}, {"/Pictures/2019x/", true, true}, {"", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flat.isFilteredOut(folderValue(c.folder)), c.flatOut) << c.folder;
        EXPECT_EQ(deep.isFilteredOut(folderValue(c.folder)), c.deepOut) << c.folder;
        EXPECT_EQ(deep.isFilteredOut(QString::fromUtf8(c.folder)), c.deepOut) << c.folder;
    }
    const PathPropertyFilter emptyDeep(FolderString(), true);
    EXPECT_FALSE(emptyDeep.isFilteredOut(folderValue("")));
    EXPECT_TRUE(emptyDeep.isFilteredOut(folderValue("/a/")));

    EXPECT_TRUE(flat.isEqual(PathPropertyFilter(y2019, false)));
    EXPECT_FALSE(flat.isEqual(PathPropertyFilter(FolderString(QStringLiteral("/pictures/2019/")), false)));
    EXPECT_FALSE(flat.isEqual(deep));
    EXPECT_FALSE(deep.isSubsetOf(flat));
    EXPECT_TRUE(flat.isSubsetOf(deep));
    EXPECT_TRUE(PathPropertyFilter(FolderString(QStringLiteral("/Pictures/2019/Trip/")), true).isSubsetOf(deep));
    EXPECT_FALSE(PathPropertyFilter(FolderString(QStringLiteral("/pictures/2019/Trip/")), true).isSubsetOf(deep));
    EXPECT_TRUE(PathPropertyFilter(FolderString(), false).isSubsetOf(emptyDeep));
    EXPECT_FALSE(flat.isSubsetOf(emptyDeep));
}

TEST(PropertyFiltersTest, KeywordFilterComparesNamesWithoutCase)
{
    const VirtualPath animals = keyword({QStringLiteral("Animals")});
    const VirtualPath dogs = keyword({QStringLiteral("animals"), QStringLiteral("dogs")});
    const VirtualPath root = keyword({QStringLiteral("Nature")});
    const VirtualPathPropertyFilter deep(animals, true);
    const VirtualPathPropertyFilter flat(animals, false);
    EXPECT_FALSE(deep.isFilteredOut(pathsValue({animals})));
    EXPECT_FALSE(deep.isFilteredOut(pathsValue({dogs})));
    EXPECT_TRUE(flat.isFilteredOut(pathsValue({dogs})));
    EXPECT_FALSE(flat.isFilteredOut(pathsValue({keyword({QStringLiteral("ANIMALS")})})));
    EXPECT_TRUE(VirtualPathPropertyFilter(dogs, true).isFilteredOut(pathsValue({animals, root})));
    EXPECT_FALSE(deep.isFilteredOut(QVariant::fromValue(dogs)));
    EXPECT_TRUE(flat.isFilteredOut(QVariant::fromValue(dogs)));
    EXPECT_TRUE(deep.isFilteredOut(QVariant()));

    EXPECT_TRUE(flat.isEqual(VirtualPathPropertyFilter(keyword({QStringLiteral("animals")}), false)));
    EXPECT_FALSE(flat.isEqual(deep));
    EXPECT_TRUE(VirtualPathPropertyFilter(dogs, true).isSubsetOf(deep));
    EXPECT_FALSE(deep.isSubsetOf(VirtualPathPropertyFilter(dogs, true)));
    EXPECT_FALSE(deep.isSubsetOf(flat));
}

TEST(PropertyFiltersTest, QueryFilterMatchesItemQueries)
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/a/"), QStringLiteral("b.jpg"));
    item.setProperty(P::MPR_StarRating, 4);
    const DynamicVirtualPathPropertyFilter good(queryPath(3));
    EXPECT_FALSE(good.isFilteredOut(item.property(P::MPR_Query)));
    item.setProperty(P::MPR_StarRating, 2);
    EXPECT_TRUE(good.isFilteredOut(item.property(P::MPR_Query)));
    EXPECT_FALSE(good.isFilteredOut(QVariant::fromValue(queryPath(3))));
    EXPECT_TRUE(good.isFilteredOut(QVariant::fromValue(queryPath(4))));
    EXPECT_TRUE(good.isFilteredOut(3));
    EXPECT_TRUE(good.isEqual(DynamicVirtualPathPropertyFilter(queryPath(3))));
    EXPECT_FALSE(good.isEqual(DynamicVirtualPathPropertyFilter(queryPath(4))));
}

TEST(PropertyFiltersTest, KeysAndFiltersOfPaths)
{
    const VirtualPath folder{FolderString(QStringLiteral("/a/b/"))};
    const VirtualPath collection(VirtualPath::CollectionScheme, QStringList{QStringLiteral("Trips")});
    const VirtualPath query = queryPath(3);

    const UniPath folderPath(folder, true);
    ASSERT_EQ(folderPath.kind(), UniPath::Folder);
    EXPECT_EQ(folderPath.folder().toString(), QStringLiteral("/a/b/"));

    CollectionKey key = keyForPath(P::MPR_Path, folderPath);
    EXPECT_EQ(key.property, P::MPR_Path);
    EXPECT_FALSE(key.value.isValid());
    key = keyForPath(P::MPR_Path, UniPath(collection, false));
    EXPECT_EQ(key.property, P::MPR_VirtualPaths);
    EXPECT_EQ(key.value.value<VirtualPath>(), collection);
    key = keyForPath(P::MPR_Path, UniPath(query, false));
    EXPECT_EQ(key.property, P::MPR_Query);
    key = keyForPath(P::MPR_StarRating, UniPath(query, false));
    EXPECT_EQ(key.property, P::MPR_StarRating);
    EXPECT_FALSE(key.value.isValid());

    CollectionKeySetup setup;
    setPathFilters(setup, folderPath);
    EXPECT_TRUE(setup.filtersChanged);
    const auto* pathFilter = dynamic_cast<const PathPropertyFilter*>(setup.filters.value(P::MPR_Path).get());
    ASSERT_NE(pathFilter, nullptr);
    EXPECT_EQ(pathFilter->folder.toString(), QStringLiteral("/a/b/"));
    EXPECT_TRUE(pathFilter->recursive);
    setPathFilters(setup, UniPath(query, false));
    EXPECT_NE(dynamic_cast<const DynamicVirtualPathPropertyFilter*>(setup.filters.value(P::MPR_Query).get()), nullptr);
    setup.filtersChanged = false;
    setPathFilters(setup, UniPath());
    EXPECT_TRUE(setup.filters.isEmpty());
    EXPECT_FALSE(setup.filtersChanged);

    // The default query's path is empty: its collection is keyed on collections, unfiltered by a query.
    const OrderedMediaCollection empty = collectionForPath(MediaItemsQuery().toVirtualPath(), false);
    EXPECT_EQ(empty.keySetup().keyProperty, P::MPR_VirtualPaths);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_TRUE(empty.keySetup().filters.contains(P::MPR_VirtualPaths));
}
