#include "GenFilter/filters/FilmLookPredicates.h"

#include <cmath>

#include "GenFilter/filters/FinishingParams.h"

using namespace FinishingParams;

float pushProcessingAmount(const MediaParams& params)
{
    return EditParams::readFloat(params, BWpu) / 3.0f;
}

float focusBlurAmount(const MediaParams& params)
{
    const float a = float(EditParams::readInt(params, CFbo)) / 100.0f + 0.6f * pushProcessingAmount(params);
    return a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
}

bool isSpatialProcessingNeeded(const MediaParams& params)
{
    if (!EditParams::readBool(params, FOen, true))
        return false;
    return focusBlurAmount(params) > 0.0f || EditParams::readDouble(params, CFsa) > 0.0
        || EditParams::readInt(params, IRho) > 0;
}

bool isVignetteNeeded(const MediaParams& params)
{
    return EditParams::readBool(params, VGen, true) && EditParams::readInt(params, EXva) != 0;
}

bool isHueSatLumProcessingNeeded(const MediaParams& params)
{
    if (!EditParams::readBool(params, CFen, true)
        || EditParams::readCode(params, FiMO, kColorFilmMode) != kColorFilmMode)
        return false;
    for (const ParamRange& k : kHueSatLumKeys)
        if (EditParams::readInt(params, k) != 0)
            return true;
    return false;
}

bool isColorProcessingNeeded(const MediaParams& params)
{
    if (!EditParams::readBool(params, CFen, true))
        return false;
    const float density = float(EditParams::readInt(params, CFfd));
    const float warming = float(EditParams::readInt(params, CFwa));
    if (std::fabs(density) >= 1e-6f || std::fabs(warming) >= 1e-6f)
        return true;
    return isHueSatLumProcessingNeeded(params);
}
