#pragma once

#include <QMetaType>
#include <QSharedDataPointer>

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

struct UniPathData;

// A folder or a virtual path in one value, with whether what lies below is included;
// the pool's signals carry it. Copies share their data.
class UniPath
{
public:
    enum Kind
    {
        NoPath = 0,
        Folder = 1,
        Virtual = 2,
    };

    UniPath();
    // A folder path gives a folder (its folder form); any other scheme a virtual path.
    UniPath(const VirtualPath& path, bool recursive);
    UniPath(const UniPath& other);
    UniPath& operator=(const UniPath& other);
    ~UniPath();

    int kind() const;
    FolderString folder() const;
    VirtualPath virtualPath() const;
    bool recursive() const;

    bool operator==(const UniPath& o) const;
    bool operator!=(const UniPath& o) const { return !(*this == o); }

private:
    QSharedDataPointer<UniPathData> d_;
};

// Folders hash by their lower-cased text, so a table keyed by paths that differ only in
// letter case keeps them apart by equality alone; virtual paths by their own hash.
uint qHash(const UniPath& path, uint seed = 0);

Q_DECLARE_METATYPE(UniPath)
