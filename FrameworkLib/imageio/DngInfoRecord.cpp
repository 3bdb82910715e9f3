#include "FrameworkLib/imageio/DngInfoRecord.h"

#include <cmath>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngColorConversion.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngNegative.h"

using namespace platform::dng;

namespace {

constexpr double kDefaultWhiteX = 0.3324;
constexpr double kDefaultWhiteY = 0.3474;

// ---- Writing: the stream's own forms.

template <typename Fill> QByteArray streamBytes(Fill fill)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    fill(s);
    return bytes;
}

QByteArray stringForm(const std::string& text)
{
    return streamBytes([&](QDataStream& s) { s << text.c_str(); });
}

QByteArray matrixForm(const DngMatrix& m)
{
    return streamBytes([&](QDataStream& s) {
        const int rows = m.isEmpty() ? 0 : m.rows();
        const int cols = m.isEmpty() ? 0 : m.cols();
        s << qint32(rows) << qint32(cols);
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < cols; ++k)
                s << m(j, k);
    });
}

QByteArray mapForm(const DngHueSatMap& map)
{
    return streamBytes([&](QDataStream& s) {
        s << qint32(map.hueDivisions()) << qint32(map.satDivisions()) << qint32(map.valDivisions());
        if (map.hueDivisions() == 0 || map.satDivisions() == 0)
            return;
        for (uint32_t h = 0; h < map.hueDivisions(); ++h)
            for (uint32_t sat = 0; sat < map.satDivisions(); ++sat)
                for (uint32_t v = 0; v < map.valDivisions(); ++v) {
                    const DngHueSatMap::Entry e = map.entry(h, sat, v);
                    s << e.hueShift << e.satScale << e.valScale;
                }
    });
}

// ---- Reading: a cursor that never reads past the end; any failure is sticky.

class Reader
{
public:
    Reader(const unsigned char* data, size_t size) : p_(data), left_(size) {}
    explicit Reader(const QByteArray& b)
        : Reader(reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()))
    {}

    bool ok() const { return ok_; }
    bool atEnd() const { return left_ == 0; }
    size_t left() const { return left_; }
    void fail() { ok_ = false; }

    uint32_t u32()
    {
        unsigned char b[4] = {};
        take(b, 4);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    int32_t i32() { return int32_t(u32()); }
    // A count that must be 0 or more.
    int32_t count()
    {
        const int32_t n = i32();
        if (n < 0)
            fail();
        return ok_ ? n : 0;
    }
    double f64()
    {
        unsigned char b[8] = {};
        take(b, 8);
        uint64_t bits = 0;
        for (unsigned char c : b)
            bits = (bits << 8) | c;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Floats are stored as doubles; one outside the float range is not ours.
    float f32()
    {
        const double d = f64();
        if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38)
            fail();
        return float(d);
    }
    bool boolean()
    {
        unsigned char b = 0;
        take(&b, 1);
        if (b > 1)
            fail();
        return b == 1;
    }
    QByteArray byteArray()
    {
        const uint32_t n = u32();
        if (n == 0xFFFFFFFFu)
            return QByteArray();
        if (!ok_ || n > left_ || n > uint32_t(INT32_MAX)) {
            fail();
            return QByteArray();
        }
        QByteArray b(reinterpret_cast<const char*>(p_), int(n));
        p_ += n;
        left_ -= n;
        return b;
    }
    QString string()
    {
        const uint32_t n = u32();
        if (!ok_ || n == 0xFFFFFFFFu || (n & 1u) || n > left_) {
            fail();
            return QString();
        }
        QString s;
        s.resize(int(n / 2));
        for (uint32_t i = 0; i < n / 2; ++i)
            s[int(i)] = QChar(ushort((p_[2 * i] << 8) | p_[2 * i + 1]));
        p_ += n;
        left_ -= n;
        return s;
    }

private:
    void take(unsigned char* out, size_t n)
    {
        if (!ok_ || n > left_) {
            ok_ = false;
            return;
        }
        std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
    }

    const unsigned char* p_;
    size_t left_;
    bool ok_ = true;
};

// Every nested form must fill its byte array exactly.
bool parseString(const QByteArray& bytes, std::string* out)
{
    Reader r(bytes);
    const uint32_t n = r.u32();
    if (!r.ok() || n != r.left())
        return false;
    if (n == 0) {
        if (out)
            out->clear();
        return true;
    }
    if (bytes.at(bytes.size() - 1) != '\0')
        return false;
    if (out)
        *out = std::string(bytes.constData() + 4, size_t(n - 1));
    return true;
}

bool parseMatrix(const QByteArray& bytes, DngMatrix* out)
{
    Reader r(bytes);
    const int32_t rows = r.count();
    const int32_t cols = r.count();
    if (!r.ok() || rows > DngMatrix::kMaxSize || cols > DngMatrix::kMaxSize)
        return false;
    DngMatrix m;
    if (rows > 0 && cols > 0) {
        m = DngMatrix(rows, cols);
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < cols; ++k)
                m(j, k) = r.f64();
    }
    if (!r.ok() || !r.atEnd())
        return false;
    if (out)
        *out = m;
    return true;
}

bool parseMap(const QByteArray& bytes, DngHueSatMap* out)
{
    Reader r(bytes);
    const int32_t h = r.count();
    const int32_t s = r.count();
    const int32_t v = r.count();
    if (!r.ok())
        return false;
    // A negative value count would reach the map as a huge unsigned division count.
    if (v < 0)
        return false;
    DngHueSatMap map;
    if (h > 0 && s > 0) {
        // Each entry takes 24 bytes: check the size before anything is allocated.
        // Two steps, so three 31-bit counts cannot wrap past 64 bits.
        const uint64_t perValue = uint64_t(h) * uint64_t(s);
        if (perValue > DngHueSatMap::kMaxEntries)
            return false;
        const uint64_t entries = perValue * uint64_t(v > 0 ? v : 1);
        if (entries > DngHueSatMap::kMaxEntries || entries * 24 != r.left())
            return false;
        map.setDivisions(uint32_t(h), uint32_t(s), uint32_t(v));
        for (uint32_t hi = 0; hi < map.hueDivisions(); ++hi)
            for (uint32_t si = 0; si < map.satDivisions(); ++si)
                for (uint32_t vi = 0; vi < map.valDivisions(); ++vi) {
                    DngHueSatMap::Entry e;
                    e.hueShift = r.f32();
                    e.satScale = r.f32();
                    e.valScale = r.f32();
                    map.setEntry(hi, si, vi, e);
                }
    }
    if (!r.ok() || !r.atEnd())
        return false;
    if (out)
        *out = map;
    return true;
}

bool parseToneCurve(const QByteArray& bytes, std::vector<DngCurvePoint>* out)
{
    std::vector<DngCurvePoint> points;
    if (!bytes.isEmpty()) {
        Reader r(bytes);
        const int32_t n = r.count();
        if (!r.ok() || uint64_t(n) * 16 != r.left())
            return false;
        points.resize(size_t(n));
        for (DngCurvePoint& p : points) {
            p.x = r.f64();
            p.y = r.f64();
        }
        if (!r.ok())
            return false;
    }
    if (out)
        *out = points;
    return true;
}

// Restores (or, with a null target, only checks) the "Nega" form.
bool parseNegative(const QByteArray& bytes, DngNegative* out)
{
    Reader r(bytes);
    const int32_t channels = r.count();
    const int32_t reference = r.count();
    std::string signature;
    DngMatrix cc1, cc2;
    const bool parts = parseString(r.byteArray(), &signature) && parseMatrix(r.byteArray(), &cc1)
        && parseMatrix(r.byteArray(), &cc2);
    const QByteArray balanceBytes = r.byteArray();
    if (!r.ok() || !parts || !r.atEnd() || channels > DngVector::kMaxCount)
        return false;
    Reader b(balanceBytes);
    const int32_t n = b.count();
    if (!b.ok() || n != channels)
        return false;
    DngVector balance(n);
    for (int i = 0; i < n; ++i)
        balance[i] = b.f64();
    if (!b.ok() || !b.atEnd())
        return false;
    if (out) {
        if (channels > 0)
            out->setColorChannels(uint32_t(channels));
        out->setColorimetricReference(uint32_t(reference));
        out->setCameraCalibrationSignature(signature);
        out->setCameraCalibration1(cc1);
        out->setCameraCalibration2(cc2);
        out->setAnalogBalance(balance);
    }
    return true;
}

// Restores (or only checks) the "CaPr" form onto a fresh profile.
bool parseProfile(const QByteArray& bytes, DngCameraProfile* out)
{
    Reader r(bytes);
    DngCameraProfile p;
    std::string signature;
    bool good = parseString(r.byteArray(), &signature);
    const int32_t illuminant1 = r.count();
    const int32_t illuminant2 = r.count();
    DngMatrix m[6];
    for (DngMatrix& matrix : m)
        good = good && parseMatrix(r.byteArray(), &matrix);
    const int32_t mapEncoding = r.count();
    DngHueSatMap map1, map2, look;
    good = good && parseMap(r.byteArray(), &map1) && parseMap(r.byteArray(), &map2);
    const int32_t lookEncoding = r.count();
    std::vector<DngCurvePoint> curve;
    good = good && parseMap(r.byteArray(), &look) && parseToneCurve(r.byteArray(), &curve);
    if (!good || !r.ok() || !r.atEnd())
        return false;
    if (out) {
        p.setCalibrationSignature(signature);
        p.setCalibrationIlluminant1(uint32_t(illuminant1));
        p.setCalibrationIlluminant2(uint32_t(illuminant2));
        p.setColorMatrix1(m[0]);
        p.setColorMatrix2(m[1]);
        p.setForwardMatrix1(m[2]);
        p.setForwardMatrix2(m[3]);
        p.setReductionMatrix1(m[4]);
        p.setReductionMatrix2(m[5]);
        p.setHueSatMapEncoding(uint32_t(mapEncoding));
        p.setHueSatMap1(map1);
        p.setHueSatMap2(map2);
        p.setLookTableEncoding(uint32_t(lookEncoding));
        p.setLookTable(look);
        p.setToneCurve(curve);
        *out = p;
    }
    return true;
}

bool parseWhite(const QByteArray& bytes, double* x, double* y)
{
    Reader r(bytes);
    const double a = r.f64();
    const double b = r.f64();
    if (!r.ok() || !r.atEnd())
        return false;
    *x = a;
    *y = b;
    return true;
}

// QVariant type numbers of the values a record holds.
constexpr uint32_t kVariantInt = 2;
constexpr uint32_t kVariantDouble = 6;
constexpr uint32_t kVariantByteArray = 12;

bool checkNamedValue(const QString& name, const QVariant& v)
{
    const uint32_t type = uint32_t(v.userType());
    if (name == QLatin1String("ISO"))
        return type == kVariantInt;
    if (name == QLatin1String("WhXY")) {
        double x, y;
        return type == kVariantByteArray && parseWhite(v.toByteArray(), &x, &y);
    }
    if (name == QLatin1String("Nega"))
        return type == kVariantByteArray && parseNegative(v.toByteArray(), nullptr);
    if (name == QLatin1String("CaPr"))
        return type == kVariantByteArray && parseProfile(v.toByteArray(), nullptr);
    static const char* const doubles[] = {"BBlk", "BExp", "NTmp", "NTnt", "NExp", "NCnt", "NSat"};
    for (const char* d : doubles)
        if (name == QLatin1String(d))
            return type == kVariantDouble;
    // A name of no writer: only the plain kinds a record can hold.
    return type == kVariantInt || type == kVariantDouble || type == kVariantByteArray;
}

bool readNamedValues(Reader& r, QMap<QString, QVariant>& values)
{
    const uint32_t n = r.u32();
    // Every entry takes at least a name length, a type and a null flag.
    if (!r.ok() || uint64_t(n) * 9 > r.left())
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const QString name = r.string();
        const uint32_t type = r.u32();
        const bool isNull = r.boolean();
        if (!r.ok() || isNull || values.contains(name))
            return false;
        QVariant v;
        switch (type) {
        case kVariantInt: v = QVariant(int(r.i32())); break;
        case kVariantDouble: v = QVariant(r.f64()); break;
        case kVariantByteArray: v = QVariant(r.byteArray()); break;
        default: return false;
        }
        if (!r.ok() || !checkNamedValue(name, v))
            return false;
        values.insert(name, v);
    }
    return true;
}

} // namespace

void DngInfoRecord::setDoubleValue(const QString& name, double v)
{
    values_.insert(name, QVariant(v));
}

void DngInfoRecord::setIso(int iso)
{
    values_.insert(QStringLiteral("ISO"), QVariant(iso));
}

void DngInfoRecord::setWhiteXY(double x, double y)
{
    values_.insert(QStringLiteral("WhXY"), streamBytes([&](QDataStream& s) { s << x << y; }));
}

double DngInfoRecord::doubleValue(const QString& name) const
{
    return values_.value(name).toDouble();
}

int DngInfoRecord::intValue(const QString& name) const
{
    return values_.value(name).toInt();
}

std::pair<double, double> DngInfoRecord::whiteXY() const
{
    double x = kDefaultWhiteX, y = kDefaultWhiteY;
    const auto it = values_.find(QStringLiteral("WhXY"));
    if (it != values_.end() && !parseWhite(it.value().toByteArray(), &x, &y))
        return {kDefaultWhiteX, kDefaultWhiteY};
    return {x, y};
}

void DngInfoRecord::setNegativeInfo(const DngNegative& negative)
{
    const int channels = int(negative.colorChannels());
    const QByteArray bytes = streamBytes([&](QDataStream& s) {
        s << qint32(channels) << qint32(negative.colorimetricReference());
        s << stringForm(negative.cameraCalibrationSignature());
        s << matrixForm(negative.cameraCalibration1()) << matrixForm(negative.cameraCalibration2());
        s << streamBytes([&](QDataStream& v) {
            v << qint32(channels);
            for (int i = 0; i < channels; ++i)
                v << negative.analogBalance(i);
        });
    });
    values_.insert(QStringLiteral("Nega"), bytes);
}

void DngInfoRecord::setCameraProfile(const DngCameraProfile& p)
{
    const QByteArray bytes = streamBytes([&](QDataStream& s) {
        s << stringForm(p.calibrationSignature());
        s << qint32(p.calibrationIlluminant1()) << qint32(p.calibrationIlluminant2());
        s << matrixForm(p.colorMatrix1()) << matrixForm(p.colorMatrix2());
        s << matrixForm(p.forwardMatrix1()) << matrixForm(p.forwardMatrix2());
        s << matrixForm(p.reductionMatrix1()) << matrixForm(p.reductionMatrix2());
        s << qint32(p.hueSatMapEncoding()) << mapForm(p.hueSatMap1()) << mapForm(p.hueSatMap2());
        s << qint32(p.lookTableEncoding()) << mapForm(p.lookTable());
        QByteArray curve;
        if (p.isToneCurveValid())
            curve = streamBytes([&](QDataStream& c) {
                c << qint32(p.toneCurve().size());
                for (const DngCurvePoint& point : p.toneCurve())
                    c << point.x << point.y;
            });
        s << curve;
    });
    values_.insert(QStringLiteral("CaPr"), bytes);
}

void DngInfoRecord::negativeInfo(DngNegative& negative) const
{
    const auto it = values_.find(QStringLiteral("Nega"));
    if (it == values_.end())
        return;
    // Check first, so a damaged form leaves the negative as it was.
    if (!parseNegative(it.value().toByteArray(), nullptr))
        throwDngError(kDngErrorBadFormat);
    parseNegative(it.value().toByteArray(), &negative);
}

void DngInfoRecord::cameraProfile(DngCameraProfile& profile) const
{
    profile = DngCameraProfile();
    const auto it = values_.find(QStringLiteral("CaPr"));
    if (it == values_.end())
        return;
    if (!parseProfile(it.value().toByteArray(), &profile))
        throwDngError(kDngErrorBadFormat);
}

void DngInfoRecord::toBytes(std::vector<unsigned char>& bytes) const
{
    const QByteArray b = streamBytes([&](QDataStream& s) {
        s << values_;
        s << bool(libRawInfo_);
        if (libRawInfo_) {
            const LibRawInfoProxy& p = *libRawInfo_;
            s << p.isoSpeed << p.exposureShift << p.invertAnalogBalance;
            for (float m : p.cameraMultipliers)
                s << m;
            for (float m : p.preMultipliers)
                s << m;
        }
        s << bool(renderDefaults_);
        if (renderDefaults_)
            s << renderDefaults_->exposure << renderDefaults_->shadows;
    });
    bytes.assign(b.constBegin(), b.constEnd());
}

bool DngInfoRecord::fromBytes(const std::vector<unsigned char>& bytes)
{
    values_.clear();
    if (bytes.empty())
        return true;

    Reader r(bytes.data(), bytes.size());
    QMap<QString, QVariant> values;
    std::shared_ptr<LibRawInfoProxy> libRaw;
    std::shared_ptr<DNGSDKInfoProxy> defaults;
    bool good = readNamedValues(r, values);
    if (good && r.boolean()) {
        libRaw = std::make_shared<LibRawInfoProxy>();
        libRaw->isoSpeed = r.f32();
        libRaw->exposureShift = r.f32();
        libRaw->invertAnalogBalance = r.boolean();
        for (float& m : libRaw->cameraMultipliers)
            m = r.f32();
        for (float& m : libRaw->preMultipliers)
            m = r.f32();
    }
    if (good && r.boolean()) {
        defaults = std::make_shared<DNGSDKInfoProxy>();
        defaults->exposure = r.f64();
        defaults->shadows = r.f64();
    }
    if (!good || !r.ok() || !r.atEnd()) {
        libRawInfo_.reset();
        renderDefaults_.reset();
        return false;
    }
    values_ = values;
    libRawInfo_ = libRaw;
    renderDefaults_ = defaults;
    return true;
}

void DngInfoRecord::fillFromNegative(const DngNegative& negative)
{
    if (!renderDefaults_)
        throw 0;
    setNegativeInfo(negative);
    const DngCameraProfile* profile = negative.profileByName(std::string());
    if (profile)
        setCameraProfile(*profile);

    double x = kDefaultWhiteX, y = kDefaultWhiteY;
    if (negative.colorChannels() > 1) {
        DngColorConversion spec(negative, profile);
        if (negative.hasAsShotNeutral()) {
            const DngXY xy = spec.neutralToXY(negative.asShotNeutral());
            x = xy.x;
            y = xy.y;
        } else if (negative.asShotWhiteXY().x > 0.0 && negative.asShotWhiteXY().y > 0.0) {
            x = negative.asShotWhiteXY().x;
            y = negative.asShotWhiteXY().y;
        }
    }
    setWhiteXY(x, y);

    const double gain = negative.stage3Gain();
    setBaselineBlack(renderDefaults_->shadows * negative.shadowScale() * gain * 0.001);
    setBaselineExposure(renderDefaults_->exposure + negative.totalBaselineExposure(profile) - std::log2(gain));
    setIso(int(negative.isoSpeedRating()));
}
