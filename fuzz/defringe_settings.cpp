// Any text read as an edit's defringe settings (it comes from sidecars and presets): no crash;
// what was read lies within the engine's ranges, holds a bounded number of entries and reads
// back to itself; an engine configured from it has a finite threshold.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "GenFilter/filters/DefringeSettings.h"
#include "GenFilter/filters/LensDefringe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput input(data, size);
    DefringeSettings settings;
    if (!settings.fromJsonString(input.text()))
        return 0;
    FUZZ_CHECK(settings.size() >= 1.0 && settings.size() <= 10.0);
    FUZZ_CHECK(settings.saturation() >= 0.0 && settings.saturation() <= 1.0);
    FUZZ_CHECK(settings.sensitivity() >= 0.0 && settings.sensitivity() <= 1.0);
    FUZZ_CHECK(settings.radialWeight() >= 0.0 && settings.radialWeight() <= 1.0);
    FUZZ_CHECK(settings.entryCount() <= DefringeSettings::kMaximumEntries);
    for (int i = 0; i < settings.entryCount(); ++i) {
        FUZZ_CHECK(settings.entryHue(i) >= 0.0 && settings.entryHue(i) <= 360.0);
        FUZZ_CHECK(settings.entryHueShift(i) >= -30.0 && settings.entryHueShift(i) <= 30.0);
        FUZZ_CHECK(settings.entryHueRange(i) >= 0.0 && settings.entryHueRange(i) <= 60.0);
    }
    DefringeSettings again;
    FUZZ_CHECK(again.fromJsonString(settings.toJsonString()));
    FUZZ_CHECK(again.object() == settings.object());

    LensDefringe engine;
    engine.setRadius(float(settings.size()));
    engine.configureFromSettings(settings);
    FUZZ_CHECK(std::isfinite(engine.edgeThreshold()));
    FUZZ_CHECK(int(engine.colorRanges().size()) <= settings.entryCount());
    return 0;
}
