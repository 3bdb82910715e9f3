#pragma once

#include <QString>

// One rendering preset of the library, as the manifest lists it.
struct SettingEntry
{
    QString path; // relative to its root folder, beginning with "/"
    QString tooltip; // the preset's description
    bool favorite = false; // listed in Fav.dat
    bool user = false; // a user preset that is not a recent one
    int filterMode = 0; // the preset's 'FiMO'
    bool recent = false; // lies in a "Recently Used" folder
    QString category;
    QString name;
};
