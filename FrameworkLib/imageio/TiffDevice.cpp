#include "FrameworkLib/imageio/TiffDevice.h"

#include <QFile>
#include <QIODevice>

#include <cstdarg>
#include <cstdio>

namespace {

int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->errorCount++ == 0) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->firstError
            = QStringLiteral("%1: %2").arg(QString::fromUtf8(module ? module : "libtiff"), QString::fromUtf8(text));
    }
    return 1; // handled: nothing reaches the process-wide handler
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // warnings of damaged but readable files are not worth a log line each
}

QIODevice& deviceOf(thandle_t handle)
{
    return *static_cast<QIODevice*>(handle);
}

tmsize_t deviceRead(thandle_t handle, void* data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle).read(static_cast<char*>(data), qint64(size)));
}

tmsize_t deviceWrite(thandle_t handle, void* data, tmsize_t size)
{
    return tmsize_t(deviceOf(handle).write(static_cast<const char*>(data), qint64(size)));
}

toff_t deviceSeek(thandle_t handle, toff_t offset, int whence)
{
    QIODevice& device = deviceOf(handle);
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = qint64(offset); break;
    case SEEK_CUR: target = device.pos() + qint64(offset); break;
    case SEEK_END: target = device.size() + qint64(offset); break;
    default: return 0;
    }
    // A read-only device cannot grow: seeking past its end is a failed seek, not a warning.
    if (target < 0 || (target > device.size() && !device.isWritable()) || !device.seek(target))
        return toff_t(-1);
    return toff_t(device.pos());
}

int deviceClose(thandle_t)
{
    return 0;
}

toff_t deviceSize(thandle_t handle)
{
    return toff_t(deviceOf(handle).size());
}

int noMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void noUnmap(thandle_t, void*, toff_t) {}

// Options that route the handle's reports into messages and cap its allocations.
struct OpenOptions
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();

    explicit OpenOptions(TiffMessages& messages)
    {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffMaxSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &messages);
    }
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
};

} // namespace

TiffPtr openTiffFile(const QString& path, const char* mode, TiffMessages& messages)
{
    OpenOptions options(messages);
    return TiffPtr(TIFFOpenExt(QFile::encodeName(path).constData(), mode, options.options));
}

TiffPtr openTiffDevice(QIODevice& device, const char* mode, TiffMessages& messages)
{
    OpenOptions options(messages);
    return TiffPtr(TIFFClientOpenExt("MemTIFF", mode, &device, deviceRead, deviceWrite, deviceSeek, deviceClose,
                                     deviceSize, noMap, noUnmap, options.options));
}
