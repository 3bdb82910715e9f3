#include "FrameworkLib/scanners/Scanner.h"

#include "platform/files/Volumes.h"

#include <QDir>

namespace {
// Main thread only.
bool g_exists = false;
bool g_shutDown = false;
} // namespace

void Scanner::create(bool, bool)
{
    g_exists = true;
}

bool Scanner::exists()
{
    return g_exists;
}

bool Scanner::isShutDown()
{
    return g_shutDown;
}

void Scanner::shutdown()
{
    if (g_exists && !g_shutDown)
        g_shutDown = true;
}

void Scanner::cancelAll() {}

bool Scanner::isBusy()
{
    return false;
}

void volumeOfPath(const QString& path, QString& volumeName, QString& volumeRoot)
{
    volumeRoot = platform::files::removableMountPointOf(QDir::cleanPath(path));
    volumeName = volumeRoot.isEmpty() ? QString() : volumeRoot.mid(volumeRoot.lastIndexOf(QLatin1Char('/')) + 1);
}
