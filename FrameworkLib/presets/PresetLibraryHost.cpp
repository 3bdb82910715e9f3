#include "FrameworkLib/presets/PresetLibraryHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

#include <vector>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "platform/files/Trash.h"

namespace {

QString trSM(const char* text)
{
    return QCoreApplication::translate("SettingsManager", text);
}

QString localized(const MediaParams& params, int mapKey, int plainKey)
{
    const QVariantMap map = params.value(mapKey).toMap();
    const QString language = AppFolders::instance().languageCode();
    QString text = map.value(language).toString();
    if (!map.contains(language))
        text = map.value(QStringLiteral("en-us")).toString();
    if (text.isEmpty())
        text = params.value(plainKey).toString();
    return text;
}

} // namespace

PresetLibraryHost::~PresetLibraryHost() = default;

std::shared_ptr<PresetLibraryHost> PresetLibraryHost::instance()
{
    if (auto installed = Service<PresetLibraryHost>::get())
        return installed;
    static const auto defaults = std::make_shared<PresetLibraryHost>();
    return defaults;
}

void PresetLibraryHost::install(std::shared_ptr<PresetLibraryHost> host)
{
    Service<PresetLibraryHost>::install(std::move(host));
}

QString PresetLibraryHost::systemPresetRoot() const
{
    const auto shell = ShellServices::instance();
    const QString root = AppFolders::systemApplicationSupportFolder() + QLatin1Char('/') + shell->companyFolderName()
        + QLatin1Char('/') + shell->productName();
    return QFileInfo(root).isDir() ? QDir(root).absolutePath() : QString();
}

QString PresetLibraryHost::userPresetRoot() const
{
    const auto shell = ShellServices::instance();
    const QString root
        = shell->userFolder() + QLatin1Char('/') + shell->companyFolderName() + QLatin1Char('/') + shell->productName();
    if (!QFileInfo(root).isDir())
        AppFolders::makePath(root);
    return QDir(root).absolutePath();
}

QString PresetLibraryHost::presetFolderName() const
{
    return ShellServices::instance()->productWord();
}

QString PresetLibraryHost::presetModeFolder(int) const
{
    return QString();
}

void PresetLibraryHost::setCurrentPresetInfo(const QString&, const QString&, int) {}

QString PresetLibraryHost::localizedPresetName(const MediaParams& params) const
{
    return localized(params, ParamKeys::SEls, ParamKeys::SEna);
}

QString PresetLibraryHost::localizedPresetCategory(const MediaParams& params) const
{
    return localized(params, ParamKeys::SElc, ParamKeys::SEca);
}

bool PresetLibraryHost::isPresetModified(const MediaParams& params) const
{
    return params.value(ParamKeys::SEmo).toBool();
}

bool PresetLibraryHost::isUserPreset(const MediaParams& params) const
{
    return params.value(ParamKeys::SEus).toBool();
}

bool PresetLibraryHost::currentParameters(MediaParams&) const
{
    return false;
}

void PresetLibraryHost::setModifiedFlag(bool) {}

bool PresetLibraryHost::editPresetInfo(PresetInfoRequest&)
{
    return false;
}

bool PresetLibraryHost::confirmReplace(const QString& path, const QString& name)
{
    if (!QFileInfo::exists(path))
        return true;
    return askYesNo(
        trSM(" '%1' already exists. Would you like to replace it? This operation cannot be undone").arg(name));
}

bool PresetLibraryHost::trashFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (moveToTrash(path))
        return true;
    showMessage(MessageKind::Critical,
                trSM("The file '%1' could not be deleted.\n Please make sure it is writable and "
                     "that is not opened by another process.")
                    .arg(path));
    return false;
}

bool PresetLibraryHost::moveToTrash(const QString& path)
{
    return platform::files::moveToTrash(path);
}

bool PresetLibraryHost::askYesNo(const QString& text)
{
    return QMessageBox::question(ShellServices::instance()->mainWindowWidget(),
                                 ShellServices::instance()->productWord(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
        == QMessageBox::Yes;
}

void PresetLibraryHost::showMessage(MessageKind kind, const QString& text)
{
    QWidget* parent = ShellServices::instance()->mainWindowWidget();
    const QString title = ShellServices::instance()->productWord();
    switch (kind) {
    case MessageKind::Critical: QMessageBox::critical(parent, title, text, QMessageBox::Ok); break;
    case MessageKind::Warning: QMessageBox::warning(parent, title, text, QMessageBox::Ok); break;
    case MessageKind::Information: QMessageBox::information(parent, title, text, QMessageBox::Ok); break;
    }
}

QString PresetLibraryHost::chooseFolder(const QString& start)
{
    return QFileDialog::getExistingDirectory(ShellServices::instance()->mainWindowWidget(), QString(), start,
                                             QFileDialog::ShowDirsOnly);
}

void PresetLibraryHost::trackEvent(const QString&, const QString&) {}
