#include "platform/dng/ColorTemperature.h"

#include <cmath>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

const IsotemperatureLine kIsotemperatureLines[kIsotemperatureLineCount] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

TemperatureTint temperatureTintFromXY(const DngXY& xy)
{
    const IsotemperatureLine* t = kIsotemperatureLines;
    const double d = 1.5 - xy.x + 6.0 * xy.y;
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y) || !(d > 0.0))
        throwDngError(kDngErrorProgram);
    const double u = 2.0 * xy.x / d;
    const double v = 3.0 * xy.y / d;

    double pdt = 0.0, pdu = 0.0, pdv = 0.0;
    double dt = 0.0, du = 0.0, dv = 0.0;
    int i = 1;
    for (; i <= 30; ++i) {
        const double len = std::sqrt(1.0 + t[i].slope * t[i].slope);
        du = 1.0 / len;
        dv = t[i].slope / len;
        dt = -(u - t[i].u) * dv + (v - t[i].v) * du;
        if (dt <= 0.0 || i == 30)
            break;
        pdt = dt;
        pdu = du;
        pdv = dv;
    }

    const double dtAbs = dt > 0.0 ? 0.0 : -dt;
    const double f = i == 1 ? 0.0 : dtAbs / (pdt + dtAbs);

    TemperatureTint result;
    result.temperature = 1.0e6 / (t[i - 1].mired * f + t[i].mired * (1.0 - f));

    const double uu = u - (t[i - 1].u * f + t[i].u * (1.0 - f));
    const double vv = v - (t[i - 1].v * f + t[i].v * (1.0 - f));
    du = du * (1.0 - f) + pdu * f;
    dv = dv * (1.0 - f) + pdv * f;
    const double len = std::sqrt(du * du + dv * dv);
    du /= len;
    dv /= len;
    result.tint = (uu * du + vv * dv) * kTintScale;
    return result;
}

DngXY xyFromTemperatureTint(const TemperatureTint& tt)
{
    if (!(tt.temperature > 0.0) || !std::isfinite(tt.temperature) || !std::isfinite(tt.tint))
        throwDngError(kDngErrorProgram);
    const IsotemperatureLine* t = kIsotemperatureLines;
    const double r = 1.0e6 / tt.temperature;
    const double offset = tt.tint * (1.0 / kTintScale);

    int i = 0;
    while (i < 29 && !(r < t[i + 1].mired))
        ++i;
    const double f = (t[i + 1].mired - r) / (t[i + 1].mired - t[i].mired);
    double u = t[i].u * f + t[i + 1].u * (1.0 - f);
    double v = t[i].v * f + t[i + 1].v * (1.0 - f);

    const double len1 = std::sqrt(1.0 + t[i].slope * t[i].slope);
    const double len2 = std::sqrt(1.0 + t[i + 1].slope * t[i + 1].slope);
    double wu = (1.0 / len1) * f + (1.0 / len2) * (1.0 - f);
    double wv = (t[i].slope / len1) * f + (t[i + 1].slope / len2) * (1.0 - f);
    const double wlen = std::sqrt(wu * wu + wv * wv);
    wu /= wlen;
    wv /= wlen;

    u += wu * offset;
    v += wv * offset;
    return {1.5 * u / (u - 4.0 * v + 2.0), v / (u - 4.0 * v + 2.0)};
}

} // namespace dng
} // namespace platform
