// Any text read as an overlay layer (it comes from sidecars, presets and catalogues): no crash;
// every number it gives is finite and within its limits; the written text reads back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    SingleLayer first;
    first.fromString(text);
    FUZZ_CHECK(first.zoom > 0.0f && first.zoom <= SingleLayer::kMaxZoom);
    FUZZ_CHECK(first.opacity >= 0.0f && first.opacity <= 1.0f);
    FUZZ_CHECK(std::isfinite(first.angle) && std::fabs(first.angle) < 360.0f);
    for (float v : {first.offsetX, first.offsetY, first.shiftX, first.shiftY})
        FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= SingleLayer::kMaxOffset);
    FUZZ_CHECK(first.blendMode >= 0 && first.blendMode <= 9);
    FUZZ_CHECK(first.sizeMode >= 0 && first.sizeMode <= 4);

    // Six significant digits may round an angle up to 360, which reads as 0: stable from the
    // second reading on.
    SingleLayer second;
    second.fromString(first.toString());
    const QString written = second.toString();
    SingleLayer third;
    third.fromString(written);
    FUZZ_CHECK(third.toString() == written);
    return 0;
}
