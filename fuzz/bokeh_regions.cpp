// Any text read as the bokeh regions (it comes from sidecars and presets): no crash; the
// collection is consistent; its geometry is finite; what it writes reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FrameworkLib/mediaitems/MultipleRegions.h"
#include "FrameworkLib/mediaitems/RadialRegion.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    MultipleRegions regions;
    regions.fromString(text);
    FUZZ_CHECK((regions.count() == 0 && regions.activeIndex() == -1)
               || (regions.activeIndex() >= 0 && regions.activeIndex() < regions.count()));
    const IntRect image(0, 0, 4000, 3000);
    for (int i = 0; i < regions.count(); ++i) {
        const auto* r = dynamic_cast<const RadialRegion*>(regions.regionAt(i).get());
        FUZZ_CHECK(r != nullptr);
        FUZZ_CHECK(std::isfinite(r->centre().x()) && std::isfinite(r->centre().y()));
        FUZZ_CHECK(r->radiusX >= 0 && r->radiusY >= 0 && r->feather >= 0);
        (void)r->boundingRect(image);
    }
    const QString written = regions.toString();
    MultipleRegions again;
    again.fromString(written);
    FUZZ_CHECK(again.toString() == written);
    (void)regions.weightedCentre(image);
    int part = 0;
    (void)regions.hitTest(QPointF(2000, 1500), image, part, 1.0f);
    return 0;
}
