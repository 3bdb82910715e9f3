#include "FrameworkLib/db/DBOpUpdateMediaFiles.h"

#include "FrameworkLib/db/DBItemValues.h"

#include <QSqlQuery>

DBQuery::Logic DBOpUpdateMediaFiles::singleUpdateLogic()
{
    return [](BasicQueryGroup& group, int last, QHash<QString, QVariant>& values) {
        if (last < 0) {
            bindValues(group.queries[0], values);
            return 0;
        }
        // No row changed: the edit is not in the catalogue, and saying saved would lose it.
        return group.queries[0].numRowsAffected() > 0 ? 1 : DBItemValues::kFailStep;
    };
}

QStringList DBOpUpdateMediaFiles::queryStatements() const
{
    static const QStringList statements{QStringLiteral(
        "UPDATE MediaFiles SET FileType = :filetype, LastModified = :lastmodified, SidecarLastModified = "
        ":sidecarlastmodified, Hash = :hash, MiniHash = :minihash, FileSize = :filesize WHERE Id = (SELECT "
        "MediaFileId FROM Edits E WHERE Id = :id)")};
    return statements;
}

DBQuery::Logic DBOpUpdateMediaFiles::queryLogic() const
{
    return singleUpdateLogic();
}

QHash<QString, QVariant> DBOpUpdateMediaFiles::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    DBItemValues::putId(item, values);
    DBItemValues::putFile(item, values);
    values.remove(QStringLiteral(":filename")); // the name changes only with a move
    return values;
}
