#include "FrameworkLib/mediapool/LoaderStatements.h"

#include "FrameworkLib/util/FilePathString.h"

#include <QSqlQuery>

namespace LoaderSql {

namespace {

// The 27 item columns the item reader takes, in its order.
const QString kItemColumns = QStringLiteral(
    "E.Id, MF.FileName, MF.FileType, MF.LastModified, MF.Hash, MF.SidecarLastModified, MF.FileSize, M.CaptureTime, "
    "M.WhiteX, M.WhiteY, M.FocusDistance, M.Brightness, E.Deleted, E.Master, E.VirtualFileId, E.Validity, "
    "E.EditedCaptureTime, E.EditTime, RP.Value, RP.History, E.UncroppedWidth, E.UncroppedHeight, E.Width, E.Height, "
    "M.CachedAttributes, E.CachedAttributes, E.CachedVirtualPaths");

} // namespace

const QString hashCountsSql = QStringLiteral("SELECT MiniHash, count(*) FROM MediaFiles GROUP BY MiniHash");
const QString subfolderPathsSql
    = QStringLiteral("SELECT DISTINCT F.Path FROM Folders F, FolderEdits FE, Edits E WHERE F.Path >= :path AND "
                     "F.Path < :pathEnd AND F.Id = FE.FolderId AND FE.EditId = E.Id AND NOT E.Deleted");
const QString mediaFilesByHashSql = QStringLiteral(
    "SELECT MF.FileName, F.Path, MF.FileType, MF.LastModified, MF.SidecarLastModified, MF.FileSize FROM MediaFiles "
    "MF, Edits E, FolderEdits FE, Folders F WHERE MF.Hash = :hash AND MF.Id = E.MediaFileId AND E.Id = FE.EditId AND "
    "FE.FolderId=F.Id");
const QString folderIdsSql = QStringLiteral("SELECT F.Path, F.Id FROM Folders F WHERE %1");
const QString folderPathEqualSql = QStringLiteral("F.Path = :path");
const QString folderSubtreeSql = QStringLiteral("F.Path >= :path AND F.Path < :pathEnd");
const QString folderItemsSql = QStringLiteral("SELECT ") + kItemColumns
    + QStringLiteral(" FROM FolderEdits FE CROSS JOIN Edits E, MediaFiles MF, Media M, RenderParams RP WHERE "
                     "FE.FolderId = :folderId AND FE.EditId=E.Id AND MF.Id=E.MediaFileId AND MF.Id=M.MediaFileId "
                     "AND E.Id=RP.EditId");
const QString virtualPathIdsSql = QStringLiteral("SELECT VP.Path, VP.Id FROM VirtualPaths VP WHERE VP.Path %1 "
                                                 ":virtualpath %2");
const QString virtualPathItemsSql = QStringLiteral("SELECT F.Path, ") + kItemColumns
    + QStringLiteral(" FROM VirtualPathEdits VPE CROSS JOIN Edits E, FolderEdits FE, Folders F, MediaFiles MF, "
                     "Media M, RenderParams RP WHERE VPE.VirtualPathId = :virtualPathId AND VPE.EditId=E.Id AND "
                     "E.Id = FE.EditId AND FE.FolderId = F.Id AND MF.Id=E.MediaFileId AND MF.Id=M.MediaFileId AND "
                     "E.Id=RP.EditId");

void BoundClause::bindTo(QSqlQuery& query) const
{
    for (const auto& binding : bindings)
        query.bindValue(binding.first, binding.second);
}

QString escapeLike(const QString& text)
{
    QString escaped = text;
    // Backslashes first, so that the escapes added for "_" and "%" are not doubled.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    return escaped;
}

QString likePrefixPattern(const QString& text)
{
    return escapeLike(text) + QLatin1Char('%');
}

QString subtreeEnd(const QString& folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        return QString();
    return folder.left(folder.size() - 1) + QLatin1Char('0');
}

QString folderPathQuery(bool recursive)
{
    return folderIdsSql.arg(recursive ? folderSubtreeSql : folderPathEqualSql);
}

BoundClause folderPathsClause(const QStringList& paths, int mode, int kind, const QString& paramPrefix)
{
    BoundClause clause;
    if (paths.isEmpty() || kind < 0 || kind > 5)
        return clause;
    QStringList terms;
    for (const QString& path : paths) {
        const QString name = QStringLiteral(":%1%2").arg(paramPrefix).arg(clause.bindings.size());
        QString value;
        QString term;
        switch (kind) {
        case 0:
            term = QStringLiteral("F.Path = %1").arg(name);
            value = path;
            break;
        case 1:
            term = QStringLiteral("F.Path <> %1").arg(name);
            value = path;
            break;
        case 2:
        case 3:
            term = QStringLiteral("F.Path %1 %2 ESCAPE '\\'")
                       .arg(kind == 2 ? QStringLiteral("LIKE") : QStringLiteral("NOT LIKE"), name);
            value = QLatin1Char('%') + escapeLike(path) + QLatin1Char('%');
            break;
        case 4:
            term = QStringLiteral("F.Path LIKE %1 ESCAPE '\\'").arg(name);
            value = likePrefixPattern(path);
            break;
        default:
            term = QStringLiteral("F.Path LIKE %1 ESCAPE '\\'").arg(name);
            value = QLatin1Char('%') + escapeLike(withTrailingSlash(path));
            break;
        }
        terms << term;
        clause.bindings.append(qMakePair(name, QVariant(value)));
    }
    const QString joiner = mode == 0 ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    clause.text = QStringLiteral("( ") + terms.join(joiner) + QStringLiteral(" )");
    if (mode == 2)
        clause.text = QStringLiteral("( NOT ") + clause.text + QStringLiteral(" )");
    return clause;
}

QString idList(const QList<qint64>& ids, const QString& separator)
{
    if (ids.isEmpty())
        return QString();
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(separator);
}

QString idArray(const QList<qint64>& ids)
{
    return QLatin1Char('[') + idList(ids, QStringLiteral(",")) + QLatin1Char(']');
}

QString folderItemsStatement()
{
    return folderItemsSql;
}

} // namespace LoaderSql
