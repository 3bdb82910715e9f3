#include "FrameworkLib/db/DBOpDeleteVirtualPathEdits.h"

DBOpDeleteVirtualPathEdits::DBOpDeleteVirtualPathEdits(const QList<qint64>& ids, QObject* parent)
    : DBOpPathRows(ids, 1, parent)
{}

QStringList DBOpDeleteVirtualPathEdits::statements() const
{
    static const QStringList sql{QStringLiteral("DELETE FROM VirtualPathEdits WHERE VirtualPathId = :virtualpathid")};
    return sql;
}

QHash<QString, QVariant> DBOpDeleteVirtualPathEdits::values(int index) const
{
    return {{QStringLiteral(":virtualpathid"), QVariant(ids().at(index))}};
}
