#pragma once

#include <memory>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class ProgressAbortDelegate;

// Four-character parameter key as the registry packs it ('InOr' = 0x496E4F72).
constexpr int renderParamKey(const char (&code)[5])
{
    return int((unsigned(code[0]) << 24) | (unsigned(code[1]) << 16) | (unsigned(code[2]) << 8) | unsigned(code[3]));
}
constexpr int kOrientationParamKey = renderParamKey("InOr");

// One render request for RunSinglePipeline.
class RenderContext
{
public:
    RenderContext(std::shared_ptr<ProgressAbortDelegate> progress, int orientation, int tileCount,
                  const MediaParams& parameters, bool useAlpha, bool stageFlag, bool prepareFlag,
                  const IntRect& sourceBounds, const IntRect& sourceRegion, const IntRect& inputRect,
                  const IntRect& outputBounds, int settingA, int jobKind, std::shared_ptr<KSImageBuffer> source,
                  std::shared_ptr<KSImageBuffer> auxiliaryImage, std::shared_ptr<KSImageBuffer> destination,
                  ActiveItemRenderCacheInterface* renderCache);

    int tileCount;
    int orientation;
    bool useAlpha;
    bool stageFlag;
    bool prepareFlag;
    MediaParams parameters; // the caller's, with 'InOr' set to orientation
    IntRect sourceBounds;
    IntRect sourceRegion;
    IntRect inputRect;
    IntRect outputBounds;
    int settingA;
    int jobKind;
    std::shared_ptr<ProgressAbortDelegate> progress;
    std::shared_ptr<KSImageBuffer> source;
    std::shared_ptr<KSImageBuffer> destination;
    std::shared_ptr<KSImageBuffer> auxiliaryImage;
    ActiveItemRenderCacheInterface* renderCache;
};
