#include "GenFilter/filters/ClarityRoutines.h"

#include <cmath>
#include <new>

#include "GenFilter/filters/EdgeAwareFilter.h"
#include "GenFilter/filters/FinishingParams.h"
#include "GenFilter/filters/WorkingSpaceWhiteBalance.h"
#include "kslib/KSImage.h"
#include "kslib/KSTypeDefinitions.h"

using namespace FinishingParams;

namespace {

// The strength shaping of the slider travel m: a steep start that joins a straight line at 0.2.
float shape(float m)
{
    if (!(m > 0.0f))
        return 0.0f;
    if (m >= 1.0f)
        return 1.0f;
    if (m <= 0.2f)
        return -5.0f * m * m + 2.8f * m;
    return 0.8f * m + 0.2f;
}

} // namespace

float clarityStrength(float argument, float scale)
{
    return argument > 0.0f ? shape(argument / 100.0f) * scale : -shape(argument / -200.0f) * scale;
}

float detailSizeFactor(const IntRect& fullImage, float renderScale)
{
    const int side = fullImage.Width() > fullImage.Height() ? fullImage.Width() : fullImage.Height();
    if (side <= 0)
        return 1.0f;
    const float s = renderScale > 1.0f ? renderScale : 1.0f; // NaN counts as 1
    return 7000.0f / float(side) * s;
}

float clarityAmount(const MediaParams& params, bool raw)
{
    const float b = raw ? 5.0f : 0.0f;
    const float a = float(EditParams::readInt(params, CFcl)) * 0.01f;
    if (a >= 0.0f)
        return (100.0f - b) * a + b;
    const float d = a + 1.0f > 0.0f ? (a + 1.0f < 1.0f ? a + 1.0f : 1.0f) : 0.0f;
    return (b + 100.0f) * d - 100.0f;
}

float clarityRadius(const MediaParams& params, bool raw, float sizeFactor)
{
    const float f1 = float(EditParams::readInt(params, CCf1));
    const float f2 = float(EditParams::readInt(params, CCf2));
    const float a = sizeFactor > 1.0f ? sizeFactor : 1.0f;
    const float d = (std::fabs(clarityAmount(params, raw)) * (f2 - f1) / 100.0f + f1) / a;
    return d > 2.0f ? d : 2.0f;
}

bool applyClarityCurve(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& destination, int mode,
                       int argument, float strength, float radius, double low, double high)
{
    if (source.bounds.IsEmpty())
        return false;
    const float g = std::fabs(strength);
    if (!(g >= 0.01f)) {
        destination.CopyFrom(source.bounds, source);
        return true;
    }
    params.rangeSigma = (params.rangeAtFull - params.rangeAtZero) * g / 100.0f + params.rangeAtZero;
    const float k = clarityStrength(strength, params.strengthScale);
    params.iterations = 1;
    params.spatialSigma = radius;
    return applyEdgeAwareDetail(params, source, destination, mode, argument, k, low, high);
}

void clarityTile(const MediaParams& params, float sizeFactor, AbortTester* abortTester, ProgressUpdateSink& progress,
                 const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& workRect, bool raw)
{
    const float amount = clarityAmount(params, raw);
    if (amount == 0.0f || !EditParams::readBool(params, BScn, true)) {
        progress.SetProgress(1.0);
        return;
    }
    progress.SetProgress(0.0);
    if (abortTester)
        abortTester->CheckAbort();
    if (workRect.IsEmpty() || source.organization.IsPlanar() || source.sampleBytes != 4)
        return;

    // An allocation failure goes up to the task, which reports it; the tile stays unwritten.
    Image<float> work(source.organization, workRect);

    EdgeAwareFilterParams record;
    record.radiusAtZero = float(EditParams::readInt(params, CCf1));
    record.radiusAtFull = float(EditParams::readInt(params, CCf2));
    record.rangeAtZero = EditParams::readFloat(params, CCf3);
    record.rangeAtFull = EditParams::readFloat(params, CCf4);
    record.strengthScale = float(EditParams::readInt(params, CCf6));
    // Read with the clarity keys so that a change of it re-renders; the filter leaves it alone.
    record.extraHighlights = EditParams::readFloat(params, CCeh);
    record.computeFalloffTable();
    const float radius = clarityRadius(params, raw, sizeFactor);

    work.KSImageBuffer::CopyFrom(workRect, source);
    if (!applyClarityCurve(record, work, work, 0, 0, amount * 0.8f, radius, 0.0, 1.0))
        throw std::bad_alloc(); // the only failure left for a non-empty float tile
    writeFloatRgbTile(work, destination, workRect, true);
    progress.SetProgress(1.0);
}
