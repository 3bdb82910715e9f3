#pragma once

#include <memory>

#include "FrameworkLib/render/RenderStage.h"
#include "GenFilter/filters/BasicToneTables.h"
#include "platform/dng/Dng1dTable.h"
#include "platform/dng/DngBaselineRender.h"
#include "platform/dng/DngHueSatMap.h"
#include "platform/dng/DngMatrix.h"

class MediaParams;

// The raw development tables of one render of the basic panel stage. Built by Process on the
// render thread, then only read by the tasks.
struct BasicDevelopState
{
    platform::dng::Dng1dTable encodeTable; // gamma 1.8 encoding
    platform::dng::Dng1dTable exposureRampTable; // raw only
    platform::dng::Dng1dTable toneCurveTable; // raw only
    // Raw: camera to linear ProPhoto at the chosen white; otherwise the white-balance matrix or
    // the identity. Only the tone set-up reads it (highlight headroom).
    platform::dng::DngMatrix colorMatrix;
    platform::dng::DngHueSatMap hueSatMap;
    platform::dng::DngHueSatMap lookTable;
    platform::dng::DngEncodingTables hueSatEncoding;
    platform::dng::DngEncodingTables lookEncoding;
    bool hazeEnabled = false;
    float hazeStrength = 0.0f;
    bool whiteBalanceApplied = false;
};

// "BasicPanel": the basic panel of one layer on a linear ProPhoto image. For the base layer of
// a raw image it finishes the raw development (hue/saturation map and look table for the
// chosen white, exposure ramp, tone curve); for every layer it applies exposure, contrast,
// highlights, shadows, whites, blacks, haze, vibrance and saturation, encodes with gamma 1.8,
// and then runs clarity. The output is float ProPhoto (code 1003).
//
// Process runs on the render thread and builds every table before its tasks start; the tasks
// only read them. Clarity reads an unchanged copy of the pixel pass's result and writes a
// separate image, so its tiles never see each other's output.
class BasicPanelStage : public RenderStage
{
public:
    BasicPanelStage(RenderPipeline* owner, int layerIndex);
    ~BasicPanelStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // 'BScn' on and a clarity amount (with the raw offset for a camera-native render) away
    // from 0, read in this stage's layer.
    bool isClarityNeeded(const RenderParameters& params) const;
    // The clarity radius in pixels, 2..100: 'CCf1' to 'CCf2' by the amount, over the size
    // factor of the full image (longer side D) at the render scale.
    static float clarityRadius(const MediaParams& params, bool raw, const IntRect& fullImage, double scale);
    // The parameters with this stage's layer current.
    MediaParams layerParameters(const RenderParameters& params) const;
    // Whether the render develops camera-native data (its starting image has code 1006).
    static bool isRawRender(const RenderParameters& params);

    bool rawDevelop = false;
    BasicDevelopState develop;
    BasicToneTables tone;
    float imagePercentiles[5] = {0.0f, 1.0f, 0.5f, 0.3f, 0.7f};

private:
    KSResult prepareRawDevelopment(const RenderParameters& params, const MediaParams& layerParams, bool enableBasic,
                                   class DngInfoRecord& record);
};
