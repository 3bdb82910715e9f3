#include "FrameworkLib/mediapool/VirtualPathRequestBridge.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediapool/AbstractMediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/PoolBinding.h"
#include "FrameworkLib/mediapool/PoolRequest.h"

VirtualPathRequestBridge::VirtualPathRequestBridge(PoolProvider provider) : provider_(std::move(provider)) {}

std::shared_ptr<VirtualPathRequestBridge> VirtualPathRequestBridge::install()
{
    auto bridge = std::make_shared<VirtualPathRequestBridge>();
    Service<VirtualPathRequestSource>::install(bridge);
    return bridge;
}

std::shared_ptr<AbstractMediaItemsPoolPrivate> VirtualPathRequestBridge::pool()
{
    if (provider_)
        return provider_();
    return PoolBinding::current()->bind(nullptr, QStringLiteral("VirtualPathsPool"));
}

VirtualPathRequestTicket* VirtualPathRequestBridge::follow(PoolRequest* request, int kind, const VirtualPathList& paths)
{
    if (!request)
        return nullptr;
    auto* ticket = new VirtualPathRequestTicket(request->id(), kind, paths);
    // The paths are read back from the finished request: they are what it acted on.
    const auto finish = [ticket, request](bool ok) {
        const PoolRequestPrivate& r = request->request();
        if (r.d && r.d->requestClass == PoolRequestPrivate::VirtualPathClass) {
            ticket->setPaths(static_cast<const PRPVirtualPath::Private*>(r.d.get())->paths);
            ticket->setEditIds(static_cast<const PRPVirtualPath::Private*>(r.d.get())->editIds);
        }
        if (ok)
            emit ticket->done();
        else
            emit ticket->failed();
        ticket->deleteLater();
    };
    QObject::connect(request, &PoolRequest::done, ticket, [finish]() { finish(true); });
    QObject::connect(request, &PoolRequest::failed, ticket, [finish]() { finish(false); });
    return ticket;
}

VirtualPathRequestTicket* VirtualPathRequestBridge::deleteVirtualPath(const VirtualPath& path)
{
    const auto p = pool();
    return p ? follow(p->deleteVirtualPath(path), VirtualPathRequestTicket::Delete, {path}) : nullptr;
}

VirtualPathRequestTicket* VirtualPathRequestBridge::moveVirtualPath(const VirtualPath& from, const VirtualPath& to)
{
    const auto p = pool();
    return p ? follow(p->moveVirtualPath(from, to), VirtualPathRequestTicket::Move, {from, to}) : nullptr;
}

VirtualPathRequestTicket* VirtualPathRequestBridge::copyVirtualPath(const VirtualPath& from, const VirtualPath& to,
                                                                    bool flag)
{
    const auto p = pool();
    return p ? follow(p->copyVirtualPath(from, to, flag), VirtualPathRequestTicket::Copy, {from, to}) : nullptr;
}

VirtualPathRequestTicket* VirtualPathRequestBridge::fileVirtualPaths(const VirtualPathEditIds& edits)
{
    const auto p = pool();
    return p ? follow(p->fileVirtualPaths(edits), VirtualPathRequestTicket::File, edits.keys()) : nullptr;
}
