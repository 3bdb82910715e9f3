#include "FrameworkLib/mediapool/MediaItemsPoolLoader.h"

#include "FrameworkLib/db/DBThread.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

// The search families of the catalogue loader: each turns conditions into bound SQL over
// the catalogue and returns the matching edit ids with whether all its statements ran.

namespace {

using SearchOutcome = MediaItemsPoolLoader::SearchOutcome;

SearchOutcome failed()
{
    SearchOutcome outcome;
    outcome.ok = false;
    return outcome;
}

// Runs a statement whose rows are edit ids; rows of another width are ignored.
bool collectEditIds(DBThread& thread, const QString& sql, const QList<QPair<QString, QVariant>>& bindings,
                    QSet<QUuid>& ids)
{
    return MediaItemsPoolLoader::runStatement(
        thread, false, sql,
        [&](QSqlQuery& query) {
            for (const auto& binding : bindings)
                query.bindValue(binding.first, binding.second);
        },
        [&](const QSqlRecord& record) {
            if (record.count() == 1)
                ids.insert(record.value(0).toUuid());
        });
}

// Joins one condition's set into the result; false when an all-of search is over.
bool combine(QSet<QUuid>& result, bool& first, const QSet<QUuid>& found, bool matchAll)
{
    if (!matchAll) {
        result.unite(found);
        return true;
    }
    if (first)
        result = found;
    else
        result.intersect(found);
    first = false;
    return !result.isEmpty();
}

bool keepsCase(qint32 caseSensitivity)
{
    return caseSensitivity == Qt::CaseSensitive;
}

int comparisonCode(const SearchValue& value)
{
    return value.isNegated() ? 1 : 0;
}

// Several per-element conditions of one value: all must hold for a negative integer set
// (not this and not that); for a set of texts one is enough in every mode, negative ones
// too, as the set matches in memory ("not A or not B").
LoaderSql::BoundClause joinConditions(const QList<LoaderSql::BoundClause>& parts, bool requiresAll)
{
    LoaderSql::BoundClause joined;
    QStringList texts;
    for (const LoaderSql::BoundClause& part : parts) {
        if (part.text.isEmpty())
            continue;
        texts << part.text;
        joined.bindings << part.bindings;
    }
    if (!texts.isEmpty())
        joined.text = QStringLiteral("( ") + texts.join(requiresAll ? QStringLiteral(" AND ") : QStringLiteral(" OR "))
            + QStringLiteral(") ");
    return joined;
}

// Integer sets iterate in no fixed order; sorted, a set gives one statement text.
QList<qint32> sortedValues(const QSet<qint32>& values)
{
    QList<qint32> list = values.values();
    std::sort(list.begin(), list.end());
    return list;
}

LoaderSql::BoundClause attributeValueCondition(quint32 property, const SearchValue& value)
{
    switch (value.type()) {
    case SearchValueType::Simple:
        return LoaderSql::attributeCondition(0, property, value.as<SVDSimple>()->value, comparisonCode(value));
    case SearchValueType::String: {
        const SVDString* s = value.as<SVDString>();
        return LoaderSql::stringAttributeCondition(0, property, s->text, int(s->mode), keepsCase(s->caseSensitivity));
    }
    case SearchValueType::Range: {
        const SVDRange* r = value.as<SVDRange>();
        QList<LoaderSql::BoundClause> parts;
        if (r->hasMin) {
            const LoaderSql::BoundClause c
                = LoaderSql::attributeCondition(parts.size(), property, r->min, r->includeMin ? 5 : 4);
            if (!c.text.isEmpty())
                parts << c;
        }
        if (r->hasMax) {
            const LoaderSql::BoundClause c
                = LoaderSql::attributeCondition(parts.size(), property, r->max, r->includeMax ? 3 : 2);
            if (!c.text.isEmpty())
                parts << c;
        }
        if (parts.size() == 1)
            return parts[0];
        LoaderSql::BoundClause both;
        if (parts.size() == 2) {
            both.text
                = QStringLiteral("( ") + parts[0].text + QStringLiteral(" AND ") + parts[1].text + QStringLiteral(" )");
            both.bindings = parts[0].bindings + parts[1].bindings;
        }
        return both;
    }
    case SearchValueType::StringSet: {
        const SVDStringSet* set = value.as<SVDStringSet>();
        QList<LoaderSql::BoundClause> parts;
        for (const QString& text : set->strings)
            parts << LoaderSql::stringAttributeCondition(parts.size(), property, text, int(set->mode),
                                                         keepsCase(set->caseSensitivity));
        return joinConditions(parts, false);
    }
    case SearchValueType::IntSet: {
        QList<LoaderSql::BoundClause> parts;
        for (qint32 n : sortedValues(value.as<SVDIntSet>()->values))
            parts << LoaderSql::attributeCondition(parts.size(), property, QVariant(n), comparisonCode(value));
        return joinConditions(parts, value.isNegated());
    }
    default: return LoaderSql::BoundClause();
    }
}

LoaderSql::BoundClause columnCondition(const QString& column, const SearchValue& value)
{
    int counter = 0;
    switch (value.type()) {
    case SearchValueType::Simple:
        return LoaderSql::simpleColumnCondition(column, value.as<SVDSimple>()->value, comparisonCode(value), counter);
    case SearchValueType::String: {
        const SVDString* s = value.as<SVDString>();
        return LoaderSql::stringColumnCondition(column, s->text, int(s->mode), counter, keepsCase(s->caseSensitivity));
    }
    case SearchValueType::Range: {
        const SVDRange* r = value.as<SVDRange>();
        return LoaderSql::rangeColumnCondition(column, r->min, r->hasMin, r->includeMin, r->max, r->hasMax,
                                               r->includeMax, counter);
    }
    case SearchValueType::StringSet: {
        const SVDStringSet* set = value.as<SVDStringSet>();
        QList<LoaderSql::BoundClause> parts;
        for (const QString& text : set->strings)
            parts << LoaderSql::stringColumnCondition(column, text, int(set->mode), counter,
                                                      keepsCase(set->caseSensitivity));
        return joinConditions(parts, false);
    }
    case SearchValueType::IntSet: {
        QList<LoaderSql::BoundClause> parts;
        for (qint32 n : sortedValues(value.as<SVDIntSet>()->values))
            parts << LoaderSql::simpleColumnCondition(column, QVariant(n), comparisonCode(value), counter);
        return joinConditions(parts, value.isNegated());
    }
    default: return LoaderSql::BoundClause();
    }
}

QList<qint64> uniqueSorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

SearchOutcome MediaItemsPoolLoader::searchFts(DBThread& thread, const LoaderSql::BoundStatement& statement,
                                              const QString& matchString) const
{
    SearchOutcome outcome;
    QList<QPair<QString, QVariant>> bindings = statement.bindings;
    bindings << qMakePair(QStringLiteral(":searchstring"), QVariant(matchString));
    if (!collectEditIds(thread, statement.text, bindings, outcome.ids))
        return failed();
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchAll(DBThread& thread, const LoaderSql::BoundStatement& statement) const
{
    SearchOutcome outcome;
    if (!collectEditIds(thread, statement.text, statement.bindings, outcome.ids))
        return failed();
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchFolders(DBThread& thread, const QString& statement,
                                                  const PropertyConditions& conditions, bool matchAll) const
{
    SearchOutcome outcome;
    bool first = true;
    int clauses = 0;
    for (const auto& condition : conditions) {
        const SVDPaths* paths = condition.second.as<SVDPaths>();
        if (!paths)
            continue;
        const int setMode = int(paths->setMode);
        const int mode = setMode == 1 || setMode == 2 ? setMode : 0;
        const int textMode = int(paths->stringMode);
        const int kind = textMode >= 1 && textMode <= 5 ? textMode : 0;
        // Each clause has parameters of its own name, so statements never mix bindings.
        const LoaderSql::BoundClause clause
            = LoaderSql::folderPathsClause(paths->pathList, mode, kind, QStringLiteral("fp%1_").arg(clauses++));
        if (clause.isNull())
            continue;
        QSet<QUuid> found;
        if (!collectEditIds(thread, statement.arg(clause.text), clause.bindings, found))
            return failed();
        if (!combine(outcome.ids, first, found, matchAll))
            return SearchOutcome();
    }
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchAttributes(DBThread& thread, const LoaderSql::BoundStatement& statement,
                                                     const PropertyConditions& conditions, bool matchAll) const
{
    QList<QList<qint64>> valueLists;
    for (const auto& condition : conditions) {
        const LoaderSql::BoundClause where = attributeValueCondition(quint32(condition.first), condition.second);
        if (where.text.isEmpty())
            continue;
        QList<qint64> valueIds;
        const bool ok = runStatement(
            thread, false, LoaderSql::attributeValueIdsSql.arg(where.text),
            [&](QSqlQuery& query) { where.bindTo(query); },
            [&](const QSqlRecord& record) {
                if (record.count() == 1)
                    valueIds.append(record.value(0).toLongLong());
            });
        if (!ok)
            return failed();
        if (valueIds.isEmpty()) {
            if (matchAll)
                return SearchOutcome();
            continue;
        }
        valueLists << uniqueSorted(valueIds);
    }
    if (valueLists.isEmpty())
        return SearchOutcome();

    LoaderSql::BoundStatement composed;
    composed.bindings = statement.bindings;
    const QString valueIds = QStringLiteral(":valueIds");
    if (!matchAll) {
        QList<qint64> all;
        for (const QList<qint64>& list : valueLists)
            all << list;
        composed.text = statement.text;
        composed.bindings << qMakePair(valueIds, QVariant(LoaderSql::idArray(uniqueSorted(all))));
    } else {
        // Every single value must be carried (counted, each once); each condition that
        // matched several values must be carried with at least one of them.
        QList<qint64> singles;
        QList<QList<qint64>> multiples;
        for (const QList<qint64>& list : valueLists) {
            if (list.size() == 1)
                singles << list[0];
            else
                multiples << list;
        }
        singles = uniqueSorted(singles);
        if (!singles.isEmpty()) {
            composed.text = statement.text;
            composed.bindings << qMakePair(valueIds, QVariant(LoaderSql::idArray(singles)))
                              << qMakePair(QStringLiteral(":valueCount"), QVariant(singles.size()));
        }
        const int having = statement.text.indexOf(QLatin1String("HAVING"));
        if (having >= 0) {
            const QString head = statement.text.left(having);
            for (int i = 0; i < multiples.size(); ++i) {
                const QString name = QStringLiteral(":valueIds%1").arg(i + 1);
                composed.text += QStringLiteral(" INTERSECT ") + QString(head).replace(valueIds, name);
                composed.bindings << qMakePair(name, QVariant(LoaderSql::idArray(multiples[i])));
            }
        }
        if (composed.text.startsWith(QLatin1String(" INTERSECT ")))
            composed.text.remove(0, 11);
        if (composed.text.isEmpty())
            return SearchOutcome();
    }
    SearchOutcome outcome;
    if (!collectEditIds(thread, composed.text, composed.bindings, outcome.ids))
        return failed();
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchColumnAttributes(DBThread& thread, const PropertyConditions& conditions,
                                                           bool matchAll) const
{
    const auto& table = LoaderSql::columnAttributeTable();
    QList<QPair<QString, SearchValue>> byTable[3];
    for (const auto& condition : conditions) {
        const auto column = table.constFind(quint32(condition.first));
        if (column != table.constEnd())
            byTable[column->first] << qMakePair(column->second, condition.second);
    }
    SearchOutcome outcome;
    bool first = true;
    for (int t = 0; t < 3; ++t) {
        for (const auto& entry : byTable[t]) {
            const LoaderSql::BoundClause where = columnCondition(entry.first, entry.second);
            if (where.text.isEmpty())
                continue;
            QSet<QUuid> found;
            if (!collectEditIds(thread, LoaderSql::columnEditsSql[t].arg(where.text), where.bindings, found))
                return failed();
            if (!combine(outcome.ids, first, found, matchAll))
                return SearchOutcome();
        }
    }
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchCustomAttributes(DBThread& thread, const PropertyConditions& conditions,
                                                           bool matchAll) const
{
    const auto& table = LoaderSql::specialSearchTable();
    SearchOutcome outcome;
    bool first = true;
    for (const auto& condition : conditions) {
        const MediaItemPropertyID property = condition.first;
        const SearchValue& value = condition.second;
        LoaderSql::BoundStatement statement;
        if (property == MediaItemPropertyID::MPR_IsVirtualCopy || property == MediaItemPropertyID::MPR_HasEdits
            || property == MediaItemPropertyID::MPR_IsCropped) {
            const SVDSimple* simple = value.as<SVDSimple>();
            if (simple && simple->value.userType() == QMetaType::Bool)
                statement.text = table.value(quint32(property)).value(simple->value.toBool() ? 0 : 1);
        } else if (property == MediaItemPropertyID::MPR_EditedCaptureTime
                   && (value.type() == SearchValueType::Simple || value.type() == SearchValueType::Range)) {
            // Without a capture time of its own, an edit is judged by its file's. Both
            // halves use the same parameter names, bound once.
            const LoaderSql::BoundClause own = columnCondition(QStringLiteral("E.EditedCaptureTime"), value);
            const LoaderSql::BoundClause file = columnCondition(QStringLiteral("M.CaptureTime"), value);
            if (!own.text.isEmpty()) {
                statement.text = table.value(quint32(property)).value(0).arg(own.text, file.text);
                statement.bindings = own.bindings;
            }
        }
        if (statement.text.isEmpty())
            continue;
        QSet<QUuid> found;
        if (!collectEditIds(thread, statement.text, statement.bindings, found))
            return failed();
        if (!combine(outcome.ids, first, found, matchAll))
            return SearchOutcome();
    }
    return outcome;
}

SearchOutcome MediaItemsPoolLoader::searchVirtualPaths(DBThread& thread, const LoaderSql::BoundStatement& statement,
                                                       const QSet<VirtualPath>& paths, MatchCollectionMode mode) const
{
    if (paths.isEmpty())
        return SearchOutcome();
    // Every path's subtree first, so that an all-of search with a path the catalogue
    // lacks ends before any membership statement runs.
    QList<QList<qint64>> subtrees;
    QList<qint64> allIds;
    for (const VirtualPath& path : paths) {
        QList<qint64> ids;
        const bool ok = runStatement(
            thread, true, LoaderSql::virtualPathPrefixIdsSql,
            [&](QSqlQuery& query) {
                query.bindValue(QStringLiteral(":virtualpath"), LoaderSql::likePrefixPattern(path.toString()));
                query.bindValue(QStringLiteral(":virtualpathGlob"), LoaderSql::globPrefixPattern(path.toString()));
            },
            [&](const QSqlRecord& record) {
                if (record.count() == 1)
                    ids.append(record.value(0).toLongLong());
            });
        if (!ok)
            return failed();
        if (ids.isEmpty()) {
            if (mode == MatchAll)
                return SearchOutcome();
            continue;
        }
        subtrees << uniqueSorted(ids);
        allIds << ids;
    }
    const auto members = [&](const QList<qint64>& ids, QSet<QUuid>& found) {
        QList<QPair<QString, QVariant>> bindings = statement.bindings;
        bindings << qMakePair(QStringLiteral(":pathIds"), QVariant(LoaderSql::idArray(ids)));
        return collectEditIds(thread, statement.text, bindings, found);
    };
    SearchOutcome outcome;
    if (mode == MatchNone) {
        // Outside every catalogued subtree; with none catalogued, every edit.
        if (!members(uniqueSorted(allIds), outcome.ids))
            return failed();
        return outcome;
    }
    bool first = true;
    for (const QList<qint64>& ids : subtrees) {
        QSet<QUuid> found;
        if (!members(ids, found))
            return failed();
        if (found.isEmpty() && mode == MatchAny)
            continue;
        if (!combine(outcome.ids, first, found, mode == MatchAll))
            return SearchOutcome();
    }
    return outcome;
}
