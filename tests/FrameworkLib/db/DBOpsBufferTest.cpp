#include "FrameworkLib/db/DBOpsBuffer.h"

#include "DBQueryTestSupport.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBOp.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryWatcher.h"
#include "common/TestUtils.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using dbtest::waitFor;

namespace {

// An operation that ends when the test says so.
class FakeOp : public DBOp
{
public:
    FakeOp(const QList<MediaItem>& items, QObject* parent) : DBOp(parent), items_(items) {}
    void buildDBQuery() override
    {
        setRunning(true);
        emit started(this);
    }
    QList<MediaItem> mediaItems() const override { return items_; }
    void end(int outcome)
    {
        setRunning(false);
        if (outcome == Done)
            emit done(this);
        else if (outcome == Failed)
            emit failed(this);
        else
            emit canceled(this);
    }

private:
    QList<MediaItem> items_;
};

struct Batch
{
    int type;
    QList<MediaItem> items;
    QVariant parameter;
};

class FakeFactory : public DBOpFactory
{
public:
    QList<DBOp*> create(const DBIdProvider&, int type, const QList<MediaItem>& items, const QVariant& parameter,
                        QObject* parent) override
    {
        batches.append(Batch{type, items, parameter});
        auto* op = new FakeOp(items, parent);
        ops.append(op);
        return {op};
    }
    QList<Batch> batches;
    QList<QPointer<FakeOp>> ops;
};

MediaItem item()
{
    return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                       QStringLiteral("/p/"), QStringLiteral("a.jpg")));
}

class DBOpsBufferTest : public ::testing::Test
{
protected:
    DBOpsBufferTest()
        : factory_(std::make_shared<FakeFactory>()),
          buffer_(DBIdProvider(), nullptr, factory_, [this] { return now_.load(); })
    {
        QObject::connect(&buffer_, &DBOpsBuffer::dbOpStarted, [this](int type, DBOp*) { started_ << type; });
        QObject::connect(&buffer_, &DBOpsBuffer::dbOpDone, [this](DBOp*, int outcome) { done_ << outcome; });
    }

    std::atomic<qint64> now_{0};
    std::shared_ptr<FakeFactory> factory_;
    DBOpsBuffer buffer_;
    QList<int> started_;
    QList<int> done_;
};

TEST_F(DBOpsBufferTest, BurstOfOneTypeBecomesOneOperationReportedStartedAndDone)
{
    QList<MediaItem> all;
    for (int i = 0; i < 10; ++i) {
        const MediaItem it = item();
        all << it;
        buffer_.add(DBOpMediaUpdate, QList<MediaItem>{it});
    }
    EXPECT_TRUE(buffer_.hasPendingChanges());
    dbtest::drainEvents(); // first look
    EXPECT_TRUE(factory_->batches.isEmpty());
    now_ = 500;
    ASSERT_TRUE(waitFor([&] { return !factory_->batches.isEmpty(); }, 2000));
    ASSERT_EQ(factory_->batches.size(), 1);
    EXPECT_EQ(factory_->batches[0].type, int(DBOpMediaUpdate));
    EXPECT_EQ(factory_->batches[0].items.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(factory_->batches[0].items[i].sameData(all[i])) << i; // order of adding
    EXPECT_EQ(started_, QList<int>{DBOpMediaUpdate});
    EXPECT_TRUE(buffer_.hasPendingChanges()); // the operation runs
    QPointer<FakeOp> op = factory_->ops[0];
    op->end(DBOp::Done);
    ASSERT_TRUE(waitFor([&] { return op.isNull(); }));
    EXPECT_EQ(done_, QList<int>{DBOp::Done});
    EXPECT_FALSE(buffer_.hasPendingChanges());
}

TEST_F(DBOpsBufferTest, BatchesFollowTypesAndParameters)
{
    const MediaItem a = item(), b = item(), c = item(), master = item(), copy = item();
    struct Case
    {
        const char* what;
        std::function<void()> add;
        QList<int> types;
        QList<int> sizes;
    };
    const Case cases[] = {
        {"4, 4, 5, 4",
         [&] {
             buffer_.add(4, QList<MediaItem>{a});
             buffer_.add(4, QList<MediaItem>{b});
             buffer_.add(5, QList<MediaItem>{a});
             buffer_.add(4, QList<MediaItem>{c});
         },
         {4, 5, 4},
         {2, 1, 1}},
        {"two type 11 with parameters",
         [&] {
             buffer_.add(11, QVariant(QStringList{"kywd:||a|"}));
             buffer_.add(11, QVariant(QStringList{"kywd:||b|"}));
         },
         {11, 11},
         {0, 0}},
        {"3, then 3 with a boolean",
         [&] {
             buffer_.add(3, QList<MediaItem>{a});
             buffer_.add(3, QList<MediaItem>{b}, QVariant(true));
         },
         {3, 3},
         {1, 1}},
        {"an item twice, master before its copy",
         [&] {
             buffer_.add(0, QList<MediaItem>{master, copy});
             buffer_.add(0, QList<MediaItem>{master});
         },
         {0},
         {2}},
        {"nothing to add",
         [&] {
             buffer_.add(4, QList<MediaItem>{});
             buffer_.add(11, QVariant());
             buffer_.add(8, QList<MediaItem>{a}, QVariant());
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory_->batches.clear();
        c.add();
        buffer_.flush(false);
        QList<int> types, sizes;
        for (const Batch& batch : factory_->batches) {
            types << batch.type;
            sizes << batch.items.size();
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(sizes, c.sizes);
    }
    ASSERT_EQ(factory_->batches.size(), 0);
    // The master's place before its copy survives the merge.
    buffer_.add(0, QList<MediaItem>{master, copy});
    buffer_.add(0, QList<MediaItem>{copy, master});
    buffer_.flush(false);
    ASSERT_EQ(factory_->batches.size(), 1);
    EXPECT_TRUE(factory_->batches[0].items[0].sameData(master));
    EXPECT_TRUE(factory_->batches[0].items[1].sameData(copy));
    EXPECT_FALSE(factory_->batches[0].parameter.isValid());
}

TEST_F(DBOpsBufferTest, FiftyEntriesFlushAtTheFirstLookAndFortyNineWaitForTheirAge)
{
    for (int i = 0; i < 50; ++i)
        buffer_.add(4, QList<MediaItem>{item()});
    dbtest::drainEvents();
    EXPECT_EQ(factory_->batches.size(), 1);

    factory_->batches.clear();
    for (int i = 0; i < 49; ++i)
        buffer_.add(4, QList<MediaItem>{item()});
    dbtest::drainEvents();
    now_ += 499;
    waitFor([] { return false; }, 300); // re-checks run, the burst is not old enough
    EXPECT_TRUE(factory_->batches.isEmpty());
    now_ += 1;
    ASSERT_TRUE(waitFor([&] { return !factory_->batches.isEmpty(); }, 2000));
    EXPECT_EQ(factory_->batches[0].items.size(), 49);
}

TEST_F(DBOpsBufferTest, FailedAndCanceledOperationsReachThePoolAndAreDeleted)
{
    for (int i = 0; i < 3; ++i) {
        buffer_.add(5, QList<MediaItem>{item()});
        buffer_.flush(false); // a flush by the pool reports its operation too
    }
    ASSERT_EQ(factory_->ops.size(), 3);
    EXPECT_EQ(started_, (QList<int>{5, 5, 5}));
    EXPECT_TRUE(buffer_.hasPendingChanges());
    factory_->ops[0]->end(DBOp::Failed);
    factory_->ops[1]->end(DBOp::Canceled);
    factory_->ops[2]->end(DBOp::Done);
    ASSERT_TRUE(
        waitFor([&] { return factory_->ops[0].isNull() && factory_->ops[1].isNull() && factory_->ops[2].isNull(); }));
    EXPECT_EQ(done_, (QList<int>{DBOp::Failed, DBOp::Canceled, DBOp::Done}));
    EXPECT_FALSE(buffer_.hasPendingChanges());
    buffer_.flush(true); // nothing pending: nothing happens
    EXPECT_EQ(factory_->batches.size(), 3);
}

// An operation that writes one statement through the catalogue manager and ends as its
// query does.
class WriteOp : public DBOp
{
public:
    WriteOp(const QString& sql, QObject* parent) : DBOp(parent), query_(sql), watcher_(query_, this)
    {
        connect(&watcher_, &DBQueryWatcher::commited, this, [this] { finish(Done); });
        connect(&watcher_, &DBQueryWatcher::failed, this, [this] { finish(Failed); });
        connect(&watcher_, &DBQueryWatcher::canceled, this, [this] { finish(Canceled); });
    }
    void buildDBQuery() override
    {
        setRunning(true);
        emit started(this);
        DBManager::execQueryGroup(QueryGroup(query_, {}, DBQuery::kDefaultPriority, QUuid()));
    }
    QList<MediaItem> mediaItems() const override { return {}; }

private:
    void finish(int outcome)
    {
        setRunning(false);
        if (outcome == Done)
            emit done(this);
        else if (outcome == Failed)
            emit failed(this);
        else
            emit canceled(this);
    }
    DBQuery query_;
    DBQueryWatcher watcher_;
};

class WriteOpFactory : public DBOpFactory
{
public:
    QList<DBOp*> create(const DBIdProvider&, int, const QList<MediaItem>&, const QVariant& parameter,
                        QObject* parent) override
    {
        return {new WriteOp(parameter.toString(), parent)};
    }
};

TEST(DBOpsBufferWrites, EveryEndingOfARealWriteReachesThePool)
{
    testutils::TempDir home;
    const bool hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(DBManager::init(DBInitNoPool));
    DBOpsBuffer buffer(DBIdProvider(), nullptr, std::make_shared<WriteOpFactory>());
    QList<int> outcomes;
    QObject::connect(&buffer, &DBOpsBuffer::dbOpDone, [&outcomes](DBOp*, int outcome) { outcomes << outcome; });
    buffer.add(11, QVariant(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/a/')")));
    buffer.add(11, QVariant(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")));
    buffer.flush(false);
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes, (QList<int>{DBOp::Done, DBOp::Failed}));
    DBManager::shutdown();
    // A write that comes after the catalogue closed ends failed, and the pool hears it.
    buffer.add(11, QVariant(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/b/')")));
    buffer.flush(false);
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes.last(), int(DBOp::Failed));
    EXPECT_FALSE(buffer.hasPendingChanges());
    if (hadHome)
        qputenv("XDG_DATA_HOME", old);
    else
        qunsetenv("XDG_DATA_HOME");
}

} // namespace
