#include "FrameworkLib/virtualpaths/VirtualPaths.h"

quint32 VirtualPath::scheme() const
{
    if (text_.size() < 5 || text_.at(4) != QLatin1Char(':'))
        return 0;
    quint32 code = 0;
    for (int i = 0; i < 4; ++i) {
        const ushort c = text_.at(i).unicode();
        if (c < 0x21 || c > 0x7e)
            return 0;
        code = (code << 8) | c;
    }
    return code;
}

bool VirtualPaths::insert(const VirtualPath& p)
{
    const quint32 s = p.scheme();
    if (s == 0)
        return false;
    QSet<VirtualPath>& set = groups_[s];
    if (set.contains(p))
        return false;
    set.insert(p);
    return true;
}

KeywordPaths VirtualPaths::keywordPaths() const
{
    KeywordPaths result;
    for (const VirtualPath& p : groups_.value(kKeywordScheme))
        result.insert(p);
    return result;
}

CollectionPaths VirtualPaths::collectionPaths() const
{
    CollectionPaths result;
    for (const VirtualPath& p : groups_.value(kCollectionScheme))
        result.insert(p);
    return result;
}

void VirtualPaths::setKeywordPaths(const KeywordPaths& paths)
{
    if (paths.isEmpty())
        groups_.remove(kKeywordScheme);
    else
        groups_[kKeywordScheme] = paths.paths();
}

void VirtualPaths::setCollectionPaths(const CollectionPaths& paths)
{
    if (paths.isEmpty())
        groups_.remove(kCollectionScheme);
    else
        groups_[kCollectionScheme] = paths.paths();
}

QSet<VirtualPath> VirtualPaths::toSet() const
{
    QSet<VirtualPath> all;
    for (const QSet<VirtualPath>& set : groups_)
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
