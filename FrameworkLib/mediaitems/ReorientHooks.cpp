#include "FrameworkLib/mediaitems/ReorientHooks.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/ItemCropConversions.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/util/Orientation.h"
#include "FrameworkLib/util/ValueConversions.h"

bool reorientFlagsForChange(int u, int c, ReorientFlags& flags)
{
    flags = ReorientFlags();
    if (u == 0)
        u = 1;
    if (u == c)
        return false;
    flags.rotateRight = orientationAfterRightTurn(u) == c;
    flags.rotateLeft = orientationAfterLeftTurn(u) == c;
    mirrorRelationOfOrientations(u, c, flags.flipHorizontal, flags.flipVertical);
    return flags.any();
}

void ReorientHooks::amend(const std::function<void(ReorientHooks&)>& change)
{
    const auto present = Service<ReorientHooks>::get();
    auto next = present ? std::make_shared<ReorientHooks>(*present) : std::make_shared<ReorientHooks>();
    change(*next);
    Service<ReorientHooks>::install(std::move(next));
}

MediaParams reorientParams(MediaParams& params, Vector2<int> croppedSize, Vector2<int> fullSize,
                           const ReorientFlags& flags)
{
    static const int regionsKey = paramKey("BKre");
    const auto installed = Service<ReorientHooks>::get();
    static const ReorientHooks none;
    const ReorientHooks& hooks = installed ? *installed : none;
    const int remembered = params.currentLayer();
    if (hooks.spotFixes)
        hooks.spotFixes(params, flags, croppedSize);
    for (int i = 0; i < params.layerCount(); ++i) {
        params.setCurrentLayer(i);
        if (hooks.strokes)
            hooks.strokes(params, flags);
        if (hooks.texturePlacement)
            hooks.texturePlacement(params, flags);
        if (hooks.regions && params.isSet(regionsKey))
            hooks.regions(params, flags);
        if (hooks.overlayTextures)
            hooks.overlayTextures(params, flags);
    }
    params.setCurrentLayer(remembered);
    applyTurnOrFlipToCrop(params, flags.rotateRight, flags.rotateLeft, flags.flipHorizontal, flags.flipVertical,
                          fullSize);
    return params;
}

MediaParamsHistory reorientParamsHistory(const MediaItem& item, int newOrientation)
{
    MediaParamsHistory history = item.history();
    const ImageMediaItem::ImageData* image = ImageMediaItem::imageData(item);
    if (!image)
        return history;
    ReorientFlags flags;
    if (!reorientFlagsForChange(image->payload.originalOrientation, newOrientation, flags))
        return history;
    const QSize cropped = image->payload.dimensions;
    const QSize full = image->payload.uncroppedDimensions;
    const Vector2<int> croppedSize(cropped.width(), cropped.height());
    const Vector2<int> fullSize(full.width(), full.height());
    // Every step is turned with the present sizes, whatever crop that step holds.
    history.transformParams([&](MediaParams& params) { reorientParams(params, croppedSize, fullSize, flags); });
    return history;
}
