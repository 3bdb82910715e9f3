#pragma once

#include "FrameworkLib/db/DBOp.h"

#include <QHash>
#include <QList>
#include <QStringList>

// Marks deleted every edit linked to the folders of the given items, edits of items not
// in the list included; folder rows and links stay. One query per distinct folder, keyed,
// looked up and bound by the catalogue's folder form ("/" separators, one final "/"),
// compared exactly: /p/a/ and /p/A/ are two folders.
class DBOpDeleteFolders : public DBOp
{
    Q_OBJECT
public:
    explicit DBOpDeleteFolders(const QList<MediaItem>& items, QObject* parent = nullptr);

    void buildDBQuery() override;
    QList<MediaItem> mediaItems() const override;
    QList<MediaItem> commitedMediaItems() const override;
    QList<MediaItem> failedMediaItems() const override;
    // The distinct folders in catalogue form, in the order of the items.
    const QStringList& folders() const { return folders_; }

private:
    enum QueryEnd
    {
        Committed,
        NotKept,
        Dropped
    };
    void onQueryEnded(const QString& folder, QueryEnd how);
    QList<MediaItem> itemsIn(const QStringList& folders) const;

    QList<MediaItem> items_;
    QStringList folders_;
    QHash<QString, bool> pending_;
    QStringList committed_;
    QStringList failed_;
    bool anyCanceled_ = false;
};
