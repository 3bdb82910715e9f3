#include "FrameworkLib/virtualpaths/VirtualPaths.h"

#include <QRegularExpression>

VirtualPaths::VirtualPaths(const VirtualPathSet& paths)
{
    for (const VirtualPath& p : paths)
        insert(p);
}

VirtualPaths::VirtualPaths(const VirtualPathList& paths)
{
    for (const VirtualPath& p : paths)
        insert(p);
}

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

VirtualPathList VirtualPaths::toList() const
{
    VirtualPathList all;
    for (const VirtualPathSet& set : groups_)
        for (const VirtualPath& p : set)
            all.append(p);
    return all;
}

bool VirtualPaths::matches(const VirtualPaths& criteria, int mode, int flags) const
{
    if (criteria.isEmpty())
        return isEmpty();
    if (isEmpty())
        return mode == MatchNone;
    for (const VirtualPathSet& set : criteria.groups_) {
        for (const VirtualPath& q : set) {
            const bool hit = contains(q, flags);
            switch (mode) {
            case MatchAll:
                if (!hit)
                    return false;
                break;
            case MatchAny:
                if (hit)
                    return true;
                break;
            case MatchNone:
                if (hit)
                    return false;
                break;
            default: return false;
            }
        }
    }
    return mode == MatchAll || mode == MatchNone;
}

VirtualPathSet VirtualPaths::fromText(VirtualPath::Scheme scheme, const QString& text)
{
    static const QRegularExpression pathSeparators(QStringLiteral("[,;]"));
    // "|" is the level separator of the stored form: a name read from a file that holds
    // one is several levels, never one name holding "|".
    static const QRegularExpression levelSeparators(QStringLiteral("[>|]"));
    VirtualPathSet result;
    for (const QString& part : text.split(pathSeparators, Qt::KeepEmptyParts)) {
        VirtualPath::Fragments fragments;
        for (const QString& piece : part.split(levelSeparators, Qt::KeepEmptyParts)) {
            const QString name = piece.trimmed();
            if (!name.isEmpty())
                fragments.append(name);
        }
        if (!fragments.isEmpty())
            result.insert(VirtualPath(scheme, fragments));
    }
    return result;
}

bool VirtualPaths::isEmpty() const
{
    return groups_.isEmpty();
}

FlatKeywords::FlatKeywords(const VirtualPathSet& keywordPaths) : paths_(keywordPaths)
{
    for (const VirtualPath& p : paths_)
        for (const QString& name : p.fragments())
            names_.insert(name);
}

void FlatKeywords::insert(const VirtualPath& path)
{
    if (path.isEmpty() || path.schemeType() != VirtualPath::KeywordScheme || paths_.contains(path))
        return;
    paths_.insert(path);
    for (const QString& name : path.fragments())
        names_.insert(name);
}

QString FlatKeywords::joinedNames(const QString& separator) const
{
    return QStringList(names_.begin(), names_.end()).join(separator);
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
