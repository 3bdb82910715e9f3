#pragma once

#include <memory>

class KSImageBuffer;
struct TestImageSpec;

// Measures for judging a check's result image against a reference. Samples are compared
// normalised by their own image's maximum, so depths may differ; spec->channels says how
// many samples of each pixel count. Both images must have the same colour-channel count
// and the same size: otherwise the comparisons return false and write nothing.

// Largest |a - b| with the position of its first occurrence (row-major), the root mean
// square difference and the fraction of samples whose difference exceeds the tolerance.
bool maxImageDifference(const TestImageSpec* spec, const KSImageBuffer& a, const KSImageBuffer& b, float tolerance,
                        float& maxError, int& x, int& y, float& deviation, float& fraction);
// True when the comparison succeeds and its largest difference is below the tolerance.
bool imagesWithinTolerance(const TestImageSpec* spec, const KSImageBuffer& a, const KSImageBuffer& b, float tolerance,
                           float& fraction);
// The same over one channel; a channel the images lack gives true with zeros.
bool maxChannelDifference(const TestImageSpec* spec, int channel, const KSImageBuffer& a, const KSImageBuffer& b,
                          float tolerance, float& maxError, int& x, int& y, float& deviation, float& fraction);
// A copy with another number of colour channels (0: the source's channel count); samples
// are copied when the colour-channel count is the source's, zero otherwise.
std::shared_ptr<KSImageBuffer> copyImageChannels(const TestImageSpec* spec, const KSImageBuffer& source,
                                                 int colourChannels);
// The first NaN sample of a float image (false for other sample sizes).
bool findNaNInImage(const TestImageSpec* spec, const KSImageBuffer& image, int& row, int& column, int& channel);
bool findNaN(const TestImageSpec* spec, const float* values, size_t count, size_t& index);
