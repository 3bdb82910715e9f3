#include <gtest/gtest.h>

#include "FrameworkLib/mediapool/PoolTypes.h"
#include "FrameworkLib/virtualpaths/UniPath.h"

TEST(PoolTypes, ExtractExtTakesTheLastDotOnward)
{
    struct Case
    {
        const char* name;
        const char* ext;
    } cases[] = {{"abcdef.xyz", ".xyz"}, {"abcdef", ""}, {"a.tar.gz", ".gz"}, {"trailing.", "."}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(extractExt(QString::fromUtf8(c.name)), QString::fromUtf8(c.ext)) << c.name;
}

TEST(PoolTypes, UniPathKindFollowsTheScheme)
{
    struct Case
    {
        const char* text;
        int kind;
        const char* folder;
    } cases[] = {
        {"fldr:|||home|me|", UniPath::Folder, "/home/me/"},
        {"kywd:||People|", UniPath::Virtual, ""},
        {"coll:||Trips|", UniPath::Virtual, ""},
    };
    for (const Case& c : cases) {
        const VirtualPath path(QString::fromUtf8(c.text));
        const UniPath u(path, true);
        EXPECT_EQ(u.kind(), c.kind) << c.text;
        EXPECT_EQ(u.folder().toString(), QString::fromUtf8(c.folder)) << c.text;
        EXPECT_TRUE(u.recursive());
        if (c.kind == UniPath::Folder)
            EXPECT_TRUE(u.virtualPath().isEmpty()) << c.text;
        else
            EXPECT_EQ(u.virtualPath(), path) << c.text;
    }
    const UniPath none;
    EXPECT_EQ(none.kind(), UniPath::NoPath);
    EXPECT_TRUE(none.folder().isEmpty());
    EXPECT_TRUE(none.virtualPath().isEmpty());
}

TEST(PoolTypes, VirtualMediaItemSplitsMasterAndCopies)
{
    const VirtualMediaItem empty{MediaList()};
    EXPECT_EQ(empty.master.type(), MediaItem::NullItemType);
    EXPECT_TRUE(empty.master.id().isNull());
    EXPECT_TRUE(empty.copies.isEmpty());
}
