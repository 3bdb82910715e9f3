#include "FrameworkLib/util/ReorientHooks.h"

#include "FrameworkLib/ParameterKey.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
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

ReorientHooks& ReorientHooks::instance()
{
    static ReorientHooks hooks;
    return hooks;
}

MediaParams reorientParams(MediaParams& params, Vector2<int> croppedSize, Vector2<int> fullSize,
                           const ReorientFlags& flags)
{
    static const int regionsKey = paramKey("BKre");
    const ReorientHooks& hooks = ReorientHooks::instance();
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
