#pragma once

#include <QString>
#include <QVariant>

class MediaParams;

// What the edit parameters need of the product filter, which lives above this library.
// The product filter installs its own object through Service<ProductFilterHooks> when it
// is built, on the main thread, before any parameters are read. Without one, parameters
// are not upgraded and enumerated values have no display text (the defaults below).
class ProductFilterHooks
{
public:
    virtual ~ProductFilterHooks();

    // Brings parameters of an older format version up to date; false on failure.
    virtual bool upgrade(MediaParams& params) const;
    // Display text of an enumerated value; null when the value has none.
    virtual QString displayText(int key, const QVariant& value) const;

    // Through the installed object; true / null text when nothing is installed.
    static bool upgradeParameters(MediaParams& params);
    static QString valueDisplayText(int key, const QVariant& value);
};
