// The quick reader of compact edit-parameter documents against the general reader: whatever
// the quick reader accepts, the general reader accepts too and reads to equal parameters.
#include "FrameworkLib/mediaitems/CompactParamsReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureApplication();
    const FuzzInput input(data, size);
    MediaParams quick;
    if (!CompactParamsReader::read(input.bytes(), quick))
        return 0;
    MediaParams general;
    FUZZ_CHECK(MediaParams::readJsonDocumentGeneral(input.bytes(), general));
    FUZZ_CHECK(quick == general);
    return 0;
}
