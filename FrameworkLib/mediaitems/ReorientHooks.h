#pragma once

#include <functional>

#include "kslib/KSVector.h"

class MediaItem;
class MediaParams;
class MediaParamsHistory;

// Which way an image's orientation changed: at most one turn and at most one mirror.
struct ReorientFlags
{
    bool rotateRight = false; // clockwise quarter turn
    bool rotateLeft = false; // anticlockwise quarter turn
    bool flipHorizontal = false;
    bool flipVertical = false;

    bool any() const { return rotateRight || rotateLeft || flipHorizontal || flipVertical; }
};

// The flags for a change of Exif orientation from u to c (0 counts as 1). False, with all
// flags clear, when nothing is to be transformed: no change, a half turn, or a turn
// combined with a mirror.
bool reorientFlagsForChange(int u, int c, ReorientFlags& flags);

// The owners of position-bound edits (spot fixes, brush strokes, texture placements,
// gradient regions, overlay textures) register here how their parameters turn or mirror;
// the re-orientation of an item's edits calls them without depending on those subsystems.
// Installed through Service<ReorientHooks> during start-up on the interface thread; without
// an installed object only the crop turns.
struct ReorientHooks
{
    using ParamsHook = std::function<void(MediaParams&, const ReorientFlags&)>;
    using SizedParamsHook = std::function<void(MediaParams&, const ReorientFlags&, Vector2<int> croppedSize)>;

    // Installs a copy of the present hooks (or of none) with change applied: each owner
    // adds its own hook without dropping the others'.
    static void amend(const std::function<void(ReorientHooks&)>& change);

    SizedParamsHook spotFixes; // the spot list of the current layer, else of the base layer
    ParamsHook strokes; // brush strokes of the current layer
    ParamsHook texturePlacement; // texture placement
    ParamsHook regions; // gradient regions; called only where the layer or base holds them
    ParamsHook overlayTextures; // overlay texture placements of the current layer
};

// Turns or mirrors, in place, every position-bound edit of the parameters: spot fixes
// over the cropped size, then per layer strokes, texture placement, gradient regions
// (where the layer or the base holds them) and overlay textures through the registered
// hooks, then the crop over the full size. The current layer is kept. Returns a copy.
MediaParams reorientParams(MediaParams& params, Vector2<int> croppedSize, Vector2<int> fullSize,
                           const ReorientFlags& flags);

// The item's edit history as it must read once the image's orientation becomes
// newOrientation: when the change is a quarter turn or a mirror, a detached copy whose
// working parameters and every step are turned or mirrored over the item's present
// cropped and full sizes; otherwise (no change, a half turn, a turn with a mirror, or an
// item that is not an image) the history unchanged. The item is not modified.
MediaParamsHistory reorientParamsHistory(const MediaItem& item, int newOrientation);
