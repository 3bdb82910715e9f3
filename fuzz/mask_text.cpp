// Any text read as a layer's mask (it comes from sidecars and presets): no crash; what
// was read writes a text that reads back to the same mask; extents are numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    StrokeList first;
    first.fromString(text);
    const QString written = first.toString();
    StrokeList second(first.isUntouched());
    second.fromString(written);
    const QString rewritten = second.toString();
    // Curves may be repaired again after rounding; items and flags must be stable.
    if (!first.colorConstraints().isInUse()) {
        StrokeList third(second.isUntouched());
        third.fromString(rewritten);
        FUZZ_CHECK(third.toString() == rewritten);
        FUZZ_CHECK(third == second);
    }

    const QRectF extent = first.boundingRect(IntRect(0, 0, 4000, 3000));
    FUZZ_CHECK(!std::isnan(extent.width()) && !std::isnan(extent.height()));
    for (const QVariant& item : first.items()) {
        if (StrokeList::itemKind(item) != StrokeList::BrushItem)
            continue;
        const BrushStroke s = item.value<BrushStroke>();
        FUZZ_CHECK(s.feather() >= 0 && s.feather() <= 100);
        FUZZ_CHECK(s.opacity() >= 0 && s.opacity() <= 100);
        for (const QPointF& p : s.points())
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
    (void)first.toByteArray();

    StrokeList turned = first;
    turned.rotateOrFlip(true, false, false, false);
    turned.invert();
    turned.invert();
    StrokeList added;
    (void)added.setDifference(second, first);
    (void)first.startsWith(second);
    return 0;
}
