#pragma once

#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

// The virtual paths of a media item: its keyword and collection paths, grouped by
// their four-letter scheme ("kywd:||animals|lion", "coll:||public|best").
// This is the small form media items need; the virtual-path registry, parsing into
// levels and the path keys come with the virtual paths subsystem.

// One virtual path, held by its text form; the scheme is its first four letters.
class VirtualPath
{
public:
    VirtualPath() = default;
    explicit VirtualPath(const QString& text) : text_(text) {}

    const QString& toString() const { return text_; }
    // The scheme as a four-character code ('kywd', 'coll'); 0 when the text is too short.
    quint32 scheme() const;
    bool isValid() const { return scheme() != 0; }

    bool operator==(const VirtualPath& o) const { return text_ == o.text_; }
    bool operator!=(const VirtualPath& o) const { return !(*this == o); }

private:
    QString text_;
};

inline uint qHash(const VirtualPath& p, uint seed = 0)
{
    return qHash(p.toString(), seed);
}

constexpr quint32 kKeywordScheme = 0x6b797764; // 'kywd'
constexpr quint32 kCollectionScheme = 0x636f6c6c; // 'coll'

// A set of paths of one scheme; inserting a path of another scheme does nothing.
template <quint32 Scheme> class SchemePaths
{
public:
    bool insert(const VirtualPath& p)
    {
        if (p.scheme() != Scheme || paths_.contains(p))
            return false;
        paths_.insert(p);
        return true;
    }
    const QSet<VirtualPath>& paths() const { return paths_; }
    bool isEmpty() const { return paths_.isEmpty(); }
    int size() const { return paths_.size(); }
    bool contains(const VirtualPath& p) const { return paths_.contains(p); }
    bool operator==(const SchemePaths& o) const { return paths_ == o.paths_; }
    bool operator!=(const SchemePaths& o) const { return !(*this == o); }

private:
    QSet<VirtualPath> paths_;
};

using KeywordPaths = SchemePaths<kKeywordScheme>;
using CollectionPaths = SchemePaths<kCollectionScheme>;

class VirtualPaths
{
public:
    // Adds a path under its scheme; an invalid path is refused.
    bool insert(const VirtualPath& p);

    KeywordPaths keywordPaths() const;
    CollectionPaths collectionPaths() const;
    // Replace one group; the other groups stay.
    void setKeywordPaths(const KeywordPaths& paths);
    void setCollectionPaths(const CollectionPaths& paths);

    // The union of all groups.
    QSet<VirtualPath> toSet() const;
    bool isEmpty() const;

    bool operator==(const VirtualPaths& o) const { return groups_ == o.groups_; }
    bool operator!=(const VirtualPaths& o) const { return !(*this == o); }

private:
    QMap<quint32, QSet<VirtualPath>> groups_; // never holds an empty set
};

Q_DECLARE_METATYPE(VirtualPaths)
Q_DECLARE_METATYPE(KeywordPaths)
Q_DECLARE_METATYPE(CollectionPaths)

// Registers the three types under their names ("VirtualPaths", "KeywordPaths",
// "CollectionPaths") with their equality; safe to call more than once.
void registerVirtualPathsMetaTypes();
