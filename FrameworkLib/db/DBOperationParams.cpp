#include "FrameworkLib/db/DBOperationParams.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

const DBOperationParams& DBOperationParams::defaults()
{
    static const DBOperationParams params;
    return params;
}

namespace {

// Pragma names cannot be bound, so only a plain name is put into the statement.
bool isPragmaName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetter() && c.unicode() < 0x80) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

bool readPragma(const QSqlDatabase& db, const QString& name, QVariant& value)
{
    if (!db.isOpen() || !isPragmaName(name))
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA %1").arg(name)) || !query.next())
        return false;
    value = query.value(0);
    return true;
}

} // namespace

bool DBUtil::getDBOperationParam(const QSqlDatabase& db, const QString& name, int& value)
{
    QVariant v;
    if (!readPragma(db, name, v))
        return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    value = ok ? n : 0;
    return true;
}

bool DBUtil::getDBOperationParam(const QSqlDatabase& db, const QString& name, QString& value)
{
    QVariant v;
    if (!readPragma(db, name, v))
        return false;
    value = v.toString();
    return true;
}
