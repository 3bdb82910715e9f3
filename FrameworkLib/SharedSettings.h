#pragma once

#include <QSettings>

// The application's shared settings store: a QSettings in INI format on the
// file whose path the start-up sets.
class SharedSettings : public QSettings
{
    Q_OBJECT
public:
    explicit SharedSettings(QObject* parent = nullptr);

    // Set by the start-up before the first store is opened.
    static void setFilePath(const QString& path);
    // The path set by the start-up, or the user's config folder by default.
    static QString filePath();
};
