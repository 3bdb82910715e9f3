#include "FrameworkLib/ShellServices.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <vector>

#include "FrameworkLib/AppFolders.h"
#include "FrameworkLib/SettingsKeys.h"

namespace {

QMutex g_servicesMutex;
std::shared_ptr<ShellServices> g_services; // guarded by g_servicesMutex
// Replaced objects are kept for the rest of the run: instance() hands out plain
// references that other threads may still be using when the shell replaces or
// withdraws its object at exit. Guarded by the same mutex; never freed.
auto* const g_retiredShellServices = new std::vector<std::shared_ptr<ShellServices>>;

} // namespace

ShellServices::~ShellServices() = default;

ShellServices& ShellServices::instance()
{
    static ShellServices defaults;
    QMutexLocker lock(&g_servicesMutex);
    return g_services ? *g_services : defaults;
}

void ShellServices::install(std::shared_ptr<ShellServices> services)
{
    QMutexLocker lock(&g_servicesMutex);
    if (g_services)
        g_retiredShellServices->push_back(g_services);
    g_services = std::move(services);
}

QString ShellServices::productWord() const
{
    return QStringLiteral("Strovan");
}

QString ShellServices::companyFolderName() const
{
    return QStringLiteral("Kessrow");
}

int ShellServices::editionIndex() const
{
    return 5;
}

QString ShellServices::editionName(int n) const
{
    if (n < 1 || n > 9)
        n = editionIndex();
    return productWord() + QLatin1Char(' ') + QString::number(n);
}

QString ShellServices::editionApplicationName(int n) const
{
    QString result;
    for (const QChar c : editionName(n)) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            result.append(c);
    }
    return result;
}

QString ShellServices::userFolder() const
{
    QSettings settings;
    const QString folder = settings.value(SettingsKeys::UserFolder).toString();
    return folder.isEmpty() ? AppFolders::userApplicationSupportFolder() : folder;
}

void ShellServices::setUserFolder(const QString& path)
{
    QSettings settings;
    settings.setValue(SettingsKeys::UserFolder, path);
}

QString ShellServices::userDataPath() const
{
    return userFolder() + QLatin1Char('/') + companyFolderName() + QLatin1Char('/') + productName();
}

QWidget* ShellServices::mainWindowWidget() const
{
    return nullptr;
}
