#include "FrameworkLib/mediaitems/ParameterValues.h"

#include <algorithm>

#include <QDebug>

ParameterValues::ParameterValues(std::initializer_list<std::pair<int, QVariant>> list)
{
    entries_.reserve(int(list.size()));
    for (const auto& pair : list)
        insert(pair.first, pair.second);
}

int ParameterValues::lowerBound(int key) const
{
    const Entry* entries = entries_.constData();
    int low = 0;
    int high = entries_.size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (entries[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int ParameterValues::position(int key) const
{
    const int i = lowerBound(key);
    return i < entries_.size() && entries_.constData()[i].key == key ? i : -1;
}

QList<int> ParameterValues::keys() const
{
    QList<int> keys;
    keys.reserve(entries_.size());
    for (const Entry& e : entries_)
        keys.append(e.key);
    return keys;
}

template <typename V> ParameterValues::iterator ParameterValues::insertValue(int key, V&& value)
{
    const int n = entries_.size();
    // Documents and default fills come in ascending order: no search, no shifting.
    const int i = n == 0 || entries_.constData()[n - 1].key < key ? n : lowerBound(key);
    if (i < n && entries_.constData()[i].key == key) {
        Entry* e = entries_.data() + i;
        e->value = std::forward<V>(value);
        return iterator(e);
    }
    // Grown by doubling from eight entries: a layer read from a document otherwise reallocates
    // at one, two, four, nine and twenty entries.
    if (n == entries_.capacity())
        entries_.reserve(std::max(8, 2 * n));
    if (i == n)
        entries_.append(Entry{key, std::forward<V>(value)});
    else
        entries_.insert(i, Entry{key, std::forward<V>(value)});
    return iterator(entries_.data() + i);
}

ParameterValues::iterator ParameterValues::insert(int key, const QVariant& value)
{
    return insertValue(key, value);
}

ParameterValues::iterator ParameterValues::insert(int key, QVariant&& value)
{
    return insertValue(key, std::move(value));
}

int ParameterValues::remove(int key)
{
    const int i = position(key);
    if (i < 0)
        return 0;
    entries_.remove(i);
    return 1;
}

QVariant ParameterValues::take(int key)
{
    const int i = position(key);
    if (i < 0)
        return QVariant();
    QVariant value = std::move(entries_[i].value);
    entries_.remove(i);
    return value;
}

ParameterValues::iterator ParameterValues::erase(const_iterator it)
{
    // By index: the iterator may point into data that the write below detaches from.
    const int i = int(it.e_ - entries_.constData());
    entries_.remove(i);
    return iterator(entries_.data() + i);
}

bool ParameterValues::operator==(const ParameterValues& o) const
{
    if (entries_.constData() == o.entries_.constData())
        return entries_.size() == o.entries_.size();
    if (entries_.size() != o.entries_.size())
        return false;
    const Entry* a = entries_.constData();
    const Entry* b = o.entries_.constData();
    for (int i = 0; i < entries_.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    }
    return true;
}

QDebug operator<<(QDebug dbg, const ParameterValues& values)
{
    QDebugStateSaver saver(dbg);
    dbg.nospace() << "ParameterValues(";
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        dbg << '(' << it.key() << ", " << it.value() << ')';
    dbg << ')';
    return dbg;
}
