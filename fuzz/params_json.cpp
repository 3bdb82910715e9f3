// Arbitrary bytes read as an edit-parameter document in every form the readers detect:
// parameters that were read save, load again, and save to the same bytes.
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureApplication();
    const FuzzInput input(data, size);
    MediaParams params;
    if (!MediaParams::parse(input.bytes(), params, ParamsDetect, false))
        return 0;
    const QByteArray saved = params.writeDocument(QStringLiteral("Strovan"), false);
    MediaParams reloaded;
    FUZZ_CHECK(MediaParams::parse(saved, reloaded, ParamsDetect, false));
    FUZZ_CHECK(reloaded.writeDocument(QStringLiteral("Strovan"), false) == saved);
    return 0;
}
