#pragma once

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

// A statement fragment with the values of the parameters it names.
struct BoundClause
{
    QString text; // null when there is nothing to add
    QList<QPair<QString, QVariant>> bindings;

    bool isNull() const { return text.isNull(); }
    void bindTo(QSqlQuery& query) const;
};

// A LIKE pattern (under ESCAPE '\') matching the text and everything that starts with it:
// "\" doubled, "_" and "%" escaped, "%" appended.
QString likePrefixPattern(const QString& text);
// The text with "\", "_" and "%" escaped for a LIKE under ESCAPE '\'.
QString escapeLike(const QString& text);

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
