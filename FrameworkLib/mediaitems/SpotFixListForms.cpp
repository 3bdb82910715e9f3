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

QString pointText(const QPointF& p)
{
    return QStringLiteral("(%1,%2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

QPointF pointFromText(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\[\\(,\\)\\]]")), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return QPointF();
    // Spot positions come from other people's sidecars: an unreadable or non-finite
    // number makes the point unreadable.
    bool okX = false;
    bool okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return QPointF();
    return QPointF(x, y);
}

} // namespace

QByteArray spotFixInfoListBytes(const SpotFixInfoList& list)
{
    QByteArray bytes;
    if (list.isEmpty())
        return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const SpotFixInfo& spot : list)
        out << spot.stroke.toUtf8() << spot.source << qint32(spot.blend);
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
        spot.source = pointFromText(o.value(QLatin1String("source")).toString());
        spot.blend = o.contains(QLatin1String("blend")) ? o.value(QLatin1String("blend")).toInt() : 0;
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
