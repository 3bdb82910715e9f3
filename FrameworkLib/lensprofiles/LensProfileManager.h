#pragma once

#include <QObject>
#include <QString>

// The lens-profile manager in its least form until lens profiles are written:
// it keeps its name and folder and imports nothing.
class LensProfileManager : public QObject
{
    Q_OBJECT
public:
    LensProfileManager(const QString& name, QObject* parent);
    void initialize(const QString& folder);
    // Imports the lens profiles of a folder; the number imported.
    int importProfiles(const QString& folder);
    bool profilesChanged() { return false; }
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};
