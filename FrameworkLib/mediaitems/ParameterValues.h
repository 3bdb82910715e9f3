#pragma once

#include <initializer_list>
#include <iterator>
#include <utility>

#include <QList>
#include <QVariant>
#include <QVector>

class QDebug;

// One value of a layer, under its parameter key.
struct ParameterValueEntry
{
    int key;
    QVariant value;
};
Q_DECLARE_TYPEINFO(ParameterValueEntry, Q_MOVABLE_TYPE);

// A layer's values by parameter key, ascending (as signed ints, the order a QMap<int, QVariant>
// keeps). Held as one sorted array rather than a tree: documents are read and hashed far more
// often than single keys are added or removed, and they arrive in ascending order, so reading
// one appends without rebalancing and destroying one frees a single block. Implicitly shared
// like Qt's containers: copies are cheap and a write detaches. The interface is the part of
// QMap's that layers use; unlike QMap's, an insert or erase invalidates other iterators.
class ParameterValues
{
public:
    using Entry = ParameterValueEntry;

    class iterator;
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = QVariant;
        using difference_type = qptrdiff;
        using pointer = const QVariant*;
        using reference = const QVariant&;

        const_iterator() = default;
        explicit const_iterator(const Entry* e) : e_(e) {}

        int key() const { return e_->key; }
        const QVariant& value() const { return e_->value; }
        const QVariant& operator*() const { return e_->value; }
        const QVariant* operator->() const { return &e_->value; }
        const_iterator& operator++()
        {
            ++e_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++e_;
            return old;
        }
        const_iterator& operator--()
        {
            --e_;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            --e_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return e_ == o.e_; }
        bool operator!=(const const_iterator& o) const { return e_ != o.e_; }

    private:
        friend class ParameterValues;
        const Entry* e_ = nullptr;
    };

    class iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = QVariant;
        using difference_type = qptrdiff;
        using pointer = QVariant*;
        using reference = QVariant&;

        iterator() = default;
        explicit iterator(Entry* e) : e_(e) {}

        int key() const { return e_->key; }
        QVariant& value() const { return e_->value; }
        QVariant& operator*() const { return e_->value; }
        QVariant* operator->() const { return &e_->value; }
        iterator& operator++()
        {
            ++e_;
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++e_;
            return old;
        }
        iterator& operator--()
        {
            --e_;
            return *this;
        }
        iterator operator--(int)
        {
            iterator old = *this;
            --e_;
            return old;
        }
        bool operator==(const iterator& o) const { return e_ == o.e_; }
        bool operator!=(const iterator& o) const { return e_ != o.e_; }
        operator const_iterator() const { return const_iterator(e_); }

    private:
        friend class ParameterValues;
        Entry* e_ = nullptr;
    };

    ParameterValues() = default;
    // Pairs in any order; a repeated key keeps its last value, as QMap's list constructor does.
    ParameterValues(std::initializer_list<std::pair<int, QVariant>> list);

    int size() const { return entries_.size(); }
    int count() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool empty() const { return entries_.isEmpty(); }
    void clear() { entries_.clear(); }
    void reserve(int n) { entries_.reserve(n); }

    bool contains(int key) const { return position(key) >= 0; }
    QVariant value(int key, const QVariant& fallback = QVariant()) const
    {
        const int i = position(key);
        return i >= 0 ? entries_.at(i).value : fallback;
    }
    QList<int> keys() const;

    // Sets the key's value, adding the key where it is missing. An ascending key appends.
    iterator insert(int key, const QVariant& value);
    iterator insert(int key, QVariant&& value);
    // How many entries went: 0 or 1.
    int remove(int key);
    QVariant take(int key);
    iterator erase(const_iterator it);

    const_iterator constFind(int key) const
    {
        const int i = position(key);
        return i >= 0 ? const_iterator(entries_.constData() + i) : cend();
    }
    const_iterator find(int key) const { return constFind(key); }
    iterator find(int key)
    {
        const int i = position(key);
        return i >= 0 ? iterator(entries_.data() + i) : end();
    }

    const_iterator cbegin() const { return const_iterator(entries_.constData()); }
    const_iterator cend() const { return const_iterator(entries_.constData() + entries_.size()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    iterator begin() { return iterator(entries_.data()); }
    iterator end() { return iterator(entries_.data() + entries_.size()); }

    // Same keys in the same order with equal values, as QMap compares.
    bool operator==(const ParameterValues& o) const;
    bool operator!=(const ParameterValues& o) const { return !(*this == o); }

private:
    // Index of the key, or -1.
    int position(int key) const;
    // Index of the first entry whose key is not below the key.
    int lowerBound(int key) const;
    template <typename V> iterator insertValue(int key, V&& value);

    QVector<Entry> entries_;
};

QDebug operator<<(QDebug dbg, const ParameterValues& values);
