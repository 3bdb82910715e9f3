#include "FrameworkLib/folders/VolumePaths.h"

#include "platform/files/MountTable.h"
#include "platform/memory/PhysicalMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t fallbackMemory = std::uint64_t(4) << 30;
constexpr int minSide = 512;
constexpr int maxSide = 65536;

bool deviceOf(const QString& path, dev_t* device)
{
    QString p = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(p))
        return false;
    for (;;) {
        struct stat st;
        if (::stat(QFile::encodeName(p).constData(), &st) == 0) {
            *device = st.st_dev;
            return true;
        }
        if (p == QLatin1String("/"))
            return false;
        p = QFileInfo(p).path();
    }
}

} // namespace

QString volumeRootOf(const QString& absolutePath)
{
    if (!absolutePath.startsWith(QLatin1Char('/')))
        return QString();
    platform::files::MountEntry entry;
    if (platform::files::mountRootOf(QDir::cleanPath(absolutePath), platform::files::readMountTable(), &entry))
        return entry.mountPoint;
    return QStringLiteral("/");
}

bool isPathOnVolume(const QString& volumeRoot, const QString& path)
{
    const QString root = volumeRootOf(path);
    return !root.isEmpty() && root == QDir::cleanPath(volumeRoot);
}

bool isSameVolume(const QString& a, const QString& b)
{
    dev_t da = 0;
    dev_t db = 0;
    return deviceOf(a, &da) && deviceOf(b, &db) && da == db;
}

std::uint64_t usableMemoryBytes(std::int64_t reported)
{
    return reported > 0 ? std::uint64_t(reported) : fallbackMemory;
}

std::uint64_t physicalMemorySize()
{
    return usableMemoryBytes(platform::memory::physicalMemoryBytes());
}

int imageSideFromRaw(float rawSide)
{
    if (!(rawSide > 0.0f))
        return minSide;
    if (rawSide >= float(maxSide))
        return maxSide;
    const int truncated = int(rawSide);
    const int side = (truncated + 15) / 16 * 16;
    return std::clamp(side, minSide, maxSide);
}

ImageSide maxImageSideForMemory(int a, int b, float fraction, float low, float high, std::uint64_t memoryBytes)
{
    // A negative share would take the root of a negative number; NaN counts as zero.
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    const float rate = float(std::int64_t(a) * a) / (float(b) * 1024.0f * 1024.0f);
    const float share = (high - low) * f + low;
    const float memory = float(memoryBytes ? memoryBytes : fallbackMemory);
    const float product = rate * share * memory;
    ImageSide result;
    result.rawSide = product > 0.0f ? std::sqrt(product) : 0.0f;
    result.side = imageSideFromRaw(result.rawSide);
    return result;
}

ImageSide maxImageSideForMemory(int a, int b, float fraction, float low, float high)
{
    return maxImageSideForMemory(a, b, fraction, low, high, physicalMemorySize());
}
