#include "FrameworkLib/settings/ShellServices.h"

#include <QSettings>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"

ShellServices::~ShellServices() = default;

std::shared_ptr<ShellServices> ShellServices::instance()
{
    if (auto installed = Service<ShellServices>::get())
        return installed;
    static const auto defaults = std::make_shared<ShellServices>();
    return defaults;
}

void ShellServices::install(std::shared_ptr<ShellServices> services)
{
    Service<ShellServices>::install(std::move(services));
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
