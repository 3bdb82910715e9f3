#pragma once

#include <cstring>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "common/TestDng.h"
#include "common/TestUtils.h"

namespace testutils {

// A DNG whose header claims a frame of width x height while its strip holds the default 32 x 24
// test frame: the decoder opens it and learns the sizes, but cannot unpack it. Empty on failure.
inline QString writeShortDataDng(TempDir& dir, const QString& name, uint32_t width, uint32_t height)
{
    const QString path = dir.filePath(name);
    if (!writeTestDng(path, TestDngSpec()))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < 8 || !bytes.startsWith("II"))
        return QString();
    auto read16 = [&](int at) {
        uint16_t v;
        std::memcpy(&v, bytes.constData() + at, 2);
        return v;
    };
    uint32_t ifd;
    std::memcpy(&ifd, bytes.constData() + 4, 4);
    if (ifd + 2 > uint32_t(bytes.size()))
        return QString();
    const int count = read16(int(ifd));
    int patched = 0;
    for (int i = 0; i < count; ++i) {
        const int entry = int(ifd) + 2 + 12 * i;
        if (entry + 12 > bytes.size())
            return QString();
        const uint16_t tag = read16(entry);
        const uint16_t type = read16(entry + 2);
        // Image width, image length and rows per strip.
        const uint32_t value = tag == 256 ? width : (tag == 257 || tag == 278) ? height : 0;
        if (value == 0)
            continue;
        if (type == 3) {
            const uint16_t v16 = uint16_t(value);
            std::memcpy(bytes.data() + entry + 8, &v16, 2);
        } else {
            std::memcpy(bytes.data() + entry + 8, &value, 4);
        }
        ++patched;
    }
    if (patched != 3)
        return QString();
    return dir.writeFile(name, bytes);
}

} // namespace testutils
