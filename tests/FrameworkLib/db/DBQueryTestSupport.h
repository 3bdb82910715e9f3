#pragma once

#include "FrameworkLib/db/DBQueryWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

namespace dbtest {

// Processes the calling thread's events until condition holds or timeoutMs passed.
template <class Condition> bool waitFor(Condition condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A watcher that writes down every signal it emits, rows as their count, and keeps the rows.
class Recorder : public DBQueryWatcher
{
public:
    explicit Recorder(const DBQuery& query) : DBQueryWatcher(query) { connectAll(); }
    Recorder() { connectAll(); }

    QStringList log;
    DBQueryRows rows;

    // The query heard its last word: commited, failed or canceled.
    bool ended() const
    {
        for (const QString& entry : log)
            if (entry == QLatin1String("commited") || entry == QLatin1String("canceled")
                || entry.startsWith(QLatin1String("failed")))
                return true;
        return false;
    }
    int count(const QString& entry) const { return log.count(entry); }

private:
    void connectAll()
    {
        connect(this, &DBQueryWatcher::started, this, [this] { log << QStringLiteral("started"); });
        connect(this, &DBQueryWatcher::finished, this,
                [this](bool withRows) { log << QStringLiteral("finished:%1").arg(withRows ? 1 : 0); });
        connect(this, &DBQueryWatcher::canceled, this, [this] { log << QStringLiteral("canceled"); });
        connect(this, &DBQueryWatcher::resultsAvailable, this, [this](const QVector<QList<QVariant>>& batch) {
            log << QStringLiteral("rows:%1").arg(batch.size());
            rows += batch;
        });
        connect(this, &DBQueryWatcher::resultsFetched, this, [this] { log << QStringLiteral("fetched"); });
        connect(this, &DBQueryWatcher::commited, this, [this] { log << QStringLiteral("commited"); });
        connect(this, &DBQueryWatcher::failed, this,
                [this](const QString& error) { log << QStringLiteral("failed:") + error; });
    }
};

} // namespace dbtest
