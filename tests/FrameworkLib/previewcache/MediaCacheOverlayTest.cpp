#include <QImage>
#include <gtest/gtest.h>

#include "FrameworkLib/previewcache/MediaCache.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"

namespace {

class LocalCache : public MediaCache
{};

} // namespace

// A watermark picture the program named is prepared once and kept until the textures are dropped.
TEST(MediaCacheOverlay, PreparedTexturesAreKept)
{
    testutils::TempDir dir;
    QImage logo(12, 10, QImage::Format_ARGB32);
    logo.fill(QColor(10, 20, 30, 128));
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path, "PNG"));

    LocalCache cache;
    const int size[2] = {24, 24};
    const float shift[2] = {0.0f, 0.0f};
    auto prepare = [&](const QString& name, bool programPath) {
        std::shared_ptr<KSImageBuffer> out;
        const bool ok = cache.overlayTexture(name, 1, size, 4, false, 1.0f, 0.0f, false, shift, nullptr, out, false,
                                             false, programPath);
        EXPECT_EQ(ok, out != nullptr);
        return out;
    };
    const auto first = prepare(path, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->organization.hasOpacity);
    EXPECT_EQ(prepare(path, true), first);
    // The same path read from a layer text lies outside the textures folders.
    EXPECT_FALSE(prepare(path, false));
    cache.clearOverlayTextures();
    const auto again = prepare(path, true);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
}
