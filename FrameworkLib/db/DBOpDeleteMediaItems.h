#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Deletes media items from the catalogue, one query per item, in one of three modes:
// 0 writes the item's deleted flag into its edit, 1 removes the edit row (with its virtual
// copies, by cascade), 2 purges the file row (every edit of the file, its media row, by
// cascade). Removing and purging also delete the full-text rows of every edit that goes,
// in the same query and before the cascade, which cannot reach them. An item whose edit is
// gone already deletes nothing and still succeeds.
class DBOpDeleteMediaItems : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    enum Mode
    {
        MarkDeleted = 0,
        Remove = 1,
        Purge = 2
    };

    // An id provider of its own: deleting needs no ids.
    explicit DBOpDeleteMediaItems(const QList<MediaItem>& items, int mode = MarkDeleted, QObject* parent = nullptr);

    int mode() const { return mode_; }
    // Set before buildDBQuery. Any other value than the three modes writes nothing.
    void setMode(int mode) { mode_ = mode; }

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;

private:
    int mode_;
};
