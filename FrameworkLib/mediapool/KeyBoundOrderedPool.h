#pragma once

#include <QMap>
#include <QString>

// How much of a key's content the catalogue has given the pool.
enum class LoadState : qint32
{
    NotLoaded = 0,
    Loaded = 1,
    DeepLoaded = 2, // the key and everything below it
};

// The shape shared by the pool's key-ordered tables (folders, keywords and collections):
// an ordered map from key to an entry with a load state, subtree walks, the creation of
// missing ancestors, and an error record that every failure overwrites and the callers
// take and clear. Traits give the key's text, its parent (empty above the root), whether
// one key's text is a prefix of another's in the key's own identity, and the class name
// that qualifies the messages.
template <typename Key, typename Entry, typename Traits> class KeyBoundOrderedPool
{
public:
    using Map = QMap<Key, Entry>;
    using Iterator = typename Map::iterator;
    using ConstIterator = typename Map::const_iterator;

    const Map& keyMap() const { return keys_; }
    bool isEmpty() const { return keys_.isEmpty(); }
    const Entry* entry(const Key& key) const
    {
        const auto it = keys_.constFind(key);
        return it == keys_.constEnd() ? nullptr : &it.value();
    }

    // Takes the error record and clears it; false when nothing failed.
    bool takeError(QString* text)
    {
        const bool had = hasError_;
        if (text)
            *text = lastError_;
        lastError_.clear();
        hasError_ = false;
        return had;
    }
    const QString& lastError() const { return lastError_; }
    bool hasError() const { return hasError_; }

    // The nearest existing ancestor's entry, the key itself not looked at; null when none.
    const Entry* rootEntry(const Key& key) const
    {
        Key cur = Traits::parent(key);
        for (int guard = Traits::depth(key); guard >= 0 && !Traits::isEmptyKey(cur); --guard) {
            if (const Entry* e = entry(cur))
                return e;
            cur = Traits::parent(cur);
        }
        return nullptr;
    }

    // Creates the missing ancestors of key. Under a DeepLoaded ancestor the created keys take
    // its state when useRootState is set; otherwise they stay NotLoaded and it is a failure.
    void addBranchFor(const Key& key, bool useRootState)
    {
        QList<Key> created;
        Key cur = Traits::parent(key);
        // Bounded by the depth: a parent function that returned its argument cannot loop.
        for (int guard = Traits::depth(key); guard >= 0 && !Traits::isEmptyKey(cur); --guard) {
            const auto it = keys_.find(cur);
            if (it != keys_.end()) {
                if (it->state == LoadState::DeepLoaded) {
                    if (useRootState) {
                        for (const Key& k : created)
                            keys_[k].state = LoadState::DeepLoaded;
                    } else {
                        fail(QStringLiteral("addBranchFor: Folder %1 has root %2 which is DeepLoaded but useRootState "
                                            "is false")
                                 .arg(Traits::text(key), Traits::text(cur)));
                    }
                }
                return;
            }
            keys_.insert(cur, Entry());
            created.append(cur);
            cur = Traits::parent(cur);
        }
    }

    // Sets the state of every key of root's subtree; root need not be a key.
    void setSubtreeState(const Key& root, LoadState state)
    {
        if (keys_.lowerBound(root) == keys_.end()) {
            fail(QStringLiteral("%1::setSubtreeState: Failed to find root key %2.")
                     .arg(QLatin1String(Traits::className), Traits::text(root)));
            return;
        }
        forSubtree(root, false, [state](Iterator it) { it->state = state; });
    }

    // Calls f for every key of key's subtree in key order: the key itself and the keys below
    // it (longerOnly: only those below). Keys that differ from the subtree's only in letter
    // case are interleaved with it in key order, so the whole case-insensitive run after the
    // key is scanned and only the keys with the exact prefix are kept.
    template <typename F> void forSubtree(const Key& key, bool longerOnly, F f) { walk(keys_, key, longerOnly, f); }
    template <typename F> void forSubtree(const Key& key, bool longerOnly, F f) const
    {
        walk(keys_, key, longerOnly, f);
    }

protected:
    // MapT is Map or const Map, so that a walk over a const pool never detaches the map.
    template <typename MapT, typename F> static void walk(MapT& map, const Key& key, bool longerOnly, F& f)
    {
        const QString prefix = Traits::text(key);
        for (auto it = map.lowerBound(key); it != map.end(); ++it) {
            const QString text = Traits::text(it.key());
            if (prefix.isEmpty()) {
                if (!longerOnly && !text.isEmpty())
                    break;
            } else if (!text.startsWith(prefix, Qt::CaseInsensitive)) {
                break;
            }
            if (longerOnly && text.size() <= prefix.size())
                continue;
            if (Traits::hasPrefix(text, prefix))
                f(it);
        }
    }

    void fail(const QString& text)
    {
        lastError_ = text;
        hasError_ = true;
    }

    Map keys_;
    QString lastError_;
    bool hasError_ = false;
};
