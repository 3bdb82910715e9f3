#include "FrameworkLib/mediapool/VirtualPathRegistryBridge.h"

#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

VirtualPathRegistryBridge* VirtualPathRegistryBridge::instance()
{
    static VirtualPathRegistryBridge bridge;
    return &bridge;
}

VirtualPath VirtualPathRegistryBridge::addVirtualPath(const VirtualPath& path)
{
    return VirtualPathsPoolPrivate::addVirtualPath(path);
}

bool VirtualPathRegistryBridge::contains(const VirtualPath& path) const
{
    return VirtualPathsPoolPrivate::contains(path);
}
