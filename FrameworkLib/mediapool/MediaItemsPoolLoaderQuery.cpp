#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/util/FilePathString.h"

#include <QSqlQuery>
#include <QSqlRecord>

// The smart-collection load and the pool's scoped searches: both split their criteria
// into the loader's search families and combine what those find.

namespace {

using SearchOutcome = MediaItemsPoolLoader::SearchOutcome;
using PropertyConditions = MediaItemsPoolLoader::PropertyConditions;

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The splitters' tables, fixed; built once on first use.
const QSet<int>& mediaAttributeIds()
{
    static const QSet<int> ids = {0x65786981, 0x65786989, 0x6578698A, 0x6578698B, 0x6578698C, 0x6578698D, 0x6578698E,
                                  0x6578698F, 0x65786990, 0x65786991, 0x65786992, 0x6578699C, 0x65786993, 0x6578699D};
    return ids;
}

const QSet<int>& editAttributeIds()
{
    static const QSet<int> ids = {0x6578697E, 0x6578697F, 0x65786980, 0x65786982, 0x65786983,
                                  0x65786984, 0x65786985, 0x65786986, 0x65786987, 0x65786988};
    return ids;
}

template <class Pred> PropertyConditions takeWhere(PropertyConditions& conditions, Pred pred)
{
    PropertyConditions taken;
    for (auto it = conditions.begin(); it != conditions.end();) {
        if (pred(quint32(it->first))) {
            taken.append(*it);
            it = conditions.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// The folder rows of a folder statement: folder id to folder path.
std::function<void(const QSqlRecord&)> folderRows(QHash<qint64, QString>& folders)
{
    return [&folders](const QSqlRecord& record) {
        if (record.count() == 2)
            folders.insert(record.value(1).toLongLong(), withTrailingSlash(record.value(0).toString()));
    };
}

QList<qint64> sortedKeys(const QList<qint64>& keys)
{
    QList<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// What every scoped search takes out of its request: copies of the parsed text and the
// virtual paths, and the folder fragments (the MPR_Path value) apart from the other
// properties.
struct ScopedCriteria
{
    QStringList tokens;
    QStringList exactTokens;
    SearchTextParser::Properties properties;
    QStringList pathCriterion;
    QSet<VirtualPath> virtualPaths;

    explicit ScopedCriteria(const SearchCriteria& criteria)
        : tokens(criteria.text.tokens()), exactTokens(criteria.text.exactTokens()),
          properties(criteria.text.properties()), virtualPaths(criteria.virtualPaths)
    {
        // The text parser gives its fragments as a string set; a stored query, as paths.
        const SearchValue path = properties.take(MediaItemPropertyID::MPR_Path);
        if (const SVDPaths* paths = path.as<SVDPaths>())
            pathCriterion = paths->pathList;
        else if (const SVDStringSet* fragments = path.as<SVDStringSet>())
            pathCriterion = fragments->strings;
    }

    // Every fragment must be part of the folder's path, ignoring case as typed text does.
    LoaderSql::BoundClause folderClause() const { return LoaderSql::folderPathsClause(pathCriterion, 0, 2); }

    QString fullText() const { return DBUtil::ftsMatchString(tokens, 0) + DBUtil::ftsMatchString(exactTokens, 1); }
};

} // namespace

PropertyConditions takeMediaAttributeConditions(PropertyConditions& conditions)
{
    const QSet<int>& ids = mediaAttributeIds();
    return takeWhere(conditions, [&](quint32 id) { return ids.contains(int(id)); });
}

PropertyConditions takeEditAttributeConditions(PropertyConditions& conditions)
{
    const QSet<int>& ids = editAttributeIds();
    return takeWhere(conditions, [&](quint32 id) { return ids.contains(int(id)); });
}

bool loadInBatches(const QList<QUuid>& ids, const std::function<bool(const QList<QVariant>&)>& loadBatch)
{
    QList<QVariant> batch;
    for (const QUuid& id : ids) {
        batch.append(id.toString());
        if (batch.size() == kItemBatchSize) {
            if (!loadBatch(batch))
                return false;
            batch.clear();
        }
    }
    return batch.isEmpty() || loadBatch(batch);
}

// ---------------------------------------------------------------------------------------
// Smart collections

SearchOutcome MediaItemsPoolLoader::searchQueryConditions(DBThread& thread, PropertyConditions conditions,
                                                          int matchMode) const
{
    const bool matchAll = matchMode == 1;
    const auto& special = LoaderSql::specialSearchTable();
    const auto& columns = LoaderSql::columnAttributeTable();
    const quint32 pathId = quint32(MediaItemPropertyID::MPR_Path);
    const quint32 fullTextId = quint32(MediaItemPropertyID::MPR_AnySearchableText);
    const quint32 allPaths = quint32(MediaItemPropertyID::MPR_VirtualPaths);
    const quint32 keywordPaths = quint32(MediaItemPropertyID::MPR_KeywordPaths);
    const quint32 collectionPaths = quint32(MediaItemPropertyID::MPR_CollectionPaths);

    const PropertyConditions folderGroup = takeWhere(conditions, [&](quint32 id) { return id == pathId; });
    const PropertyConditions fullTextGroup = takeWhere(conditions, [&](quint32 id) { return id == fullTextId; });
    const PropertyConditions specialGroup = takeWhere(conditions, [&](quint32 id) { return special.contains(id); });
    const PropertyConditions columnGroup = takeWhere(conditions, [&](quint32 id) { return columns.contains(id); });
    const PropertyConditions pathGroup = takeWhere(
        conditions, [&](quint32 id) { return id == allPaths || id == keywordPaths || id == collectionPaths; });
    const PropertyConditions mediaGroup = takeMediaAttributeConditions(conditions);
    const PropertyConditions editGroup = takeEditAttributeConditions(conditions);

    // Any and none need every condition's set; all ends at the first empty one.
    QList<QSet<QUuid>> partials;
    bool keepGoing = true;
    bool stopped = false;
    const auto record = [&](const SearchOutcome& found) {
        if (!found.ok) {
            keepGoing = false;
            return false;
        }
        if (!found.ids.isEmpty())
            partials.append(found.ids);
        else if (matchAll) {
            keepGoing = false;
            stopped = true;
        }
        return true;
    };

    if (!folderGroup.isEmpty() && !record(searchFolders(thread, LoaderSql::folderPathEditsSql, folderGroup, matchAll)))
        return {{}, false};
    for (const auto& condition : pathGroup) {
        if (!keepGoing)
            break;
        const quint32 id = quint32(condition.first);
        SearchOutcome found;
        if (const SVDBool* flag = condition.second.as<SVDBool>()) {
            if (id == keywordPaths) {
                // True: filed under no keyword; false: under at least one.
                const QSet<VirtualPath> root = {VirtualPath(QStringLiteral("kywd:||"))};
                found = searchVirtualPaths(thread, {LoaderSql::virtualPathEditsSql[flag->value ? 1 : 0], {}}, root,
                                           flag->value ? MatchNone : MatchAll);
            }
        } else if (const SVDVirtualPaths* paths = condition.second.as<SVDVirtualPaths>()) {
            const int mode = int(paths->setMode);
            found = searchVirtualPaths(thread, {LoaderSql::virtualPathEditsSql[mode == 2 ? 1 : 0], {}},
                                       paths->paths.toSet(),
                                       mode == 1       ? MatchAny
                                           : mode == 2 ? MatchNone
                                                       : MatchAll);
        } else {
            continue;
        }
        if (!record(found))
            return {{}, false};
    }
    if (keepGoing && !specialGroup.isEmpty() && !record(searchCustomAttributes(thread, specialGroup, matchAll)))
        return {{}, false};
    if (keepGoing && !columnGroup.isEmpty() && !record(searchColumnAttributes(thread, columnGroup, matchAll)))
        return {{}, false};
    if (keepGoing && !mediaGroup.isEmpty()
        && !record(
            searchAttributes(thread, {LoaderSql::mediaAttributeEditsSql[matchAll ? 0 : 1], {}}, mediaGroup, matchAll)))
        return {{}, false};
    if (keepGoing && !editGroup.isEmpty()
        && !record(
            searchAttributes(thread, {LoaderSql::editAttributeEditsSql[matchAll ? 0 : 1], {}}, editGroup, matchAll)))
        return {{}, false};
    if (keepGoing && !fullTextGroup.isEmpty()) {
        QSet<QUuid> accumulated;
        bool first = true;
        for (const auto& condition : fullTextGroup) {
            const SVDFullText* words = condition.second.as<SVDFullText>();
            if (!words)
                continue;
            const SearchOutcome found
                = searchFts(thread, {LoaderSql::fullTextEditsSql, {}}, DBUtil::ftsMatchString(words->tokens, 0));
            if (!found.ok)
                return {{}, false};
            if (!matchAll) {
                accumulated.unite(found.ids);
                continue;
            }
            if (first)
                accumulated = found.ids;
            else
                accumulated.intersect(found.ids);
            first = false;
            if (accumulated.isEmpty()) {
                stopped = true;
                break;
            }
        }
        if (!stopped)
            partials.append(accumulated);
    }

    SearchOutcome outcome;
    if (stopped || partials.isEmpty()) {
        if (matchMode != 2)
            return outcome;
    }
    if (matchMode == 1) {
        outcome.ids = partials.takeFirst();
        for (const QSet<QUuid>& partial : qAsConst(partials))
            outcome.ids.intersect(partial);
        return outcome;
    }
    QSet<QUuid> united;
    for (const QSet<QUuid>& partial : qAsConst(partials))
        united.unite(partial);
    if (matchMode != 2) {
        outcome.ids = united;
        return outcome;
    }
    // None of the conditions: everything the catalogue holds but what any condition found.
    const bool ok = runStatement(thread, false, LoaderSql::undeletedEditsSql, {}, [&](const QSqlRecord& row) {
        if (row.count() == 1) {
            const QUuid id = row.value(0).toUuid();
            if (!united.contains(id))
                outcome.ids.insert(id);
        }
    });
    if (!ok)
        return {{}, false};
    return outcome;
}

bool MediaItemsPoolLoader::processLoadQueryVirtualPathRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const VirtualPath path = request->path;
    const MediaItemsQuery query = MediaItemsQuery::fromVirtualPath(path);
    const QString text = path.toString();
    const QString recursive = yesNo(request->recursive);
    thread->setActivity(
        {QStringLiteral("Loading media items for virtual path: %1 recursively: %2").arg(text, recursive)});
    if (query.isEmpty()) {
        emit virtualPathLoadFinished(request, true);
        return true;
    }
    const PropertyConditions conditions = query.searchTerms();
    if (conditions.isEmpty()) {
        emit virtualPathLoadFinished(request, false);
        return false;
    }

    const SearchOutcome found = searchQueryConditions(*thread, conditions, query.mode());
    bool success = found.ok;
    if (success) {
        QList<QUuid> missing;
        MediaList items = itemsFromIdProvider(*ids_, found.ids, missing, true);
        success = loadInBatches(missing,
                                [&](const QList<QVariant>& batch) { return loadMisById(thread, *ids_, batch, items); });
        if (success)
            emit virtualPathLoaded(path, items);
    }
    thread->setActivity(
        {QStringLiteral("Media items for virtual path: %1 recursively: %2 loaded.").arg(text, recursive)});
    emit virtualPathLoadFinished(request, success);
    return success;
}

// ---------------------------------------------------------------------------------------
// Scoped searches

QVector<int> MediaItemsPoolLoader::searchParts(bool hasText, bool hasProperties, bool hasVirtualPaths)
{
    if (!hasText && !hasProperties && !hasVirtualPaths)
        return {AllPart};
    QVector<int> parts;
    if (hasText)
        parts << FullTextPart;
    if (hasProperties)
        parts << AttributesPart;
    if (hasVirtualPaths)
        parts << VirtualPathsPart;
    return parts;
}

SearchOutcome MediaItemsPoolLoader::searchInScope(DBThread& thread, const QVector<int>& parts, int scope,
                                                  const QList<qint64>& folderIds, const QList<qint64>& pathIds,
                                                  const QString& fullText,
                                                  const SearchTextParser::Properties& properties,
                                                  const QSet<VirtualPath>& virtualPaths) const
{
    SearchOutcome result;
    bool first = true;
    for (int part : parts) {
        const LoaderSql::BoundStatement statement = LoaderSql::scopeStatement(part, scope, folderIds, pathIds);
        SearchOutcome found;
        switch (part) {
        case AllPart: found = searchAll(thread, statement); break;
        case FullTextPart: found = searchFts(thread, statement, fullText); break;
        case AttributesPart: {
            const QStringList halves = statement.text.split(QStringLiteral(" UNION "));
            if (halves.size() != 2)
                break;
            PropertyConditions pairs;
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                pairs.append(qMakePair(it.key(), it.value()));
            const PropertyConditions media = takeMediaAttributeConditions(pairs);
            const PropertyConditions edits = takeEditAttributeConditions(pairs);
            if (!media.isEmpty()) {
                found = searchAttributes(thread, {halves[0], statement.bindings}, media, true);
                if (!found.ok || found.ids.isEmpty())
                    break;
            }
            if (!edits.isEmpty()) {
                const SearchOutcome editFound = searchAttributes(thread, {halves[1], statement.bindings}, edits, true);
                if (!editFound.ok)
                    return {{}, false};
                if (media.isEmpty())
                    found = editFound;
                else
                    found.ids.intersect(editFound.ids);
            }
            break;
        }
        case VirtualPathsPart: found = searchVirtualPaths(thread, statement, virtualPaths, MatchAll); break;
        default: break;
        }
        if (!found.ok)
            return {{}, false};
        if (first)
            result.ids = found.ids;
        else
            result.ids.intersect(found.ids);
        first = false;
        if (result.ids.isEmpty())
            break;
    }
    return result;
}

bool MediaItemsPoolLoader::processSearchFolderRequest(const MediaItemsRequestPtr& request)
{
    if (request->cancelled.load())
        return true;
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const ScopedCriteria criteria(request->criteria);
    const FolderString folder = request->path.toFolder();
    const bool recursive = request->recursive;

    LoaderSql::BoundStatement statement{LoaderSql::folderPathQuery(recursive), {}};
    const QString end = LoaderSql::subtreeEnd(folder.toString());
    statement.bindings << qMakePair(QStringLiteral(":path"), QVariant(folder.toString()));
    if (recursive)
        statement.bindings << qMakePair(QStringLiteral(":pathEnd"), QVariant(end));
    if (!criteria.pathCriterion.isEmpty()) {
        const LoaderSql::BoundClause clause = criteria.folderClause();
        statement.text += QStringLiteral(" AND ") + clause.text;
        statement.bindings << clause.bindings;
    }
    if (request->cancelled.load())
        return true;

    QHash<qint64, QString> folders;
    const bool success = runStatement(
        *thread, false, statement.text, [&](QSqlQuery& query) { statement.bindTo(query); }, folderRows(folders));
    if (!success || folders.isEmpty()) {
        emit searchMediaItemsFinished(request, {}, success);
        return success;
    }
    const SearchOutcome found = searchInScope(
        *thread,
        searchParts(!criteria.tokens.isEmpty() || !criteria.exactTokens.isEmpty(), !criteria.properties.isEmpty(),
                    !criteria.virtualPaths.isEmpty()),
        FolderScope, sortedKeys(folders.keys()), {}, criteria.fullText(), criteria.properties, criteria.virtualPaths);
    emit searchMediaItemsFinished(request, found.ids, found.ok);
    return found.ok;
}

bool MediaItemsPoolLoader::processSearchVirtualPathRequest(const MediaItemsRequestPtr& request)
{
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const ScopedCriteria criteria(request->criteria);
    if (request->cancelled.load())
        return true;
    const bool recursive = request->recursive;

    QHash<qint64, QString> folders;
    if (!criteria.pathCriterion.isEmpty()) {
        const LoaderSql::BoundClause clause = criteria.folderClause();
        const bool listed = runStatement(
            *thread, false, LoaderSql::folderIdsPrefixSql + clause.text,
            [&](QSqlQuery& query) { clause.bindTo(query); }, folderRows(folders));
        if (!listed || folders.isEmpty()) {
            emit searchMediaItemsFinished(request, {}, listed);
            return listed;
        }
    }

    // The path itself, and with recursion every path below it.
    const QString text = request->path.toString();
    const QString sql = LoaderSql::virtualPathIdsSql.arg(recursive ? QStringLiteral("LIKE") : QStringLiteral("="),
                                                         recursive ? QStringLiteral("ESCAPE '\\'") : QString());
    QList<qint64> pathIds;
    const bool listed = runStatement(
        *thread, true, sql,
        [&](QSqlQuery& query) {
            query.bindValue(QStringLiteral(":virtualpath"), recursive ? LoaderSql::likePrefixPattern(text) : text);
        },
        [&](const QSqlRecord& record) {
            if (record.count() == 2)
                pathIds.append(record.value(1).toLongLong());
        });
    if (!listed || pathIds.isEmpty()) {
        emit searchMediaItemsFinished(request, {}, listed);
        return listed;
    }
    const SearchOutcome found
        = searchInScope(*thread,
                        searchParts(!criteria.tokens.isEmpty() || !criteria.exactTokens.isEmpty(),
                                    !criteria.properties.isEmpty(), !criteria.virtualPaths.isEmpty()),
                        folders.isEmpty() ? VirtualPathScope : FolderAndVirtualPathScope, sortedKeys(folders.keys()),
                        sortedKeys(pathIds), criteria.fullText(), criteria.properties, criteria.virtualPaths);
    emit searchMediaItemsFinished(request, found.ids, found.ok);
    return found.ok;
}

bool MediaItemsPoolLoader::processSearchAllRequest(const MediaItemsRequestPtr& request)
{
    if (request->cancelled.load())
        return true;
    const std::shared_ptr<DBThread> thread = thread_.lock();
    if (!thread)
        return false;
    const ScopedCriteria criteria(request->criteria);

    QHash<qint64, QString> folders;
    if (!criteria.pathCriterion.isEmpty()) {
        const LoaderSql::BoundClause clause = criteria.folderClause();
        if (request->cancelled.load())
            return true;
        const bool listed = runStatement(
            *thread, false, LoaderSql::folderIdsPrefixSql + clause.text,
            [&](QSqlQuery& query) { clause.bindTo(query); }, folderRows(folders));
        if (!listed || folders.isEmpty()) {
            emit searchMediaItemsFinished(request, {}, listed);
            return listed;
        }
    }
    const SearchOutcome found
        = searchInScope(*thread,
                        searchParts(!criteria.tokens.isEmpty() || !criteria.exactTokens.isEmpty(),
                                    !criteria.properties.isEmpty(), !criteria.virtualPaths.isEmpty()),
                        folders.isEmpty() ? CatalogueScope : FolderScope, sortedKeys(folders.keys()), {},
                        criteria.fullText(), criteria.properties, criteria.virtualPaths);
    emit searchMediaItemsFinished(request, found.ids, found.ok);
    return found.ok;
}
