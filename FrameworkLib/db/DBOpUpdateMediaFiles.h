#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Rewrites the MediaFiles row behind each item's edit (shared by a master and its
// copies): file type, modification times, content hash, mini hash and size. An item whose
// edit is not in the catalogue changes no row and fails.
class DBOpUpdateMediaFiles : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

    // One statement run once; its item fails when it changed no row.
    static DBQuery::Logic singleUpdateLogic();

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
};
