#include "GenFilter/filters/ToneTables.h"

#include <cmath>
#include <mutex>

#include "GenFilter/filters/ToneGainKernels.h"

namespace {

constexpr int kSize = 65536;
constexpr double kLast = 65535.0;

// The encoding curve on the code scale, before the default table rounds it down.
double encodedCode(double code)
{
    return kLast * double(linearToneEncoding(float(code / kLast)));
}

// The input code that the encoding curve takes to `target`, by a secant search kept inside
// a bracket (false position with the Illinois step), at most 30 steps.
int inverseCode(int target)
{
    double lo = 0.0, hi = kLast;
    double fLo = encodedCode(lo) - target, fHi = encodedCode(hi) - target;
    if (fHi <= 0.0)
        return kSize - 1;
    if (fLo >= 0.0)
        return 0;
    double x = lo;
    int side = 0;
    for (int step = 0; step < 30; ++step) {
        x = (lo * fHi - hi * fLo) / (fHi - fLo);
        const double fx = encodedCode(x) - target;
        if (std::fabs(fx) < 1e-4 || hi - lo < 1e-4)
            break;
        if (fx < 0.0) {
            lo = x;
            fLo = fx;
            if (side == -1)
                fHi *= 0.5;
            side = -1;
        } else {
            hi = x;
            fHi = fx;
            if (side == 1)
                fLo *= 0.5;
            side = 1;
        }
    }
    const long code = std::lround(x);
    return code < 0 ? 0 : (code > kSize - 1 ? kSize - 1 : int(code));
}

struct ToneTables
{
    std::shared_ptr<const std::vector<int>> forward;
    std::shared_ptr<const std::vector<int>> inverse;
};

ToneTables makeTables()
{
    auto forward = std::make_shared<std::vector<int>>(kSize);
    auto inverse = std::make_shared<std::vector<int>>(kSize);
    for (int i = 0; i < kSize; ++i)
        (*forward)[size_t(i)] = int(std::floor(65535.0f * linearToneEncoding(float(i) / 65535.0f)));
    (*forward)[0] = 0;
    (*forward)[kSize - 1] = kSize - 1;
    (*inverse)[0] = 0;
    for (int i = 1; i < kSize - 1; ++i)
        (*inverse)[size_t(i)] = inverseCode(i);
    (*inverse)[kSize - 1] = kSize - 1;
    return {forward, inverse};
}

} // namespace

void buildToneTables(std::shared_ptr<const std::vector<int>>& forward, std::shared_ptr<const std::vector<int>>& inverse)
{
    static std::mutex mutex; // guards the one-time build
    static ToneTables tables;
    std::lock_guard<std::mutex> lock(mutex);
    if (!tables.forward)
        tables = makeTables();
    forward = tables.forward;
    inverse = tables.inverse;
}
