#include "GenFilter/BaseGraphicsApplication.h"

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/AssertionHandler.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/export/Exporter.h"
#include "FrameworkLib/imageio/QPSDImageIO.h"
#include "FrameworkLib/mediaitems/OriginalViewState.h"
#include "FrameworkLib/metadata/PushMetaData.h"
#include "FrameworkLib/previewcache/MediaCache.h"
#include "FrameworkLib/rawio/RawFileServices.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "FrameworkLib/util/StyleSheet.h"
#include "GenFilter/IHostAdapter.h"
#include "GenFilter/Importer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QWidget>

namespace {

#ifndef STROVAN_BUILD_LANGUAGE
#define STROVAN_BUILD_LANGUAGE "zh_CN"
#endif

// The settings store's and preset library's view of the shell: the default names
// and folders, and this application's main window as the parent of dialogs.
class ApplicationShellServices : public ShellServices
{
public:
    QWidget* mainWindowWidget() const override
    {
        BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
        IMainWindow* window = app ? app->mainWindow() : nullptr;
        return window ? window->widget() : nullptr;
    }
};

MainWindowFactory& windowFactory()
{
    static MainWindowFactory factory;
    return factory;
}

// The document reader asks for the launch mode on its own threads, while the application lives.
class ApplicationLaunchMode : public HostLaunchMode
{
public:
    int launchMode() const override
    {
        const BaseGraphicsApplication* app = BaseGraphicsApplication::instance();
        const IHostAdapter* adapter = app ? app->hostAdapter() : nullptr;
        return adapter ? adapter->launchMode() : 0;
    }
};

} // namespace

BaseGraphicsApplication::BaseGraphicsApplication(int& argc, char** argv)
    : QApplication(argc, argv), startTime_(QTime::currentTime()), buildLanguage_(QStringLiteral(STROVAN_BUILD_LANGUAGE))
{
    setOrganizationName(organizationName());
    setOrganizationDomain(organizationDomain());
    setApplicationName(normalizedEditionName(editionIndex()));
    registerProductResources();

    ShellServices::install(std::make_shared<ApplicationShellServices>());
    setApplicationSettingReader([](const QString& key) { return SharedSettings().value(key); });
    // The preview cache answers the lower libraries' requests for stage outputs and
    // for dropping an item's images.
    MediaCache::installServices();
    Service<ItemMetadataReader>::install(makeItemMetadataReader());
    Service<HostLaunchMode>::install(std::make_shared<ApplicationLaunchMode>());
    // The image and metadata readers reach the raw decoder through these.
    installRawFileServices();
    // Places the shared store with the user's content and takes over an earlier
    // edition's settings; before anything reads a setting.
    SharedSettings::migrateAtStartup();

    registerFolderPrefixes();
    chooseLanguage();

    exporter_ = std::make_shared<Exporter>();
    importer_ = std::make_shared<Importer>();
    devicePixelRatio_ = float(QGuiApplication::devicePixelRatio());

    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) {
        verboseStart_ = true;
        const QString logPath = ApplicationLog::logFilePath();
        if (!logPath.isEmpty() && !QFile::exists(logPath)) {
            QFile file(logPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(" ");
        }
        ApplicationLog::instance()->reopenIfExists();
        ApplicationLog::instance()->raiseLevel(1);
    }
}

BaseGraphicsApplication::~BaseGraphicsApplication()
{
    ShellServices::install(nullptr);
    Service<HostLaunchMode>::install(nullptr);
    setApplicationSettingReader(nullptr);
    contextGrabbers_.clear();
    importer_.reset();
    exporter_.reset();
    removeTranslator(&qtBaseTranslator_);
    removeTranslator(&qtTranslator_);
    removeTranslator(&appTranslator_);
    unregisterProductResources();
}

BaseGraphicsApplication* BaseGraphicsApplication::instance()
{
    return qobject_cast<BaseGraphicsApplication*>(QCoreApplication::instance());
}

void BaseGraphicsApplication::registerFolderPrefixes()
{
    QDir::addSearchPath(QStringLiteral("AppData"), systemDataPath());
    QDir::addSearchPath(QStringLiteral("UserData"), userDataPath());
    QDir::addSearchPath(QStringLiteral("UserData"),
                        AppFolders::userApplicationSupportFolder() + QLatin1Char('/') + companyName() + QLatin1Char('/')
                            + productName());
}

QString BaseGraphicsApplication::chooseLocaleName(const QString& buildLanguage, const QString& setting,
                                                  const QString& system)
{
    if (!buildLanguage.isEmpty())
        return buildLanguage;
    if (!setting.isEmpty())
        return setting;
    return system;
}

void BaseGraphicsApplication::chooseLanguage()
{
    const QStringList systemLanguages = QLocale::system().uiLanguages();
    QString setting;
    if (buildLanguage_.isEmpty()) {
        QSettings settings;
        setting = settings.value(SettingsKeys::FilterDialog + QLatin1Char('/') + SettingsKeys::Locale).toString();
    }
    const QString name = chooseLocaleName(
        buildLanguage_, setting, systemLanguages.isEmpty() ? QStringLiteral("en_US") : systemLanguages.first());
    QLocale::setDefault(QLocale(name));
    AppFolders::instance().setLanguageCode(QLocale().name());

    const QLocale locale;
    if (appTranslator_.load(locale, translationFileBase(), QStringLiteral("_"), QStringLiteral("AppData:/"))) {
        installTranslator(&appTranslator_);
        translationInstalled_ = true;
    }
    if (qtTranslator_.load(locale, QStringLiteral("qt"), QStringLiteral("_"), QStringLiteral("AppData:/")))
        installTranslator(&qtTranslator_);
    if (qtBaseTranslator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QStringLiteral("AppData:/")))
        installTranslator(&qtBaseTranslator_);
}

QString BaseGraphicsApplication::systemDataPath()
{
    return AppFolders::systemApplicationSupportFolder() + QLatin1Char('/') + companyName() + QLatin1Char('/')
        + productName();
}

QString BaseGraphicsApplication::userFolder()
{
    QSettings settings(organizationName(), normalizedEditionName(editionIndex()));
    return settings.value(SettingsKeys::UserFolder, AppFolders::userApplicationSupportFolder()).toString();
}

void BaseGraphicsApplication::setUserFolder(const QString& path)
{
    QSettings settings(organizationName(), normalizedEditionName(editionIndex()));
    settings.setValue(SettingsKeys::UserFolder, path);
}

QString BaseGraphicsApplication::userDataPath()
{
    return userFolder() + QLatin1Char('/') + companyName() + QLatin1Char('/') + productName();
}

QString BaseGraphicsApplication::userCompanyFolder()
{
    return AppFolders::userApplicationSupportFolder() + QDir::separator() + companyName();
}

QString BaseGraphicsApplication::appDataPath()
{
    return userCompanyFolder() + QDir::separator() + productName() + QDir::separator();
}

QString systemDataPath()
{
    return BaseGraphicsApplication::systemDataPath();
}

QString userDataPath()
{
    return BaseGraphicsApplication::userDataPath();
}

void BaseGraphicsApplication::setMainWindowFactory(MainWindowFactory factory)
{
    windowFactory() = std::move(factory);
}

std::shared_ptr<IMainWindow> BaseGraphicsApplication::createMainWindow(QWidget* parent, int kind)
{
    if (!windowFactory())
        return {};
    return windowFactory()(parent, kind);
}

void BaseGraphicsApplication::exportItems(const QList<MediaItem>& items, bool finish)
{
    const std::shared_ptr<Exporter> held = exporter_;
    if (held)
        held->exportItems(items, finish);
}

QObject* BaseGraphicsApplication::contextGrabber(const QString& name) const
{
    return contextGrabbers_.value(name).data();
}

void BaseGraphicsApplication::setContextGrabber(const QString& name, QObject* grabber)
{
    contextGrabbers_.insert(name, grabber);
}

void BaseGraphicsApplication::removeContextGrabber(const QString& name)
{
    contextGrabbers_.remove(name);
}

void BaseGraphicsApplication::setShowOriginalActivated(bool on)
{
    if (showOriginalActivated_ == on)
        return;
    showOriginalActivated_ = on;
    // The in-preview region tools, below this library, read the flag through the service.
    std::shared_ptr<OriginalViewState> state = Service<OriginalViewState>::get();
    if (!state) {
        state = std::make_shared<OriginalViewState>();
        Service<OriginalViewState>::install(state);
    }
    state->showsOriginal = on;
    emit ShowOriginalActivatedChanged(on);
}

void BaseGraphicsApplication::updateDevicePixelRatio()
{
    if (IMainWindow* window = mainWindow()) {
        if (QWidget* widget = window->widget())
            devicePixelRatio_ = float(widget->devicePixelRatio());
    }
}

void BaseGraphicsApplication::initApplicationStyle()
{
    loadColorPalette();
    setStyleSheet(loadStyleSheet());
}
