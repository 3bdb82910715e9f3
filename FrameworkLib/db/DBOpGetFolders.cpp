#include "FrameworkLib/db/DBOpGetFolders.h"

#include "FrameworkLib/db/DBQueryWatcher.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGetFolders, "strovan.catalogue.ops.getfolders", QtWarningMsg)

DBOpGetFolders::DBOpGetFolders(QObject* parent) : DBOp(parent), watcher_(new DBQueryWatcher(this))
{
    registerDBQueryTypes();
    connect(watcher_, &DBQueryWatcher::finished, this, &DBOpGetFolders::onQueryFinished);
    connect(watcher_, &DBQueryWatcher::canceled, this, &DBOpGetFolders::onQueryCanceled);
    connect(watcher_, &DBQueryWatcher::resultsFetched, this, &DBOpGetFolders::onResultsFetched);
    connect(watcher_, &DBQueryWatcher::resultsAvailable, this, &DBOpGetFolders::onResultsAvailable);
    connect(watcher_, &DBQueryWatcher::failed, this, [this](const QString&) { notifyFailed(); });
}

void DBOpGetFolders::buildDBQuery()
{
    // A read still queued or running is not wanted any more; one never handed over is left.
    if (!query_.isEmpty())
        query_.cancel();
    rearm(); // a read asked for again after the last one ended reports anew
    query_ = DBQuery(QStringLiteral("SELECT F.Path FROM Folders F"), priority());
    // From here on only the new read's notices pass.
    watcher_->setQuery(query_);
    execQuery(query_);
}

void DBOpGetFolders::onQueryFinished(bool hasResults)
{
    if (hasResults) {
        qCDebug(lcGetFolders) << " --- DBOpGetFolders::onQueryFinished() - HAS RESULTS";
        return;
    }
    qCDebug(lcGetFolders) << " --- DBOpGetFolders::onQueryFinished() - NO RESULTS";
    notifyDone();
}

void DBOpGetFolders::onResultsAvailable(const QVector<QList<QVariant>>& records)
{
    qCDebug(lcGetFolders) << " --- DBOpGetFolders::onResultsAvailable()";
    QStringList folders;
    folders.reserve(records.size());
    for (const QList<QVariant>& record : records) {
        if (record.size() != 1)
            break;
        folders << record.first().toString();
    }
    emit foldersRetrieved(folders);
}

void DBOpGetFolders::onResultsFetched()
{
    notifyDone();
}

void DBOpGetFolders::onQueryCanceled()
{
    notifyCanceled();
}
