#include "FrameworkLib/mediapool/LoaderStatements.h"

#include "FrameworkLib/db/TextFolding.h"
#include "FrameworkLib/util/FilePathString.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>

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

const QString attributeValueIdsSql = QStringLiteral("SELECT Id FROM AttributeValues AV WHERE %1");
const QString mediaAttributeEditsSql[2]
    = {QStringLiteral("SELECT E.Id FROM MediaAttribs MA, Media M, Edits E WHERE MA.ValueId IN (SELECT value FROM "
                      "json_each(:valueIds)) AND MA.MediaId = M.Id AND M.MediaFileId = E.MediaFileId GROUP BY E.Id "
                      "HAVING count(DISTINCT MA.ValueId) = :valueCount"),
       QStringLiteral("SELECT E.Id FROM MediaAttribs MA, Media M, Edits E WHERE MA.ValueId IN (SELECT value FROM "
                      "json_each(:valueIds)) AND MA.MediaId = M.Id AND M.MediaFileId = E.MediaFileId GROUP BY E.Id")};
const QString editAttributeEditsSql[2]
    = {QStringLiteral("SELECT EA.EditId FROM EditAttribs EA WHERE EA.ValueId IN (SELECT value FROM "
                      "json_each(:valueIds)) GROUP BY EA.EditId HAVING count(DISTINCT EA.ValueId) = :valueCount"),
       QStringLiteral("SELECT EA.EditId FROM EditAttribs EA WHERE EA.ValueId IN (SELECT value FROM "
                      "json_each(:valueIds)) GROUP BY EA.EditId")};
const QString virtualPathEditsSql[2]
    = {QStringLiteral("SELECT VPE.EditId FROM VirtualPathEdits VPE WHERE VPE.VirtualPathId IN (SELECT value FROM "
                      "json_each(:pathIds)) GROUP BY VPE.EditId"),
       QStringLiteral("SELECT E.Id FROM Edits E WHERE NOT E.Deleted AND E.Id NOT IN ( SELECT VPE.EditId FROM "
                      "VirtualPathEdits VPE WHERE "
                      "VPE.VirtualPathId IN (SELECT value FROM json_each(:pathIds)) )")};
// The LIKE narrows by the path index; the GLOB keeps letter case, as membership in
// memory does (the column ignores case).
const QString virtualPathPrefixIdsSql = QStringLiteral(
    "SELECT VP.Id FROM VirtualPaths VP WHERE VP.Path LIKE :virtualpath ESCAPE '\\' AND VP.Path GLOB :virtualpathGlob");
const QString folderPathEditsSql
    = QStringLiteral("SELECT FE.EditId FROM Folders F, FolderEdits FE WHERE %1 AND F.Id = FE.FolderId");
const QString fullTextEditsSql = QStringLiteral("SELECT ES.EditId FROM EditsSearch ES CROSS JOIN Edits E WHERE "
                                                "EditsSearch MATCH :searchstring AND ES.EditId=E.Id");
const QString editItemsByIdSql = QStringLiteral("SELECT F.Path, ") + kItemColumns
    + QStringLiteral(" FROM FolderEdits FE CROSS JOIN Edits E, Folders F, MediaFiles MF, Media M, RenderParams RP "
                     "WHERE FE.EditId IN (SELECT value FROM json_each(:ids)) AND FE.EditId=E.Id AND "
                     "FE.FolderId=F.Id AND MF.Id=E.MediaFileId AND MF.Id=M.MediaFileId AND E.Id=RP.EditId");
const QString undeletedEditsSql = QStringLiteral("SELECT E.Id FROM Edits E WHERE NOT E.Deleted");
const QString folderIdsPrefixSql = QStringLiteral("SELECT F.Path, F.Id FROM Folders F WHERE ");

namespace {

const QString kInFolders = QStringLiteral("(SELECT value FROM json_each(:scopeFolders))");
const QString kInPaths = QStringLiteral("(SELECT value FROM json_each(:scopePaths))");
const QString kInValues = QStringLiteral("(SELECT value FROM json_each(:valueIds))");
const QString kInSearched = QStringLiteral("(SELECT value FROM json_each(:pathIds))");

// The scope texts are written with their four list markers and filled once.
QString scoped(QString text)
{
    return text.replace(QLatin1String("<F>"), kInFolders)
        .replace(QLatin1String("<P>"), kInPaths)
        .replace(QLatin1String("<V>"), kInValues)
        .replace(QLatin1String("<S>"), kInSearched);
}

} // namespace

const QString scopeEditsSql[4]
    = {scoped(QStringLiteral("SELECT E.Id FROM FolderEdits FE, Edits E WHERE FE.FolderId IN <F> AND E.Id=FE.EditId")),
       scoped(QStringLiteral(
           "SELECT E.Id FROM VirtualPathEdits VPE, Edits E WHERE VPE.VirtualPathId IN <P> AND E.Id=VPE.EditId")),
       scoped(QStringLiteral("SELECT E.Id FROM FolderEdits FE, VirtualPathEdits VPE, Edits E WHERE FE.FolderId IN <F> "
                             "AND E.Id=FE.EditId AND VPE.VirtualPathId IN <P> AND E.Id=VPE.EditId")),
       QStringLiteral("SELECT E.Id FROM Edits E")};
const QString scopeFullTextSql[4]
    = {scoped(QStringLiteral("SELECT ES.EditId FROM EditsSearch ES CROSS JOIN Edits E CROSS JOIN FolderEdits FE WHERE "
                             "EditsSearch MATCH :searchstring AND ES.EditId=E.Id AND E.Id=FE.EditId AND FE.FolderId IN "
                             "<F>")),
       scoped(QStringLiteral("SELECT ES.EditId FROM EditsSearch ES CROSS JOIN Edits E CROSS JOIN VirtualPathEdits VPE "
                             "WHERE EditsSearch MATCH :searchstring AND ES.EditId=E.Id AND E.Id=VPE.EditId AND "
                             "VPE.VirtualPathId IN <P>")),
       scoped(QStringLiteral("SELECT ES.EditId FROM EditsSearch ES CROSS JOIN Edits E CROSS JOIN FolderEdits FE CROSS "
                             "JOIN VirtualPathEdits VPE WHERE EditsSearch MATCH :searchstring AND ES.EditId=E.Id AND "
                             "E.Id=FE.EditId AND FE.FolderId IN <F> AND E.Id=VPE.EditId AND VPE.VirtualPathId IN <P>")),
       fullTextEditsSql};
const QString scopeAttributeSql[4] = {
    scoped(QStringLiteral(
        "SELECT E.Id FROM MediaAttribs MA, Media M, Edits E, FolderEdits FE WHERE MA.ValueId IN <V> AND MA.MediaId = "
        "M.Id AND M.MediaFileId = E.MediaFileId AND E.Id = FE.EditId AND FE.FolderId IN <F> GROUP BY E.Id HAVING "
        "count(DISTINCT MA.ValueId) = :valueCount UNION SELECT EA.EditId FROM EditAttribs EA, FolderEdits FE WHERE "
        "EA.ValueId IN <V> AND EA.EditId = FE.EditId AND FE.FolderId IN <F> GROUP BY EA.EditId HAVING "
        "count(DISTINCT EA.ValueId) = :valueCount")),
    scoped(QStringLiteral(
        "SELECT E.Id FROM MediaAttribs MA, Media M, Edits E, VirtualPathEdits VPE WHERE MA.ValueId IN <V> AND "
        "MA.MediaId = M.Id AND M.MediaFileId = E.MediaFileId AND E.Id = VPE.EditId AND VPE.VirtualPathId IN <P> "
        "GROUP BY E.Id HAVING count(DISTINCT MA.ValueId) = :valueCount UNION SELECT EA.EditId FROM EditAttribs EA, "
        "VirtualPathEdits VPE WHERE EA.ValueId IN <V> AND EA.EditId = VPE.EditId AND VPE.VirtualPathId IN <P> GROUP "
        "BY EA.EditId HAVING count(DISTINCT EA.ValueId) = :valueCount")),
    scoped(QStringLiteral(
        "SELECT E.Id FROM MediaAttribs MA, Media M, Edits E, FolderEdits FE, VirtualPathEdits VPE WHERE MA.ValueId IN "
        "<V> AND MA.MediaId = M.Id AND M.MediaFileId = E.MediaFileId AND E.Id = FE.EditId AND FE.FolderId IN <F> AND "
        "E.Id = VPE.EditId AND VPE.VirtualPathId IN <P> GROUP BY E.Id HAVING count(DISTINCT MA.ValueId) = "
        ":valueCount UNION SELECT EA.EditId FROM EditAttribs EA, FolderEdits FE, VirtualPathEdits VPE WHERE "
        "EA.ValueId IN <V> AND EA.EditId = FE.EditId AND FE.FolderId IN <F> AND EA.EditId = VPE.EditId AND "
        "VPE.VirtualPathId IN <P> GROUP BY EA.EditId HAVING count(DISTINCT EA.ValueId) = :valueCount")),
    scoped(QStringLiteral(
        "SELECT E.Id FROM MediaAttribs MA, Media M, Edits E WHERE MA.ValueId IN <V> AND MA.MediaId = M.Id AND "
        "M.MediaFileId = E.MediaFileId GROUP BY E.Id HAVING count(DISTINCT MA.ValueId) = :valueCount UNION SELECT "
        "EA.EditId FROM EditAttribs EA WHERE EA.ValueId IN <V> GROUP BY EA.EditId HAVING count(DISTINCT EA.ValueId) "
        "= :valueCount"))};
const QString scopeVirtualPathSql[4] = {
    scoped(QStringLiteral("SELECT FE.EditId FROM FolderEdits FE, VirtualPathEdits VPE WHERE FE.FolderId IN <F> AND "
                          "FE.EditId = VPE.EditId AND VPE.VirtualPathId IN <S> GROUP BY FE.EditId")),
    scoped(QStringLiteral("SELECT VPE.EditId FROM VirtualPathEdits VPE WHERE VPE.VirtualPathId IN <P> AND VPE.EditId "
                          "IN ( SELECT VPE.EditId FROM VirtualPathEdits VPE WHERE VPE.VirtualPathId IN <S> GROUP BY "
                          "VPE.EditId)")),
    scoped(QStringLiteral("SELECT FE.EditId FROM FolderEdits FE, VirtualPathEdits VPE WHERE FE.FolderId IN <F> AND "
                          "FE.EditId = VPE.EditId AND VPE.EditId IN (SELECT EditId FROM VirtualPathEdits WHERE "
                          "VirtualPathId IN <P>) AND VPE.VirtualPathId IN <S> GROUP BY FE.EditId")),
    scoped(QStringLiteral("SELECT VPE.EditId FROM VirtualPathEdits VPE WHERE VPE.VirtualPathId IN <S> GROUP BY "
                          "VPE.EditId"))};
const QString columnEditsSql[3]
    = {QStringLiteral("SELECT E.Id FROM MediaFiles MF, Edits E WHERE MF.Id = E.MediaFileId AND ( %1 )"),
       QStringLiteral("SELECT E.Id FROM Media M, Edits E WHERE M.MediaFileId = E.MediaFileId AND ( %1 )"),
       QStringLiteral("SELECT E.Id FROM Edits E WHERE ( %1 )")};

BoundStatement scopeStatement(int statementKind, int scopeKind, const QList<qint64>& folderIds,
                              const QList<qint64>& pathIds)
{
    BoundStatement statement;
    if (statementKind < 0 || statementKind > 3 || scopeKind < 0 || scopeKind > 3)
        return statement;
    const QString* tables[] = {scopeEditsSql, scopeFullTextSql, scopeAttributeSql, scopeVirtualPathSql};
    statement.text = tables[statementKind][scopeKind];
    if (scopeKind == 0 || scopeKind == 2)
        statement.bindings.append(qMakePair(QStringLiteral(":scopeFolders"), QVariant(idArray(folderIds))));
    if (scopeKind == 1 || scopeKind == 2)
        statement.bindings.append(qMakePair(QStringLiteral(":scopePaths"), QVariant(idArray(pathIds))));
    return statement;
}

const QHash<quint32, QPair<int, QString>>& columnAttributeTable()
{
    static const QHash<quint32, QPair<int, QString>> table = {
        {0x65786966, qMakePair(0, QStringLiteral("FileName"))},
        {0x6578696C, qMakePair(1, QStringLiteral("CaptureTime"))},
        {0x6578696E, qMakePair(2, QStringLiteral("EditedCaptureTime"))},
        {0x65786971, qMakePair(2, QStringLiteral("EditTime"))},
    };
    return table;
}

const QHash<quint32, QStringList>& specialSearchTable()
{
    static const QHash<quint32, QStringList> table = {
        {0x6578696E,
         {QStringLiteral("SELECT E.Id FROM Edits E, Media M WHERE E.MediaFileId = M.MediaFileId AND ( ( %1 ) OR ( "
                         "E.EditedCaptureTime IS NULL AND ( %2 ) ) )")}},
        {0x65786996,
         {QStringLiteral("SELECT E.Id FROM Edits E WHERE Master!=Id"),
          QStringLiteral("SELECT E.Id FROM Edits E WHERE Master=Id")}},
        {0x65786997,
         {QStringLiteral("SELECT E.Id FROM Edits E WHERE E.HasEdits"),
          QStringLiteral("SELECT E.Id FROM Edits E WHERE NOT E.HasEdits")}},
        {0x65786999, {QString()}},
        {0x65786998,
         {QStringLiteral("SELECT E.Id FROM Edits E WHERE UncroppedWidth-Width > 0 UNION SELECT E.Id FROM Edits E "
                         "WHERE UncroppedHeight-Height > 0"),
          QStringLiteral("SELECT E.Id FROM Edits E WHERE UncroppedWidth-Width = 0 INTERSECT SELECT E.Id FROM Edits E "
                         "WHERE UncroppedHeight-Height = 0")}},
    };
    return table;
}

QString comparisonOperator(int code, bool like)
{
    switch (code) {
    case 1: return like ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" != ");
    case 2: return QStringLiteral(" < ");
    case 3: return QStringLiteral(" <= ");
    case 4: return QStringLiteral(" > ");
    case 5: return QStringLiteral(" >= ");
    default: return like ? QStringLiteral(" LIKE ") : QStringLiteral(" = ");
    }
}

QString stringOperator(int mode)
{
    return mode == 1 || mode == 3 ? QStringLiteral(" NOT LIKE ") : QStringLiteral(" LIKE ");
}

namespace {

// A LIKE of both sides case-folded: SQLite's LIKE alone folds ASCII letters only, where
// the in-memory match folds every letter.
QString foldedLike(const QString& column, const QString& op, const QString& param)
{
    const QString fold = QLatin1String(TextFolding::kFunctionName);
    return fold + QLatin1Char('(') + column + QLatin1Char(')') + op + fold + QLatin1Char('(') + param
        + QStringLiteral(") ESCAPE '\\'");
}

// GLOB keeps letter case, every letter, as a case-sensitive match in memory does.
QString exactMatch(const QString& column, int mode, const QString& param)
{
    return column + (mode == 1 || mode == 3 ? QStringLiteral(" NOT GLOB ") : QStringLiteral(" GLOB ")) + param;
}

} // namespace

QString globPattern(const QString& text, int mode)
{
    const QString escaped = escapeGlob(text);
    switch (mode) {
    case 2:
    case 3: return QLatin1Char('*') + escaped + QLatin1Char('*');
    case 4: return escaped + QLatin1Char('*');
    case 5: return QLatin1Char('*') + escaped;
    default: return escaped;
    }
}

QString stringPattern(const QString& text, int mode)
{
    const QString escaped = escapeLike(text);
    switch (mode) {
    case 2:
    case 3: return QLatin1Char('%') + escaped + QLatin1Char('%');
    case 4: return escaped + QLatin1Char('%');
    case 5: return QLatin1Char('%') + escaped;
    default: return escaped;
    }
}

QVariant storedValue(const QVariant& value)
{
    switch (int(value.type())) {
    case QMetaType::QDateTime: return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    case QMetaType::Float: return double(value.toFloat());
    default: return value;
    }
}

namespace {

bool isInteger(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

qint64 attributeIdOf(quint32 property)
{
    return qint64(property) - qint64(0x6578697D);
}

} // namespace

BoundClause attributeCondition(int index, quint32 property, const QVariant& value, int code)
{
    BoundClause condition;
    const qint64 attribute = attributeIdOf(property);
    if (attribute < 1 || attribute > 22)
        return condition;
    const QString attrib = QStringLiteral(":attrib%1").arg(index);
    const QString param = QStringLiteral(":value%1").arg(index);
    const int type = int(value.userType());
    const QString head = QStringLiteral("(AttribId = ") + attrib;
    if (isInteger(type)) {
        condition.text
            = head + QStringLiteral(" AND IntValue") + comparisonOperator(code, false) + param + QLatin1Char(')');
        condition.bindings << qMakePair(param, value);
    } else if (type == QMetaType::Float || type == QMetaType::Double) {
        // A float widened to double is not the stored double ('2.8' as a float is
        // 2.799999952...): values within the tolerance count as equal.
        const double v = value.toDouble();
        const double tolerance = std::abs(v) * kFloatTolerance;
        if (!std::isfinite(v))
            return condition;
        if (code == 0 || code == 1) {
            const QString upper = QStringLiteral(":upper%1").arg(index);
            condition.text = head
                + (code == 0 ? QStringLiteral(" AND FloatValue BETWEEN ")
                             : QStringLiteral(" AND NOT (FloatValue BETWEEN "))
                + param + QStringLiteral(" AND ") + upper + (code == 0 ? QString() : QStringLiteral(")"))
                + QLatin1Char(')');
            condition.bindings << qMakePair(param, QVariant(v - tolerance))
                               << qMakePair(upper, QVariant(v + tolerance));
        } else {
            // Strict comparisons leave out the values that count as equal; the others take them in.
            const double bound = (code == 2 || code == 5) ? v - tolerance : v + tolerance;
            condition.text
                = head + QStringLiteral(" AND FloatValue") + comparisonOperator(code, false) + param + QLatin1Char(')');
            condition.bindings << qMakePair(param, QVariant(bound));
        }
    } else if (type == QMetaType::QString) {
        // A plain text value is the exact text, letter case included, as in memory.
        condition.text
            = head + QStringLiteral(" AND StrValue") + comparisonOperator(code, false) + param + QLatin1Char(')');
        condition.bindings << qMakePair(param, value);
    } else {
        return condition;
    }
    condition.bindings.prepend(qMakePair(attrib, QVariant(attribute)));
    return condition;
}

BoundClause stringAttributeCondition(int index, quint32 property, const QString& text, int mode, bool caseSensitive)
{
    BoundClause condition;
    const qint64 attribute = attributeIdOf(property);
    if (mode < 0 || mode > 5 || attribute < 1 || attribute > 22)
        return condition;
    const QString attrib = QStringLiteral(":attrib%1").arg(index);
    const QString param = QStringLiteral(":value%1").arg(index);
    const QString column = QStringLiteral("StrValue");
    condition.text = QStringLiteral("(AttribId = ") + attrib + QStringLiteral(" AND ")
        + (caseSensitive ? exactMatch(column, mode, param) : foldedLike(column, stringOperator(mode), param))
        + QLatin1Char(')');
    condition.bindings << qMakePair(attrib, QVariant(attribute))
                       << qMakePair(param,
                                    QVariant(caseSensitive ? globPattern(text, mode) : stringPattern(text, mode)));
    return condition;
}

BoundClause simpleColumnCondition(const QString& column, const QVariant& value, int code, int& counter)
{
    BoundClause condition;
    const QString param = QStringLiteral(":value%1").arg(counter++);
    condition.text = column + comparisonOperator(code, false) + param;
    condition.bindings << qMakePair(param, storedValue(value));
    return condition;
}

BoundClause stringColumnCondition(const QString& column, const QString& text, int mode, int& counter,
                                  bool caseSensitive)
{
    if (mode < 1 || mode > 5)
        mode = 0;
    BoundClause condition;
    const QString param = QStringLiteral(":value%1").arg(counter++);
    if (caseSensitive) {
        condition.text = exactMatch(column, mode, param);
        condition.bindings << qMakePair(param, QVariant(globPattern(text, mode)));
    } else {
        condition.text = foldedLike(column, stringOperator(mode), param);
        condition.bindings << qMakePair(param, QVariant(stringPattern(text, mode)));
    }
    return condition;
}

BoundClause rangeColumnCondition(const QString& column, const QVariant& min, bool hasMin, bool includeMin,
                                 const QVariant& max, bool hasMax, bool includeMax, int& counter)
{
    BoundClause condition;
    QStringList parts;
    if (hasMin) {
        const QString param = QStringLiteral(":value%1").arg(counter++);
        parts << column + comparisonOperator(includeMin ? 5 : 4, false) + param;
        condition.bindings << qMakePair(param, storedValue(min));
    }
    if (hasMax) {
        const QString param = QStringLiteral(":value%1").arg(counter++);
        parts << column + comparisonOperator(includeMax ? 3 : 2, false) + param;
        condition.bindings << qMakePair(param, storedValue(max));
    }
    if (parts.size() == 2)
        condition.text = QStringLiteral("( ") + parts[0] + QStringLiteral(" AND ") + parts[1] + QStringLiteral(" )");
    else if (parts.size() == 1)
        condition.text = parts[0];
    return condition;
}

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

QString escapeGlob(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // A one-character class matches the character itself; "]" outside a class is plain.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
            escaped += QLatin1Char('[');
            escaped += c;
            escaped += QLatin1Char(']');
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString globPrefixPattern(const QString& text)
{
    return escapeGlob(text) + QLatin1Char('*');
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
            term = foldedLike(QStringLiteral("F.Path"), stringOperator(kind), name);
            value = QLatin1Char('%') + escapeLike(path) + QLatin1Char('%');
            break;
        case 4:
            term = foldedLike(QStringLiteral("F.Path"), stringOperator(kind), name);
            value = likePrefixPattern(path);
            break;
        default:
            term = foldedLike(QStringLiteral("F.Path"), stringOperator(kind), name);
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
