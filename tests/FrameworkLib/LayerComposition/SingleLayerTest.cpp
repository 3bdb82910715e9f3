#include "FrameworkLib/LayerComposition/SingleLayer.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "FrameworkLib/LayerComposition/TextureSource.h"
#include "FrameworkLib/core/Service.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"

namespace {

const QString kDefaultLayer
    = QStringLiteral("*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0");

// Records what the layer asks of its texture source and hands back a small texture.
class RecordingSource : public TextureSource
{
public:
    struct Request
    {
        QString name;
        int size[2];
        float zoom, angle, shift[2];
        bool programPath;
    };
    std::vector<Request> requests;
    bool answer = true;

    bool overlayTexture(const QString& name, int, const int size[2], int, bool, float zoom, float angle, bool,
                        const float shift[2], AbortTester*, std::shared_ptr<KSImageBuffer>& out, bool, bool,
                        bool programPath) override
    {
        requests.push_back({name, {size[0], size[1]}, zoom, angle, {shift[0], shift[1]}, programPath});
        out = answer ? std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003),
                                                       IntRect(0, 0, 2, 2), 2, false)
                     : nullptr;
        return answer;
    }
};

} // namespace

// Every field of a new layer, including those outside the text form, has its default even when
// the layer is built over memory holding other values; reset restores only the placement.
TEST(SingleLayer, ConstructionAndResetDefaults)
{
    alignas(SingleLayer) unsigned char storage[sizeof(SingleLayer)];
    std::memset(storage, 0xA5, sizeof storage);
    SingleLayer* fresh = new (storage) SingleLayer;
    const SingleLayer& l = *fresh;
    EXPECT_EQ(l.blendMode, 0);
    EXPECT_EQ(l.sizeMode, 0);
    EXPECT_EQ(l.opacity, 1.0f);
    EXPECT_EQ(l.zoom, 1.0f);
    EXPECT_EQ(l.enabled, 1);
    EXPECT_EQ(l.reserved1, 0);
    EXPECT_EQ(l.reserved2, 0);
    EXPECT_EQ(l.flipH, 0);
    EXPECT_EQ(l.flipV, 0);
    EXPECT_EQ(l.invert, 0);
    EXPECT_EQ(l.shiftX, 0.0f);
    EXPECT_EQ(l.shiftY, 0.0f);
    EXPECT_EQ(l.angle, 0.0f);
    EXPECT_EQ(l.kind, SingleLayer::Image);
    EXPECT_EQ(l.size, 0.0f);
    EXPECT_EQ(l.anchor, 0);
    EXPECT_EQ(l.offsetX, 0.0f);
    EXPECT_EQ(l.offsetY, 0.0f);
    EXPECT_TRUE(l.fileName.isEmpty());
    EXPECT_EQ(l.reserved3, 0);
    EXPECT_TRUE(l.fontFamily.isEmpty());
    EXPECT_TRUE(l.text.isEmpty());
    EXPECT_EQ(l.fontStyle, 0);
    EXPECT_EQ(l.bold, 0);
    EXPECT_FALSE(l.textColor.isValid());
    EXPECT_EQ(l.shadowEnable, 0);
    EXPECT_EQ(l.shadowOffsetX, 0.0f);
    EXPECT_EQ(l.shadowOffsetY, 0.0f);
    EXPECT_EQ(l.shadowOpacity, 1.0f);
    EXPECT_EQ(l.shadowBlur, 0.0f);
    EXPECT_EQ(l.reverseTurns, 0);
    EXPECT_EQ(l.moveFreely, 0);
    EXPECT_EQ(l.allowMoveFreely, 0);
    EXPECT_TRUE(l.textImage.isNull());
    EXPECT_FALSE(l.textureReady);
    EXPECT_FALSE(l.texture);
    fresh->~SingleLayer();

    SingleLayer used;
    used.fromString(
        QStringLiteral("a.jpg*^*3*^*1*^*0.5*^*0*^*1*^*1*^*0.2*^*0.3*^*1*^*1*^*1*^*2*^*30*^*0.4*^*0.5*^*1*^*1*^*1"));
    used.setText(QStringLiteral("Sans"), QFont::StyleItalic, true, Qt::red, QStringLiteral("x"));
    used.size = 0.25f;
    used.anchor = SingleLayer::AnchorRight | SingleLayer::AnchorBottom;
    used.reserved3 = 7;
    used.shadowEnable = 1;
    used.shadowOpacity = 0.5f;
    used.shadowBlur = 2.0f;
    used.textImage = QImage(2, 2, QImage::Format_RGBA8888_Premultiplied);
    used.textureReady = true;
    auto texture = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003),
                                                   IntRect(0, 0, 2, 2), 2, false);
    used.texture = texture;
    used.reset();

    // Placement, blend and prepared texture are back to their defaults; offsets too.
    EXPECT_EQ(used.toString().section(QStringLiteral("*^*"), 0, 15),
              kDefaultLayer.section(QStringLiteral("*^*"), 0, 15));
    EXPECT_EQ(used.kind, SingleLayer::Image);
    EXPECT_EQ(used.anchor, 0);
    EXPECT_FALSE(used.textureReady);
    EXPECT_FALSE(used.texture);
    EXPECT_EQ(texture.use_count(), 1);
    // What only construction sets is kept: the text, its look, the size and the last three flags.
    EXPECT_EQ(used.text, QStringLiteral("x"));
    EXPECT_EQ(used.fontFamily, QStringLiteral("Sans"));
    EXPECT_EQ(used.fontStyle, int(QFont::StyleItalic));
    EXPECT_EQ(used.bold, 1);
    EXPECT_EQ(used.textColor, QColor(Qt::red));
    EXPECT_EQ(used.size, 0.25f);
    EXPECT_EQ(used.reserved3, 7);
    EXPECT_EQ(used.shadowEnable, 1);
    EXPECT_EQ(used.shadowOpacity, 0.5f);
    EXPECT_EQ(used.shadowBlur, 2.0f);
    EXPECT_FALSE(used.textImage.isNull());
    EXPECT_EQ(used.toString().section(QStringLiteral("*^*"), 16), QStringLiteral("1*^*1*^*1"));
}

TEST(SingleLayer, TextFormRoundTrips)
{
    SingleLayer fresh;
    EXPECT_EQ(fresh.toString(), kDefaultLayer);

    struct Case
    {
        QString text;
        const char* what;
        bool invert, flipH, reverseTurns;
        float zoom, angle, offsetX, offsetY;
    };
    const Case cases[] = {
        {QStringLiteral("a.jpg*^*1*^*0*^*0.5*^*1*^*0*^*0*^*0.25*^*-0.5"), "9 fields", false, false, true, 1.0f, 0.0f,
         0.0f, 0.0f},
        {QStringLiteral("a.jpg*^*1*^*0*^*0.5*^*1*^*0*^*0*^*0.25*^*-0.5*^*1*^*2*^*0*^*1.7*^*30*^*0.3"), "15 fields",
         true, true, true, 1.7f, 30.0f, 0.0f, 0.0f},
        {QStringLiteral("a.jpg*^*1*^*0*^*0.5*^*1*^*0*^*0*^*0.25*^*-0.5*^*1*^*2*^*0*^*1.7*^*30*^*0.3*^*0.4"),
         "16 fields", true, true, true, 1.7f, 30.0f, 0.3f, 0.4f},
        {QStringLiteral("a.jpg*^*1*^*0*^*0.5*^*1*^*0*^*0*^*0.25*^*-0.5*^*0*^*0*^*1*^*2*^*-30*^*0.3*^*0.4*^*0*^*1*^*1"),
         "19 fields", false, false, false, 2.0f, -30.0f, 0.3f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleLayer l;
        l.invert = l.flipH = 1;
        l.zoom = 3.0f;
        l.angle = 5.0f;
        l.offsetX = l.offsetY = 9.0f;
        l.fromString(c.text);
        EXPECT_EQ(l.fileName, QStringLiteral("a.jpg"));
        EXPECT_EQ(l.blendMode, 1);
        EXPECT_FLOAT_EQ(l.opacity, 0.5f);
        EXPECT_EQ(l.enabled, 1);
        EXPECT_FLOAT_EQ(l.shiftX, 0.25f);
        EXPECT_FLOAT_EQ(l.shiftY, -0.5f);
        EXPECT_EQ(l.invert != 0, c.invert);
        EXPECT_EQ(l.flipH != 0, c.flipH); // "2" reads as set
        EXPECT_EQ(l.reverseTurns != 0, c.reverseTurns);
        EXPECT_FLOAT_EQ(l.zoom, c.zoom);
        EXPECT_FLOAT_EQ(l.angle, c.angle);
        EXPECT_FLOAT_EQ(l.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(l.offsetY, c.offsetY);
        EXPECT_EQ(l.toString().split(QStringLiteral("*^*")).size(), 19);
        SingleLayer again;
        again.fromString(l.toString());
        EXPECT_EQ(again.toString(), l.toString());
    }

    // Numbers are written with six significant digits in the C locale's notation.
    SingleLayer l;
    l.offsetX = 0.7148148f;
    l.offsetY = 1e-7f;
    l.shiftX = 1e6f;
    const QStringList fields = l.toString().split(QStringLiteral("*^*"));
    EXPECT_EQ(fields.at(14), QStringLiteral("0.714815"));
    EXPECT_EQ(fields.at(15), QStringLiteral("1e-07"));
    EXPECT_EQ(fields.at(7), QStringLiteral("1e+06"));

    // The defaults the edit parameters start from come back with every field.
    const QString lightLeak = QStringLiteral("lightleak_cornerblob_360_rgb.jpg*^*2*^*0*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*"
                                             "^*0*^*1.7*^*0*^*0.714815*^*0.877778*^*"
                                             "0*^*1*^*1");
    SingleLayer leak;
    leak.fromString(lightLeak);
    EXPECT_EQ(leak.toString(), lightLeak);
    EXPECT_EQ(leak.enabled, 0);

    l.setZoom(6.0f);
    EXPECT_FLOAT_EQ(l.zoom, 4.0f);
    l.setZoom(0.5f);
    EXPECT_FLOAT_EQ(l.zoom, 0.5f);
}

TEST(SingleLayer, HostileNumbersAreLimitedOnReading)
{
    struct Case
    {
        const char* what;
        QString text;
        float zoom, opacity, angle, offsetX, shiftX;
        int blendMode;
    };
    const QString head = QStringLiteral("t.png*^*");
    const Case cases[] = {
        {"nan and inf", head + "nan*^*0*^*inf*^*1*^*0*^*0*^*nan*^*0*^*0*^*0*^*0*^*nan*^*inf*^*nan*^*-inf*^*1*^*0*^*0",
         1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0},
        {"huge", head + "99*^*7*^*1e30*^*1*^*0*^*0*^*1e30*^*0*^*0*^*0*^*0*^*1e30*^*725*^*1e30*^*0*^*1*^*0*^*0", 4.0f,
         1.0f, 5.0f, 16.0f, 16.0f, 0},
        {"negative", head + "-3*^*0*^*-2*^*1*^*0*^*0*^*-1e30*^*0*^*0*^*0*^*0*^*-5*^*-725*^*-1e30*^*0*^*1*^*0*^*0", 1.0f,
         0.0f, -5.0f, -16.0f, -16.0f, 0},
        {"letters", head + "x*^*y*^*z*^*1*^*0*^*0*^*q*^*0*^*0*^*0*^*0*^*w*^*e*^*r*^*0*^*1*^*0*^*0", 1.0f, 0.0f, 0.0f,
         0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SingleLayer l;
        l.fromString(c.text);
        EXPECT_FLOAT_EQ(l.zoom, c.zoom);
        EXPECT_FLOAT_EQ(l.opacity, c.opacity);
        EXPECT_FLOAT_EQ(l.angle, c.angle);
        EXPECT_FLOAT_EQ(l.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(l.shiftX, c.shiftX);
        EXPECT_EQ(l.blendMode, c.blendMode);
        EXPECT_EQ(l.sizeMode, 0);
    }
    // Texts too short to be a layer change nothing.
    for (const QString& text : {QString(), QStringLiteral("a.jpg*^*1*^*1*^*0.5*^*0*^*0*^*0*^*0")}) {
        SingleLayer l;
        l.fromString(QStringLiteral("keep.jpg*^*1*^*0*^*0.5*^*1*^*0*^*0*^*0*^*0"));
        const QString before = l.toString();
        l.fromString(text);
        EXPECT_EQ(l.toString(), before);
    }
}

TEST(SingleLayer, PreparationSizesAndStaleTextures)
{
    auto source = std::make_shared<RecordingSource>();
    Service<TextureSource>::ScopedOverride installed(source);

    SingleLayer sized;
    sized.size = 0.1f;
    sized.fromString(QStringLiteral("a.jpg*^*0*^*0*^*1*^*1*^*0*^*0*^*0.5*^*0*^*0*^*0*^*0*^*1*^*0"));
    sized.loadTexture(sized.fileName, IntRect(0, 0, 3000, 2000), 2, nullptr);
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_EQ(source->requests[0].size[0], 469);
    EXPECT_EQ(source->requests[0].size[1], 469);
    EXPECT_FLOAT_EQ(source->requests[0].shift[0], 750.0f);
    EXPECT_FALSE(source->requests[0].programPath);
    EXPECT_TRUE(sized.textureReady);

    // The zoom of a layer sized to the target goes into the target size; the layer keeps it.
    SingleLayer zoomed;
    zoomed.fromString(QStringLiteral("b.jpg*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1.7*^*0"));
    for (int render = 0; render < 2; ++render) {
        zoomed.textureReady = false;
        zoomed.loadTexture(zoomed.fileName, IntRect(0, 0, 1000, 800), 2, nullptr);
        const auto& r = source->requests.back();
        EXPECT_EQ(r.size[0], 1700);
        EXPECT_EQ(r.size[1], 1360);
        EXPECT_FLOAT_EQ(r.zoom, 1.0f);
        EXPECT_FLOAT_EQ(zoomed.zoom, 1.7f);
    }

    // A ready texture is reused only while nothing of its placement changed.
    const size_t before = source->requests.size();
    zoomed.loadTexture(zoomed.fileName, IntRect(0, 0, 1000, 800), 2, nullptr);
    EXPECT_EQ(source->requests.size(), before);
    zoomed.fromString(QStringLiteral("b.jpg*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1.7*^*45"));
    EXPECT_FALSE(zoomed.textureReady);
    zoomed.angle = 50.0f; // a setter-style change after the text
    zoomed.textureReady = true;
    zoomed.loadTexture(zoomed.fileName, IntRect(0, 0, 1000, 800), 2, nullptr);
    ASSERT_EQ(source->requests.size(), before + 1);
    EXPECT_FLOAT_EQ(source->requests.back().angle, 50.0f);

    // A picture that cannot be prepared disables the layer; a program-set path says so.
    source->answer = false;
    SingleLayer watermark;
    watermark.setImage(QStringLiteral("/somewhere/logo.png"));
    watermark.loadTexture(watermark.fileName, IntRect(0, 0, 10, 10), 1, nullptr);
    EXPECT_TRUE(source->requests.back().programPath);
    EXPECT_FALSE(watermark.textureReady);
    EXPECT_EQ(watermark.enabled, 0);
    EXPECT_FALSE(watermark.texture);

    // Taking the current name on a text layer makes it an image layer and keeps the texture.
    SingleLayer text;
    text.fileName = QStringLiteral("c.png");
    text.textureReady = true;
    text.setText(QStringLiteral("Sans"), QFont::StyleNormal, false, Qt::white, QStringLiteral("x"));
    text.setImage(QStringLiteral("c.png"));
    EXPECT_EQ(text.kind, SingleLayer::Image);
    EXPECT_TRUE(text.textureReady);
}

class TextureFolders : public ::testing::Test
{
protected:
    testutils::TempDir textures, outside;
    QString writePicture(const testutils::TempDir& dir, const QString& name, int w = 8, int h = 6)
    {
        QImage image(w, h, QImage::Format_RGB888);
        image.fill(QColor(200, 100, 50));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

TEST_F(TextureFolders, NamesResolveOnlyInsideTheTexturesFolders)
{
    const QString inside = writePicture(textures, QStringLiteral("Dust.png"));
    const QString secret = writePicture(outside, QStringLiteral("private.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(textures.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    QFile::link(secret, textures.filePath(QStringLiteral("link.png")));
    const QStringList folders{textures.path()};
    struct Case
    {
        QString name;
        bool found;
    };
    const Case cases[] = {
        {QStringLiteral("Dust.png"), true},
        {QStringLiteral("dust.PNG"), true}, // letter case differs: found, with a log line
        {inside, true}, // an absolute path inside the folder
        {secret, false}, // an absolute path elsewhere
        {QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/private.png"), false},
        {QStringLiteral("link.png"), false}, // a link leading out
        {QStringLiteral("pipe.png"), false}, // a FIFO would block the render
        {QString(), false},
        {QStringLiteral("."), false},
    };
    for (const Case& c : cases) {
        const QString resolved = resolveTextureName(c.name, folders);
        EXPECT_EQ(!resolved.isEmpty(), c.found) << c.name.toStdString() << " -> " << resolved.toStdString();
        if (c.found) {
            EXPECT_EQ(resolved, QFileInfo(inside).canonicalFilePath());
        }
    }
}

TEST_F(TextureFolders, HostileLayerTextsDisableTheLayer)
{
    writePicture(textures, QStringLiteral("ok.png"), 40, 30);
    writePicture(outside, QStringLiteral("private.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(textures.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    // A PNG whose header claims 60000 x 60000 pixels: refused before decoding.
    QFile huge(textures.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type) + data;
        uint32_t crc = 0xffffffffu;
        for (char byte : body) {
            crc ^= uint8_t(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        QByteArray out;
        for (uint32_t v : {uint32_t(data.size()), 0u})
            for (int shift = 24; shift >= 0 && out.size() < 4; shift -= 8)
                out += char((v >> shift) & 0xff);
        out += body;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((crc >> shift) & 0xff);
        return out;
    };
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a")
        + chunk("IHDR", QByteArray::fromHex("0000ea600000ea600802000000")) + chunk("IDAT", QByteArray())
        + chunk("IEND", QByteArray());
    huge.write(png);
    huge.close();
    ASSERT_EQ(QImageReader(huge.fileName()).size(), QSize(60000, 60000)); // the header alone is read

    Service<TextureSource>::ScopedOverride installed(std::make_shared<FileTextureSource>(QStringList{textures.path()}));
    const QString tail = QStringLiteral("*^*0*^*0*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*0*^*0*^*0*^*1*^*0*^*0");
    struct Case
    {
        QString name;
        bool prepared;
    };
    const Case cases[] = {
        {QStringLiteral("ok.png"), true},
        {QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/private.png"), false},
        {outside.filePath(QStringLiteral("private.png")), false},
        {QStringLiteral("pipe.png"), false},
        {QStringLiteral("huge.png"), false},
        {QStringLiteral("missing.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        SingleLayer l;
        l.fromString(c.name + tail);
        l.loadTexture(l.fileName, IntRect(0, 0, 100, 80), 2, nullptr);
        EXPECT_EQ(l.textureReady, c.prepared);
        EXPECT_EQ(l.enabled != 0, c.prepared);
        if (c.prepared) {
            ASSERT_TRUE(l.texture);
            EXPECT_EQ(l.texture->bounds, IntRect(0, 0, 100, 80));
            EXPECT_EQ(l.texture->sampleBytes, 2);
        }
    }
}

TEST(SingleLayerText, FittingAndSizes)
{
    const int id
        = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"));
    if (id < 0)
        GTEST_SKIP() << "Open Sans is not installed";
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    QFont font(family);
    // Extents below 3 are not measured.
    EXPECT_EQ(fitPixelSize(font, QStringLiteral("Blah blah"), QRect(0, 0, 2, 2), true), 1);
    const int wide = fitPixelSize(font, QStringLiteral("Blah blah"), QRect(0, 0, 1000, 200), true);
    QFont check(family);
    check.setPixelSize(wide);
    EXPECT_LE(QFontMetrics(check).boundingRect(QRect(0, 0, 1000, 200), Qt::AlignCenter, "Blah blah").width(), 1000);
    check.setPixelSize(wide + 1);
    EXPECT_GT(QFontMetrics(check).boundingRect(QRect(0, 0, 1000, 200), Qt::AlignCenter, "Blah blah").width(), 1000);

    // Size 0.05 of the diagonal: pixel size 90; the raster is the text's box.
    SingleLayer l;
    l.setText(family, QFont::StyleNormal, false, Qt::white, QStringLiteral("Blah"));
    l.sizeMode = 4;
    l.size = 0.05f;
    l.renderText(IntRect(0, 0, 3000, 2000), 2, nullptr);
    ASSERT_TRUE(l.texture);
    QFont at90(family);
    at90.setPixelSize(90);
    EXPECT_EQ(l.textImage.height(),
              QFontMetrics(at90).boundingRect(QRect(0, 0, 3000, 2000), Qt::AlignCenter, "Blah").height());

    // Fitted to the width at 0 degrees, to the height at 90 and at -90 (which is 270).
    for (float angle : {0.0f, 90.0f, -90.0f}) {
        SCOPED_TRACE(angle);
        SingleLayer fit;
        fit.setText(family, QFont::StyleNormal, true, Qt::white, QStringLiteral("Blah blah"));
        fit.sizeMode = 2;
        fit.angle = angle;
        fit.renderText(IntRect(0, 0, 1200, 400), 2, nullptr);
        ASSERT_TRUE(fit.texture);
        const int limit = angle == 0.0f ? 1200 : 400;
        EXPECT_LE(fit.textImage.width(), limit);
        EXPECT_GT(fit.textImage.width(), limit * 8 / 10);
    }

    // A text that cannot be drawn leaves the layer out instead of drawing a black square.
    SingleLayer empty;
    empty.setText(family, QFont::StyleNormal, false, Qt::white, QString());
    empty.sizeMode = 4;
    empty.size = 0.05f;
    empty.renderText(IntRect(0, 0, 300, 200), 1, nullptr);
    EXPECT_EQ(empty.enabled, 0);
    EXPECT_FALSE(empty.texture);
}
