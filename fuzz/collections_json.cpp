// Any bytes read as the collection manager's file: no crash; every smart collection kept is
// a collection path with a query; the collections, put into a registry's preset as loading
// does, and the smart ones write a file that reads back to the same.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "FrameworkLib/collections/CollectionsFile.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FrameworkLib/virtualpaths/VirtualPathsPreset.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(CollectionsFile::maxSize))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    CollectionsFile::Contents contents;
    if (!CollectionsFile::decode(bytes, &contents))
        return 0;

    // Stands in for the registry's collection list.
    VirtualPathsPreset registry(VirtualPath::CollectionScheme, QStringLiteral("Default"));
    for (const QStringList& levels : contents.collections)
        registry.insert(VirtualPath(VirtualPath::CollectionScheme, levels));
    for (const VirtualPath& smart : contents.smartCollections) {
        FUZZ_CHECK(smart.isValid() && smart.isQuery() && !smart.isEmpty());
        FUZZ_CHECK(smart.schemeType() == VirtualPath::CollectionScheme);
        (void)MediaItemsQuery::fromVirtualPath(smart).terms();
    }

    const VirtualPathList listed = registry.paths();
    CollectionsFile::Contents again;
    FUZZ_CHECK(CollectionsFile::decode(CollectionsFile::encode(listed, contents.smartCollections), &again));
    FUZZ_CHECK(again.collections.size() == listed.size());
    for (int i = 0; i < listed.size(); ++i)
        FUZZ_CHECK(again.collections.at(i) == listed.at(i).fragments());
    FUZZ_CHECK(again.smartCollections == contents.smartCollections);
    return 0;
}
