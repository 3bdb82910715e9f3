#include "FrameworkLib/mediaitems/LayerClipboard.h"

#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"

namespace {

constexpr int kMaskKey = paramKey("BRst");
constexpr int kLayerUuidKey = paramKey("pLUU");

} // namespace

LayerClipboard::LayerClipboard(QObject* parent) : QObject(parent) {}

void LayerClipboard::copyMask(const MediaParamsLayer& layer)
{
    const auto found = layer.values.constFind(kMaskKey);
    mask_ = found != layer.values.constEnd() ? found.value() : QVariant::fromValue(StrokeList(true));
    hasMask_ = true;
}

void LayerClipboard::copyAdjustments(const MediaParamsLayer& layer)
{
    adjustments_ = layer;
    adjustments_.values.remove(kMaskKey);
    adjustments_.values.remove(kLayerUuidKey);
    hasAdjustments_ = true;
}

void LayerClipboard::copyLayer(const MediaParamsLayer& layer)
{
    copyMask(layer);
    copyAdjustments(layer);
}
