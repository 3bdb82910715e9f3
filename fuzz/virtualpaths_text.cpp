// Arbitrary typed keyword and collection text: every path read is of the asked scheme, not
// empty, and has no blank level.
#include "FrameworkLib/virtualpaths/VirtualPaths.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    const QString text = input.text();
    for (VirtualPath::Scheme scheme : {VirtualPath::KeywordScheme, VirtualPath::CollectionScheme}) {
        const VirtualPathSet paths = VirtualPaths::fromText(scheme, text);
        for (const VirtualPath& p : paths) {
            FUZZ_CHECK(p.schemeType() == scheme);
            FUZZ_CHECK(!p.fragments().isEmpty());
            for (const QString& level : p.fragments())
                FUZZ_CHECK(!level.trimmed().isEmpty());
        }
        const VirtualPaths set(paths);
        FUZZ_CHECK(set.matches(set, VirtualPaths::MatchAll, VirtualPaths::ContainsExact));
    }
    return 0;
}
