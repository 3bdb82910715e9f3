#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>

class DBIdProvider;
class DBThread;
class MediaItemsPoolLoader;

namespace DBTestUtil {

// The catalogue as the diagnostics run it: the manager started with chosen options, its
// two connections, two id providers and a media items loader of the session's own on the
// manager's loading thread. Copies share one record; the last copy shuts the manager down
// when it is still open. Used on the thread that runs the checks.
class DBData
{
public:
    // The name is not used.
    DBData(const QString& name, int options, bool start);
    ~DBData();
    DBData(const DBData&) = default;
    DBData& operator=(const DBData&) = default;

    // Fills the first id provider from both files and starts the loading thread.
    void start();
    bool isOpen() const;
    // Processes events until the done flag is set; below 1 without a time limit, else for
    // at most that many milliseconds. Whether the flag was seen set.
    bool wait(int milliseconds);
    void setDone();
    void clearDone();
    bool isDone() const;
    // Drops the session's handle on the loading thread, then shuts the manager down.
    void shutdown();

    MediaItemsPoolLoader* loader() const;
    DBIdProvider& ids1() const;
    DBIdProvider& ids2() const;
    QSqlDatabase& _dbMain() const;
    QSqlDatabase& _dbExtra() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace DBTestUtil
