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

    // The union of all groups.
    VirtualPathSet toSet() const;
    bool isEmpty() const;

    bool operator==(const VirtualPaths& o) const { return groups_ == o.groups_; }
    bool operator!=(const VirtualPaths& o) const { return !(*this == o); }

private:
    QHash<quint32, VirtualPathSet> groups_; // never holds an empty set
};

Q_DECLARE_METATYPE(VirtualPaths)
Q_DECLARE_METATYPE(KeywordPaths)
Q_DECLARE_METATYPE(CollectionPaths)

// Registers "VirtualPath" (with its conversion to the text form), "VirtualPaths",
// "KeywordPaths" and "CollectionPaths" with their equality; safe to call more than once.
void registerVirtualPathsMetaTypes();
