#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Writes saved edits back: render parameters and history, the full-text row's attribute
// and virtual-path words, the edit row, and the edit's attribute and virtual-path links,
// replaced wholesale. Each item's update is whole or absent: an edit that is not in the
// catalogue, or a failing insert, fails the item and leaves its rows as they were.
class DBOpUpdateEdits : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
    bool linksVirtualPaths() const override { return true; }
};
