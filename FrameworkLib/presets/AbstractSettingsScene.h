#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaParams.h"

// The image that the preset browser currently shows.
struct PresetBrowserImage
{
    QString filePath;
    MediaParams params; // the image's current edit parameters
    double whiteX = 0.0; // the image's white point
    double whiteY = 0.0;
};

// What the preset library needs of the preset browser's scene, which lives in the user
// interface above this library and implements this interface. Main thread only.
class AbstractSettingsScene
{
public:
    virtual ~AbstractSettingsScene() = default;

    // Adds (or replaces) the item of one preset under its category.
    virtual void addSetting(const QString& key, const QString& category, bool isRecentCategory, const QString& name,
                            const QString& tooltip)
        = 0;
    virtual void applyFilter(bool flag) = 0;
    virtual void clearAll() = 0;
    virtual void clearSelection() = 0;
    virtual void refreshCategoryOf(const QString& key) = 0;
    virtual void removeSetting(const QString& key) = 0;
    virtual void restoreExpandedCategories() = 0;
    virtual void setSelectedSetting(const QString& key, bool forward, bool flagA, bool flagB) = 0;
    // Codes: 'favs' (bool), 'SEus' (bool), 'FiMO' (int), 'recs' (bool), 'seID' (QString).
    virtual void setSettingProperty(const QString& key, int code, const QVariant& value) = 0;
    // Keys of all items, category by category, in display order.
    virtual QStringList settingKeysInOrder() const = 0;
    virtual QString selectedKey() const = 0;
    // False when the browser shows no image.
    virtual bool shownImage(PresetBrowserImage& out) const = 0;
};
