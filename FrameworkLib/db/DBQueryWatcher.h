#pragma once

#include "FrameworkLib/db/DBQuery.h"

#include <QObject>

// Hears what happens to one query on its database thread, as signals in the thread the
// watcher lives in (which needs an event loop). Attaching replays what already happened.
class DBQueryWatcher : public QObject
{
    Q_OBJECT
public:
    // Watches nothing until setQuery.
    explicit DBQueryWatcher(QObject* parent = nullptr);
    explicit DBQueryWatcher(const DBQuery& query, QObject* parent = nullptr);
    ~DBQueryWatcher() override;

    // Re-points the watcher; call-outs of the old query still on their way are ignored.
    void setQuery(const DBQuery& query);
    const DBQuery& query() const { return query_; }

signals:
    void started();
    void finished(bool withRows);
    void canceled();
    // Every watcher gets every row once: each call-out carries its own batch.
    void resultsAvailable(const QVector<QList<QVariant>>& results);
    void resultsFetched();
    void commited();
    // The query's changes were not kept; error is SQLite's text.
    void failed(const QString& error);

protected:
    bool event(QEvent* event) override;

private:
    DBQuery query_;
    bool attached_ = false;
};
