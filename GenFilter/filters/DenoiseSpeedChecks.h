#pragma once

#include "GenFilter/filters/SpeedComparison.h"

// Speed and equality checks of the fast denoise forms against their reference forms, on
// reproducible random images. They time and compare; judging the times is left to whoever
// reads the report, since a loaded machine can make either form slow.
struct DenoiseSpeedCheck
{
    SpeedComparison timing;
    float worstDifference = 0.0f; // largest sample difference of the two results
    bool match = false; // every sample within 0.001
};

// smoothColorInPlace against smoothColorLevels run in place: a w x h YUV image of uniform
// samples in [0, 1), both edge fields uniform in [0, 0.5), amount 0.20531343, six levels.
DenoiseSpeedCheck checkColorSmoothingSpeed(int w = 1580, int h = 1000, const SecondsClock& clock = steadyClockSeconds);

// doDenoise against doDenoiseReference: a w x h work image of uniform samples in [0, 1),
// colour strength 50, six levels, detail 50, smooth 25.5, luminance noise 0.0005 and colour
// noise 0.0004.
DenoiseSpeedCheck checkDenoiseSpeed(int w = 3900, int h = 2900, const SecondsClock& clock = steadyClockSeconds);
