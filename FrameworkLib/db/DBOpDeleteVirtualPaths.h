#pragma once

#include "FrameworkLib/db/DBOpAddVirtualPaths.h"

// Deletes the VirtualPaths row of each given id from the second file. Made to run after
// the deletion of the same ids' links (runAfter), so no link outlives its row.
class DBOpDeleteVirtualPaths : public DBOpPathRows
{
    Q_OBJECT
public:
    explicit DBOpDeleteVirtualPaths(const QList<qint64>& ids, QObject* parent = nullptr);

protected:
    QStringList statements() const override;
    QHash<QString, QVariant> values(int index) const override;
};
