#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/ImageItemFactory.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

using P = MediaItemPropertyID;

namespace {

class ImageMediaItemTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

ImageMediaItem sizedItem(const QString& name, QSize size)
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), name);
    item.setProperty(P::MPR_UncroppedDimensions, size);
    return item;
}

MediaParams crop(const QString& text, bool enabled)
{
    MediaParams p;
    if (!text.isNull())
        p.setValue(paramKey("CrRt"), text);
    p.setValue(paramKey("CRtE"), enabled);
    return p;
}

} // namespace

TEST_F(ImageMediaItemTest, WhitePointOnlyForRawKinds)
{
    struct Case
    {
        const char* name;
        int state;
        bool stored;
    };
    const Case cases[] = {{"a.jpg", 1, false}, {"a.nef", 1, true}, {"a.dng", 1, true}, {"a.nef", 0, false}};
    for (const Case& c : cases) {
        ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QLatin1String(c.name));
        item.setProperty(P::MPR_WhitePoint, QVariant::fromValue(StatefulDoubleVector2{{0.31, 0.33}, c.state}));
        const DoubleVector2 w = item.whiteXY();
        EXPECT_DOUBLE_EQ(w.x, c.stored ? 0.31 : 0.3457) << c.name << c.state;
        EXPECT_DOUBLE_EQ(w.y, c.stored ? 0.33 : 0.3585) << c.name << c.state;
    }
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.nef"));
    item.setProperty(P::MPR_WhitePoint, QVariant::fromValue(StatefulDoubleVector2{{0.31, 0.33}, 1}));
    const QVariant previous = item.setProperty(P::MPR_WhitePoint, QStringLiteral("not a point"));
    EXPECT_DOUBLE_EQ(previous.value<DoubleVector2>().x, 0.31);
    EXPECT_DOUBLE_EQ(item.whiteXY().x, 0.3457); // state dropped to 0
}

TEST_F(ImageMediaItemTest, CropRotatedSize)
{
    struct Case
    {
        QSize size;
        const char* text;
        bool enabled;
        QSize expected;
    };
    const Case cases[] = {
        {{-1, -1}, "{0,0.1,0.1,0.9,0.9}", true, {-1, -1}},
        {{4000, 3000}, "{0,0,0,1,1}", true, {4000, 3000}},
        {{4000, 3000}, "", true, {4000, 3000}},
        {{4000, 3000}, "{0,0.1,0.1,0.9}", true, {4000, 3000}},
        {{4000, 3000}, "{0,0.1,0.1,0.9,0.9}", false, {4000, 3000}},
        {{4000, 3000}, "{0,0.1,0.1,0.9,0.9}", true, {3200, 2400}},
        // A kept area of 1999.5 x 1499.4 pixels: halves round up.
        {{4000, 3000}, "{0,0,0,0.499875,0.4998}", true, {2000, 1499}},
        // Crops the renderer refuses (from someone else's sidecar) leave the size uncropped.
        {{4000, 3000}, "{0,0.9,0.1,0.1,0.9}", true, {4000, 3000}},
        {{4000, 3000}, "{nan,0.1,0.1,0.9,0.9}", true, {4000, 3000}},
        {{4000, 3000}, "{0,0.1,0.1,inf,0.9}", true, {4000, 3000}},
        {{6000, 4000}, "{-33.69,0,0,1,1}", true, {6000, 4000}}, // straightens to nothing on 3:2
    };
    for (const Case& c : cases)
        EXPECT_EQ(cropRotatedSize(c.size, QLatin1String(c.text), c.enabled), c.expected) << c.text;
}

TEST_F(ImageMediaItemTest, DimensionsFollowCropAndSize)
{
    ImageMediaItem item = sizedItem(QStringLiteral("a.jpg"), QSize(4000, 3000));
    EXPECT_EQ(item.dimensions(), QSize(4000, 3000));
    EXPECT_EQ(ImageMediaItem::setCropRotate(item, QStringLiteral("{0,0.1,0.1,0.9,0.9}")), QString());
    EXPECT_EQ(item.dimensions(), QSize(3200, 2400));
    // The aspect ratio and unrelated keys leave the size alone.
    ImageMediaItem::setCropAspectRatio(item, QStringLiteral("4:3"));
    ImageMediaItem::updateCroppedDimensions(item, paramKey("CrAr"));
    EXPECT_EQ(item.dimensions(), QSize(3200, 2400));
    EXPECT_TRUE(ImageMediaItem::setCropRotateEnabled(item, false));
    EXPECT_EQ(item.dimensions(), item.uncroppedDimensions());

    // Rule A minds the validity, rule B does not.
    ImageMediaItem::setCropRotateEnabled(item, true);
    item.setValidity(4);
    ImageMediaItem::updateCroppedDimensions(item, 0);
    EXPECT_EQ(item.dimensions(), QSize(-1, -1));
    EXPECT_EQ(ImageMediaItem::computeCroppedDimensions(item), QSize(3200, 2400));
    item.setValidity(1);
    item.data()->setSubclassProperty(P::MPR_Dimensions, QSize(1, 1)); // read only
    EXPECT_EQ(item.setProperty(P::MPR_Dimensions, QSize(5, 5)), QVariant());

    // Writing the same uncropped size leaves the cropped size untouched.
    ImageMediaItem::imageData(item)->payload.dimensions = QSize(7, 7);
    item.setProperty(P::MPR_UncroppedDimensions, QSize(4000, 3000));
    EXPECT_EQ(item.dimensions(), QSize(7, 7));

    // Rule B with a negative height.
    ImageMediaItem half = sizedItem(QStringLiteral("b.jpg"), QSize(6000, -1));
    EXPECT_EQ(ImageMediaItem::computeCroppedDimensions(half), QSize(-1, -1));

    // Not an image: nothing happens.
    MediaItem plain;
    ImageMediaItem::updateCroppedDimensions(plain, 0);
}

TEST_F(ImageMediaItemTest, CropChangeAffectsImage)
{
    const QString cropped = QStringLiteral("{0,0.1,0.1,0.9,0.9}");
    const QString neutral1 = QStringLiteral("{0,0,0,1,1}");
    const QString neutral2 = QStringLiteral("{0.0,0.0,0.0,1.0,1.0}");
    struct Case
    {
        QString ta;
        bool ea;
        QString tb;
        bool eb;
        bool expected;
    };
    const Case cases[] = {
        {QString(), true, QString(), true, false}, {cropped, true, cropped, false, true},
        {cropped, true, cropped, true, false},     {neutral1, true, neutral2, true, false},
        {cropped, true, neutral1, false, true},    {cropped, false, neutral1, false, false},
        {cropped, true, neutral1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cropChangeAffectsImage(crop(c.ta, c.ea), crop(c.tb, c.eb)), c.expected) << qPrintable(c.ta);
        EXPECT_EQ(cropChangeAffectsImage(crop(c.tb, c.eb), crop(c.ta, c.ea)), c.expected) << qPrintable(c.tb);
    }
}

TEST_F(ImageMediaItemTest, LensCorrectionParamsDiffer)
{
    MediaParams a, b;
    b.setValue(paramKey("FiMO"), paramKey("e4bw"));
    EXPECT_FALSE(lensCorrectionParamsDiffer(a, b));
    a.setValue(paramKey("LCpd"), 100.0);
    b.setValue(paramKey("LCpd"), 50.0);
    EXPECT_TRUE(lensCorrectionParamsDiffer(a, b));
    EXPECT_EQ(ImageMediaItem::lensCorrectionKeys().size(), 17);
}

TEST_F(ImageMediaItemTest, ImageProperties)
{
    ImageMediaItem item = sizedItem(QStringLiteral("a.jpg"), QSize(10, 10));
    const QDateTime t0(QDate(2020, 5, 1), QTime(12, 0));
    const QDateTime t1(QDate(2021, 6, 2), QTime(13, 0));
    item.setProperty(P::MPR_CaptureTime, t0);
    EXPECT_EQ(item.property(P::MPR_EditedCaptureTime).toDateTime(), t0);
    EXPECT_TRUE(item.setProperty(P::MPR_EditedCaptureTime, t1).toDateTime().isNull());
    EXPECT_EQ(item.property(P::MPR_EditedCaptureTime).toDateTime(), t1);
    EXPECT_EQ(item.property(P::MPR_CaptureTime).toDateTime(), t0);

    struct Case
    {
        P id;
        QVariant in;
        QVariant out;
    };
    const Case cases[] = {
        {P::MPR_CameraMake, QStringLiteral("Maker"), QStringLiteral("Maker")},
        {P::MPR_ISO, QStringLiteral("400"), 400},
        {P::MPR_ISO, QStringLiteral("many"), 0},
        {P::MPR_FStop, 2.8, 2.8f},
        {P::MPR_FStop, QStringLiteral("wide"), 0.0f},
        {P::MPR_FocusDistance, 1.5f, 1.5f},
        {P::MPR_Brightness, QStringLiteral("x"), 0.0f},
        {P::MPR_Flash, 16, 16},
        {P::MPR_Orientation, 6, 6},
    };
    for (const Case& c : cases) {
        item.setProperty(c.id, c.in);
        EXPECT_EQ(item.property(c.id), c.out) << qPrintable(MediaItemProperties::idText(c.id));
    }
    // A plain item data answers no image property.
    MediaItem plain;
    EXPECT_FALSE(plain.property(P::MPR_CameraMake).isValid());
    EXPECT_FALSE(plain.setProperty(P::MPR_CameraMake, QStringLiteral("x")).isValid());
}

TEST_F(ImageMediaItemTest, Factories)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(imageItemForMediaFile(MediaFile(QStringLiteral("/a"), QStringLiteral("a.jpg")), id).id(), id);
    EXPECT_FALSE(imageItemForMediaFile(MediaFile(QStringLiteral("/a"), QStringLiteral("a.jpg"))).id().isNull());

    const QDateTime when(QDate(2022, 1, 2), QTime(3, 4));
    ImageMediaItem found = imageItemForFile(QStringLiteral("/a"), QStringLiteral("a.jpg"), when, 1234);
    EXPECT_EQ(found.lastModified(), when);
    EXPECT_EQ(found.property(P::MPR_FileSize).toLongLong(), 1234);
    EXPECT_EQ(found.virtualFileId().components().size(), 1);

    ImageMediaItem handed
        = imageItemForFileWithSize(QStringLiteral("/a"), QStringLiteral("a.jpg"), QSize(640, 480), when);
    EXPECT_EQ(handed.uncroppedDimensions(), QSize(640, 480));
    EXPECT_EQ(handed.dimensions(), QSize(640, 480));
    EXPECT_TRUE(handed.isLoaded());
}
