#include "GenFilter/filters/DefringeSettings.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "GenFilter/filters/LensDefringe.h"

namespace {

// The engine's float constants as the decimals they were written as, so that the settings
// text holds 0.2 rather than 0.200000003.
double decimal(float v)
{
    return std::round(double(v) * 1e6) / 1e6;
}

double clampedNumber(const QJsonObject& o, const QString& key, double fallback, double low, double high)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? std::clamp(v.toDouble(), low, high) : fallback;
}

bool boolOr(const QJsonObject& o, const QString& key, bool fallback)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

DefringeSettings::DefringeSettings(QObject* parent) : QObject(parent), engine_(std::make_unique<LensDefringe>()) {}

DefringeSettings::~DefringeSettings() = default;

bool DefringeSettings::fromJsonString(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object_ = document.object();
    validate();
    return true;
}

QString DefringeSettings::toJsonString() const
{
    return QString::fromUtf8(QJsonDocument(object_).toJson(QJsonDocument::Compact));
}

void DefringeSettings::validate()
{
    using D = LensDefringe;
    QJsonObject& o = object_;
    const auto number = [&o](const char* key, float fallback, float low, float high) {
        const QString name = QLatin1String(key);
        o.insert(name, clampedNumber(o, name, decimal(fallback), decimal(low), decimal(high)));
    };
    number("saturation", D::kSaturationDefault, D::kSaturationMinimum, D::kSaturationMaximum);
    number("sensitivity", D::kSensitivityDefault, D::kSensitivityMinimum, D::kSensitivityMaximum);
    number("size", D::kSizeDefault, D::kSizeMinimum, D::kSizeMaximum);
    number("radialWeight", D::kRadialWeightDefault, D::kRadialWeightMinimum, D::kRadialWeightMaximum);
    o.insert(QStringLiteral("enabled"), boolOr(o, QStringLiteral("enabled"), false));
    o.insert(QStringLiteral("temporaryEntry"), boolOr(o, QStringLiteral("temporaryEntry"), false));

    const QJsonArray given = o.value(QStringLiteral("entries")).toArray();
    QJsonArray entries;
    for (const QJsonValue& value : given) {
        if (entries.size() >= kMaximumEntries)
            break;
        if (!value.isObject())
            continue;
        QJsonObject e = value.toObject();
        e.insert(QStringLiteral("isStandard"), boolOr(e, QStringLiteral("isStandard"), false));
        e.insert(QStringLiteral("isActive"), boolOr(e, QStringLiteral("isActive"), true));
        e.insert(QStringLiteral("hue"), clampedNumber(e, QStringLiteral("hue"), 0.0, 0.0, 360.0));
        e.insert(QStringLiteral("hueShift"), clampedNumber(e, QStringLiteral("hueShift"), 0.0, -30.0, 30.0));
        e.insert(QStringLiteral("hueRange"), clampedNumber(e, QStringLiteral("hueRange"), 10.0, 0.0, 60.0));
        entries.append(e);
    }
    o.insert(QStringLiteral("entries"), entries);
}

double DefringeSettings::size() const
{
    return object_.value(QStringLiteral("size")).toDouble();
}

double DefringeSettings::saturation() const
{
    return object_.value(QStringLiteral("saturation")).toDouble();
}

double DefringeSettings::radialWeight() const
{
    return object_.value(QStringLiteral("radialWeight")).toDouble();
}

double DefringeSettings::sensitivity() const
{
    return object_.value(QStringLiteral("sensitivity")).toDouble();
}

bool DefringeSettings::isEnabled() const
{
    return object_.value(QStringLiteral("enabled")).toBool();
}

int DefringeSettings::entryCount() const
{
    return object_.value(QStringLiteral("entries")).toArray().size();
}

bool DefringeSettings::isEntryActive(int i) const
{
    if (i < 0 || i >= entryCount())
        return false;
    return object_.value(QStringLiteral("entries"))
        .toArray()
        .at(i)
        .toObject()
        .value(QStringLiteral("isActive"))
        .toBool();
}

double DefringeSettings::entryValue(int i, const char* name) const
{
    if (i < 0 || i >= entryCount())
        return -1.0;
    return object_.value(QStringLiteral("entries")).toArray().at(i).toObject().value(QLatin1String(name)).toDouble();
}

double DefringeSettings::entryHue(int i) const
{
    return entryValue(i, "hue");
}

double DefringeSettings::entryHueShift(int i) const
{
    return entryValue(i, "hueShift");
}

double DefringeSettings::entryHueRange(int i) const
{
    return entryValue(i, "hueRange");
}
