#pragma once

#include <QAtomicPointer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSqlDatabase>
#include <QStringList>
#include <QUuid>

#include "FrameworkLib/db/DBOpsUncommitedCacheFilter.h"

class QThread;

// Where the uncommitted-changes cache keeps its items, and the registry of the views
// (filters) it runs over them. The registry and the batching flag are guarded by a
// non-recursive mutex that is held while filters emit.
class DBOpsUncommitedCachePrivate
{
public:
    DBOpsUncommitedCachePrivate();
    virtual ~DBOpsUncommitedCachePrivate();

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual void cacheMediaItems(const MediaList& items) = 0;
    virtual void withdrawMediaItems(const MediaList& items) = 0;
    // The ids whose rows or entries went.
    virtual QList<QUuid> discardEdits(const QList<QUuid>& ids) = 0;
    virtual bool isOpen() const = 0;
    virtual QList<QUuid> cachedEditIds() const = 0;
    virtual void refilterAll() = 0;
    // Called with the mutex held.
    virtual void seedFilter(DBOpsUncommitedCacheFilter* filter) = 0;
    // The writes of these ids will never reach the catalogue: drop them, and let every view
    // that took one of them in hear that it left. Stores without filters only drop.
    virtual QList<QUuid> abandonEdits(const QList<QUuid>& ids) { return discardEdits(ids); }
    virtual bool runsFilters() const { return false; }

    // Enters the filter and seeds it when no filter of its kind and path is registered.
    // With replace set, a registered one is taken out for the new one and returned (the
    // caller deletes it); without, the new filter is returned when it was not entered.
    DBOpsUncommitedCacheFilter* registerFilter(DBOpsUncommitedCacheFilter* filter, bool replace);
    DBOpsUncommitedCacheFilter* takeFilter(int kind, const UniPath& path);
    QList<DBOpsUncommitedCacheFilter*> takeFilters(int kind, const QList<UniPath>& paths);
    bool hasFilter(int kind, const UniPath& path) const;
    int filterCount(int kind) const;
    UniPath searchFilterPath() const;
    QList<UniPath> dynamicPathFilterPaths() const;

    void beginBatch();
    void endBatch();
    void runFilters(const MediaItem& item);
    void runFilters(const MediaList& items);
    void emitFilteredOuts(const MediaList& items);
    // Every view that takes one of the items reports it out.
    void emitTakenOuts(const MediaList& items);
    void discardMediaItems(const MediaList& items);

protected:
    // Filters emit while the mutex is held: a receiver connected directly that calls back
    // into the cache would lock it again on the same thread. That is a programming fault:
    // asserted in debug builds, logged and refused otherwise.
    class Locker
    {
    public:
        explicit Locker(const DBOpsUncommitedCachePrivate* store);
        ~Locker();
        bool locked() const { return locked_; }

    private:
        const DBOpsUncommitedCachePrivate* store_;
        bool locked_ = false;
    };

    // Read without the mutex; only for seedFilter, which runs with it held.
    bool hasAnyFilterUnlocked() const;

private:
    void flushFilter(DBOpsUncommitedCacheFilter* filter);
    QList<DBOpsUncommitedCacheFilter*> orderedFilters() const;

    QMap<int, QHash<UniPath, DBOpsUncommitedCacheFilter*>> filters_;
    bool batching_ = false;
    mutable QMutex mutex_;
    mutable QAtomicPointer<QThread> owner_;
};

// Items in hash tables; the only store that runs the views.
class MemoryPrivate : public DBOpsUncommitedCachePrivate
{
public:
    bool open() override;
    bool close() override;
    void cacheMediaItems(const MediaList& items) override;
    void withdrawMediaItems(const MediaList& items) override;
    QList<QUuid> discardEdits(const QList<QUuid>& ids) override;
    bool isOpen() const override { return open_; }
    QList<QUuid> cachedEditIds() const override { return cached_.keys(); }
    void refilterAll() override;
    void seedFilter(DBOpsUncommitedCacheFilter* filter) override;
    QList<QUuid> abandonEdits(const QList<QUuid>& ids) override;
    bool runsFilters() const override { return true; }

private:
    bool open_ = false;
    QHash<QUuid, MediaItem> cached_;
    QHash<QUuid, MediaItem> withdrawn_;
};

// Common part of the two in-memory SQLite stores: each instance has a connection of its
// own name, so that several stores can live in one process.
class SqlCachePrivate : public DBOpsUncommitedCachePrivate
{
public:
    explicit SqlCachePrivate(const QString& baseName);
    ~SqlCachePrivate() override;

    bool close() override;
    bool isOpen() const override { return db_.isValid(); }
    void withdrawMediaItems(const MediaList&) override {}
    void refilterAll() override {}
    void seedFilter(DBOpsUncommitedCacheFilter*) override {}
    QString connectionName() const { return connectionName_; }

protected:
    // Opens the connection and creates the full-text table; on any failure the connection
    // is closed again so that the next open starts afresh.
    bool openConnection();
    bool exec(const QString& sql);
    void closeConnection();
    bool fail(const QString& what, const QString& error);
    QList<QUuid> editIds(const QString& sql) const;

    QSqlDatabase db_;

private:
    QString connectionName_;
};

// An Edits table with one column per searchable attribute beside the full-text table.
class DatabasePrivate : public SqlCachePrivate
{
public:
    DatabasePrivate();
    bool open() override;
    void cacheMediaItems(const MediaList& items) override;
    QList<QUuid> discardEdits(const QList<QUuid>& ids) override;
    QList<QUuid> cachedEditIds() const override;

private:
    QList<MediaItemPropertyID> attributes_;
    QStringList columns_;
    QStringList placeholders_;
};

// The full-text table alone, with the rowid of each edit's row.
class FTSDatabasePrivate : public SqlCachePrivate
{
public:
    FTSDatabasePrivate();
    bool open() override;
    bool close() override;
    void cacheMediaItems(const MediaList& items) override;
    QList<QUuid> discardEdits(const QList<QUuid>& ids) override;
    QList<QUuid> cachedEditIds() const override;
    qint64 rowIdOf(const QUuid& id) const { return rowIds_.value(id, -1); }

private:
    QHash<QUuid, qint64> rowIds_;
};
