#include "GenFilter/filters/ToneCurve.h"

#include <algorithm>
#include <cstdio>

#include <QStringList>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"

namespace {

const char* const kNames[4] = {"RGBCurve:", "RedCurve:", "GreenCurve:", "BlueCurve:"};
constexpr int kKeys[4] = {paramKey("CErg"), paramKey("CEre"), paramKey("CEgr"), paramKey("CEbl")};

// %g with six significant digits in the C locale.
QString number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return QString::fromLatin1(buffer);
}

float toFloat(const QStringList& tokens, int i)
{
    if (i >= tokens.size())
        return 0.0f;
    bool ok = false;
    const float v = tokens.at(i).toFloat(&ok);
    return ok ? v : 0.0f;
}

void setPoint(std::vector<ToneCurve::Point>& points, float x, float y)
{
    auto it = std::lower_bound(points.begin(), points.end(), x,
                               [](const ToneCurve::Point& p, float value) { return p.x < value; });
    if (it != points.end() && it->x == x)
        it->y = y;
    else
        points.insert(it, ToneCurve::Point{x, y});
}

} // namespace

ToneCurve::ToneCurve()
{
    for (Channel& c : channels)
        c.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
}

const char* ToneCurve::channelName(int channel)
{
    return channel >= 0 && channel < 4 ? kNames[channel] : "";
}

bool ToneCurve::channelFromString(int channel, const QString& text)
{
    if (channel < 0 || channel > 3)
        return false;
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty() || tokens.first() != QLatin1String(kNames[channel]))
        return false;
    Channel c;
    bool ok = false;
    const int count = std::min(tokens.value(1).toInt(&ok, 10), kMaxPoints);
    c.midtones = toFloat(tokens, 2);
    c.contrast = toFloat(tokens, 3);
    c.shadows = toFloat(tokens, 4);
    c.highlights = toFloat(tokens, 5);
    for (int i = 0; ok && i < count; ++i) {
        if (7 + 2 * i >= tokens.size())
            break;
        setPoint(c.points, toFloat(tokens, 6 + 2 * i), toFloat(tokens, 7 + 2 * i));
    }
    channels[size_t(channel)] = c;
    return true;
}

QString ToneCurve::channelToString(int channel) const
{
    const Channel& c = channels[size_t(std::clamp(channel, 0, 3))];
    std::vector<Point> points;
    for (const Point& p : c.points) {
        if (int(points.size()) == kMaxPoints)
            break;
        points.push_back({std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)});
    }
    if (points.size() < 2)
        points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    QString text = QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(QLatin1String(kNames[std::clamp(channel, 0, 3)]))
                       .arg(points.size())
                       .arg(number(c.midtones), number(c.contrast), number(c.shadows), number(c.highlights));
    for (const Point& p : points)
        text += QStringLiteral(" %1 %2").arg(number(p.x), number(p.y));
    return text;
}

bool ToneCurve::channelIsActive(int channel) const
{
    const Channel& c = channels[size_t(channel)];
    if (c.midtones != 0.0f || c.contrast != 0.0f || c.shadows != 0.0f || c.highlights != 0.0f)
        return true;
    if (c.points.size() != 2)
        return true;
    return !(c.points.front().x == 0.0f && c.points.front().y == 0.0f && c.points.back().x == 1.0f
             && c.points.back().y == 1.0f);
}

bool ToneCurve::isActive() const
{
    for (int c = 0; c < 4; ++c) {
        if (channelIsActive(c))
            return true;
    }
    return false;
}

ToneCurve makeToneCurve(const MediaParams& params)
{
    ToneCurve curve;
    for (int c = 0; c < 4; ++c)
        curve.channelFromString(c, params.value(kKeys[c]).toString());
    return curve;
}
