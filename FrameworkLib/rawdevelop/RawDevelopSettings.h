#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"
#include "kslib/KSRect.h"

// Everything the raw colour render pipeline needs, as one value record; copies are deep.
struct RawDevelopSettings
{
    RawDevelopSettings();
    RawDevelopSettings(const RawDevelopSettings& o);
    RawDevelopSettings& operator=(const RawDevelopSettings& o);

    struct Point
    {
        float x = 0.f;
        float y = 0.f;
    };

    // Set by the develop entry. A task that runs out of memory clears it on the pipeline's
    // copy while other tasks read it, hence atomic; every later task then does nothing and
    // the run reports failure.
    std::atomic<bool> enabled{false};
    int32_t columnOffset = 0;
    int32_t rowOffset = 0;
    // -2 input already in output colour; -1, 0, 1 convert; anything else converts nothing.
    int32_t conversionMode = 0;
    CfaPattern cfaPattern; // 6 rows X-Trans, 4 rows Bayer, empty for three-channel input
    std::vector<float> channelLevels; // four, fractions of full scale
    float conversionLevel = 0.f; // sample units
    std::array<std::array<float, 4>, 3> cameraMatrix{};
    float toneParameter = 0.f;
    std::vector<int32_t> gammaTable;
    std::vector<int32_t> toneTableA;
    std::vector<int32_t> toneTableB;
    bool adjustColours = false;
    bool lumaOnly = false;
    int32_t demosaicLevel = 0; // 0: no demosaic
    std::array<float, 3> estimatedLevels{};
    int32_t directionLevel = 0;
    bool integerKernels = false;
    int32_t lensMode = 0; // 0 none; 1, 2, 3 the three ways of building a lens corrector
    IntRect lensImageRect;
    std::array<uint8_t, 168> lensParameters{};
    std::array<int64_t, 3> lensValues{};
    std::vector<Point> lensPointsA;
    std::vector<Point> lensPointsB;
    std::array<std::array<float, 3>, 3> colourMatrix{};
    std::array<float, 3> colourOffset{};
    float colourAmount = 0.f;
    std::array<int32_t, 5> finishing{};
};

// The gamma table of an output colour space: entry i = floor((i / 65535)^(1/gamma) x 65535),
// gamma 1.8 for ProPhoto (1003) and 2.2 for every other code.
std::vector<int32_t> rawGammaTable(int outputColorSpace);
