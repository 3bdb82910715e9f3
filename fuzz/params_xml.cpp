// Arbitrary text read as an edit-parameter document in the XML form: the reader and its
// error reporting end without a crash, and what it reads saves and loads again.
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureApplication();
    const FuzzInput input(data, size);
    MediaParams params;
    if (!MediaParams::readXmlDocument(input.text(), params))
        return 0;
    const QByteArray saved = params.writeDocument(QStringLiteral("Strovan"), false);
    MediaParams reloaded;
    FUZZ_CHECK(MediaParams::parse(saved, reloaded, ParamsDetect, false));
    return 0;
}
