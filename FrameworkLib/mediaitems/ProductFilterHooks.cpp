#include "FrameworkLib/mediaitems/ProductFilterHooks.h"

#include "FrameworkLib/core/Service.h"

ProductFilterHooks::~ProductFilterHooks() = default;

bool ProductFilterHooks::upgrade(MediaParams&) const
{
    return true;
}

QString ProductFilterHooks::displayText(int, const QVariant&) const
{
    return QString();
}

bool ProductFilterHooks::upgradeParameters(MediaParams& params)
{
    const auto hooks = Service<ProductFilterHooks>::get();
    return hooks ? hooks->upgrade(params) : true;
}

QString ProductFilterHooks::valueDisplayText(int key, const QVariant& value)
{
    const auto hooks = Service<ProductFilterHooks>::get();
    return hooks ? hooks->displayText(key, value) : QString();
}
