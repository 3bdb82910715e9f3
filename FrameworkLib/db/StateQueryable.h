#pragma once

#include <QString>
#include <QStringList>

// What a long-lived service tells the background-activity dialog about itself.
class StateQueryable
{
public:
    virtual QString stateName() const = 0;
    virtual QString stateText() const = 0;
    virtual QStringList stateDetails() const = 0;
    virtual ~StateQueryable() = default;
};
