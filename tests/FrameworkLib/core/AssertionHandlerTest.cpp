#include "FrameworkLib/core/AssertionHandler.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "common/TestUtils.h"
#include "platform/syslog/SystemLog.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QThread>

namespace {

// Captures what the process-wide log sends to the system log while it lives.
class CapturedLog
{
public:
    CapturedLog()
    {
        ApplicationLog::instance()->setSystemLogSink([this](const QByteArray& entry) { lines.append(entry); });
    }
    ~CapturedLog() { ApplicationLog::instance()->setSystemLogSink(&platform::writeSystemLog); }
    QList<QByteArray> lines;
};

} // namespace

TEST(AssertionHandlerTest, ReportTextForms)
{
    EXPECT_EQ(assertionText("a.cpp", 12, "f", "x"),
              QStringLiteral("Assertion failed on line 12 in file a.cpp (function f).\n\nMessage:x"));
    EXPECT_EQ(assertionText("a.cpp", 12, "f", nullptr),
              QStringLiteral("Assertion failed on line 12 in file a.cpp (function f)."));
    EXPECT_EQ(assertionText("a.cpp", 12, "f", ""),
              QStringLiteral("Assertion failed on line 12 in file a.cpp (function f)."));
}

TEST(AssertionHandlerTest, SwitchedOffReportsDoNothingOnAnyThread)
{
    CapturedLog log;
    setAssertionReportsEnabled(false);
    applicationAssertionHandler("a.cpp", 1, "f", "off", nullptr);
    QThread* other = QThread::create([] { applicationAssertionHandler("a.cpp", 2, "g", "off", nullptr); });
    other->start();
    other->wait();
    delete other;
    setAssertionReportsEnabled(true);
    EXPECT_TRUE(log.lines.isEmpty());

    // Switched on, the test application has no "AssertFailed" slot: the report
    // reaches the log instead of vanishing.
    applicationAssertionHandler("a.cpp", 3, "h", "on", nullptr);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith("(function h).\n\nMessage:on"));
}

TEST(AssertionHandlerTest, SpeedTimingFollowsTheSharedSetting)
{
    testutils::TempDir dir;
    const QString ini = dir.filePath("shared.ini");
    SharedSettings::setFilePath(ini);
    setApplicationSettingReader([](const QString& key) { return SharedSettings().value(key); });
    struct Case
    {
        QVariant setting;
        bool written;
    };
    const Case cases[] = {{QVariant(), false}, {1, true}, {-3, false}, {0, false}};
    for (const Case& c : cases) {
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.clear();
            if (c.setting.isValid())
                settings.setValue("SpeedTiming/SpeedTimingEnabled", c.setting);
        }
        resetSpeedTimingSwitch();
        CapturedLog log;
        speedTiming("Show", 250);
        if (c.written) {
            ASSERT_EQ(log.lines.size(), 1);
            EXPECT_EQ(log.lines[0].mid(15), QByteArray("SpeedTiming [Show] [250 ms]"));
        } else {
            EXPECT_TRUE(log.lines.isEmpty()) << c.setting.toInt();
        }
    }
    // Read once per run: a later change takes effect only after a reset.
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("SpeedTiming/SpeedTimingEnabled", 1);
    }
    CapturedLog log;
    speedTiming("Show", 1);
    EXPECT_TRUE(log.lines.isEmpty());
    resetSpeedTimingSwitch();
    setApplicationSettingReader(nullptr);
    SharedSettings::setFilePath(QString());
}

TEST(AssertionHandlerTest, BreakIntoDebuggerWithoutDebuggerContinues)
{
    if (isDebuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    CapturedLog log;
    breakIntoDebugger(); // would end the test run if it raised SIGINT
    ASSERT_EQ(log.lines.size(), 1);
}
