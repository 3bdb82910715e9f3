#pragma once

#include <vector>

class KSImageBuffer;

// The parameters of the edge-aware local-contrast filter. The filter limits the three sigma
// and iteration fields and writes the limited values back. Clarity keeps its tuning in the
// same record.
struct EdgeAwareFilterParams
{
    int tableSize = 1000;
    float tableRange = 7.0f;
    int iterations = 1;
    float spatialSigma = 2.0f; // pixels, 0.1 .. 200
    float rangeSigma = 0.2f; // image units, 0.01 .. 1
    float radiusAtZero = 0.0f; // 'CCf1'
    float radiusAtFull = 50.0f; // 'CCf2'
    float rangeAtZero = 0.2f; // 'CCf3'
    float rangeAtFull = 1.0f; // 'CCf4'
    float reserved = 0.0f;
    float strengthScale = 100.0f; // 'CCf6'
    float extraHighlights = 1.5f; // 'CCeh'
    std::vector<float> falloffTable; // entry k = exp(-k x tableRange / tableSize)

    // Fills falloffTable for tableSize (at least 1) and tableRange.
    void computeFalloffTable();
};

// Local contrast by the recursive domain-transform filter: the luminance of the float RGB
// source (three or more samples per pixel) is smoothed without crossing edges, the difference
// between luminance and base, shaped by mode (0 all tones, 1 shadows, 2 highlights) and scaled
// by strength / 100, is added to the first three samples of the destination (same rect and
// layout as the source; it may be the source). argument, low and high are accepted and have
// no effect. False, writing nothing, for an empty destination or when memory runs out.
bool applyEdgeAwareDetail(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& destination,
                          int mode, int argument, float strength, double low, double high);

// Limits the record, then writes the luminance of source into luminance and its filtered
// base into base (one-channel float images over the source's rect). False when memory runs out.
bool prepareEdgeAwareFilter(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& luminance,
                            KSImageBuffer& base);

// The transformed-domain derivatives of channels [first, last) of a float image (three channels
// for RGB, else one) into the one-channel float images horizontal and vertical.
void domainTransformDerivatives(const EdgeAwareFilterParams& params, const KSImageBuffer& image,
                                KSImageBuffer& horizontal, KSImageBuffer& vertical, int firstChannel, int lastChannel);
// The recursive filter over channels [first, last) of image, in place, steered by the derivatives.
void domainTransformRecursiveFilter(const EdgeAwareFilterParams& params, const KSImageBuffer& horizontal,
                                    const KSImageBuffer& vertical, KSImageBuffer& image, int firstChannel,
                                    int lastChannel);
