// Lookup tables at full-image scale: Lut1D::Lookup over a 24 MP 16-bit grey image (one
// thread), and loading a 65-point 3-D LUT in the cube text form and the binary form.
// Writes the image and the table as raw files for `vips maplut` (see lut_vs_vips.sh).
// Usage: LutBench <work folder>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <QFile>
#include <QString>

#include "FrameworkLib/color/CubeLUT.h"
#include "FrameworkLib/color/Lut1D.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

template <class F> double medianMs(F&& run)
{
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

bool writeRaw(const QString& path, const void* data, size_t bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(static_cast<const char*>(data), qint64(bytes)) == qint64(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: LutBench <work folder>\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);

    // A gamma curve over the 16-bit code values, as a tone curve would be.
    Lut1D curve;
    curve.init([](float x) { return 65535.0f * std::pow(x / 65535.0f, 1.0f / 2.2f); }, 0.0f, 65535.0f, 65536);
    std::vector<uint16_t> lut(65536);
    for (int i = 0; i < 65536; ++i)
        lut[size_t(i)] = uint16_t(std::lround(std::clamp(curve.values[size_t(i)], 0.0f, 65535.0f)));

    std::vector<uint16_t> image(size_t(kWidth) * kHeight);
    uint32_t state = 22;
    for (uint16_t& p : image) {
        state = state * 1664525u + 1013904223u;
        p = uint16_t(state >> 16);
    }
    std::vector<uint16_t> out(image.size());
    const double lookupMs = medianMs([&] {
        for (size_t i = 0; i < image.size(); ++i) {
            const float v = curve.Lookup(float(image[i]));
            out[i] = uint16_t(std::min(std::max(v + 0.5f, 0.0f), 65535.0f));
        }
    });
    // The same table read directly by index, as vips maplut does.
    const double indexMs = medianMs([&] {
        for (size_t i = 0; i < image.size(); ++i)
            out[i] = lut[image[i]];
    });
    if (!writeRaw(work + QStringLiteral("/grey16.raw"), image.data(), image.size() * 2)
        || !writeRaw(work + QStringLiteral("/lut16.raw"), lut.data(), lut.size() * 2)) {
        std::fprintf(stderr, "cannot write the raw files\n");
        return 1;
    }
    std::printf("Lut1D::Lookup 24 MP 16-bit grey: %.1f ms\n", lookupMs);
    std::printf("indexed uint16 table 24 MP 16-bit grey: %.1f ms\n", indexMs);

    // A 65-point lattice with values of six significant digits.
    CubeLUT lattice(3, 65, 0, 0, 0, 1, 1, 1);
    for (uint32_t i = 0; i < lattice.valueCount(); ++i)
        lattice.table[i] = float(i % 997) / 997.0f;
    const QString text = work + QStringLiteral("/lattice65.cube");
    const QString binary = work + QStringLiteral("/lattice65.cubebin");
    if (lattice.writeCube(text) != CubeLUT::OK || lattice.writeBinary(binary) != CubeLUT::OK) {
        std::fprintf(stderr, "cannot write the LUT files\n");
        return 1;
    }
    int textState = 0, binaryState = 0;
    const double textMs = medianMs([&] {
        CubeLUT lut;
        textState = lut.readCube(text);
    });
    const double binaryMs = medianMs([&] {
        CubeLUT lut;
        binaryState = lut.readBinary(binary);
    });
    if (textState != CubeLUT::OK || binaryState != CubeLUT::OK) {
        std::fprintf(stderr, "LUT reads failed: %d %d\n", textState, binaryState);
        return 1;
    }
    std::printf("65^3 LUT load: text %.1f ms, binary %.2f ms, ratio %.0f\n", textMs, binaryMs, textMs / binaryMs);
    return 0;
}
