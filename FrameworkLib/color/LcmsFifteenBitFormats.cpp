#include "FrameworkLib/color/LcmsFifteenBitFormats.h"

#include <mutex>

#include <lcms2_plugin.h>

namespace {

// Rounds in both directions so that 0..0x8000 survives a format-only round trip exactly.
inline cmsUInt16Number toWorking(cmsUInt32Number v)
{
    return v >= 0x8000u ? cmsUInt16Number(0xFFFF) : cmsUInt16Number((v * 65535u + 16384u) >> 15);
}

inline cmsUInt16Number fromWorking(cmsUInt32Number w)
{
    return cmsUInt16Number((w * 32768u + 32767u) / 65535u);
}

// Colours channels followed by extra (alpha) samples, which lcms2 leaves to the caller.
template <int Colours, int Extra>
cmsUInt8Number* unroll(struct _cmstransform_struct*, cmsUInt16Number values[], cmsUInt8Number* buffer, cmsUInt32Number)
{
    const cmsUInt16Number* p = reinterpret_cast<const cmsUInt16Number*>(buffer);
    for (int c = 0; c < Colours; ++c)
        values[c] = toWorking(p[c]);
    return buffer + (Colours + Extra) * sizeof(cmsUInt16Number);
}

template <int Colours, int Extra>
cmsUInt8Number* pack(struct _cmstransform_struct*, cmsUInt16Number values[], cmsUInt8Number* buffer, cmsUInt32Number)
{
    cmsUInt16Number* p = reinterpret_cast<cmsUInt16Number*>(buffer);
    for (int c = 0; c < Colours; ++c)
        p[c] = fromWorking(values[c]);
    return buffer + (Colours + Extra) * sizeof(cmsUInt16Number);
}

// Float formatters serve transforms whose other side is float (lcms2 then works in float).
template <int Colours, int Extra>
cmsUInt8Number* unrollFloat(struct _cmstransform_struct*, cmsFloat32Number values[], cmsUInt8Number* buffer,
                            cmsUInt32Number)
{
    const cmsUInt16Number* p = reinterpret_cast<const cmsUInt16Number*>(buffer);
    for (int c = 0; c < Colours; ++c)
        values[c] = cmsFloat32Number(p[c]) / 32768.0f;
    return buffer + (Colours + Extra) * sizeof(cmsUInt16Number);
}

template <int Colours, int Extra>
cmsUInt8Number* packFloat(struct _cmstransform_struct*, cmsFloat32Number values[], cmsUInt8Number* buffer,
                          cmsUInt32Number)
{
    cmsUInt16Number* p = reinterpret_cast<cmsUInt16Number*>(buffer);
    for (int c = 0; c < Colours; ++c) {
        const cmsFloat32Number v = values[c] * 32768.0f + 0.5f;
        p[c] = !(v > 0.0f) ? 0 : (v >= 65535.0f ? cmsUInt16Number(65535) : cmsUInt16Number(v));
    }
    return buffer + (Colours + Extra) * sizeof(cmsUInt16Number);
}

cmsFormatter factory(cmsUInt32Number type, cmsFormatterDirection direction, cmsUInt32Number flags)
{
    cmsFormatter result;
    result.Fmt16 = nullptr;
    const bool in = direction == cmsFormatterInput;
    if (flags & CMS_PACK_FLAGS_FLOAT) {
        switch (type) {
        case kLcmsTypeRGB15: result.FmtFloat = in ? unrollFloat<3, 0> : packFloat<3, 0>; break;
        case kLcmsTypeRGBA15: result.FmtFloat = in ? unrollFloat<3, 1> : packFloat<3, 1>; break;
        case kLcmsTypeGray15: result.FmtFloat = in ? unrollFloat<1, 0> : packFloat<1, 0>; break;
        case kLcmsTypeGrayA15: result.FmtFloat = in ? unrollFloat<1, 1> : packFloat<1, 1>; break;
        default: break;
        }
        return result;
    }
    switch (type) {
    case kLcmsTypeRGB15: result.Fmt16 = in ? unroll<3, 0> : pack<3, 0>; break;
    case kLcmsTypeRGBA15: result.Fmt16 = in ? unroll<3, 1> : pack<3, 1>; break;
    case kLcmsTypeGray15: result.Fmt16 = in ? unroll<1, 0> : pack<1, 0>; break;
    case kLcmsTypeGrayA15: result.Fmt16 = in ? unroll<1, 1> : pack<1, 1>; break;
    default: break;
    }
    return result;
}

cmsPluginFormatters plugin = {{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginFormattersSig, nullptr}, factory};

} // namespace

void registerFifteenBitFormatters()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsPlugin(&plugin); });
}
