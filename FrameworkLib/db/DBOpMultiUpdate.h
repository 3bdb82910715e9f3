#pragma once

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// An operation that writes one query per media item, all in one query group that the
// writer may cut into pieces of 50. Each query is built from three hooks: the fixed
// statements, the step logic and the item's values. The operation ends once every
// query has ended: done when all were committed, failed when any was not kept
// (failedMediaItems names them; the others are committed), else canceled.
class DBOpMultiUpdate : public DBOp
{
    Q_OBJECT
public:
    // The value that lists the attribute value ids an item's query writes; once the query
    // commits they are settled in the provider.
    static const QString kNewValueIdsKey; // ":attribvalueid"

    // Repeated item ids are written once (the first kept).
    DBOpMultiUpdate(const DBIdProvider& ids, const QList<MediaItem>& items, QObject* parent = nullptr);
    // With an id provider of its own, empty and not loaded.
    explicit DBOpMultiUpdate(const QList<MediaItem>& items, QObject* parent = nullptr);
    ~DBOpMultiUpdate() override;

    void buildDBQuery() override;
    QList<MediaItem> mediaItems() const override;
    QList<MediaItem> commitedMediaItems() const override;
    QList<MediaItem> failedMediaItems() const override;

    // Step logic helper: binds to statement every value whose placeholder its text holds
    // (list values are not bound).
    static void bindValues(QSqlQuery& statement, const QHash<QString, QVariant>& values);

protected:
    // The same list for every item, built once per class.
    virtual QStringList queryStatements() const = 0;
    virtual DBQuery::Logic queryLogic() const = 0;
    // Bind name (with its colon) to value; a list value feeds a statement that repeats.
    virtual QHash<QString, QVariant> queryValues(const MediaItem& item) = 0;
    // Whether the items' queries link their virtual paths: the operation is then built
    // only once every path row it links has committed (it runs after their writers).
    virtual bool linksVirtualPaths() const { return false; }
    void failUnbuilt() override;

    DBIdProvider& idProvider() { return idProvider_; }
    // The ids of the item's virtual paths whose rows are written, joined by "," (a null
    // text for none), each also appended to ids; a path without an id or whose row is
    // still pending is left out.
    QString linkedPathIds(const MediaItem& item, QVariantList& ids) const;

private:
    enum QueryEnd
    {
        Committed,
        NotKept,
        Dropped
    };
    void onQueryEnded(const QString& key, QueryEnd how);

    DBIdProvider idProvider_;
    QList<MediaItem> items_;
    QList<MediaItem> commitedItems_;
    QList<MediaItem> failedItems_;
    QHash<QString, MediaItem> pendingItems_;
    // The value ids each pending query writes.
    QHash<QString, QList<qint64>> pendingValueIds_;
    bool anyCanceled_ = false;
};
