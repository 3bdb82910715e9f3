#include <QSignalSpy>

#include <gtest/gtest.h>

#include "FrameworkLib/models/MediaItemsModel.h"
#include "FrameworkLib/previewcache/LayersRenderer.h"
#include "FrameworkLib/previewcache/MediaCache.h"
#include "FrameworkLib/render/RenderAllLayersResult.h"
#include "FrameworkLib/render/RenderManager.h"
#include "kslib/KSImageBuffer.h"

namespace {

// The preview cache as the manager sees it, keeping the jobs it is given.
class JobRecorder : public MediaCache
{
public:
    bool addJob(const MediaItem& item, const DisplayParams& display, const MediaCacheJobEntry& job,
                RequestClient* client, const QVariant& tag, std::shared_ptr<ProgressAbortDelegate> progress) override
    {
        jobs.append(job);
        return MediaCache::addJob(item, display, job, client, tag, progress);
    }
    void cancelRequest(RequestClient* client, const QVariant& tag) override
    {
        cancelled.append(tag.toInt());
        MediaCache::cancelRequest(client, tag);
    }
    QList<MediaCacheJobEntry> jobs;
    QList<int> cancelled;
};

MediaItem loadedItem()
{
    MediaItem item(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                     QStringLiteral("/photos/"), QStringLiteral("a.jpg")));
    item.setLoaded(true);
    return item;
}

std::shared_ptr<KSImageBuffer> rgb8(const QSize& size, bool fromThumbnail = false)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1000),
                                                 IntRect(0, 0, size.width(), size.height()), 1, fromThumbnail);
    std::fill(image->data, image->data + image->rowBytes * size.height(), 128);
    return image;
}

std::shared_ptr<KSImageBuffer> mask16(const QSize& size)
{
    auto mask = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone),
                                                IntRect(0, 0, size.width(), size.height()), 2, false);
    std::fill(reinterpret_cast<uint16_t*>(mask->data),
              reinterpret_cast<uint16_t*>(mask->data + mask->rowBytes * size.height()), uint16_t(0x4000));
    return mask;
}

QVariant resultOf(QList<std::shared_ptr<KSImageBuffer>> images, QList<std::shared_ptr<KSImageBuffer>> masks)
{
    auto result = std::make_shared<RenderAllLayersResult>();
    result->layerImages = std::move(images);
    result->layerMasks = std::move(masks);
    return QVariant::fromValue(result);
}

struct LayersRendererTest : ::testing::Test
{
    MediaItemsModel model;
    JobRecorder cache;
    RenderManager manager{&model, &cache};
    LayersRenderer renderer{&manager};
    QSignalSpy rendered{&renderer, &LayersRenderer::layersRendered};

    QList<QPair<QPixmap, QPixmap>> pairsOf(int signal) const
    {
        return rendered.at(signal).at(2).value<QList<QPair<QPixmap, QPixmap>>>();
    }
};

} // namespace

// The request asks for every layer in device pixels at 8 bits; the pairs come back at the
// request's ratio, a missing mask as a null pixmap.
TEST_F(LayersRendererTest, RequestsDevicePixelsAndPairsEveryLayer)
{
    const auto profile = ColorManager::createSRGBProfile();
    const int id = renderer.render(loadedItem(), QSize(60, 40), profile, false, 2.0);
    ASSERT_EQ(cache.jobs.size(), 1);
    const MediaCacheJobEntry& job = cache.jobs.first();
    EXPECT_EQ(job.jobType, 11);
    EXPECT_TRUE(job.applySettings);
    EXPECT_TRUE(job.fitToSize);
    EXPECT_FALSE(job.renderFlag);
    EXPECT_EQ(job.outputMaxValue, 255);
    EXPECT_EQ(job.size, QSize(120, 80));
    EXPECT_EQ(job.rect, IntRect(0, 0, 120, 80));
    EXPECT_EQ(job.outputProfile, profile);

    const QSize device(120, 80);
    cache.deliverResult(
        &manager, QVariant(id),
        resultOf({rgb8(device), rgb8(device), rgb8(device)}, {mask16(device), nullptr, mask16(device)}));
    ASSERT_EQ(rendered.count(), 1);
    EXPECT_EQ(rendered.at(0).at(0).toInt(), id);
    EXPECT_FALSE(rendered.at(0).at(1).toBool());
    const auto pairs = pairsOf(0);
    ASSERT_EQ(pairs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pairs[i].first.isNull()) << i;
        EXPECT_EQ(pairs[i].first.devicePixelRatio(), 2.0);
        EXPECT_EQ(pairs[i].first.size(), device);
        EXPECT_EQ(pairs[i].second.isNull(), i == 1) << i;
    }
    EXPECT_EQ(pairs[2].second.devicePixelRatio(), 2.0);

    renderer.render(loadedItem(), QSize(45, 10), nullptr, true, 1.5);
    EXPECT_EQ(cache.jobs.last().size, QSize(67, 15));
}

// Any buffer made from thumbnail data marks the whole reply; a reply that is no layers result
// gives an empty list.
TEST_F(LayersRendererTest, ThumbnailDataAndForeignReplies)
{
    const int id = renderer.render(loadedItem(), QSize(4, 4), nullptr, true, 1.0);
    cache.deliverResult(&manager, QVariant(id),
                        resultOf({rgb8(QSize(4, 4)), rgb8(QSize(4, 4), true)}, {mask16(QSize(4, 4)), nullptr}));
    ASSERT_EQ(rendered.count(), 1);
    EXPECT_TRUE(rendered.at(0).at(1).toBool());

    const int other = renderer.render(loadedItem(), QSize(4, 4), nullptr, true, 1.0);
    cache.deliverResult(&manager, QVariant(other), QVariant(42));
    ASSERT_EQ(rendered.count(), 2);
    EXPECT_TRUE(pairsOf(1).isEmpty());
    EXPECT_FALSE(rendered.at(1).at(1).toBool());
}

// One signal per request at most: none after a cancel, one empty one for a failure, nothing for
// later replies of the same id or for ids of other requesters.
TEST_F(LayersRendererTest, CancelAndFailureEmitAtMostOnce)
{
    const QVariant reply = resultOf({rgb8(QSize(2, 2))}, {mask16(QSize(2, 2))});
    const int cancelled = renderer.render(loadedItem(), QSize(2, 2), nullptr, true, 1.0);
    renderer.cancel(cancelled);
    EXPECT_EQ(cache.cancelled, QList<int>({cancelled}));
    emit manager.renderSucceeded(cancelled, reply);
    EXPECT_EQ(rendered.count(), 0);

    const int failing = renderer.render(loadedItem(), QSize(2, 2), nullptr, true, 1.0);
    emit manager.renderFailed(failing);
    ASSERT_EQ(rendered.count(), 1);
    EXPECT_EQ(rendered.at(0).at(0).toInt(), failing);
    EXPECT_TRUE(pairsOf(0).isEmpty());
    emit manager.renderFailed(failing);
    emit manager.renderSucceeded(failing, reply);
    emit manager.renderSucceeded(failing + 100, reply);
    EXPECT_EQ(rendered.count(), 1);
}
