#include "FrameworkLib/util/Orientation.h"

#include <algorithm>
#include <cstddef>

#include "kslib/KSImageBuffer.h"

int sanitizedOrientation(int code)
{
    return (code >= 0 && code <= 8) ? code : 1;
}

bool isTransposingOrientation(int code)
{
    code = sanitizedOrientation(code);
    return code >= 5 && code <= 8;
}

IntRect orientRect(int code, const IntRect& b, const IntRect& r)
{
    const int L = b.left, T = b.top, R = b.right, B = b.bottom;
    const int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    switch (sanitizedOrientation(code)) {
    case 2: return IntRect(L + R - x1, y0, L + R - x0, y1);
    case 3: return IntRect(L + R - x1, T + B - y1, L + R - x0, T + B - y0);
    case 4: return IntRect(x0, T + B - y1, x1, T + B - y0);
    case 5: return IntRect(L + B - y1, T + R - x1, L + B - y0, T + R - x0);
    case 6: return IntRect(L + B - y1, T - L + x0, L + B - y0, T - L + x1);
    case 7: return IntRect(L - T + y0, T - L + x0, L - T + y1, T - L + x1);
    case 8: return IntRect(L - T + y0, T + R - x1, L - T + y1, T + R - x0);
    default: return r;
    }
}

IntRect unorientRect(int code, const IntRect& b, const IntRect& r)
{
    const int L = b.left, T = b.top, R = b.right, B = b.bottom;
    const int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    switch (sanitizedOrientation(code)) {
    case 2: return IntRect(L + R - x1, y0, L + R - x0, y1);
    case 3: return IntRect(L + R - x1, T + B - y1, L + R - x0, T + B - y0);
    case 4: return IntRect(x0, T + B - y1, x1, T + B - y0);
    case 5: return IntRect(R + T - y1, B + L - x1, R + T - y0, B + L - x0);
    case 6: return IntRect(L - T + y0, B + L - x1, L - T + y1, B + L - x0);
    case 7: return IntRect(L - T + y0, T - L + x0, L - T + y1, T - L + x1);
    case 8: return IntRect(R + T - y1, T - L + x0, R + T - y0, T - L + x1);
    default: return r;
    }
}

Vector2<int> orientSize(int code, const Vector2<int>& size)
{
    return isTransposingOrientation(code) ? Vector2<int>(size.y, size.x) : size;
}

template <typename T> void CopyOriented(const KSImageBuffer& source, const IntRect& bounds, KSImageBuffer& destination)
{
    const int code = sanitizedOrientation(source.organization.orientation);
    const IntRect dst = destination.bounds;
    if (dst.IsEmpty())
        return;
    const IntRect s = unorientRect(code, bounds, dst);
    const std::ptrdiff_t pixel = source.pixelStride;
    const std::ptrdiff_t row = source.rowStride;

    int fx = s.left, fy = s.top;
    std::ptrdiff_t colStep = pixel, rowStep = row;
    switch (code) {
    case 2:
        fx = s.right - 1;
        colStep = -pixel;
        rowStep = row;
        break;
    case 3:
        fx = s.right - 1;
        fy = s.bottom - 1;
        colStep = -pixel;
        rowStep = -row;
        break;
    case 4:
        fy = s.bottom - 1;
        colStep = pixel;
        rowStep = -row;
        break;
    case 5:
        fx = s.right - 1;
        fy = s.bottom - 1;
        colStep = -row;
        rowStep = -pixel;
        break;
    case 6:
        fy = s.bottom - 1;
        colStep = -row;
        rowStep = pixel;
        break;
    case 7:
        colStep = row;
        rowStep = pixel;
        break;
    case 8:
        fx = s.right - 1;
        colStep = row;
        rowStep = -pixel;
        break;
    default: break;
    }

    const T* first = reinterpret_cast<const T*>(source.data) + std::ptrdiff_t(fy - source.bounds.top) * row
        + std::ptrdiff_t(fx - source.bounds.left) * pixel;
    T* out = reinterpret_cast<T*>(destination.data);
    const std::ptrdiff_t outRow = destination.rowStride;
    const std::ptrdiff_t outPixel = destination.pixelStride;
    const int channels = destination.organization.channelCount;
    const int width = dst.Width(), height = dst.Height();
    constexpr int kBlock = 64; // keeps the column walks of codes 5-8 within the cache

    for (int by = 0; by < height; by += kBlock) {
        const int bh = std::min(kBlock, height - by);
        for (int bx = 0; bx < width; bx += kBlock) {
            const int bw = std::min(kBlock, width - bx);
            for (int y = by; y < by + bh; ++y) {
                const T* src = first + std::ptrdiff_t(y) * rowStep + std::ptrdiff_t(bx) * colStep;
                T* d = out + std::ptrdiff_t(y) * outRow + std::ptrdiff_t(bx) * outPixel;
                for (int x = 0; x < bw; ++x, src += colStep, d += outPixel) {
                    for (int c = 0; c < channels; ++c)
                        d[c] = src[c];
                }
            }
        }
    }
}

template void CopyOriented<unsigned char>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);
template void CopyOriented<unsigned short>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);
template void CopyOriented<float>(const KSImageBuffer&, const IntRect&, KSImageBuffer&);

int orientationAfterRightTurn(int orientation)
{
    static const int table[9] = {6, 6, 5, 8, 7, 4, 3, 2, 1};
    return orientation >= 0 && orientation <= 8 ? table[orientation] : 0;
}

int orientationAfterLeftTurn(int orientation)
{
    static const int table[9] = {8, 8, 7, 6, 5, 2, 1, 4, 3};
    return orientation >= 0 && orientation <= 8 ? table[orientation] : 0;
}

void mirrorRelationOfOrientations(int u, int c, bool& horizontal, bool& vertical)
{
    // For each u 1..8: the code of its horizontal mirror, then of its vertical mirror.
    static const int mirrors[9][2] = {{0, 0}, {2, 4}, {1, 3}, {4, 2}, {3, 1}, {8, 6}, {7, 5}, {6, 8}, {5, 7}};
    if (u < 1 || u > 8)
        return;
    if (c == mirrors[u][0])
        horizontal = true;
    if (c == mirrors[u][1])
        vertical = true;
}
