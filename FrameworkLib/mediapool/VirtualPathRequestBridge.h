#pragma once

#include <functional>
#include <memory>

#include "FrameworkLib/virtualpaths/VirtualPathsPool.h"

class AbstractMediaItemsPoolPrivate;
class PoolRequest;

// The media items pool as the source of the virtual-paths pools' requests: each request
// becomes a pool request, and its ticket reports done or failed, with the paths the
// finished request holds, in the thread that started it.
class VirtualPathRequestBridge : public VirtualPathRequestSource
{
public:
    using PoolProvider = std::function<std::shared_ptr<AbstractMediaItemsPoolPrivate>()>;

    // Without a provider the process's pool is bound at the first request, as the front
    // ends bind it.
    explicit VirtualPathRequestBridge(PoolProvider provider = PoolProvider());

    // Puts a bridge over the process's binding in place for the virtual-paths pools made
    // from now on; returned so that its owner decides how long it lives.
    static std::shared_ptr<VirtualPathRequestBridge> install();

    VirtualPathRequestTicket* deleteVirtualPath(const VirtualPath& path) override;
    VirtualPathRequestTicket* moveVirtualPath(const VirtualPath& from, const VirtualPath& to) override;
    VirtualPathRequestTicket* copyVirtualPath(const VirtualPath& from, const VirtualPath& to, bool flag) override;
    VirtualPathRequestTicket* fileVirtualPaths(const VirtualPathEditIds& edits) override;

private:
    std::shared_ptr<AbstractMediaItemsPoolPrivate> pool();
    static VirtualPathRequestTicket* follow(PoolRequest* request, int kind, const VirtualPathList& paths);

    PoolProvider provider_;
};
