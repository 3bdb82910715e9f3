#include "FrameworkLib/render/SpotFixBlockMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/RenderStageTask.h"
#include "kslib/KSColorConversions.h"
#include "kslib/KSPixelOrg.h"

namespace {

constexpr int kTableSteps = 4096;

float sampleAt(const KSImageBuffer& source, int x, int y, int k)
{
    const unsigned char* p = source.SampleAddress(x, y, k);
    switch (source.sampleBytes) {
    case 1: return float(*p);
    case 2: return float(*reinterpret_cast<const uint16_t*>(p));
    default: return *reinterpret_cast<const float*>(p);
    }
}

uint8_t brightness(const KSImageBuffer& source, int x, int y, bool linear, float full)
{
    const float c0 = sampleAt(source, x, y, 0), c1 = sampleAt(source, x, y, 1), c2 = sampleAt(source, x, y, 2);
    if (linear) {
        float t = (c0 + c1 + c2) * (1.0f / (3.0f * full)) * float(kTableSteps);
        // Samples above the maximum (or NaN) would read past the table.
        t = t > 0.0f ? std::min(t, float(kTableSteps)) : 0.0f;
        const std::vector<float>& table = blockMatchSrgbTable();
        const int i = int(t);
        const float f = t - float(i);
        const float v = f * table[size_t(i) + 1] + (1.0f - f) * table[size_t(i)];
        return uint8_t(std::min(255.0f, std::max(0.0f, std::floor(v * 255.0f + 0.5f))));
    }
    if (source.sampleBytes != 4) {
        // 16-bit samples run to 65535 over a maximum of 32768: keep the result a byte.
        const int64_t sum = int64_t(c0) + int64_t(c1) + int64_t(c2);
        return uint8_t(std::min<int64_t>(255, sum * 255 / (3 * int64_t(full))));
    }
    const float v = ((c0 + c1) + c2) * 255.0f / (3.0f * full);
    return v > 0.0f ? uint8_t(std::min(v, 255.0f)) : uint8_t(0);
}

class BlockMatchTask : public RenderStageTask
{
public:
    BlockMatchTask(RenderStage* owner, RenderParameters* params, const SingleChannelImage<uint8_t>& c,
                   const SingleChannelImage<uint16_t>& m, QList<Vector2<int>> run)
        : RenderStageTask(owner, params), channel(c), mask(m), candidates(std::move(run))
    {}

    void Run() override
    {
        if (parameters && parameters->abortTester)
            parameters->abortTester->CheckAbort();
        result.clear();
        for (const Vector2<int>& p : candidates)
            result.insert(blockMatchCost(channel, mask, p), p);
        if (progressSink)
            progressSink->SetProgress(1.0);
        if (parameters && parameters->abortTester)
            parameters->abortTester->CheckAbort();
    }

    const SingleChannelImage<uint8_t>& channel;
    const SingleChannelImage<uint16_t>& mask;
    QList<Vector2<int>> candidates;
    PlacementCosts result;
};

} // namespace

const std::vector<float>& blockMatchSrgbTable()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(kTableSteps + 2);
        for (int i = 0; i <= kTableSteps; ++i)
            t[size_t(i)] = float(srgbEncodeValue(double(i) / kTableSteps));
        t[kTableSteps + 1] = t[kTableSteps];
        return t;
    }();
    return table;
}

void computeBlockMatchChannel(const KSImageBuffer& source, SingleChannelImage<uint8_t>& channel, const IntRect& strip)
{
    const IntRect img = source.bounds;
    const IntRect s = strip.Intersection(img).Intersection(channel.bounds);
    if (s.IsEmpty() || source.organization.channelCount < 3)
        return;
    const bool linear = source.organization.colorSpace == kColorSpaceLinearCamera;
    const float full = float(source.FullScale());
    const int width = img.Width();

    // Brightness of this strip's rows and two more each way: the contrast of the rows next
    // to the strip, which the outermost rows repeat, is this task's own work.
    const IntRect rows(img.left, std::max(img.top, s.top - 2), img.right, std::min(img.bottom, s.bottom + 2));
    std::vector<uint8_t> v(size_t(width) * size_t(rows.Height()));
    for (int y = rows.top; y < rows.bottom; ++y)
        for (int x = img.left; x < img.right; ++x)
            v[size_t(y - rows.top) * size_t(width) + size_t(x - img.left)] = brightness(source, x, y, linear, full);
    auto at = [&](int x, int y) { return int(v[size_t(y - rows.top) * size_t(width) + size_t(x - img.left)]); };

    if (img.Width() < 3 || img.Height() < 3) {
        for (int y = s.top; y < s.bottom; ++y)
            for (int x = s.left; x < s.right; ++x)
                *channel.SamplePtr(x, y) = uint8_t(at(x, y));
        return;
    }
    for (int y = s.top; y < s.bottom; ++y) {
        const int yi = std::min(std::max(y, img.top + 1), img.bottom - 2);
        uint8_t* out = channel.SamplePtr(s.left, y);
        for (int x = s.left; x < s.right; ++x, ++out) {
            const int xi = std::min(std::max(x, img.left + 1), img.right - 2);
            const int c
                = at(xi, yi) + std::abs(at(xi + 1, yi) - at(xi - 1, yi)) + std::abs(at(xi, yi + 1) - at(xi, yi - 1));
            *out = uint8_t(std::min(255, c));
        }
    }
}

float blockMatchCost(const SingleChannelImage<uint8_t>& channel, const SingleChannelImage<uint16_t>& mask,
                     Vector2<int> p)
{
    const IntRect& t = mask.bounds;
    const IntRect placed(p.x, p.y, p.x + t.Width(), p.y + t.Height());
    const IntRect overlap = t.Intersection(placed);
    uint64_t n = 0, s = 0;
    for (int y = overlap.top; y < overlap.bottom; ++y) {
        const uint16_t* m = mask.SamplePtr(overlap.left, y);
        for (int x = overlap.left; x < overlap.right; ++x, ++m) {
            if (*m != 0) {
                ++n;
                s += (uint64_t(*m) * 255u + 16384u) >> 15;
            }
        }
    }
    for (int y = t.top; y < t.bottom; ++y) {
        const uint16_t* m = mask.SamplePtr(t.left, y);
        const uint8_t* here = channel.SamplePtr(t.left, y);
        const uint8_t* there = channel.SamplePtr(p.x, y + p.y - t.top);
        for (int x = 0; x < t.Width(); ++x) {
            if (m[x] == 0) {
                ++n;
                s += uint64_t(std::abs(int(here[x]) - int(there[x])));
            }
        }
    }
    return n ? float(s) / float(n) : 0.0f;
}

KSResult multiThreadedBlockMatch(RenderStage& stage, RenderParameters& params,
                                 const SingleChannelImage<uint8_t>& channel, const SingleChannelImage<uint16_t>& mask,
                                 const QList<Vector2<int>>& candidates, PlacementCosts& out)
{
    const int n = candidates.size();
    const int tiles = std::max(1, params.tileCount);
    const int run = n / tiles + (n % tiles ? 1 : 0);
    RenderTaskList tasks;
    std::vector<std::shared_ptr<BlockMatchTask>> owned;
    for (int start = 0; start < n; start += run) {
        owned.push_back(std::make_shared<BlockMatchTask>(&stage, &params, channel, mask, candidates.mid(start, run)));
        tasks.push_back(owned.back());
    }
    const KSResult result = tasks.empty()
        ? kKSResultSuccess
        : stage.ProcessTasks(std::make_shared<DummyProgressUpdateSink>(), ActiveItemRenderCacheInterface(), tasks);
    if (result != kKSResultSuccess)
        return result;
    out.clear();
    // Each run's entries from its last to its first, each before equal costs already in:
    // the order of inserting every candidate in list order.
    for (const auto& task : owned) {
        const PlacementCosts& r = task->result;
        for (auto it = r.constEnd(); it != r.constBegin();) {
            --it;
            out.insert(it.key(), it.value());
        }
    }
    return kKSResultSuccess;
}
