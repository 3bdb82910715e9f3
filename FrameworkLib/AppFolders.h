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

    // "en-us".
    static const QString& defaultLanguageCode();

    // Factory content: the install prefix's share/strovan, or STROVAN_SYSTEM_DATA when set.
    static QString systemApplicationSupportFolder();
    // The user's data folder, created when missing.
    static QString userApplicationSupportFolder();

    // Creates the folder and its missing parents, relative paths against base. A path on a
    // removable volume (below /media, /run/media/<user> or /mnt) is only created when the
    // volume holds a visible entry, so nothing is written into the empty mount folder of an
    // absent card.
    static bool makePathIn(QDir& base, const QString& path);
    // The same relative to the current folder.
    static bool makePath(const QString& path);

private:
    AppFolders() = default;
    QString languageCode_; // set once by the shell at start, before readers run
};
