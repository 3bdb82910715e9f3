#include <gtest/gtest.h>

#include "GenFilter/ProgramEntry.h"

#include <QStringList>

#include <new>
#include <stdexcept>

namespace {

// Every step records its name; a step named in 'failAt' throws what 'fail' throws.
struct RecordingSteps
{
    QStringList calls;
    QString failAt;
    std::function<void()> fail;
    int loopResult = 0;

    std::function<void()> step(const char* name)
    {
        return [this, name] {
            calls << QLatin1String(name);
            if (failAt == QLatin1String(name))
                fail();
        };
    }

    ProgramSteps make()
    {
        ProgramSteps s;
        s.startClock = step("startClock");
        s.writeSentinel = step("writeSentinel");
        s.trimLog = step("trimLog");
        s.logBuildLine = step("logBuildLine");
        s.createXmpHolder = step("createXmpHolder");
        s.createCrashReporter = step("createCrashReporter");
        s.installAssertionHandler = step("installAssertionHandler");
        s.dropQtMessages = step("dropQtMessages");
        s.registerMetaTypes = step("registerMetaTypes");
        s.createApplication = step("createApplication");
        s.alertTitle = [this] {
            calls << QStringLiteral("alertTitle");
            return std::string("Strovan Software");
        };
        s.capThreadPool = step("capThreadPool");
        s.disableSystemMenuItems = step("disableSystemMenuItems");
        s.loadFonts = step("loadFonts");
        s.initStyle = step("initStyle");
        s.enableHighDpiPixmaps = step("enableHighDpiPixmaps");
        s.watchSignals = step("watchSignals");
        s.runLoop = [this] {
            step("runLoop")();
            return loopResult;
        };
        s.postLoop = step("postLoop");
        s.destroyApplication = step("destroyApplication");
        s.shutDownCatalogueIfOpen = step("shutDownCatalogueIfOpen");
        s.releaseCrashReporter = step("releaseCrashReporter");
        s.removeSentinel = step("removeSentinel");
        s.releaseXmpHolder = step("releaseXmpHolder");
        s.log = [this](const QString& text) { calls << QStringLiteral("log: ") + text; };
        s.showAlert = [this](const std::string& title, const QString& message) {
            calls << QStringLiteral("alert [%1]: %2").arg(QString::fromStdString(title), message);
        };
        return s;
    }
};

const QStringList kEarly = {"startClock",
                            "writeSentinel",
                            "trimLog",
                            "logBuildLine",
                            "createXmpHolder",
                            "createCrashReporter",
                            "log: Startup",
                            "installAssertionHandler",
                            "dropQtMessages",
                            "registerMetaTypes",
                            "log: Creating StandaloneHostApplication",
                            "createApplication"};
const QStringList kUpToLoop
    = {"alertTitle", "capThreadPool",        "disableSystemMenuItems", "log: Loading fonts",     "loadFonts",
       "initStyle",  "enableHighDpiPixmaps", "watchSignals",           "log: Starting run loop", "runLoop"};
const QStringList kShutdown
    = {"shutDownCatalogueIfOpen", "releaseCrashReporter", "log: Shutting down", "removeSentinel", "releaseXmpHolder"};

const QString kRuntime = QStringLiteral("A general error occurred at runtime. Please try again.");
const QString kMemory = QStringLiteral("Application ran out of memory. Please reduce the size of your image or install "
                                       "more memory. If you are using a 32-bit OS, upgrade to a 64-bit OS.");
const QString kGeneral
    = QStringLiteral("A general error occurred while starting the application.  Reinstalling may fix the problem.");

} // namespace

TEST(ProgramEntry, RunsTheStepsInOrderAndReturnsTheLoopResult)
{
    RecordingSteps rec;
    rec.loopResult = 7;
    EXPECT_EQ(runProgramSteps(rec.make()), 7);
    const QStringList expected
        = kEarly + kUpToLoop + QStringList{"log: Run loop ended with 7", "postLoop", "destroyApplication"} + kShutdown;
    EXPECT_EQ(rec.calls, expected);
}

TEST(ProgramEntry, CaughtFailuresAreShownAndStillShutDown)
{
    struct Case
    {
        const char* failAt;
        std::function<void()> fail;
        int exitCode;
        QStringList reached; // after the early steps, up to the failure
        QString alert;
    };
    const QStringList untilFonts
        = {"alertTitle", "capThreadPool", "disableSystemMenuItems", "log: Loading fonts", "loadFonts"};
    const Case cases[] = {
        // No application yet: nothing to destroy and no title for the alert.
        {"createApplication", [] { throw std::bad_alloc(); }, -1, {}, "alert []: " + kMemory},
        {"createApplication", [] { throw 42; }, -1, {}, "alert []: " + kGeneral},
        // With the application: it is destroyed first and the alert carries the organisation name.
        {"loadFonts", [] { throw std::runtime_error("font"); }, -1, untilFonts + QStringList{"destroyApplication"},
         "alert [Strovan Software]: " + kRuntime},
        // After the loop, its result stands.
        {"postLoop", [] { throw std::runtime_error("late"); }, 3,
         kUpToLoop + QStringList{"log: Run loop ended with 3", "postLoop", "destroyApplication"},
         "alert [Strovan Software]: " + kRuntime},
    };
    for (const Case& c : cases) {
        RecordingSteps rec;
        rec.loopResult = 3;
        rec.failAt = QLatin1String(c.failAt);
        rec.fail = c.fail;
        EXPECT_EQ(runProgramSteps(rec.make()), c.exitCode) << c.failAt;
        const QString message = c.alert.section(QStringLiteral(": "), 1, -1);
        const QStringList expected = kEarly + c.reached + QStringList{"log: " + message, c.alert} + kShutdown;
        EXPECT_EQ(rec.calls, expected) << c.failAt;
    }
}
