#include "GenFilter/filters/SpatialFilterRB.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "kslib/KSImageBuffer.h"

namespace {

bool isSupportedSampleSize(int bytes)
{
    return bytes == 1 || bytes == 2 || bytes == 4;
}

bool isUsableImage(const KSImageBuffer& image)
{
    return isSupportedSampleSize(image.sampleBytes) && image.maxValue > 0 && image.data != nullptr
        && !image.bounds.IsEmpty();
}

// Reflects x into [lo, hi) about the outermost samples without repeating them; any distance
// folds back, and a one-sample extent replicates.
int foldIndex(int x, int lo, int hi)
{
    const int n = hi - lo;
    if (n <= 1)
        return lo;
    if (x >= lo && x < hi)
        return x;
    const int64_t period = 2 * int64_t(n - 1);
    int64_t t = (int64_t(x) - lo) % period;
    if (t < 0)
        t += period;
    if (t >= n)
        t = period - t;
    return lo + int(t);
}

// One channel of one image row into a padded float row whose index j is image column
// left + j, columns outside the image folded back into it.
template <typename T>
void readPaddedRow(const KSImageBuffer& image, int imageRow, int channel, int left, float* dst, int count)
{
    const IntRect& b = image.bounds;
    const T* base = reinterpret_cast<const T*>(image.data) + ptrdiff_t(imageRow - b.top) * image.rowStride
        + ptrdiff_t(channel) * image.planeStride;
    const ptrdiff_t step = image.pixelStride;
    const float maximum = float(image.maxValue);
    const int lo = std::clamp(b.left - left, 0, count);
    const int hi = std::clamp(b.right - left, lo, count);
    const T* p = base + ptrdiff_t(left + lo - b.left) * step;
    if constexpr (std::is_same_v<T, float>) {
        // x / 1 is x: a packed float plane at full scale 1 is copied as it is.
        if (step == 1 && maximum == 1.0f && hi > lo)
            std::memcpy(dst + lo, p, sizeof(float) * size_t(hi - lo));
        else
            for (int j = lo; j < hi; ++j, p += step)
                dst[j] = *p / maximum;
    } else {
        for (int j = lo; j < hi; ++j, p += step)
            dst[j] = float(*p) / maximum;
    }
    for (int j = 0; j < lo; ++j)
        dst[j] = float(base[ptrdiff_t(foldIndex(left + j, b.left, b.right) - b.left) * step]) / maximum;
    for (int j = hi; j < count; ++j)
        dst[j] = float(base[ptrdiff_t(foldIndex(left + j, b.left, b.right) - b.left) * step]) / maximum;
}

// v in sample units into an integer sample: NaN and negatives as 0, at most limit, truncated.
template <typename T> T integerSample(float v, int limit)
{
    if (!(v >= 0.0f))
        return T(0);
    if (v > float(limit))
        return T(limit);
    return T(v);
}

template <typename T> void writeIntegerRow(const float* src, int n, float maximum, int limit, T* dst, ptrdiff_t step)
{
    for (int i = 0; i < n; ++i, dst += step)
        *dst = integerSample<T>(src[i] * maximum, limit);
}

int integerLimit(const KSImageBuffer& image)
{
    return std::min(image.maxValue, image.sampleBytes == 1 ? 255 : 65535);
}

float readSample(const unsigned char* p, int sampleBytes)
{
    switch (sampleBytes) {
    case 1: return float(*p);
    case 2: return float(*reinterpret_cast<const uint16_t*>(p));
    default: return *reinterpret_cast<const float*>(p);
    }
}

void writeSample(unsigned char* p, const KSImageBuffer& image, float v)
{
    switch (image.sampleBytes) {
    case 1: *p = integerSample<uint8_t>(v, integerLimit(image)); break;
    case 2: *reinterpret_cast<uint16_t*>(p) = integerSample<uint16_t>(v, integerLimit(image)); break;
    default: *reinterpret_cast<float*>(p) = v; break;
    }
}

// The output views the input's own pixels at the same place (an in-place pass).
bool isViewOf(const KSImageBuffer& output, const KSImageBuffer& input)
{
    if (output.sampleBytes != input.sampleBytes || output.rowStride != input.rowStride
        || output.pixelStride != input.pixelStride)
        return false;
    const uintptr_t expected = uintptr_t(input.data)
        + uintptr_t(ptrdiff_t(output.bounds.top - input.bounds.top) * input.rowBytes)
        + uintptr_t(ptrdiff_t(output.bounds.left - input.bounds.left) * input.pixelBytes);
    return uintptr_t(output.data) == expected;
}

bool buildKernel(const float* values, int rowsIn, int columnsIn, bool normalise, std::vector<float>& kernel, int& rows,
                 int& columns)
{
    if (values == nullptr)
        return false;
    const int r = std::max(1, rowsIn);
    const int c = std::max(1, columnsIn);
    rows = (r % 2 == 0) ? r + 1 : r;
    columns = (c % 2 == 0) ? c + 1 : c;
    std::vector<float> k(size_t(rows) * size_t(columns), 0.0f);
    for (int i = 0; i < r; ++i)
        std::copy(values + size_t(i) * size_t(c), values + size_t(i + 1) * size_t(c),
                  k.begin() + ptrdiff_t(i) * columns);
    if (normalise && !SpatialFilterRB::normalize(k.data(), int(k.size())))
        return false;
    kernel.swap(k);
    return true;
}

} // namespace

SpatialFilterRB::~SpatialFilterRB()
{
    closeDiagnostics();
}

void SpatialFilterRB::setOutputBounds(const IntRect& rect)
{
    outputRect_ = rect;
    expandedRect_ = rect.Expanded(columns_ / 2, rows_ / 2);
}

bool SpatialFilterRB::allocatePass(int width, int extraRows)
{
    if (!allocate(width, extraRows))
        return false;
    mirrorSaved_.assign(size_t(mirrorCount_), 0);
    if (!allocateOwnRow(width)) {
        RollingBuffer::release();
        return false;
    }
    return true;
}

bool SpatialFilterRB::bindImages(KSImageBuffer* input, KSImageBuffer* output)
{
    if (input == nullptr || output == nullptr || !isUsableImage(*input) || !isUsableImage(*output) || !isReadyForPass())
        return false;
    // The bottom border is served from rows saved before an in-place output overwrites them,
    // which holds only while the output's rows lie within the input's.
    if (output->bounds.top < input->bounds.top || output->bounds.bottom > input->bounds.bottom)
        return false;
    input_ = input;
    output_ = output;
    setOutputBounds(output->bounds);
    if (!allocatePass(output->bounds.Width(), 0)) {
        input_ = output_ = nullptr;
        return false;
    }
    outputRows_ = output->bounds.Height();
    sourceRow_ = expandedRect_.top;
    return true;
}

bool SpatialFilterRB::bindInput(KSImageBuffer* input)
{
    if (input == nullptr || !isUsableImage(*input) || !isReadyForPass())
        return false;
    input_ = input;
    setOutputBounds(input->bounds);
    if (!allocatePass(input->bounds.Width(), 0)) {
        input_ = nullptr;
        return false;
    }
    sourceRow_ = expandedRect_.top;
    return true;
}

bool SpatialFilterRB::setOutputRect(const IntRect& rect)
{
    if (rows_ < 1 || columns_ < 1 || columns_ >= rect.Width() || rect.IsEmpty() || !isReadyForPass())
        return false;
    input_ = nullptr;
    output_ = nullptr;
    setOutputBounds(rect);
    if (!allocatePass(rect.Width(), 0))
        return false;
    sourceRow_ = expandedRect_.top;
    return true;
}

bool SpatialFilterRB::feedInto(KSImageBuffer* input, SpatialFilterRB* downstream)
{
    if (input == nullptr || downstream == nullptr || downstream == this || !isUsableImage(*input)
        || !downstream->isAllocated() || !isReadyForPass())
        return false;
    input_ = input;
    output_ = nullptr;
    setOutputBounds(downstream->expandedRect_);
    if (!allocatePass(downstream->paddedLength(), downstream->mirrorCount())) {
        input_ = nullptr;
        return false;
    }
    if (float* slot = downstream->row(downstream->current()))
        outputRow_ = slot;
    sourceRow_ = expandedRect_.top;
    return true;
}

bool SpatialFilterRB::setOutputRow(float* row)
{
    if (row == nullptr)
        return false;
    outputRow_ = row;
    return true;
}

bool SpatialFilterRB::prepareToFeed(SpatialFilterRB* downstream)
{
    if (downstream == nullptr || downstream == this || !downstream->isAllocated() || !isReadyForPass())
        return false;
    input_ = nullptr;
    output_ = nullptr;
    setOutputBounds(downstream->expandedRect_);
    if (!allocate(downstream->paddedLength(), downstream->rows()))
        return false;
    mirrorSaved_.assign(size_t(mirrorCount_), 0);
    return true;
}

bool SpatialFilterRB::bindExternalRow(float* row, int width)
{
    if (row == nullptr || width < 1 || !isReadyForPass())
        return false;
    if (!allocate(width, 0))
        return false;
    mirrorSaved_.assign(size_t(mirrorCount_), 0);
    releaseOwnRow();
    outputRow_ = row;
    return true;
}

bool SpatialFilterRB::setWidth(int width)
{
    if (rows_ < 1 || columns_ < 1 || columns_ >= width || !isReadyForPass())
        return false;
    return allocatePass(width, 0);
}

bool SpatialFilterRB::setSourceRow(int y)
{
    if (y < 0)
        return false;
    sourceRow_ = y;
    return true;
}

bool SpatialFilterRB::setLaplacianKernel()
{
    const float laplacian[9] = {-1.0f, -1.0f, -1.0f, -1.0f, 8.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    return setKernel(laplacian, 3, 3, false);
}

bool SpatialFilterRB::setBoxKernel(int width, int height)
{
    int c = std::max(1, width);
    int r = std::max(1, height);
    c += (c % 2 == 0) ? 1 : 0;
    r += (r % 2 == 0) ? 1 : 0;
    if (int64_t(r) * int64_t(c) > (int64_t(1) << 26))
        return false;
    const std::vector<float> box(size_t(r) * size_t(c), 1.0f / float(r * c));
    return setKernel(box.data(), r, c, false);
}

bool SpatialFilterRB::pushRow(const float* values, int leftPad, int count)
{
    const int padded = paddedLength();
    if (values == nullptr || !isAllocated() || count < 1 || leftPad < 0 || leftPad + count > padded)
        return false;
    float* slot = ring_[size_t(current_)];
    std::memcpy(slot + leftPad, values, sizeof(float) * size_t(count));
    return mirrorEdges(leftPad, padded - leftPad - count);
}

bool SpatialFilterRB::mirrorEdges(int leftPad, int rightPad)
{
    const int padded = paddedLength();
    if (!isAllocated() || leftPad < 0 || rightPad < 0 || leftPad + rightPad >= padded)
        return false;
    float* slot = ring_[size_t(current_)];
    const int hi = padded - rightPad;
    for (int j = 0; j < leftPad; ++j)
        slot[j] = slot[foldIndex(j, leftPad, hi)];
    for (int j = hi; j < padded; ++j)
        slot[j] = slot[foldIndex(j, leftPad, hi)];
    return true;
}

bool SpatialFilterRB::rowSource(int y, RowSource& source)
{
    if (input_ == nullptr || y < expandedRect_.top || y >= expandedRect_.bottom)
        return false;
    sourceRow_ = y;
    const IntRect& b = input_->bounds;
    const int padded = paddedLength();
    source = RowSource();
    source.leftPad = std::clamp(b.left - expandedRect_.left, 0, padded);
    source.rightPad = std::clamp(expandedRect_.right - b.right, 0, padded - source.leftPad);
    source.firstColumn = std::max(expandedRect_.left, b.left);
    source.count = padded - source.leftPad - source.rightPad;
    source.imageRow = foldIndex(y, b.top, b.bottom);
    if (y >= b.bottom && y - b.bottom < mirrorCount_) {
        source.servedFromMirror = y - b.bottom;
        return true;
    }
    const int depth = std::min(expandedRect_.bottom - b.bottom, mirrorCount_);
    for (int k = 0; k < depth; ++k)
        if (foldIndex(b.bottom + k, b.top, b.bottom) == source.imageRow) {
            source.savedToMirror = k;
            break;
        }
    return true;
}

bool SpatialFilterRB::copyOutputRow(float* dst, int n) const
{
    if (dst == nullptr || outputRow_ == nullptr || n < 0 || n > width_)
        return false;
    std::memcpy(dst, outputRow_, sizeof(float) * size_t(n));
    return true;
}

bool SpatialFilterRB::isInputChannel(int c) const
{
    return input_ != nullptr && c >= 0 && c < input_->organization.channelCount;
}

bool SpatialFilterRB::isOutputChannel(int c) const
{
    return output_ != nullptr && c >= 0 && c < output_->organization.channelCount;
}

bool SpatialFilterRB::openDiagnostics(const char* path, const char* mode)
{
    closeDiagnostics();
    if (path == nullptr || mode == nullptr)
        return false;
    diagnostics_ = std::fopen(path, mode);
    return diagnostics_ != nullptr;
}

void SpatialFilterRB::closeDiagnostics()
{
    if (diagnostics_ != nullptr)
        std::fclose(diagnostics_);
    diagnostics_ = nullptr;
}

bool SpatialFilterRB::dumpRows()
{
    if (diagnostics_ == nullptr || !isAllocated())
        return false;
    const int n = std::min(15, paddedLength());
    for (int slot = 0; slot < rows_; ++slot) {
        const float* row = ring_[size_t(slot)];
        for (int j = 0; j < n; ++j) {
            const double v = double(row[j]) * 32536.0;
            const int sample = std::isfinite(v) ? int(std::clamp(v, -2147483648.0, 2147483647.0)) : 0;
            std::fprintf(diagnostics_, "%8d", sample);
        }
        std::fputc('\n', diagnostics_);
    }
    std::fputc('\n', diagnostics_);
    return std::fflush(diagnostics_) == 0;
}

bool SpatialFilterRB::normalize(float* values, int n)
{
    if (values == nullptr || n < 1)
        return false;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    if (sum == 0.0f || !std::isfinite(sum))
        return false;
    for (int i = 0; i < n; ++i)
        values[i] /= sum;
    return true;
}

bool SpatialFilterRB::setKernel(const float* values, int rows, int columns, bool normalise)
{
    int r = 1;
    int c = 1;
    if (!buildKernel(values, rows, columns, normalise, kernel_, r, c))
        return false;
    releaseBuffers();
    rows_ = r;
    columns_ = c;
    current_ = rows_ - 1;
    return true;
}

bool SpatialFilterRB::setVerticalKernel(const float* values, int n, bool normalise)
{
    int r = 1;
    int unused = 1;
    if (!buildKernel(values, n, 1, normalise, verticalKernel_, r, unused))
        return false;
    releaseBuffers();
    rows_ = r;
    current_ = rows_ - 1;
    return true;
}

bool SpatialFilterRB::setHorizontalKernel(const float* values, int n, bool normalise)
{
    int c = 1;
    int unused = 1;
    if (!buildKernel(values, n, 1, normalise, horizontalKernel_, c, unused))
        return false;
    releaseBuffers();
    columns_ = c;
    return true;
}

bool SpatialFilterRB::loadRow(int y, int channel)
{
    if (input_ == nullptr || !isAllocated() || channel < 0 || channel >= input_->organization.channelCount
        || !isSupportedSampleSize(input_->sampleBytes))
        return false;
    sourceRow_ = y;
    if (y < expandedRect_.top || y >= expandedRect_.bottom)
        return true;
    if (y == expandedRect_.top)
        std::fill(mirrorSaved_.begin(), mirrorSaved_.end(), 0);

    const IntRect& b = input_->bounds;
    const int padded = paddedLength();
    float* slot = ring_[size_t(current_)];
    int imageRow = y;
    if (y >= b.bottom) {
        const int k = y - b.bottom;
        if (k < mirrorCount_ && mirrorSaved_[size_t(k)]) {
            std::memcpy(slot, mirrorRows_[size_t(k)], sizeof(float) * size_t(padded));
            return true;
        }
        imageRow = foldIndex(y, b.top, b.bottom);
    } else if (y < b.top) {
        imageRow = foldIndex(y, b.top, b.bottom);
    }

    switch (input_->sampleBytes) {
    case 1: readPaddedRow<uint8_t>(*input_, imageRow, channel, expandedRect_.left, slot, padded); break;
    case 2: readPaddedRow<uint16_t>(*input_, imageRow, channel, expandedRect_.left, slot, padded); break;
    default: readPaddedRow<float>(*input_, imageRow, channel, expandedRect_.left, slot, padded); break;
    }

    // Keep the rows that the bottom border reflects: an in-place output overwrites them
    // before the window reaches below the image.
    const int depth = std::min(expandedRect_.bottom - b.bottom, mirrorCount_);
    for (int k = 0; k < depth; ++k) {
        if (foldIndex(b.bottom + k, b.top, b.bottom) == imageRow) {
            std::memcpy(mirrorRows_[size_t(k)], slot, sizeof(float) * size_t(padded));
            mirrorSaved_[size_t(k)] = 1;
        }
    }
    return true;
}

bool SpatialFilterRB::prime(int channel)
{
    current_ = rows_ - 1;
    sourceRow_ = expandedRect_.top;
    for (int y = expandedRect_.top; y <= expandedRect_.top + rows_ - 2; ++y) {
        if (!loadRow(y, channel))
            return false;
        rotate();
        sourceRow_ = y + 1;
    }
    return true;
}

bool SpatialFilterRB::storeRow(int r, int channel)
{
    if (output_ == nullptr || outputRow_ == nullptr || channel < 0 || channel >= output_->organization.channelCount
        || !isSupportedSampleSize(output_->sampleBytes) || r < 0 || r >= output_->bounds.Height())
        return false;
    const int n = std::min(width_, output_->bounds.Width());
    const ptrdiff_t offset = ptrdiff_t(r) * output_->rowStride + ptrdiff_t(channel) * output_->planeStride;
    const ptrdiff_t step = output_->pixelStride;
    const float maximum = float(output_->maxValue);
    switch (output_->sampleBytes) {
    case 1: writeIntegerRow(outputRow_, n, maximum, integerLimit(*output_), output_->data + offset, step); break;
    case 2:
        writeIntegerRow(outputRow_, n, maximum, integerLimit(*output_),
                        reinterpret_cast<uint16_t*>(output_->data) + offset, step);
        break;
    default: {
        float* dst = reinterpret_cast<float*>(output_->data) + offset;
        for (int i = 0; i < n; ++i, dst += step)
            *dst = outputRow_[i] * maximum;
        break;
    }
    }
    if (output_->organization.colorChannels == 1)
        copyAlphaRow(r);
    return true;
}

bool SpatialFilterRB::copyAlphaRow(int r)
{
    if (output_ == nullptr)
        return false;
    const KSImageBuffer& out = *output_;
    if (!out.organization.hasOpacity)
        return true;
    if (!isSupportedSampleSize(out.sampleBytes) || r < 0 || r >= out.bounds.Height())
        return false;
    if (input_ != nullptr && isViewOf(out, *input_))
        return true;

    const int n = out.bounds.Width();
    unsigned char* dst
        = out.data + ptrdiff_t(r) * out.rowBytes + ptrdiff_t(out.organization.OpacityIndex()) * out.planeBytes;
    const bool fromInput = input_ != nullptr && input_->organization.hasOpacity;
    if (!fromInput) {
        const float opaque = float(out.maxValue);
        for (int i = 0; i < n; ++i, dst += out.pixelBytes)
            writeSample(dst, out, opaque);
        return true;
    }

    const KSImageBuffer& in = *input_;
    if (!isSupportedSampleSize(in.sampleBytes))
        return false;
    const IntRect& ib = in.bounds;
    const int y = foldIndex(out.bounds.top + r, ib.top, ib.bottom);
    const unsigned char* srcRow
        = in.data + ptrdiff_t(y - ib.top) * in.rowBytes + ptrdiff_t(in.organization.OpacityIndex()) * in.planeBytes;
    const bool same = in.sampleBytes == out.sampleBytes && in.maxValue == out.maxValue;
    const float inMax = float(in.maxValue);
    const float outMax = float(out.maxValue);
    for (int i = 0; i < n; ++i, dst += out.pixelBytes) {
        const int x = foldIndex(out.bounds.left + i, ib.left, ib.right);
        const unsigned char* src = srcRow + ptrdiff_t(x - ib.left) * in.pixelBytes;
        if (same)
            std::memcpy(dst, src, size_t(out.sampleBytes));
        else
            writeSample(dst, out, readSample(src, in.sampleBytes) / inMax * outMax);
    }
    return true;
}

bool SpatialFilterRB::filterChannel(int inputChannel, int outputChannel)
{
    if (input_ == nullptr || output_ == nullptr || !isAllocated() || inputChannel < 0 || outputChannel < 0
        || inputChannel >= input_->organization.channelCount || outputChannel >= output_->organization.channelCount)
        return false;
    channel_ = inputChannel;
    if (!prime(inputChannel))
        return false;
    for (int i = 0; i < outputRows_; ++i) {
        if (!loadRow(sourceRow_, inputChannel) || !filterRow() || !storeRow(i, outputChannel))
            return false;
        rotate();
        ++sourceRow_;
    }
    return true;
}

bool SpatialFilterRB::run()
{
    if (input_ == nullptr)
        return false;
    const PixelOrganization& io = input_->organization;
    const int first = io.FirstColorIndex();
    for (int k = 0; k < io.colorChannels; ++k) {
        const int c = first + k;
        channel_ = c;
        if (!filterChannel(c, c))
            return false;
    }
    // With one colour channel storeRow has already done alpha row by row. An input without
    // alpha still gives an opaque output rather than leaving its alpha unwritten.
    if (io.colorChannels > 1 && output_ != nullptr && output_->organization.hasOpacity) {
        for (int r = 0; r < outputRows_; ++r)
            if (!copyAlphaRow(r))
                return false;
    }
    return true;
}

bool SpatialFilterRB::releaseKernel()
{
    kernel_.clear();
    return true;
}

bool SpatialFilterRB::releaseVerticalKernel()
{
    verticalKernel_.clear();
    return true;
}

bool SpatialFilterRB::releaseHorizontalKernel()
{
    horizontalKernel_.clear();
    return true;
}

bool SpatialFilterRB::allocateOwnRow(int n)
{
    ownRow_.reset();
    outputRow_ = nullptr;
    if (n < 1)
        return false;
    ownRow_.reset(new (std::nothrow) float[size_t(n)]());
    outputRow_ = ownRow_.get();
    return ownRow_ != nullptr;
}

bool SpatialFilterRB::releaseOwnRow()
{
    ownRow_.reset();
    outputRow_ = nullptr;
    return true;
}

bool SpatialFilterRB::releaseBuffers()
{
    RollingBuffer::release();
    mirrorSaved_.clear();
    releaseOwnRow();
    return true;
}

bool SpatialFilterRB::release()
{
    releaseBuffers();
    releaseKernel();
    releaseVerticalKernel();
    releaseHorizontalKernel();
    return true;
}
