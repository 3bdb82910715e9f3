// Reads arbitrary bytes as the settings of a LUT transform, a few pixels and a cube text
// file, loads the cube into the transform and applies it with the chosen kernel: whatever
// the table, domain and samples hold (NaN, infinities, huge values), the kernels must stay
// inside their buffers and integer destinations inside their range.
//
// Layout: byte 0 kernel kind (low 2 bits), tetrahedral (bit 2), grey (bit 3), alpha (bit 4),
// 16-bit source (bit 5), destination depth (bits 6-7: float, 16-bit, 8-bit); byte 1 opacity
// in 1/64 steps; bytes 2..65 sixteen float samples; the rest the cube text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/color/CubeLUT.h"
#include "FuzzCheck.h"
#include "Rendering/Halide/ColorLutTransform.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

namespace {

constexpr size_t kHeader = 2 + 16 * sizeof(float);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t header[kHeader] = {};
    std::memcpy(header, data, size < kHeader ? size : kHeader);
    const uint8_t* cubeText = size > kHeader ? data + kHeader : data;
    const size_t cubeSize = size > kHeader ? size - kHeader : 0;

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.cube"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(cubeText), qint64(cubeSize));
    }
    CubeLUT cube;
    cube.readCube(path);
    ColorLutTransform lut;
    if (!lut.loadFromCube(cube))
        return 0;
    FUZZ_CHECK(lut.hasUsableTable());
    // Code may set any domain; the file's is a ready source of odd ones.
    if (cube.domainMin && cube.domainMax) {
        for (int c = 0; c < 3; ++c) {
            lut.domainMin[c] = (*cube.domainMin)[c];
            lut.domainMax[c] = (*cube.domainMax)[c];
        }
    }
    const uint8_t flags = header[0];
    lut.setKernelKind(flags & 3);
    lut.setTetrahedral(flags & 4);
    lut.setOpacity(float(header[1]) / 64.0f);
    const int colours = (flags & 8) ? 1 : 3;
    const bool alpha = (flags & 16) != 0;
    const int srcBytes = (flags & 32) ? 2 : 4;
    const int dstBytes = (flags >> 6) == 1 ? 2 : ((flags >> 6) == 2 ? 1 : 4);

    const PixelOrganization org(colours == 1 ? ColorModelGray : ColorModelRGB, colours, alpha);
    KSImageBuffer src(org, IntRect(0, 0, 4, 2), srcBytes, false);
    const int samples = 8 * org.channelCount;
    for (int i = 0; i < samples && i < 16; ++i) {
        float v;
        std::memcpy(&v, header + 2 + (i % 16) * sizeof(float), sizeof v);
        const int x = (i / org.channelCount) % 4;
        const int y = (i / org.channelCount) / 4;
        unsigned char* px = src.PixelAddress(x, y);
        if (srcBytes == 4)
            reinterpret_cast<float*>(px)[i % org.channelCount] = v;
        else
            reinterpret_cast<uint16_t*>(px)[i % org.channelCount]
                = uint16_t(header[2 + i * 2] | (header[3 + i * 2] << 8));
    }
    for (int i = 16; i < samples; ++i) {
        unsigned char* px = src.PixelAddress((i / org.channelCount) % 4, (i / org.channelCount) / 4);
        std::memset(px + (i % org.channelCount) * srcBytes, 0, size_t(srcBytes));
    }

    KSImageBuffer dst(org, IntRect(1, 0, 5, 2), dstBytes, false);
    std::memset(dst.data, 0, size_t(dst.rowBytes) * 2);
    if (lut.apply(src, dst) && dstBytes == 2) {
        for (int y = 0; y < 2; ++y)
            for (int x = 1; x < 4; ++x)
                for (int k = 0; k < org.channelCount; ++k)
                    FUZZ_CHECK(reinterpret_cast<const uint16_t*>(dst.PixelAddress(x, y))[k] <= 32768);
    }
    // In place too.
    lut.apply(src, src);
    return 0;
}
