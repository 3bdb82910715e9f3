#include "FrameworkLib/mediapool/PropertyFilters.h"

#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/StringUtils.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

namespace {

QString folderText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<FolderString>())
        return value.value<FolderString>().toString();
    return value.toString();
}

bool sameFolder(const QString& a, const QString& b)
{
    return ks_pathcmp(withTrailingSlash(a), withTrailingSlash(b)) == 0;
}

// The folder or one below it, exactly: "/a/b/" is under "/a/" but not under "/A/", nor is
// "/ab/" under "/a".
bool underFolder(const QString& folder, const QString& root)
{
    return withTrailingSlash(folder).startsWith(withTrailingSlash(root), Qt::CaseSensitive);
}

bool sameName(const VirtualPath& a, const VirtualPath& b)
{
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// A path whose text starts with the other's (which ends in "|", so levels are respected).
bool startsWithName(const VirtualPath& path, const VirtualPath& prefix)
{
    return path.toString().startsWith(prefix.toString(), Qt::CaseInsensitive);
}

} // namespace

// ---- folders -------------------------------------------------------------------------------

bool PathPropertyFilter::isEqual(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const PathPropertyFilter*>(&other);
    return o && sameFolder(o->folder.toString(), folder.toString()) && o->recursive == recursive;
}

bool PathPropertyFilter::isSubsetOf(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const PathPropertyFilter*>(&other);
    if (!o || (recursive && !o->recursive))
        return false;
    if (!o->recursive)
        return sameFolder(folder.toString(), o->folder.toString());
    if (o->folder.isEmpty())
        return folder.isEmpty();
    return !folder.isEmpty() && underFolder(folder.toString(), o->folder.toString());
}

bool PathPropertyFilter::isFilteredOut(const QVariant& value) const
{
    const QString v = folderText(value);
    bool passes = false;
    if (!recursive)
        passes = sameFolder(v, folder.toString());
    else if (folder.isEmpty())
        passes = v.isEmpty();
    else
        passes = !v.isEmpty() && underFolder(v, folder.toString());
    return !passes;
}

// ---- keywords and collections --------------------------------------------------------------

bool VirtualPathPropertyFilter::isEqual(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const VirtualPathPropertyFilter*>(&other);
    return o && sameName(o->path, path) && o->recursive == recursive;
}

bool VirtualPathPropertyFilter::isSubsetOf(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const VirtualPathPropertyFilter*>(&other);
    if (!o || (recursive && !o->recursive))
        return false;
    if (!recursive && !o->recursive)
        return sameName(path, o->path);
    if (path.isEmpty())
        return o->path.isEmpty();
    return startsWithName(path, o->path);
}

bool VirtualPathPropertyFilter::isFilteredOut(const QVariant& value) const
{
    bool passes = false;
    if (value.userType() == qMetaTypeId<VirtualPaths>()) {
        const VirtualPaths paths = value.value<VirtualPaths>();
        const bool below = recursive && !path.isEmpty();
        passes = paths.containsMatching(path, [&](const VirtualPath& p, const VirtualPath& member) {
            return sameName(member, p) || (below && startsWithName(member, p));
        });
    } else {
        const VirtualPath v = value.value<VirtualPath>();
        if (!recursive)
            passes = sameName(v, path);
        else if (v.isEmpty())
            passes = path.isEmpty();
        else
            passes = startsWithName(v, path);
    }
    return !passes;
}

// ---- smart collections ---------------------------------------------------------------------

bool DynamicVirtualPathPropertyFilter::isEqual(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const DynamicVirtualPathPropertyFilter*>(&other);
    return o && o->query == query;
}

bool DynamicVirtualPathPropertyFilter::isSubsetOf(const AbstractPropertyFilter& other) const
{
    const auto* o = dynamic_cast<const DynamicVirtualPathPropertyFilter*>(&other);
    return o && query.matches(o->query);
}

bool DynamicVirtualPathPropertyFilter::isFilteredOut(const QVariant& value) const
{
    if (value.userType() == qMetaTypeId<MediaItemsQuery>())
        return !query.matches(value.value<MediaItemsQuery>());
    if (value.userType() == qMetaTypeId<VirtualPath>())
        return !query.matches(MediaItemsQuery::fromVirtualPath(value.value<VirtualPath>()));
    return true;
}

// ---- keys and filters of a path ------------------------------------------------------------

bool isValidQueryPath(const VirtualPath& path)
{
    return path.isQuery() && path.data().value.size() > 1;
}

CollectionKey keyForPath(MediaItemPropertyID property, const UniPath& path)
{
    CollectionKey key{property, QVariant()};
    if (property == MediaItemPropertyID::MPR_Path && path.kind() == UniPath::Virtual) {
        const VirtualPath vp = path.virtualPath();
        key.property = isValidQueryPath(vp) ? MediaItemPropertyID::MPR_Query : MediaItemPropertyID::MPR_VirtualPaths;
        key.value = QVariant::fromValue(vp);
    }
    return key;
}

void setPathFilters(CollectionKeySetup& setup, const UniPath& path)
{
    using P = MediaItemPropertyID;
    switch (path.kind()) {
    case UniPath::Folder:
        setup.filters.insert(P::MPR_Path, std::make_shared<PathPropertyFilter>(path.folder(), path.recursive()));
        setup.filtersChanged = true;
        break;
    case UniPath::Virtual: {
        const VirtualPath vp = path.virtualPath();
        if (isValidQueryPath(vp))
            setup.filters.insert(P::MPR_Query, std::make_shared<DynamicVirtualPathPropertyFilter>(vp));
        else
            setup.filters.insert(P::MPR_VirtualPaths,
                                 std::make_shared<VirtualPathPropertyFilter>(vp, path.recursive()));
        setup.filtersChanged = true;
        break;
    }
    default:
        setup.filters.remove(P::MPR_Path);
        setup.filters.remove(P::MPR_VirtualPaths);
        setup.filters.remove(P::MPR_Query);
        break;
    }
}

OrderedMediaCollection collectionForPath(const VirtualPath& path, bool recursive)
{
    const UniPath uni(path, recursive);
    const CollectionKey key = keyForPath(MediaItemPropertyID::MPR_Path, uni);
    CollectionKeySetup setup;
    setup.keyProperty = key.property;
    setup.keyValue = key.value;
    setup.order = 0;
    setPathFilters(setup, uni);
    return OrderedMediaCollection(setup);
}
