#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

using P = MediaItemPropertyID;

namespace {

ImageMediaItem testItem(const QString& name = QStringLiteral("test.jpg"))
{
    return ImageMediaItem(QUuid::createUuid(), QStringLiteral("/users/test/pictures"), name);
}

class MediaItemTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

} // namespace

TEST_F(MediaItemTest, NullItemIsItsOwnMaster)
{
    MediaItem null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.type(), 0xffff);
    EXPECT_TRUE(null.isMaster());
    EXPECT_FALSE(null.isVirtualCopy());
    EXPECT_TRUE(QVariant().value<MediaItem>().isNull());
}

TEST_F(MediaItemTest, NewItemFromIdAndFile)
{
    const QUuid id = QUuid::createUuid();
    ImageMediaItem item(id, QStringLiteral("/users/test/pictures"), QStringLiteral("test.jpg"));
    EXPECT_EQ(item.id(), id);
    EXPECT_EQ(item.masterId(), id);
    EXPECT_TRUE(item.isMaster());
    EXPECT_EQ(item.virtualFileId().components(), QVector<qint64>{0});
    EXPECT_EQ(item.filePath().folder, QStringLiteral("/users/test/pictures/"));
    EXPECT_EQ(item.filePath().fileName, QStringLiteral("test.jpg"));
    const MediaFileInfo& info = item.mediaFile().info();
    EXPECT_EQ(info.suffix, QStringLiteral(".jpg"));
    EXPECT_EQ(info.fileSize, -1);
    EXPECT_EQ(info.fileType, 0);
    EXPECT_FALSE(info.lastModified.isValid());
    EXPECT_FALSE(item.mediaFile().sidecarLastModified().isValid());
    EXPECT_EQ(item.mediaFile().sidecar().lastSidecarWord, 1);
    // An image of unknown size is not valid even though nobody marked it so.
    EXPECT_EQ(item.uncroppedDimensions(), QSize(-1, -1));
    EXPECT_EQ(item.dimensions(), QSize(-1, -1));
    EXPECT_FALSE(item.isValid());
    EXPECT_TRUE(item.property(P::MPR_EditedCaptureTime).toDateTime().isNull());
    EXPECT_TRUE(item.property(P::MPR_CaptureTime).toDateTime().isNull());
    EXPECT_DOUBLE_EQ(item.whiteXY().x, 0.3457);
    EXPECT_DOUBLE_EQ(item.whiteXY().y, 0.3585);
}

TEST_F(MediaItemTest, SuffixRule)
{
    struct Case
    {
        const char* name;
        const char* suffix;
    };
    const Case cases[] = {
        {"test.jpg", ".jpg"}, {"archive.tar.gz", ".gz"}, {"IMG_0001.CR2", ".CR2"},
        {"noext", ""},        {".hidden", ".hidden"},    {"ends.", "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaFileInfo::suffixOf(QLatin1String(c.name)), QLatin1String(c.suffix)) << c.name;
}

TEST_F(MediaItemTest, ValidityRule)
{
    ImageMediaItem item = testItem();
    item.setProperty(P::MPR_UncroppedDimensions, QSize(10, 10));
    for (int v : {0, 1})
        EXPECT_TRUE((item.setValidity(v), item.isValid())) << v;
    for (int v : {2, 12, -1})
        EXPECT_FALSE((item.setValidity(v), item.isValid())) << v;
    MediaItem::Data plain(1);
    plain.edit.validity = 1;
    EXPECT_TRUE(plain.isValid());
}

TEST_F(MediaItemTest, DetachedCopyKeepsIdentityAndSharesMaster)
{
    ImageMediaItem item = testItem();
    MediaItem snapshot = item.detachedCopy();
    EXPECT_FALSE(snapshot.sameData(item));
    EXPECT_EQ(snapshot.id(), item.id());
    EXPECT_EQ(snapshot.masterId(), item.masterId());
    EXPECT_EQ(snapshot.virtualFileId(), item.virtualFileId());
    EXPECT_TRUE(snapshot.isDetached());
    EXPECT_FALSE(item.isDetached());
    snapshot.setInCOLORSPACE_CAMERA(true);
    EXPECT_TRUE(item.inCOLORSPACE_CAMERA());
    // The snapshot's edits stay with it.
    ImageMediaItem::setCropAspectRatio(snapshot, QStringLiteral("3:2"));
    EXPECT_NE(item.currentParams().value(paramKey("CrAr")), QVariant(QStringLiteral("3:2")));
}

TEST_F(MediaItemTest, ShallowDetachKeepsHistoryShared)
{
    ImageMediaItem item = testItem();
    std::unique_ptr<MediaItem::Data> clone(item.data()->clone());
    clone->detach(true);
    EXPECT_EQ(clone->detached, 1);
    EXPECT_TRUE(clone->edit.history == item.history());
}

TEST_F(MediaItemTest, CopyAndAssignBetweenKinds)
{
    ImageMediaItem image = testItem();
    image.setProperty(P::MPR_CameraMake, QStringLiteral("Maker"));
    image.setProperty(P::MPR_Title, QStringLiteral("Title"));
    MediaItem::Data plain(0xffff);
    plain.copyEditFields(*image.data());
    EXPECT_EQ(plain.edit.title, QStringLiteral("Title"));

    ImageMediaItem other(QUuid::createUuid(), QStringLiteral("/b"), QStringLiteral("b.nef"));
    other.data()->assignContent(plain); // base parts only: the camera make stays
    EXPECT_EQ(other.cameraMake(), QString());
    EXPECT_EQ(other.property(P::MPR_Title).toString(), QStringLiteral("Title"));

    // assignContent takes the other's record, name and path but keeps its own virtual id.
    ImageMediaItem fresh(QUuid::createUuid(), QStringLiteral("/c"), QStringLiteral("c.nef"));
    MediaItem copy = image.createVirtualCopy();
    const VirtualFileId copyId = copy.virtualFileId();
    copy.data()->assignContent(*fresh.data());
    EXPECT_EQ(copy.virtualFileId(), copyId);
    EXPECT_EQ(copy.filePath().fileName, QStringLiteral("c.nef"));
    EXPECT_EQ(copy.virtualFilePath().filePath.fileName, QStringLiteral("c.nef"));
    EXPECT_TRUE(copy.mediaFile().sharesRecordWith(fresh.mediaFile()));
}

TEST_F(MediaItemTest, AllPropertiesOfNewItem)
{
    ImageMediaItem item = testItem();
    MediaItem::Data& base = *item.data();
    const MediaItemProperties_t common = base.MediaItem::Data::allProperties();
    EXPECT_EQ(common.size(), 16);
    EXPECT_EQ(common.value(P::MPR_StarRating), QVariant(0));
    EXPECT_EQ(common.value(P::MPR_Title).toString(), QString());
    EXPECT_FALSE(common.value(P::MPR_EditTime).toDateTime().isValid());
    EXPECT_EQ(common.value(P::MPR_Path).value<FolderString>().toString(), QStringLiteral("/users/test/pictures/"));
    EXPECT_EQ(common.value(P::MPR_FileName).value<FileNameString>().toString(), QStringLiteral("test.jpg"));
    EXPECT_TRUE(common.value(P::MPR_VirtualPaths).value<VirtualPaths>().isEmpty());
    EXPECT_EQ(common.value(P::MPR_IsVirtualCopy), QVariant(false));
    EXPECT_EQ(common.value(P::MPR_HasEdits), QVariant(MediaParams().hasEdits()));
    // The image adds its ten camera values and both capture times.
    EXPECT_EQ(item.allProperties().size(), 16 + 10 + 2);
}

TEST_F(MediaItemTest, MiniHashIsQHashWithSeedZero)
{
    MediaFileInfo info;
    info.hash = QUuid(QStringLiteral("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}"));
    EXPECT_EQ(info.miniHash(), qHash(info.hash, 0));
    // Fixed for a fixed hash: the catalogue column must not depend on a per-run seed.
    EXPECT_EQ(info.miniHash(), 0xc937d9a1u);
    EXPECT_EQ(mediaFileMiniHash(QUuid()), 0u);
}

TEST_F(MediaItemTest, ResetKeepingStateKeepsOnlyState)
{
    MediaItemEdit edit;
    edit.deleted = true;
    edit.validity = 4;
    edit.master = std::make_shared<MasterMediaItemData>(QUuid::createUuid());
    edit.title = QStringLiteral("t");
    edit.starRating = 5;
    edit.virtualPaths.insert(VirtualPath(QStringLiteral("kywd:||a")));
    MediaParams p;
    p.setValue(paramKey("CrAr"), QStringLiteral("1:1"));
    edit.history = MediaParamsHistory(p, QStringLiteral("step"));
    const auto master = edit.master;
    edit.resetKeepingState();
    EXPECT_TRUE(edit.deleted);
    EXPECT_EQ(edit.validity, 4);
    EXPECT_EQ(edit.master, master);
    EXPECT_TRUE(edit.title.isNull());
    EXPECT_EQ(edit.starRating, 0);
    EXPECT_TRUE(edit.virtualPaths.isEmpty());
    EXPECT_EQ(edit.history, MediaParamsHistory());
}

TEST_F(MediaItemTest, CatalogueRowConstructor)
{
    MediaFileInfo info(FilePathString(QStringLiteral("/a/"), QStringLiteral("b.nef")), QDateTime(), QUuid::createUuid(),
                       42);
    info.virtualFileIdText = QStringLiteral("0/12/345");
    MediaItemEdit edit;
    const QUuid masterId = QUuid::createUuid();
    edit.master = std::make_shared<MasterMediaItemData>(masterId);
    MediaItem row(std::make_shared<ImageMediaItem::ImageData>(QUuid::createUuid(), info, MediaFileSidecar(), edit));
    EXPECT_TRUE(row.isLoaded());
    EXPECT_EQ(row.masterId(), masterId);
    EXPECT_TRUE(row.isVirtualCopy());
    EXPECT_EQ(row.virtualFileId().components(), (QVector<qint64>{0, 12, 345}));
    EXPECT_EQ(row.mediaFile().info().suffix, QStringLiteral(".nef"));
    EXPECT_EQ(row.virtualFilePath().filePath.fileName, QStringLiteral("b.nef"));
}
