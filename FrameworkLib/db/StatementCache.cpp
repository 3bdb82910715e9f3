#include "FrameworkLib/db/StatementCache.h"

#include <QHash>

#include <cstdint>
#include <deque>
#include <map>

namespace {

// The key keeps the text's case: texts that differ only in a literal's case are
// different statements.
QString keyOf(const QString& sql)
{
    return sql.trimmed();
}

struct Idle
{
    QSqlQuery query;
    std::uint64_t order; // when it was given back
};

} // namespace

struct StatementCache::Data
{
    QSqlDatabase db;
    QHash<QString, std::deque<Idle>> entries; // each list oldest first
    std::map<std::uint64_t, QString> byAge; // every idle statement's key, by order of give-back
    std::uint64_t next = 0;
    int idle = 0;
};

StatementCache StatementCache::create(const QSqlDatabase& db)
{
    StatementCache cache;
    cache.d_ = std::make_shared<Data>();
    cache.d_->db = db;
    return cache;
}

StatementCache StatementCache::create()
{
    return create(QSqlDatabase());
}

bool StatementCache::isUsable() const
{
    return d_ && d_->db.isValid() && d_->db.isOpen();
}

QSqlQuery StatementCache::acquire(const QString& sql, bool* ok)
{
    if (ok)
        *ok = false;
    if (!isUsable())
        return QSqlQuery(QSqlDatabase());
    const auto it = d_->entries.find(keyOf(sql));
    if (it != d_->entries.end() && !it->empty()) {
        Idle idle = std::move(it->front());
        it->pop_front();
        if (it->empty())
            d_->entries.erase(it);
        d_->byAge.erase(idle.order);
        --d_->idle;
        if (ok)
            *ok = true;
        return idle.query;
    }
    QSqlQuery query(d_->db);
    query.setForwardOnly(true);
    const bool prepared = query.prepare(sql);
    if (ok)
        *ok = prepared;
    return query;
}

void StatementCache::release(QSqlQuery& query)
{
    if (!isUsable())
        return;
    query.finish();
    const QString key = keyOf(query.lastQuery());
    const std::uint64_t order = d_->next++;
    d_->entries[key].push_back(Idle{query, order});
    d_->byAge.emplace(order, key);
    ++d_->idle;
    while (d_->idle > kMaxIdleStatements) {
        const auto oldest = d_->byAge.begin();
        const auto entry = d_->entries.find(oldest->second);
        // The oldest idle statement of a key is the front of its list.
        entry->pop_front();
        if (entry->empty())
            d_->entries.erase(entry);
        d_->byAge.erase(oldest);
        --d_->idle;
    }
}

int StatementCache::idleCount() const
{
    return d_ ? d_->idle : 0;
}

int StatementCache::idleCount(const QString& sql) const
{
    if (!d_)
        return 0;
    const auto it = d_->entries.constFind(keyOf(sql));
    return it == d_->entries.constEnd() ? 0 : int(it->size());
}
