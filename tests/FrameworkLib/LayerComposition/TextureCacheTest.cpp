#include <sys/stat.h>

#include <memory>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/LayerComposition/TextureSource.h"
#include "FrameworkLib/core/Service.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"

namespace {

// Reads and places pictures for real, counting what reaches it.
class CountingLoader : public TextureSource
{
public:
    std::vector<QString> paths;
    FileTextureSource files{QStringList()};

    bool overlayTexture(const QString& name, int threadCount, const int size[2], int sizeMode, bool flipH, float zoom,
                        float angle, bool flipV, const float shift[2], AbortTester* abortTester,
                        std::shared_ptr<KSImageBuffer>& out, bool reverseTurns, bool moveFreely,
                        bool programPath) override
    {
        paths.push_back(name);
        EXPECT_TRUE(programPath); // the cache hands on only paths it resolved
        return files.overlayTexture(name, threadCount, size, sizeMode, flipH, zoom, angle, flipV, shift, abortTester,
                                    out, reverseTurns, moveFreely, true);
    }
};

struct Request
{
    QString name;
    int size[2] = {40, 30};
    float angle = 0.0f;
    bool moveFreely = false;
    bool programPath = false;
};

std::shared_ptr<KSImageBuffer> ask(TextureSource& source, const Request& r)
{
    const float shift[2] = {0.0f, 0.0f};
    std::shared_ptr<KSImageBuffer> out;
    const bool ok = source.overlayTexture(r.name, 1, r.size, 1, false, 1.0f, r.angle, false, shift, nullptr, out, false,
                                          r.moveFreely, r.programPath);
    EXPECT_EQ(ok, out != nullptr);
    return out;
}

class TextureCache : public ::testing::Test
{
protected:
    testutils::TempDir textures, outside;
    std::shared_ptr<CountingLoader> loader = std::make_shared<CountingLoader>();

    QString writePicture(const testutils::TempDir& dir, const QString& name, int w = 8, int h = 6)
    {
        QImage image(w, h, QImage::Format_RGB888);
        image.fill(QColor(200, 100, 50));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

} // namespace

// Equal requests share one prepared texture; any placement argument, moveFreely included, or
// another file makes a new one; every name that reaches the same file shares its identity.
TEST_F(TextureCache, EqualRequestsArePreparedOnce)
{
    const QString dust = writePicture(textures, QStringLiteral("Dust.png"));
    writePicture(textures, QStringLiteral("Grain.png"));
    CachedTextureSource cache(loader, QStringList{textures.path()});

    const auto first = ask(cache, {QStringLiteral("Dust.png")});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bounds, IntRect(0, 0, 40, 30));
    struct Case
    {
        const char* what;
        Request request;
        bool loads;
    };
    Request turned{QStringLiteral("Dust.png")};
    turned.angle = 10.0f;
    Request free{QStringLiteral("Dust.png")};
    free.moveFreely = true;
    Request larger{QStringLiteral("Dust.png")};
    larger.size[0] = 41;
    Request program{dust};
    program.programPath = true;
    const Case cases[] = {
        {"the same request", {QStringLiteral("Dust.png")}, false},
        {"another letter case of the name", {QStringLiteral("dust.PNG")}, false},
        {"the absolute path inside the folder", {dust}, false},
        {"the path set by the program", program, false},
        {"another angle", turned, true},
        {"moved freely", free, true},
        {"another target size", larger, true},
        {"another picture", {QStringLiteral("Grain.png")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = loader->paths.size();
        const auto texture = ask(cache, c.request);
        ASSERT_TRUE(texture);
        EXPECT_EQ(loader->paths.size() - before, c.loads ? 1u : 0u);
        EXPECT_EQ(texture == first, !c.loads);
    }
    EXPECT_EQ(cache.count(), 5);
    EXPECT_EQ(loader->paths.front(), QFileInfo(dust).canonicalFilePath());

    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_NE(ask(cache, {QStringLiteral("Dust.png")}), first);
}

// Names that must not be read never reach the loader; failures are not kept, and a picture
// replaced on disk is read again.
TEST_F(TextureCache, RefusalsFailuresAndReplacedPictures)
{
    const QString secret = writePicture(outside, QStringLiteral("private.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(textures.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    CachedTextureSource cache(loader, QStringList{textures.path()});
    for (const QString& name :
         {secret, QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/private.png"),
          QStringLiteral("pipe.png"), QStringLiteral("missing.png"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ask(cache, {name}));
    }
    Request fifo{textures.filePath(QStringLiteral("pipe.png"))};
    fifo.programPath = true;
    EXPECT_FALSE(ask(cache, fifo));
    EXPECT_TRUE(loader->paths.empty());

    // A corrupt picture fails in the loader; once it is mended it is found.
    QFile broken(textures.filePath(QStringLiteral("late.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_FALSE(ask(cache, {QStringLiteral("late.png")}));
    EXPECT_EQ(cache.count(), 0);
    QFile::remove(broken.fileName());
    writePicture(textures, QStringLiteral("late.png"), 8, 6);
    const auto mended = ask(cache, {QStringLiteral("late.png")});
    ASSERT_TRUE(mended);

    // The same name over other contents is another picture.
    QFile::remove(textures.filePath(QStringLiteral("late.png")));
    writePicture(textures, QStringLiteral("late.png"), 9, 7);
    const size_t before = loader->paths.size();
    const auto replaced = ask(cache, {QStringLiteral("late.png")});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(loader->paths.size(), before + 1);
    EXPECT_NE(replaced, mended);
}

// Past the byte limit the least recently used textures go; a texture larger than the limit is
// handed out but not kept.
TEST_F(TextureCache, ByteLimitDropsTheLeastRecentlyUsed)
{
    writePicture(textures, QStringLiteral("a.png"));
    Request a{QStringLiteral("a.png")}, b = a, c = a;
    CachedTextureSource probe(loader, QStringList{textures.path()});
    ask(probe, a);
    const long long one = probe.bytes();
    ASSERT_GT(one, 0);
    const long long limit = 2 * one + one / 2; // room for two textures
    CachedTextureSource cache(loader, QStringList{textures.path()}, limit);
    b.angle = 1.0f;
    c.angle = 2.0f;
    ask(cache, a);
    ask(cache, b);
    ask(cache, a); // a is now the more recent
    ask(cache, c); // b goes
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.bytes(), 2 * one);
    const size_t before = loader->paths.size();
    ask(cache, a);
    ask(cache, c);
    EXPECT_EQ(loader->paths.size(), before);
    ask(cache, b);
    EXPECT_EQ(loader->paths.size(), before + 1);

    Request huge = a;
    huge.size[0] = 400;
    huge.size[1] = 300;
    EXPECT_TRUE(ask(cache, huge));
    EXPECT_EQ(cache.count(), 2);
}

// Layers on later renders take the kept texture instead of reading the file again.
TEST_F(TextureCache, LayersOfLaterRendersShareTheKeptTexture)
{
    writePicture(textures, QStringLiteral("dust.png"));
    auto cache = std::make_shared<CachedTextureSource>(loader, QStringList{textures.path()});
    Service<TextureSource>::ScopedOverride installed(cache);
    const QString text
        = QStringLiteral("dust.png*^*1*^*1*^*1*^*1*^*0*^*0*^*0*^*0*^*0*^*0*^*0*^*1*^*0*^*0*^*0*^*1*^*1*^*1");
    std::shared_ptr<KSImageBuffer> previous;
    for (int render = 0; render < 3; ++render) {
        SingleLayer l;
        l.fromString(text);
        l.loadTexture(l.fileName, IntRect(0, 0, 64, 48), 2, nullptr);
        ASSERT_TRUE(l.textureReady);
        if (previous) {
            EXPECT_EQ(l.texture, previous);
        }
        previous = l.texture;
    }
    EXPECT_EQ(loader->paths.size(), 1u);
}

// Several renders at once (watermark exports run side by side) ask for the same textures; two
// may read one picture at the same time, and the cache still holds each once.
TEST_F(TextureCache, ConcurrentRendersKeepEachTextureOnce)
{
    writePicture(textures, QStringLiteral("a.png"));
    CachedTextureSource cache(std::make_shared<FileTextureSource>(QStringList()), QStringList{textures.path()});
    std::vector<std::thread> renders;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        renders.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                Request r{QStringLiteral("a.png")};
                r.angle = float(i % 4);
                const float shift[2] = {0.0f, 0.0f};
                std::shared_ptr<KSImageBuffer> out;
                if (!cache.overlayTexture(r.name, 1, r.size, 1, false, 1.0f, r.angle, false, shift, nullptr, out, false,
                                          false, false))
                    ++failures[size_t(t)];
            }
        });
    for (auto& r : renders)
        r.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    EXPECT_EQ(cache.count(), 4);
    CachedTextureSource single(std::make_shared<FileTextureSource>(QStringList()), QStringList{textures.path()});
    ask(single, {QStringLiteral("a.png")});
    EXPECT_EQ(cache.bytes(), 4 * single.bytes());
}
