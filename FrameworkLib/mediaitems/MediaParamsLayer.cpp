#include "FrameworkLib/mediaitems/MediaParamsLayer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

bool holdsPresetIdentity(const MediaParamsLayer::Values& values)
{
    return values.contains(ParamKeys::SEna) || values.contains(ParamKeys::SEca) || values.contains(ParamKeys::SEus);
}

} // namespace

MediaParamsLayer::MediaParamsLayer(int index) : name(defaultName(index)), nameIsDefault(true) {}

QString MediaParamsLayer::defaultName(int index)
{
    return QCoreApplication::translate("MediaParamsLayer", "Layer %1").arg(index + 1);
}

void MediaParamsLayer::resetName(int index)
{
    name = defaultName(index);
    nameIsDefault = true;
}

bool MediaParamsLayer::operator==(const MediaParamsLayer& o) const
{
    return values == o.values && name == o.name && nameIsDefault == o.nameIsDefault && uuid == o.uuid;
}

QVariant MediaParamsLayer::valueOrDefault(int key) const
{
    const auto it = values.constFind(key);
    return it != values.cend() ? *it : ParameterRegistry::defaultValue(key);
}

QString MediaParamsLayer::displayName() const
{
    if (!nameIsDefault)
        return name;
    QString text = holdsPresetIdentity(values) ? valueOrDefault(ParamKeys::SEna).toString() : name;
    if (isModified())
        text += QCoreApplication::translate("MediaParamsLayer", " (modified)");
    return text;
}

bool MediaParamsLayer::isModified() const
{
    if (values.isEmpty())
        return false;
    const auto brush = values.constFind(ParamKeys::PRbr);
    if (brush != values.cend())
        return brush->toString().startsWith(QLatin1String("Custom"));
    if (holdsPresetIdentity(values))
        return valueOrDefault(ParamKeys::SEmo).toBool();
    return false;
}

bool MediaParamsLayer::hasAdjustments(const Values& values)
{
    static const int notAdjustments[]
        = {ParamKeys::BRst, ParamKeys::SEls, ParamKeys::SElc, ParamKeys::SEld, ParamKeys::SEca,
           ParamKeys::SEna, ParamKeys::SEde, ParamKeys::pLNa, ParamKeys::pLNA, ParamKeys::pLUU};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (std::find(std::begin(notAdjustments), std::end(notAdjustments), it.key()) == std::end(notAdjustments))
            return true;
    }
    return false;
}

bool MediaParamsLayer::isEquivalent(const MediaParamsLayer& other) const
{
    if (name != other.name)
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (*it != other.valueOrDefault(it.key()))
            return false;
    }
    for (auto it = other.values.cbegin(); it != other.values.cend(); ++it) {
        if (!values.contains(it.key()) && valueOrDefault(it.key()) != *it)
            return false;
    }
    return true;
}

void MediaParamsLayer::writeAttributes(QJsonObject& object) const
{
    object.insert(QStringLiteral("pLNa"), name.isNull() ? QString(QLatin1String("")) : name);
    object.insert(QStringLiteral("pLNA"), nameIsDefault);
    object.insert(QStringLiteral("pLUU"), uuid.isNull() ? QString(QLatin1String("")) : uuid);
}

bool MediaParamsLayer::setAttribute(int key, const QVariant& value)
{
    if (key == ParamKeys::pLNA)
        nameIsDefault = value.toBool();
    else if (key == ParamKeys::pLUU)
        uuid = value.toString();
    else if (key == ParamKeys::pLNa)
        name = value.toString();
    else
        return false;
    return true;
}

QString parameterKeyText(int key)
{
    const quint32 k = quint32(key);
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uchar c = uchar((k >> shift) & 0xff);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

int parameterKeyFromText(const QString& text)
{
    // Computed unsigned; a character beyond Latin-1 cannot stand for one byte, so it is no key.
    if (text.isEmpty() || text.size() > 4)
        return 0;
    quint32 key = 0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c > 0xff)
            return 0;
        key |= quint32(c) << (24 - 8 * i);
    }
    return int(key);
}

QDebug operator<<(QDebug dbg, const MediaParamsLayer& layer)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << layer.displayName() << ":" << layer.values;
    return dbg;
}
