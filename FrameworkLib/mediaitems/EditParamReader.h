#pragma once

#include <QString>

class MediaParams;

// The slider range and default of one numeric edit parameter. Values come from sidecars,
// presets and the catalogue, which are outside input, and several of them size buffers and
// loops: every render stage reads them through the readers below, which never return a
// value outside the range.
struct ParamRange
{
    int key;
    double defaultValue;
    double low;
    double high;
};

// Typed reads of the current layer's values (MediaParams::value). A key that neither the
// layers nor the registry know reads as the default; a value that does not convert to the
// type, and a NaN, reads as 0; numbers are then limited to the range (infinities to its ends).
namespace EditParams {

bool readBool(const MediaParams& params, int key, bool defaultValue);
// Rounded to the nearest integer after the limiting.
int readInt(const MediaParams& params, const ParamRange& range);
double readDouble(const MediaParams& params, const ParamRange& range);
float readFloat(const MediaParams& params, const ParamRange& range);
// Four-character codes and other unbounded integers: the default when absent, 0 when the
// value is not a whole number that fits an int.
int readCode(const MediaParams& params, int key, int defaultValue);
QString readText(const MediaParams& params, int key);

} // namespace EditParams
