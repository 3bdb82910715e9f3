#include "GenFilter/filters/RawKernelUtilities.h"

#include "GenFilter/filters/RawKernelSupport.h"

float* sharpnessKernel7(std::vector<float>& kernel, float a, float b)
{
    if (kernel.size() < 7)
        kernel.resize(7);
    const float taps[7] = {-b / 2.0f, -a / 2.0f, (b + 1.0f) / 2.0f, a + 1.0f, (b + 1.0f) / 2.0f, -a / 2.0f, -b / 2.0f};
    float sum = 0.0f;
    for (float t : taps)
        sum += t;
    for (int i = 0; i < 7; ++i)
        kernel[size_t(i)] = taps[i] / sum;
    return kernel.data();
}

void blendImages16(const KSImageBuffer& first, const KSImageBuffer& second, const IntRect& rect,
                   KSImageBuffer& destination, int weightFirst, int weightSecond)
{
    const int64_t total = int64_t(weightFirst) + weightSecond;
    if (total == 0 || rect.IsEmpty())
        return;
    for (const KSImageBuffer* image : {&first, &second, static_cast<const KSImageBuffer*>(&destination)})
        if (image->sampleBytes != 2 || !image->data || image->organization.IsPlanar() || !rect.EnclosedBy(image->bounds)
            || image->pixelStride < destination.pixelStride)
            return;
    const int samples = destination.pixelStride;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const uint16_t* a = rawkernel::pixel16(first, rect.left, y);
        const uint16_t* b = rawkernel::pixel16(second, rect.left, y);
        uint16_t* d = rawkernel::pixel16(destination, rect.left, y);
        for (int x = 0; x < rect.Width(); ++x)
            for (int k = 0; k < samples; ++k) {
                // Weight times sample passes 2^31 for large weights.
                const int64_t v = (int64_t(weightFirst) * a[x * first.pixelStride + k]
                                   + int64_t(weightSecond) * b[x * second.pixelStride + k])
                    / total;
                d[x * samples + k] = uint16_t(rawkernel::clamp16(v));
            }
    }
}
