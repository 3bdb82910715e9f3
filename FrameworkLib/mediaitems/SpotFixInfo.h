#pragma once

#include <cmath>

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

// How a spot puts in its source pixels.
enum SpotBlendMode : int
{
    SpotBlendClone = 1,
    SpotBlendHeal = 2,
    // Diagnostic views; prefixed so that they do not clash with the view functions' names.
    SpotBlendShowMembraneWeights = 3,
    SpotBlendShowBoundary = 4,
    SpotBlendShowMask = 5, // any other value clones
};

// One spot of the spot-heal list ('SptF') in its least form: the brush stroke in its text
// form, the source positions (normalised image coordinates; only the first is used, and an
// empty list means the spot still needs a source) and the blend mode. id and strings travel
// with the record in memory only: never saved, compared or rendered.
struct SpotFixInfo
{
    QUuid id = QUuid::createUuid();
    QList<QPointF> source;
    QString stroke;
    int blend = SpotBlendHeal;
    QStringList strings;

    bool operator==(const SpotFixInfo& o) const
    {
        if (stroke != o.stroke || blend != o.blend || source.isEmpty() != o.source.isEmpty())
            return false;
        return source.isEmpty()
            || (std::fabs(source.first().x() - o.source.first().x()) <= 1e-12
                && std::fabs(source.first().y() - o.source.first().y()) <= 1e-12);
    }
    bool operator!=(const SpotFixInfo& o) const { return !(*this == o); }
};

using SpotFixInfoList = QList<SpotFixInfo>;

// Replaces the spot's source list (the spot tool's search writes its proposals, best first).
inline void setSpotFixList(SpotFixInfo& record, const QList<QPointF>& list)
{
    record.source = list;
}

Q_DECLARE_METATYPE(SpotFixInfoList)
