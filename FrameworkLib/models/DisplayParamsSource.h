#pragma once

#include <QUuid>

#include "FrameworkLib/mediaitems/DisplayParams.h"

// The display parameters that the browser's item model holds for an item: the model's
// current ones for the current item, defaults otherwise (item-data role 321).
class DisplayParamsSource
{
public:
    static constexpr int DisplayParamsRole = 321;

    virtual ~DisplayParamsSource() = default;
    virtual DisplayParams displayParamsFor(const QUuid& itemId) const = 0;
};
