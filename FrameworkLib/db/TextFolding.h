#pragma once

#include <QString>

struct sqlite3;
class QSqlDatabase;

// The SQL function foldcase(text): the text with every letter case-folded as Qt's
// case-insensitive comparisons fold it, so that "foldcase(X) LIKE foldcase(:p)" in the
// catalogue picks the same items as the in-memory match. SQLite's own LIKE folds ASCII
// letters only. NULL stays NULL; other values are read as text.
namespace TextFolding {

constexpr const char* kFunctionName = "foldcase";

// The fold the SQL function applies, one code point at a time.
QString foldCase(const QString& text);

// Registers foldcase on the connection; false (logged) when it is closed or SQLite refuses.
bool registerOn(sqlite3* db);
bool registerOn(const QSqlDatabase& db);

} // namespace TextFolding
