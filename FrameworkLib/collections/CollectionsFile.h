#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "FrameworkLib/virtualpaths/VirtualPaths.h"

// The collection manager's file: the user's collection list and the smart collections,
// which exist nowhere else. It is outside input: every entry is checked on the way in,
// and a file that cannot be read is set aside rather than written over.
class CollectionsFile
{
public:
    // Larger files are not read: no real collection list comes near it.
    static constexpr qint64 maxSize = 16 * 1024 * 1024;

    struct Contents
    {
        QList<QStringList> collections; // each a path's levels, empty ones dropped
        VirtualPathList smartCollections; // valid collection paths with a query, in file order
    };

    enum class Load
    {
        Missing, // nothing there: a first run
        Loaded,
        SetAside, // did not parse or was too large: renamed beside, nothing read
        Unreadable, // there but could not be read or set aside: must not be written over
    };

    // Reads the JSON text; false when it is not an object. Unusable entries are skipped one
    // by one.
    static bool decode(const QByteArray& bytes, Contents* contents);
    // Compact JSON; a path without levels is an empty array.
    static QByteArray encode(const VirtualPathList& collections, const VirtualPathList& smartCollections);

    // setAsidePath receives where a bad file went.
    static Load load(const QString& path, Contents* contents, QString* setAsidePath = nullptr);
    // The same for any per-user JSON file of ours: accept reads the bytes and says whether
    // they are usable; a file it refuses, or one over maxSize, is set aside.
    static Load loadWith(const QString& path, const std::function<bool(const QByteArray&)>& accept,
                         QString* setAsidePath = nullptr);
    // Writes whole through a temporary file and a rename, keeping the file it replaces as
    // path + ".bak"; failures are logged and give false.
    static bool save(const QString& path, const QByteArray& bytes);
};
