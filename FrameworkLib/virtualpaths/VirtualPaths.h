#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>

#include "FrameworkLib/virtualpaths/VirtualPath.h"

using VirtualPathSet = QSet<VirtualPath>;
using VirtualPathList = QList<VirtualPath>;

// A set of paths of one scheme; inserting a path of another scheme does nothing.
template <VirtualPath::Scheme Scheme> class SchemePaths
{
public:
    bool insert(const VirtualPath& p)
    {
        if (p.schemeType() != Scheme || !p.isValid() || paths_.contains(p))
            return false;
        paths_.insert(p);
        return true;
    }
    const VirtualPathSet& paths() const { return paths_; }
    bool isEmpty() const { return paths_.isEmpty(); }
    int size() const { return paths_.size(); }
    bool contains(const VirtualPath& p) const { return paths_.contains(p); }
    bool operator==(const SchemePaths& o) const { return paths_ == o.paths_; }
    bool operator!=(const SchemePaths& o) const { return !(*this == o); }

private:
    VirtualPathSet paths_;
};

using KeywordPaths = SchemePaths<VirtualPath::KeywordScheme>;
using CollectionPaths = SchemePaths<VirtualPath::CollectionScheme>;

// The virtual paths of one media item, one set per scheme.
class VirtualPaths
{
public:
    enum ContainsFlag
    {
        ContainsExact = 1, // the set holds the path itself
        ContainsAncestor = 2, // the set holds a proper ancestor of the path
        ContainsDescendant = 4, // the set holds a proper descendant of the path
    };
    using Predicate = std::function<bool(const VirtualPath& path, const VirtualPath& member)>;
    // The set modes of smart-collection criteria; the numbers are stored.
    enum SetMode
    {
        MatchAll = 0,
        MatchAny = 1,
        MatchNone = 2,
    };

    VirtualPaths() = default;
    // Every path goes under its own scheme, whatever the scheme; invalid paths are dropped.
    explicit VirtualPaths(const VirtualPathSet& paths);
    explicit VirtualPaths(const VirtualPathList& paths);

    // Adds a path under its scheme; a path that is not valid is refused.
    bool insert(const VirtualPath& p);

    KeywordPaths keywordPaths() const;
    CollectionPaths collectionPaths() const;
    // Replace one group; the other groups stay.
    void setKeywordPaths(const KeywordPaths& paths);
    void setCollectionPaths(const CollectionPaths& paths);
    // The set of one scheme; empty when the scheme has none.
    VirtualPathSet paths(VirtualPath::Scheme scheme) const;

    // Whether the set of the path's scheme answers one of the flags, tested in the order
    // exact, ancestor, descendant.
    bool contains(const VirtualPath& path, int flags) const;
    bool containsAncestorOf(const VirtualPath& path) const;
    bool containsDescendantOf(const VirtualPath& path) const;
    // True as soon as the predicate holds for one member of the set of the path's scheme.
    bool containsMatching(const VirtualPath& path, const Predicate& predicate) const;

    // Whether this item's paths answer the criteria: all, any or none of the criteria's
    // paths contained under the flags. Both empty: true; no criteria: false; no paths of
    // the item: true only in mode none.
    bool matches(const VirtualPaths& criteria, int mode, int flags) const;

    // Typed keyword or collection text: paths split at "," or ";", levels at ">" or "|",
    // blank levels dropped.
    static VirtualPathSet fromText(VirtualPath::Scheme scheme, const QString& text);
    static VirtualPathSet keywordsFromText(const QString& text) { return fromText(VirtualPath::KeywordScheme, text); }
    static VirtualPathSet collectionsFromText(const QString& text)
    {
        return fromText(VirtualPath::CollectionScheme, text);
    }

    // The union of all groups.
    VirtualPathSet toSet() const;
    // All paths, group after group.
    VirtualPathList toList() const;
    bool isEmpty() const;

    bool operator==(const VirtualPaths& o) const { return groups_ == o.groups_; }
    bool operator!=(const VirtualPaths& o) const { return !(*this == o); }

private:
    QHash<quint32, VirtualPathSet> groups_; // never holds an empty set
};

// The keyword paths of an item with every name that appears at any of their levels.
class FlatKeywords
{
public:
    FlatKeywords() = default;
    explicit FlatKeywords(const VirtualPathSet& keywordPaths);

    // Adds a keyword path and its names; an empty path, another scheme or a path already
    // held changes nothing.
    void insert(const VirtualPath& path);

    const VirtualPathSet& paths() const { return paths_; }
    const QSet<QString>& names() const { return names_; }
    QString joinedNames(const QString& separator) const;

private:
    VirtualPathSet paths_;
    QSet<QString> names_;
};

Q_DECLARE_METATYPE(VirtualPaths)
Q_DECLARE_METATYPE(KeywordPaths)
Q_DECLARE_METATYPE(CollectionPaths)

// Registers "VirtualPath" (with its conversion to the text form), "VirtualPaths",
// "KeywordPaths" and "CollectionPaths" with their equality; safe to call more than once.
void registerVirtualPathsMetaTypes();
