#pragma once

#include <QList>
#include <QString>

#include "FrameworkLib/virtualpaths/VirtualPath.h"

// The process-wide registry of virtual paths as the metadata layer sees it. The catalogue
// installs it through Service<VirtualPathRegistry>; without one, paths are taken as read
// (unregistered) and a flat keyword becomes a top-level keyword of its name.
class VirtualPathRegistry
{
public:
    virtual ~VirtualPathRegistry() = default;
    // Registers a valid path and its missing ancestors; answers the registered path, or an
    // empty path for an invalid one.
    virtual VirtualPath addVirtualPath(const VirtualPath& path) = 0;
    // The registered keyword whose name matches without regard to case, else a new top-level
    // keyword; an empty name gives an invalid path.
    virtual VirtualPath findOrAddKeywordByName(const QString& name) = 0;
    // The keyword paths of the keyword set of that name; empty when there is no such set.
    virtual QList<VirtualPath> keywordSetMembers(const QString& setName) = 0;
};
