#include "FrameworkLib/metadata/MetaDataIO.h"

#include <QFile>
#include <QSettings>

#include <atomic>
#include <cmath>
#include <new>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/metadata/BlockFileIo.h"
#include "FrameworkLib/metadata/MetadataException.h"
#include "FrameworkLib/util/Util.h"

const char* const kImageHashKey = "Xmp.kessrowstrovan.image_hash";

namespace {

// Read from every thread that opens files, cleared from the preferences on the main thread.
std::atomic<bool> g_blockIOSettingRead{false};
std::atomic<bool> g_blockIOSetting{true};

bool onNonLocalOrRemovableVolume(const QString& path)
{
    return Util::isRemotePath(path) || Util::isRemovableVolume(path);
}

void logFailure(const QString& what, const char* why)
{
    logMessage(QStringLiteral("Metadata of %1 cannot be read: %2").arg(what, QString::fromUtf8(why)));
}

// Takes the library's owning pointer over into ours and reads the metadata. Any exception of
// the read counts as an unreadable document; the caller's handler logs it.
ExivImagePtr readOpened(Exiv2::Image::AutoPtr opened, bool* readError)
{
    ExivImagePtr image(opened.release());
    if (!image)
        return nullptr;
    // Set until the read is through: an exception from here on is a damaged document.
    if (readError)
        *readError = true;
    try {
        image->readMetadata();
    } catch (const Exiv2::Error& e) {
        // The library refuses APP2 profile chunks out of their order; the profile is not the
        // metadata our readers want, so that document counts as missing, not as damaged.
        if (readError && e.code() == Exiv2::kerInvalidIccProfile)
            *readError = false;
        throw;
    }
    if (readError)
        *readError = false;
    if (!image->good())
        return nullptr;
    return image;
}

} // namespace

bool MetaDataIO::openIfExists(const QFileInfo& file, ExivImagePtr* document)
{
    if (!file.exists())
        return false;
    if (!document)
        return true;
    *document = OpenExiv(file.absoluteFilePath());
    return *document != nullptr;
}

ExivImagePtr MetaDataIO::OpenExiv(const QString& path, Access access, bool* readError)
{
    if (readError)
        *readError = false;
    // The volume is asked first, so that files on local disks never read the setting.
    const bool blockWise = access == Access::BlockWise
        || (access == Access::Automatic && onNonLocalOrRemovableVolume(path) && canUseBlockIO());
    try {
        // Plain file access maps some formats; on volumes that can shrink or vanish under us
        // that would end in a bus error, so those are read block by block instead.
        Exiv2::BasicIo::AutoPtr io(blockWise
                                       ? static_cast<Exiv2::BasicIo*>(new BlockFileIo(BlockFileIo::urlForPath(path)))
                                       : new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
        return readOpened(Exiv2::ImageFactory::open(io), readError);
    } catch (const Exiv2::AnyError& e) {
        logFailure(path, e.what());
    } catch (const MetadataException& e) {
        logFailure(path, e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // The library also raises standard errors on damaged data (overflows, ranges).
        logFailure(path, e.what());
    }
    return nullptr;
}

ExivImagePtr MetaDataIO::OpenExivFromMemory(const unsigned char* bytes, long length, bool* readError)
{
    if (readError)
        *readError = false;
    if (!bytes || length <= 0)
        return nullptr;
    try {
        return readOpened(Exiv2::ImageFactory::open(bytes, length), readError);
    } catch (const Exiv2::AnyError& e) {
        logFailure(QStringLiteral("an image in memory"), e.what());
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("an image in memory"), e.what());
    }
    return nullptr;
}

QUuid MetaDataIO::fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QUuid::createUuidV5(QUuid(), path.toUtf8());

    const qint64 size = file.size();
    QByteArray bytes = "1" + QByteArray::number(size);
    constexpr qint64 kSample = 128;
    if (size <= 5 * kSample) {
        bytes += file.readAll();
    } else {
        for (const double f : {0.0, 0.2, 0.4, 0.6}) {
            file.seek(std::max<qint64>(0, qint64(std::floor(double(size) * f)) - kSample));
            bytes += file.read(kSample);
        }
        file.seek(size - kSample);
        bytes += file.read(kSample);
    }
    const QUuid hash = QUuid::createUuidV5(QUuid(), bytes);
    return hash.isNull() ? QUuid::createUuid() : hash;
}

QUuid MetaDataIO::readImageHash(const Exiv2::Image* image)
{
    if (!image)
        return QUuid();
    try {
        const Exiv2::XmpData& xmp = image->xmpData();
        if (xmp.empty())
            return QUuid();
        const auto it = xmp.findKey(Exiv2::XmpKey(kImageHashKey));
        if (it == xmp.end() || it->size() == 0)
            return QUuid();
        return QUuid(QString::fromUtf8(it->toString().c_str()));
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Image hash cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
    return QUuid();
}

namespace {

template <class Key, class Data> void addMissing(const Data& source, Data& target)
{
    for (auto it = source.begin(); it != source.end(); ++it) {
        try {
            if (target.findKey(Key(it->key())) == target.end())
                target.add(*it);
        } catch (const Exiv2::AnyError& e) {
            logMessage(QStringLiteral("Metadata entry %1 not copied: %2")
                           .arg(QString::fromStdString(it->key()), QString::fromUtf8(e.what())));
        }
    }
}

} // namespace

void MetaDataIO::addMissingExif(const Exiv2::ExifData& source, Exiv2::ExifData& target)
{
    addMissing<Exiv2::ExifKey>(source, target);
}

void MetaDataIO::addMissingIptc(const Exiv2::IptcData& source, Exiv2::IptcData& target)
{
    addMissing<Exiv2::IptcKey>(source, target);
}

void MetaDataIO::addMissingXmp(const Exiv2::XmpData& source, Exiv2::XmpData& target)
{
    addMissing<Exiv2::XmpKey>(source, target);
}

bool MetaDataIO::canUseBlockIO()
{
    // Two first calls may both read the store; they read the same value.
    if (!g_blockIOSettingRead.load(std::memory_order_acquire)) {
        g_blockIOSetting.store(QSettings().value(SettingsKeys::CanUseBlockIO, true).toBool(),
                               std::memory_order_relaxed);
        g_blockIOSettingRead.store(true, std::memory_order_release);
    }
    return g_blockIOSetting.load(std::memory_order_relaxed);
}

void MetaDataIO::resetBlockIOSetting()
{
    g_blockIOSettingRead.store(false, std::memory_order_release);
}
