#pragma once

#include <cstdint>
#include <vector>

class KSImageBuffer;

// The domain-transform edge-preserving smoothing filter in its recursive form, on images of
// three interleaved 8- or 16-bit channels worked in float.
struct DomainTransformParams
{
    int32_t tableSize = 0; // w: entries of the coefficient table
    float tableRange = 0.f; // D: the domain distance the table spans
    int32_t iterations = 0; // N
    float sigmaSpatial = 0.f;
    float sigmaRange = 0.f;
    std::vector<float> table; // entry k = exp(-k D / w), filled by the caller

    // Fills the table with exp(-k D / w) for k = 0 .. w - 1.
    void fillTable();
};

// Samples / 255 or / 65535 into the float image (three channels), over the source's bounds.
void domainTransformToFloat(const KSImageBuffer& source, KSImageBuffer& floats);
// Horizontal and vertical domain derivatives (single-channel float images of the same bounds)
// over the channels [firstChannel, lastChannel) of the float image.
void domainTransformDerivatives(const DomainTransformParams& params, const KSImageBuffer& floats,
                                KSImageBuffer& horizontal, KSImageBuffer& vertical, int firstChannel, int lastChannel);
// N iterations of the four recursive passes, in place.
void domainTransformFilter(const DomainTransformParams& params, const KSImageBuffer& horizontal,
                           const KSImageBuffer& vertical, KSImageBuffer& floats, int firstChannel, int lastChannel);
// floor(v x 65535) or floor(v x 255), clamped, into the destination over the float image's bounds.
void domainTransformFromFloat(const KSImageBuffer& floats, KSImageBuffer& destination);

// Smooths the three-channel source into the destination (both of 1- or 2-byte samples, the
// destination covering the source's bounds). A strength of 0 leaves the destination unwritten.
// Buffers that cannot be had throw std::bad_alloc.
void RunDomainTransformDenoise(const DomainTransformParams& params, const KSImageBuffer& source,
                               KSImageBuffer& destination, int strength);
