#pragma once

#include "FrameworkLib/mediapool/PoolNeighbours.h"

// The process-wide keyword and collection registry as the pool's registry: paths are
// registered in the default set, and the registered spelling comes back.
class VirtualPathRegistryBridge : public AbstractVirtualPathRegistry
{
public:
    // The one bridge of the process; the registry it speaks to lives as long.
    static VirtualPathRegistryBridge* instance();

    VirtualPath addVirtualPath(const VirtualPath& path) override;
    bool contains(const VirtualPath& path) const override;
};
