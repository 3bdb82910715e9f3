#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>

// One spot of the spot-heal list ('SptF') in its least form: the brush stroke in
// its text form, the heal source and the blend mode. The spot tool's own code
// completes the stroke.
struct SpotFixInfo
{
    QString stroke;
    QPointF source;
    int blend = 0;

    bool operator==(const SpotFixInfo& o) const { return stroke == o.stroke && source == o.source && blend == o.blend; }
};

using SpotFixInfoList = QList<SpotFixInfo>;

Q_DECLARE_METATYPE(SpotFixInfoList)
