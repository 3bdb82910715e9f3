#include "platform/dng/TestDcpWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dng/DngTags.h"

using namespace platform::dng;

namespace testutils {

void TestIfdWriter::put16(std::vector<uint8_t>& out, uint16_t v) const
{
    if (bigEndian_) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    } else {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
}

void TestIfdWriter::put32(std::vector<uint8_t>& out, uint32_t v) const
{
    if (bigEndian_) {
        put16(out, uint16_t(v >> 16));
        put16(out, uint16_t(v));
    } else {
        put16(out, uint16_t(v));
        put16(out, uint16_t(v >> 16));
    }
}

void TestIfdWriter::addRaw(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& bytes)
{
    entries_.push_back(Entry{tag, type, count, bytes});
}

void TestIfdWriter::addText(uint16_t tag, const std::string& s)
{
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    addRaw(tag, uint16_t(DngTagType::Ascii), uint32_t(b.size()), b);
}

void TestIfdWriter::addShort(uint16_t tag, uint16_t v)
{
    std::vector<uint8_t> b;
    put16(b, v);
    addRaw(tag, uint16_t(DngTagType::Short), 1, b);
}

void TestIfdWriter::addLong(uint16_t tag, const std::vector<uint32_t>& v)
{
    std::vector<uint8_t> b;
    for (uint32_t x : v)
        put32(b, x);
    addRaw(tag, uint16_t(DngTagType::Long), uint32_t(v.size()), b);
}

void TestIfdWriter::addSRational(uint16_t tag, const std::vector<double>& v, int32_t denominator)
{
    std::vector<uint8_t> b;
    for (double x : v) {
        put32(b, uint32_t(int32_t(std::lround(x * denominator))));
        put32(b, uint32_t(denominator));
    }
    addRaw(tag, uint16_t(DngTagType::SRational), uint32_t(v.size()), b);
}

void TestIfdWriter::addFloat(uint16_t tag, const std::vector<float>& v)
{
    std::vector<uint8_t> b;
    for (float x : v) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put32(b, bits);
    }
    addRaw(tag, uint16_t(DngTagType::Float), uint32_t(v.size()), b);
}

void TestIfdWriter::addDouble(uint16_t tag, const std::vector<double>& v)
{
    std::vector<uint8_t> b;
    for (double x : v) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        if (bigEndian_) {
            put32(b, uint32_t(bits >> 32));
            put32(b, uint32_t(bits));
        } else {
            put32(b, uint32_t(bits));
            put32(b, uint32_t(bits >> 32));
        }
    }
    addRaw(tag, uint16_t(DngTagType::Double), uint32_t(v.size()), b);
}

std::vector<uint8_t> TestIfdWriter::bytes(uint32_t ifdOffset, uint32_t nextIfd) const
{
    std::vector<Entry> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> out;
    out.push_back(bigEndian_ ? 'M' : 'I');
    out.push_back(bigEndian_ ? 'M' : 'I');
    put16(out, magic_);
    put32(out, ifdOffset);
    out.resize(ifdOffset, 0);
    put16(out, uint16_t(sorted.size()));
    uint32_t valueAt = ifdOffset + 2 + 12 * uint32_t(sorted.size()) + 4;
    std::vector<uint8_t> values;
    for (const Entry& e : sorted) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.bytes.size() <= 4) {
            std::vector<uint8_t> inPlace = e.bytes;
            inPlace.resize(4, 0);
            out.insert(out.end(), inPlace.begin(), inPlace.end());
        } else {
            put32(out, valueAt + uint32_t(values.size()));
            values.insert(values.end(), e.bytes.begin(), e.bytes.end());
            if (values.size() % 2)
                values.push_back(0);
        }
    }
    put32(out, nextIfd);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

namespace {

std::vector<double> matrixValues(const DngMatrix& m)
{
    std::vector<double> v;
    for (int j = 0; j < m.rows(); ++j)
        for (int k = 0; k < m.cols(); ++k)
            v.push_back(m(j, k));
    return v;
}

std::vector<float> mapValues(const DngHueSatMap& map)
{
    std::vector<float> v;
    for (const DngHueSatMap::Entry& e : map.entries()) {
        v.push_back(e.hueShift);
        v.push_back(e.satScale);
        v.push_back(e.valScale);
    }
    return v;
}

} // namespace

void addProfileTags(TestIfdWriter& w, const DngCameraProfile& p)
{
    if (!p.uniqueCameraModelRestriction().empty())
        w.addText(kTagUniqueCameraModel, p.uniqueCameraModelRestriction());
    if (!p.name().empty())
        w.addText(kTagProfileName, p.name());
    if (!p.copyright().empty())
        w.addText(kTagProfileCopyright, p.copyright());
    if (!p.calibrationSignature().empty())
        w.addText(kTagProfileCalibrationSignature, p.calibrationSignature());
    w.addLong(kTagProfileEmbedPolicy, {p.embedPolicy()});
    w.addShort(kTagCalibrationIlluminant1, uint16_t(p.calibrationIlluminant1()));
    const std::pair<uint16_t, const DngMatrix*> matrices[]
        = {{kTagColorMatrix1, &p.colorMatrix1()},         {kTagColorMatrix2, &p.colorMatrix2()},
           {kTagForwardMatrix1, &p.forwardMatrix1()},     {kTagForwardMatrix2, &p.forwardMatrix2()},
           {kTagReductionMatrix1, &p.reductionMatrix1()}, {kTagReductionMatrix2, &p.reductionMatrix2()}};
    for (const auto& m : matrices)
        if (!m.second->isEmpty())
            w.addSRational(m.first, matrixValues(*m.second));
    if (!p.colorMatrix2().isEmpty())
        w.addShort(kTagCalibrationIlluminant2, uint16_t(p.calibrationIlluminant2()));
    if (p.hueSatMap1().isValid()) {
        const DngHueSatMap& m = p.hueSatMap1();
        w.addLong(kTagProfileHueSatMapDims, {m.hueDivisions(), m.satDivisions(), m.valDivisions()});
        w.addFloat(kTagProfileHueSatMapData1, mapValues(m));
        if (p.hueSatMap2().isValid())
            w.addFloat(kTagProfileHueSatMapData2, mapValues(p.hueSatMap2()));
        w.addLong(kTagProfileHueSatMapEncoding, {p.hueSatMapEncoding()});
    }
    if (p.lookTable().isValid()) {
        const DngHueSatMap& m = p.lookTable();
        w.addLong(kTagProfileLookTableDims, {m.hueDivisions(), m.satDivisions(), m.valDivisions()});
        w.addFloat(kTagProfileLookTableData, mapValues(m));
        w.addLong(kTagProfileLookTableEncoding, {p.lookTableEncoding()});
    }
    if (!p.toneCurve().empty()) {
        std::vector<float> v;
        for (const DngCurvePoint& c : p.toneCurve()) {
            v.push_back(float(c.x));
            v.push_back(float(c.y));
        }
        w.addFloat(kTagProfileToneCurve, v);
    }
    w.addSRational(kTagBaselineExposureOffset, {p.baselineExposureOffset()}, 100);
    w.addLong(kTagDefaultBlackRender, {p.defaultBlackRender()});
}

std::vector<uint8_t> writeTestDcp(const DngCameraProfile& profile, bool bigEndian)
{
    TestIfdWriter w(bigEndian, 0x4352);
    addProfileTags(w, profile);
    return w.bytes();
}

} // namespace testutils
