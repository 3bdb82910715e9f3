#include "GenFilter/filters/RealFourierPlan.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

struct FourierPlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

namespace {

// The planner of the transform library is not thread-safe: every plan is made under this
// lock, once per size, and kept for the life of the process (executing a plan on new arrays
// is safe from any thread).
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

const FourierPlanPair* sharedPlans(int width, int height)
{
    // Never destroyed: the plans outlive every caller, including threads still running at exit.
    static auto& cache = *new std::map<std::pair<int, int>, FourierPlanPair>();
    std::lock_guard<std::mutex> lock(plannerMutex());
    const auto key = std::make_pair(width, height);
    const auto found = cache.find(key);
    if (found != cache.end())
        return &found->second;
    const size_t rowFloats = 2 * (size_t(width) / 2 + 1);
    float* buffer = fftwf_alloc_real(rowFloats * size_t(height));
    if (!buffer)
        throw std::bad_alloc();
    fftwf_complex* spectrum = reinterpret_cast<fftwf_complex*>(buffer);
    FourierPlanPair pair;
    pair.forward = fftwf_plan_dft_r2c_2d(height, width, buffer, spectrum, FFTW_ESTIMATE);
    pair.backward = fftwf_plan_dft_c2r_2d(height, width, spectrum, buffer, FFTW_ESTIMATE);
    fftwf_free(buffer);
    if (!pair.forward || !pair.backward) {
        if (pair.forward)
            fftwf_destroy_plan(pair.forward);
        if (pair.backward)
            fftwf_destroy_plan(pair.backward);
        throw std::runtime_error("no Fourier transform plan for this size");
    }
    return &cache.emplace(key, pair).first->second;
}

inline void complexProduct(const float* a, const float* b, float* c, size_t i, size_t j)
{
    const float ai = a[i], aj = a[j], bi = b[i], bj = b[j];
    const float re = ai * bi - aj * bj;
    const float im = (bi + bj) * (ai + aj) - ai * bi - aj * bj;
    c[i] = re;
    c[j] = im;
}

// One of the two real-symmetric columns (DC, Nyquist): real element(s) at the top, then
// vertical pairs.
void multiplyColumn(const float* a, const float* b, float* c, int width, int height, int col)
{
    auto at = [&](int r) { return size_t(r) * size_t(width) + size_t(col); };
    c[at(0)] = a[at(0)] * b[at(0)];
    int first = 1;
    if (height % 2 == 0 && height >= 2) {
        c[at(1)] = a[at(1)] * b[at(1)];
        first = 2;
    }
    for (int r = first; r + 1 < height; r += 2)
        complexProduct(a, b, c, at(r), at(r + 1));
}

} // namespace

void multiplyPermSpectra(const float* a, const float* b, float* c, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    multiplyColumn(a, b, c, width, height, 0);
    if (width % 2 == 0)
        multiplyColumn(a, b, c, width, height, 1);
    const int k0 = width % 2 == 0 ? 2 : 1;
    for (int r = 0; r < height; ++r) {
        const size_t row = size_t(r) * size_t(width);
        for (int k = k0; k + 1 < width; k += 2)
            complexProduct(a, b, c, row + size_t(k), row + size_t(k) + 1);
    }
}

int nextFastFourierLength(int n)
{
    if (n <= 1)
        return 1;
    for (int64_t m = n;; ++m) {
        int64_t v = m;
        for (int p : {2, 3, 5, 7})
            while (v % p == 0)
                v /= p;
        if (v == 1)
            return m > INT32_MAX ? n : int(m);
    }
}

RealFourierPlan::~RealFourierPlan()
{
    Reset();
}

void RealFourierPlan::SetUp(const IntRect& transformRect, const IntRect& tileRect)
{
    tiles.clear();
    rect = transformRect;
    currentTile = -1;
    if (rect.IsEmpty())
        throw std::invalid_argument("empty Fourier transform rect");
    const FourierPlanPair* found = sharedPlans(rect.Width(), rect.Height());
    const size_t rowFloats = 2 * (size_t(rect.Width()) / 2 + 1);
    float* buffer = fftwf_alloc_real(rowFloats * size_t(rect.Height()));
    if (!buffer)
        throw std::bad_alloc();
    if (scratch)
        fftwf_free(scratch);
    scratch = buffer;
    plans = found;
    tiles.push_back(tileRect);
}

void RealFourierPlan::SelectTile(int index)
{
    currentTile = std::min(index, int(tiles.size()) - 1);
}

void RealFourierPlan::check(const SingleChannelImage<float>& image) const
{
    if (!plans || !scratch)
        throw std::logic_error("Fourier plan used before SetUp");
    if (!(image.bounds == rect))
        throw std::invalid_argument("image bounds differ from the transform rect");
    if (rect.Height() > 1 && image.SamplePtr(rect.left, rect.top + 1) - image.Data() != rect.Width())
        throw std::invalid_argument("image rows are not dense");
}

void RealFourierPlan::Forward(SingleChannelImage<float>& image)
{
    check(image);
    const int w = rect.Width();
    const int h = rect.Height();
    const size_t rowFloats = 2 * (size_t(w) / 2 + 1);
    for (int r = 0; r < h; ++r)
        std::memcpy(scratch + size_t(r) * rowFloats, image.SamplePtr(rect.left, rect.top + r), size_t(w) * 4);
    fftwf_execute_dft_r2c(plans->forward, scratch, reinterpret_cast<fftwf_complex*>(scratch));

    // Pack the H x (W/2 + 1) half spectrum into W x H floats. Columns 0 and W/2 (even W) are
    // conjugate-symmetric along the rows, so their rows 0 .. H/2 carry everything.
    const size_t cols = size_t(w) / 2 + 1;
    auto re = [&](int r, size_t k) { return scratch[(size_t(r) * cols + k) * 2]; };
    auto im = [&](int r, size_t k) { return scratch[(size_t(r) * cols + k) * 2 + 1]; };
    float* out = image.Data();
    auto packColumn = [&](int col, size_t k) {
        auto at = [&](int r) { return out + size_t(r) * size_t(w) + size_t(col); };
        *at(0) = re(0, k);
        int first = 1;
        if (h % 2 == 0 && h >= 2) {
            *at(1) = re(h / 2, k);
            first = 2;
        }
        int freq = 1;
        for (int r = first; r + 1 < h; r += 2, ++freq) {
            *at(r) = re(freq, k);
            *at(r + 1) = im(freq, k);
        }
    };
    packColumn(0, 0);
    if (w % 2 == 0)
        packColumn(1, size_t(w) / 2);
    const int k0 = w % 2 == 0 ? 2 : 1;
    for (int r = 0; r < h; ++r) {
        float* row = out + size_t(r) * size_t(w);
        size_t k = 1;
        for (int c = k0; c + 1 < w; c += 2, ++k) {
            row[c] = re(r, k);
            row[c + 1] = im(r, k);
        }
    }
}

void RealFourierPlan::Backward(SingleChannelImage<float>& image)
{
    check(image);
    const int w = rect.Width();
    const int h = rect.Height();
    const size_t cols = size_t(w) / 2 + 1;
    const float* in = image.Data();
    auto setC = [&](int r, size_t k, float vr, float vi) {
        scratch[(size_t(r) * cols + k) * 2] = vr;
        scratch[(size_t(r) * cols + k) * 2 + 1] = vi;
    };
    auto unpackColumn = [&](int col, size_t k) {
        auto at = [&](int r) { return in[size_t(r) * size_t(w) + size_t(col)]; };
        setC(0, k, at(0), 0.0f);
        int first = 1;
        if (h % 2 == 0 && h >= 2) {
            setC(h / 2, k, at(1), 0.0f);
            first = 2;
        }
        int freq = 1;
        for (int r = first; r + 1 < h; r += 2, ++freq) {
            setC(freq, k, at(r), at(r + 1));
            setC(h - freq, k, at(r), -at(r + 1));
        }
    };
    unpackColumn(0, 0);
    if (w % 2 == 0)
        unpackColumn(1, size_t(w) / 2);
    const int k0 = w % 2 == 0 ? 2 : 1;
    for (int r = 0; r < h; ++r) {
        const float* row = in + size_t(r) * size_t(w);
        size_t k = 1;
        for (int c = k0; c + 1 < w; c += 2, ++k)
            setC(r, k, row[c], row[c + 1]);
    }
    fftwf_execute_dft_c2r(plans->backward, reinterpret_cast<fftwf_complex*>(scratch), scratch);
    const float scale = 1.0f / float(w * h);
    const size_t rowFloats = 2 * cols;
    for (int r = 0; r < h; ++r) {
        float* dst = image.SamplePtr(rect.left, rect.top + r);
        const float* src = scratch + size_t(r) * rowFloats;
        for (int c = 0; c < w; ++c)
            dst[c] = src[c] * scale;
    }
}

void RealFourierPlan::MultiplySpectra(const SingleChannelImage<float>& a, const SingleChannelImage<float>& b,
                                      SingleChannelImage<float>& c)
{
    if (!(b.bounds == a.bounds) || !(c.bounds == a.bounds))
        throw std::invalid_argument("spectra of different sizes");
    const IntRect& r = a.bounds;
    if (r.Height() > 1)
        for (const SingleChannelImage<float>* image : {&a, &b, static_cast<const SingleChannelImage<float>*>(&c)})
            if (image->SamplePtr(r.left, r.top + 1) - image->Data() != r.Width())
                throw std::invalid_argument("image rows are not dense");
    multiplyPermSpectra(a.Data(), b.Data(), c.Data(), a.bounds.Width(), a.bounds.Height());
}

void RealFourierPlan::Reset()
{
    tiles.clear();
    currentTile = -1;
    plans = nullptr;
    if (scratch) {
        fftwf_free(scratch);
        scratch = nullptr;
    }
}
