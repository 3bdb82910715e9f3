#include "FrameworkLib/db/TextFolding.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/db/FtsTokenizers.h"

#include <QChar>
#include <QSqlDatabase>

#include <sqlite3.h>

namespace {

void foldFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const void* data = sqlite3_value_text16(argv[0]);
    if (!data) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString text = QString::fromUtf16(static_cast<const char16_t*>(data), bytes / 2);
    const QString folded = TextFolding::foldCase(text);
    sqlite3_result_text16(context, folded.utf16(), folded.size() * 2, SQLITE_TRANSIENT);
}

} // namespace

namespace TextFolding {

QString foldCase(const QString& text)
{
    // Per code point, with surrogate pairs joined: QString::compare and contains with
    // Qt::CaseInsensitive fold this way, one-to-one and without special casing.
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        uint code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const uint folded = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(folded)) {
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
        } else {
            out += QChar(ushort(folded));
        }
    }
    return out;
}

bool registerOn(sqlite3* db)
{
    if (!db)
        return false;
    const int rc
        = sqlite3_create_function_v2(db, kFunctionName, 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                     nullptr, foldFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        logMessage(QStringLiteral("Registering the SQL function %1 failed: %2")
                       .arg(QLatin1String(kFunctionName), QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    return true;
}

bool registerOn(const QSqlDatabase& db)
{
    sqlite3* handle = FtsTokenizers::sqliteHandle(db);
    if (!handle) {
        logMessage(QStringLiteral("Registering the SQL function %1 failed: the connection is not open")
                       .arg(QLatin1String(kFunctionName)));
        return false;
    }
    return registerOn(handle);
}

} // namespace TextFolding
