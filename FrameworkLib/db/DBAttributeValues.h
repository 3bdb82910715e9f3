#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class DBIdProvider;
class QSqlQuery;

// The 22 searchable properties kept as shared AttributeValues rows: an item's values
// become value ids (found in, or reserved from, the id provider without a query), the
// AttributeValues rows its query must write, and the links and cached id lists of its
// media record or edit. Runs on the id provider's owner thread.
namespace DBAttributeValues {

// The rows a query writes, parallel lists bound to :attribvalueid, :attribid and
// :attribvalue. A value whose id is still pending (its row not committed) is listed by
// every item that links it, so no item's row depends on another item's query.
struct NewRows
{
    QVariantList valueIds;
    QVariantList attributeIds;
    QVariantList values; // text, int, or a float value as double
};

// Attributes 12 to 22; the decimal ids of the recorded values, in list order.
QStringList mediaAttributesIdList(const MediaItem& item, DBIdProvider& ids, NewRows& rows, QVariantList& linkIds);
// Attributes 4 to 11, then 1 to 3.
QStringList editAttributesIdList(const MediaItem& item, DBIdProvider& ids, NewRows& rows, QVariantList& linkIds);

// The statement that writes the front row, chosen by its value's type; an existing row
// with the same id is left as it is.
extern const QString kInsertStrValue;
extern const QString kInsertIntValue;
extern const QString kInsertFloatValue;
extern const QString kInsertMediaLink; // :mediaid, :mediavalueid
extern const QString kInsertEditLink; // :editid, :editvalueid

// Step logic helpers over a query's values. The index in statements of the insert for the
// front row of the three lists, or -1 when they are empty; -2 when the lists differ in
// length (the query must fail: the rows would not match their ids).
int nextValueRowStatement(const QHash<QString, QVariant>& values, int strIndex, int intIndex, int floatIndex);
// Binds the front row to statement and takes it from the lists.
void bindAndTakeValueRow(QSqlQuery& statement, QHash<QString, QVariant>& values);
// Binds the front element of the list under key to statement under key, and takes it;
// false when the list is empty.
bool bindAndTakeFront(QSqlQuery& statement, QHash<QString, QVariant>& values, const QString& key);

} // namespace DBAttributeValues
