#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

class DngLinearizePlane;
class KSImageBuffer;
class ProgressAbortDelegate;
namespace platform {
namespace dng {
class DngLinearizationInfo;
class DngOpcodeList;
} // namespace dng
} // namespace platform

// The lens correction the early raw pipeline may end with; lens correction supplies it.
class EarlyRawLensCorrection
{
public:
    virtual ~EarlyRawLensCorrection() = default;
    // A stage named "LensCorrection" that corrects its input into its output.
    virtual std::shared_ptr<RenderStage> makeStage(RenderPipeline* pipeline) = 0;
};

struct EarlyRawDescription
{
    CfaPattern cfaPattern;
    IntRect activeArea;
    std::shared_ptr<DngLinearizePlane> linearizePlane;
    int32_t cfaLayout = 1; // 1 rectangular, 2 photosites on a 45-degree lattice
    int32_t fujiLayout = 0;
    int32_t fujiWidth = 0;
    int32_t rotatedWidth = 0;
    int32_t rotatedHeight = 0;
    std::shared_ptr<EarlyRawLensCorrection> lensCorrector;
};

// Turns a CFA image into a three-channel 16-bit linear image in one render: "DataMax"
// (measures the data maximum when asked and prepares the linearisation), "EarlyRaw"
// (linearises the active area and demosaics it, by way of an upright rotated image for
// 45-degree sensors, or bins each CFA cell into one pixel for small outputs), and
// "LensCorrection" when a corrector is given. The whole source is rendered as one block.
class EarlyRawRenderPipeline : public RenderPipeline
{
public:
    EarlyRawRenderPipeline(const EarlyRawDescription& description, const platform::dng::DngOpcodeList* list1,
                           const platform::dng::DngOpcodeList* list2, const platform::dng::DngOpcodeList* list3);

    void BuildStages(const MediaParams& params, int jobKind) override;
    std::vector<IntRect> SplitIntoBlocks(const IntRect& inputRect, const MediaParams& params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;

    EarlyRawDescription description;
    const platform::dng::DngOpcodeList* opcodeLists[3];
};

class ComputeDataMaximumStage : public RenderStage
{
public:
    explicit ComputeDataMaximumStage(EarlyRawRenderPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    uint16_t dataMaximum = 0; // the last measurement, for inspection
};

class EarlyRawStage : public RenderStage
{
public:
    explicit EarlyRawStage(EarlyRawRenderPipeline* owner);
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    EarlyRawRenderPipeline* rawPipeline() const { return static_cast<EarlyRawRenderPipeline*>(pipeline); }

    bool cellMode = false;
};

// Tile tasks of the "EarlyRaw" stage. Each reads `source` and writes its tile view (or, for
// the 45-degree placement, positions of `target`); none takes a lock.
class EarlyRawTask : public TileRenderStageTask
{
public:
    EarlyRawTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                 int count, std::shared_ptr<KSImageBuffer> sourceImage,
                 std::shared_ptr<KSImageBuffer> targetImage = nullptr)
        : TileRenderStageTask(owner, params, std::move(tileView), index, count), source(std::move(sourceImage)),
          target(std::move(targetImage))
    {}
    EarlyRawRenderPipeline* rawPipeline() const { return static_cast<EarlyRawRenderPipeline*>(stage->pipeline); }

    std::shared_ptr<KSImageBuffer> source;
    std::shared_ptr<KSImageBuffer> target;
};

class LinearizeRawTask : public EarlyRawTask
{
public:
    using EarlyRawTask::EarlyRawTask;
    void Run() override;
};

// Full resolution: the demosaic fill. Cell mode: each Bayer or 6 x 6 cell becomes one pixel.
// A pattern it cannot handle is an error, never a tile left unwritten.
class DemosaicTask : public EarlyRawTask
{
public:
    using EarlyRawTask::EarlyRawTask;
    void Run() override;
};

// Places the samples of its strip of the sensor image into the upright rotated image.
class FujiRotate45Task : public EarlyRawTask
{
public:
    using EarlyRawTask::EarlyRawTask;
    void Run() override;
};

// Samples the demosaiced rotated image back into its strip of the final image, bilinearly.
class FujiRotateBackTask : public EarlyRawTask
{
public:
    using EarlyRawTask::EarlyRawTask;
    void Run() override;
};

// A zero-filled image: the stages create every image this way, so no pixel a task misses
// holds stale memory.
std::shared_ptr<KSImageBuffer> makeZeroedImage(const PixelOrganization& org, const IntRect& bounds, int sampleBytes);

// What the raw develop needs to turn a CFA image into the linear RGB image.
struct EarlyRawRequest
{
    std::shared_ptr<KSImageBuffer> cfa; // one 16-bit sample per pixel
    std::pair<int, int> requestedSize = {0, 0};
    IntRect defaultCrop; // relative to the active area; empty: the whole area
    int mode = 0; // passed through
    CfaPattern pattern; // indexed from the active area's top-left
    int cfaLayout = 1;
    int fujiLayout = 0;
    int fujiWidth = 0;
    std::pair<int, int> fujiSizes = {0, 0}; // the rotated image of a 45-degree sensor
    const platform::dng::DngLinearizationInfo* linearization = nullptr;
    const platform::dng::DngOpcodeList* opcodeLists[3] = {nullptr, nullptr, nullptr};
    std::shared_ptr<EarlyRawLensCorrection> lensCorrector;
    bool canon = false;
    bool useDataMaximum = false; // false for DNG files
    std::shared_ptr<ProgressAbortDelegate> abort;
    int tileCount = 0; // 0: one per processor thread
};

// The output rectangle of the develop: the rotated image's upright size for 45-degree
// sensors; otherwise the default crop (the whole active area without one), divided by the
// pattern size when the requested size fits in that.
IntRect earlyRawOutputBounds(const EarlyRawRequest& request, const IntRect& activeArea);

// Runs the early raw pipeline once and returns its image, or null when the run failed. An
// abort is rethrown as RenderAbortException and exhausted memory as std::bad_alloc.
std::shared_ptr<KSImageBuffer> buildEarlyRawPipeline(const EarlyRawRequest& request);
