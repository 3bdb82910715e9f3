#include "Rendering/Halide/ColorLutTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FrameworkLib/color/CubeLUT.h"
#include "Rendering/Halide/ColorLutKernels.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

ColorLutTransform::ColorLutTransform() = default;
ColorLutTransform::~ColorLutTransform() = default;

bool ColorLutTransform::setLutType(int type)
{
    if (type != 1 && type != 3)
        return false;
    lutType = type;
    return true;
}

bool ColorLutTransform::sizeFitsType(unsigned size) const
{
    if (lutType == 3)
        return size >= kMinSize && size <= kMaxSize3D;
    if (lutType == 1)
        return size >= kMinSize && size <= kMaxSize1D;
    return false;
}

bool ColorLutTransform::setLutSize(unsigned size)
{
    if (!sizeFitsType(size))
        return false;
    lutSize = size;
    return true;
}

void ColorLutTransform::setKernelKind(int kind)
{
    kernelKind = (kind >= 1 && kind <= 3) ? LutKernel(kind) : LutKernel::PreviousReference;
}

void ColorLutTransform::setTetrahedral(int flag)
{
    tetrahedral = flag != 0 ? 1 : 0;
}

bool ColorLutTransform::setOpacity(float value)
{
    // NaN lands on 0 too.
    opacity = std::max(0.0f, value);
    return true;
}

bool ColorLutTransform::updateStrides()
{
    entryStride = fourChannelEntries ? 4 : 3;
    if (lutType == 3) {
        rowStride = entryStride * lutSize;
        planeStride = entryStride * lutSize * lutSize;
        return true;
    }
    if (lutType == 1) {
        rowStride = entryStride;
        planeStride = 1;
        return true;
    }
    return false;
}

unsigned ColorLutTransform::entryCount()
{
    updateStrides();
    if (lutType == 3)
        return lutSize * lutSize * lutSize;
    return lutType == 1 ? lutSize : 0;
}

bool ColorLutTransform::allocateTable()
{
    if (!sizeFitsType(lutSize))
        return false;
    release();
    const size_t floats = size_t(entryCount()) * entryStride + kSlackFloats;
    lutTable.reset(new float[floats]);
    // The vector kernel reads the slack beside real entries; keep it defined.
    std::fill(lutTable.get() + (floats - kSlackFloats), lutTable.get() + floats, 0.0f);
    allocatedFloats = floats;
    return true;
}

bool ColorLutTransform::release()
{
    lutTable.reset();
    allocatedFloats = 0;
    return true;
}

bool ColorLutTransform::hasUsableTable() const
{
    if (!lutTable || !sizeFitsType(lutSize))
        return false;
    const uint32_t stride = fourChannelEntries ? 4 : 3;
    const size_t entries = lutType == 3 ? size_t(lutSize) * lutSize * lutSize : size_t(lutSize);
    if (entryStride != stride)
        return false;
    if (lutType == 3 && (rowStride != stride * lutSize || planeStride != stride * lutSize * lutSize))
        return false;
    if (lutType == 1 && (rowStride != stride || planeStride != 1))
        return false;
    return entries * stride + kSlackFloats <= allocatedFloats;
}

bool ColorLutTransform::loadFromCube(const CubeLUT& cube)
{
    const int type = cube.getType();
    if (type != 1 && type != 3)
        return false;
    lutType = type;
    const unsigned size = cube.getSize();
    if (!sizeFitsType(size))
        return false;
    // The cube's table must hold every entry before anything is copied out of it.
    const size_t entries = type == 3 ? size_t(size) * size * size : size_t(size);
    if (!cube.table || size_t(cube.valueCount()) < entries * 3)
        return false;
    lutSize = size;
    if (!allocateTable())
        return false;
    const float* in = cube.table.get();
    float* out = lutTable.get();
    for (size_t e = 0; e < entries; ++e) {
        std::memcpy(out + e * entryStride, in + e * 3, 3 * sizeof(float));
        if (entryStride == 4)
            out[e * 4 + 3] = 0.0f;
    }
    normalize1D();
    return true;
}

void ColorLutTransform::normalize1D()
{
    if (lutType != 1 || !lutTable)
        return;
    const unsigned n = entryCount();
    float* t = lutTable.get();
    for (int c = 0; c < 3; ++c) {
        float m = 0.0f;
        for (unsigned i = 0; i < n; ++i) {
            const float v = t[size_t(i) * entryStride + size_t(c)];
            if (v > m)
                m = v;
        }
        channelScale[c] = m;
        // An infinite maximum has no code width to divide by.
        if (!(m > 1.001f) || !std::isfinite(m))
            continue;
        const float e = float(double(std::log(m)) / 0.6931471805599453);
        const float whole = std::trunc(e);
        const float exponent = (e - whole > 0.001f) ? whole + 1.0f : e;
        const float divisor = float(std::exp2(double(exponent)) - 1.0);
        channelScale[c] = divisor;
        for (unsigned i = 0; i < n; ++i)
            t[size_t(i) * entryStride + size_t(c)] /= divisor;
    }
}

bool ColorLutTransform::makeIdentity3D(unsigned size)
{
    lutType = 3;
    if (!setLutSize(size) || !allocateTable())
        return false;
    std::fill(domainMin, domainMin + 3, 0.0f);
    std::fill(domainMax, domainMax + 3, 1.0f);
    const float last = float(size - 1);
    float* t = lutTable.get();
    for (unsigned b = 0; b < size; ++b) {
        for (unsigned g = 0; g < size; ++g) {
            for (unsigned r = 0; r < size; ++r) {
                float* e = t + size_t(r) * entryStride + size_t(g) * rowStride + size_t(b) * planeStride;
                e[0] = float(r) / last;
                e[1] = float(g) / last;
                e[2] = float(b) / last;
                if (entryStride == 4)
                    e[3] = 0.0f;
            }
        }
    }
    return true;
}

bool ColorLutTransform::makeIdentity1D(unsigned size)
{
    lutType = 1;
    if (!setLutSize(size) || !allocateTable())
        return false;
    const float last = float(size - 1);
    float* t = lutTable.get();
    for (unsigned i = 0; i < size; ++i) {
        float* e = t + size_t(i) * entryStride;
        e[0] = e[1] = e[2] = float(i) / last;
        if (entryStride == 4)
            e[3] = 0.0f;
    }
    return true;
}

bool ColorLutTransform::exportToCube(CubeLUT& cube) const
{
    if ((lutType != 1 && lutType != 3) || !hasUsableTable())
        return false;
    cube.init(lutType, lutSize);
    cube.setDomainMin(0.0f, 0.0f, 0.0f);
    cube.setDomainMax(1.0f, 1.0f, 1.0f);
    const size_t entries = lutType == 3 ? size_t(lutSize) * lutSize * lutSize : size_t(lutSize);
    for (size_t e = 0; e < entries; ++e)
        std::memcpy(cube.table.get() + e * 3, lutTable.get() + e * entryStride, 3 * sizeof(float));
    return true;
}

void ColorLutTransform::identityImageSize(size_t entries, int& width, int& height)
{
    const double s = std::sqrt(double(entries) / 6.0);
    const size_t w = std::max<size_t>(1, size_t(std::floor(3.0 * s)));
    size_t h = size_t(std::floor(2.0 * s));
    if (w * h < entries)
        h = (entries + w - 1) / w;
    width = int(w);
    height = int(h);
}

std::shared_ptr<KSImageBuffer> ColorLutTransform::identityImage(ColorLutTransform& lut, int lutType, unsigned size,
                                                                int bytesPerSample)
{
    // No byte form of the table is defined: 8-bit rounding would not read back as identity.
    if (bytesPerSample != 2 && bytesPerSample != 4)
        return {};
    if (lutType == 3) {
        if (!lut.makeIdentity3D(size))
            return {};
    } else if (lutType == 1) {
        if (!lut.makeIdentity1D(size))
            return {};
    } else {
        return {};
    }
    const size_t entries = lut.entryCount();
    int width = 0;
    int height = 0;
    identityImageSize(entries, width, height);
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone),
                                                 IntRect(0, 0, width, height), bytesPerSample, false);
    const float max = float(image->FullScale());
    const float* t = lut.lutTable.get();
    size_t n = 0;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image->PixelAddress(0, y);
        for (int x = 0; x < width; ++x, ++n) {
            unsigned char* px = row + ptrdiff_t(x) * image->pixelBytes;
            for (int c = 0; c < 3; ++c) {
                float v = 0.0f;
                if (n < entries) {
                    v = t[n * lut.entryStride + size_t(c)] * max;
                    v = v > 0.0f ? (v < max ? v : max) : 0.0f;
                }
                if (bytesPerSample == 4)
                    reinterpret_cast<float*>(px)[c] = v;
                else
                    reinterpret_cast<uint16_t*>(px)[c] = uint16_t(v);
            }
        }
    }
    return image;
}

bool ColorLutTransform::readFromImage(const KSImageBuffer& image)
{
    const size_t entries = entryCount();
    if (!hasUsableTable() || !image.data || image.organization.IsPlanar())
        return false;
    if (size_t(image.bounds.Area()) < entries || image.sampleBytes != 4 || image.organization.colorChannels != 3)
        return false;
    const float scale = 1.0f / float(image.FullScale());
    const int first = image.organization.FirstColorIndex();
    float* t = lutTable.get();
    size_t n = 0;
    for (int y = image.bounds.top; y < image.bounds.bottom && n < entries; ++y) {
        for (int x = image.bounds.left; x < image.bounds.right && n < entries; ++x, ++n) {
            const float* px = reinterpret_cast<const float*>(image.PixelAddress(x, y)) + first;
            for (int c = 0; c < 3; ++c)
                t[n * entryStride + size_t(c)] = px[c] * scale;
        }
    }
    return true;
}

namespace {

bool domainUsable(const float* lo, const float* hi)
{
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(lo[c]) || !std::isfinite(hi[c]) || !(hi[c] > lo[c]))
            return false;
    }
    return true;
}

} // namespace

bool ColorLutTransform::apply(const KSImageBuffer& source, KSImageBuffer& destination) const
{
    if ((lutType != 1 && lutType != 3) || !hasUsableTable() || !domainUsable(domainMin, domainMax))
        return false;
    const bool tetra = tetrahedral != 0;
    if (lutType == 1) {
        if (kernelKind == LutKernel::Optimized || kernelKind == LutKernel::Ipp)
            return ColorLutKernels::apply1DRows(*this, source, destination);
        return ColorLutKernels::apply1DReference(*this, source, destination);
    }
    switch (kernelKind) {
    case LutKernel::Reference: return ColorLutKernels::apply3DPixelwise(*this, source, destination, tetra);
    case LutKernel::Optimized: return ColorLutKernels::apply3DRows(*this, source, destination, tetra);
    case LutKernel::Ipp: return ColorLutKernels::apply3DRowsIpp(*this, source, destination, tetra);
    default:
        return tetra ? ColorLutKernels::apply3DTetrahedralReference(*this, source, destination)
                     : ColorLutKernels::apply3DTrilinearReference(*this, source, destination);
    }
}
