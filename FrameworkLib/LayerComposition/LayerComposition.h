#pragma once

#include <memory>
#include <vector>

#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

class AbortTester;
class KSImageBuffer;
class MediaParams;
class ProgressRange;
class QTransform;
class SingleLayer;

// An ordered list of overlay layers drawn one after the other over an image. A render prepares
// the enabled layers once (on the stage's thread), then composites them onto every tile (from
// many tasks at once, reading only); the owner clears the composition when the render ends,
// normally or not (ScopedClear).
class LayerComposition
{
public:
    void clear();
    void addLayer();
    std::shared_ptr<SingleLayer>& layer(int i);
    int count() const { return int(layers.size()); }

    // Loads or draws every enabled layer for target and brings its texture into the colour model
    // of the image it will be composited into (colorChannels 1 or 3).
    void prepare(const IntRect& target, int threadCount, AbortTester* abortTester, int colorChannels = 3);
    bool anyEnabled() const;
    // Composites every enabled layer onto a float tile; layer i of n reports on the i-th n-th of
    // progress.
    void composite(const IntRect& imageRect, ProgressRange& progress, KSImageBuffer& image, float opacity,
                   float protect, const Vector2<float>& centre) const;

    // Rewrites the overlay layer texts of params' current layer for a quarter turn or mirror of
    // the photo, so the layers stay on the same part of the picture.
    static void rotateLayers(MediaParams& params, bool rotateRight, bool rotateLeft, bool flipH, bool flipV);
    // The overlay layer texts of params moved by transform, scaled and turned; only those keys.
    static MediaParams transformLayers(const MediaParams& params, const QTransform& transform, double scale,
                                       float rotation);

    // Clears a composition when the scope ends, whether the render finished, failed or was
    // aborted, so that no render starts from another render's layers.
    class ScopedClear
    {
    public:
        explicit ScopedClear(LayerComposition& composition) : composition_(composition) {}
        ~ScopedClear() { composition_.clear(); }
        ScopedClear(const ScopedClear&) = delete;
        ScopedClear& operator=(const ScopedClear&) = delete;

    private:
        LayerComposition& composition_;
    };

    int selectedIndex = -1;
    std::vector<std::shared_ptr<SingleLayer>> layers;
};
