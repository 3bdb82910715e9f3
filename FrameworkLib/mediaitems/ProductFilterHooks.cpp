#include "FrameworkLib/mediaitems/ProductFilterHooks.h"

#include <atomic>

namespace {
std::atomic<ProductFilterHooks::UpgradeParameters> upgradeHook{nullptr};
std::atomic<ProductFilterHooks::ValueDisplayText> valueTextHook{nullptr};
} // namespace

namespace ProductFilterHooks {

void setUpgradeParameters(UpgradeParameters fn)
{
    upgradeHook.store(fn);
}

void setValueDisplayText(ValueDisplayText fn)
{
    valueTextHook.store(fn);
}

bool upgradeParameters(MediaParams& params)
{
    const UpgradeParameters fn = upgradeHook.load();
    return fn ? fn(params) : true;
}

QString valueDisplayText(int key, const QVariant& value)
{
    const ValueDisplayText fn = valueTextHook.load();
    return fn ? fn(key, value) : QString();
}

} // namespace ProductFilterHooks
