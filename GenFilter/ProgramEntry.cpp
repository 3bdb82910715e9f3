#include "GenFilter/ProgramEntry.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/AssertionHandler.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/util/Util.h"
#include "GenFilter/CrashSentinel.h"
#include "GenFilter/FileNameCodec.h"
#include "GenFilter/IHostAdapter.h"
#include "GenFilter/Launcher.h"
#include "GenFilter/MetaTypes.h"
#include "GenFilter/NativeAlerts.h"
#include "GenFilter/StandaloneHostAdapter.h"

#include <QColorDialog>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the run in order (the installer ends its -no-ui run
// this way): the handler only writes to a pipe that the main thread watches.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    ssize_t written = write(g_signalPipe[1], &byte, 1);
    (void)written;
}

void watchTerminationSignals(QObject* app)
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app]() {
        char buffer[16];
        while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        logMessage(QStringLiteral("Asked to quit by a signal"));
        QMetaObject::invokeMethod(app, "onQuitApp", Qt::QueuedConnection);
    });
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void stopWatchingTerminationSignals()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

} // namespace

QElapsedTimer& startupClock()
{
    static QElapsedTimer clock;
    return clock;
}

int runProgramSteps(const ProgramSteps& s)
{
    s.startClock();
    s.writeSentinel();
    s.trimLog();
    s.logBuildLine();
    s.createXmpHolder();
    s.createCrashReporter();

    std::string alertTitle;
    int exitCode = 0;
    bool applicationExists = false;
    bool loopFinished = false;
    QString failure;
    try {
        s.log(QStringLiteral("Startup"));
        s.installAssertionHandler();
        s.dropQtMessages();
        s.registerMetaTypes();
        s.log(QStringLiteral("Creating StandaloneHostApplication"));
        s.createApplication();
        applicationExists = true;
        alertTitle = s.alertTitle();
        s.capThreadPool();
        s.disableSystemMenuItems();
        s.log(QStringLiteral("Loading fonts"));
        s.loadFonts();
        s.initStyle();
        s.enableHighDpiPixmaps();
        s.watchSignals();
        s.log(QStringLiteral("Starting run loop"));
        exitCode = s.runLoop();
        s.log(QStringLiteral("Run loop ended with %1").arg(exitCode));
        loopFinished = true;
        s.postLoop();
    } catch (const std::runtime_error&) {
        failure = QObject::tr("A general error occurred at runtime. Please try again.");
    } catch (const std::bad_alloc&) {
        failure = QObject::tr("Application ran out of memory. Please reduce the size of your image or install more "
                              "memory. If you are using a 32-bit OS, upgrade to a 64-bit OS.");
    } catch (...) {
        failure = QObject::tr("A general error occurred while starting the application.  Reinstalling may fix the "
                              "problem.");
    }
    if (applicationExists)
        s.destroyApplication();
    if (!failure.isEmpty()) {
        // A failure after the loop keeps the loop's own result.
        if (!loopFinished)
            exitCode = -1;
        s.log(failure);
        s.showAlert(alertTitle, failure);
    }

    s.shutDownCatalogueIfOpen();
    s.releaseCrashReporter();
    s.log(QStringLiteral("Shutting down"));
    s.removeSentinel();
    s.releaseXmpHolder();
    return exitCode;
}

int runStrovan(int& argc, char** argv, const ProgramHooks& hooks)
{
    // Before any name is read: the command line's file names keep their bytes.
    installFileNameCodec();
    BaseGraphicsApplication::setMainWindowFactory(hooks.mainWindowFactory);
    StandaloneHostApplication::setUnitCheckRunner(hooks.unitCheckRunner);

    std::shared_ptr<XMPLibInitContainer> xmp;
    std::unique_ptr<StandaloneHostApplication> app;

    ProgramSteps s;
    s.startClock = [] { startupClock().start(); };
    s.writeSentinel = [] { updateCrashSentinel(true); };
    s.trimLog = [] { ApplicationLog::startRun(); };
    s.logBuildLine = [] { logMessage(QStringLiteral("Build %1").arg(BaseGraphicsApplication::versionText())); };
    s.createXmpHolder = [&xmp] { xmp = std::make_shared<XMPLibInitContainer>(); };
    s.createCrashReporter = [] { createCrashReporter(); };
    s.installAssertionHandler = [] { ApplicationLog::instance()->setAssertionHandler(&applicationAssertionHandler); };
    s.dropQtMessages = [] { qInstallMessageHandler(&silentQtMessageHandler); };
    s.registerMetaTypes = [] { registerMetaTypes(); };
    s.createApplication = [&app, &argc, argv] { app = std::make_unique<StandaloneHostApplication>(argc, argv); };
    s.alertTitle = [] { return BaseGraphicsApplication::organizationName().toLocal8Bit().toStdString(); };
    s.capThreadPool = [] {
        if (QThreadPool::globalInstance()->maxThreadCount() > 16)
            QThreadPool::globalInstance()->setMaxThreadCount(16);
    };
    s.disableSystemMenuItems = [] { Util::disableDictationAndEmojiMenuItems(); };
    s.loadFonts = [&app] { app->loadFonts(); };
    s.initStyle = [&app] { app->initApplicationStyle(); };
    s.enableHighDpiPixmaps = [] {
        qputenv("QT_HIGHDPI_AWARE", "1");
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    };
    s.watchSignals = [&app] { watchTerminationSignals(app.get()); };
    s.runLoop = [&app] {
        std::unique_ptr<LauncherBase> launcher = createLauncher(app->hostAdapter());
        const int result = launcher->run(*app) - launcher->launcherCode();
        launcher.reset();
        stopWatchingTerminationSignals();
        return result;
    };
    s.postLoop = [&app] {
        QColorDialog colorDialog;
        colorDialog.setOption(QColorDialog::NoButtons, true);
        colorDialog.setCurrentColor(Qt::white);
        app->releaseUI();
    };
    s.destroyApplication = [&app] {
        stopWatchingTerminationSignals();
        app.reset();
    };
    s.shutDownCatalogueIfOpen = [] {
        if (DBManager::exists()) {
            logMessage(QStringLiteral("[Warning] - DBManager not properly shutdown before deleting QApplication."));
            DBManager::shutdown();
        }
    };
    s.releaseCrashReporter = [] { releaseCrashReporter(); };
    s.removeSentinel = [] { updateCrashSentinel(false); };
    s.releaseXmpHolder = [&xmp] { xmp.reset(); };
    s.log = [](const QString& text) { logMessage(text); };
    s.showAlert = [](const std::string& title, const QString& message) {
        DisplayAlert(title, message.toLocal8Bit().toStdString(), 0);
    };
    return runProgramSteps(s);
}
