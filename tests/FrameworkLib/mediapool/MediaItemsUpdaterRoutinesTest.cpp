#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemHandler.h"
#include "FrameworkLib/mediapool/MediaItemsUpdaterPrivate.h"
#include "PoolTestSupport.h"

namespace {

using P = MediaItemPropertyID;

MediaFile fileOf(const QString& folder, const QString& name, int hash = 1, qint64 size = 100)
{
    MediaFileInfo info(FilePathString(folder, name), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
                       QUuid(quint32(hash), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), size);
    return MediaFile(info, MediaFileSidecar());
}

MediaItem itemOf(const MediaFile& file)
{
    return MediaItem(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), file));
}

// Writes every notification it hears, with what the item shows at that moment.
class Listener : public MediaItemHandler<MediaItemHandlerMode::Listen>
{
public:
    explicit Listener(QStringList& log) : log_(log) {}
    ~Listener() override { stopListening(); }

    void poolItemsEvent(int sender, const QList<MediaItem>& items, int kind) override
    {
        log_ << QStringLiteral("items %1 kind %2 from %3").arg(items.size()).arg(kind).arg(sender);
    }
    void itemsPropertyAboutToChange(int, const QList<MediaItem>& items, MediaItemPropertyID id,
                                    const QVariant&) override
    {
        log_ << "about " + MediaItemProperties::idText(id) + " " + items.first().filePath().filePath();
    }
    void itemsChanged(int, const QList<MediaItem>& items) override
    {
        log_ << "changed " + items.first().filePath().filePath();
    }
    void itemMediaFileAboutToChange(int, const MediaItem&, const MediaFile&,
                                    const QVector<MediaItemPropertyID>& ids) override
    {
        QStringList names;
        for (MediaItemPropertyID id : ids)
            names << MediaItemProperties::idText(id);
        log_ << "file " + names.join(',');
    }
    void itemPropertiesAboutToChange(int, const MediaItem&, const QVector<MediaItemPropertyID>& ids,
                                     const QVector<QVariant>&) override
    {
        log_ << QStringLiteral("properties %1").arg(ids.size());
    }
    void itemPropertyAboutToChange(int, const MediaItem&, MediaItemPropertyID id, const QVariant&) override
    {
        log_ << "property " + MediaItemProperties::idText(id);
    }
    void itemChanged(int, const MediaItem&) override { log_ << "item changed"; }

private:
    QStringList& log_;
};

// Plays the pool's callbacks: records each do signal and answers the preparing ones.
struct RoutinesTest : ::testing::Test
{
    RoutinesTest()
    {
        using U = MediaItemsUpdaterPrivate;
        auto* u = &updater;
        QObject::connect(u, &U::doPrepareDeleteFile, [this](FilePathString p, MediaList& mis) {
            log << "prepare " + p.filePath();
            mis = held;
        });
        QObject::connect(u, &U::doFileAboutToBeDeleted, [this](FilePathString) { log << "about to delete"; });
        QObject::connect(u, &U::doFileDeleted, [this](FilePathString) { log << "deleted"; });
        QObject::connect(u, &U::doPrepareDeleteFolder, [this](FolderString f, FolderStringList, bool, bool& empty) {
            log << "prepare " + f.toString();
            empty = held.isEmpty();
        });
        QObject::connect(u, &U::doFolderAboutToBeDeleted, [this](FolderString, FolderStringList, bool, MediaList& mis) {
            log << "about to delete";
            mis = held;
        });
        QObject::connect(u, &U::doFolderDeleted, [this](FolderString, bool) { log << "deleted"; });
        QObject::connect(u, &U::doPrepareMediaItemsFilePath, [this](FilePathString, FilePathString, MediaList& mis) {
            log << "prepare";
            mis = held;
        });
        QObject::connect(u, &U::doMediaItemsFilePathAboutToChange, [this](FilePathString, FilePathString) {
            log << "about to move " + held.first().filePath().filePath();
        });
        QObject::connect(u, &U::doMediaItemsFilePathChanged,
                         [this](FilePathString) { log << "moved " + held.first().filePath().filePath(); });
        QObject::connect(u, &U::doPrepareMediaItemsPath, [this](FolderString, FolderString, MediaList& mis) {
            log << "prepare";
            mis = held;
        });
        QObject::connect(u, &U::doMediaItemsPathAboutToChange, [this](FolderString, FolderString) {
            log << "about to move " + held.first().filePath().filePath();
        });
        QObject::connect(u, &U::doMediaItemsPathChanged,
                         [this](FolderString) { log << "moved " + held.first().filePath().filePath(); });
    }

    MediaItemsUpdaterPrivate updater;
    QStringList log;
    MediaList held; // what the pool holds for the path asked about
    Listener listener{log};
};

} // namespace

TEST_F(RoutinesTest, DeletionsRunTheirStepsThenAnnounceTheItemsOnce)
{
    const MediaItem a = itemOf(fileOf("/d/", "1.jpg"));
    const MediaItem other = itemOf(fileOf("/elsewhere/", "x.jpg"));
    // Another thread's announcement in the making must neither leak into ours nor be lost.
    updater.collectedItems = {other};
    updater.collectedKind = 2;

    updater.deleteFile(FilePathString("/d/", "gone.jpg"));
    updater.deleteFolder(FolderString("/empty/"), {}, false);
    EXPECT_EQ(log, QStringList({"prepare /d/gone.jpg", "prepare /empty/"}));

    held = {a, a.createVirtualCopy()};
    log.clear();
    updater.deleteFile(FilePathString("/d/", "1.jpg"));
    updater.deleteFolder(FolderString("/d/"), {}, true);
    const QStringList once{"about to delete", "deleted", "items 2 kind 1 from 1"};
    EXPECT_EQ(log, QStringList({"prepare /d/1.jpg"}) + once + QStringList({"prepare /d/"}) + once);
    ASSERT_EQ(updater.collectedItems.size(), 1);
    EXPECT_TRUE(updater.collectedItems[0].sameData(other));
    EXPECT_EQ(updater.collectedKind, 2);
}

TEST_F(RoutinesTest, PathChangesAnnounceBeforeAndAfterTheItemsChange)
{
    const MediaItem a = itemOf(fileOf("/from/", "1.jpg"));
    const MediaItem copy = a.createVirtualCopy();
    held = {a, copy};
    updater.changeMediaItemsFilePath(FilePathString("/from/", "1.jpg"), FilePathString("/to/", "2.jpg"));
    EXPECT_EQ(log,
              QStringList({"prepare", "about exig /from/1.jpg", "about to move /from/1.jpg", "moved /to/2.jpg",
                           "changed /to/2.jpg"}));
    EXPECT_EQ(copy.filePath().filePath(), QStringLiteral("/to/2.jpg"));
    EXPECT_EQ(copy.virtualFilePath().filePath.filePath(), QStringLiteral("/to/2.jpg"));
    EXPECT_EQ(copy.mediaFile().fileName().toString(), QStringLiteral("2.jpg"));

    log.clear();
    updater.changeMediaItemsFolder(FolderString("/to/"), FolderString("/To/"));
    EXPECT_EQ(log,
              QStringList({"prepare", "about exih /to/2.jpg", "about to move /to/2.jpg", "moved /To/2.jpg",
                           "changed /To/2.jpg"}));
    EXPECT_EQ(a.virtualFilePath().filePath.folder, QStringLiteral("/To/"));

    held.clear();
    log.clear();
    updater.changeMediaItemsFolder(FolderString("/x/"), FolderString("/y/"));
    EXPECT_EQ(log, QStringList({"prepare"}));
}

TEST_F(RoutinesTest, ReplaceMediaFileAnnouncesWhatChanged)
{
    struct Case
    {
        const char* name;
        MediaFile file;
        const char* expected; // the notifications, "" for none
    };
    const Case cases[] = {
        {"same file", fileOf("/p/", "IMG.jpg"), ""},
        {"letter case of the name", fileOf("/p/", "img.JPG"), "file exif|item changed"},
        {"letter case of the folder", fileOf("/P/", "IMG.jpg"), "file exih|item changed"},
        {"new content and size", fileOf("/p/", "IMG.jpg", 2, 200), "file exix,exiu|item changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem item = itemOf(fileOf("/p/", "IMG.jpg"));
        log.clear();
        updater.replaceMediaFile(item, c.file);
        EXPECT_EQ(log.join('|'), QString(c.expected));
        EXPECT_TRUE(item.mediaFile().sharesRecordWith(c.file));
        EXPECT_EQ(item.virtualFilePath().filePath.filePath(), c.file.filePath().filePath());
    }
}

TEST_F(RoutinesTest, CopyItemPropertiesNotifiesOnlyWhatDiffers)
{
    const MediaItem src = itemOf(fileOf("/c/", "src.jpg"));
    src.data()->edit.starRating = 4;
    src.data()->edit.name = QStringLiteral("kept");
    const MediaItem dst = src.cloneIdentity();
    dst.data()->edit.starRating = 1;
    src.data()->mediaFile.sidecarForWrite().sidecarLastModified = QDateTime(QDate(2026, 2, 3), QTime(4, 5), Qt::UTC);

    updater.updateItemFromItem(dst, src, false);
    EXPECT_EQ(log, QStringList({"properties 2", "item changed", "property 0x65786982", "item changed"}));
    EXPECT_EQ(dst.starRating(), 4);
    EXPECT_EQ(dst.mediaFile().sidecarLastModified(), src.mediaFile().sidecarLastModified());
    EXPECT_EQ(dst.filePath().fileName, QStringLiteral("src.jpg"));

    const MediaItem other = itemOf(fileOf("/c/", "other.jpg", 7));
    log.clear();
    updater.copyItemProperty(other, src, P::MPR_StarRating);
    updater.copyItemProperty(other, src, P::MPR_StarRating);
    EXPECT_EQ(log, QStringList({"property 0x65786982", "item changed"}));
}

TEST_F(RoutinesTest, SidecarTimesAreSetOnOwnCopiesWithoutNotice)
{
    const MediaItem a = itemOf(fileOf("/s/", "1.jpg"));
    const MediaItem copy = a.createVirtualCopy();
    ASSERT_TRUE(copy.mediaFile().sharesRecordWith(a.mediaFile()));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC);
    updater.setItemsSidecarTime({a, copy}, when);
    EXPECT_FALSE(copy.mediaFile().sharesRecordWith(a.mediaFile()));
    EXPECT_EQ(a.mediaFile().sidecarLastModified(), when);
    EXPECT_EQ(copy.mediaFile().sidecarLastModified(), when);
    EXPECT_TRUE(log.isEmpty());
}
