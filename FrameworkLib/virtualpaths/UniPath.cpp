#include "FrameworkLib/virtualpaths/UniPath.h"

#include <QHash>
#include <QSharedData>

struct UniPathData : public QSharedData
{
    int kind = UniPath::NoPath;
    FolderString folder;
    VirtualPath virtualPath;
    bool recursive = false;
};

UniPath::UniPath() : d_(new UniPathData) {}

UniPath::UniPath(const VirtualPath& path, bool recursive) : d_(new UniPathData)
{
    d_->recursive = recursive;
    if (path.schemeType() == VirtualPath::FolderScheme) {
        d_->kind = Folder;
        d_->folder = path.toFolder();
    } else {
        d_->kind = Virtual;
        d_->virtualPath = path;
    }
}

UniPath::UniPath(const UniPath& other) = default;
UniPath& UniPath::operator=(const UniPath& other) = default;
UniPath::~UniPath() = default;

int UniPath::kind() const
{
    return d_->kind;
}

FolderString UniPath::folder() const
{
    return d_->folder;
}

VirtualPath UniPath::virtualPath() const
{
    return d_->virtualPath;
}

bool UniPath::recursive() const
{
    return d_->recursive;
}

bool UniPath::operator==(const UniPath& o) const
{
    return d_->kind == o.d_->kind && d_->recursive == o.d_->recursive
        && d_->folder.toString() == o.d_->folder.toString() && d_->virtualPath == o.d_->virtualPath;
}

uint qHash(const UniPath& path, uint seed)
{
    switch (path.kind()) {
    case UniPath::Folder: return qHash(path.folder().toString().toLower(), seed);
    case UniPath::Virtual: return qHash(path.virtualPath(), seed);
    default: return seed;
    }
}
