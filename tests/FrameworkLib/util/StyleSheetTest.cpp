#include <gtest/gtest.h>

#include <QImage>

#include "FrameworkLib/util/StyleSheet.h"
#include "common/TestUtils.h"

TEST(StyleSheet, PaletteParsing)
{
    ASSERT_TRUE(loadColorPaletteFromText("#123456:A,B\n#654321:A\nnocolon\nx:y:z\n255, 0, 0:RGB\n"));
    EXPECT_EQ(paletteColor("A"), "#123456");
    EXPECT_EQ(paletteColor("B"), "#123456");
    EXPECT_EQ(paletteColor("RGB"), "255, 0, 0");
    EXPECT_EQ(paletteColor("nocolon"), "#FF1493");
    EXPECT_EQ(paletteColor("y"), "#FF1493");
    EXPECT_EQ(colorPalette().size(), 3);
    EXPECT_FALSE(loadColorPaletteFromText(""));
    EXPECT_EQ(paletteColor("A"), "#123456");
}

TEST(StyleSheet, ShippedPaletteAndSheet)
{
    ASSERT_TRUE(loadColorPalette());
    EXPECT_EQ(paletteColor("BLACK"), "#000000");
    EXPECT_EQ(paletteColor("COLOR0"), "#000000");
    EXPECT_EQ(paletteColor("RGBHIGHLIGHTS"), "240, 171, 144");
    EXPECT_EQ(paletteColor("HOVERALPHA"), "204");
    EXPECT_EQ(colorPalette().size(), 41);
    EXPECT_EQ(paletteColor("unknown"), "#FF1493");

    EXPECT_EQ(
        applyColorPalette("a{color:%COLOR1%} b{color:%COLOR10%} c{color:%NOPE%} d{rgba(%RGBRED%, %NORMALALPHA%)}"),
        "a{color:#111111} b{color:#555555} c{color:%NOPE%} d{rgba(255, 0, 0, 128)}");

    const QString sheet = loadStyleSheet();
    EXPECT_TRUE(sheet.contains("QMainWindow { background: #000000; }"));
    EXPECT_TRUE(sheet.contains("QTreeView[PresetTree=\"true\"]"));
    EXPECT_FALSE(sheet.contains("%COLOR"));
}

TEST(StyleSheet, HiDpiPixmapVariants)
{
    testutils::TempDir dir;
    QImage one(4, 4, QImage::Format_RGB32);
    one.fill(Qt::red);
    QImage two(8, 8, QImage::Format_RGB32);
    two.fill(Qt::blue);
    ASSERT_TRUE(one.save(dir.filePath("icon.png")));
    ASSERT_TRUE(two.save(dir.filePath("icon@2x.png")));
    ASSERT_TRUE(one.save(dir.filePath("upper.png")));
    ASSERT_TRUE(two.save(dir.filePath("upper@2X.png")));
    ASSERT_TRUE(one.save(dir.filePath("plain.png")));
    ASSERT_TRUE(one.save(dir.filePath("x.tar.png")));
    ASSERT_TRUE(two.save(dir.filePath("x@2x.png")));

    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("icon.png"), 2), dir.filePath("icon@2x.png"));
    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("upper.png"), 2), dir.filePath("upper@2X.png"));
    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("plain.png"), 2), dir.filePath("plain.png"));
    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("icon@2x.png"), 2), dir.filePath("icon@2x.png"));
    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("x.tar.png"), 2), dir.filePath("x@2x.png"));
    EXPECT_EQ(hiDpiPixmapPath(dir.filePath("icon.png"), 1), dir.filePath("icon.png"));

    const QPixmap hi = loadHiDpiPixmap(dir.filePath("icon.png"), 2);
    EXPECT_EQ(hi.width(), 8);
    EXPECT_DOUBLE_EQ(hi.devicePixelRatio(), 2.0);
    const QPixmap lo = loadHiDpiPixmap(dir.filePath("icon.png"), 1);
    EXPECT_EQ(lo.width(), 4);
    EXPECT_DOUBLE_EQ(lo.devicePixelRatio(), 1.0);
}
