#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "FrameworkLib/mediaitems/MediaParams.h"

// The questions of the dialog that names a preset (name, category, description and,
// optionally, the parameters).
struct PresetInfoRequest
{
    QString objectName;
    QString defaultCategory;
    QStringList categories;
    QStringList excludedCategories;
    QString name;
    QString category;
    QString description;
    bool withParams = false;
    MediaParams params;
};

// What the preset library needs of the layers above it: the product filter (preset roots
// and folder words, the current preset's texts), the main window (its parameters and
// modified mark), the preset browser's dialogs, message boxes, the Trash and usage
// reporting. The application installs its own object on the main thread when it builds
// the filter and the window; the defaults answer with the product's folders, plain
// message boxes and no window. Main thread only.
class PresetLibraryHost
{
public:
    enum class MessageKind
    {
        Critical,
        Warning,
        Information
    };

    virtual ~PresetLibraryHost();

    // The installed object, or the defaults; callers on other threads keep it alive while they use it.
    static std::shared_ptr<PresetLibraryHost> instance();
    // Replaces the object that answers; null puts the defaults back.
    static void install(std::shared_ptr<PresetLibraryHost> host);

    // Product filter.
    // The factory presets' root (system application data, company and product folders), empty when missing.
    virtual QString systemPresetRoot() const;
    // The user's root under "User Folder" (company and product folders), created when missing.
    virtual QString userPresetRoot() const;
    virtual QString presetFolderName() const; // "Strovan"
    virtual QString presetModeFolder(int filterMode) const; // empty for every mode of the product
    virtual void setCurrentPresetInfo(const QString& category, const QString& name, int filterMode);
    // The preset texts of parameters for the user's language (from 'SEls'/'SElc', else "en-us", else 'SEna'/'SEca').
    virtual QString localizedPresetName(const MediaParams& params) const;
    virtual QString localizedPresetCategory(const MediaParams& params) const;
    virtual bool isPresetModified(const MediaParams& params) const;
    virtual bool isUserPreset(const MediaParams& params) const;

    // Main window.
    // False when there is no window to ask.
    virtual bool currentParameters(MediaParams& out) const;
    virtual void setModifiedFlag(bool modified);

    // Dialogs and messages, parented to the main window and titled with the product word.
    // The naming dialog; false when it was cancelled or no dialog is available.
    virtual bool editPresetInfo(PresetInfoRequest& request);
    // True when nothing exists at path or the user agreed to replace it.
    virtual bool confirmReplace(const QString& path, const QString& name);
    // True when nothing exists at path or it went to the Trash; reports a failure itself.
    virtual bool trashFile(const QString& path);
    virtual bool moveToTrash(const QString& path);
    // Yes/No with Yes as default; true for Yes.
    virtual bool askYesNo(const QString& text);
    virtual void showMessage(MessageKind kind, const QString& text);
    // Folder chooser starting at start; empty when cancelled.
    virtual QString chooseFolder(const QString& start);

    // Usage reporting.
    virtual void trackEvent(const QString& category, const QString& action);
};
