#include "FrameworkLib/core/RequestServer.h"

#include "FrameworkLib/core/RequestClient.h"

RequestServer::RequestServer() : QObject(nullptr) {}

RequestServer::~RequestServer()
{
    // A client that outlives us must not call into a freed server.
    for (RequestClient* client : qAsConst(clients_))
        client->servers_.remove(this);
}

void RequestServer::addClient(RequestClient* client)
{
    clients_.insert(client);
    client->servers_.insert(this);
}

bool RequestServer::hasClient(RequestClient* client) const
{
    return clients_.contains(client);
}

void RequestServer::dropClient(RequestClient* client)
{
    clientDestroyed(client);
    clients_.remove(client);
    client->servers_.remove(this);
}
