#pragma once

#include <QString>
#include <QStringList>

namespace platform {
namespace process {

// The Debian package database as far as the launch-mode detection needs it: which
// installed package owns a program file, and that package's version. Read from dpkg's
// own files (info/*.list and status) under a root folder that tests replace; no
// program is run. Programs outside the system folders are not looked up, as no
// package installs them there.
class PackageDatabase
{
public:
    explicit PackageDatabase(QString root = QStringLiteral("/var/lib/dpkg"));

    // The package that lists path (or its other spelling on a merged /usr); empty when none.
    QString packageOwning(const QString& path) const;
    // The version of an installed package; empty when it is not installed.
    QString versionOf(const QString& package) const;

private:
    bool listNames(const QString& listFile, const QStringList& paths) const;

    QString root_;
};

} // namespace process
} // namespace platform
