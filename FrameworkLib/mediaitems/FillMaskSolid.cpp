#include "FrameworkLib/mediaitems/FillMaskSolid.h"

#include "FrameworkLib/mediaitems/MaskNumbers.h"
#include "kslib/KSImageBuffer.h"

#include <QDataStream>

#include <cstring>

namespace {
const int registered = [] {
    qRegisterMetaType<FillMaskSolid>("FillMaskSolid");
    return 0;
}();
} // namespace

FillMaskSolid::FillMaskSolid(int opacity, bool inv) : opacity_(MaskNumbers::clampPercent(opacity))
{
    inverted = inv;
}

void FillMaskSolid::setOpacity(int opacity)
{
    opacity_ = MaskNumbers::clampPercent(opacity);
}

QString FillMaskSolid::toString() const
{
    return inverted ? QStringLiteral("[[%1,1]]").arg(opacity_) : QStringLiteral("[[%1]]").arg(opacity_);
}

QByteArray FillMaskSolid::toByteArray() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << qint32(opacity_);
    return bytes;
}

void FillMaskSolid::render(KSImageBuffer& mask) const
{
    if (mask.bounds.IsEmpty() || mask.sampleBytes != 2)
        return;
    const int m = mask.maxValue;
    const int v = int(opacity_ / 100.0 * m);
    const quint16 w = quint16(inverted ? m - v : v);
    const int width = mask.bounds.Width();
    const int channels = mask.organization.channelCount;
    auto* first = reinterpret_cast<quint16*>(mask.data);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            first[ptrdiff_t(x) * mask.pixelStride + ptrdiff_t(c) * mask.planeStride] = w;
    const size_t rowLength = size_t(mask.pixelBytes) * size_t(width);
    for (int y = 1; y < mask.bounds.Height(); ++y)
        std::memcpy(mask.data + ptrdiff_t(y) * mask.rowBytes, mask.data, rowLength);
}

void FillMaskSolid::renderWithGuide(KSImageBuffer& mask, const KSImageBuffer* guide) const
{
    if (!guide || mask.bounds.IsEmpty() || mask.sampleBytes != 2 || guide->sampleBytes != 4)
        return;
    const float m = float(mask.maxValue);
    const float v = float(int(opacity_ / 100.0 * mask.maxValue));
    const IntRect& b = mask.bounds;
    const IntRect& gb = guide->bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        auto* row = reinterpret_cast<quint16*>(mask.PixelAddress(b.left, y));
        for (int x = b.left; x < b.right; ++x) {
            // Pixels the guide does not cover get no colour weight.
            float g = 0.0f;
            if (x >= gb.left && x < gb.right && y >= gb.top && y < gb.bottom)
                g = *reinterpret_cast<const float*>(guide->PixelAddress(x, y));
            const float s = inverted ? m - v * g : g * v;
            row[ptrdiff_t(x - b.left) * mask.pixelStride] = quint16(s < 0.0f ? 0.0f : s > 65535.0f ? 65535.0f : s);
        }
    }
}
