#include "common/TestLinearDng.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testutils {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

struct Entry
{
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

struct Ifd
{
    std::vector<Entry> entries;

    void shorts(uint16_t tag, const std::vector<uint32_t>& v)
    {
        Entry e{tag, 3, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            put16(e.bytes, x);
        entries.push_back(e);
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& v)
    {
        Entry e{tag, 4, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            put32(e.bytes, x);
        entries.push_back(e);
    }
    // Signed rationals over 1000000: every value the tests write is exact.
    void srationals(uint16_t tag, const std::vector<double>& v)
    {
        Entry e{tag, 10, uint32_t(v.size()), {}};
        for (double x : v) {
            put32(e.bytes, uint32_t(int32_t(std::lround(x * 1000000.0))));
            put32(e.bytes, 1000000);
        }
        entries.push_back(e);
    }
    void rationals(uint16_t tag, const std::vector<double>& v)
    {
        Entry e{tag, 5, uint32_t(v.size()), {}};
        for (double x : v) {
            put32(e.bytes, uint32_t(std::lround(x * 10000.0)));
            put32(e.bytes, 10000);
        }
        entries.push_back(e);
    }
    void floats(uint16_t tag, const std::vector<float>& v)
    {
        Entry e{tag, 11, uint32_t(v.size()), {}};
        for (float x : v) {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            put32(e.bytes, bits);
        }
        entries.push_back(e);
    }
    void bytes(uint16_t tag, const std::vector<uint8_t>& v, uint16_t type = 1)
    {
        entries.push_back(Entry{tag, type, uint32_t(v.size()), v});
    }
    void ascii(uint16_t tag, const std::string& s)
    {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        bytes(tag, v, 2);
    }
};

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

    Ifd ifd;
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
    ifd.longs(279, {uint32_t(pixels.size())});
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
        ifd.srationals(50721, spec.colorMatrix1);
        ifd.shorts(50778, {spec.illuminant1});
    }
    if (!spec.colorMatrix2.empty()) {
        ifd.srationals(50722, spec.colorMatrix2);
        ifd.shorts(50779, {spec.illuminant2});
    }
    if (!spec.asShotNeutral.empty())
        ifd.srationals(50728, spec.asShotNeutral);
    else if (spec.asShotWhiteXY[0] > 0.0)
        ifd.srationals(50729, {spec.asShotWhiteXY[0], spec.asShotWhiteXY[1]});
    if (spec.baselineExposure != 0.0)
        ifd.srationals(50730, {spec.baselineExposure});
    if (!spec.profileToneCurve.empty())
        ifd.floats(50940, spec.profileToneCurve);
    if (spec.defaultBlackRender >= 0)
        ifd.longs(51110, {uint32_t(spec.defaultBlackRender)});
    if (!spec.forwardMatrix1.empty())
        ifd.srationals(50964, spec.forwardMatrix1);
    if (!spec.forwardMatrix2.empty())
        ifd.srationals(50965, spec.forwardMatrix2);
    const uint16_t opcodeTags[3] = {51008, 51009, 51022};
    for (int i = 0; i < 3; ++i)
        if (!spec.opcodeLists[i].empty())
            ifd.bytes(opcodeTags[i], spec.opcodeLists[i], 7);
    ifd.longs(273, {0}); // strip offset, set below

    std::sort(ifd.entries.begin(), ifd.entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    uint32_t dataAt = 8 + 2 + 12 * uint32_t(ifd.entries.size()) + 4;
    std::vector<uint32_t> at;
    for (const Entry& e : ifd.entries) {
        at.push_back(dataAt);
        if (e.bytes.size() > 4)
            dataAt += uint32_t((e.bytes.size() + 1) & ~size_t(1));
    }
    for (Entry& e : ifd.entries)
        if (e.tag == 273) {
            e.bytes.clear();
            put32(e.bytes, dataAt);
        }
    std::vector<uint8_t> out = {'I', 'I'};
    put16(out, 42);
    put32(out, 8);
    put16(out, uint32_t(ifd.entries.size()));
    for (size_t i = 0; i < ifd.entries.size(); ++i) {
        const Entry& e = ifd.entries[i];
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.bytes.size() > 4) {
            put32(out, at[i]);
        } else {
            std::vector<uint8_t> inPlace = e.bytes;
            inPlace.resize(4, 0);
            out.insert(out.end(), inPlace.begin(), inPlace.end());
        }
    }
    put32(out, 0);
    for (const Entry& e : ifd.entries)
        if (e.bytes.size() > 4) {
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
            if (e.bytes.size() & 1)
                out.push_back(0);
        }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace testutils
