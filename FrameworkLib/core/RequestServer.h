#pragma once

#include <QObject>
#include <QSet>
#include <QVariant>

class RequestClient;

// The service half of request bookkeeping: runs requests for registered
// clients and delivers results only to clients still registered. Both sets
// are touched only on the main thread.
class RequestServer : public QObject
{
    Q_OBJECT
public:
    RequestServer();
    // Registered clients forget this server; they are not told otherwise.
    ~RequestServer() override;

    // Also recorded on the client, so that its destruction unregisters it.
    void addClient(RequestClient* client);
    bool hasClient(RequestClient* client) const;
    // Called by the client's destructor: cancels its requests, then forgets it.
    void dropClient(RequestClient* client);

    virtual void clientDestroyed(RequestClient* client) = 0;
    virtual void cancelAllRequests(RequestClient* client) = 0;
    virtual void cancelQueuedRequests(RequestClient* client) = 0;
    virtual void cancelRequest(RequestClient* client, const QVariant& tag) = 0;
    virtual void cancelRequestsExcept(RequestClient* client, const QSet<QVariant>& keep) = 0;
    virtual bool isRequestRunning(RequestClient* client, const QVariant& tag) = 0;

private:
    friend class RequestClient;
    QSet<RequestClient*> clients_;
};
