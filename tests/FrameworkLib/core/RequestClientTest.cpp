#include "FrameworkLib/core/RequestClient.h"
#include "FrameworkLib/core/RequestServer.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

namespace {

// A server with a queue and running requests, as the preview cache keeps them.
class FakeServer : public RequestServer
{
public:
    struct Request
    {
        RequestClient* client;
        QVariant tag;
        bool aborted = false;
    };
    QList<Request> queued, running;
    QList<RequestClient*> destroyedClients;

    void submit(RequestClient* c, const QVariant& tag, bool run) { (run ? running : queued).append({c, tag}); }

    // Completes every running request: delivered only to registered clients.
    int finishRunning()
    {
        int delivered = 0;
        for (const Request& r : running) {
            if (hasClient(r.client)) {
                r.client->deliver(QVariant(QStringLiteral("image")), r.tag);
                ++delivered;
            }
        }
        running.clear();
        return delivered;
    }

    void clientDestroyed(RequestClient* c) override
    {
        destroyedClients.append(c);
        cancelAllRequests(c);
    }
    void cancelAllRequests(RequestClient* c) override
    {
        cancelQueuedRequests(c);
        for (Request& r : running)
            if (r.client == c)
                r.aborted = true;
    }
    void cancelQueuedRequests(RequestClient* c) override
    {
        for (int i = queued.size() - 1; i >= 0; --i)
            if (queued[i].client == c)
                queued.removeAt(i);
    }
    void cancelRequest(RequestClient* c, const QVariant& tag) override
    {
        for (int i = queued.size() - 1; i >= 0; --i)
            if (queued[i].client == c && queued[i].tag == tag)
                queued.removeAt(i);
        for (Request& r : running)
            if (r.client == c && r.tag == tag)
                r.aborted = true;
    }
    void cancelRequestsExcept(RequestClient*, const QSet<QVariant>&) override {}
    bool isRequestRunning(RequestClient* c, const QVariant& tag) override
    {
        for (const Request& r : running)
            if (r.client == c && r.tag == tag && !r.aborted)
                return true;
        return false;
    }
};

class FakeClient : public RequestClient
{
public:
    QList<QPair<QVariant, QVariant>>* received;
    explicit FakeClient(QList<QPair<QVariant, QVariant>>* sink) : received(sink) {}
    void deliver(const QVariant& result, const QVariant& tag) override { received->append({result, tag}); }
};

} // namespace

TEST(RequestClientTest, DestroyedClientIsCancelledAndNeverDeliveredTo)
{
    struct Case
    {
        const char* name;
        bool throughAddClientOnly;
    };
    for (const Case& c : {Case{"registerWithServer", false}, Case{"addClient", true}}) {
        FakeServer server;
        QList<QPair<QVariant, QVariant>> received;
        auto client = std::make_unique<FakeClient>(&received);
        RequestClient* raw = client.get();
        if (c.throughAddClientOnly)
            server.addClient(raw);
        else
            EXPECT_TRUE(client->registerWithServer(&server));
        server.submit(raw, 1, false);
        server.submit(raw, 2, true);
        EXPECT_TRUE(server.isRequestRunning(raw, 2));
        EXPECT_FALSE(server.isRequestRunning(raw, 1)); // only queued

        const quintptr rawId = quintptr(raw);
        client.reset();
        // Only the address is compared: the client is gone.
        ASSERT_EQ(server.destroyedClients.size(), 1) << c.name;
        EXPECT_EQ(quintptr(server.destroyedClients[0]), rawId) << c.name;
        EXPECT_FALSE(server.hasClient(server.destroyedClients[0])) << c.name;
        EXPECT_TRUE(server.queued.isEmpty());
        EXPECT_TRUE(server.running[0].aborted);
        EXPECT_EQ(server.finishRunning(), 0) << c.name;
        EXPECT_TRUE(received.isEmpty());
    }
}

TEST(RequestClientTest, RegisteringTwiceKeepsOneEntryEachSide)
{
    FakeServer server;
    QList<QPair<QVariant, QVariant>> received;
    {
        FakeClient client(&received);
        client.registerWithServer(&server);
        client.registerWithServer(&server);
        server.addClient(&client);
        EXPECT_EQ(client.servers().size(), 1);
        server.submit(&client, QStringLiteral("a"), true);
        server.cancelRequest(&client, QStringLiteral("nothing"));
        EXPECT_TRUE(server.isRequestRunning(&client, QStringLiteral("a")));
        EXPECT_EQ(server.finishRunning(), 1);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].second.toString(), QStringLiteral("a"));
    }
    EXPECT_EQ(server.destroyedClients.size(), 1);
}

TEST(RequestClientTest, ServerGoingFirstIsForgottenByItsClients)
{
    QList<QPair<QVariant, QVariant>> received;
    FakeClient client(&received);
    {
        FakeServer server;
        client.registerWithServer(&server);
    }
    EXPECT_TRUE(client.servers().isEmpty()); // its destructor must not reach the freed server
}
