#pragma once

#include <QMetaType>
#include <QtGlobal>

// A point of an item's properties (the white point) and its form with a state.
struct DoubleVector2
{
    double x = 0.0;
    double y = 0.0;
    bool operator==(const DoubleVector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const DoubleVector2& o) const { return !(*this == o); }
};

// A point with a state: state 1 means the coordinates are known.
struct StatefulDoubleVector2
{
    DoubleVector2 value;
    qint32 state = 0;
    bool operator==(const StatefulDoubleVector2& o) const { return value == o.value && state == o.state; }
    bool operator!=(const StatefulDoubleVector2& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(DoubleVector2)
Q_DECLARE_METATYPE(StatefulDoubleVector2)
