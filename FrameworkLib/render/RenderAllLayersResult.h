#pragma once

#include <memory>

#include <QList>
#include <QMetaType>

class KSImageBuffer;

// What a render of every layer's image and mask (job kind 11) returns: per layer, in layer
// order, the layer's image (converted to the job's output depth and profile) and its mask
// (one 16-bit channel, 0x8000 full). Both lists grow together; an entry may be null.
struct RenderAllLayersResult
{
    QList<std::shared_ptr<KSImageBuffer>> layerImages;
    QList<std::shared_ptr<KSImageBuffer>> layerMasks;
};

using RenderAllLayersResultPtr = std::shared_ptr<RenderAllLayersResult>;
Q_DECLARE_METATYPE(RenderAllLayersResultPtr)

// Registers the result's type under the name "RenderAllLayersResultPtr"; repeated calls are
// harmless.
void registerRenderAllLayersResultType();
