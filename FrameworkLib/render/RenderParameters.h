#pragma once

#include <memory>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;

// What the runner hands to every stage of one render; refreshed for every
// block and stage. Stages read it and pass images on through input/output.
struct RenderParameters
{
    IntRect sourceBounds;
    IntRect sourceRegion;
    IntRect inputRect;
    IntRect inputBounds;
    IntRect outputBounds;
    IntRect orientedOutputBounds;
    IntRect outputRegion;
    std::shared_ptr<KSImageBuffer> sourceView;
    std::shared_ptr<KSImageBuffer> destinationView;
    std::shared_ptr<KSImageBuffer> input;
    std::shared_ptr<KSImageBuffer> output;
    IntRect stageOutputRect;
    std::shared_ptr<KSImageBuffer> auxiliaryImage;
    MediaParams parameters;
    AbortTester* abortTester = nullptr; // never null during a render
    double inverseScale = 1.0;
    bool useAlpha = false;
    int jobKind = 0;
    int settingA = 0;
    int blockIndex = 0;
    int blockCount = 0;
    bool stageFlag = false;
    int tileCount = 1;
    int diagnosticMode = 0; // of the render request; modes other than 0 and 1 run compiled filters serially
};
