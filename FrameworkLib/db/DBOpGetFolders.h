#pragma once

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBQuery.h"

#include <QStringList>
#include <QVector>

class DBQueryWatcher;

// Reads the paths of every catalogued folder through the main catalogue's reader and hands
// them over in batches (one foldersRetrieved per batch of rows). Building again while a
// read runs cancels that read: only the new one reaches the caller.
class DBOpGetFolders : public DBOp
{
    Q_OBJECT
public:
    explicit DBOpGetFolders(QObject* parent = nullptr);

    void buildDBQuery() override;

signals:
    void foldersRetrieved(const QStringList& folders);

private slots:
    void onQueryFinished(bool hasResults);
    void onQueryCanceled();
    void onResultsFetched();
    void onResultsAvailable(const QVector<QList<QVariant>>& records);

private:
    DBQuery query_;
    DBQueryWatcher* watcher_;
};
