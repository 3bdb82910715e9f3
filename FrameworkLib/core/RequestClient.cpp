#include "FrameworkLib/core/RequestClient.h"

#include "FrameworkLib/core/RequestServer.h"

RequestClient::RequestClient() = default;

RequestClient::~RequestClient()
{
    const QSet<RequestServer*> servers = servers_;
    for (RequestServer* server : servers)
        server->dropClient(this);
    servers_.clear();
}

bool RequestClient::registerWithServer(RequestServer* server)
{
    server->addClient(this);
    return true;
}
