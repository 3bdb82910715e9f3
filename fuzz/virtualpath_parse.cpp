// Any text read as a catalogue address: no crash, and the text form written from the result
// reads back as an equal path (also through the folder form for folder paths).
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/util/FolderString.h"
#include "FrameworkLib/virtualpaths/VirtualPath.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const VirtualPath first(text);
    const VirtualPath second(first.toString());
    FUZZ_CHECK(second == first);
    FUZZ_CHECK(second.toString() == first.toString());
    FUZZ_CHECK(second.schemeType() == first.schemeType());
    FUZZ_CHECK(second.fragments() == first.fragments());
    FUZZ_CHECK(second.data().toString() == first.data().toString() || first.fragments().isEmpty());
    FUZZ_CHECK(second.isValid() == first.isValid());
    FUZZ_CHECK(second.hash() == first.hash());
    FUZZ_CHECK(first.isValid() || first.hash() == 0);

    if (first.schemeType() == VirtualPath::FolderScheme)
        FUZZ_CHECK(VirtualPath(first.toFolder()) == first);

    // The derived forms must not crash on whatever was read.
    (void)VirtualPath::fromDisplayString(first.displayString(), first.schemeType());
    (void)first.parent();
    (void)first.appended(QStringLiteral("x"));
    (void)first.reparented(first.parent(), second);
    (void)first.dataStripped(second);
    FUZZ_CHECK(!first.isDescendantOf(second));
    return 0;
}
