// The metadata reader over outside files: the first byte picks the file's suffix (so that the
// kind-specific paths run), the rest is the file. Any bytes fill the item or mark it invalid and
// never end the process.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>

#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static XMPLibInitContainer init;
    static QTemporaryDir dir;
    if (size < 1)
        return 0;
    static const std::array<const char*, 8> suffixes = {"jpg", "tif", "dng", "cr2", "png", "psd", "mp4", "xmp"};
    const QString suffix = QString::fromLatin1(suffixes[data[0] % suffixes.size()]);
    const QString path = dir.filePath(QStringLiteral("input.") + suffix);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    const QFileInfo info(path);
    const ImageMediaItem item(QUuid::createUuid(), info.absolutePath() + QLatin1Char('/'), info.fileName());
    MetaDataIO::PushMetaData(item);
    const int rating = item.property(MediaItemPropertyID::MPR_StarRating).toInt();
    FUZZ_CHECK(rating >= 0 && rating <= 5);
    QFile::remove(path);
    return 0;
}
