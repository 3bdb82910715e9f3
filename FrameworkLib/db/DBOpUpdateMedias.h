#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Writes the media side of items back: the Media row of the item's file (shared by a
// master and its copies) with its attribute links, replaced wholesale, and the attribute
// words of the item's own full-text row. An item whose edit or media row is not in the
// catalogue fails and writes nothing.
class DBOpUpdateMedias : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
};
