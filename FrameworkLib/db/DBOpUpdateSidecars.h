#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Rewrites only the sidecar modification time of the MediaFiles row behind each item's
// edit; an item whose edit is not in the catalogue fails.
class DBOpUpdateSidecars : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
};
