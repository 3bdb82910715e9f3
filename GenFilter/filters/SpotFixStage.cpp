#include "GenFilter/filters/SpotFixStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QVariant>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/LayerMaskGenerator.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "FrameworkLib/render/UtilityRenderPipelines.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/SpotFixBlend.h"
#include "GenFilter/filters/SpotFixDeltaList.h"
#include "GenFilter/filters/SpotFixGeometry.h"
#include "GenFilter/filters/SpotFixViews.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Mask = SingleChannelImage<uint16_t>;
constexpr float kMaskScale = 1.0f / 32768.0f;

SpotFixInfoList spotsIn(const RenderParameters& params, int layer)
{
    return params.parameters.valueInLayer(ParamKeys::SptF, layer).value<SpotFixInfoList>();
}

std::vector<IntRect> stripsOf(const IntRect& r, int tileCount)
{
    if (r.IsEmpty())
        return {};
    return r.DivideIntoHorizontalStrips(uint32_t(std::max(1, tileCount)));
}

void finishTask(RenderStageTask& task)
{
    if (task.progressSink)
        task.progressSink->SetProgress(1.0);
}

// Zeroes its strip of the mask and draws the spot's stroke into it.
class MakeMaskTask : public TileRenderStageTask
{
public:
    MakeMaskTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> view, int index,
                 int count, const BrushStroke& s)
        : TileRenderStageTask(owner, params, std::move(view), index, count), stroke(s)
    {}
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        Mask strip(*tile);
        strip.Fill(0, strip.bounds);
        LayerMaskGenerator::drawSingleItem(QVariant::fromValue(stroke), strip, parameters->outputBounds, abort,
                                           nullptr);
        finishTask(*this);
        abort.CheckAbort();
    }
    BrushStroke stroke;
};

class CloneTask : public TileRenderStageTask
{
public:
    CloneTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> view, int index, int count,
              const KSImageBuffer* src, Vector2<float> position, const Mask* m)
        : TileRenderStageTask(owner, params, std::move(view), index, count), source(src), sourcePosition(position),
          mask(m)
    {}
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        const Image<float> src(*source);
        Image<float> strip(*tile);
        const Vector2<float> p(float(strip.bounds.left - mask->bounds.left) + sourcePosition.x,
                               float(strip.bounds.top - mask->bounds.top) + sourcePosition.y);
        cloneStrip(src, p, *mask, strip);
        finishTask(*this);
        abort.CheckAbort();
    }
    const KSImageBuffer* source;
    Vector2<float> sourcePosition;
    const Mask* mask;
};

// Heal phase 1: the ring pixels of its strip and their differences, into its own list.
class BoundaryAndErfTask : public TileRenderStageTask
{
public:
    BoundaryAndErfTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> view, int index,
                       int count, const KSImageBuffer* src, Vector2<float> position, const Mask* m)
        : TileRenderStageTask(owner, params, std::move(view), index, count), source(src), sourcePosition(position),
          mask(m)
    {}
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        const Image<float> src(*source);
        const Image<float> strip(*tile);
        FindBoundaryAndDifferences(src, sourcePosition, *mask, strip, list);
        finishTask(*this);
        abort.CheckAbort();
    }
    const KSImageBuffer* source;
    Vector2<float> sourcePosition;
    const Mask* mask;
    BoundaryList list;
};

// Heal phase 2: the membrane over its strip from the joined ring.
class ApplyMembraneTask : public TileRenderStageTask
{
public:
    ApplyMembraneTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> view, int index,
                      int count, const KSImageBuffer* src, Vector2<float> position, const Mask* m,
                      const BoundaryList* ring)
        : TileRenderStageTask(owner, params, std::move(view), index, count), source(src), sourcePosition(position),
          mask(m), joined(ring)
    {}
    void Run() override
    {
        AbortTester& abort = *parameters->abortTester;
        abort.CheckAbort();
        const Image<float> src(*source);
        Image<float> strip(*tile);
        ApplyMembrane(src, sourcePosition, *mask, *joined, strip, &abort);
        finishTask(*this);
        abort.CheckAbort();
    }
    const KSImageBuffer* source;
    Vector2<float> sourcePosition;
    const Mask* mask;
    const BoundaryList* joined;
};

std::shared_ptr<KSImageBuffer> floatBufferLike(const KSImageBuffer& image, const IntRect& bounds)
{
    PixelOrganization org = image.organization;
    // The spots work on gamma-encoded samples, whatever space the image is in.
    if (org.colorSpace == kColorSpaceICCProfile)
        org.iccProfile.reset();
    org.colorSpace = kColorSpaceSRGB;
    return std::make_shared<KSImageBuffer>(org, bounds, 4, image.isEmbeddedPreview);
}

// Writes back the pixels the spot changed: a pixel whose float samples came through unchanged
// keeps its exact 8- or 16-bit samples (a round trip would clamp values above the maximum and
// may move others by one step).
void writeChangedPixels(const KSImageBuffer& after, const KSImageBuffer& before, KSImageBuffer& out)
{
    const IntRect& r = after.bounds;
    KSImageBuffer quantised(out.organization, r, out.sampleBytes, out.isEmbeddedPreview);
    quantised.maxValue = out.maxValue;
    toFrameBuffer(after, quantised, true);
    const size_t floatBytes = size_t(after.pixelBytes);
    const size_t outBytes = size_t(out.pixelBytes);
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* a = after.PixelAddress(r.left, y);
        const unsigned char* b = before.PixelAddress(r.left, y);
        const unsigned char* q = quantised.PixelAddress(r.left, y);
        unsigned char* o = out.PixelAddress(r.left, y);
        for (int x = r.left; x < r.right; ++x, a += floatBytes, b += floatBytes, q += outBytes, o += outBytes)
            if (std::memcmp(a, b, floatBytes) != 0)
                std::memcpy(o, q, outBytes);
    }
}

// The spot's mask value in every channel of the target.
void showMask(const Mask& mask, KSImageBuffer& target)
{
    const IntRect r = mask.bounds.Intersection(target.bounds);
    Image<float> t(target);
    const int channels = t.organization.channelCount;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint16_t* m = mask.SamplePtr(r.left, y);
        float* p = t.PixelPtr(r.left, y);
        for (int x = r.left; x < r.right; ++x, ++m, p += t.pixelStride)
            for (int c = 0; c < channels; ++c)
                p[c] = float(*m) * kMaskScale;
    }
}

} // namespace

void cloneStrip(const Image<float>& source, Vector2<float> p, const SingleChannelImage<uint16_t>& mask,
                Image<float>& strip)
{
    const PixelOrganization& org = strip.organization;
    const int channels = org.channelCount;
    if (org.colorChannels != 3 || channels != (org.hasOpacity ? 4 : 3) || source.organization.channelCount != channels)
        return;
    const IntRect rect = mask.bounds.Intersection(strip.bounds);
    if (rect.IsEmpty())
        return;
    const float x0f = std::floor(p.x), y0f = std::floor(p.y);
    const float fx = p.x - x0f, fy = p.y - y0f;
    const int x0 = int(x0f), y0 = int(y0f);
    const int step = source.pixelStride;
    for (int k = 0; k < rect.Height(); ++k) {
        const float* s0 = source.PixelPtr(x0, y0 + k);
        const float* s1 = source.PixelPtr(x0, y0 + k + 1);
        const uint16_t* m = mask.SamplePtr(rect.left, rect.top + k);
        float* t = strip.PixelPtr(rect.left, rect.top + k);
        for (int j = 0; j < rect.Width(); ++j, s0 += step, s1 += step, ++m, t += channels) {
            const float w = float(*m) * kMaskScale;
            for (int c = 0; c < channels; ++c) {
                const float s = (s1[step + c] * fx + s1[c] * (1.0f - fx)) * fy
                    + (s0[step + c] * fx + s0[c] * (1.0f - fx)) * (1.0f - fy);
                t[c] = (s - t[c]) * w + t[c];
            }
        }
    }
}

SpotFixStage::SpotFixStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("SpotFix"), 0, true) {}

RenderTaskList SpotFixStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect SpotFixStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const RenderParameters& params,
                                             IntRect&)
{
    if (outputRect.IsEmpty())
        return outputRect;
    const SpotFixInfoList spots = spotsIn(params, layer);
    std::vector<SpotFixGeometry::SpotRects> rects;
    rects.reserve(size_t(spots.size()));
    for (const SpotFixInfo& spot : spots)
        rects.push_back(SpotFixGeometry::spotRects(spot, params.outputBounds));
    std::vector<char> taken(rects.size(), 0);
    IntRect need = outputRect;
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            // A spot without a source writes nothing; one not reaching need writes nothing there.
            if (taken[i] || rects[i].source.IsEmpty() || !rects[i].mask.Overlaps(need))
                continue;
            taken[i] = 1;
            need = need.Union(rects[i].mask).Union(rects[i].source);
            grew = true;
        }
    }
    need.Expand(1);
    return need;
}

double SpotFixStage::RelativeCost(const RenderParameters& params)
{
    return double(spotsIn(params, layer).size());
}

bool SpotFixStage::RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                    const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry)
{
    entry.reset();
    prepared_ = true;
    keptInput_ = params.input;
    startFromCache_ = false;
    rereadSpots = false;
    nothingToDo = false;
    applyList.clear();
    eraseList.clear();
    const SpotFixInfoList spots = spotsIn(params, layer);
    auto renderAll = [&] {
        applyList = spots;
        eraseList.clear();
        nothingToDo = false;
        return false;
    };
    if (pipeline && pipeline->restoreBlocked)
        return renderAll();

    const std::shared_ptr<ActiveImageCacheEntry> found
        = cache.lookup(params.outputBounds, outputRect, index, cacheKey(), -1);
    if (!found) {
        applyList = spots;
        nothingToDo = spots.isEmpty();
        return nothingToDo;
    }
    const QVariantList state = found->state.toList();
    const SpotFixInfoList cached = state.value(0).value<SpotFixInfoList>();
    // No spots then and now: the input passes on, whatever image the entry holds (an empty
    // list stores none), and the stages after this one may still resume from the cache.
    if (spots.isEmpty() && cached.isEmpty()) {
        nothingToDo = true;
        return true;
    }
    // A marked entry, or one without image, holds no result to build on.
    if (found->imageMissing || !found->image) {
        rereadSpots = true;
        return renderAll();
    }
    const QVariantList corners = state.value(1).toList();
    const IntRect exact = corners.size() == 4
        ? IntRect(corners[0].toInt(), corners[1].toInt(), corners[2].toInt(), corners[3].toInt())
        : IntRect();
    bool same = false, partial = false;
    CreateDeltaList(cached, spots, params.outputBounds, applyList, eraseList, same, partial);
    if (same) {
        if (!outputRect.Intersection(params.outputBounds).EnclosedBy(exact))
            return renderAll();
        nothingToDo = true;
        entry = found;
        return true;
    }
    if (!partial || !keptInput_ || !keptInput_->bounds.EnclosedBy(found->image->bounds))
        return renderAll();
    IntRect space = params.outputBounds;
    const IntRect need = InputRectForOutputRect(outputRect, outputRect, params, space).Intersection(keptInput_->bounds);
    if (!need.EnclosedBy(exact))
        return renderAll();
    startFromCache_ = true;
    entry = found;
    return false;
}

void SpotFixStage::StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                const std::shared_ptr<KSImageBuffer>& image)
{
    if (nothingToDo)
        return;
    // The result is that of a whole-image render wherever the spots reaching the asked
    // rectangle lie, which is the rectangle this stage asked for.
    IntRect space = params.outputBounds;
    IntRect exact = InputRectForOutputRect(params.stageOutputRect, params.stageOutputRect, params, space);
    exact.Intersect(image ? image->bounds : IntRect());
    QVariantList state;
    state.append(QVariant::fromValue(spotsIn(params, layer)));
    state.append(QVariant(QVariantList{exact.left, exact.top, exact.right, exact.bottom}));
    cache.store(makeRenderCacheEntry(image, state), params.outputBounds, index, cacheKey(), -1);
    if (pipeline)
        pipeline->restoreBlocked = true;
}

RenderTaskList SpotFixStage::makeCopyTasks(int tileCount, RenderParameters& params, KSImageBuffer& output,
                                           RenderStage* stage)
{
    return makeTileTasks<CopyImageTask>(stage, &params, output, stripsOf(output.bounds, tileCount));
}

KSResult SpotFixStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                               ActiveItemRenderCacheInterface& cache)
{
    params.parameters.setCurrentLayer(layer);
    if (rereadSpots || !prepared_) {
        applyList = spotsIn(params, layer);
        eraseList.clear();
        nothingToDo = applyList.isEmpty();
        startFromCache_ = false;
    }
    DummyProgressUpdateSink quiet;
    ProgressUpdateSink& progress = sink ? *sink : quiet;
    progress.SetProgress(0.0);
    if (nothingToDo || (applyList.isEmpty() && eraseList.isEmpty())) {
        progress.SetProgress(1.0);
        return kKSResultSuccess;
    }

    // The stage's own input: the previous stage's output even when a cached result stands in
    // params.input, so that restored areas and full renders start from the real input.
    const std::shared_ptr<KSImageBuffer> input = keptInput_ ? keptInput_ : params.input;
    const std::shared_ptr<KSImageBuffer> start = startFromCache_ ? params.input : input;
    if (!input || !start)
        return kKSResultFailure;

    // Sources may lie anywhere in the input: a given output that does not hold all of it (the
    // last stage's destination block) gets the result copied in at the end.
    const std::shared_ptr<KSImageBuffer> given = params.output;
    const bool ownBuffer
        = !given || given->sampleBytes != input->sampleBytes || !input->bounds.EnclosedBy(given->bounds);
    std::shared_ptr<KSImageBuffer> work = given;
    if (ownBuffer) {
        work = std::make_shared<KSImageBuffer>(input->organization, input->bounds, input->sampleBytes,
                                               input->isEmbeddedPreview);
        work->maxValue = input->maxValue;
    }
    params.output = work;

    KSResult r = kKSResultSuccess;
    if (work != start) {
        const std::shared_ptr<KSImageBuffer> handed = params.input;
        params.input = start; // a copy: the cached image itself is never written
        RenderTaskList copies = makeCopyTasks(params.tileCount, params, *work, this);
        r = ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, copies);
        params.input = handed;
    }

    progress.SetProgress(0.1);
    const int e = eraseList.size();
    const int t = e + applyList.size();
    const double v = 0.1 + double(float(e) * 0.1f / float(t));
    if (r == kKSResultSuccess) {
        ProgressRange range = ProgressRange::Slice(progress, 0.1, v);
        r = applySpots(params, range, cache, eraseList, 0, input.get());
    }
    progress.SetProgress(v);
    if (r == kKSResultSuccess) {
        ProgressRange range = ProgressRange::Slice(progress, v, 1.0);
        r = applySpots(params, range, cache, applyList, 1, nullptr);
    }
    if (given && ownBuffer) {
        if (r == kKSResultSuccess && !given->CopyFrom(given->bounds, *work))
            r = kKSResultFailure;
        params.output = given;
    }
    progress.SetProgress(1.0);
    return r;
}

KSResult SpotFixStage::applySpots(RenderParameters& params, ProgressUpdateSink& sink,
                                  ActiveItemRenderCacheInterface& cache, const SpotFixInfoList& list, int pass,
                                  const KSImageBuffer* eraseSource)
{
    using namespace SpotFixGeometry;
    const IntRect full = params.outputBounds;
    KSImageBuffer& out = *params.output;
    AbortTester& abort = *params.abortTester;
    KSResult r = kKSResultSuccess;
    for (int i = 0; i < list.size() && r == kKSResultSuccess; ++i) {
        const double done = double(i + 1) / double(list.size());
        const SpotFixInfo& spot = list.at(i);
        const BrushStroke stroke = strokeOf(spot);

        if (pass == 0) {
            // The whole footprint comes back as it was: a plain copy, no interpolated read,
            // so no row or column of it is left behind.
            if (!stroke.points().isEmpty() && eraseSource) {
                abort.CheckAbort();
                const IntRect area = maskRect(eraseStroke(stroke, full), full).Union(maskRect(stroke, full));
                const IntRect clip = area.Intersection(out.bounds);
                if (!clip.IsEmpty() && !out.CopyFrom(clip, *eraseSource))
                    r = kKSResultFailure;
            }
            sink.SetProgress(done);
            continue;
        }

        if (stroke.points().isEmpty() || stroke.opacity() < 1 || !hasUsableSource(spot)) {
            sink.SetProgress(done);
            continue;
        }
        const IntRect mask = maskRect(stroke, full);
        const IntRect clip = mask.Intersection(out.bounds);
        if (clip.IsEmpty())
            continue;
        const Vector2<float> corner = sourceCorner(spot, stroke, full, mask, clip.left, clip.top);
        const float fxf = std::floor(corner.x), fyf = std::floor(corner.y);
        const Vector2<int> d(int(fxf) - clip.left, int(fyf) - clip.top);
        // The source pixel and its right and lower neighbours must lie in the image.
        const IntRect usable(out.bounds.left, out.bounds.top, out.bounds.right - 1, out.bounds.bottom - 1);
        const IntRect sourceRect = clip.OffsetEx(d).Intersection(usable);
        const IntRect dest = sourceRect.OffsetEx(Vector2<int>(-d.x, -d.y));
        if (dest.IsEmpty())
            continue;
        const Vector2<float> position(float(sourceRect.left) + (corner.x - fxf),
                                      float(sourceRect.top) + (corner.y - fyf));
        // A heal from its own place changes nothing.
        if (spot.blend == SpotBlendHeal && std::floor(position.x + 0.5f) == float(dest.left)
            && std::floor(position.y + 0.5f) == float(dest.top)) {
            sink.SetProgress(done);
            continue;
        }

        Mask maskImage(dest);
        r = MultiThreadedGenerateMask(params, stroke, maskImage, cache);
        if (r != kKSResultSuccess) {
            sink.SetProgress(done);
            break;
        }
        const IntRect need(int(std::floor(position.x)), int(std::floor(position.y)),
                           int(std::floor(position.x)) + dest.Width() + 1,
                           int(std::floor(position.y)) + dest.Height() + 1);

        std::shared_ptr<KSImageBuffer> source, target, before;
        if (out.sampleBytes == 4) {
            if (need.Overlaps(dest)) {
                // Strips must not read what other strips write: the spot reads a snapshot.
                source = std::make_shared<KSImageBuffer>(out.organization, need, 4, out.isEmbeddedPreview);
                source->maxValue = out.maxValue;
                source->CopyFrom(need, out);
            } else {
                source = KSImageBuffer::borrowedView(out, out.bounds);
            }
            target = KSImageBuffer::borrowedView(out, dest);
        } else {
            // Only the spot's own pixels go through float, so the rest of the image keeps its
            // exact samples.
            source = floatBufferLike(out, need);
            fromFrameBuffer(out, *source);
            target = floatBufferLike(out, dest);
            fromFrameBuffer(out, *target);
            before = target->clone();
        }

        switch (spot.blend) {
        case SpotBlendHeal:
            r = MultiThreadedBlendWithShepardsMethod(params, *source, position, maskImage, *target, cache);
            break;
        case SpotBlendShowMembraneWeights: {
            const Image<float> s(*source);
            Image<float> t(*target);
            ::ShowMembraneWeights(s, position, maskImage, t, &abort);
            break;
        }
        case SpotBlendShowBoundary: {
            Image<float> t(*target);
            ::ShowBoundary(maskImage, t);
            break;
        }
        case SpotBlendShowMask: showMask(maskImage, *target); break;
        default: r = MultiThreadedClone(params, *source, position, maskImage, *target, cache); break;
        }
        if (before)
            writeChangedPixels(*target, *before, out);
        sink.SetProgress(done);
    }
    sink.SetProgress(1.0);
    return r;
}

KSResult SpotFixStage::MultiThreadedGenerateMask(RenderParameters& params, const BrushStroke& stroke,
                                                 SingleChannelImage<uint16_t>& mask,
                                                 ActiveItemRenderCacheInterface cache)
{
    RenderTaskList tasks
        = makeTileTasks<MakeMaskTask>(this, &params, mask, stripsOf(mask.bounds, params.tileCount), stroke);
    return ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, tasks);
}

KSResult SpotFixStage::MultiThreadedClone(RenderParameters& params, const KSImageBuffer& source,
                                          const Vector2<float>& sourcePosition,
                                          const SingleChannelImage<uint16_t>& mask, KSImageBuffer& target,
                                          ActiveItemRenderCacheInterface cache)
{
    const Mask* m = &mask;
    RenderTaskList tasks = makeTileTasks<CloneTask>(this, &params, target, stripsOf(target.bounds, params.tileCount),
                                                    &source, sourcePosition, m);
    return ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, tasks);
}

KSResult SpotFixStage::MultiThreadedBlendWithShepardsMethod(RenderParameters& params, const KSImageBuffer& source,
                                                            const Vector2<float>& sourcePosition,
                                                            const SingleChannelImage<uint16_t>& mask,
                                                            KSImageBuffer& target, ActiveItemRenderCacheInterface cache)
{
    const Mask* m = &mask;
    const std::vector<IntRect> strips = stripsOf(target.bounds, params.tileCount);
    RenderTaskList rings = makeTileTasks<BoundaryAndErfTask>(this, &params, target, strips, &source, sourcePosition, m);
    const KSResult found = ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, rings);
    if (found != kKSResultSuccess)
        return found;
    BoundaryList joined;
    for (const auto& task : rings) {
        const BoundaryList& part = static_cast<const BoundaryAndErfTask&>(*task).list;
        joined.insert(joined.end(), part.begin(), part.end());
    }
    if (joined.empty())
        return MultiThreadedClone(params, source, sourcePosition, mask, target, cache);
    const BoundaryList* ring = &joined;
    RenderTaskList membrane
        = makeTileTasks<ApplyMembraneTask>(this, &params, target, strips, &source, sourcePosition, m, ring);
    return ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), cache, membrane);
}
