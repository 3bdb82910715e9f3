#pragma once

#include <QObject>
#include <QString>

// The camera-profile manager in its least form until camera profiles are
// written: it keeps its name and folder and imports nothing.
class CameraProfileManager : public QObject
{
    Q_OBJECT
public:
    CameraProfileManager(const QString& name, QObject* parent);
    // Starts the background load of a folder's profiles (none in this form).
    void initialize(const QString& folder);
    // Imports the XML and DCP profiles of two folders; the number imported.
    int importProfiles(const QString& importFolder, const QString& dcpFolder);
    // Whether the user's camera profiles changed since the last run.
    bool profilesChanged() { return false; }
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};
