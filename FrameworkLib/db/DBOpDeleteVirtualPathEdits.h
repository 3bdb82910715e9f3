#pragma once

#include "FrameworkLib/db/DBOpAddVirtualPaths.h"

// Deletes every link (VirtualPathEdits row) of each given path id from the main catalogue.
class DBOpDeleteVirtualPathEdits : public DBOpPathRows
{
    Q_OBJECT
public:
    explicit DBOpDeleteVirtualPathEdits(const QList<qint64>& ids, QObject* parent = nullptr);

protected:
    QStringList statements() const override;
    QHash<QString, QVariant> values(int index) const override;
};
