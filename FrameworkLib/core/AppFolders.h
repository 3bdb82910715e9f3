#pragma once

#include <QDir>
#include <QString>

// The program's standard places and its interface language.
class AppFolders
{
public:
    static AppFolders& instance();

    // The language of the user interface; the default code while the shell has set none.
    QString languageCode() const;
    // Stores the code normalised; the shell sets it once at start, before readers run.
    void setLanguageCode(const QString& code);
    static const QString& defaultLanguageCode();
    // Lower case with '_' turned into '-': "en_US" becomes "en-us".
    static QString normaliseLanguageCode(const QString& code);

    // Factory content: STROVAN_SYSTEM_DATA when set, else share/strovan beside the program's
    // bin folder when it exists, else the install prefix's.
    static QString systemApplicationSupportFolder();
    // The user's data folder, created when missing.
    static QString userApplicationSupportFolder();

    // Creates the folder and its missing parents, relative paths against base. A path on a
    // removable volume (below /media, /run/media/<user> or /mnt) is only created when the
    // volume holds a visible entry, so nothing is written into the empty mount folder of an
    // absent card.
    static bool makePathIn(QDir& base, const QString& path);
    static bool makePath(const QString& path);

private:
    AppFolders() = default;
    QString languageCode_;
};
