#pragma once

#include <QSet>
#include <QVariant>

class RequestServer;

// The asking half of request bookkeeping, a mix-in beside QObject. A client
// tells every server it registered with when it is destroyed, so that its
// requests are cancelled and nothing is delivered to it afterwards.
class RequestClient
{
public:
    RequestClient();
    virtual ~RequestClient();
    RequestClient(const RequestClient&) = delete;
    RequestClient& operator=(const RequestClient&) = delete;

    bool registerWithServer(RequestServer* server);
    QSet<RequestServer*> servers() const { return servers_; }

    // The result of one request, with the tag the client gave it.
    virtual void deliver(const QVariant& result, const QVariant& tag) = 0;

private:
    friend class RequestServer;
    QSet<RequestServer*> servers_;
};
