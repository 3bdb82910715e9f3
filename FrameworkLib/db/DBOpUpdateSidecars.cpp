#include "FrameworkLib/db/DBOpUpdateSidecars.h"

#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/db/DBOpUpdateMediaFiles.h"

QStringList DBOpUpdateSidecars::queryStatements() const
{
    static const QStringList statements{
        QStringLiteral("UPDATE MediaFiles SET SidecarLastModified = :sidecarlastmodified WHERE Id = (SELECT "
                       "MediaFileId FROM Edits E WHERE Id = :id)")};
    return statements;
}

DBQuery::Logic DBOpUpdateSidecars::queryLogic() const
{
    return DBOpUpdateMediaFiles::singleUpdateLogic();
}

QHash<QString, QVariant> DBOpUpdateSidecars::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    DBItemValues::putId(item, values);
    DBItemValues::putSidecar(item, values);
    return values;
}
