#include "FrameworkLib/LayerComposition/LayerComposition.h"

#include <algorithm>

#include <QPointF>
#include <QTransform>

#include "FrameworkLib/LayerComposition/OverlayCompositing.h"
#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr int kOverlayKeys[] = {paramKey("TLLy"), paramKey("TBLy"), paramKey("TDLy")};

bool holds(const MediaParams& params, int key)
{
    if (params.isValidLayerIndex(params.currentLayer()) && params.layer(params.currentLayer()).values.contains(key))
        return true;
    return params.baseLayer().values.contains(key);
}

} // namespace

void LayerComposition::clear()
{
    selectedIndex = -1;
    while (!layers.empty())
        layers.pop_back();
}

void LayerComposition::addLayer()
{
    layers.push_back(std::make_shared<SingleLayer>());
    selectedIndex = int(layers.size()) - 1;
}

std::shared_ptr<SingleLayer>& LayerComposition::layer(int i)
{
    return layers.at(size_t(i));
}

void LayerComposition::prepare(const IntRect& target, int threadCount, AbortTester* abortTester, int colorChannels)
{
    const std::vector<std::shared_ptr<SingleLayer>> list = layers;
    for (const auto& l : list) {
        if (!l->enabled)
            continue;
        if (l->kind == SingleLayer::Text)
            l->renderText(target, threadCount, abortTester);
        else
            l->loadTexture(l->fileName, target, threadCount, abortTester);
        if (l->enabled)
            l->texture = textureInColorModel(l->texture, colorChannels);
    }
}

bool LayerComposition::anyEnabled() const
{
    return std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l->enabled != 0; });
}

void LayerComposition::composite(const IntRect& imageRect, ProgressRange& progress, KSImageBuffer& image, float opacity,
                                 float protect, const Vector2<float>& centre) const
{
    const std::vector<std::shared_ptr<SingleLayer>> list = layers;
    const double n = double(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->enabled)
            continue;
        ProgressRange slice(progress.TargetSink(), progress.MapProgress(double(i) / n),
                            progress.MapProgress(double(i + 1) / n));
        compositeLayer(*list[i], image, imageRect, &slice, opacity, protect, centre);
    }
}

void LayerComposition::rotateLayers(MediaParams& params, bool rotateRight, bool rotateLeft, bool flipH, bool flipV)
{
    for (int key : kOverlayKeys) {
        if (!holds(params, key))
            continue;
        SingleLayer l;
        l.fromString(params.value(key).toString());
        if (rotateLeft) {
            const float x = l.offsetX, y = l.offsetY;
            l.offsetX = y;
            l.offsetY = -x;
            l.angle += 90.0f;
            params.setValue(key, l.toString());
        } else if (rotateRight) {
            const float x = l.offsetX, y = l.offsetY;
            l.offsetX = -y;
            l.offsetY = x;
            l.angle -= 90.0f;
            params.setValue(key, l.toString());
        }
        if (flipH) {
            l.offsetX = -l.offsetX;
            l.angle = -l.angle;
            l.flipH = l.flipH ? 0 : 1;
            params.setValue(key, l.toString());
        }
        if (flipV) {
            l.offsetY = -l.offsetY;
            l.angle = -l.angle;
            l.flipV = l.flipV ? 0 : 1;
            params.setValue(key, l.toString());
        }
    }
}

MediaParams LayerComposition::transformLayers(const MediaParams& params, const QTransform& transform, double scale,
                                              float rotation)
{
    MediaParams result;
    for (int key : kOverlayKeys) {
        if (!holds(params, key))
            continue;
        SingleLayer l;
        l.fromString(params.value(key).toString());
        const QPointF moved = transform.map(QPointF(double(l.offsetX), double(l.offsetY)));
        l.offsetX = float(moved.x());
        l.offsetY = float(moved.y());
        l.angle -= rotation;
        l.zoom = std::min(SingleLayer::kMaxZoom, float(double(l.zoom) * scale));
        result.setValue(key, l.toString());
    }
    return result;
}
