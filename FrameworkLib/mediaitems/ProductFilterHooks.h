#pragma once

#include <QString>
#include <QVariant>

class MediaParams;

// What the edit parameters need of the product filter, which lives above this
// library: the product filter installs these when it is built, on the main
// thread, before any parameters are read. Without it, parameters are not
// upgraded and enumerated values have no display text.
namespace ProductFilterHooks {

using UpgradeParameters = bool (*)(MediaParams& params);
using ValueDisplayText = QString (*)(int key, const QVariant& value);

void setUpgradeParameters(UpgradeParameters fn);
void setValueDisplayText(ValueDisplayText fn);

// Brings parameters of an older format version up to date; true when nothing is installed.
bool upgradeParameters(MediaParams& params);
// Display text of an enumerated value; null when nothing is installed or the value has none.
QString valueDisplayText(int key, const QVariant& value);

} // namespace ProductFilterHooks
