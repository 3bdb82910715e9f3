#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

// The SQL texts of the catalogue loader, fixed when the program starts, and the small
// builders that put folder criteria and id lists into them. Every value that comes from a
// request, a search value or a path is bound; only fixed fragments and parameter names
// are placed into statement text, so the texts stay few and the statement caches reuse
// them.
namespace LoaderSql {

// Loads.
extern const QString hashCountsSql;
// The catalogued folders at and below :path that hold an undeleted edit; :pathEnd is
// subtreeEnd(:path).
extern const QString subfolderPathsSql;
extern const QString mediaFilesByHashSql;
// "%1" takes folderPathEqualSql or folderSubtreeSql.
extern const QString folderIdsSql;
extern const QString folderPathEqualSql;
extern const QString folderSubtreeSql;
extern const QString folderItemsSql;
// "%1" takes "=" or "LIKE", "%2" nothing or the escape clause.
extern const QString virtualPathIdsSql;
extern const QString virtualPathItemsSql;

// Searches; each yields one column, an edit id. Id lists are bound as one JSON array
// (:valueIds, :pathIds, :ids, :scopeFolders, :scopePaths), so a statement's text does not
// change with the ids; all-of statements count distinct values (:valueCount), as the
// joins of a scope may repeat a row.
extern const QString attributeValueIdsSql; // "%1" takes the value condition
extern const QString mediaAttributeEditsSql[2]; // [0] all of, [1] any of
extern const QString editAttributeEditsSql[2];
extern const QString virtualPathEditsSql[2]; // [0] member, [1] not member
// The virtual paths at and below a path: binds :virtualpath (likePrefixPattern) and
// :virtualpathGlob (globPrefixPattern), so the prefix keeps letter case.
extern const QString virtualPathPrefixIdsSql;
extern const QString folderPathEditsSql; // "%1" takes a folder clause
extern const QString fullTextEditsSql;
extern const QString editItemsByIdSql;
// Every edit not marked deleted: what a "none of" smart collection starts from.
extern const QString undeletedEditsSql;
// The folders (path, id) whose path meets a folder clause appended to it.
extern const QString folderIdsPrefixSql;
// By scope kind: 0 folders, 1 virtual paths, 2 both, 3 none.
extern const QString scopeEditsSql[4];
extern const QString scopeFullTextSql[4];
extern const QString scopeAttributeSql[4];
extern const QString scopeVirtualPathSql[4];
// The three statements of the column search, by table index (0 MediaFiles, 1 Media,
// 2 Edits); "%1" takes the condition.
extern const QString columnEditsSql[3];

// A statement fragment with the values of the parameters it names.
struct BoundClause
{
    QString text; // null when there is nothing to add
    QList<QPair<QString, QVariant>> bindings;

    bool isNull() const { return text.isNull(); }
    void bindTo(QSqlQuery& query) const;
};

using BoundStatement = BoundClause;

// A statement of scopeEditsSql (kind 0), scopeFullTextSql (1), scopeAttributeSql (2) or
// scopeVirtualPathSql (3) for the scope kind, with the scope's folder and virtual-path
// ids bound; null for another statement kind.
BoundStatement scopeStatement(int statementKind, int scopeKind, const QList<qint64>& folderIds,
                              const QList<qint64>& pathIds);

// The properties that are columns: (table index, column name).
const QHash<quint32, QPair<int, QString>>& columnAttributeTable();
// The properties answered by fixed statements, [0] for true and [1] for false; the
// edited capture time's one statement takes two conditions ("%1", "%2").
const QHash<quint32, QStringList>& specialSearchTable();

// Operators with their surrounding blanks. comparisonOperator: 0 equal, 1 not equal,
// 2 less, 3 less or equal, 4 greater, 5 greater or equal (0 and 1 as LIKE and NOT LIKE
// with like); stringOperator: LIKE for the string modes 0, 2, 4, 5, NOT LIKE for 1, 3.
QString comparisonOperator(int code, bool like);
QString stringOperator(int mode);
// The LIKE pattern of a string mode; the user's text is escaped, so "%" and "_" match
// themselves (use under ESCAPE '\').
QString stringPattern(const QString& text, int mode);
// The GLOB pattern of a string mode, for a match that keeps letter case; "*", "?" and
// "[" of the text match themselves.
QString globPattern(const QString& text, int mode);
// A value as the catalogue stores it, for binding: a date-time as UTC ISO-8601 text with
// milliseconds and "Z" (the comparison is textual), a float as a double.
QVariant storedValue(const QVariant& value);
// The relative tolerance within which floating-point attribute values count as equal.
constexpr double kFloatTolerance = 1e-6;

// The condition on AttributeValues for one value of an attribute, parameters :attribN
// and :valueN (and :upperN for a floating-point equality); empty for a type that cannot
// be compared (bool, dates) or a property that is no attribute.
BoundClause attributeCondition(int index, quint32 property, const QVariant& value, int code);
// The same for a text in a string mode; empty for a mode outside 0 to 5. Letter case is
// folded unless caseSensitive, which compares every letter as it is (GLOB).
BoundClause stringAttributeCondition(int index, quint32 property, const QString& text, int mode,
                                     bool caseSensitive = false);
// Conditions on a column with parameters :value<counter>, the counter advanced per name.
BoundClause simpleColumnCondition(const QString& column, const QVariant& value, int code, int& counter);
// A mode outside 0 to 5 is taken as 0; letter case as for stringAttributeCondition.
BoundClause stringColumnCondition(const QString& column, const QString& text, int mode, int& counter,
                                  bool caseSensitive = false);
// Empty when neither bound is used.
BoundClause rangeColumnCondition(const QString& column, const QVariant& min, bool hasMin, bool includeMin,
                                 const QVariant& max, bool hasMax, bool includeMax, int& counter);

// A LIKE pattern (under ESCAPE '\') matching the text and everything that starts with it:
// "\" doubled, "_" and "%" escaped, "%" appended.
QString likePrefixPattern(const QString& text);
// The text with "\", "_" and "%" escaped for a LIKE under ESCAPE '\'.
QString escapeLike(const QString& text);
// The text with "*", "?" and "[" each put in a one-character class, for a GLOB; and a
// GLOB pattern matching the text and everything that starts with it.
QString escapeGlob(const QString& text);
QString globPrefixPattern(const QString& text);

// The exclusive upper bound of the folders below a folder ending in "/" (its last "/"
// turned into "0", the next character): a BINARY range [folder, subtreeEnd) holds exactly
// the texts that start with folder, and the path index serves it. Empty for a text that
// does not end in "/".
QString subtreeEnd(const QString& folder);

// The folder-id statement: one folder exactly (binds :path), or it and every folder
// below it (binds :path and :pathEnd).
QString folderPathQuery(bool recursive);

// A condition on F.Path from folder paths or fragments. kind: 0 is the path, 1 is not
// the path (both exact, as folders are), 2 contains, 3 does not contain, 4 starts with,
// 5 ends with the path's folders (a trailing "/" added); 2 to 5 are LIKE under ESCAPE '\'
// and so ignore ASCII letter case. mode: 0 every term, 2 no term, anything else any
// term. Each path is bound as :fp0, :fp1 ... (paramPrefix replaces "fp" when one
// statement holds two clauses). Null for no paths or a kind outside 0 to 5.
BoundClause folderPathsClause(const QStringList& paths, int mode, int kind,
                              const QString& paramPrefix = QStringLiteral("fp"));

// The ids in decimal with separator between them; null for no ids.
QString idList(const QList<qint64>& ids, const QString& separator);
// The ids as a JSON array text ("[3,1,2]"), for binding to an IN over json_each.
QString idArray(const QList<qint64>& ids);

// A copy of the folder-item statement, for other readers of the catalogue that must read
// a folder's items exactly as the loader does (binds :folderId).
QString folderItemsStatement();

} // namespace LoaderSql
