#include "GenFilter/StandaloneHostApplication.h"

#include "FrameworkLib/color/CameraProfileManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/AssertionHandler.h"
#include "FrameworkLib/core/KSThreadPool.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBUserNotifier.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/export/Exporter.h"
#include "FrameworkLib/lenscorrection/ManagedLensProfileLookup.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/mediapool/CatalogueMediaItemsPool.h"
#include "FrameworkLib/mediapool/VirtualPathRequestBridge.h"
#include "FrameworkLib/previewcache/MediaCache.h"
#include "FrameworkLib/raw/ManagedCameraProfileSource.h"
#include "FrameworkLib/scanners/Scanner.h"
#include "FrameworkLib/util/MediaFileType.h"
#include "GenFilter/GeneralFilter.h"
#include "GenFilter/IHostAdapter.h"
#include "GenFilter/Importer.h"
#include "GenFilter/PresetPreRead.h"
#include "GenFilter/StandaloneHostAdapter.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>

namespace {

StandaloneHostApplication::UnitCheckRunner& unitCheckRunner()
{
    static StandaloneHostApplication::UnitCheckRunner runner;
    return runner;
}

bool canShowDialogs()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// A critical message box titled with the product word; offscreen runs have no one
// to click it, so there the text goes to the log and standard error only.
void showCritical(const QString& text)
{
    logMessage(text);
    if (!canShowDialogs()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(BaseGraphicsApplication::productWord()), qPrintable(text));
        return;
    }
    QMessageBox::critical(nullptr, BaseGraphicsApplication::productWord(), text, QMessageBox::Ok);
}

// What the catalogue must tell the user at start (a catalogue that did not open, files
// moved aside or copied), as a warning box.
class CatalogueNoticeDialogs : public DBUserNotifier
{
public:
    void tell(const QString& text) override
    {
        if (!canShowDialogs()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(BaseGraphicsApplication::productWord()), qPrintable(text));
            return;
        }
        QMessageBox::warning(nullptr, BaseGraphicsApplication::productWord(), text, QMessageBox::Ok);
    }
};

} // namespace

void StandaloneHostApplication::setUnitCheckRunner(UnitCheckRunner runner)
{
    unitCheckRunner() = std::move(runner);
}

StandaloneHostApplication::StandaloneHostApplication(int& argc, char** argv)
    : BaseGraphicsApplication(argc, argv), m_argc(argc), m_argv(argv), m_quit(quitSteps())
{
    m_backgroundActivityAction = new QAction(this);
#ifndef QT_NO_SESSIONMANAGER
    // At logout the session may end the run soon after asking for its data: the edits
    // waiting in the pool are written now rather than left to a quit that may not come.
    connect(
        this, &QGuiApplication::commitDataRequest, this,
        [](QSessionManager&) {
            logMessage(QStringLiteral("The session is ending: writing the catalogue's waiting changes."));
            if (const std::shared_ptr<CataloguePool> pool = DBManager::pool())
                pool->flushChangesAndWait();
        },
        Qt::DirectConnection);
#endif

    m_generalFilter = createGeneralFilter(0);
    m_showUI = true;

    thread()->setObjectName(QStringLiteral("MAIN_THREAD"));

    const bool usable = parseCommandLine();
    m_startSlot = usable ? chooseStartSlot(CommandLineResult{true, QString(), m_options}) : StartSlot::Quit;
    switch (m_startSlot) {
    case StartSlot::Server:
        QTimer::singleShot(0, this, [this] { runStartSlotGuarded([this] { startAsServer(); }); });
        break;
    case StartSlot::UnitChecks:
        QTimer::singleShot(0, this, [this] { runStartSlotGuarded([this] { runUnitTests(); }); });
        break;
    case StartSlot::CameraProfileImport:
        QTimer::singleShot(0, this, [this] { runStartSlotGuarded([this] { runCameraProfileImport(); }); });
        break;
    case StartSlot::Standalone:
        QTimer::singleShot(0, this, [this] { runStartSlotGuarded([this] { startAsStandAlone(); }); });
        break;
    case StartSlot::Quit: QTimer::singleShot(0, this, &StandaloneHostApplication::quitWithBadCommandLine); break;
    }

    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_accepted = false;
    m_cancelled = false;

    m_backgroundActivityAction->setText(tr("Background Activity Tracker"));
    m_backgroundActivityAction->setCheckable(true);
    connect(m_backgroundActivityAction, &QAction::triggered, this,
            &StandaloneHostApplication::onBackgroundActivityDialogActionTriggered);
}

StandaloneHostApplication::~StandaloneHostApplication()
{
    Service<CameraProfileSource>::install(nullptr);
    Service<LensProfileLookup>::install(nullptr);
    Service<VirtualPathRequestSource>::install(nullptr);
    Service<CataloguePoolFactory>::install(nullptr);
    const bool standalone = m_hostAdapter && m_hostAdapter->isStandalone();
    destroyGeneralFilter(m_generalFilter);
    m_generalFilter = nullptr;
    delete m_hostAdapter;
    m_hostAdapter = nullptr;
    if (standalone) {
        QSettings settings;
        settings.beginGroup(SettingsKeys::FilterDialog);
        settings.remove(m_crashSentinelKey);
        settings.endGroup();
    }
    m_mainWindow.reset();
}

bool StandaloneHostApplication::parseCommandLine()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const CommandLineResult parsed = parseCommandLineArguments(arguments);
    m_options = parsed.options;
    m_showUI = m_options.showUI;
    if (!parsed.ok) {
        m_commandLineError = parsed.error;
        return false;
    }
    addRunOptions(m_options.runOptions);

    createHostAdapter();
    Database::initializeStaticContext();
    Service<DBUserNotifier>::install(std::make_shared<CatalogueNoticeDialogs>());
    // Keyword and collection deletes, moves and copies run through the process's pool.
    m_virtualPathRequests = VirtualPathRequestBridge::install();
    // The catalogue manager makes the catalogue-backed pool, which keeps the edits.
    Service<CataloguePoolFactory>::install(std::make_shared<MediaItemsPoolFactory>());
    m_cameraProfileManager = new CameraProfileManager(QStringLiteral("main"), this);
    Service<CameraProfileSource>::install(std::make_shared<ManagedCameraProfileSource>(m_cameraProfileManager));
    m_lensProfileManager = new LensProfileManager(QStringLiteral("main"), this);
    Service<LensProfileLookup>::install(std::make_shared<ManagedLensProfileLookup>(m_lensProfileManager));
    if (QFileInfo(systemDataPath()).isDir()) {
        m_cameraProfileManager->initialize(systemDataPath());
        m_lensProfileManager->initialize(systemDataPath());
    }

    for (const QString& candidate : m_options.fileCandidates) {
        if (!QFileInfo::exists(candidate)) {
            m_commandLineError = QStringLiteral("No file or folder \"%1\".").arg(candidate);
            return false;
        }
        m_pendingFiles.append(candidate);
    }
    return true;
}

void StandaloneHostApplication::createHostAdapter()
{
    if (m_options.serverMode) {
        // The plug-in session's adapter comes with the session itself.
        m_hostAdapter = nullptr;
    } else if (m_options.unitTestMode) {
        m_hostAdapter = new StandaloneHostAdapter(LaunchMode_Standalone, true);
    } else if (m_options.profileImportMode) {
        m_hostAdapter = nullptr;
    } else {
        m_hostAdapter = new StandaloneHostAdapter(launchModeFromText(m_options.launchModeText), false);
    }
    m_useCatalogue = m_hostAdapter && m_hostAdapter->isStandalone() && m_showUI;
}

void StandaloneHostApplication::quitWithBadCommandLine()
{
    logMessage(QStringLiteral("Command line: %1").arg(m_commandLineError));
    std::fprintf(stderr, "strovan: %s\n", qPrintable(m_commandLineError));
    QCoreApplication::exit(kBadCommandLineExitCode);
}

void StandaloneHostApplication::startAsServer()
{
    // A start that cannot go on ends with a message rather than idling.
    const QString text = QStringLiteral("The filter plug-in session is not available in this build.");
    logMessage(text);
    std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
    QCoreApplication::exit(1);
}

void StandaloneHostApplication::runUnitTests()
{
    setAssertionReportsEnabled(false);
    int result = 1;
    if (unitCheckRunner()) {
        // The runner may drop the switches it understands: hand it a copy.
        std::vector<char*> copy(size_t(m_argc) + 1, nullptr);
        for (int i = 0; i < m_argc; ++i)
            copy[size_t(i)] = strdup(m_argv[i]);
        std::vector<char*> owned(copy.begin(), copy.end() - 1);
        result = unitCheckRunner()(&m_argc, copy.data());
        for (char* s : owned)
            free(s);
    } else {
        logMessage(QStringLiteral("No built-in checks are linked into this program."));
    }
    KSThreadPool::instance()->shutdown();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::exit(result);
}

void StandaloneHostApplication::runCameraProfileImport()
{
    setAssertionReportsEnabled(false);
    // "--importCameraProfiles=" without a folder beside "--lensdir=" builds the lens store only.
    if (!m_options.profileImportDir.isEmpty() || m_options.lensDir.isEmpty()) {
        CameraProfileManager* cameras = cameraProfileManager();
        if (!m_options.profileOutputDir.isEmpty()) {
            cameras = new CameraProfileManager(QStringLiteral("importer"), this);
            cameras->initialize(m_options.profileOutputDir);
        }
        const int imported = cameras->importProfiles(m_options.profileImportDir, m_options.dcpDir);
        if (imported > 0) {
            QCoreApplication::exit(1);
            return;
        }
    }
    if (!m_options.lensDir.isEmpty() && !m_options.profileOutputDir.isEmpty()) {
        auto* lenses = new LensProfileManager(QStringLiteral("importer"), this);
        lenses->initialize(m_options.profileOutputDir);
        QCoreApplication::exit(lenses->importProfiles(m_options.lensDir) != 0 ? 1 : 0);
        return;
    }
    QCoreApplication::exit(0);
}

void StandaloneHostApplication::startAsStandAlone()
{
    if (m_showUI && !m_hostAdapter->isStandalone()) {
        ImportReport report;
        importer()->importHandedOverPaths(m_pendingFiles, &report);
        m_pendingFiles.clear();
    }

    connect(this, &StandaloneHostApplication::filterDialogCanceled, this, &StandaloneHostApplication::onCancel);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, this, &StandaloneHostApplication::onOK);
    connect(this, &StandaloneHostApplication::filterDialogCanceled, this, &StandaloneHostApplication::onQuitApp);
    connect(this, &StandaloneHostApplication::filterDialogAccepted, m_hostAdapter, &IHostAdapter::onOK);
    connect(this, &StandaloneHostApplication::filterDialogCanceled, m_hostAdapter, &IHostAdapter::onCancel);
    connect(m_hostAdapter, &IHostAdapter::exitApplication, this, &StandaloneHostApplication::onQuitApp);

    if (m_showUI) {
        QTimer::singleShot(0, this, &StandaloneHostApplication::RunUI);
    } else if (!m_options.bulkArgument.isEmpty()) {
        const QString text = QStringLiteral("Bulk mode is not available in this build.");
        logMessage(text);
        std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
        QCoreApplication::exit(1);
    }
    // Otherwise the run idles until something asks it to quit (-no-ui).
}

void StandaloneHostApplication::onQuitApp()
{
    // Reached from several signals (a cancel, the host, the export's end); the
    // sequence's wait processes events, which must not start a second quit.
    m_quit.run(m_runFailed ? kFailedRunExitCode : 0);
}

void StandaloneHostApplication::quitAfterFailure()
{
    // Whoever started the program (a host, a script) must not take this run for a success.
    m_runFailed = true;
    onQuitApp();
}

void StandaloneHostApplication::onExportFailed(const QString& reason)
{
    const QString text = QStringLiteral("The edited files were not handed back: %1").arg(reason);
    logMessage(text);
    std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
    quitAfterFailure();
}

QuitSequence::Steps StandaloneHostApplication::quitSteps()
{
    QuitSequence::Steps steps;
    steps.cancelAllProcessing = &cancelAllProcessingNoWait;
    steps.busyWork = &busyBackgroundWork;
    steps.pauseAndProcessEvents = [] {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    };
    steps.shutDownScanner = &Scanner::shutdown;
    steps.shutDownCatalogue = [this] {
        if (m_useCatalogue)
            DBManager::shutdown();
    };
    steps.shutDownThreadPool = [] { KSThreadPool::instance()->shutdown(); };
    steps.quitLoop = [](int exitCode) { QCoreApplication::exit(exitCode); };
    steps.log = [](const QString& text) { logMessage(text); };
    // Like a failure that escapes the loop: the run ends with -1.
    steps.quitLoopAfterFailure = [] { QCoreApplication::exit(-1); };
    return steps;
}

void StandaloneHostApplication::onOK()
{
    if (m_accepted)
        return;
    m_accepted = true;

    const int mode = m_hostAdapter ? m_hostAdapter->launchMode() : LaunchMode_Unknown;
    if (mode == LaunchMode_ExternalEditor) {
        QList<MediaItem> writable;
        for (const MediaItem& item : pool()->loadAllMediaItems()) {
            const MediaFileType type = mediaFileTypeFromPath(item.filePath().fileName);
            if (type != MediaFileType_Raw && type != MediaFileType_Raw2 && type != MediaFileType_DNG)
                writable.append(item);
        }
        if (writable.isEmpty()) {
            onQuitApp();
            return;
        }
        connect(exporter(), &Exporter::FinishedRendering, this, &StandaloneHostApplication::onQuitApp);
        connect(exporter(), &Exporter::ExportFailed, this, &StandaloneHostApplication::onExportFailed);
        // The window's close cancelled all processing; the export needs the cache again.
        MediaCache::instance()->resumeProcessing();
        if (m_mainWindow && m_mainWindow->delayedExitTimer())
            m_mainWindow->delayedExitTimer()->stop();
        exportItems(writable, true);
    } else if (mode == LaunchMode_Plugin) {
        if (m_mainWindow && m_mainWindow->delayedExitTimer())
            m_mainWindow->delayedExitTimer()->stop();
    }
}

void StandaloneHostApplication::onCancel()
{
    m_cancelled = true;
}

void StandaloneHostApplication::exitDelayed()
{
    if (!m_backgroundActivityAction->isChecked())
        m_backgroundActivityAction->activate(QAction::Trigger);
    logMessage(QStringLiteral("Quitting waits for background work to finish."));
}

void StandaloneHostApplication::onBackgroundActivityDialogActionTriggered()
{
    if (m_backgroundActivityAction->isChecked())
        logMessage(QStringLiteral("The background activity window is not available in this build."));
}

void StandaloneHostApplication::releaseUI()
{
    if (m_uiRunning && m_mainWindow) {
        m_mainWindow.reset();
        m_uiRunning = false;
    }
}

void StandaloneHostApplication::RunUI()
{
    if (!m_generalFilter) {
        showCritical(tr("General error processing image.  Reinstalling the product may fix the problem. (2)"));
        emit filterDialogFailed();
        // Without a filter there is nothing to show: end the run instead of idling.
        quitAfterFailure();
        return;
    }
    try {
        if (m_useCatalogue) {
            int options = 0;
            if ((m_cameraProfileManager && m_cameraProfileManager->profilesChanged())
                || (m_lensProfileManager && m_lensProfileManager->profilesChanged()))
                options |= 1;
            DBManager::init(options);
            if (m_cameraProfileManager)
                m_cameraProfileManager->commitProfilesState();
        }

        if (auto* general = dynamic_cast<GeneralFilter*>(m_generalFilter)) {
            if (const std::shared_ptr<Filter> product = general->productFilter()) {
                QStringList folders;
                for (const QString& name : product->contentFolderNames())
                    folders.append(general->contentFolder() + QDir::separator() + name);
                QtConcurrent::run(&preReadPresetFiles, folders);
            }
        }

        std::shared_ptr<IMainWindow> window = createMainWindow(nullptr, -1);
        if (!window || !window->widget())
            throw std::runtime_error("no main window is available in this build");
        m_mainWindow = window;
        connect(window->widget(), SIGNAL(mainWindowClosed()), this, SLOT(onMainWindowClose()));
        window->initServices();
        window->widget()->show();
        m_uiRunning = true;

        handOverPendingFilesToWindow();
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("RunUI: %1").arg(QString::fromLocal8Bit(e.what())));
        showCritical(tr("The operation failed."));
        emit filterDialogFailed();
        quitAfterFailure();
    } catch (...) {
        // Anything else would be swallowed per event and leave a run without window.
        logMessage(QStringLiteral("RunUI: unknown error"));
        showCritical(tr("The operation failed."));
        emit filterDialogFailed();
        quitAfterFailure();
    }
}

void StandaloneHostApplication::handOverPendingFilesToWindow()
{
    if (m_pendingFiles.isEmpty() || !m_hostAdapter || !m_hostAdapter->isStandalone())
        return;
    const QStringList snapshot = m_pendingFiles;
    for (const QString& path : snapshot) {
        QString volumeName;
        QString volumeRoot;
        volumeOfPath(QDir::fromNativeSeparators(path), volumeName, volumeRoot);
        if (volumeRoot.isEmpty())
            continue;
        // Files on a camera card are for the copy-from-card dialog, not the catalogue.
        const QStringList dcim
            = QDir(volumeRoot).entryList({QStringLiteral("dcim")}, QDir::Dirs | QDir::NoDotAndDotDot);
        if (!dcim.isEmpty())
            m_pendingFiles.removeAll(path);
    }
    if (!m_pendingFiles.isEmpty()) {
        m_mainWindow->batchImportFiles(m_pendingFiles);
        m_pendingFiles.clear();
    }
}

void StandaloneHostApplication::onMainWindowClose()
{
    if (!m_mainWindow)
        return;
    if (m_mainWindow->widget()->isVisible()) {
        if (!m_closeRetryTimer) {
            m_closeRetryTimer = new QTimer(this);
            connect(m_closeRetryTimer, &QTimer::timeout, this, &StandaloneHostApplication::onMainWindowClose);
            m_closeRetryTimer->setSingleShot(true);
            m_closeRetryTimer->setInterval(5);
        }
        m_closeRetryTimer->start();
        return;
    }
    if (m_closeRetryTimer)
        m_closeRetryTimer->stop();
    if (m_mainWindow->canceled() != 0)
        emit filterDialogCanceled();
    else
        emit filterDialogAccepted();
}

bool StandaloneHostApplication::event(QEvent* event)
{
    if (event->type() != QEvent::FileOpen)
        return BaseGraphicsApplication::event(event);
    if (!m_hostAdapter)
        return true;
    if (m_hostAdapter->launchMode() == LaunchMode_Plugin)
        return BaseGraphicsApplication::event(event);

    const QString file = static_cast<QFileOpenEvent*>(event)->file();
    if (m_hostAdapter->isStandalone()) {
        if (m_mainWindow)
            m_mainWindow->batchImportFile(file);
        else
            m_pendingFiles.append(file);
        return true;
    }
    QStringList added;
    ImportReport report;
    importer()->importFile(QFileInfo(file), added, &report);
    if (report.problem)
        showCritical(tr("Cannot process these files, they are in the wrong file format:\n\n%1")
                         .arg(report.paths.join(QLatin1Char(','))));
    return true;
}

bool StandaloneHostApplication::notify(QObject* receiver, QEvent* event)
{
    // An exception must not unwind through Qt's event loop: catch it per event.
    try {
        return BaseGraphicsApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("An event handler failed: %1").arg(QString::fromLocal8Bit(e.what()));
        logMessage(text);
        std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
    } catch (...) {
        const QString text = QStringLiteral("An event handler failed with an unknown error.");
        logMessage(text);
        std::fprintf(stderr, "strovan: %s\n", qPrintable(text));
    }
    return false;
}

bool StandaloneHostApplication::runStartSlotGuarded(const std::function<void()>& slot,
                                                    const std::function<void(int)>& exitLoop)
{
    QString failure;
    try {
        slot();
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    showCritical(QStringLiteral("The start failed: %1").arg(failure));
    exitLoop(kFailedStartExitCode);
    return false;
}

void StandaloneHostApplication::AssertFailed(QString message, bool)
{
    // The debug console comes with the dialogs; until then the log keeps the text.
    logMessage(message);
}

void StandaloneHostApplication::KSAssertFailed(QString fileName, uint lineNumber, QString function, void* result)
{
    ApplicationLog::instance()->assertFailed(fileName.toLocal8Bit().constData(), lineNumber,
                                             function.toLocal8Bit().constData(), nullptr, static_cast<int*>(result));
}

void StandaloneHostApplication::KSAssertFailed(QString fileName, uint lineNumber, QString function, QString message,
                                               void* result)
{
    ApplicationLog::instance()->assertFailed(fileName.toLocal8Bit().constData(), lineNumber,
                                             function.toLocal8Bit().constData(), message.toLocal8Bit().constData(),
                                             static_cast<int*>(result));
}

QString StandaloneHostApplication::fontFolder()
{
    return QStringLiteral("/usr/share/fonts/truetype/open-sans");
}

void StandaloneHostApplication::loadFonts()
{
    loadFontsFrom(fontFolder());
}

void StandaloneHostApplication::loadFontsFrom(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        if (QFontDatabase::addApplicationFont(dir.absoluteFilePath(name)) == -1)
            logMessage(QStringLiteral("StandaloneHostApplication::loadFonts: could not load font '%1'").arg(name));
    }
    const QString family = QStringLiteral("Open Sans");
    const QFont font(family);
    // exactMatch() also answers false for a family that is there when the default
    // size or style differ; what matters is whether the family itself was found.
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        logMessage(QStringLiteral("StandaloneHostApplication::loadFonts: could not load font from GetFontFamily"));
    QApplication::setFont(font);
}
