#pragma once

#include <vector>

#include "FrameworkLib/render/RenderStage.h"

// "TempTintDetail", the second stage of every layer: white-balances the layer's image into
// float linear ProPhoto (1103) over the stage region — linear camera data (1006) through its
// camera profile and as-shot white moved by the record's neutral amounts and the sliders,
// anything else (float ProPhoto from the unpack stage) by a temperature/tint matrix — then
// runs the detail step when the layer asks for it. In statistics mode it covers the input's
// whole bounds and gathers the pipeline's statistics instead of running the detail step.
class TempTintDetailStage : public RenderStage
{
public:
    TempTintDetailStage(RenderPipeline* owner, int layerIndex, bool statistics);

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // The white balance of non-camera input for slider positions t and n (percent): the
    // light's temperature from Robertson's mired column at row 14 - 12 t / 100 (limited to
    // rows 2..26) and the tint 1.5 n, with the working space's matrix, multipliers and the
    // slider correction. Both sliders exactly 0: identity, no correction.
    struct SliderWhiteBalance
    {
        float kelvin = 5000.0f;
        float tint = 0.0f;
        bool apply = false;
        std::vector<float> matrix;
        std::vector<float> multipliers;
        std::vector<float> correction;
    };
    static SliderWhiteBalance sliderWhiteBalance(double temperature, double tint);

    bool statisticsMode = false;
};
