#include "FrameworkLib/color/CubeLUTCache.h"

#include <memory>
#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/settings/ShellServices.h"

namespace {

const char kLutFolderName[] = "LUTs";
// Tables held before the next load empties the cache.
constexpr uint32_t kCacheBudgetBytes = 31457280;

struct Cache
{
    std::mutex mutex; // guards luts and bytes; held for lookups and insertions, never for file reads
    QHash<QString, CubeLUTPtr> luts;
    uint32_t bytes = 0;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

QString systemDataPath()
{
    const auto shell = ShellServices::instance();
    return AppFolders::systemApplicationSupportFolder() + QLatin1Char('/') + shell->companyFolderName()
        + QLatin1Char('/') + shell->productName();
}

// The name comes from edit parameters: only a bare file name is looked up, and the file must
// stay inside the LUT folder once links are resolved.
QString fileInFolder(const QString& dataFolder, const QString& fileName)
{
    const QString folder = dataFolder + QLatin1Char('/') + QLatin1String(kLutFolderName);
    const QFileInfo info(folder + QLatin1Char('/') + fileName);
    if (!info.isFile())
        return QString();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = info.canonicalFilePath();
    if (canonicalFolder.isEmpty() || !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')))
        return QString();
    return canonicalFile;
}

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::shared_ptr<CubeLUT> loadLut(const QString& name)
{
    const QString userFolder = ShellServices::instance()->userDataPath();
    const QString systemFolder = systemDataPath();

    QString binary = fileInFolder(userFolder, name + QLatin1String("bin"));
    if (binary.isEmpty())
        binary = fileInFolder(systemFolder, name + QLatin1String("bin"));
    if (!binary.isEmpty()) {
        auto lut = std::make_shared<CubeLUT>();
        if (lut->readBinary(binary) == CubeLUT::OK)
            return lut;
        logMessage(QStringLiteral("LUT cache: binary form %1 is unusable (%2), reading the text form")
                       .arg(binary)
                       .arg(int(lut->getState())));
    }
    for (const QString& folder : {userFolder, systemFolder}) {
        const QString text = fileInFolder(folder, name);
        if (text.isEmpty())
            continue;
        auto lut = std::make_shared<CubeLUT>();
        if (lut->readCube(text) == CubeLUT::OK)
            return lut;
        logMessage(QStringLiteral("LUT cache: could not read %1 (%2)").arg(text).arg(int(lut->getState())));
        return nullptr;
    }
    return nullptr;
}

} // namespace

CubeLUTPtr getCachedCubeLUT(const QString& name)
{
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto it = c.luts.constFind(name);
        if (it != c.luts.constEnd())
            return it.value();
    }
    if (!isBareFileName(name))
        return nullptr;

    std::shared_ptr<CubeLUT> lut = loadLut(name);
    if (!lut)
        return nullptr;

    std::lock_guard<std::mutex> lock(c.mutex);
    // The budget is tested before the new table counts, so the cache may exceed it by one LUT.
    if (c.bytes > kCacheBudgetBytes) {
        c.bytes = 0;
        c.luts.clear();
    }
    c.bytes += lut->valueCount() * 4u;
    CubeLUTPtr shared = std::move(lut);
    c.luts.insert(name, shared);
    return shared;
}

void clearCubeLUTCache()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.luts.clear();
    c.bytes = 0;
}
