#include "FrameworkLib/metadata/RawImageSizeCorrector.h"

#include <QFile>

#include <cstdint>
#include <cstring>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/CameraIdentity.h"

namespace {

const QStringList& leafBacks()
{
    static const QStringList backs
        = {QStringLiteral("Aptus 22"),  QStringLiteral("Aptus 54S"), QStringLiteral("Aptus 65"),
           QStringLiteral("Aptus 75S"), QStringLiteral("Aptus 75"),  QStringLiteral("CMost"),
           QStringLiteral("Valeo 6"),   QStringLiteral("Valeo 11"),  QStringLiteral("Valeo 17"),
           QStringLiteral("Valeo 22")};
    return backs;
}

const RawImageSizeCorrector::MakerModelTable& pixelDimensionCameras()
{
    static const RawImageSizeCorrector::MakerModelTable table
        = {{QStringLiteral("Phase One"), {QStringLiteral("IQ250")}}};
    return table;
}

const RawImageSizeCorrector::MakerModelTable& subImageDimensionCameras()
{
    static const RawImageSizeCorrector::MakerModelTable table = {{QStringLiteral("Mamiya"), {QStringLiteral("ZD")}}};
    return table;
}

const RawImageSizeCorrector::MakerModelTable& orientationSwapCameras()
{
    static const RawImageSizeCorrector::MakerModelTable table
        = {{QStringLiteral("Leaf"), leafBacks()},
           {QStringLiteral("Mamiya"), {QStringLiteral("ZD")}},
           {QStringLiteral("FujiFilm"), {QStringLiteral("FinePixS2Pro")}}};
    return table;
}

const RawImageSizeCorrector::MakerModelTable& shapeSwapCameras()
{
    static const RawImageSizeCorrector::MakerModelTable table = {
        {QStringLiteral("Leaf"), {QStringLiteral("Valeo 11"), QStringLiteral("Valeo 17"), QStringLiteral("Valeo 22")}}};
    return table;
}

const RawImageSizeCorrector::MakerModelTable& profileSizeCameras()
{
    static const RawImageSizeCorrector::MakerModelTable table
        = {{QStringLiteral("Mamiya"), {QStringLiteral("ZD")}},
           {QStringLiteral("Canon"), {QStringLiteral("EOS K215")}},
           {QStringLiteral("Leaf"), leafBacks()},
           {QStringLiteral("FujiFilm"),
            {QStringLiteral("E550"),         QStringLiteral("E900"),         QStringLiteral("E710"),
             QStringLiteral("S100fs"),       QStringLiteral("S2Pro"),        QStringLiteral("S20Pro"),
             QStringLiteral("S3Pro"),        QStringLiteral("S5Pro"),        QStringLiteral("S5000"),
             QStringLiteral("S520"),         QStringLiteral("S5600"),        QStringLiteral("S6000fd"),
             QStringLiteral("S6500FD"),      QStringLiteral("S7000"),        QStringLiteral("S9500"),
             QStringLiteral("s9600"),        QStringLiteral("IS-Pro"),       QStringLiteral("IS-1"),
             QStringLiteral("FinePix X100"), QStringLiteral("FinePix F710"), QStringLiteral("FinePix S200EXR")}}};
    return table;
}

const QStringList& fujifilmFullSizeModels()
{
    static const QStringList models = {QStringLiteral("FinePixS2Pro"), QStringLiteral("FinePix S200EXR"),
                                       QStringLiteral("FinePix S5600"), QStringLiteral("FinePix S9600")};
    return models;
}

bool exactKeyMatches(const RawImageSizeCorrector::MakerModelTable& table, const QString& maker, const QString& model)
{
    const auto it = table.find(maker);
    return it != table.end() && RawImageSizeCorrector::modelMatchesAnyEntry(it->second, model);
}

bool valid(const PixelSize& s)
{
    return s.first >= 1 && s.second >= 1;
}

// Reads big-endian or little-endian numbers from a byte range; bytes past its end read as zero.
class Reader
{
public:
    Reader(const QByteArray& bytes, int start, int end) : bytes_(bytes), start_(start), end_(end) {}
    uint8_t at(int i) const
    {
        const int p = start_ + i;
        return p >= start_ && p < end_ ? uint8_t(bytes_[p]) : 0;
    }
    uint32_t be16(int i) const { return uint32_t(at(i)) << 8 | at(i + 1); }
    int32_t le32(int i) const
    {
        return int32_t(uint32_t(at(i)) | uint32_t(at(i + 1)) << 8 | uint32_t(at(i + 2)) << 16
                       | uint32_t(at(i + 3)) << 24);
    }

private:
    const QByteArray& bytes_;
    int start_;
    int end_;
};

void exifRaise(const Exiv2::ExifData& exif, const char* key, int& dimension)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->size() == 0)
        return;
    const long value = it->toLong(0);
    if (value > dimension && value <= long(INT32_MAX))
        dimension = int(value);
}

} // namespace

bool RawImageSizeCorrector::modelMatchesAnyEntry(const QStringList& list, const QString& model)
{
    for (const QString& entry : list) {
        if (model.contains(entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RawImageSizeCorrector::makerModelTableMatches(const MakerModelTable& table, const QString& maker,
                                                   const QString& model)
{
    const QStringList* entries = nullptr;
    for (const auto& row : table) {
        if (row.first.compare(maker, Qt::CaseInsensitive) == 0)
            entries = &row.second;
    }
    return entries && modelMatchesAnyEntry(*entries, model);
}

bool RawImageSizeCorrector::usesExifPixelDimensions(const QString& maker, const QString& model)
{
    return exactKeyMatches(pixelDimensionCameras(), maker, model);
}

bool RawImageSizeCorrector::usesSubImageDimensions(const QString& maker, const QString& model)
{
    return exactKeyMatches(subImageDimensionCameras(), maker, model);
}

bool RawImageSizeCorrector::swapsWidthAndHeight(const QString& maker, const QString& model, const PixelSize& size,
                                                int orientation)
{
    const bool listed = makerModelTableMatches(orientationSwapCameras(), maker, model);
    if (makerModelTableMatches(shapeSwapCameras(), maker, model))
        return listed && size.second > size.first;
    return listed && isOrientationTransposed(orientation);
}

bool RawImageSizeCorrector::snapsToProfileImageSize(const QString& maker, const QString& model)
{
    return makerModelTableMatches(profileSizeCameras(), maker, model);
}

bool RawImageSizeCorrector::isFujifilmHalfWidthModel(const QString& model)
{
    const QStringList halfWidth
        = {QStringLiteral("FinePix S200EXR"), QStringLiteral("FinePix E550"),    QStringLiteral("FinePix E900"),
           QStringLiteral("FinePix F710"),    QStringLiteral("FinePix S3Pro"),   QStringLiteral("FinePix S5Pro"),
           QStringLiteral("FinePix S5200"),   QStringLiteral("FinePix S6000fd"), QStringLiteral("FinePix S6500fd")};
    return modelMatchesAnyEntry(halfWidth, model);
}

PixelSize RawImageSizeCorrector::fujifilmHeaderSize(const QString& path, const QString& model)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray header = file.read(100);
    if (header.size() < 16)
        return {-1, -1};
    if (header.size() < 100)
        return fujifilmHeaderSize(header, QByteArray(), model);
    const Reader h(header, 0, header.size());
    const quint32 offset = h.be16(92) << 16 | h.be16(94);
    const quint32 length = h.be16(96) << 16 | h.be16(98);
    QByteArray directory;
    // The length comes from the file: a damaged one must not size the read.
    if (file.seek(qint64(offset)))
        directory = file.read(qint64(std::min(length, kMaxDirectoryBytes)));
    return fujifilmHeaderSize(header, directory, model);
}

PixelSize RawImageSizeCorrector::fujifilmHeaderSize(const QByteArray& header, const QByteArray& directory,
                                                    const QString& model)
{
    const QByteArray magic = header.left(16);
    const int zero = magic.indexOf('\0');
    if (QString::fromLatin1(zero < 0 ? magic : magic.left(zero))
            .trimmed()
            .compare(QLatin1String("FUJIFILMCCD-RAW"), Qt::CaseInsensitive)
        != 0)
        return {-1, -1};
    if (header.size() < 100)
        return {-1, -1};

    PixelSize main{0, 0};
    PixelSize fullSize{-1, -1};
    PixelSize alternative{-1, -1};
    float widthScale = 1.0f;
    const int end = int(std::min<qint64>(directory.size(), kMaxDirectoryBytes));
    int p = 4; // past the record count
    while (p < end) {
        const Reader record(directory, p, end);
        const uint32_t tag = record.be16(0);
        const uint32_t size = record.be16(2);
        const Reader data(directory, p + 4, int(std::min<qint64>(qint64(p) + 4 + size, end)));
        switch (tag) {
        case 0x0100:
            fullSize = {int(data.be16(2)), int(data.be16(0))};
            main = fullSize;
            break;
        case 0x0112: alternative = {int(data.be16(0)), int(data.be16(2))}; break;
        case 0x0121: {
            const int width = int(data.be16(2));
            main = {width == 4284 ? 4287 : width, int(data.be16(0))};
            break;
        }
        case 0x0130: widthScale = 0.5f; break;
        case 0xC000: {
            const int32_t a = data.le32(0), b = data.le32(4), c = data.le32(8);
            main = a > 10000 ? PixelSize(b, c) : PixelSize(a, b);
            break;
        }
        default: break;
        }
        if (tag == 0xC000)
            break;
        p += 4 + int(size);
    }

    if (isFujifilmHalfWidthModel(model)) {
        main.first = int(float(main.first) * widthScale);
        alternative.first = int(float(alternative.first) * widthScale);
    }
    PixelSize r = valid(alternative) ? alternative : PixelSize(-1, -1);
    if (fujifilmFullSizeModels().contains(model, Qt::CaseSensitive))
        r = fullSize;
    if (!valid(r))
        r = main;
    return r;
}

PixelSize RawImageSizeCorrector::correctedSize(const PixelSize& size, const Exiv2::ExifData& exif, const QString& path,
                                               const QString& maker, const QString& model, int orientation,
                                               const CameraProfile* profile) const
{
    PixelSize s = size;
    if (maker.compare(QLatin1String("FUJIFILM"), Qt::CaseInsensitive) == 0) {
        const PixelSize header = fujifilmHeaderSize(path, model);
        if (valid(header))
            s = header;
    }
    if (usesExifPixelDimensions(maker, model)) {
        exifRaise(exif, "Exif.Photo.PixelXDimension", s.first);
        exifRaise(exif, "Exif.Photo.PixelYDimension", s.second);
    }
    if (usesSubImageDimensions(maker, model)) {
        exifRaise(exif, "Exif.SubImage1.ImageWidth", s.first);
        exifRaise(exif, "Exif.SubImage1.ImageLength", s.second);
    }
    const bool swap = swapsWidthAndHeight(maker, model, s, orientation);

    const auto sizes = Service<CameraProfileSizes>::get();
    PixelSize t = s;
    if (sizes && snapsToProfileImageSize(maker, model))
        t = profile ? sizes->nearestProfileImageSize(s, profile)
                    : sizes->nearestProfileImageSizeForCamera(s, maker, model);
    PixelSize c = t;
    if (sizes)
        c = profile ? sizes->defaultCropSize(profile, t) : sizes->defaultCropSizeForCamera(maker, model, t);
    if (swap)
        std::swap(c.first, c.second);
    return valid(c) ? c : s;
}
