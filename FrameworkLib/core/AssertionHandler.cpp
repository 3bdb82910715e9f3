#include "FrameworkLib/core/AssertionHandler.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "platform/debugger/Debugger.h"
#include "platform/syslog/SystemLog.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_reportsEnabled{true};
// -1 until the setting has been read in this run.
std::atomic<int> g_speedTiming{-1};
// "No" in the native alert silences that form of alert for the run.
std::atomic<bool> g_nativeSilencedPlain{false};
std::atomic<bool> g_nativeSilencedWithMessage{false};

bool readDebugSetting(const QString& key, bool defaultValue)
{
    QSettings settings;
    settings.beginGroup(SettingsKeys::DebugUtil);
    return settings.value(key, defaultValue).toBool();
}

void writeDebugSetting(const QString& key, bool value)
{
    QSettings settings;
    settings.beginGroup(SettingsKeys::DebugUtil);
    settings.setValue(key, value);
}

QString fromLatin1(const char* text)
{
    return QString::fromLatin1(text ? text : "");
}

} // namespace

QString assertionText(const char* file, unsigned int line, const char* function, const char* message)
{
    if (message && *message)
        return QStringLiteral("Assertion failed on line %1 in file %2 (function %3).\n\nMessage:%4")
            .arg(line)
            .arg(fromLatin1(file), fromLatin1(function), fromLatin1(message));
    return QStringLiteral("Assertion failed on line %1 in file %2 (function %3).")
        .arg(line)
        .arg(fromLatin1(file), fromLatin1(function));
}

void applicationAssertionHandler(const char* file, unsigned int line, const char* function, const char* message,
                                 int* result)
{
    const QString text = assertionText(file, line, function, message);
    if (!g_reportsEnabled.load())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        showNativeAssertionAlert(file, line, function, message, result);
        return;
    }
    const bool fromOtherThread = QThread::currentThread() != app->thread();
    // The slot belongs to the application object; until one with the slot
    // exists the report at least reaches the log.
    if (!QMetaObject::invokeMethod(app, "AssertFailed", Qt::QueuedConnection, Q_ARG(QString, text),
                                   Q_ARG(bool, fromOtherThread)))
        logMessage(text);
    if (isDebuggerAttached() && breakOnAssert())
        breakIntoDebugger();
}

void showNativeAssertionAlert(const char* file, unsigned int line, const char* function, const char* message, int*)
{
    const bool withMessage = message != nullptr;
    std::atomic<bool>& silenced = withMessage ? g_nativeSilencedWithMessage : g_nativeSilencedPlain;
    if (silenced.load())
        return;

    char info[2048];
    if (withMessage)
        snprintf(info, sizeof info, "Assertion failed on line %u in file %s (function %s)\n\nMessage:\n%s\n", line,
                 file ? file : "", function ? function : "", message);
    else
        snprintf(info, sizeof info, "Assertion failed on line %u in file %s (function %s)", line, file ? file : "",
                 function ? function : "");

    // A modal alert needs the widget application and its thread; anywhere else
    // the report goes to stderr and the system log.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        fprintf(stderr, "%s\n", info);
        platform::writeSystemLog(QByteArray(info));
        return;
    }

    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Assertion failed. Continue displaying assertions?"));
    box.setInformativeText(QString::fromLocal8Bit(info));
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    QPushButton* debug = box.addButton(QStringLiteral("Debug"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == no)
        silenced.store(true);
    else if (box.clickedButton() == debug)
        breakIntoDebugger();
}

void setAssertionReportsEnabled(bool enabled)
{
    g_reportsEnabled.store(enabled);
}

bool assertionReportsEnabled()
{
    return g_reportsEnabled.load();
}

bool showDebugConsoleOnAssert()
{
    return readDebugSetting(SettingsKeys::ShowDebugConsoleOnAssert, true);
}

bool breakOnAssert()
{
    return readDebugSetting(SettingsKeys::BreakOnAssert, false);
}

bool disableOnAssert()
{
    return readDebugSetting(SettingsKeys::DisableOnAssert, false);
}

void setShowDebugConsoleOnAssert(bool value)
{
    writeDebugSetting(SettingsKeys::ShowDebugConsoleOnAssert, value);
}

void setBreakOnAssert(bool value)
{
    writeDebugSetting(SettingsKeys::BreakOnAssert, value);
}

void setDisableOnAssert(bool value)
{
    writeDebugSetting(SettingsKeys::DisableOnAssert, value);
}

bool isDebuggerAttached()
{
    return platform::isDebuggerAttached();
}

void breakIntoDebugger()
{
    if (!platform::isDebuggerAttached()) {
        logMessage(QStringLiteral("Debug requested but no debugger is attached; continuing."));
        return;
    }
    std::raise(SIGINT);
}

namespace {
QMutex g_settingReaderMutex;
ApplicationSettingReader g_settingReader; // guarded by g_settingReaderMutex

QVariant applicationSetting(const QString& key)
{
    ApplicationSettingReader reader;
    {
        QMutexLocker lock(&g_settingReaderMutex);
        reader = g_settingReader;
    }
    return reader ? reader(key) : QVariant();
}
} // namespace

void setApplicationSettingReader(ApplicationSettingReader reader)
{
    QMutexLocker lock(&g_settingReaderMutex);
    g_settingReader = std::move(reader);
}

void speedTiming(const QString& name, int milliseconds)
{
    int enabled = g_speedTiming.load();
    if (enabled == -1) {
        enabled
            = qMax(0,
                   applicationSetting(SettingsKeys::SpeedTiming + QLatin1Char('/') + SettingsKeys::SpeedTimingEnabled)
                       .toInt());
        g_speedTiming.store(enabled);
    }
    if (enabled == 0)
        return;
    logMessage(QStringLiteral("SpeedTiming [%1] [%2 ms]").arg(name).arg(milliseconds));
}

void resetSpeedTimingSwitch()
{
    g_speedTiming.store(-1);
}
