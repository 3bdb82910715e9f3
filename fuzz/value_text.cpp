// Arbitrary text read as a stored point, crop and colour: reading never fails loudly, a
// crop's normalised text is a fixed point of normalising, and what it reads is a usable or
// empty crop; a colour read from text writes text that reads back to the same colour.
#include <cmath>

#include "FrameworkLib/util/ValueConversions.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "kslib/KSColor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    const QString text = input.text();

    const QPointF point = pointFromText(text);
    FUZZ_CHECK(std::isfinite(point.x()) && std::isfinite(point.y()));
    FUZZ_CHECK(pointFromText(pointToText(point)) == pointFromText(pointToText(pointFromText(pointToText(point)))));

    const QString normal = normalizeCropText(text);
    FUZZ_CHECK(normalizeCropText(normal) == normal);
    QString copy = text;
    const CropAndRotationParameters crop = cropFromText(copy, true);
    FUZZ_CHECK(copy == normal);
    if (!normal.isEmpty()) {
        FUZZ_CHECK(cropToText(crop, true) == normal);
        FUZZ_CHECK(usableCropText(normal, IntRect(0, 0, 4000, 3000))
                   == usableCropText(text, IntRect(0, 0, 4000, 3000)));
    }

    KSColor color;
    color.fromString(text);
    KSColor back;
    back.fromString(color.toString());
    FUZZ_CHECK(back.toString() == color.toString());
    return 0;
}
