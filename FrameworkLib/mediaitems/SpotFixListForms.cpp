#include "FrameworkLib/mediaitems/SpotFixListForms.h"

#include "FrameworkLib/mediaitems/BrushStroke.h"

#include <cmath>

#include <QDataStream>
#include <QJsonDocument>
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

bool percentInRange(const QJsonValue& fraction)
{
    const double percent = std::floor(fraction.toDouble(0.0) * 100.0 + 0.5);
    return percent >= 0.0 && percent <= 100.0;
}

// Spots come from sidecars, the catalogue and presets. A size outside (0, 1] is no spot
// the stage can draw (a huge one would make its mask overflow), so the spot is dropped;
// feather and opacity are brought into 0..100, since an opacity above 100 overflows the
// 16-bit mask. A stroke text without a readable brush is left as it is: it has no dabs.
bool checkStroke(QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonArray array = doc.array();
    if (!doc.isArray() || array.size() != 2 || !array.at(0).isArray())
        return true;
    const QJsonArray params = array.at(0).toArray().at(0).toArray();
    if (params.size() != 4 && params.size() != 5)
        return true;
    const double size = params.at(1).toDouble(0.0);
    if (!(size > 0.0 && size <= 1.0))
        return false;
    if (!percentInRange(params.at(2)) || !percentInRange(params.at(3))) {
        BrushStroke stroke;
        stroke.fromJson(QJsonValue(text)); // clamps both to 0..100
        text = stroke.toString();
    }
    return true;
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
        if (!checkStroke(spot.stroke))
            continue;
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
