#pragma once

#include <QDir>
#include <QString>

// The program's standard places and the user-interface language code. This is
// the part that the edit parameters and presets use; the shell sets the code once.
class AppFolders
{
public:
    static AppFolders& instance();

    // The stored code; "en-us" while none was set.
    QString languageCode() const;
    void setLanguageCode(const QString& code);
    static QString normaliseLanguageCode(const QString& code);

    // Creates a folder with its missing parents, relative paths against the current folder.
    static bool makePath(const QString& path);

private:
    AppFolders() = default;
    QString languageCode_; // set once by the shell at start, before readers run
};
