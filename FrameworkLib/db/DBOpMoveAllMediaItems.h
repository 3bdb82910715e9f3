#pragma once

#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/util/FolderString.h"

#include <QHash>
#include <QStringList>
#include <QVector>

// Writes folders moved or renamed on disk, pair by pair (from[i] becomes to[i]): the
// destination row is found by exact path or added, every folder link of the source moves
// to it, the full-text path words of every edit it then holds become the destination's,
// and the source row goes. A pair whose destination lookup finds the source's own row
// only rewrites that row's path, so no link is lost to the cascade. A source the catalogue
// does not hold changes nothing. Both lists are brought to the catalogue's folder form
// ("/" separators, one final "/").
class DBOpMoveAllMediaItems : public DBOp
{
    Q_OBJECT
public:
    DBOpMoveAllMediaItems(const QVector<FolderString>& from, const QVector<FolderString>& to,
                          QObject* parent = nullptr);

    void buildDBQuery() override;
    // The folders as given; the media items pool reads them when the operation starts.
    const QVector<FolderString>& from() const { return from_; }
    const QVector<FolderString>& to() const { return to_; }

private:
    enum QueryEnd
    {
        Committed,
        NotKept,
        Dropped
    };
    void onQueryEnded(int pair, QueryEnd how);

    QVector<FolderString> from_;
    QVector<FolderString> to_;
    QHash<int, bool> pending_;
    bool anyFailed_ = false;
    bool anyCanceled_ = false;
};
