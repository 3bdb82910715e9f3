#include "FrameworkLib/virtualpaths/VirtualPaths.h"

bool VirtualPaths::insert(const VirtualPath& p)
{
    if (!p.isValid())
        return false;
    VirtualPathSet& set = groups_[p.schemeType()];
    if (set.contains(p))
        return false;
    set.insert(p);
    return true;
}

KeywordPaths VirtualPaths::keywordPaths() const
{
    KeywordPaths result;
    for (const VirtualPath& p : groups_.value(VirtualPath::KeywordScheme))
        result.insert(p);
    return result;
}

CollectionPaths VirtualPaths::collectionPaths() const
{
    CollectionPaths result;
    for (const VirtualPath& p : groups_.value(VirtualPath::CollectionScheme))
        result.insert(p);
    return result;
}

void VirtualPaths::setKeywordPaths(const KeywordPaths& paths)
{
    if (paths.isEmpty())
        groups_.remove(VirtualPath::KeywordScheme);
    else
        groups_[VirtualPath::KeywordScheme] = paths.paths();
}

void VirtualPaths::setCollectionPaths(const CollectionPaths& paths)
{
    if (paths.isEmpty())
        groups_.remove(VirtualPath::CollectionScheme);
    else
        groups_[VirtualPath::CollectionScheme] = paths.paths();
}

VirtualPathSet VirtualPaths::paths(VirtualPath::Scheme scheme) const
{
    return groups_.value(scheme);
}

bool VirtualPaths::contains(const VirtualPath& path, int flags) const
{
    const auto group = groups_.constFind(path.schemeType());
    if (group == groups_.constEnd())
        return false;
    if ((flags & ContainsExact) && group->contains(path))
        return true;
    if (flags & ContainsAncestor) {
        for (const VirtualPath& member : *group) {
            if (path.isDescendantOf(member))
                return true;
        }
    }
    if (flags & ContainsDescendant) {
        for (const VirtualPath& member : *group) {
            if (member.isDescendantOf(path))
                return true;
        }
    }
    return false;
}

bool VirtualPaths::containsAncestorOf(const VirtualPath& path) const
{
    return contains(path, ContainsAncestor);
}

bool VirtualPaths::containsDescendantOf(const VirtualPath& path) const
{
    return contains(path, ContainsDescendant);
}

bool VirtualPaths::containsMatching(const VirtualPath& path, const Predicate& predicate) const
{
    const auto group = groups_.constFind(path.schemeType());
    if (group == groups_.constEnd())
        return false;
    for (const VirtualPath& member : *group) {
        if (predicate(path, member))
            return true;
    }
    return false;
}

VirtualPathSet VirtualPaths::toSet() const
{
    VirtualPathSet all;
    for (const VirtualPathSet& set : groups_)
        all.unite(set);
    return all;
}

bool VirtualPaths::isEmpty() const
{
    return groups_.isEmpty();
}

void registerVirtualPathsMetaTypes()
{
    static const bool once = [] {
        qRegisterMetaType<VirtualPath>("VirtualPath");
        QMetaType::registerConverter<VirtualPath, QString>([](const VirtualPath& p) { return p.toString(); });
        QMetaType::registerEqualsComparator<VirtualPath>();
        qRegisterMetaType<VirtualPaths>("VirtualPaths");
        qRegisterMetaType<KeywordPaths>("KeywordPaths");
        qRegisterMetaType<CollectionPaths>("CollectionPaths");
        QMetaType::registerEqualsComparator<VirtualPaths>();
        QMetaType::registerEqualsComparator<KeywordPaths>();
        QMetaType::registerEqualsComparator<CollectionPaths>();
        return true;
    }();
    (void)once;
}
