// Builds the main camera-profile store ("CameraProfiles.db") from a folder of profile XML
// files and a tree of DCPs with the program's own folder loader, so the store a build or an
// install ships is the one the program would make from the same files.
//
// Usage: strovan-camera-profile-import <profile folder> <DCP folder> <store path>
// The store is written beside its final path and moved there only when the load rejected
// nothing, so an interrupted or failed run never leaves a half-filled store in place.

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FrameworkLib/color/CameraProfileDatabase.h"
#include "FrameworkLib/color/CameraProfileManager.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: strovan-camera-profile-import <profile folder> <DCP folder> <store path>\n");
        return 2;
    }
    const QString xmlFolder = arguments.at(1);
    const QString dcpFolder = arguments.at(2);
    const QString storePath = QFileInfo(arguments.at(3)).absoluteFilePath();
    if (!QFileInfo(xmlFolder).isDir() || !QFileInfo(dcpFolder).isDir()) {
        std::fprintf(stderr, "strovan-camera-profile-import: no folder %s or %s\n", qPrintable(xmlFolder),
                     qPrintable(dcpFolder));
        return 2;
    }
    if (!QDir().mkpath(QFileInfo(storePath).absolutePath())) {
        std::fprintf(stderr, "strovan-camera-profile-import: cannot create the folder of %s\n", qPrintable(storePath));
        return 2;
    }

    const QString partial = storePath + QStringLiteral(".partial");
    QFile::remove(partial);
    int rejected = 0;
    {
        CameraProfileDatabase database(QStringLiteral("import"), nullptr);
        database.open(partial);
        if (!database.isReady()) {
            std::fprintf(stderr, "strovan-camera-profile-import: cannot create %s\n", qPrintable(partial));
            QFile::remove(partial);
            return 1;
        }
        rejected = CameraProfileManager::loadProfileFolders(database, xmlFolder, dcpFolder,
                                                            CameraProfileManager::logPathFor(storePath));
    }
    if (rejected != 0) {
        std::fprintf(stderr, "strovan-camera-profile-import: %d profiles rejected (see the log beside %s)\n", rejected,
                     qPrintable(storePath));
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(storePath);
    if (!QFile::rename(partial, storePath)) {
        std::fprintf(stderr, "strovan-camera-profile-import: cannot move the store to %s\n", qPrintable(storePath));
        QFile::remove(partial);
        return 1;
    }
    return 0;
}
