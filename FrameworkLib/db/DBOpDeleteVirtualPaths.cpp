#include "FrameworkLib/db/DBOpDeleteVirtualPaths.h"

DBOpDeleteVirtualPaths::DBOpDeleteVirtualPaths(const QList<qint64>& ids, QObject* parent) : DBOpPathRows(ids, 2, parent)
{}

QStringList DBOpDeleteVirtualPaths::statements() const
{
    static const QStringList sql{QStringLiteral("DELETE FROM VirtualPaths WHERE Id = :virtualpathid")};
    return sql;
}

QHash<QString, QVariant> DBOpDeleteVirtualPaths::values(int index) const
{
    return {{QStringLiteral(":virtualpathid"), QVariant(ids().at(index))}};
}
