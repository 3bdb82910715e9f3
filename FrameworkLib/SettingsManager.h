#pragma once

#include <QString>

// The library of rendering presets. Only its text helpers exist so far.
class SettingsManager
{
public:
    // The readable form of a stored preset name ("Category__Name" and escaped characters).
    static QString presetDisplayName(const QString& text);
};
