#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <QByteArray>
#include <QString>

class RawDecoder;
struct LibRawFacts;

// One raw file's bytes held in memory for the decoder; they count against the process-wide
// budget until the entry dies.
class RawUnpackCacheEntry
{
public:
    RawUnpackCacheEntry() = default;
    ~RawUnpackCacheEntry();
    RawUnpackCacheEntry(const RawUnpackCacheEntry&) = delete;
    RawUnpackCacheEntry& operator=(const RawUnpackCacheEntry&) = delete;

    QByteArray bytes;

private:
    friend int openRawFile(const QString&, RawDecoder&, std::shared_ptr<RawUnpackCacheEntry>*);
    qint64 counted_ = 0;
};

// The sum of the sizes of the live entries.
qint64 rawBytesHeld();
// Files are read into memory while held bytes plus the file's size stay at most this.
constexpr qint64 kRawMemoryBudget = 104857599;
// Replaces the budget (tests use small files); returns the one it replaced.
qint64 setRawMemoryBudget(qint64 bytes);

// A decoder made under the process-wide creation lock.
std::shared_ptr<RawDecoder> createLibRaw();

// Opens a raw file: into memory under the budget when a holder is given (the holder then owns
// the bytes), otherwise from disk. Returns the decoder's code (0 success).
int openRawFile(const QString& path, RawDecoder& decoder, std::shared_ptr<RawUnpackCacheEntry>* holder);

void readRawMakeAndModel(const LibRawFacts& facts, QString& make, QString& model);

// The decoder's flip as an EXIF orientation 1..8.
int exifOrientationFromFlip(int flip);

// 0 when the file cannot be opened; else its EXIF orientation.
int rawFileOrientation(const QString& path);

// The sizes of one raw file; all zero until probed.
struct RawSizeProbe
{
    int rawWidth = 0;
    int rawHeight = 0;
    int visibleWidth = 0;
    int visibleHeight = 0;
    int orientedWidth = 0;
    int orientedHeight = 0;
    int orientation = 0;
    bool probed = false;
    bool heightDoubled = false;
};

// The upright size of the image of a 45-degree sensor of that Fuji width and rotated height;
// the develop makes its image this size.
std::pair<int, int> fujiUprightSize(int fujiWidth, int rotatedHeight);

// Fills the record from the facts of an opened file.
void fillRawSizeProbe(RawSizeProbe& record, const LibRawFacts& facts);

// The oriented visible size of a raw file, from the record when it is already probed; false
// when the file cannot be opened. The sizes are known after the open: nothing is unpacked.
bool probeRawSize(RawSizeProbe& record, const QString& path, std::pair<int, int>& size);
