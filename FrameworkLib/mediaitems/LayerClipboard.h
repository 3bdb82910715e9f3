#pragma once

#include <QObject>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaParamsLayer.h"

// The layers panel's own clipboard for local-adjustment layers: a copied mask and copied
// adjustments, held apart so that either can be pasted alone or both make a new layer. Holds
// copies: later edits of the source layer do not reach it. The system clipboard is not used.
// User-interface thread only.
class LayerClipboard : public QObject
{
public:
    explicit LayerClipboard(QObject* parent = nullptr);

    // The layer's 'BRst' value, or a never-painted layer's mask (empty, untouched).
    void copyMask(const MediaParamsLayer& layer);
    // The whole layer without its mask ('BRst') and its identity key ('pLUU').
    void copyAdjustments(const MediaParamsLayer& layer);
    void copyLayer(const MediaParamsLayer& layer);

    bool hasMask() const { return hasMask_; }
    QVariant& mask() { return mask_; }
    bool hasAdjustments() const { return hasAdjustments_; }
    MediaParamsLayer& adjustments() { return adjustments_; }

private:
    QVariant mask_;
    MediaParamsLayer adjustments_{0};
    bool hasMask_ = false;
    bool hasAdjustments_ = false;
};
