#include "FrameworkLib/render/BlurImage16.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/MultiScaleGaussianBlur.h"

void blurImage16(KSImageBuffer& image, const IntRect& rect, int mode, ProgressAbortDelegate* abort,
                 ProgressUpdateSink* sink, float sigmaX, float sigmaY, double progressFrom, double progressTo)
{
    if (sigmaX < 0.01f && sigmaY < 0.01f)
        return;
    DummyAbortTester never;
    AbortTester& tester = abort ? static_cast<AbortTester&>(*abort) : never;
    DummyProgressUpdateSink none;
    ProgressUpdateSink& target = sink ? *sink : none;
    MultiScaleGaussianBlur blur;
    blur.configure(rect, mode, sigmaX, sigmaY);
    const IntRect& b = image.bounds;
    const int channels = image.organization.channelCount;
    SingleChannelImage<float> scratch(b);
    for (int c = 0; c < channels; ++c) {
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                *scratch.SamplePtr(x, y) = float(*reinterpret_cast<const uint16_t*>(image.SampleAddress(x, y, c)));
        const double step = (progressTo - progressFrom) / channels;
        ProgressRange slice = ProgressRange::Slice(target, progressFrom + step * c, progressFrom + step * (c + 1));
        blur.apply(scratch, tester, slice, 0.0, 1.0);
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                *reinterpret_cast<uint16_t*>(image.SampleAddress(x, y, c))
                    = uint16_t(std::clamp(std::floor(*scratch.SamplePtr(x, y) + 0.5f), 0.0f, 65535.0f));
    }
}
