#pragma once

#include "FrameworkLib/mediapool/MediaItemsPool.h"
#include "GenFilter/BaseGraphicsApplication.h"
#include "GenFilter/CommandLine.h"
#include "GenFilter/QuitSequence.h"

#include <QStringList>

#include <functional>

class IGeneralFilter;
class QTimer;
class VirtualPathRequestBridge;

// The one application object of the main program: reads the command line,
// creates the host adapter and the profile managers, and schedules exactly one
// start slot, which runs once the event loop turns.
class StandaloneHostApplication : public BaseGraphicsApplication, public MediaItemsPoolClient
{
    Q_OBJECT
public:
    // Runs googletest's checks linked into the program: (argc, argv) -> result.
    using UnitCheckRunner = std::function<int(int* argc, char** argv)>;
    static void setUnitCheckRunner(UnitCheckRunner runner);

    StandaloneHostApplication(int& argc, char** argv);
    ~StandaloneHostApplication() override;

    IMainWindow* mainWindow() const override { return m_mainWindow.get(); }
    std::shared_ptr<IMainWindow> mainWindowHandle() const override { return m_mainWindow; }
    IHostAdapter* hostAdapter() const override { return m_hostAdapter; }
    CameraProfileManager* cameraProfileManager() const override { return m_cameraProfileManager; }
    LensProfileManager* lensProfileManager() const override { return m_lensProfileManager; }
    QAction* backgroundActivityAction() const override { return m_backgroundActivityAction; }

    // Lets the window go after the event loop; safe when it never appeared.
    void releaseUI();
    // Adds the application fonts from a folder of *.ttf files and makes "Open Sans"
    // the application font.
    void loadFonts();
    static void loadFontsFrom(const QString& folder);
    // Debian's Open Sans faces.
    static QString fontFolder();

    // Catches what an event handler throws, so that nothing travels through exec().
    bool notify(QObject* receiver, QEvent* event) override;
    // Runs a start slot; when it throws, the run cannot go on: the failure is logged
    // and shown and the event loop ends with kFailedStartExitCode instead of idling.
    // Returns whether the slot ran through.
    // exitLoop is QCoreApplication::exit in the program (tests end their own loop).
    static bool runStartSlotGuarded(const std::function<void()>& slot,
                                    const std::function<void(int)>& exitLoop = &QCoreApplication::exit);
    static constexpr int kFailedStartExitCode = -1;
    // The exit code of an interactive run that could not do what it was started for
    // (no filter, no window, files not handed back to the host).
    static constexpr int kFailedRunExitCode = -1;

    StartSlot startSlot() const { return m_startSlot; }
    bool showUI() const { return m_showUI; }
    bool useCatalogue() const { return m_useCatalogue; }
    const QStringList& pendingFiles() const { return m_pendingFiles; }
    const CommandLineOptions& options() const { return m_options; }
    // What was wrong with the command line; empty when it could be used.
    const QString& commandLineError() const { return m_commandLineError; }

signals:
    void filterDialogAccepted();
    void filterDialogCanceled();
    void filterDialogFailed();

public slots:
    void exitDelayed() override;
    void AssertFailed(QString message, bool needsWriteToConsole);
    void KSAssertFailed(QString fileName, uint lineNumber, QString function, void* result);
    void KSAssertFailed(QString fileName, uint lineNumber, QString function, QString message, void* result);

protected:
    bool event(QEvent* event) override;

private slots:
    void startAsServer();
    void runUnitTests();
    void runCameraProfileImport();
    void startAsStandAlone();
    void RunUI();
    void onMainWindowClose();
    void onOK();
    void onCancel();
    void onQuitApp();
    void quitWithBadCommandLine();
    void quitAfterFailure();
    void onExportFailed(const QString& reason);
    void onBackgroundActivityDialogActionTriggered();

private:
    bool parseCommandLine();
    void createHostAdapter();
    void handOverPendingFilesToWindow();
    QuitSequence::Steps quitSteps();

    bool m_showUI = true;
    bool m_useCatalogue = false;
    bool m_uiRunning = false;
    IHostAdapter* m_hostAdapter = nullptr;
    CameraProfileManager* m_cameraProfileManager = nullptr;
    LensProfileManager* m_lensProfileManager = nullptr;
    IGeneralFilter* m_generalFilter = nullptr;
    CommandLineOptions m_options;
    QString m_commandLineError;
    StartSlot m_startSlot = StartSlot::Quit;
    int m_argc = 0;
    char** m_argv = nullptr;
    QStringList m_pendingFiles;
    std::shared_ptr<IMainWindow> m_mainWindow;
    std::shared_ptr<VirtualPathRequestBridge> m_virtualPathRequests;
    bool m_accepted = false;
    bool m_cancelled = false;
    bool m_runFailed = false; // the quit then ends the loop with kFailedRunExitCode
    QuitSequence m_quit; // onQuitApp runs it once
    QAction* m_backgroundActivityAction = nullptr;
    QTimer* m_closeRetryTimer = nullptr;
    const QString m_crashSentinelKey = QStringLiteral("crashSentinel");
};
