#include "FrameworkLib/render/ClipWarningStage.h"

#include <stdexcept>

#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSImage.h"

namespace {

struct MarkingSettings
{
    int mode;
    float black;
    float blackMarker[3];
    float white;
    float whiteMarker[3];
};

bool blackClipped(const float* c, float black)
{
    return c[0] <= black && c[1] <= black && c[2] <= black;
}

bool whiteClipped(const float* c, float white)
{
    return c[0] >= white || c[1] >= white || c[2] >= white;
}

void setColour(float* c, const float* marker)
{
    c[0] = marker[0];
    c[1] = marker[1];
    c[2] = marker[2];
}

class ClipWarningTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;

    void Run() override
    {
        const auto* owner = static_cast<const ClipWarningStage*>(stage);
        const MarkingSettings m{owner->mode,
                                owner->blackThreshold,
                                {0.f, 0.f, 1.f},
                                owner->whiteThreshold,
                                {1.f, 0.f, 0.f}};
        parameters->abortTester->CheckAbort();
        const KSImageBuffer& input = *parameters->input;
        // The marks read three colour samples per pixel of a float image.
        if (input.sampleBytes != 4 || tile->sampleBytes != 4 || tile->organization.IsPlanar()
            || tile->organization.channelCount < 3)
            throw std::invalid_argument("clip warning needs an interleaved float image of three colours");
        Image<float> out(*tile);
        out.CopyFrom(Image<float>(input), out.bounds);
        const int step = tile->organization.channelCount;
        for (int y = out.bounds.top; y < out.bounds.bottom; ++y) {
            float* c = out.PixelPtr(out.bounds.left, y);
            for (int x = out.bounds.left; x < out.bounds.right; ++x, c += step)
                mark(m, c);
        }
        if (progressSink)
            progressSink->SetProgress(1.0);
        parameters->abortTester->CheckAbort();
    }

    static void mark(const MarkingSettings& m, float* c)
    {
        switch (m.mode) {
        case renderParamKey("PVob"):
            if (blackClipped(c, m.black))
                setColour(c, m.blackMarker);
            break;
        case renderParamKey("PVow"):
            if (whiteClipped(c, m.white))
                setColour(c, m.whiteMarker);
            break;
        case renderParamKey("PVbo"):
            if (blackClipped(c, m.black))
                setColour(c, m.blackMarker);
            else if (whiteClipped(c, m.white))
                setColour(c, m.whiteMarker);
            break;
        case renderParamKey("PVsb"):
            for (int k = 0; k < 3; ++k)
                c[k] = c[k] <= m.black ? 0.0f : 1.0f;
            break;
        case renderParamKey("PVsw"):
            for (int k = 0; k < 3; ++k)
                if (c[k] < m.white)
                    c[k] = 0.0f;
            break;
        default: break;
        }
    }
};

} // namespace

ClipWarningStage::ClipWarningStage(RenderPipeline* owner, int modeKey, float black, float white)
    : RenderStage(owner, QStringLiteral("ClipWarning"), 0, false), mode(modeKey), blackThreshold(black),
      whiteThreshold(white)
{}

ClipWarningStage::~ClipWarningStage() = default;

RenderTaskList ClipWarningStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    const KSImageBuffer& in = *params->input;
    params->output = std::make_shared<KSImageBuffer>(in.organization, in.bounds, in.sampleBytes, false);
    if (params->output->bounds.IsEmpty())
        return {};
    return makeTileTasks<ClipWarningTask>(static_cast<RenderStage*>(this), params, *params->output,
                                          params->output->bounds.DivideIntoHorizontalStrips(uint32_t(tileCount)));
}
