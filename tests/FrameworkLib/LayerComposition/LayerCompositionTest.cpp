#include "FrameworkLib/LayerComposition/LayerComposition.h"

#include <memory>
#include <vector>

#include <QFontDatabase>
#include <QImage>
#include <QTransform>
#include <gtest/gtest.h>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/LayerComposition/TextureSource.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

struct Recorder : ProgressUpdateSink
{
    std::vector<double> values;
    void SetProgress(double v) override { values.push_back(v); }
};

// Hands back a grey texture whose value is the angle asked for, so a render shows which
// placement it used.
class AngleSource : public TextureSource
{
public:
    int calls = 0;
    bool overlayTexture(const QString&, int, const int size[2], int, bool, float, float angle, bool, const float*,
                        AbortTester*, std::shared_ptr<KSImageBuffer>& out, bool, bool, bool) override
    {
        ++calls;
        out = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceProPhoto),
                                              IntRect(0, 0, size[0], size[1]), 2, false);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                reinterpret_cast<uint16_t*>(out->PixelAddress(x, y))[0] = uint16_t(angle * 100.0f);
        return true;
    }
};

std::shared_ptr<KSImageBuffer> floatImage(const IntRect& r, int channels, float value)
{
    auto image = std::make_shared<KSImageBuffer>(
        PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, false, kColorSpaceProPhoto), r, 4,
        false);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < channels; ++c)
                reinterpret_cast<float*>(image->PixelAddress(x, y))[c] = value;
    return image;
}

const QString kLayer
    = QStringLiteral("t.png*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*%1*^*0.5*^*0.2*^*1*^*0*^*0");

} // namespace

TEST(LayerComposition, ListAndProgressSlices)
{
    LayerComposition composition;
    EXPECT_FALSE(composition.anyEnabled());
    composition.addLayer();
    composition.addLayer();
    EXPECT_EQ(composition.selectedIndex, 1);
    composition.addLayer();
    for (int i = 0; i < 3; ++i) {
        composition.layer(i)->enabled = i == 2;
        composition.layer(i)->texture = std::make_shared<KSImageBuffer>(
            PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), IntRect(0, 0, 2, 2), 2, false);
    }
    EXPECT_TRUE(composition.anyEnabled());
    Recorder sink;
    ProgressRange range(&sink, 0.4, 0.7);
    auto image = floatImage(IntRect(0, 0, 2, 2), 3, 0.5f);
    composition.composite(IntRect(0, 0, 2, 2), range, *image, 1.0f, 0.0f, {0.5f, 0.5f});
    ASSERT_EQ(sink.values.size(), 4u);
    EXPECT_DOUBLE_EQ(sink.values.front(), 0.6); // the last third of [0.4, 0.7]
    EXPECT_DOUBLE_EQ(sink.values.back(), 0.7);
    composition.clear();
    EXPECT_EQ(composition.selectedIndex, -1);
    EXPECT_EQ(composition.count(), 0);
}

TEST(LayerComposition, RotateAndTransformStoredLayers)
{
    const int TDLy = paramKey("TDLy");
    MediaParams params;
    params.setValue(TDLy, kLayer.arg(10));
    LayerComposition::rotateLayers(params, false, true, false, false);
    SingleLayer turned;
    turned.fromString(params.value(TDLy).toString());
    EXPECT_FLOAT_EQ(turned.offsetX, 0.2f);
    EXPECT_FLOAT_EQ(turned.offsetY, -0.5f);
    EXPECT_FLOAT_EQ(turned.angle, 100.0f);
    LayerComposition::rotateLayers(params, false, false, true, false);
    SingleLayer mirrored;
    mirrored.fromString(params.value(TDLy).toString());
    EXPECT_FLOAT_EQ(mirrored.offsetX, -0.2f);
    EXPECT_FLOAT_EQ(mirrored.offsetY, -0.5f);
    EXPECT_FLOAT_EQ(mirrored.angle, -100.0f);
    EXPECT_EQ(mirrored.flipH, 1);

    params.setValue(TDLy, QStringLiteral("t.png*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1.7"));
    const MediaParams moved = LayerComposition::transformLayers(params, QTransform::fromTranslate(1, 2), 3.0, 10.0f);
    SingleLayer zoomed;
    zoomed.fromString(moved.value(TDLy).toString());
    EXPECT_FLOAT_EQ(zoomed.zoom, 4.0f);
    EXPECT_FLOAT_EQ(zoomed.offsetX, 1.0f);
    EXPECT_FLOAT_EQ(zoomed.angle, -10.0f);

    MediaParams none;
    LayerComposition::rotateLayers(none, true, false, true, true);
    EXPECT_FALSE(none.layer(0).values.contains(TDLy));
    EXPECT_FALSE(LayerComposition::transformLayers(none, QTransform(), 2.0, 0.0f).layer(0).values.contains(TDLy));
}

TEST(LayerComposition, AbortedRenderLeavesNoStaleLayers)
{
    auto source = std::make_shared<AngleSource>();
    Service<TextureSource>::ScopedOverride installed(source);
    LayerComposition composition;
    const IntRect target(0, 0, 8, 8);
    auto render = [&](int angle, bool abort) {
        LayerComposition::ScopedClear clear(composition);
        if (composition.count() == 0)
            composition.addLayer();
        composition.layer(0)->fromString(kLayer.arg(angle));
        composition.prepare(target, 1, nullptr, 1);
        if (abort)
            throw RenderAbortException();
        auto image = floatImage(target, 1, 0.0f);
        Recorder sink;
        ProgressRange range(&sink, 0.0, 1.0);
        composition.composite(target, range, *image, 1.0f, 0.0f, {0.5f, 0.5f});
        return reinterpret_cast<float*>(image->PixelAddress(4, 4))[0];
    };
    EXPECT_THROW(render(10, true), RenderAbortException);
    EXPECT_EQ(composition.count(), 0);
    EXPECT_FLOAT_EQ(render(20, false), 20.0f * 100.0f / 32768.0f);
    EXPECT_EQ(source->calls, 2);

    // Preparing brings the grey texture into an RGB image's model once, not per tile.
    LayerComposition rgb;
    rgb.addLayer();
    rgb.layer(0)->fromString(kLayer.arg(30));
    rgb.prepare(target, 1, nullptr, 3);
    ASSERT_TRUE(rgb.layer(0)->texture);
    EXPECT_EQ(rgb.layer(0)->texture->organization.colorChannels, 3);
}

// Watermark items as the watermark builds them: a picture the program names, sized relative to
// the image diagonal and anchored bottom right with a drop shadow, and a line of text anchored
// top left. Both land where anchored, and strips of the image get what the whole image gets.
TEST(LayerComposition, WatermarkItemsPlacedAndDrawnPerStrip)
{
    if (!QFontDatabase().families().contains(QStringLiteral("DejaVu Sans")))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    testutils::TempDir dir;
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(QColor(255, 255, 255, 255));
    const QString logoPath = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(logoPath, "PNG"));
    Service<TextureSource>::ScopedOverride installed(
        std::make_shared<CachedTextureSource>(nullptr, QStringList{dir.path()}));

    const IntRect imageRect(0, 0, 300, 200);
    LayerComposition composition;
    composition.addLayer();
    SingleLayer& picture = *composition.layer(0);
    picture.setImage(logoPath);
    picture.sizeMode = 4;
    picture.size = 0.1f; // a square of side floor(360.555 * 0.13 + 0.5) = 47
    picture.anchor = SingleLayer::AnchorRight | SingleLayer::AnchorBottom;
    picture.shadowEnable = 1;
    picture.shadowOffsetX = picture.shadowOffsetY = -0.5f;
    picture.shadowOpacity = 1.0f;
    composition.addLayer();
    SingleLayer& text = *composition.layer(1);
    text.setText(QStringLiteral("DejaVu Sans"), QFont::StyleNormal, true, Qt::white, QStringLiteral("Abc"));
    text.sizeMode = 4;
    text.size = 0.05f; // pixel size floor(360.555 * 0.025 + 0.5) = 9
    text.anchor = SingleLayer::AnchorLeft | SingleLayer::AnchorTop;
    composition.prepare(imageRect, 2, nullptr, 3);
    ASSERT_TRUE(picture.enabled && text.enabled);
    ASSERT_TRUE(picture.texture && text.texture);
    EXPECT_EQ(std::max(picture.texture->bounds.Width(), picture.texture->bounds.Height()), 47);

    auto draw = [&](const IntRect& part) {
        auto image = floatImage(part, 3, 0.5f);
        Recorder sink;
        ProgressRange range(&sink, 0.0, 1.0);
        composition.composite(imageRect, range, *image, 1.0f, 0.0f, {0.5f, 0.5f});
        return image;
    };
    auto at = [](const KSImageBuffer& image, int x, int y) {
        return reinterpret_cast<const float*>(image.PixelAddress(x, y))[0];
    };
    const auto whole = draw(imageRect);
    const int tw = picture.texture->bounds.Width(), th = picture.texture->bounds.Height();
    EXPECT_NEAR(at(*whole, 299, 199), 1.0f, 1e-3f); // the opaque white picture, flush bottom right
    EXPECT_NEAR(at(*whole, 300 - tw, 200 - th), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(at(*whole, 300 - tw - 1, 199), 0.5f);
    EXPECT_LT(at(*whole, 300 - tw - 2, 200 - th - 2), 0.5f); // the shadow falls up and left
    // The text stays in the top left corner.
    IntRect changed(300, 200, 0, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 150; ++x)
            if (at(*whole, x, y) != 0.5f) {
                changed.left = std::min(changed.left, x);
                changed.top = std::min(changed.top, y);
                changed.right = std::max(changed.right, x + 1);
                changed.bottom = std::max(changed.bottom, y + 1);
            }
    EXPECT_FALSE(changed.IsEmpty());
    EXPECT_LT(changed.right, 60);
    EXPECT_LT(changed.bottom, 20);

    for (const IntRect strip : {IntRect(0, 0, 300, 70), IntRect(0, 70, 300, 170), IntRect(0, 170, 300, 200)}) {
        const auto part = draw(strip);
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(reinterpret_cast<const float*>(part->PixelAddress(x, y))[c],
                              reinterpret_cast<const float*>(whole->PixelAddress(x, y))[c])
                        << x << "," << y << "," << c;
    }
}
