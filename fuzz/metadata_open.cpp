// Metadata of outside files: any bytes, in memory, through plain file access and through the
// block reader, give a document or null and never end the process.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FuzzCheck.h"

namespace {

void touchFields(const ExivImagePtr& image)
{
    if (!image)
        return;
    QString text;
    for (uint32_t row = 0; row < 7; ++row)
        readMetadataField(image->xmpData(), image->exifData(), image->iptcData(), row, text);
    MetaDataIO::readImageHash(image.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static XMPLibInitContainer init;
    static QTemporaryDir dir;
    touchFields(MetaDataIO::OpenExivFromMemory(data, long(size)));

    const QString path = dir.filePath(QStringLiteral("input file \u00e9.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const ExivImagePtr plain = MetaDataIO::OpenExiv(path, MetaDataIO::Access::PlainFile);
    const ExivImagePtr blocks = MetaDataIO::OpenExiv(path, MetaDataIO::Access::BlockWise);
    FUZZ_CHECK((plain != nullptr) == (blocks != nullptr));
    if (plain && blocks)
        FUZZ_CHECK(plain->exifData().count() == blocks->exifData().count());
    touchFields(blocks);
    FUZZ_CHECK(!MetaDataIO::fileHash(path).isNull());
    return 0;
}
