#pragma once

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QueryGroup;

// The common part of the operations on virtual-path rows and links: one query per id, all
// in one query group that is not cut into pieces and survives a cancel of the writer's
// queue. The operation ends once every query has ended: done when all committed, failed
// when one was not kept, else canceled.
class DBOpPathRows : public DBOp
{
    Q_OBJECT
public:
    void buildDBQuery() override;
    const QList<qint64>& ids() const { return ids_; }

protected:
    // database: 1 main catalogue, 2 the second file.
    DBOpPathRows(const QList<qint64>& ids, int database, QObject* parent);
    // The statements of the query for ids_[index], and its values.
    virtual QStringList statements() const = 0;
    virtual QHash<QString, QVariant> values(int index) const = 0;
    virtual void queryCommitted(int index) { Q_UNUSED(index); }
    virtual void queryNotKept(int index) { Q_UNUSED(index); }

private:
    void onQueryEnded(int index, int how);

    QList<qint64> ids_;
    int database_;
    QHash<int, bool> pending_;
    bool anyFailed_ = false;
    bool anyCanceled_ = false;
};

// Writes one VirtualPaths row per new path (the path's text form) into the second file,
// and raises that file's path counter past it. Given the provider, it marks the ids
// pending until their rows have committed, and withdraws the id of a row that was not
// kept, so that no link ever names it and it is never handed out again.
class DBOpAddVirtualPaths : public DBOpPathRows
{
    Q_OBJECT
public:
    // ids and paths are parallel lists.
    DBOpAddVirtualPaths(const QList<qint64>& ids, const QList<VirtualPath>& paths, const DBIdProvider& provider,
                        QObject* parent = nullptr);
    DBOpAddVirtualPaths(const QList<qint64>& ids, const QList<VirtualPath>& paths, QObject* parent = nullptr);

    const QList<VirtualPath>& paths() const { return paths_; }

protected:
    QStringList statements() const override;
    QHash<QString, QVariant> values(int index) const override;
    void queryCommitted(int index) override;
    void queryNotKept(int index) override;
    void failUnbuilt() override;

private:
    QList<VirtualPath> paths_;
    DBIdProvider provider_;
    bool hasProvider_ = false;
};
