#include "platform/dng/DngProfileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/dng/DngIfdReader.h"
#include "platform/dng/DngTags.h"

namespace platform {
namespace dng {

namespace {

struct Entry
{
    uint16_t tag;
    DngTagType type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Rounded to the nearest 1/denominator, saturating at the ends of the 32-bit range.
int32_t scaledNumerator(double v, int32_t denominator)
{
    const double n = std::round(v * double(denominator));
    if (!(n == n))
        return 0;
    return int32_t(std::clamp(n, -2147483647.0, 2147483647.0));
}

class EntryList
{
public:
    void text(uint16_t tag, const std::string& s)
    {
        if (s.empty())
            return;
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        const uint32_t count = uint32_t(b.size());
        add(tag, DngTagType::Ascii, count, std::move(b));
    }
    void shortValue(uint16_t tag, uint32_t v)
    {
        std::vector<uint8_t> b;
        put16(b, uint16_t(std::min<uint32_t>(v, 0xffff)));
        add(tag, DngTagType::Short, 1, std::move(b));
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& v)
    {
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            put32(b, x);
        add(tag, DngTagType::Long, uint32_t(v.size()), std::move(b));
    }
    void srationals(uint16_t tag, const std::vector<double>& v, int32_t denominator)
    {
        std::vector<uint8_t> b;
        for (double x : v) {
            put32(b, uint32_t(scaledNumerator(x, denominator)));
            put32(b, uint32_t(denominator));
        }
        add(tag, DngTagType::SRational, uint32_t(v.size()), std::move(b));
    }
    void floats(uint16_t tag, const std::vector<float>& v)
    {
        std::vector<uint8_t> b;
        for (float x : v) {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            put32(b, bits);
        }
        add(tag, DngTagType::Float, uint32_t(v.size()), std::move(b));
    }
    void matrix(uint16_t tag, const DngMatrix& m)
    {
        if (m.isEmpty())
            return;
        std::vector<double> v;
        for (int j = 0; j < m.rows(); ++j)
            for (int k = 0; k < m.cols(); ++k)
                v.push_back(m(j, k));
        srationals(tag, v, 10000);
    }
    void map(uint16_t tag, const DngHueSatMap& m)
    {
        std::vector<float> v;
        v.reserve(m.entries().size() * 3);
        for (const DngHueSatMap::Entry& e : m.entries()) {
            v.push_back(e.hueShift);
            v.push_back(e.satScale);
            v.push_back(e.valScale);
        }
        floats(tag, v);
    }

    // Header, the one directory (entries sorted by tag) and then the values, each starting
    // on a word boundary.
    std::vector<uint8_t> file()
    {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<uint8_t> out;
        out.push_back('I');
        out.push_back('I');
        put16(out, DngIfdReader::kMagicCameraProfile);
        put32(out, 8);
        put16(out, uint16_t(entries_.size()));
        const uint32_t valuesStart = 8 + 2 + 12 * uint32_t(entries_.size()) + 4;
        std::vector<uint8_t> values;
        for (const Entry& e : entries_) {
            put16(out, e.tag);
            put16(out, uint16_t(e.type));
            put32(out, e.count);
            if (e.bytes.size() <= 4) {
                std::vector<uint8_t> inPlace = e.bytes;
                inPlace.resize(4, 0);
                out.insert(out.end(), inPlace.begin(), inPlace.end());
            } else {
                put32(out, valuesStart + uint32_t(values.size()));
                values.insert(values.end(), e.bytes.begin(), e.bytes.end());
                if (values.size() % 2)
                    values.push_back(0);
            }
        }
        put32(out, 0);
        out.insert(out.end(), values.begin(), values.end());
        return out;
    }

private:
    void add(uint16_t tag, DngTagType type, uint32_t count, std::vector<uint8_t> bytes)
    {
        entries_.push_back({tag, type, count, std::move(bytes)});
    }

    std::vector<Entry> entries_;
};

void addMapTags(EntryList& w, uint16_t dimsTag, const DngHueSatMap& m)
{
    w.longs(dimsTag, {m.hueDivisions(), m.satDivisions(), m.valDivisions()});
}

} // namespace

std::vector<uint8_t> writeCameraProfileFile(const DngCameraProfile& p)
{
    EntryList w;
    w.text(kTagUniqueCameraModel, p.uniqueCameraModelRestriction());
    w.text(kTagProfileName, p.name());
    w.text(kTagProfileCopyright, p.copyright());
    w.text(kTagProfileCalibrationSignature, p.calibrationSignature());
    w.longs(kTagProfileEmbedPolicy, {p.embedPolicy()});
    w.shortValue(kTagCalibrationIlluminant1, p.calibrationIlluminant1());
    w.matrix(kTagColorMatrix1, p.colorMatrix1());
    w.matrix(kTagForwardMatrix1, p.forwardMatrix1());
    w.matrix(kTagReductionMatrix1, p.reductionMatrix1());
    if (!p.colorMatrix2().isEmpty()) {
        w.shortValue(kTagCalibrationIlluminant2, p.calibrationIlluminant2());
        w.matrix(kTagColorMatrix2, p.colorMatrix2());
        w.matrix(kTagForwardMatrix2, p.forwardMatrix2());
        w.matrix(kTagReductionMatrix2, p.reductionMatrix2());
    }
    if (p.hueSatMap1().isValid()) {
        addMapTags(w, kTagProfileHueSatMapDims, p.hueSatMap1());
        w.map(kTagProfileHueSatMapData1, p.hueSatMap1());
        const DngHueSatMap& m2 = p.hueSatMap2();
        if (m2.isValid() && m2.hueDivisions() == p.hueSatMap1().hueDivisions()
            && m2.satDivisions() == p.hueSatMap1().satDivisions() && m2.valDivisions() == p.hueSatMap1().valDivisions())
            w.map(kTagProfileHueSatMapData2, m2);
        w.longs(kTagProfileHueSatMapEncoding, {p.hueSatMapEncoding()});
    }
    if (p.lookTable().isValid()) {
        addMapTags(w, kTagProfileLookTableDims, p.lookTable());
        w.map(kTagProfileLookTableData, p.lookTable());
        w.longs(kTagProfileLookTableEncoding, {p.lookTableEncoding()});
    }
    if (!p.toneCurve().empty()) {
        std::vector<float> v;
        for (const DngCurvePoint& c : p.toneCurve()) {
            v.push_back(float(c.x));
            v.push_back(float(c.y));
        }
        w.floats(kTagProfileToneCurve, v);
    }
    w.srationals(kTagBaselineExposureOffset, {p.baselineExposureOffset()}, 1000000);
    w.longs(kTagDefaultBlackRender, {p.defaultBlackRender()});
    return w.file();
}

} // namespace dng
} // namespace platform
