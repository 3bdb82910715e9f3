#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "FrameworkLib/mediaitems/MediaParams.h"

class MediaItem;

// The abstract image-filter product: which edit parameters exist, how presets are named,
// where settings live on disk, how old parameter sets are brought up to date and how placed
// parameters follow a crop. Reached only through the process-wide general filter, which
// creates it through the product factory. Main thread only.
class Filter
{
public:
    Filter();
    virtual ~Filter();

    // Fixed answers that the plug-in interface passes through; nothing relies on their meaning.
    virtual int queryA() const { return 0; }
    virtual int queryB() const { return 0; }
    virtual int queryC() const { return 0; }
    virtual int queryD() const { return 0; }
    virtual int queryE() const { return 0; }
    virtual bool supportsLabColor() const { return true; }
    virtual bool queryF() const { return true; }
    virtual bool queryG() const { return true; }
    virtual int queryH() const { return 0; }
    virtual int queryI() const { return 0; }

    // The own parameter set, whatever the index.
    virtual MediaParams* parameters(int index);
    virtual void setCategory(const QString& text, int index);
    virtual void setName(const QString& text, int index);
    virtual void setModified(bool flag, int index);
    virtual void setUserSetting(bool flag, int index);
    virtual QString localizedCategory(const MediaParams& params, int mode) const;
    virtual QString localizedName(const MediaParams& params, int mode) const;
    virtual bool isModified(const MediaParams& params, int mode) const;
    virtual bool isUserSetting(const MediaParams& params, int mode) const;
    // The title of the given set; the caller passes the main window's current set.
    virtual QString titleForCurrentWindow(const QString& separator, const MediaParams& current) const;
    virtual QString title(const QString& separator, const MediaParams& params) const;
    virtual bool queryJ() const { return true; }
    virtual int queryK() const { return 3; }
    virtual int hostOutputMode(int mode, const MediaParams& params) const;
    virtual bool offersOutputIntensity() const { return false; }
    virtual int queryL() const { return 0; }
    virtual void resetToDefaults(MediaParams& params) const;
    virtual MediaParams adaptToCropChange(const MediaItem& item, const MediaParams& newCrop) const = 0;
    virtual int queryM() const { return 0; }
    virtual const char* eventName() const = 0;
    virtual QString windowTitle(const MediaParams& params) const;
    virtual void declareParameters() = 0;
    virtual QString filterName() const = 0;
    virtual QString lastModeName(int mode) const;
    virtual bool readLegacySettings(const QString& text, QString& filterName, MediaParams& params,
                                    QString& errors) const = 0;
    virtual bool upgradeParameters(MediaParams& params) const = 0;
    virtual bool readLegacyPartialSettings(const QString& text, QString& filterName, MediaParams& params,
                                           QString& errors) const;
    virtual QStringList settingsFolders(const QString& kind) const = 0;
    virtual QStringList fullSettingsKinds() const;
    virtual QStringList partialSettingsKinds() const;
    virtual int queryN() const { return 0; }
    virtual int queryO() const = 0;
    virtual QString modeComponentName(int mode) const;
    virtual void reduceToFilterMode(MediaParams& params) const;
    virtual void updateLegacyPresetName(QString& name) const = 0;
    virtual QString valueDisplayText(int key, const QVariant& value) const = 0;
    virtual QStringList contentFolderNames() const;

    int creationIdentifier() const { return creationId_; }
    void setCreationIdentifier(int id) { creationId_ = id; }

    static const char* const kEnglishLocale; // "en-us"

protected:
    // The base's own keys, group 'Misc', filter code 0; concrete filters call it after theirs.
    void declareCommonParameters();

private:
    MediaParams params_;
    int creationId_ = 0;
};

// The mode of a set: 'FiMO' as an int when the current or base layer holds it (0 when it
// does not convert), else -1.
int filterModeOf(const MediaParams& params);
