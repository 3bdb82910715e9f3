#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Writes the move or rename of each item's file: its folder (looked up by exact path, and
// added when the catalogue has none), its name and modification time. Every edit of the
// file follows it, the master and all virtual copies: their folder links and the path and
// name words of their full-text rows. An item whose file or edit is not in the catalogue
// fails, and nothing of its query stays (not even a folder row it added).
class DBOpMoveMediaItems : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    // An id provider of its own: moving needs no ids.
    explicit DBOpMoveMediaItems(const QList<MediaItem>& items, QObject* parent = nullptr);

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
};
