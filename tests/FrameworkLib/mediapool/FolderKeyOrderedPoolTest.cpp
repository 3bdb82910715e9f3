#include <gtest/gtest.h>

#include <random>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/mediapool/FolderKeyOrderedPool.h"
#include "FrameworkLib/mediapool/PropertyFilters.h"

namespace {

FolderString F(const char* folder)
{
    return FolderString(QString::fromUtf8(folder));
}

MediaItem itemAt(const char* folder, const char* name, bool deleted = false)
{
    MediaFile file(QString::fromUtf8(folder), QString::fromUtf8(name));
    file.infoForWrite().hash = QUuid::createUuid();
    MediaItem item(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), file));
    item.edit().deleted = deleted;
    return item;
}

QStringList namesOf(const MediaList& items)
{
    QStringList names;
    for (const MediaItem& item : items)
        names << item.filePath().filePath();
    return names;
}

QStringList keysOf(const QList<FolderString>& keys)
{
    QStringList texts;
    for (const FolderString& k : keys)
        texts << k.toString();
    return texts;
}

LoadState stateOf(const FolderKeyOrderedPool& pool, const char* key)
{
    const FolderKeyEntry* e = pool.entry(F(key));
    return e ? e->state : LoadState(-1);
}

} // namespace

TEST(FolderKeyOrderedPoolTest, ParentFolderEndsAtTheRoot)
{
    const char* const cases[][2] = {{"/a/b/", "/a/"}, {"/a/", "/"}, {"/", ""}, {"", ""}, {"a/", ""}, {"/a/b", "/a/"}};
    for (const auto& c : cases)
        EXPECT_EQ(parentFolder(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

TEST(FolderKeyOrderedPoolTest, LoadFillsAnEmptyKeyOnce)
{
    FolderKeyOrderedPool pool;
    const MediaItem live = itemAt("/a/", "1.jpg");
    const MediaItem gone = itemAt("/a/", "1.jpg", true);
    const MediaItem other = itemAt("/a/", "2.jpg");
    MediaList loaded;
    ASSERT_TRUE(pool.load(F("/a/"), {live, gone, other}, loaded));
    EXPECT_FALSE(pool.hasError());
    EXPECT_EQ(stateOf(pool, "/a/"), LoadState::Loaded);
    EXPECT_EQ(stateOf(pool, "/"), LoadState::NotLoaded);
    EXPECT_EQ(namesOf(loaded), QStringList({"/a/1.jpg", "/a/2.jpg"}));
    const FolderKeyEntry& e = *pool.entry(F("/a/"));
    EXPECT_EQ(e.files.size(), 2); // the file of the live and the deleted item is listed once
    EXPECT_TRUE(pool.isTrashed(gone.filePath(), gone.hash()));
    EXPECT_TRUE(pool.isFileTrashed(gone.filePath(), gone.hash()));
    EXPECT_FALSE(pool.isTrashed(live.filePath(), live.hash()));

    EXPECT_FALSE(pool.load(F("/a/"), {other}, loaded));
    EXPECT_TRUE(loaded.isEmpty());
    QString error;
    EXPECT_TRUE(pool.takeError(&error));
    EXPECT_EQ(error, QStringLiteral("FolderKeyOrderedPool::load: Key /a/ already loaded."));
    EXPECT_FALSE(pool.hasError());
}

TEST(FolderKeyOrderedPoolTest, BranchesUnderADeepLoadedRoot)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/r/"), LoadState::DeepLoaded);
    MediaList loaded;
    EXPECT_TRUE(pool.load(F("/r/x/y/"), {itemAt("/r/x/y/", "1.jpg")}, loaded));
    EXPECT_EQ(stateOf(pool, "/r/x/y/"), LoadState::Loaded);
    EXPECT_EQ(stateOf(pool, "/r/x/"), LoadState::NotLoaded);
    EXPECT_EQ(
        pool.lastError(),
        QStringLiteral("addBranchFor: Folder /r/x/y/ has root /r/ which is DeepLoaded but useRootState is false"));

    FolderKeyOrderedPool other;
    other.addKey(F("/r/"), LoadState::DeepLoaded);
    other.addKey(F("/r/x/y/"), LoadState::DeepLoaded);
    EXPECT_EQ(stateOf(other, "/r/x/"), LoadState::DeepLoaded);
    EXPECT_FALSE(other.hasError());

    // The root's state is that of the nearest ancestor, never the key's own.
    other.addKey(F("/"), LoadState::Loaded);
    EXPECT_EQ(other.rootState(F("/")).state, LoadState::NotLoaded);
    EXPECT_EQ(other.rootState(F("/r/x/z/")).state, LoadState::DeepLoaded);
}

TEST(FolderKeyOrderedPoolTest, SubtreeStateWithoutRootOrWithAGap)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/a/"), LoadState::Loaded);
    pool.setSubtreeState(F("/b/"), LoadState::DeepLoaded);
    EXPECT_EQ(pool.lastError(), QStringLiteral("FolderKeyOrderedPool::setSubtreeState: Failed to find root key /b/."));

    FolderKeyOrderedPool gap;
    gap.addKey(F("/b/c/"), LoadState::NotLoaded);
    gap.addKey(F("/d/"), LoadState::NotLoaded);
    gap.setSubtreeState(F("/b/"), LoadState::DeepLoaded);
    EXPECT_EQ(stateOf(gap, "/b/c/"), LoadState::DeepLoaded);
    EXPECT_EQ(stateOf(gap, "/d/"), LoadState::NotLoaded);
    EXPECT_FALSE(gap.hasError());
}

TEST(FolderKeyOrderedPoolTest, CaseVariantFoldersStayApartInEveryWalk)
{
    FolderKeyOrderedPool pool;
    MediaList loaded;
    for (const char* key : {"/Photos/", "/photos/", "/Photos/a/", "/photos/a/", "/Photos/b/"}) {
        ASSERT_TRUE(pool.load(F(key), {itemAt(key, "1.jpg")}, loaded)) << key;
        pool.takeError(nullptr);
    }
    pool.setSubtreeState(F("/Photos/"), LoadState::DeepLoaded);
    EXPECT_EQ(stateOf(pool, "/photos/a/"), LoadState::Loaded);
    EXPECT_EQ(stateOf(pool, "/Photos/b/"), LoadState::DeepLoaded);

    MediaList items;
    EXPECT_FALSE(pool.itemsOf(items, F("/Photos/"), true));
    EXPECT_EQ(namesOf(items), QStringList({"/Photos/1.jpg", "/Photos/a/1.jpg", "/Photos/b/1.jpg"}));
    EXPECT_TRUE(pool.itemsOf(items, F("/photos/"), true));
    EXPECT_EQ(namesOf(items), QStringList({"/photos/1.jpg", "/photos/a/1.jpg"}));
    EXPECT_EQ(keysOf(pool.subtreeKeys(F("/photos/"), true)), QStringList({"/photos/", "/photos/a/"}));
    FolderStringList withFiles;
    pool.folderKeysWithFiles(withFiles, F("/Photos/"));
    EXPECT_EQ(withFiles.size(), 3);
    bool needsLoad = false;
    EXPECT_TRUE(pool.hasNoItems(F("/photos/"), {F("/photos/")}, true, &needsLoad));
    EXPECT_TRUE(needsLoad);
    EXPECT_FALSE(pool.hasNoItems(F("/photos/"), {F("/Photos/")}, true, &needsLoad));

    const OrderedMediaCollection c = pool.pathCollection(F("/photos/"), true);
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.keys().size(), 2);
}

TEST(FolderKeyOrderedPoolTest, LookupsAndTheirNeedsLoad)
{
    FolderKeyOrderedPool pool;
    MediaList items;
    MediaFile file;
    EXPECT_TRUE(pool.itemsOf(items, F("/a/"), false)); // no keys at all
    bool needsLoad = false;
    EXPECT_TRUE(pool.hasNoItems(F("/a/"), {}, false, &needsLoad));

    pool.addKey(F("/d/"), LoadState::DeepLoaded);
    EXPECT_FALSE(pool.itemsOf(items, F("/d/absent/"), true));
    EXPECT_FALSE(pool.findFile(file, FilePathString(QStringLiteral("/d/absent/"), QStringLiteral("x.jpg"))));
    EXPECT_TRUE(pool.itemsOf(items, F("/e/"), false));

    const MediaItem master = itemAt("/a/", "b.jpg");
    const MediaItem copy = master.createVirtualCopy();
    const MediaItem upper = itemAt("/a/", "B.jpg");
    MediaList list{upper, master, copy};
    std::sort(list.begin(), list.end(), &FolderKeyOrderedPool::itemLess);
    ASSERT_TRUE(pool.load(F("/a/"), list, items));
    EXPECT_FALSE(pool.itemsOfFile(items, FilePathString(QStringLiteral("/a/"), QStringLiteral("b.jpg"))));
    EXPECT_EQ(items.size(), 2);
    EXPECT_TRUE(items.at(0).isMaster());
    EXPECT_FALSE(pool.findFile(file, FilePathString(QStringLiteral("/a/"), QStringLiteral("B.jpg"))));
    EXPECT_TRUE(file.sharesRecordWith(upper.mediaFile()));
    MediaItem found;
    EXPECT_FALSE(pool.findItem(found, copy.virtualFilePath()));
    EXPECT_TRUE(found.sameData(copy));
    EXPECT_FALSE(pool.findItem(found, itemAt("/a/", "c.jpg").virtualFilePath()));
    EXPECT_EQ(found.type(), MediaItem::NullItemType);
    EXPECT_TRUE(pool.isLoaded(master, false));
    EXPECT_FALSE(pool.isLoaded(master, true));

    const auto filtered = pool.filteredPathCollection(F("/a/"), false);
    EXPECT_FALSE(filtered.needsLoad);
    EXPECT_EQ(filtered.collection.count(), 3);
    EXPECT_NE(dynamic_cast<const PathPropertyFilter*>(
                  filtered.collection.keySetup().filters.value(MediaItemPropertyID::MPR_Path).get()),
              nullptr);
}

TEST(FolderKeyOrderedPoolTest, DumpOfOneEmptyKey)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/"), LoadState::NotLoaded);
    QString text;
    QDebug(&text) << pool;
    for (const char* part : {"Keys size =  1", "\"/\"", "\"Not Loaded\"", "Pending Changed:  0", "\"No\"",
                             "MFS: Size =  0", "MIS: Size =  0", "MFS Trash: Size =  0", "MIS Trash: Size =  0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << qPrintable(text);
}

namespace {

MediaFile fileAt(const char* folder, const char* name, bool hashed = true)
{
    MediaFile file(QString::fromUtf8(folder), QString::fromUtf8(name));
    if (hashed)
        file.infoForWrite().hash = QUuid::createUuid();
    return file;
}

QStringList fileNames(const MediaFileList& files)
{
    QStringList names;
    for (const MediaFile& f : files)
        names << f.fileName().toString();
    return names;
}

} // namespace

TEST(FolderKeyOrderedPoolTest, ItemsAddedInAnyOrderKeepItemOrder)
{
    const MediaItem master = itemAt("/a/", "1.jpg");
    const MediaItem copy1 = master.createVirtualCopy();
    const MediaItem copy2 = master.createVirtualCopy();
    const MediaList expected = [&] {
        MediaList l{master, copy1, copy2};
        std::sort(l.begin(), l.end(), &FolderKeyOrderedPool::itemLess);
        return l;
    }();
    ASSERT_TRUE(expected.first().isMaster());
    const MediaList orders[] = {{copy2, master, copy1}, {copy1, copy2, master}, {master, copy2, copy1}};
    for (const MediaList& order : orders) {
        FolderKeyOrderedPool pool;
        pool.addKey(F("/a/"), LoadState::Loaded);
        for (const MediaItem& item : order)
            ASSERT_TRUE(pool.add(item));
        const MediaList& items = pool.entry(F("/a/"))->items;
        ASSERT_EQ(items.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(items.at(i).sameData(expected.at(i)));
        EXPECT_FALSE(pool.add(master));
        EXPECT_EQ(pool.lastError(),
                  QStringLiteral("FolderKeyOrderedPool::__add: Error - item already exists: /a/1.jpg id: /a/1.jpg."));
    }

    FolderKeyOrderedPool pool;
    pool.addKey(F("/a/"), LoadState::Loaded);
    EXPECT_TRUE(pool.add(F("/a/"), MediaList{copy2, master})); // an empty key takes the list as given
    EXPECT_EQ(pool.entry(F("/a/"))->pendingChanged, -2);
    EXPECT_FALSE(pool.add(F("/a/"), MediaList()));
    EXPECT_FALSE(pool.hasError());
    EXPECT_FALSE(pool.add(F("/b/"), MediaList{master}));
    EXPECT_EQ(pool.lastError(), QStringLiteral("FolderKeyOrderedPool::add: Key /b/ was not loaded."));
}

TEST(FolderKeyOrderedPoolTest, ItemTrashDisplacesTheSlot)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/a/"), LoadState::Loaded);
    const MediaItem first = itemAt("/a/", "1.jpg");
    MediaItem again(
        std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), first.mediaFile()));
    const MediaFile unhashed(QStringLiteral("/a/"), QStringLiteral("2.jpg"));
    const MediaItem noHash(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(), unhashed));
    ASSERT_TRUE(pool.insert(MediaList{first}));
    ASSERT_TRUE(pool.insert(MediaList{noHash}));
    MediaList removed;
    EXPECT_TRUE(pool.trash(first.filePath(), removed).isEmpty());
    ASSERT_TRUE(pool.insert(MediaList{again}));
    const int before = pool.entry(F("/a/"))->pendingChanged;
    const MediaList displaced = pool.trash(first.filePath(), removed);
    ASSERT_EQ(displaced.size(), 1);
    EXPECT_TRUE(displaced.first().sameData(first));
    EXPECT_TRUE(removed.first().sameData(again));
    EXPECT_EQ(pool.entry(F("/a/"))->pendingChanged, before - 2);
    EXPECT_TRUE(pool.trash(noHash.filePath(), removed).isEmpty());
    EXPECT_TRUE(pool.entry(F("/a/"))->items.isEmpty());
    EXPECT_FALSE(pool.isTrashed(noHash.filePath(), QUuid()));
    EXPECT_TRUE(pool.trash(noHash.filePath(), removed).isEmpty());
    EXPECT_EQ(pool.lastError(), QStringLiteral("FolderKeyOrderedPool::trash: Failed to remove /a/2.jpg."));
}

TEST(FolderKeyOrderedPoolTest, FileLevelChanges)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/a/"), LoadState::NotLoaded);
    MediaFile removed;
    EXPECT_TRUE(pool.insert(fileAt("/a/", "b.jpg")));
    EXPECT_EQ(pool.entry(F("/a/"))->state, LoadState::DeepLoaded); // promoted

    FolderKeyOrderedPool trashing;
    trashing.addKey(F("/t/"), LoadState::NotLoaded);
    MediaFileList one{fileAt("/t/", "x.jpg")};
    FileTrash none;
    ASSERT_TRUE(trashing.set(F("/t/"), one, none));
    trashing.setSubtreeState(F("/t/"), LoadState::NotLoaded);
    trashing.trash(FilePathString(QStringLiteral("/t/"), QStringLiteral("x.jpg")), removed);
    EXPECT_EQ(trashing.entry(F("/t/"))->state, LoadState::DeepLoaded);
    EXPECT_EQ(trashing.entry(F("/t/"))->pendingChanged, 2);
    MediaFileList more{fileAt("/t/", "y.jpg")};
    EXPECT_FALSE(trashing.set(F("/t/"), more, none)); // only trash, still not empty
    EXPECT_EQ(trashing.lastError(),
              QStringLiteral("FolderKeyOrderedPool::set:Folder /t/ is not empty and cannot be set."));
    MediaFileList nothing;
    EXPECT_TRUE(trashing.set(F("/t/"), nothing, none));

    // Replace checks first: a name the folder lacks leaves the files as they were.
    const MediaFileList before = pool.entry(F("/a/"))->files;
    EXPECT_FALSE(pool.replace(fileAt("/a/", "zzz.jpg"), removed));
    EXPECT_TRUE(pool.lastError().contains(QLatin1String("/a/zzz.jpg")));
    EXPECT_EQ(fileNames(pool.entry(F("/a/"))->files), fileNames(before));
    const MediaFile newer = fileAt("/a/", "b.jpg");
    EXPECT_TRUE(pool.replace(newer, removed));
    EXPECT_TRUE(removed.sharesRecordWith(before.first()));
    EXPECT_TRUE(pool.entry(F("/a/"))->files.first().sharesRecordWith(newer));

    // A batch stops at the first name already held and keeps the files before it, sorted in.
    pool.takeError(nullptr);
    EXPECT_FALSE(pool.add(
        F("/a/"),
        MediaFileList{fileAt("/a/", "d.jpg"), fileAt("/a/", "a.jpg"), fileAt("/a/", "b.jpg"), fileAt("/a/", "c.jpg")}));
    EXPECT_EQ(fileNames(pool.entry(F("/a/"))->files), QStringList({"a.jpg", "b.jpg", "d.jpg"}));
    EXPECT_EQ(pool.lastError(),
              QStringLiteral("FolderKeyOrderedPool::__insert: Error - item already exists: /a/b.jpg."));
    EXPECT_TRUE(pool.add(F("/a/"), MediaFileList{fileAt("/a/", "B.jpg"), fileAt("/a/", "c.jpg")}));
    EXPECT_EQ(fileNames(pool.entry(F("/a/"))->files), QStringList({"a.jpg", "B.jpg", "b.jpg", "c.jpg", "d.jpg"}));

    MediaFile file;
    EXPECT_FALSE(pool.findFile(file, FilePathString(QStringLiteral("/a/"), QStringLiteral("B.jpg"))));
    EXPECT_EQ(file.fileName().toString(), QStringLiteral("B.jpg"));
    EXPECT_EQ(pool.takeFile(FilePathString(QStringLiteral("/a/"), QStringLiteral("b.jpg"))).fileName().toString(),
              QStringLiteral("b.jpg"));
    EXPECT_EQ(fileNames(pool.entry(F("/a/"))->files), QStringList({"a.jpg", "B.jpg", "c.jpg", "d.jpg"}));
}

TEST(FolderKeyOrderedPoolTest, CaseVariantFoldersSurviveSubtreeChanges)
{
    FolderKeyOrderedPool pool;
    for (const char* key : {"/Photos/", "/photos/", "/Photos/a/", "/photos/a/"}) {
        pool.addKey(F(key), LoadState::Loaded);
        ASSERT_TRUE(pool.add(F(key), MediaFileList{fileAt(key, "1.jpg")}));
        ASSERT_TRUE(pool.insert(MediaList{itemAt(key, "1.jpg")}));
    }
    FolderKeyOrderedPool::FolderFiles removedFiles;
    pool.trashSubtree(F("/Photos/"), true, {}, removedFiles);
    ASSERT_EQ(removedFiles.size(), 2);
    EXPECT_EQ(removedFiles.at(1).first.toString(), QStringLiteral("/Photos/a/"));
    FolderKeyOrderedPool::FolderItems removedItems;
    pool.trashSubtree(F("/Photos/"), true, {F("/Photos/a/")}, removedItems);
    EXPECT_EQ(removedItems.size(), 1);
    for (const char* key : {"/photos/", "/photos/a/"}) {
        EXPECT_EQ(pool.entry(F(key))->files.size(), 1) << key;
        EXPECT_EQ(pool.entry(F(key))->items.size(), 1) << key;
    }
    EXPECT_EQ(pool.entry(F("/Photos/a/"))->items.size(), 1); // excluded
    const auto taken = pool.takeSubtreeItems(F("/photos/"), true);
    EXPECT_EQ(taken.size(), 2);
    EXPECT_EQ(pool.entry(F("/Photos/a/"))->items.size(), 1);
    EXPECT_EQ(pool.takeSubtreeFiles(F("/Photos/"), true).size(), 2); // the trashed files
    EXPECT_EQ(pool.entry(F("/photos/a/"))->files.size(), 1);
}

TEST(FolderKeyOrderedPoolTest, DiskCheckComparesWithoutFollowingLinks)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    ASSERT_TRUE(dir.isValid() && outside.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("sub")));
    for (const QString& name : {root + "a.jpg", root + "notes.txt", root + "sub/c.jpg", outside.path() + "/far.jpg"}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("linked")));
    ASSERT_TRUE(QFile::link(outside.path() + "/far.jpg", root + QStringLiteral("link.jpg")));

    FolderKeyOrderedPool pool;
    MediaList loaded;
    const QByteArray rootText = root.toUtf8();
    const QByteArray subText = (root + "sub/").toUtf8();
    ASSERT_TRUE(pool.load(F(rootText.constData()), {itemAt(rootText.constData(), "a.jpg")}, loaded));
    ASSERT_TRUE(pool.load(F(subText.constData()), {itemAt(subText.constData(), "c.jpg")}, loaded));
    pool.takeErrorAndDump();
    EXPECT_FALSE(pool.hasError());
    pool.setSubtreeState(F(rootText.constData()), LoadState::DeepLoaded);
    EXPECT_TRUE(FolderKeyOrderedPool::checkVsFS(pool.diskCheckInput(F(rootText.constData()))).isEmpty());

    {
        QFile extra(root + "sub/new.jpg");
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FolderKeyOrderedPool::checkVsFS(pool.diskCheckInput(F(rootText.constData()))),
              QStringList({"2 files, 3 on disk", root + "sub/new.jpg"}));
    pool.setSubtreeState(F(rootText.constData()), LoadState::NotLoaded);
    EXPECT_EQ(FolderKeyOrderedPool::checkVsFS(pool.diskCheckInput(F(rootText.constData()))),
              QStringList{"needs load: files true, items true"});
}

TEST(FolderKeyOrderedPoolTest, ExcludedSubfoldersDoNotCount)
{
    FolderKeyOrderedPool pool;
    pool.addKey(F("/x/"), LoadState::DeepLoaded);
    pool.addKey(F("/x/y/"), LoadState::DeepLoaded);
    ASSERT_TRUE(pool.insert(MediaList{itemAt("/x/y/", "1.jpg")}));
    bool needsLoad = true;
    EXPECT_TRUE(pool.hasNoItems(F("/x/"), {F("/x/y/")}, true, &needsLoad));
    EXPECT_FALSE(needsLoad);
    EXPECT_FALSE(pool.hasNoItems(F("/x/"), {F("/x/Y/")}, true, &needsLoad));
    EXPECT_TRUE(pool.hasNoItems(F("/x/"), {}, false, &needsLoad));
}

TEST(FolderKeyOrderedPoolTest, SubtreeWalksMatchExactPrefixesOnRandomKeySets)
{
    // Levels that collide in letter case and in natural number order.
    const QStringList levels = {"a", "A", "b", "B", "a2", "a10", "A2", "ab", "b-c"};
    std::mt19937 random(7);
    for (int set = 0; set < 2000; ++set) {
        FolderKeyOrderedPool pool;
        QStringList keys;
        const int count = 1 + int(random() % 12);
        for (int k = 0; k < count; ++k) {
            QString key = QStringLiteral("/");
            const int depth = 1 + int(random() % 3);
            for (int d = 0; d < depth; ++d)
                key += levels.at(int(random() % levels.size())) + QLatin1Char('/');
            keys << key;
            pool.addKey(FolderString(key), LoadState::NotLoaded);
        }
        for (auto it = pool.keyMap().cbegin(); it != pool.keyMap().cend(); ++it) {
            const QString root = it.key().toString();
            QStringList expected;
            for (auto other = pool.keyMap().cbegin(); other != pool.keyMap().cend(); ++other)
                if (other.key().toString().startsWith(root) && other.key().toString() != root)
                    expected << other.key().toString();
            QStringList walked = keysOf(pool.subtreeKeys(it.key(), true));
            ASSERT_FALSE(walked.isEmpty());
            walked.removeFirst();
            ASSERT_EQ(walked, expected) << qPrintable(root) << " in " << qPrintable(keys.join(' '));
        }
    }
}
