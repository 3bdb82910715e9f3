#pragma once

#include <cstddef>
#include <vector>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/settings/ParameterKey.h"

class BasicToneTables;
class DngInfoRecord;
class MediaParams;
struct GlobalStatistics;

// The basic panel's edit parameters with the ranges the stage reads them in.
namespace BasicPanelParams {

constexpr int BScn = paramKey("BScn"); // enable basic, default on
constexpr int FiMO = paramKey("FiMO");
constexpr ParamRange CFex{paramKey("CFex"), 0.0, -5.0, 5.0}; // exposure, stops
constexpr ParamRange CFbc{paramKey("CFbc"), 0.0, -100.0, 100.0}; // contrast
constexpr ParamRange CFbw{paramKey("CFbw"), 0.0, -100.0, 100.0}; // whites
constexpr ParamRange CFbb{paramKey("CFbb"), 0.0, -100.0, 100.0}; // blacks
constexpr ParamRange CFcs{paramKey("CFcs"), 0.0, -100.0, 100.0}; // shadows, earlier engine
constexpr ParamRange CFch{paramKey("CFch"), 0.0, -100.0, 100.0}; // highlights, earlier engine
constexpr ParamRange DPhb{paramKey("DPhb"), 0.0, -100.0, 100.0}; // highlights, current engine
constexpr ParamRange DPsb{paramKey("DPsb"), 0.0, -100.0, 100.0}; // shadows, current engine
constexpr ParamRange DPve{paramKey("DPve"), 0.0, 0.0, 100.0}; // process engine version
constexpr ParamRange CFvb{paramKey("CFvb"), 0.0, -100.0, 100.0}; // vibrance
constexpr ParamRange BAsa{paramKey("BAsa"), 0.0, -100.0, 100.0}; // saturation
constexpr ParamRange Cdhz{paramKey("Cdhz"), 0.0, -100.0, 100.0}; // haze
constexpr ParamRange CFte{paramKey("CFte"), 0.0, -100.0, 100.0}; // temperature (position or percent)
constexpr ParamRange CFti{paramKey("CFti"), 0.0, -100.0, 100.0}; // tint (position or percent)

} // namespace BasicPanelParams

// The amounts one tone set-up works with, after the engine choice and the limit on combined
// moves.
struct BasicToneAmounts
{
    float exposure = 0.0f;
    float contrast = 0.0f;
    float highlights = 0.0f;
    float shadows = 0.0f;
    float whites = 0.0f;
    float blacks = 0.0f;
    float vibrance = 0.0f;
    float saturation = 1.0f;
    // Set by setUpBasicTone: the level the gains were built for and the rolloff's white point.
    float whiteLevel = 1.0f;
    float rolloffWhitePoint = 1.0f;
};

// The perceptual encoding of the tone set-up: two cubics meeting at 0.196078; E(0.18) ~ 0.392.
float toneEncodingCurve(float x);

// The highlight rolloff over planar rows, in place: with a white point at most 1 every value is
// clamped to 0..1; otherwise v / whitePoint x 65535 is looked up in the 65536-entry table
// (linear interpolation) and clamped to 0..1. A table of another size changes nothing.
void compressHighlights(float* r, float* g, float* b, size_t count, const std::vector<float>& rolloff,
                        float whitePoint);

// The amounts of one layer (current layer of params) for a record's neutral values. With
// 'BScn' off only the neutral exposure, contrast and (raw) saturation apply.
BasicToneAmounts basicToneAmounts(const MediaParams& params, const DngInfoRecord& record, bool raw);

// Fills the tone state for one render: rolloff from the headroom of the colour matrix (3x3
// row-major) and the statistics' highest level, the gain tables for exposure, highlights,
// shadows, contrast, whites and blacks, then vibrance and saturation. percentiles (0.5, 99.5,
// 50, 30, 70 %) are rewritten, rolled off. Without statistics the identity distribution
// stands in. An exception from the table work on leaves both gain tables at 1 and the
// vibrance and saturation still set. Returns the amounts it used.
BasicToneAmounts setUpBasicTone(const MediaParams& params, const DngInfoRecord& record,
                                const GlobalStatistics* statistics, const float colorMatrix[9], BasicToneTables& tone,
                                float percentiles[5], bool raw);
