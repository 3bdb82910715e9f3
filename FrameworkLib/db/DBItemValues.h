#pragma once

#include "FrameworkLib/mediaitems/MediaItem.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

struct BasicQueryGroup;
class DBIdProvider;
class QSqlQuery;

// The value tables of the per-item catalogue writes, built the same way by every
// operation that writes an item's rows: keys are the statements' placeholders (with their
// colon), unset values are present as NULL so that a cached statement never keeps an
// earlier item's binding, and numbers go to the driver as double or integer, never as
// text.
namespace DBItemValues {

using Values = QHash<QString, QVariant>;

// A join of no words is a null text, stored as NULL.
QString joinedOrNull(const QStringList& words, QChar separator);

// ":id" and ":editid", the item's braced id.
void putId(const MediaItem& item, Values& values);
// The MediaFiles columns: ":filename", ":filetype", ":lastmodified",
// ":sidecarlastmodified", ":hash", ":minihash", ":filesize".
void putFile(const MediaItem& item, Values& values);
// ":sidecarlastmodified" only.
void putSidecar(const MediaItem& item, Values& values);
// The Media columns but its cached list: ":capturetime", ":whitex" and ":whitey" (both or
// both NULL), ":focusdistance", ":brightness".
void putMedia(const MediaItem& item, Values& values);
// The Edits and RenderParams columns but the cached lists: ":validity", ":hasedits",
// ":editedcapturetime" (the item's own, NULL when none is set), ":edittime",
// ":uncroppedwidth", ":uncroppedheight", ":width", ":height", ":params_value",
// ":params_history".
void putEdit(const MediaItem& item, Values& values);
// ":attributes", ":searchvirtualpaths" and, with paths, ":searchpath" and
// ":searchfilename": the full-text row's words joined by single spaces.
void putSearchTexts(const MediaItem& item, Values& values, bool paths);
// The virtual-path words of the item joined by single spaces (a null text for none).
QString searchVirtualPaths(const MediaItem& item);

// Puts the new AttributeValues rows (":attribvalueid", ":attribid", ":attribvalue") and
// ":nextvalueid" (one past the largest new id) when there are any.
void putNewValueRows(const QVariantList& ids, const QVariantList& attributeIds, const QVariantList& rowValues,
                     Values& values);
// ":virtualpathid" (the list of linked ids) and, when it is not empty, ":nextpathid".
void putPathLinks(const QVariantList& pathIds, Values& values);

// Counter statements: raise the main file's counters to at least the value bound.
extern const QString kRaiseValueCounter; // :nextvalueid
extern const QString kRaisePathCounter; // :nextpathid
extern const QString kInsertPathLink; // :editid, :virtualpathid

// Where the repeated writes of a query sit in its statement list (-1: it has none).
struct RepeatedWrites
{
    int strValue = -1;
    int intValue = -1;
    int floatValue = -1;
    int valueCounter = -1;
    // Link inserts in their order: statement, the list key consumed one per insert (also
    // its placeholder), the key of the owner bound beside it.
    struct Link
    {
        int statement;
        QString listKey;
        QString ownerKey;
    };
    QList<Link> links;
    int pathCounter = -1;
};

// The next repeated write of a query: the new value rows, the value counter, then each
// kind of link, then the path counter; end (the statement count) when all are done,
// kFailStep when the value lists do not match. Binds the statement picked.
int nextRepeatedWrite(BasicQueryGroup& group, Values& values, const RepeatedWrites& writes, int end);

// The step that ends a query as failed.
constexpr int kFailStep = 2147483647;

// The first row's first column as a 64-bit integer; false when there is none.
bool firstId(QSqlQuery& statement, qint64& id);

} // namespace DBItemValues
