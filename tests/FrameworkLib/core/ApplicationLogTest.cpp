#include "FrameworkLib/core/ApplicationLog.h"

#include "common/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sep()
{
    return QByteArray(ApplicationLog::kSeparatorLength, '=') + '\n';
}

// A log text of n runs, each a separator and a line naming the run.
QByteArray runs(int n, const QByteArray& head = "before the first run\n")
{
    QByteArray text = head;
    for (int i = 1; i <= n; ++i)
        text += sep() + "[10:00:00.000] run " + QByteArray::number(i) + '\n';
    return text;
}

void runOnThread(const QString& name, const std::function<void()>& body)
{
    QThread* thread = QThread::create(body);
    thread->setObjectName(name);
    thread->start();
    thread->wait();
    delete thread;
}

} // namespace

TEST(ApplicationLogTest, TimePrefixIsFifteenCharactersWithTruncatedMilliseconds)
{
    struct Case
    {
        int h, m, s;
        long us;
        const char* expected;
    };
    const Case cases[] = {
        {9, 5, 3, 7000, "[09:05:03.007] "},
        {9, 5, 3, 70999, "[09:05:03.070] "},
        {23, 59, 59, 999999, "[23:59:59.999] "},
        {0, 0, 0, 0, "[00:00:00.000] "},
    };
    for (const Case& c : cases) {
        const QByteArray prefix = ApplicationLog::timePrefix(c.h, c.m, c.s, c.us);
        EXPECT_EQ(prefix, QByteArray(c.expected));
        EXPECT_EQ(prefix.size(), 15);
    }
}

TEST(ApplicationLogTest, LinesCarryThreadNameAndOneSystemLogEntryEach)
{
    testutils::TempDir dir;
    const QString path = dir.writeFile("strovan.log", "");
    ApplicationLog log(path);
    QList<QByteArray> entries;
    log.setSystemLogSink([&](const QByteArray& entry) { entries.append(entry); });

    runOnThread("KSTP3", [&] { log.writeMessage("loaded 3 files"); });
    runOnThread(QString(), [&] { log.writeMessage(QString::fromUtf8("caf\u00e9")); });

    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty rest after the last feed
    EXPECT_TRUE(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] KSTP3:loaded 3 files$")
                    .match(QString::fromUtf8(lines[0]))
                    .hasMatch())
        << lines[0].constData();
    EXPECT_EQ(lines[1].mid(15), QString::fromUtf8("caf\u00e9").toUtf8());
    EXPECT_TRUE(lines[2].isEmpty());

    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], lines[0]);
    EXPECT_EQ(entries[1], lines[1]);
}

TEST(ApplicationLogTest, MissingFileIsNotCreatedUntilItExists)
{
    testutils::TempDir dir;
    const QString path = dir.filePath("strovan.log");
    ApplicationLog log(path);
    log.setSystemLogSink([](const QByteArray&) {});
    log.writeMessage("only to the system log");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(log.hasFile());

    dir.writeFile("strovan.log", " ");
    log.reopenIfExists();
    log.writeMessage("now in the file");
    const QByteArray content = readAll(path);
    EXPECT_TRUE(content.startsWith(" ["));
    EXPECT_TRUE(content.endsWith("] now in the file\n"));
}

TEST(ApplicationLogTest, LinesFromManyThreadsNeverInterleave)
{
    testutils::TempDir dir;
    const QString path = dir.writeFile("strovan.log", "");
    ApplicationLog log(path);
    log.setSystemLogSink([](const QByteArray&) {});
    const QByteArray body(200, 'x');
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads.append(QThread::create([&] {
            for (int i = 0; i < 200; ++i)
                log.writeLine(body.constData());
        }));
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 801);
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(lines[i].mid(15), body) << "line " << i;
}

TEST(ApplicationLogTest, TrimmingKeepsTheLastFourRuns)
{
    struct Case
    {
        int separators;
        bool changed;
        int firstKeptRun;
    };
    const Case cases[] = {{0, false, 0}, {4, false, 1}, {5, true, 2}, {7, true, 4}};
    for (const Case& c : cases) {
        testutils::TempDir dir;
        const QByteArray original = runs(c.separators);
        const QString path = dir.writeFile("strovan.log", original);
        EXPECT_EQ(trimApplicationLog(path), c.changed) << c.separators;
        const QByteArray content = readAll(path);
        if (!c.changed) {
            EXPECT_EQ(content, original);
            continue;
        }
        EXPECT_TRUE(content.startsWith(sep() + "[10:00:00.000] run " + QByteArray::number(c.firstKeptRun) + '\n'));
        EXPECT_EQ(content.count(sep()), 4);
        EXPECT_TRUE(content.endsWith("run " + QByteArray::number(c.separators) + '\n'));
    }
    EXPECT_FALSE(trimApplicationLog(QString()));
    testutils::TempDir dir;
    EXPECT_FALSE(trimApplicationLog(dir.filePath("absent.log")));
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.log")));
}

TEST(ApplicationLogTest, SeparatorAtEveryRunBoundsTheFile)
{
    testutils::TempDir dir;
    const QString path = dir.writeFile("strovan.log", "");
    for (int run = 1; run <= 9; ++run) {
        trimApplicationLog(path);
        ApplicationLog log(path);
        log.setSystemLogSink([](const QByteArray&) {});
        log.writeRunSeparator();
        log.writeMessage(QStringLiteral("run %1").arg(run));
        EXPECT_LE(readAll(path).count(sep()), 5);
    }
    const QByteArray content = readAll(path);
    EXPECT_EQ(content.count(sep()), 5);
    EXPECT_FALSE(content.contains("run 4\n"));
    EXPECT_TRUE(content.contains("run 5\n"));
}

TEST(ApplicationLogTest, TrimmedFileIsFollowedByTheOpenLog)
{
    testutils::TempDir dir;
    const QString path = dir.writeFile("strovan.log", runs(6));
    ApplicationLog log(path);
    log.setSystemLogSink([](const QByteArray&) {});
    ASSERT_TRUE(trimApplicationLog(path));
    log.reopenAfterTrim();
    log.writeMessage("after trim");
    EXPECT_TRUE(readAll(path).endsWith("] after trim\n"));
}

TEST(ApplicationLogTest, LevelOnlyRises)
{
    ApplicationLog log{QString()};
    EXPECT_EQ(log.level(), 0);
    log.raiseLevel(3);
    log.raiseLevel(1);
    EXPECT_EQ(log.level(), 3);
}

TEST(ApplicationLogTest, AssertionHandlerIsReplaceable)
{
    ApplicationLog log{QString()};
    QString seen;
    const AssertionHandler previous
        = log.setAssertionHandler([&](const char* file, unsigned int line, const char*, const char* message, int*) {
              seen = QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(message ? message : "-");
          });
    EXPECT_TRUE(bool(previous));
    log.assertFailed("a.cpp", 12, "f", nullptr, nullptr);
    EXPECT_EQ(seen, "a.cpp:12:-");
    // An empty handler is never installed.
    log.setAssertionHandler(AssertionHandler());
    log.assertFailed("b.cpp", 3, "g", "x", nullptr);
    EXPECT_EQ(seen, "b.cpp:3:x");
}
