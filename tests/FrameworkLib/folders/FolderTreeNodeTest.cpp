#include <gtest/gtest.h>

#include <memory>

#include "FrameworkLib/folders/FolderTreeNode.h"
#include "FrameworkLib/folders/FolderWritability.h"
#include "FrameworkLib/folders/VolumeInfo.h"

namespace {

// A root with one volume on which tests hang root folders.
struct Tree
{
    Tree()
    {
        root.insertChild(0, std::make_unique<FolderTreeNode>(&volume, &root));
        location = root.child(0);
    }
    FolderTreeNode* add(FolderTreeNode* parent, const QString& name)
    {
        const int row = parent->insertionRow(name);
        parent->insertChild(row, std::make_unique<FolderTreeNode>(name, parent));
        return parent->child(row);
    }
    VolumeInfo volume{QStringLiteral("/")};
    FolderTreeNode root{false};
    FolderTreeNode* location = nullptr;
};

QStringList names(const FolderTreeNode* n)
{
    QStringList out;
    for (int i = 0; i < n->childCount(); ++i)
        out << n->child(i)->name();
    return out;
}

TEST(FolderTreeNodeTest, KindsAndPaths)
{
    Tree t;
    FolderTreeNode* top = t.add(t.location, QStringLiteral("/"));
    FolderTreeNode* sub = t.add(top, QStringLiteral("Sub"));
    FolderTreeNode* photos = t.add(t.location, QStringLiteral("/Volumes/Disk/Photos"));
    FolderTreeNode* year = t.add(photos, QStringLiteral("2019"));

    EXPECT_EQ(t.root.kind(), FolderTreeNode::Root);
    EXPECT_EQ(t.location->kind(), FolderTreeNode::Location);
    EXPECT_EQ(top->kind(), FolderTreeNode::RootFolder);
    EXPECT_EQ(sub->kind(), FolderTreeNode::Subfolder);
    EXPECT_FALSE(t.location->isScannable());

    EXPECT_EQ(t.location->path(), QStringLiteral("/"));
    EXPECT_EQ(top->path(), QStringLiteral("/"));
    EXPECT_EQ(sub->path(), QStringLiteral("/Sub"));
    EXPECT_EQ(year->path(QStringLiteral("Trip")), QStringLiteral("/Volumes/Disk/Photos/2019/Trip"));

    FolderTreeNode header(VirtualPath(VirtualPath::CollectionScheme, QStringList()), &t.root);
    EXPECT_EQ(header.kind(), FolderTreeNode::Collection);
    EXPECT_EQ(header.name(), QStringLiteral("Collections"));
    FolderTreeNode smart(VirtualPath(QStringLiteral("coll:||default;?:/|")), &header);
    EXPECT_EQ(smart.kind(), FolderTreeNode::SmartCollection);
    EXPECT_EQ(smart.path(QStringLiteral("ignored")), QStringLiteral("coll:||default;?:/|"));
}

TEST(FolderTreeNodeTest, ChildByNameIsExactAmongCaseTwins)
{
    Tree t;
    FolderTreeNode* top = t.add(t.location, QStringLiteral("/ph"));
    FolderTreeNode* upper = t.add(top, QStringLiteral("Photos"));
    t.add(top, QStringLiteral("a10"));
    t.add(top, QStringLiteral("a9"));
    EXPECT_EQ(names(top), (QStringList{"a9", "a10", "Photos"}));

    // Alone, a name that differs in case is still found when case is ignored, never when not.
    EXPECT_EQ(top->childByName(QStringLiteral("photos")), upper);
    EXPECT_EQ(top->childByName(QStringLiteral("photos"), Qt::CaseSensitive), nullptr);

    FolderTreeNode* lower = t.add(top, QStringLiteral("photos"));
    EXPECT_EQ(top->childCount(), 4);
    for (Qt::CaseSensitivity cs : {Qt::CaseInsensitive, Qt::CaseSensitive}) {
        EXPECT_EQ(top->childByName(QStringLiteral("Photos"), cs), upper);
        EXPECT_EQ(top->childByName(QStringLiteral("photos"), cs), lower);
    }
    // A case twin goes before the name it equals ignoring case.
    EXPECT_EQ(names(top), (QStringList{"a9", "a10", "photos", "Photos"}));

    // The root's rows are in insertion order and searched one by one.
    FolderTreeNode root(false);
    for (const char* n : {"z", "B", "b"})
        root.insertChild(root.childCount(), std::make_unique<FolderTreeNode>(QString::fromLatin1(n), &root));
    EXPECT_EQ(root.childByName(QStringLiteral("b")), root.child(2));
    EXPECT_EQ(root.childByName(QStringLiteral("Z")), root.child(0));
    EXPECT_EQ(root.findByFragments({}), &root);
}

TEST(FolderTreeNodeTest, CoversPathComparesTheExactFolderText)
{
    struct Case
    {
        const char* folder;
        const char* path;
        bool covered;
    };
    const Case cases[] = {
        {"/ph/Raw", "/ph/Raw/x", true},
        {"/ph/Raw/", "/ph/Raw", true},
        {"/ph/Raw", "/ph/raw/x", false},
        {"/ph/Ra", "/ph/Raw", false},
        {"/", "/anything", true},
        {"", "", true},
        {"", "/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.path);
        FolderTreeNode n(QString::fromUtf8(c.folder), nullptr);
        EXPECT_EQ(n.coversPath(QString::fromUtf8(c.path)), c.covered);
    }
}

TEST(FolderTreeNodeTest, ScanFreshness)
{
    Tree t;
    FolderTreeNode* top = t.add(t.location, QStringLiteral("/p"));
    FolderTreeNode* child = t.add(top, QStringLiteral("c"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(top->needsScan(0));
    top->markScanned(now.addSecs(-4));
    EXPECT_FALSE(top->needsScan(0));
    EXPECT_TRUE(top->needsScan(1)); // the child was never scanned
    child->markScanned(now);
    EXPECT_FALSE(top->needsScan(1));
    top->markScanned(now.addSecs(-6));
    EXPECT_TRUE(top->needsScan(0));
    EXPECT_FALSE(t.location->needsScan(1));

    // Clearing stops at a node that is already cleared.
    FolderTreeNode* other = t.add(t.location, QStringLiteral("/q"));
    FolderTreeNode* otherChild = t.add(other, QStringLiteral("c"));
    otherChild->markScanned(now);
    other->clearScanTimes();
    EXPECT_FALSE(otherChild->lastScanned().isNull());
    top->clearScanTimes();
    EXPECT_TRUE(top->lastScanned().isNull());
    EXPECT_TRUE(child->lastScanned().isNull());
}

TEST(FolderTreeNodeTest, CanDrop)
{
    Tree t;
    FolderTreeNode* folder = t.add(t.location, QStringLiteral("/f"));
    FolderTreeNode* sub = t.add(folder, QStringLiteral("s"));
    FolderTreeNode header(VirtualPath(VirtualPath::CollectionScheme, QStringList()), &t.root);
    FolderTreeNode coll(VirtualPath(VirtualPath::CollectionScheme, QStringList{"A"}), &header);
    FolderTreeNode smart(VirtualPath(QStringLiteral("coll:||default;?:/|")), &header);
    struct Case
    {
        const FolderTreeNode* source;
        int action;
        const FolderTreeNode* target;
        bool ok;
    };
    const Case cases[] = {
        {sub, 1, folder, true},    {sub, 0, t.location, true}, {sub, 2, folder, false},   {sub, 1, nullptr, false},
        {sub, 1, &coll, false},    {&coll, 1, folder, false},  {&coll, 0, &header, true}, {&smart, 1, &coll, true},
        {&coll, 1, &smart, false}, {sub, 1, &smart, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].source->canDrop(cases[i].action, cases[i].target), cases[i].ok);
    }
}

TEST(FolderTreeNodeTest, RemovingASubtreeLeavesTheSiblings)
{
    Tree t;
    FolderTreeNode* top = t.add(t.location, QStringLiteral("/p"));
    for (const char* n : {"a", "b", "c"})
        t.add(top, QString::fromLatin1(n));
    FolderTreeNode* b = top->child(1);
    t.add(t.add(b, QStringLiteral("x")), QStringLiteral("y"));
    b->child(0)->child(0)->setDeletePending(true);
    EXPECT_TRUE(top->isDeletePending(true));
    EXPECT_FALSE(top->isDeletePending());

    std::unique_ptr<FolderTreeNode> taken = top->takeChild(1);
    EXPECT_EQ(taken->parent(), nullptr);
    EXPECT_EQ(names(top), (QStringList{"a", "c"}));
    taken.reset();
    top->removeChild(0);
    EXPECT_EQ(names(top), QStringList{"c"});
    EXPECT_EQ(top->child(0)->row(), 0);
}

TEST(FolderTreeNodeTest, WritabilityIsAskedOncePerScan)
{
    int asked = 0;
    setFolderWritabilityCheck([&asked](const QString&) {
        ++asked;
        return true;
    });
    Tree t;
    FolderTreeNode* top = t.add(t.location, QStringLiteral("/p"));
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(top->isWritable());
    EXPECT_EQ(asked, 1);
    top->markScanned(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(top->isWritable());
    EXPECT_EQ(asked, 2);

    // An unready volume disables its folders without asking the file system.
    t.volume.setReady(false);
    top->markScanned(QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(top->isWritable());
    EXPECT_FALSE(t.location->isWritable());
    EXPECT_EQ(asked, 2);
    t.volume.setReady(true);
    t.volume.setReadOnly(true);
    EXPECT_FALSE(t.location->isWritable());
    setFolderWritabilityCheck({});
}

} // namespace
