#pragma once

#include <QString>

#include <memory>

#include <tiffio.h>

class QIODevice;

// What libtiff reported while one handle was open. Each handle gets its own handlers: the
// library's process-wide ones would mix the reports of concurrent reads.
struct TiffMessages
{
    QString firstError;
    int errorCount = 0;
};

struct TiffCloser
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The largest single allocation libtiff may make for one handle: a damaged header cannot make
// it ask for more. Well above the strips of any image the program writes or meets.
constexpr tmsize_t kTiffMaxSingleAllocation = tmsize_t(512) << 20;

// Opens a file by path (UTF-8). The messages must outlive the handle. Modes carry "m": mapping
// a file that is cut short would fault on access instead of failing a read.
TiffPtr openTiffFile(const QString& path, const char* mode, TiffMessages& messages);
// Opens an open device through client procedures under the name "MemTIFF". The device stays
// the caller's: closing the handle does not close it.
TiffPtr openTiffDevice(QIODevice& device, const char* mode, TiffMessages& messages);
