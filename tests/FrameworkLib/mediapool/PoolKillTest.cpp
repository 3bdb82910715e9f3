#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include "../db/CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpsBuffer.h"
#include "FrameworkLib/mediapool/MediaItemsPoolPrivate.h"
#include "FrameworkLib/mediapool/PoolBridges.h"

namespace {

using P = MediaItemPropertyID;

const char* const kChildDb = "STROVAN_POOL_KILL_CHILD_DB";
constexpr int kEditEveryMs = 200;
constexpr qint64 kKeptAfterMs = 3000;

class NoLoader : public AbstractPoolLoader
{
public:
    void setListener(PoolLoaderListener*) override {}
    void addRequest(const MediaItemsRequestPtr&) override {}
    void processRequest(const MediaItemsRequestPtr&) override {}
};

class NoCache : public AbstractPoolUncommittedCache
{
public:
    void setActive(bool) override {}
    void addPending(int, const MediaList&) override {}
    void opStarted(int, const MediaList&) override {}
    void opDone(int, const MediaList&) override {}
    bool search(const UniPath&, const SearchCriteria&, MediaList*, MediaList*, const QUuid&) override { return false; }
    void clearSearch() override {}
};

QString childPath()
{
    const QByteArray path = qgetenv(kChildDb);
    return path.isEmpty() ? QStringLiteral(":memory:") : QString::fromLocal8Bit(path);
}

QString titleOf(int edit)
{
    return QStringLiteral("edit%1x").arg(edit, 5, 10, QLatin1Char('0'));
}

class PoolKillChild : public dbtest::CatalogueFixture
{
public:
    PoolKillChild() : CatalogueFixture(childPath()) {}
};

} // namespace

// The child side of the test below: one catalogued item, edited every 200 ms through the
// pool and the real write buffer, each edit printed with its wall-clock time, until killed.
TEST_F(PoolKillChild, EditsUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(kChildDb))
        GTEST_SKIP() << "run by PoolKill.EditsOlderThanThreeSecondsSurviveAKill";
    MediaItem item = dbtest::photo(QStringLiteral("/photos/"), QStringLiteral("IMG_1.jpg"));
    ASSERT_EQ(add({item}), DBOp::Done);

    DBOpsBuffer buffer(ids_);
    PoolWriteBufferBridge bufferBridge(&buffer);
    NoLoader loader;
    NoCache cache;
    MediaItemsPoolPrivate::Neighbours n;
    n.loader = &loader;
    n.buffer = &bufferBridge;
    n.cache = &cache;
    MediaItemsPoolPrivate pool(nullptr, n);
    bufferBridge.attach(&pool);

    for (int edit = 1; edit < 30000 / kEditEveryMs; ++edit) {
        item.setProperty(P::MPR_Title, titleOf(edit));
        pool.updateChangedMediaItemsCallback({item});
        std::printf("edit %d %lld\n", edit, static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < kEditEveryMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Edits arriving faster than the pool's quiet time still reach the catalogue: killed with
// SIGKILL, the child leaves a catalogue holding every edit made more than 3 s before.
TEST(PoolKill, EditsOlderThanThreeSecondsSurviveAKill)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("catalogue.db"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDb), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PoolKillChild.EditsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));

    QList<QPair<int, qint64>> edits; // edit number, time made
    const QRegularExpression line(QStringLiteral("^edit (\\d+) (\\d+)$"));
    QByteArray pending;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 60000 && (edits.isEmpty() || edits.last().first < 40)) {
        child.waitForReadyRead(500);
        pending += child.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QRegularExpressionMatch m = line.match(QString::fromLatin1(pending.left(end)));
            pending.remove(0, end + 1);
            if (m.hasMatch())
                edits.append({m.captured(1).toInt(), m.captured(2).toLongLong()});
        }
        if (child.state() != QProcess::Running)
            break;
    }
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_GE(edits.size(), 40);

    int required = 0;
    for (const auto& e : qAsConst(edits))
        if (e.second <= killedAt - kKeptAfterMs)
            required = e.first;
    ASSERT_GT(required, 0);

    dbtest::SqliteSink reopened(true, path);
    const QString attributes = reopened.rows(QStringLiteral("SELECT Attributes FROM EditsSearch"));
    const QRegularExpressionMatch stored = QRegularExpression(QStringLiteral("edit(\\d+)x")).match(attributes);
    ASSERT_TRUE(stored.hasMatch()) << attributes.toStdString();
    EXPECT_GE(stored.captured(1).toInt(), required) << "of " << edits.size() << " edits";
}
