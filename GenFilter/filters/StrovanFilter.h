#pragma once

#include <array>
#include <memory>

#include <QSize>

#include "GenFilter/filters/Filter.h"

class MediaItem;

// The product's filter: declares every edit parameter, names the product's presets and
// settings, brings older parameter sets up to date and moves placed parameters along when
// the crop changes.
class StrovanFilter : public Filter
{
public:
    StrovanFilter();
    ~StrovanFilter() override;

    int queryC() const override { return 0; }
    void setCategory(const QString& text, int index) override;
    void setName(const QString& text, int index) override;
    void setModified(bool flag, int index) override;
    void setUserSetting(bool flag, int index) override;
    int queryK() const override { return 3; }
    int hostOutputMode(int mode, const MediaParams& params) const override;
    bool offersOutputIntensity() const override { return false; }
    void resetToDefaults(MediaParams& params) const override;
    MediaParams adaptToCropChange(const MediaItem& item, const MediaParams& newCrop) const override;
    const char* eventName() const override;
    void declareParameters() override;
    QString filterName() const override;
    QString lastModeName(int mode) const override;
    bool readLegacySettings(const QString& text, QString& filterName, MediaParams& params,
                            QString& errors) const override;
    bool upgradeParameters(MediaParams& params) const override;
    bool readLegacyPartialSettings(const QString& text, QString& filterName, MediaParams& params,
                                   QString& errors) const override;
    QStringList settingsFolders(const QString& kind) const override;
    QStringList fullSettingsKinds() const override;
    QStringList partialSettingsKinds() const override;
    int queryO() const override { return 1; }
    QString modeComponentName(int mode) const override;
    void updateLegacyPresetName(QString& name) const override;
    QString valueDisplayText(int key, const QVariant& value) const override;
    QStringList contentFolderNames() const override;

    // The upgrade steps, one per format version, run in order by upgradeParameters.
    virtual void upgradeTo20160610(MediaParams& params) const;
    virtual void upgradeTo20170901(MediaParams& params) const;
    virtual void upgradeTo20180901(MediaParams& params) const;
    virtual void upgradeTo20190901(MediaParams& params) const;
    virtual void finishUpgrade(MediaParams& params) const;

    // The adaptation itself, given the item's parameters and its uncropped image size.
    MediaParams adaptToCropChange(const MediaParams& itemParams, const QSize& imageSize,
                                  const MediaParams& newCrop) const;

    // A favourite preset carried over from an earlier edition: its legacy names renamed and
    // the path made absolute below presetRoot. False, leaving path alone, for a path that
    // leads outside the root (".." steps, another absolute folder).
    bool carryOverFavoritePath(const QString& presetRoot, QString& path) const;

    // The product's keys in declaration order (the base's keys follow them in the registry).
    static QList<int> productKeys();

    // Removes groups that stand entirely at their defaults.
    static void pruneDefaultGroups(MediaParams& params);

    static constexpr quint32 kCurrentVersion = 20190901;

private:
    // Built once here so that the first render finds them in the colour manager's cache.
    std::shared_ptr<void> srgbToProPhoto_;
    std::shared_ptr<void> adobeToProPhoto_;
};

// Made by the product factory for identifier 200, while factory presets are imported.
class StrovanFactoryFilter : public StrovanFilter
{
public:
    QStringList settingsFolders(const QString& kind) const override;
    void upgradeTo20170901(MediaParams& params) const override;
};

// The product factory: a StrovanFactoryFilter for 200, a StrovanFilter for any other value;
// the parameters are not declared yet.
std::shared_ptr<Filter> createProductFilter(int identifier);

// The eight numbers of a 'BWcc' colour-converter text.
using ColorConverterValues = std::array<double, 8>;
void parseColorConverter(const QString& text, ColorConverterValues& values);
QString formatColorConverter(const ColorConverterValues& values);

// Four-character codes held by int parameters.
namespace StrovanCodes {
int filterModeColorFilm(); // 'e4cf'
int filterModeBlackAndWhite(); // 'e4bw'
} // namespace StrovanCodes
