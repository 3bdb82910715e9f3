#include "FrameworkLib/previewcache/LayersRenderer.h"

#include <QImage>

#include "FrameworkLib/imageio/QImageIO2.h"
#include "FrameworkLib/render/MediaCacheJobEntry.h"
#include "FrameworkLib/render/RenderAllLayersResult.h"
#include "FrameworkLib/render/RenderManager.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kRenderAllLayersJob = 11;

QPixmap pixmapOf(const std::shared_ptr<KSImageBuffer>& buffer, double ratio)
{
    if (!buffer)
        return QPixmap();
    const std::shared_ptr<QImage> image = imageBufferToQImage(buffer);
    if (!image || image->isNull())
        return QPixmap();
    image->setDevicePixelRatio(ratio);
    return QPixmap::fromImage(*image);
}

} // namespace

LayersRenderer::LayersRenderer(RenderManager* manager, QObject* parent) : QObject(parent), manager_(manager)
{
    registerRenderAllLayersResultType();
    qRegisterMetaType<QList<QPair<QPixmap, QPixmap>>>();
    connect(manager_, &RenderManager::renderSucceeded, this, &LayersRenderer::onRenderSucceeded);
    connect(manager_, &RenderManager::renderFailed, this, &LayersRenderer::onRenderFailed);
}

int LayersRenderer::render(const MediaItem& item, const QSize& size,
                           const std::shared_ptr<ColorManager::ColorProfileWrapper>& outputProfile, bool renderFlag,
                           double devicePixelRatio)
{
    MediaCacheJobEntry job;
    job.jobType = kRenderAllLayersJob;
    job.applySettings = true;
    job.fitToSize = true;
    job.outputMaxValue = 255;
    job.renderFlag = renderFlag;
    // Device pixels, truncated.
    job.size = QSize(int(double(size.width()) * devicePixelRatio), int(double(size.height()) * devicePixelRatio));
    job.rect = IntRect(0, 0, job.size.width(), job.size.height());
    job.outputProfile = outputProfile;
    const int id = manager_->requestRender(item, job, manager_->displayParams(item), -1);
    pending_.insert(id, devicePixelRatio);
    return id;
}

void LayersRenderer::cancel(int renderId)
{
    if (!pending_.contains(renderId))
        return;
    manager_->cancelRender(renderId);
    pending_.remove(renderId);
}

void LayersRenderer::onRenderSucceeded(int renderId, const QVariant& result)
{
    const auto found = pending_.constFind(renderId);
    if (found == pending_.constEnd())
        return;
    const double ratio = found.value();
    const RenderAllLayersResultPtr layers
        = result.canConvert<RenderAllLayersResultPtr>() ? result.value<RenderAllLayersResultPtr>() : nullptr;
    QList<QPair<QPixmap, QPixmap>> thumbnails;
    bool fromThumbnailData = false;
    if (layers) {
        for (int i = 0; i < layers->layerMasks.size(); ++i) {
            const std::shared_ptr<KSImageBuffer> image = layers->layerImages.value(i);
            const std::shared_ptr<KSImageBuffer>& mask = layers->layerMasks.at(i);
            if ((image && image->isEmbeddedPreview) || (mask && mask->isEmbeddedPreview))
                fromThumbnailData = true;
            thumbnails.append(qMakePair(pixmapOf(image, ratio), pixmapOf(mask, ratio)));
        }
    }
    emit layersRendered(renderId, fromThumbnailData, thumbnails);
    pending_.remove(renderId);
}

void LayersRenderer::onRenderFailed(int renderId)
{
    if (!pending_.contains(renderId))
        return;
    emit layersRendered(renderId, false, {});
    pending_.remove(renderId);
}
