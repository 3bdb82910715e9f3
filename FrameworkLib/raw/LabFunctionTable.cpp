#include "FrameworkLib/raw/LabFunctionTable.h"

#include <cmath>

void FillLabFunctionTable(std::vector<float>& table)
{
    table.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const float t = float(i) / 65535.0f;
        table[size_t(i)] = double(t) > 0.008856 ? std::pow(t, 0.33333334f) : 7.787f * t + 0.13793103f;
    }
}

namespace {

int tableIndex(float v)
{
    const float scaled = v * 65535.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 65535.0f ? 65535 : int(scaled);
}

} // namespace

void LabFromRgb16(const float* table, int red, int green, int blue, int32_t out[3])
{
    const float r = float(red) / 65535.0f;
    const float g = float(green) / 65535.0f;
    const float b = float(blue) / 65535.0f;
    const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / 0.95047f;
    const float y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
    const float z = (0.0193339f * r + 0.119192f * g + 0.9503041f * b) / 1.08883f;
    const float fx = table[tableIndex(x)];
    const float fy = table[tableIndex(y)];
    const float fz = table[tableIndex(z)];
    out[0] = int32_t((116.0f * fy - 16.0f) * 64.0f);
    out[1] = int32_t((fx - fy) * 32000.0f);
    out[2] = int32_t((fy - fz) * 12800.0f);
}
