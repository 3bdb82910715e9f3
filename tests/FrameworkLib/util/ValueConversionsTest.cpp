#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "common/TestCrops.h"

#include "FrameworkLib/mediaitems/ItemCropConversions.h"
#include "FrameworkLib/util/ValueConversions.h"

namespace {
void expectCrop(const CropAndRotationParameters& c, float a, float l, float t, float r, float b)
{
    EXPECT_NEAR(c.angle, a, 1e-4);
    EXPECT_NEAR(c.left, l, 1e-5);
    EXPECT_NEAR(c.top, t, 1e-5);
    EXPECT_NEAR(c.right, r, 1e-5);
    EXPECT_NEAR(c.bottom, b, 1e-5);
}
} // namespace

TEST(ValueConversions, PointsAndRects)
{
    EXPECT_EQ(pointToText(QPointF(1.5, -2)), "(1.5,-2)");
    EXPECT_EQ(pointToText(QPointF(0.00001, 1234567)), "(1e-05,1.23457e+06)");
    EXPECT_EQ(pointFromText("(3,4)"), QPointF(3, 4));
    EXPECT_EQ(pointFromText("( 3 , 4 )"), QPointF(3, 4));
    EXPECT_EQ(pointFromText("3,4"), QPointF(0, 0));
    EXPECT_EQ(pointFromText("(3,x)"), QPointF(0, 0));
    EXPECT_EQ(pointFromText("(1,2,3)"), QPointF(0, 0));
    for (const char* text : {"(nan,1)", "(1,inf)", "(-inf,0)", "(1e999,0)", "(1,2", "(1.5"})
        EXPECT_EQ(pointFromText(QString::fromLatin1(text)), QPointF(0, 0)) << text;

    EXPECT_EQ(toIntRect(QRect(10, 20, 5, 5)), IntRect(10, 20, 15, 25));
    EXPECT_EQ(toQRect(IntRect(10, 20, 15, 25)), QRect(10, 20, 5, 5));
    EXPECT_EQ(rectToText(IntRect(0, 0, 640, 480)), "{0,0,640,480}");
    EXPECT_EQ(rectToText(QRect(1, 2, 3, 4)), "{1,2,3,5}");
    EXPECT_EQ(rectToText(QRectF(0.5, 1, 2, 3)), "{0.5,1,2.5,4}");
    EXPECT_EQ(toQPoint(Vector2<int>(3, -4)), QPoint(3, -4));
    EXPECT_EQ(toQPointF(Vector2<float>(0.5f, 2)), QPointF(0.5, 2));
}

TEST(ValueConversions, CropText)
{
    EXPECT_EQ(cropToText(testutils::crop(0, 0, 0, 1, 1), false), "{0,0,0,1,1}");
    EXPECT_EQ(cropToText(testutils::crop(-5, 0.1f, 0.2f, 0.9f, 0.7f), false), "{-5,0.1,0.2,0.9,0.7}");
    CropAndRotationParameters invalid = testutils::crop(0, 0, 0, 1, 1);
    invalid.valid = false;
    EXPECT_EQ(cropToText(invalid, false), "");

    const auto parsed = cropFromText(QStringLiteral("{60,0.1,0.2,0.9,0.7}"));
    EXPECT_TRUE(parsed.valid);
    expectCrop(parsed, 60, 0.1f, 0.2f, 0.9f, 0.7f);
    EXPECT_TRUE(cropFromText(QString()).valid);
    EXPECT_FALSE(cropFromText(QStringLiteral("{1,2,3}")).valid);
    EXPECT_FALSE(cropFromText(QStringLiteral("{1,2,3,x,5}")).valid);

    QString text = QStringLiteral("{50,0,0,1,1}");
    const auto normalized = cropFromText(text, true);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(normalized.valid);
    EXPECT_FALSE(hasCrop(normalized));
}

TEST(ValueConversions, NormalizeCropText)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"{0,0,0,1}", "{0,0,0,1,1}"},
        {"{50,0,0,1,1}", ""},
        {"{10,-0.5,0,1.2,1}", "{10,0,0,1,1}"},
        {"{0,0.3,1,0.7,1}", ""},
        {"{0,0,0,1,0}", ""},
        {"{-45,0.1,0.1,0.9,0.9}", "{-45,0.1,0.1,0.9,0.9}"},
        // Mended: inside-out rectangles and values that are not finite are no crop.
        {"{0,0.6,0,0.4,1}", ""},
        {"{0,0.2,0.5,0.8,0.5}", ""},
        {"{0,nan,0,1,1}", ""},
        {"{0,0,0,inf,1}", ""},
        {"{nan,0,0,1,1}", ""},
        // Edges that meet only once written with six digits.
        {"{0,0.9999995,0,0.99999994,1}", ""},
        {"{0,0,0.5000001,1,0.5000004}", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeCropText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ValueConversions, HasCrop)
{
    CropAndRotationParameters full;
    EXPECT_FALSE(full.valid);
    EXPECT_FALSE(hasCrop(full));
    EXPECT_TRUE(hasCrop(testutils::crop(0.5f, 0, 0, 1, 1)));
    EXPECT_FALSE(hasCrop(QString()));
    EXPECT_FALSE(hasCrop(QStringLiteral("{0,0,0,1,1}")));
    EXPECT_TRUE(hasCrop(QStringLiteral("{0,0.1,0,1,1}")));
}

TEST(ValueConversions, CropMustBeUsableForTheImage)
{
    const IntRect threeByTwo(0, 0, 600, 400);
    EXPECT_TRUE(isCropUsable(testutils::crop(0, 0.1f, 0.1f, 0.9f, 0.9f), threeByTwo));
    EXPECT_TRUE(isCropUsable(testutils::crop(10, 0, 0, 1, 1), threeByTwo));
    // The left side runs along the diagonal: the straightened crop has no height.
    const auto degenerate = cropFromText(QStringLiteral("{-33.69,0,0,1,1}"));
    EXPECT_TRUE(degenerate.getFinalRect(threeByTwo).IsEmpty());
    EXPECT_FALSE(isCropUsable(degenerate, threeByTwo));
    EXPECT_EQ(usableCropText(QStringLiteral("{-33.69,0,0,1,1}"), threeByTwo), "");
    EXPECT_EQ(usableCropText(QStringLiteral("{0,0.1,0,1,1}"), threeByTwo), "{0,0.1,0,1,1}");
    EXPECT_FALSE(isCropUsable(testutils::crop(0, 0.5f, 0, 0.5f, 1), threeByTwo));
    EXPECT_FALSE(isCropUsable(testutils::crop(0, -0.1f, 0, 1, 1), threeByTwo));
}

TEST(ValueConversions, CropBetweenStoredAndDisplayedOrientation)
{
    const auto c = testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.7f);
    // Unturned: a quarter turn of the rectangle.
    expectCrop(cropStoredToDisplayed(c, 6, 400, 300), 0, 1 - 0.7f, 0.1f, 1 - 0.2f, 0.6f);
    expectCrop(cropStoredToDisplayed(c, 8, 400, 300), 0, 0.2f, 1 - 0.6f, 0.7f, 1 - 0.1f);
    for (int code : {6, 8}) {
        for (float angle : {0.0f, 3.0f, -7.5f}) {
            const auto start = testutils::crop(angle, 0.2f, 0.25f, 0.7f, 0.8f);
            const auto shown = cropStoredToDisplayed(start, code, 400, 300);
            const auto back = cropDisplayedToStored(shown, code, 400, 300);
            expectCrop(back, angle, 0.2f, 0.25f, 0.7f, 0.8f);
        }
    }
    expectCrop(cropStoredToDisplayed(c, 3, 400, 300), 0, 0.1f, 0.2f, 0.6f, 0.7f);
    // An unknown cropped size (-1) must not divide: the crop stays as it is.
    expectCrop(cropStoredToDisplayed(c, 6, -1, -1), 0, 0.1f, 0.2f, 0.6f, 0.7f);
    expectCrop(cropDisplayedToStored(c, 8, 400, -1), 0, 0.1f, 0.2f, 0.6f, 0.7f);
}

TEST(ValueConversions, TurnAndFlipOfACrop)
{
    const Vector2<int> size(600, 400);
    expectCrop(cropAfterTurnOrFlip(testutils::crop(0, 0.1f, 0.2f, 0.9f, 0.7f), true, false, false, false, size), 0,
               0.3f, 0.1f, 0.8f, 0.9f);
    expectCrop(cropAfterTurnOrFlip(testutils::crop(0, 0.1f, 0.2f, 0.9f, 0.7f), false, true, false, false, size), 0,
               0.2f, 0.1f, 0.7f, 0.9f);
    expectCrop(cropAfterTurnOrFlip(testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.7f), false, false, true, false, size), 0,
               0.4f, 0.2f, 0.9f, 0.7f);
    expectCrop(cropAfterTurnOrFlip(testutils::crop(0, 0.1f, 0.2f, 0.6f, 0.7f), false, false, false, true, size), 0,
               0.1f, 0.3f, 0.6f, 0.8f);
    EXPECT_FLOAT_EQ(
        cropAfterTurnOrFlip(testutils::crop(5, 0.1f, 0.2f, 0.6f, 0.7f), false, false, true, false, size).angle, -5);
    EXPECT_EQ(
        cropToText(cropAfterTurnOrFlip(testutils::crop(0, 0.1f, 0.2f, 0.9f, 0.7f), true, false, false, false, size),
                   true),
        "{0,0.3,0.1,0.8,0.9}");
}

#include "FrameworkLib/mediaitems/ImageMediaItem.h"

TEST(ValueConversions, CropBetweenOrientationsOfAnItem)
{
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p"), QStringLiteral("a.jpg"));
    ImageMediaItem::imageData(item)->payload.dimensions = QSize(400, 300);
    const auto c = testutils::crop(3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
    for (int code : {6, 8}) {
        item.setProperty(MediaItemPropertyID::MPR_Orientation, code);
        const auto byRecord = cropStoredToDisplayed(c, code, 400, 300);
        const auto byItem = cropStoredToDisplayed(c, item);
        expectCrop(byItem, byRecord.angle, byRecord.left, byRecord.top, byRecord.right, byRecord.bottom);
        EXPECT_GT(std::abs(byItem.left - c.left), 0.05f) << code;
        const auto back = cropDisplayedToStored(byItem, item);
        expectCrop(back, 3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
    }
    // Unknown orientation (0) counts as 1, as do a null item and an unknown cropped size.
    item.setProperty(MediaItemPropertyID::MPR_Orientation, 0);
    expectCrop(cropStoredToDisplayed(c, item), 3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
    expectCrop(cropStoredToDisplayed(c, MediaItem()), 3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
    expectCrop(cropDisplayedToStored(c, MediaItem()), 3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
    item.setProperty(MediaItemPropertyID::MPR_Orientation, 6);
    ImageMediaItem::imageData(item)->payload.dimensions = QSize(-1, -1);
    expectCrop(cropStoredToDisplayed(c, item), 3.0f, 0.1f, 0.2f, 0.6f, 0.7f);
}

TEST(ValueConversions, OverlongTextsAreRefusedWithoutSplittingThem)
{
    // Sidecars and catalogues can hold any text; a few megabytes stand in for far larger ones.
    const int size = 4 * 1024 * 1024;
    const QString manyPieces = QStringLiteral("{0").append(QStringLiteral(",0").repeated(size / 2)).append('}');
    const QString paddedCrop = QStringLiteral("{0,0.1,0.1,0.9,0.9").append(QString(size, QLatin1Char(' '))).append('}');
    const QString manyPoints = QStringLiteral("(1").append(QStringLiteral(",1").repeated(size / 2)).append(')');
    const QString paddedPoint = QStringLiteral("(1,2").append(QString(size, QLatin1Char(' '))).append(')');

    QElapsedTimer timer;
    timer.start();
    // Malformed: normalising gives the full frame, parsing no valid crop.
    EXPECT_EQ(normalizeCropText(manyPieces), "{0,0,0,1,1}");
    EXPECT_FALSE(cropFromText(manyPieces).valid);
    EXPECT_FALSE(hasCrop(manyPieces));
    EXPECT_EQ(normalizeCropText(paddedCrop), "{0,0,0,1,1}");
    EXPECT_FALSE(cropFromText(paddedCrop).valid);
    EXPECT_EQ(pointFromText(manyPoints), QPointF(0, 0));
    EXPECT_EQ(pointFromText(paddedPoint), QPointF(0, 0));
    // Without splitting, this is a handful of microseconds; splitting takes hundreds of milliseconds.
    EXPECT_LT(timer.elapsed(), 400); // room for a loaded machine

    // Blanks around the numbers are still read in texts of ordinary length.
    EXPECT_EQ(normalizeCropText(QStringLiteral("{ 0 , 0.1 , 0.1 , 0.9 , 0.9 }")), "{0,0.1,0.1,0.9,0.9}");
}
