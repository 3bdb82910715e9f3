// Maker, model and lens texts from outside metadata: any text gives a text back.
#include <QString>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QString lens = lensSpecificationText(text);
    FUZZ_CHECK(lens == text || lens.size() <= 64);
    canonicalMakerName(text);
    canonicalLeafModel(text);
    return 0;
}
