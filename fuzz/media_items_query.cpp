// Any text read as a smart collection's query (it comes from the user's smart-collection
// file): no crash; the text written from what was read reads back as an equal query, also
// through its collection path; matching an item does not crash.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemsQuery.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const MediaItemsQuery first = MediaItemsQuery::fromText(text);
    const QString written = first.toText();
    const MediaItemsQuery second = MediaItemsQuery::fromText(written);
    FUZZ_CHECK(second == first);
    FUZZ_CHECK(second.toText() == written);

    VirtualPath path;
    FUZZ_CHECK(first.writeToVirtualPath(&path));
    FUZZ_CHECK(MediaItemsQuery::fromVirtualPath(VirtualPath::parse(path.toString())) == first);

    // The same text as a whole path, as the smart-collection file holds it.
    const MediaItemsQuery fromPath = MediaItemsQuery::fromVirtualPath(VirtualPath::parse(text));
    FUZZ_CHECK(MediaItemsQuery::fromText(fromPath.toText()) == fromPath);

    static const ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/photos/beach/"), QStringLiteral("a.jpg"));
    (void)first.matches(item);
    (void)first.searchTerms();
    return 0;
}
