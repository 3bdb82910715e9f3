#include "FrameworkLib/rawdevelop/RawDevelopSettings.h"

#include <cmath>
#include <cstring>

RawDevelopSettings::RawDevelopSettings()
{
    // The lens block's defaults: the float 0.8 at byte 152 and the int32 10000 at byte 164.
    const float scale = 0.8f;
    const int32_t units = 10000;
    std::memcpy(lensParameters.data() + 152, &scale, sizeof scale);
    std::memcpy(lensParameters.data() + 164, &units, sizeof units);
}

RawDevelopSettings::RawDevelopSettings(const RawDevelopSettings& o)
{
    *this = o;
}

RawDevelopSettings& RawDevelopSettings::operator=(const RawDevelopSettings& o)
{
    if (this == &o)
        return *this;
    enabled.store(o.enabled.load());
    columnOffset = o.columnOffset;
    rowOffset = o.rowOffset;
    conversionMode = o.conversionMode;
    cfaPattern = o.cfaPattern;
    channelLevels = o.channelLevels;
    conversionLevel = o.conversionLevel;
    cameraMatrix = o.cameraMatrix;
    toneParameter = o.toneParameter;
    gammaTable = o.gammaTable;
    toneTableA = o.toneTableA;
    toneTableB = o.toneTableB;
    adjustColours = o.adjustColours;
    lumaOnly = o.lumaOnly;
    demosaicLevel = o.demosaicLevel;
    estimatedLevels = o.estimatedLevels;
    directionLevel = o.directionLevel;
    integerKernels = o.integerKernels;
    lensMode = o.lensMode;
    lensImageRect = o.lensImageRect;
    lensParameters = o.lensParameters;
    lensValues = o.lensValues;
    lensPointsA = o.lensPointsA;
    lensPointsB = o.lensPointsB;
    colourMatrix = o.colourMatrix;
    colourOffset = o.colourOffset;
    colourAmount = o.colourAmount;
    finishing = o.finishing;
    return *this;
}

std::vector<int32_t> rawGammaTable(int outputColorSpace)
{
    const double gamma = outputColorSpace == 1003 ? 1.8 : 2.2;
    std::vector<int32_t> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[size_t(i)] = int32_t(std::floor(std::pow(double(i) / 65535.0, 1.0 / gamma) * 65535.0));
    return table;
}
