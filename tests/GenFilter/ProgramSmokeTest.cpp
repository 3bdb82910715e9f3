// Starts the built program as a user would and watches its log.
#include "common/TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString programPath()
{
    return QStringLiteral(STROVAN_PROGRAM_PATH);
}

// The program's entry with a window chosen by STROVAN_FIXTURE_WINDOW.
QString fixturePath()
{
    return QStringLiteral(STROVAN_FIXTURE_PATH);
}

struct ProgramRun
{
    testutils::TempDir tmp;
    QProcess process;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramRun()
    {
        QDir(tmp.path()).mkpath("home");
        tmp.writeFile("home/strovan.log", ""); // the log writes only to an existing file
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
    // Debian's Open Sans is applied: no complaint about a missing family.
    if (QDir("/usr/share/fonts/truetype/open-sans").exists()) {
        EXPECT_FALSE(run.log().contains("could not load font")) << run.log().toStdString();
    }

    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_TRUE(run.log().contains("Shutting down"));
    EXPECT_TRUE(run.sentinels().isEmpty());
}

TEST(ProgramSmoke, ExitCodesOfCommandLines)
{
    struct Case
    {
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

TEST(ProgramSmoke, AStartWithoutWindowEndsAsAFailure)
{
    ProgramRun run;
    run.env.insert("STROVAN_FIXTURE_WINDOW", "none");
    run.process.setProcessEnvironment(run.env);
    run.process.start(fixturePath(), QStringList());
    ASSERT_TRUE(run.process.waitForFinished(60000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(run.process.exitCode(), 0);
    EXPECT_TRUE(run.process.readAllStandardError().contains("The operation failed."));
    EXPECT_TRUE(run.log().contains("Shutting down"));
    EXPECT_TRUE(run.sentinels().isEmpty());
}

TEST(ProgramSmoke, ExternalEditorOkWithoutExportFailsVisibly)
{
    ProgramRun run;
    const QString image = run.tmp.filePath("edit me.jpg");
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB888).save(image, "JPEG"));
    run.env.insert("STROVAN_FIXTURE_WINDOW", "accept");
    run.process.setProcessEnvironment(run.env);
    run.process.start(fixturePath(), {"-launchmode:external", image});
    ASSERT_TRUE(run.process.waitForFinished(60000));
    EXPECT_NE(run.process.exitCode(), 0);
    EXPECT_TRUE(run.process.readAllStandardError().contains("not handed back"));
    EXPECT_TRUE(run.log().contains("The edited files were not handed back")) << run.log().toStdString();
}

// A FIFO where the start reads a file blocks its open for ever: the start skips it, says
// so, and goes on (here to the end of a run with a missing file).
TEST(ProgramSmoke, FifosInPlaceOfStartUpFilesAreSkipped)
{
    const char* fifos[] = {
        "home/strovan.log",
        "data/Kessrow/Strovan 5/SharedSettings.ini",
        "config/Strovan Software/strovan5.conf",
    };
    for (const char* fifo : fifos) {
        SCOPED_TRACE(fifo);
        ProgramRun run;
        const QString path = run.tmp.filePath(fifo);
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        run.process.start(programPath(), {"/no/such/file.jpg"});
        const bool finished = run.process.waitForFinished(20000);
        if (!finished)
            run.process.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(run.process.exitCode(), 2);
        const QByteArray err = run.process.readAllStandardError();
        EXPECT_TRUE(err.contains("skipped") && err.contains(QFile::encodeName(path))) << err.toStdString();
    }
}

TEST(ProgramSmoke, AFileNameThatIsNotValidUtf8IsFound)
{
    ProgramRun run;
    // The name's bytes go through the shell, as a user's command line would give them.
    const QByteArray name = QFile::encodeName(run.tmp.path()) + "/bad\377name.jpg";
    {
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    run.process.start("/bin/sh",
                      {"-c", "exec \"$0\" \"$1/$(printf 'bad\\377name.jpg')\"", programPath(), run.tmp.path()});
    ASSERT_TRUE(run.process.waitForStarted(10000));
    const bool handedOver = run.waitForLog("cannot catalogue");
    ::kill(pid_t(run.process.processId()), SIGTERM);
    ASSERT_TRUE(run.process.waitForFinished(30000));
    EXPECT_TRUE(handedOver) << run.process.readAllStandardError().toStdString();
    EXPECT_EQ(run.process.exitCode(), 0);
}
