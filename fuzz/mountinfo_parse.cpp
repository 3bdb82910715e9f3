// Any text read as a mount table: no crash, every entry has an absolute mount point without a
// trailing '/' (the root aside), and the mount root of each mount point is found.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "FuzzCheck.h"
#include "platform/files/MountTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const QList<platform::files::MountEntry> table = platform::files::parseMountInfo(text);
    for (const platform::files::MountEntry& e : table) {
        FUZZ_CHECK(e.mountPoint.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(e.mountPoint.size() == 1 || !e.mountPoint.endsWith(QLatin1Char('/')));
        platform::files::MountEntry root;
        FUZZ_CHECK(platform::files::mountRootOf(e.mountPoint, table, &root));
        FUZZ_CHECK(root.mountPoint.size() >= e.mountPoint.size());
    }
    return 0;
}
