#include "FrameworkLib/mediaitems/SpotFixListForms.h"

#include <cmath>

#include <QDataStream>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const int registered = [] {
    qRegisterMetaType<SpotFixInfoList>("SpotFixInfoList");
    return 0;
}();

// 17 significant digits, so that a reloaded list equals the one in memory.
QString pointText(const QList<QPointF>& source)
{
    if (source.isEmpty())
        return QStringLiteral("()");
    const QPointF& p = source.first();
    return QStringLiteral("(%1,%2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

// Sources lie within two image sizes of the image; anything else in a sidecar, preset or
// catalogue is unreadable and leaves the spot without a source, for the spot tool to find.
QList<QPointF> sourceFromText(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\[\\(,\\)\\]]")), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {};
    bool okX = false;
    bool okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !(x >= -2.0 && x <= 2.0) || !(y >= -2.0 && y <= 2.0))
        return {};
    return {QPointF(x, y)};
}

} // namespace

QByteArray spotFixInfoListBytes(const SpotFixInfoList& list)
{
    QByteArray bytes;
    if (list.isEmpty())
        return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const SpotFixInfo& spot : list)
        out << spot.stroke.toUtf8() << (spot.source.isEmpty() ? QPointF(qQNaN(), qQNaN()) : spot.source.first())
            << qint32(spot.blend);
    return bytes;
}

SpotFixInfoList spotFixInfoListFromJson(const QJsonArray& array)
{
    SpotFixInfoList list;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        if (!o.contains(QLatin1String("stroke")) || !o.contains(QLatin1String("source")))
            continue;
        SpotFixInfo spot;
        spot.stroke = o.value(QLatin1String("stroke")).toString();
        spot.source = sourceFromText(o.value(QLatin1String("source")).toString());
        // A spot saved without a mode is a heal spot.
        spot.blend = o.value(QLatin1String("blend")).toInt(SpotBlendHeal);
        list.append(spot);
    }
    return list;
}

QJsonArray spotFixInfoListToJson(const SpotFixInfoList& list)
{
    QJsonArray array;
    for (const SpotFixInfo& spot : list) {
        QJsonObject o;
        o.insert(QLatin1String("stroke"), spot.stroke);
        o.insert(QLatin1String("source"), pointText(spot.source));
        o.insert(QLatin1String("blend"), spot.blend);
        array.append(o);
    }
    return array;
}
