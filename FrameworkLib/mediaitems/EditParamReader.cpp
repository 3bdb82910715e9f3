#include "FrameworkLib/mediaitems/EditParamReader.h"

#include <cmath>
#include <limits>

#include "FrameworkLib/mediaitems/MediaParams.h"

namespace EditParams {

namespace {

double limited(double v, double low, double high)
{
    return v > low ? (v < high ? v : high) : low;
}

// The value as a number, or 0 when it is not one.
double numberOf(const QVariant& v, bool& present)
{
    present = v.isValid() && !v.isNull();
    if (!present)
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && !std::isnan(d) ? d : 0.0;
}

} // namespace

bool readBool(const MediaParams& params, int key, bool defaultValue)
{
    const QVariant v = params.value(key);
    if (!v.isValid() || v.isNull())
        return defaultValue;
    if (v.type() == QVariant::Bool)
        return v.toBool();
    if (v.type() == QVariant::String) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true"))
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && d != 0.0 && !std::isnan(d);
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0.0 && !std::isnan(d);
}

double readDouble(const MediaParams& params, const ParamRange& range)
{
    bool present = false;
    const double d = numberOf(params.value(range.key), present);
    return limited(present ? d : range.defaultValue, range.low, range.high);
}

float readFloat(const MediaParams& params, const ParamRange& range)
{
    return float(readDouble(params, range));
}

int readInt(const MediaParams& params, const ParamRange& range)
{
    // The range of an int key lies within int, so the rounded value converts.
    const double lo = limited(range.low, -2147483648.0, 2147483647.0);
    const double hi = limited(range.high, lo, 2147483647.0);
    return int(std::lround(limited(readDouble(params, range), lo, hi)));
}

int readCode(const MediaParams& params, int key, int defaultValue)
{
    const QVariant v = params.value(key);
    if (!v.isValid() || v.isNull())
        return defaultValue;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return 0;
    return int(n);
}

QString readText(const MediaParams& params, int key)
{
    const QVariant v = params.value(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

} // namespace EditParams
