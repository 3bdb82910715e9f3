#pragma once

#include "FrameworkLib/db/DBOpMultiUpdate.h"

// Stores new media items: photos found in a folder and virtual copies made from them. One
// query per item finds or makes the folder row, makes the file and media rows of a master
// (a copy shares its master's), then the full-text row, edit row, folder link, render
// parameters, attribute values and links and the virtual-path links, raising the main
// file's id counters past the ids it writes. An item is stored whole or not at all: a
// failing statement, or a copy whose master's edit row is missing, leaves nothing.
class DBOpAddMediaItems : public DBOpMultiUpdate
{
    Q_OBJECT
public:
    // The items are stored masters first.
    DBOpAddMediaItems(const DBIdProvider& ids, const QList<MediaItem>& items, QObject* parent = nullptr);

    // The masters in their order, then the virtual copies in theirs.
    static QList<MediaItem> mastersFirst(const QList<MediaItem>& items);

protected:
    QStringList queryStatements() const override;
    DBQuery::Logic queryLogic() const override;
    QHash<QString, QVariant> queryValues(const MediaItem& item) override;
    bool linksVirtualPaths() const override { return true; }
};
