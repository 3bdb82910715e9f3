#include "FrameworkLib/db/DBOpMoveMediaItems.h"

#include "FrameworkLib/db/DBItemValues.h"
#include "FrameworkLib/db/DBUtil.h"

#include <QSqlQuery>

namespace {

enum Statement
{
    FolderLookup,
    FolderInsert,
    MoveLinks,
    RenameFile,
    RewriteSearchRows,
    StatementCount
};

const QString kFolderId = QStringLiteral(":folderid");

int run(BasicQueryGroup& group, int statement, const QHash<QString, QVariant>& values)
{
    DBOpMultiUpdate::bindValues(group.queries[statement], values);
    return statement;
}

int step(BasicQueryGroup& group, int last, QHash<QString, QVariant>& values)
{
    qint64 id = 0;
    switch (last) {
    case -1: return run(group, FolderLookup, values);
    case FolderLookup:
        if (!DBItemValues::firstId(group.queries[FolderLookup], id))
            return run(group, FolderInsert, values);
        group.queries[FolderLookup].finish();
        values.insert(kFolderId, id);
        return run(group, MoveLinks, values);
    case FolderInsert: {
        bool ok = false;
        const QVariant inserted = group.queries[FolderInsert].lastInsertId();
        id = inserted.toLongLong(&ok);
        if (!inserted.isValid() || !ok)
            return DBItemValues::kFailStep;
        values.insert(kFolderId, id);
        return run(group, MoveLinks, values);
    }
    case MoveLinks:
        // Nothing linked: the edit is not in the catalogue, and the move would be lost.
        if (group.queries[MoveLinks].numRowsAffected() <= 0)
            return DBItemValues::kFailStep;
        return run(group, RenameFile, values);
    case RenameFile:
        if (group.queries[RenameFile].numRowsAffected() <= 0)
            return DBItemValues::kFailStep;
        return run(group, RewriteSearchRows, values);
    default: return StatementCount;
    }
}

} // namespace

DBOpMoveMediaItems::DBOpMoveMediaItems(const QList<MediaItem>& items, QObject* parent) : DBOpMultiUpdate(items, parent)
{}

QStringList DBOpMoveMediaItems::queryStatements() const
{
    // A move is a move of the file: every edit made from it goes with it.
    static const QStringList statements{
        QStringLiteral("SELECT F.Id FROM Folders F WHERE F.Path = :path"),
        QStringLiteral("INSERT INTO Folders(Path) values(:path)"),
        QStringLiteral("UPDATE FolderEdits SET FolderId = :folderid WHERE EditId IN (SELECT E.Id FROM Edits E WHERE "
                       "E.MediaFileId = (SELECT MediaFileId FROM Edits WHERE Id = :id))"),
        QStringLiteral("UPDATE MediaFiles SET FileName = :filename, LastModified = :lastmodified WHERE Id = (SELECT "
                       "MediaFileId FROM Edits E WHERE Id = :id)"),
        QStringLiteral(
            "UPDATE EditsSearch SET Path = :searchpath, FileName = :searchfilename WHERE rowid IN (SELECT "
            "E.SearchId FROM Edits E WHERE E.MediaFileId = (SELECT MediaFileId FROM Edits WHERE Id = :id))")};
    return statements;
}

DBQuery::Logic DBOpMoveMediaItems::queryLogic() const
{
    return &step;
}

QHash<QString, QVariant> DBOpMoveMediaItems::queryValues(const MediaItem& item)
{
    QHash<QString, QVariant> values;
    const MediaFile& file = item.mediaFile();
    values.insert(QStringLiteral(":id"), item.id().toString());
    values.insert(QStringLiteral(":path"), DBUtil::catalogueFolderPath(file.folder().toString()));
    values.insert(QStringLiteral(":filename"), file.info().path.fileName);
    values.insert(QStringLiteral(":lastmodified"), DBUtil::utcValue(file.lastModified()));
    // The path and name words, as the full-text row of an added item holds them.
    DBItemValues::Values words;
    DBItemValues::putSearchTexts(item, words, true);
    values.insert(QStringLiteral(":searchpath"), words.value(QStringLiteral(":searchpath")));
    values.insert(QStringLiteral(":searchfilename"), words.value(QStringLiteral(":searchfilename")));
    return values;
}
