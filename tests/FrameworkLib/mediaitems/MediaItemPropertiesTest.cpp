#include <gtest/gtest.h>

#include <QPixmap>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageItemFactory.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemValidity.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/PushMetaData.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"
#include "common/TestUtils.h"

using P = MediaItemPropertyID;

namespace {

class MediaItemPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
    ImageMediaItem item{QUuid::createUuid(), QStringLiteral("/users/test/pictures"), QStringLiteral("test.jpg")};
};

} // namespace

TEST_F(MediaItemPropertiesTest, FileRecordValues)
{
    EXPECT_EQ(item.property(P::MPR_FileName).value<FileNameString>().toString(), QStringLiteral("test.jpg"));
    EXPECT_EQ(item.property(P::MPR_FilePath).value<FilePathString>().filePath(),
              QStringLiteral("/users/test/pictures/test.jpg"));
    EXPECT_EQ(item.property(P::MPR_FileExtension).toString(), QStringLiteral(".jpg"));

    const QVariant previous
        = item.setProperty(P::MPR_FileName, QVariant::fromValue(FileNameString(QStringLiteral("a.b.JPG"))));
    EXPECT_EQ(previous.value<FileNameString>().toString(), QStringLiteral("test.jpg"));
    EXPECT_EQ(previous.value<FileNameString>().storedSuffixPosition(), -2);
    EXPECT_EQ(item.property(P::MPR_FileExtension).toString(), QStringLiteral(".JPG"));
    EXPECT_EQ(item.virtualFilePath().filePath.fileName, QStringLiteral("a.b.JPG"));
    item.setProperty(P::MPR_FileName, QStringLiteral("noext")); // converted from text
    EXPECT_EQ(item.property(P::MPR_FileExtension).toString(), QString());

    item.setProperty(P::MPR_Path, QVariant::fromValue(FolderString(QStringLiteral("/elsewhere/"))));
    EXPECT_EQ(item.filePath().filePath(), QStringLiteral("/elsewhere/noext"));
    EXPECT_EQ(item.setProperty(P::MPR_FileSize, qlonglong(99)).toLongLong(), -1);
    EXPECT_EQ(item.property(P::MPR_FileSize).toLongLong(), 99);
}

TEST_F(MediaItemPropertiesTest, RenameThroughOneItemLeavesTheOther)
{
    MediaItem copy = item.createVirtualCopy();
    ASSERT_TRUE(copy.mediaFile().sharesRecordWith(item.mediaFile()));
    copy.setProperty(P::MPR_FileName, QVariant::fromValue(FileNameString(QStringLiteral("renamed.jpg"))));
    EXPECT_EQ(item.property(P::MPR_FileName).value<FileNameString>().toString(), QStringLiteral("test.jpg"));
    EXPECT_EQ(item.virtualFilePath().filePath.fileName, QStringLiteral("test.jpg"));
    EXPECT_EQ(copy.filePath().fileName, QStringLiteral("renamed.jpg"));
}

TEST_F(MediaItemPropertiesTest, ReadOnlyAndKeyOnlyIdentifiers)
{
    for (P id : {P::MPR_FileExtension, P::MPR_FileType, P::MPR_Query, P::MPR_Dimensions, P::MPR_LastModified})
        EXPECT_FALSE(item.setProperty(id, QStringLiteral("x")).isValid())
            << qPrintable(MediaItemProperties::idText(id));
    EXPECT_EQ(item.property(P::MPR_FileExtension).toString(), QStringLiteral(".jpg"));
    for (P id :
         {P::MPR_RenderParams, P::MPR_FileHash, P::MPR_EditId, P::MPR_IsVirtualCopy, P::MPR_DatabaseAttributesBase})
        EXPECT_FALSE(item.property(id).isValid()) << qPrintable(MediaItemProperties::idText(id));
    const MediaItemsQuery query = item.property(P::MPR_Query).value<MediaItemsQuery>();
    EXPECT_TRUE(query.matches(item));
    EXPECT_FALSE(query.matches(item.createVirtualCopy()));
}

TEST_F(MediaItemPropertiesTest, EditValuesReturnPrevious)
{
    struct Case
    {
        P id;
        QVariant value;
        QVariant empty;
    };
    const Case cases[] = {
        {P::MPR_Title, QStringLiteral("T"), QString()},
        {P::MPR_Description, QStringLiteral("D"), QString()},
        {P::MPR_CopyName, QStringLiteral("N"), QString()},
        {P::MPR_ColorLabel, QStringLiteral("Red"), QString()},
        {P::MPR_ContactEMail, QStringLiteral("e@x"), QString()},
        {P::MPR_StarRating, 4, 0},
        {P::MPR_PickFlag, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item.setProperty(c.id, c.value), c.empty);
        EXPECT_EQ(item.property(c.id), c.value);
        EXPECT_EQ(item.setProperty(c.id, c.value), c.value); // equal values are stored and answered too
    }
    EXPECT_EQ(item.setProperty(P::MPR_Validity, QStringLiteral("junk")).value<MediaItemValidity>(), MIV_NotChecked);
    item.setProperty(P::MPR_Validity, 5);
    EXPECT_EQ(item.property(P::MPR_Validity).value<MediaItemValidity>(), MIV_Missing);
    EXPECT_EQ(item.setProperty(P::MPR_Validity, QStringLiteral("junk")).value<MediaItemValidity>(), MIV_Missing);
    EXPECT_EQ(item.validity(), 0);
}

TEST_F(MediaItemPropertiesTest, KeywordAndCollectionSubsets)
{
    VirtualPaths paths;
    paths.insert(VirtualPath(QStringLiteral("kywd:||animals|lion")));
    paths.insert(VirtualPath(QStringLiteral("coll:||public|best")));
    item.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(paths));
    KeywordPaths keywords;
    keywords.insert(VirtualPath(QStringLiteral("kywd:||plants")));
    const KeywordPaths old = item.setProperty(P::MPR_KeywordPaths, QVariant::fromValue(keywords)).value<KeywordPaths>();
    EXPECT_TRUE(old.contains(VirtualPath(QStringLiteral("kywd:||animals|lion"))));
    EXPECT_EQ(item.virtualPaths().keywordPaths(), keywords);
    EXPECT_EQ(item.virtualPaths().collectionPaths(), paths.collectionPaths());
}

TEST_F(MediaItemPropertiesTest, HistoryWriteRecomputesCroppedSize)
{
    item.setProperty(P::MPR_UncroppedDimensions, QSize(4000, 3000));
    MediaParams cropped;
    cropped.setValue(paramKey("CrRt"), QStringLiteral("{0,0.1,0.1,0.9,0.9}"));
    item.setProperty(P::MPR_RenderParamsHistory, QVariant::fromValue(MediaParamsHistory(cropped, QString())));
    EXPECT_EQ(item.dimensions(), QSize(3200, 2400));
    const QVariant previous = item.setProperty(P::MPR_RenderParamsHistory, QVariant());
    EXPECT_TRUE(previous.value<MediaParamsHistory>().currentMediaParams() == cropped);
    EXPECT_TRUE(item.currentParams() == MediaParams());
    EXPECT_EQ(item.dimensions(), QSize(4000, 3000));
}

TEST(MediaItemValidityTexts, MessagesAndPictures)
{
    struct Case
    {
        const char* file;
        int recordedType;
        int validity;
        const char* message;
        const char* picture;
    };
    const Case cases[] = {
        {"a.mov", 8, 1, "Video not supported", ":/unsupported-video"},
        // A raw file is not a video, whatever its validity.
        {"a.cr2", 1, 3, "Unsupported camera model", ":/unsupported-camera"},
        {"a.cr2", 0, 3, "Unsupported camera model", ":/unsupported-camera"},
        {"a.xyz", 0, 3, "Unsupported file type", ":/unsupported-file"},
        {"a.dng", 7, 6, "Unsupported color model", ":/unsupported-camera"},
        {"a.jpg", 3, 2, "Invalid file", ":/corrupt"},
        {"a.jpg", 3, 5, "Missing file", ":/corrupt"},
        {"a.jpg", 3, 7, "Image is too large or there is not enough memory", ":/corrupt"},
        {"a.tif", 4, 9, "Unsupported tiff planar layout", ":/unsupported-file"},
        {"a.psd", 9, 11, "PSD was saved without Maximum Compatibility", ":/unsupported-psd"},
        {"a.psd", 9, 12, "PSD is not supported in External Editor mode", ":/unsupported-psd"},
        {"a.jpg", 3, 0, "", nullptr},
        {"a.jpg", 3, 1, "", nullptr},
        {"a.jpg", 3, 13, "", nullptr},
    };
    for (const Case& c : cases) {
        ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QLatin1String(c.file));
        item.mediaFile();
        item.data()->mediaFile.infoForWrite().fileType = c.recordedType;
        item.setValidity(c.validity);
        EXPECT_EQ(item.validityMessage(), QLatin1String(c.message)) << c.file << c.validity;
        const QPixmap picture = item.validityPixmap();
        EXPECT_EQ(picture.isNull(), c.picture == nullptr) << c.file << c.validity;
        if (c.picture) {
            EXPECT_EQ(picture.toImage(), QPixmap(QLatin1String(c.picture)).toImage()) << c.picture;
        }
    }
    for (const char* name :
         {":/corrupt", ":/unsupported-file", ":/unsupported-camera", ":/unsupported-psd", ":/unsupported-video"})
        EXPECT_FALSE(QPixmap(QLatin1String(name)).isNull()) << name;
}

TEST(MediaItemLoading, LoadImageItemForPath)
{
    const Service<ItemMetadataReader>::ScopedOverride reader(makeItemMetadataReader());
    testutils::TempDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(testutils::gradientImage(8, 6).save(good));
    const QString broken = dir.writeFile(QStringLiteral("broken.jpg"), QByteArray("not a jpeg"));
    const QString unknown = dir.writeFile(QStringLiteral("photo.x3f"), QByteArray("FOVb"));

    ImageMediaItem ok = loadImageItemForPath(good);
    EXPECT_TRUE(ok.isLoaded());
    EXPECT_EQ(ok.uncroppedDimensions(), QSize(8, 6));
    EXPECT_EQ(ok.validity(), 0);
    EXPECT_EQ(ok.filePath().filePath(), good);

    ImageMediaItem bad = loadImageItemForPath(broken);
    EXPECT_EQ(bad.validity(), MIV_Invalid);
    EXPECT_TRUE(bad.isLoaded());
    // The reader marked a known unsupported format before failing: that reason stays.
    EXPECT_EQ(loadImageItemForPath(unknown).validity(), MIV_Unsupported);
}
