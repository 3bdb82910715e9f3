#include "FrameworkLib/raw/RawFileAccess.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include "FrameworkLib/raw/LibRawAdapter.h"
#include "FrameworkLib/raw/RawColorHelpers.h"

namespace {

std::atomic<qint64> g_rawBytesHeld{0};
std::atomic<qint64> g_rawMemoryBudget{kRawMemoryBudget};
// Serialises the budget test, the read into memory and the reservation.
QMutex g_rawBufferMutex;

std::mutex& libRawCreationMutex()
{
    static std::mutex m;
    return m;
}

// The maximum buffer the decoder may use when it reads the file itself.
constexpr int64_t kOpenFileMaxBuffer = 262144000;

} // namespace

RawUnpackCacheEntry::~RawUnpackCacheEntry()
{
    g_rawBytesHeld.fetch_sub(counted_);
}

qint64 rawBytesHeld()
{
    return g_rawBytesHeld.load();
}

qint64 setRawMemoryBudget(qint64 bytes)
{
    return g_rawMemoryBudget.exchange(bytes);
}

std::shared_ptr<RawDecoder> createLibRaw()
{
    std::lock_guard<std::mutex> lock(libRawCreationMutex());
    return std::make_shared<RawDecoder>();
}

int openRawFile(const QString& path, RawDecoder& decoder, std::shared_ptr<RawUnpackCacheEntry>* holder)
{
    if (holder) {
        QMutexLocker lock(&g_rawBufferMutex);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && g_rawBytesHeld.load() + file.size() <= g_rawMemoryBudget.load()) {
            *holder = std::make_shared<RawUnpackCacheEntry>();
            RawUnpackCacheEntry& entry = **holder;
            entry.bytes = file.readAll();
            entry.counted_ = entry.bytes.size();
            g_rawBytesHeld.fetch_add(entry.counted_);
            entry.bytes.detach();
            // A failed buffer open does not fall back to the file: the same bytes would fail.
            return decoder.open_buffer(entry.bytes.data(), size_t(entry.bytes.size()));
        }
    }
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(path));
    return decoder.open_file(native.constData(), kOpenFileMaxBuffer);
}

void readRawMakeAndModel(const LibRawFacts& facts, QString& make, QString& model)
{
    make = facts.make;
    model = facts.model;
}

int exifOrientationFromFlip(int flip)
{
    if (flip <= 0)
        return 1;
    switch (flip) {
    case 1:
    case 2:
    case 4:
    case 7: return flip;
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: break;
    }
    const int degrees = (flip + 3600) % 360;
    switch (degrees) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

int rawFileOrientation(const QString& path)
{
    std::shared_ptr<RawDecoder> decoder = createLibRaw();
    if (openRawFile(path, *decoder, nullptr) != LIBRAW_SUCCESS)
        return 0;
    return exifOrientationFromFlip(decoder->imgdata.sizes.flip);
}

std::pair<int, int> fujiUprightSize(int fujiWidth, int rotatedHeight)
{
    const float root2 = 1.4142135f;
    return {int(std::floor(float(fujiWidth) * root2 + 0.5f)),
            int(std::floor(float(rotatedHeight - fujiWidth) * root2 + 0.5f))};
}

void fillRawSizeProbe(RawSizeProbe& record, const LibRawFacts& facts)
{
    record.probed = true;
    record.rawWidth = facts.rawWidth;
    record.rawHeight = facts.rawHeight;
    RawFrameSizes sizes;
    sizes.rawWidth = facts.rawWidth;
    sizes.rawHeight = facts.rawHeight;
    sizes.width = facts.width;
    sizes.height = facts.height;
    sizes.leftMargin = facts.leftMargin;
    sizes.topMargin = facts.topMargin;
    sizes.make = facts.make;
    sizes.model = facts.model;
    computeRawVisibleSize(record, sizes);
    if (facts.fujiWidth != 0) {
        const auto upright = fujiUprightSize(facts.fujiWidth, facts.height);
        record.visibleWidth = upright.first;
        record.visibleHeight = upright.second;
    }
    record.orientation = exifOrientationFromFlip(facts.flip);
    const bool swap = record.orientation >= 5;
    record.orientedWidth = swap ? record.visibleHeight : record.visibleWidth;
    record.orientedHeight = swap ? record.visibleWidth : record.visibleHeight;
}

bool probeRawSize(RawSizeProbe& record, const QString& path, std::pair<int, int>& size)
{
    if (!record.probed) {
        // The decoder object is large: kept off the (worker) thread's stack.
        auto decoder = std::make_unique<RawDecoder>();
        if (openRawFile(path, *decoder, nullptr) != LIBRAW_SUCCESS) {
            decoder->recycle();
            return false;
        }
        fillRawSizeProbe(record, readLibRawFacts(*decoder));
        decoder->recycle();
    }
    const bool swap = record.orientation >= 5 && record.orientation <= 8;
    size = swap ? std::make_pair(record.orientedWidth, record.orientedHeight)
                : std::make_pair(record.visibleWidth, record.visibleHeight);
    return true;
}
