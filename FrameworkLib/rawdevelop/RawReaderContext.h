#pragma once

#include "FrameworkLib/raw/RawFileAccess.h"
#include "kslib/KSRect.h"

// What the alternative develop path records about one raw image while it develops it: the
// sizes of the probe, the aspect ratio of the embedded thumbnail, the kernel choices and the
// colour statistics of the develop driver.
struct RawReaderContext
{
    RawSizeProbe size;
    bool sizeFixed = false; // the size quirks were applied already
    int aspectWidth = 0;
    int aspectHeight = 0;
    int directionLevel = 0;
    bool integerKernels = false;
    bool lumaOnly = false;
    float statistics[2] = {0.f, 0.f};
    float channelStatistics[3] = {0.f, 0.f, 0.f};
    float statisticsTable[3][3] = {};
    int cameraTableSize = 0;
};

// Shrinks the rectangle about its centre to the record's aspect-ratio dimensions (landscape
// or portrait as the rectangle is); nothing when they are not both positive or the rectangle
// is empty.
void AdjustRectToAspect(const RawReaderContext& record, IntRect& rect);
