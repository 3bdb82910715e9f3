#include "GenFilter/filters/PerspectiveCorrectionStage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/PerspectiveGeometry.h"
#include "GenFilter/filters/StrovanStages.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// The image library's remap keeps coordinates in 16 bits: source and destination must stay
// below SHRT_MAX both ways. A little headroom for the bicubic footprint.
constexpr int kRegionLimit = SHRT_MAX - 8;
// Sub-pixel positions in 1/32 steps, as the library's interpolation tables expect.
constexpr int kTabBits = 5;
constexpr int kTabSize = 1 << kTabBits;

// Float pixels of 3 colour channels with or without alpha, packed samples: the layouts the
// warp can hand to the image library.
bool warpableLayout(const KSImageBuffer& image)
{
    const PixelOrganization& o = image.organization;
    return image.sampleBytes == 4 && !o.IsPlanar() && o.colorChannels == 3
        && (o.channelCount == 3 || o.channelCount == 4) && image.pixelBytes == o.channelCount * 4;
}

bool finiteMatrix(const cv::Matx33d& m)
{
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(m.val[i]))
            return false;
    }
    return true;
}

// The inverse of a finite matrix whose determinant is not negligible beside its entries.
bool invertible(const cv::Matx33d& forward, cv::Matx33d& inverse)
{
    if (!finiteMatrix(forward))
        return false;
    double scale = 0.0;
    for (int i = 0; i < 9; ++i)
        scale = std::max(scale, std::fabs(forward.val[i]));
    const double det = cv::determinant(forward);
    if (!(std::fabs(det) > 1e-12 * scale * scale * scale))
        return false;
    inverse = forward.inv(cv::DECOMP_LU);
    return finiteMatrix(inverse);
}

cv::Mat matrixView(const KSImageBuffer& image, const IntRect& rect)
{
    const int type = CV_32FC(image.organization.channelCount);
    return cv::Mat(rect.Height(), rect.Width(), type, image.PixelAddress(rect.left, rect.top), size_t(image.rowBytes));
}

void zeroFill(const KSImageBuffer& image, const IntRect& rect)
{
    if (rect.IsEmpty())
        return;
    const size_t bytes = size_t(rect.Width()) * size_t(image.pixelBytes);
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memset(image.PixelAddress(rect.left, y), 0, bytes);
}

// One warp over target blocks; holds the inverse matrix and the scratch maps.
class BlockWarp
{
public:
    BlockWarp(const KSImageBuffer& in, const KSImageBuffer& out, const cv::Matx33d& inv)
        : input(in), target(out), inverse(inv), source(matrixView(in, in.bounds))
    {}

    // block: absolute coordinates inside target's bounds and input's bounds.
    void run(const IntRect& block)
    {
        const size_t count = size_t(block.Width()) * size_t(block.Height());
        fixedX.resize(count);
        fixedY.resize(count);
        computePositions(block);

        // The source pixels the bicubic footprints (ix - 1 .. ix + 2) reach inside the input.
        const int w = input.bounds.Width(), h = input.bounds.Height();
        int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
        for (size_t i = 0; i < count; ++i) {
            const int ix = fixedX[i] >> kTabBits, iy = fixedY[i] >> kTabBits;
            if (!touches(ix, iy, w, h))
                continue;
            minX = std::min(minX, std::max(ix - 1, 0));
            maxX = std::max(maxX, std::min(ix + 2, w - 1));
            minY = std::min(minY, std::max(iy - 1, 0));
            maxY = std::max(maxY, std::min(iy + 2, h - 1));
        }
        if (minX > maxX) {
            zeroFill(target, block);
            return;
        }
        const cv::Rect region(minX, minY, maxX - minX + 1, maxY - minY + 1);
        if (region.width >= kRegionLimit || region.height >= kRegionLimit) {
            // Near the horizon of a strong keystone neighbours map far apart: halve the block.
            const bool cutColumns = block.Width() >= block.Height();
            const int mid = cutColumns ? block.left + block.Width() / 2 : block.top + block.Height() / 2;
            const IntRect first = cutColumns ? IntRect(block.left, block.top, mid, block.bottom)
                                             : IntRect(block.left, block.top, block.right, mid);
            const IntRect second = cutColumns ? IntRect(mid, block.top, block.right, block.bottom)
                                              : IntRect(block.left, mid, block.right, block.bottom);
            run(first);
            run(second);
            return;
        }

        cv::Mat map1(block.Height(), block.Width(), CV_16SC2);
        cv::Mat map2(block.Height(), block.Width(), CV_16UC1);
        for (int r = 0; r < block.Height(); ++r) {
            auto* xy = map1.ptr<short>(r);
            auto* frac = map2.ptr<ushort>(r);
            for (int c = 0; c < block.Width(); ++c) {
                const size_t i = size_t(r) * size_t(block.Width()) + size_t(c);
                const int ix = fixedX[i] >> kTabBits, iy = fixedY[i] >> kTabBits;
                if (touches(ix, iy, w, h)) {
                    xy[2 * c] = short(ix - region.x);
                    xy[2 * c + 1] = short(iy - region.y);
                    frac[c] = ushort((fixedY[i] & (kTabSize - 1)) * kTabSize + (fixedX[i] & (kTabSize - 1)));
                } else {
                    // Far enough out that no tap lands in the region: the border value.
                    xy[2 * c] = -8;
                    xy[2 * c + 1] = -8;
                    frac[c] = 0;
                }
            }
        }
        cv::Mat destination = matrixView(target, block);
        cv::remap(source(region), destination, map1, map2, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }

private:
    static bool touches(int ix, int iy, int w, int h) { return ix + 2 >= 0 && ix - 1 < w && iy + 2 >= 0 && iy - 1 < h; }

    // Each pixel's inverse-mapped position in 1/32 pixels, from its place relative to the
    // input's origin alone, rounded and saturated as the library's own perspective warp does.
    void computePositions(const IntRect& block)
    {
        const cv::Matx33d& m = inverse;
        size_t i = 0;
        for (int y = block.top; y < block.bottom; ++y) {
            const double v = double(y - input.bounds.top);
            const double x0 = m(0, 1) * v + m(0, 2), y0 = m(1, 1) * v + m(1, 2), w0 = m(2, 1) * v + m(2, 2);
            for (int x = block.left; x < block.right; ++x, ++i) {
                const double u = double(x - input.bounds.left);
                double wv = w0 + m(2, 0) * u;
                wv = wv != 0.0 ? double(kTabSize) / wv : 0.0;
                fixedX[i] = saturatedRound((x0 + m(0, 0) * u) * wv);
                fixedY[i] = saturatedRound((y0 + m(1, 0) * u) * wv);
            }
        }
    }

    static int saturatedRound(double v)
    {
        if (std::isnan(v))
            return INT_MIN; // far outside: reads the border
        v = std::min(std::max(v, double(INT_MIN)), double(INT_MAX));
        return int(std::lrint(v));
    }

    const KSImageBuffer& input;
    const KSImageBuffer& target;
    cv::Matx33d inverse;
    cv::Mat source;
    std::vector<int> fixedX;
    std::vector<int> fixedY;
};

MediaParams layerParameters(const RenderParameters& params, int layer)
{
    MediaParams copy = params.parameters;
    copy.setCurrentLayer(layer);
    return copy;
}

} // namespace

bool isPerspectiveCorrectionNeeded(const MediaParams* params)
{
    if (!params)
        return false;
    if (params->displayParams().preview().displayMode == PreviewDisplayParams::ModePVit)
        return false;
    return perspectiveSettingsActive(readPerspectiveSettings(*params));
}

bool warpPerspectiveInto(const KSImageBuffer& input, KSImageBuffer& target, const cv::Matx33d& forward, int blockSize)
{
    cv::Matx33d inverse;
    if (!warpableLayout(input) || !warpableLayout(target)
        || input.organization.channelCount != target.organization.channelCount || !invertible(forward, inverse))
        return false;
    const int side = std::max(1, std::min(blockSize, kRegionLimit));

    // The warped image covers the input's bounds; the rest of the target is border.
    const IntRect covered = target.bounds.Intersection(input.bounds);
    if (covered.IsEmpty()) {
        zeroFill(target, target.bounds);
        return true;
    }
    zeroFill(target, IntRect(target.bounds.left, target.bounds.top, target.bounds.right, covered.top));
    zeroFill(target, IntRect(target.bounds.left, covered.bottom, target.bounds.right, target.bounds.bottom));
    zeroFill(target, IntRect(target.bounds.left, covered.top, covered.left, covered.bottom));
    zeroFill(target, IntRect(covered.right, covered.top, target.bounds.right, covered.bottom));

    BlockWarp warp(input, target, inverse);
    for (int top = covered.top; top < covered.bottom; top += std::min(side, covered.bottom - top)) {
        const int bottom = top + std::min(side, covered.bottom - top);
        for (int left = covered.left; left < covered.right; left += std::min(side, covered.right - left))
            warp.run(IntRect(left, top, left + std::min(side, covered.right - left), bottom));
    }
    return true;
}

PerspectiveCorrectionStage::PerspectiveCorrectionStage(RenderPipeline* owner, int layerIndex)
    : RenderStage(owner, QStringLiteral("PerspectiveCorrection"), layerIndex, true)
{
    parameterKeys = stageKeyList({{StageKey::Group, paramKey("AllG")},
                                  {StageKey::Key, paramKey("Tfel")},
                                  {StageKey::Key, paramKey("Tfvp")},
                                  {StageKey::Key, paramKey("Tfhp")},
                                  {StageKey::Key, paramKey("Tfrt")},
                                  {StageKey::Key, paramKey("Tfas")},
                                  {StageKey::Key, paramKey("Tfsc")},
                                  {StageKey::Key, paramKey("Tfxo")},
                                  {StageKey::Key, paramKey("Tfyo")},
                                  {StageKey::Key, paramKey("Tfcc")},
                                  {StageKey::Group, paramKey("Detl")}});
}

RenderTaskList PerspectiveCorrectionStage::DivideIntoTasks(int, RenderParameters*)
{
    return {}; // the one task is built inside Process
}

IntRect PerspectiveCorrectionStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                                           const RenderParameters& params, IntRect&)
{
    const MediaParams values = layerParameters(params, layer);
    return isPerspectiveCorrectionNeeded(&values) ? outputRegion : outputRect;
}

KSResult PerspectiveCorrectionStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                             ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    const std::shared_ptr<KSImageBuffer> input = params.input;
    if (!input || input->organization.colorSpace != kColorSpaceProPhoto
        || !isPerspectiveCorrectionNeeded(&params.parameters) || !warpableLayout(*input)) {
        params.output.reset();
        return kKSResultSuccess;
    }

    const cv::Matx33d forward = buildPerspectiveMatrix(
        cv::Rect2d(0.0, 0.0, double(input->bounds.Width()), double(input->bounds.Height())), &params.parameters);
    cv::Matx33d inverse;
    if (!invertible(forward, inverse)) {
        logMessage(QStringLiteral("PerspectiveCorrection: the transform of a %1 x %2 image cannot be inverted; "
                                  "the image is left uncorrected")
                       .arg(input->bounds.Width())
                       .arg(input->bounds.Height()));
        params.output.reset();
        return kKSResultSuccess;
    }

    auto output = std::make_shared<KSImageBuffer>(input->organization, params.stageOutputRect, 4, false);
    params.output = output;

    std::shared_ptr<ProgressUpdateSink> range;
    if (sink)
        range = std::make_shared<ProgressRange>(ProgressRange::Slice(*sink, 0.0, 1.0));

    RenderTaskList tasks;
    if (!output->bounds.IsEmpty()) {
        const auto strips = output->bounds.DivideIntoHorizontalStrips(1);
        tasks.push_back(std::make_shared<PerspectiveCorrectionStageTask>(
            this, &params, makeBufferView(*output, strips.front()), 0, 1, forward));
    }
    return ProcessTasks(range, cache, tasks);
}

PerspectiveCorrectionStageTask::PerspectiveCorrectionStageTask(RenderStage* owner, RenderParameters* params,
                                                               std::shared_ptr<KSImageBuffer> tileView, int index,
                                                               int count, const cv::Matx33d& forward)
    : TileRenderStageTask(owner, params, std::move(tileView), index, count), matrix(forward)
{}

void PerspectiveCorrectionStageTask::Run()
{
    parameters->abortTester->CheckAbort();
    if (!warpPerspectiveInto(*parameters->input, *tile, matrix))
        throw std::runtime_error("PerspectiveCorrection: the tile does not fit the input's layout");
    parameters->abortTester->CheckAbort();
}
