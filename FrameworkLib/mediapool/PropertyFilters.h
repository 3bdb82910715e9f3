#pragma once

#include <memory>

#include <QVariant>

#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/mediapool/OrderedMediaCollection.h"
#include "FrameworkLib/virtualpaths/UniPath.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"

// Decides whether an item belongs to a collection by one of its property values. Filters
// never change after construction and are shared between threads.
class AbstractPropertyFilter
{
public:
    enum Kind
    {
        SetFilter = 0,
        ComparisonFilter = 1,
        PathFilter = 2,
    };

    explicit AbstractPropertyFilter(int k) : kind(k) {}
    virtual ~AbstractPropertyFilter() = default;

    // Same kind and same parameters.
    virtual bool isEqual(const AbstractPropertyFilter& other) const = 0;
    // Every value this filter lets pass, other lets pass too.
    virtual bool isSubsetOf(const AbstractPropertyFilter& other) const = 0;
    // True when an item whose property has this value must be left out.
    virtual bool isFilteredOut(const QVariant& value) const = 0;

    const int kind;
};

// The item's folder (property MPR_Path). Folders are paths of a case-sensitive file
// system: equality and the recursive prefix are exact, the prefix being the folder with
// its trailing "/".
class PathPropertyFilter : public AbstractPropertyFilter
{
public:
    PathPropertyFilter(const FolderString& folder, bool recursive)
        : AbstractPropertyFilter(PathFilter), folder(folder), recursive(recursive)
    {}

    bool isEqual(const AbstractPropertyFilter& other) const override;
    bool isSubsetOf(const AbstractPropertyFilter& other) const override;
    bool isFilteredOut(const QVariant& value) const override;

    const FolderString folder;
    const bool recursive;
};

// A keyword or collection (property MPR_VirtualPaths). Keywords and collections are
// names, so texts compare without letter case.
class VirtualPathPropertyFilter : public AbstractPropertyFilter
{
public:
    VirtualPathPropertyFilter(const VirtualPath& path, bool recursive)
        : AbstractPropertyFilter(PathFilter), path(path), recursive(recursive)
    {}

    bool isEqual(const AbstractPropertyFilter& other) const override;
    bool isSubsetOf(const AbstractPropertyFilter& other) const override;
    bool isFilteredOut(const QVariant& value) const override;

    const VirtualPath path;
    const bool recursive;
};

// A smart collection (property MPR_Query, the item's own strict query): the query read
// from the path decides.
class DynamicVirtualPathPropertyFilter : public AbstractPropertyFilter
{
public:
    explicit DynamicVirtualPathPropertyFilter(const VirtualPath& path)
        : AbstractPropertyFilter(PathFilter), path(path), query(MediaItemsQuery::fromVirtualPath(path))
    {}

    bool isEqual(const AbstractPropertyFilter& other) const override;
    bool isSubsetOf(const AbstractPropertyFilter& other) const override;
    bool isFilteredOut(const QVariant& value) const override;

    const VirtualPath path;
    const MediaItemsQuery query;
};

// Whether the path carries a query that defines its contents: a known scheme and a query
// data part of more than one character.
bool isValidQueryPath(const VirtualPath& path);

// The key of a collection for a path: asked for the folder property with a virtual path,
// the keyword or collection property (MPR_VirtualPaths) or, for a query path, MPR_Query,
// with the path as value; anything else keeps the property with no value.
CollectionKey keyForPath(MediaItemPropertyID property, const UniPath& path);

// Puts the path's filter into the setup (replacing the one under the same property), or
// for no path removes the folder, virtual-path and query filters.
void setPathFilters(CollectionKeySetup& setup, const UniPath& path);

// The empty collection keyed and filtered for a path, as the front end answers for an
// empty path without asking the pool.
OrderedMediaCollection collectionForPath(const VirtualPath& path, bool recursive);
