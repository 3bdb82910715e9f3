#include "FrameworkLib/RequestClient.h"

#include "FrameworkLib/RequestServer.h"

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
