#include "FrameworkLib/util/ReorientHooks.h"

#include "FrameworkLib/util/Orientation.h"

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
