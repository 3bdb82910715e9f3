#include "platform/dng/Dng1dTable.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace platform {
namespace dng {

void Dng1dTable::initialize(const Dng1dFunction& f)
{
    table_.assign(size_t(kIntervals) + 2, 0.0f);
    for (int j = 0; j <= kIntervals; ++j) {
        const double v = f.evaluate(j * (1.0 / kIntervals));
        float t = 0.0f;
        if (v > double(FLT_MAX))
            t = std::numeric_limits<float>::infinity();
        else if (v < -double(FLT_MAX))
            t = -std::numeric_limits<float>::infinity();
        else if (!std::isnan(v))
            t = float(v);
        table_[size_t(j)] = t;
    }
    table_[size_t(kIntervals) + 1] = table_[size_t(kIntervals)];
}

} // namespace dng
} // namespace platform
