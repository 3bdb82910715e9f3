// Any text made a folder and then a folder path: no crash, the folder comes back unchanged,
// and the path's text form reads back as an equal path.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/util/FilePathString.h"
#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FolderString folder(withTrailingSlash(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size))));
    const VirtualPath path(folder);
    FUZZ_CHECK(path.isValid());
    FUZZ_CHECK(path.toFolder().toString() == folder.toString());
    const VirtualPath back(path.toString());
    FUZZ_CHECK(back == path);
    FUZZ_CHECK(back.fragments() == path.fragments());
    FUZZ_CHECK(back.toFolder().toString() == folder.toString());
    return 0;
}
