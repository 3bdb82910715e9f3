#include "common/TestLinearDng.h"
#include "common/TestIfdBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testutils {

namespace {

using ifdbytes::IfdBuilder;
using ifdbytes::put16;
using ifdbytes::put32;

} // namespace

void putBE32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

void putBEDouble(std::vector<uint8_t>& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    putBE32(b, uint32_t(bits >> 32));
    putBE32(b, uint32_t(bits));
}

void putBEFloat(std::vector<uint8_t>& b, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putBE32(b, bits);
}

std::vector<uint8_t> buildOpcodeList(const std::vector<TestOpcode>& opcodes)
{
    std::vector<uint8_t> out;
    putBE32(out, uint32_t(opcodes.size()));
    for (const TestOpcode& op : opcodes) {
        putBE32(out, op.id);
        putBE32(out, 0x01030000); // DNG version 1.3
        putBE32(out, op.flags);
        putBE32(out, uint32_t(op.params.size()));
        out.insert(out.end(), op.params.begin(), op.params.end());
    }
    return out;
}

std::vector<uint8_t> buildLinearDng(const TestLinearDng& spec)
{
    const uint32_t w = uint32_t(spec.width), h = uint32_t(spec.height);
    const uint32_t spp = spec.mosaic ? 1u : uint32_t(spec.samples);
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t p = 0; p < spp; ++p) {
                const float v
                    = spec.value ? spec.value(int(x), int(y), int(p)) : spec.values[(size_t(y) * w + x) * spp + p];
                if (spec.floatSamples) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    put32(pixels, bits);
                } else {
                    put16(pixels, uint32_t(std::lround(std::min(std::max(double(v), 0.0), 1.0) * 65535.0)));
                }
            }

    IfdBuilder ifd;
    ifd.longs(254, {0});
    ifd.longs(256, {w});
    ifd.longs(257, {h});
    ifd.shorts(258, std::vector<uint32_t>(spp, spec.floatSamples ? 32u : 16u));
    ifd.shorts(259, {1});
    ifd.shorts(262, {spec.mosaic ? 32803u : 34892u});
    ifd.ascii(271, spec.make);
    ifd.ascii(272, spec.model);
    ifd.shorts(277, {spp});
    ifd.longs(278, {h});
    ifd.shorts(284, {1});
    if (spec.floatSamples)
        ifd.shorts(339, std::vector<uint32_t>(spp, 3u));
    if (spec.mosaic) {
        ifd.shorts(33421, {uint32_t(spec.cfaRows), uint32_t(spec.cfaCols)});
        ifd.bytes(33422, spec.cfaPattern);
        ifd.bytes(50710, spec.planeColors);
        ifd.shorts(50711, {uint32_t(spec.cfaLayout)});
    }
    ifd.bytes(50706, {1, 4, 0, 0});
    ifd.ascii(50708, spec.make + " " + spec.model);
    const double white = spec.white > 0.0 ? spec.white : spec.floatSamples ? 1.0 : 65535.0;
    if (spec.floatSamples) {
        ifd.rationals(50714, {spec.black});
        ifd.rationals(50717, {white});
    } else {
        ifd.longs(50714, {uint32_t(spec.black)});
        ifd.longs(50717, {uint32_t(white)});
    }
    if (!spec.colorMatrix1.empty()) {
        ifd.rationals(50721, spec.colorMatrix1, true, 1000000);
        ifd.shorts(50778, {spec.illuminant1});
    }
    if (!spec.colorMatrix2.empty()) {
        ifd.rationals(50722, spec.colorMatrix2, true, 1000000);
        ifd.shorts(50779, {spec.illuminant2});
    }
    if (!spec.asShotNeutral.empty())
        ifd.rationals(50728, spec.asShotNeutral, true, 1000000);
    else if (spec.asShotWhiteXY[0] > 0.0)
        ifd.rationals(50729, {spec.asShotWhiteXY[0], spec.asShotWhiteXY[1]}, true, 1000000);
    if (spec.baselineExposure != 0.0)
        ifd.rationals(50730, {spec.baselineExposure}, true, 1000000);
    if (!spec.profileToneCurve.empty())
        ifd.floats(50940, spec.profileToneCurve);
    if (spec.defaultBlackRender >= 0)
        ifd.longs(51110, {uint32_t(spec.defaultBlackRender)});
    if (!spec.forwardMatrix1.empty())
        ifd.rationals(50964, spec.forwardMatrix1, true, 1000000);
    if (!spec.forwardMatrix2.empty())
        ifd.rationals(50965, spec.forwardMatrix2, true, 1000000);
    const uint16_t opcodeTags[3] = {51008, 51009, 51022};
    for (int i = 0; i < 3; ++i)
        if (!spec.opcodeLists[i].empty())
            ifd.bytes(opcodeTags[i], spec.opcodeLists[i], 7);
    return ifd.build(273, 279, {pixels});
}

} // namespace testutils
