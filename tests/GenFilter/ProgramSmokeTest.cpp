// Starts the built program as a user would and watches its log.
#include "common/TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

QString programPath()
{
    return QStringLiteral(STROVAN_PROGRAM_PATH);
}

struct ProgramRun
{
    testutils::TempDir tmp;
    QProcess process;

    ProgramRun()
    {
        QDir(tmp.path()).mkpath("home");
        tmp.writeFile("home/strovan.log", ""); // the log writes only to an existing file
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_DATA_HOME", tmp.filePath("data"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
    }
    QByteArray log() const
    {
        QFile file(tmp.filePath("home/strovan.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList sentinels() const
    {
        return QDir(tmp.filePath("data/Kessrow/Strovan 5/sentinel")).entryList(QDir::Files);
    }
    bool waitForLog(const QByteArray& text, int ms = 30000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (log().contains(text))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
};

} // namespace

TEST(ProgramSmoke, StartsShowsTheRunLoopAndQuitsInOrder)
{
    ProgramRun run;
    run.process.start(programPath(), QStringList());
    ASSERT_TRUE(run.process.waitForStarted(10000));
    ASSERT_TRUE(run.waitForLog("Starting run loop")) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains("Startup"));
    EXPECT_EQ(run.sentinels(), QStringList{"sentinel1"});
    ASSERT_TRUE(run.waitForLog("showing the minimal window"));

    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_TRUE(run.log().contains("Shutting down"));
    EXPECT_TRUE(run.sentinels().isEmpty());
}

TEST(ProgramSmoke, ExitCodesOfCommandLines)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* stderrText;
    };
    const Case cases[] = {
        {{"-server:"}, 2, "session name"},
        {{"-clientpid:x1"}, 2, "process id"},
        {{"/no/such/file.jpg"}, 2, "/no/such/file.jpg"},
        {{"-server:s1", "-clientpid:1"}, 1, "not available"},
        {{"--gtest_brief=1"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ProgramRun run;
        run.process.start(programPath(), c.args);
        ASSERT_TRUE(run.process.waitForFinished(60000));
        EXPECT_EQ(run.process.exitCode(), c.exitCode) << run.process.readAllStandardOutput().toStdString();
        EXPECT_TRUE(run.process.readAllStandardError().contains(c.stderrText));
        EXPECT_TRUE(run.sentinels().isEmpty());
    }
}
