#include "FrameworkLib/db/DBOpMultiUpdate.h"

#include "DBOpTestSink.h"
#include "FrameworkLib/core/Service.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

MediaItem item()
{
    return MediaItem(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, QUuid::createUuid(),
                                                       QStringLiteral("/p/"), QStringLiteral("a.jpg")));
}

// Writes a note, then the edit row: a second row for one edit fails the second statement,
// and the whole query (its note too) must go.
class NoteOp : public DBOpMultiUpdate
{
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

protected:
    QStringList queryStatements() const override
    {
        static const QStringList statements{QStringLiteral("INSERT INTO Notes (EditId) VALUES (:id)"),
                                            QStringLiteral("INSERT INTO Edits (Id) VALUES (:id)")};
        return statements;
    }
    DBQuery::Logic queryLogic() const override
    {
        return [](BasicQueryGroup& group, int last, QHash<QString, QVariant>& values) {
            const int next = last + 1;
            if (next < group.queries.size())
                bindValues(group.queries[next], values);
            return next;
        };
    }
    QHash<QString, QVariant> queryValues(const MediaItem& it) override
    {
        return {{QStringLiteral(":id"), it.id().toString()}};
    }
};

class DBOpMultiUpdateTest : public ::testing::Test
{
protected:
    DBOpMultiUpdateTest() : sink_(std::make_shared<dbtest::SqliteSink>()), override_(sink_)
    {
        sink_->exec(QStringLiteral("CREATE TABLE Edits (Id TEXT PRIMARY KEY)"));
        sink_->exec(QStringLiteral("CREATE TABLE Notes (EditId TEXT)"));
    }
    struct Ends
    {
        explicit Ends(DBOp* op)
            : started(op, &DBOp::started), done(op, &DBOp::done), failed(op, &DBOp::failed),
              canceled(op, &DBOp::canceled)
        {}
        QSignalSpy started, done, failed, canceled;
        QString text() const
        {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(started.count())
                .arg(done.count())
                .arg(failed.count())
                .arg(canceled.count());
        }
    };
    int count(const QString& table) { return sink_->rows(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }

    std::shared_ptr<dbtest::SqliteSink> sink_;
    Service<QuerySink>::ScopedOverride override_;
};

TEST_F(DBOpMultiUpdateTest, EmptyOperationEndsDoneInsideBuild)
{
    NoteOp op(QList<MediaItem>{});
    Ends ends(&op);
    op.buildDBQuery();
    EXPECT_EQ(ends.text(), QStringLiteral("1 1 0 0"));
    EXPECT_EQ(ends.done.at(0).at(0).value<DBOp*>(), &op);
    EXPECT_FALSE(op.isRunning());
    EXPECT_TRUE(op.commitedMediaItems().isEmpty());
    EXPECT_EQ(sink_->groups, 0);
    // Nothing to wait for: exec returns at once.
    NoteOp second(QList<MediaItem>{});
    EXPECT_EQ(second.exec(), int(DBOp::Done));
}

TEST_F(DBOpMultiUpdateTest, RepeatedItemIsWrittenOnceAndDoneComesOnceAfterEveryCommit)
{
    const MediaItem a = item(), b = item(), c = item();
    NoteOp op(QList<MediaItem>{a, b, a, c, b});
    Ends ends(&op);
    EXPECT_EQ(op.mediaItems().size(), 3);
    sink_->mode = dbtest::SqliteSink::Hold;
    op.buildDBQuery();
    EXPECT_TRUE(op.mediaItems().isEmpty());
    EXPECT_TRUE(op.isRunning());
    ASSERT_EQ(sink_->held.size(), 1);
    EXPECT_EQ(sink_->held[0].queries.size(), 3);
    EXPECT_TRUE(sink_->held[0].splittable);
    EXPECT_EQ(sink_->held[0].priority, 50);
    sink_->run(sink_->held.takeFirst());
    EXPECT_EQ(ends.text(), QStringLiteral("1 0 0 0")); // notices are posted
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.text(), QStringLiteral("1 1 0 0"));
    QList<QUuid> committed;
    for (const MediaItem& it : op.commitedMediaItems())
        committed << it.id();
    EXPECT_EQ(committed, (QList<QUuid>{a.id(), b.id(), c.id()}));
    EXPECT_EQ(count(QStringLiteral("Edits")), 3);
}

TEST_F(DBOpMultiUpdateTest, FailedQueryLeavesNoneOfItsRowsOthersCommitAndOperationFails)
{
    const MediaItem a = item(), b = item(), c = item();
    sink_->exec(QStringLiteral("INSERT INTO Edits VALUES ('%1')").arg(b.id().toString()));
    NoteOp op(QList<MediaItem>{a, b, c});
    Ends ends(&op);
    EXPECT_EQ(op.exec(), int(DBOp::Failed));
    EXPECT_EQ(ends.text(), QStringLiteral("1 0 1 0"));
    ASSERT_EQ(op.failedMediaItems().size(), 1);
    EXPECT_EQ(op.failedMediaItems()[0].id(), b.id());
    EXPECT_EQ(op.commitedMediaItems().size(), 2);
    EXPECT_EQ(count(QStringLiteral("Edits")), 3);
    EXPECT_EQ(count(QStringLiteral("Notes")), 2); // b's note went with its failure
    EXPECT_EQ(sink_->rows(QStringLiteral("SELECT count(*) FROM Notes WHERE EditId = '%1'").arg(b.id().toString())),
              QStringLiteral("0"));
}

TEST_F(DBOpMultiUpdateTest, TwoCancelledQueriesGiveOneCanceledAndNoDone)
{
    NoteOp op(QList<MediaItem>{item(), item(), item()});
    Ends ends(&op);
    sink_->mode = dbtest::SqliteSink::Hold;
    op.buildDBQuery();
    QueryGroup group = sink_->held.takeFirst();
    EXPECT_TRUE(DBQuery(group.queries[0].query).abandon());
    EXPECT_TRUE(DBQuery(group.queries[2].query).abandon());
    group.queries.removeAt(2);
    group.queries.removeAt(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.text(), QStringLiteral("1 0 0 0")); // one query is still out
    sink_->run(group);
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.text(), QStringLiteral("1 0 0 1"));
    EXPECT_EQ(op.commitedMediaItems().size(), 1);
    EXPECT_FALSE(op.isRunning());
}

TEST_F(DBOpMultiUpdateTest, RefusedGroupEndsFailedAndExecReturns)
{
    sink_->mode = dbtest::SqliteSink::Refuse;
    NoteOp op(QList<MediaItem>{item(), item()});
    Ends ends(&op);
    EXPECT_EQ(op.exec(), int(DBOp::Failed));
    EXPECT_EQ(ends.text(), QStringLiteral("1 0 1 0"));
    EXPECT_EQ(op.failedMediaItems().size(), 2);
}

TEST_F(DBOpMultiUpdateTest, ManyItemsRunInPiecesOfFiftyAndExecAllRunsInOrder)
{
    QList<MediaItem> items;
    for (int i = 0; i < 120; ++i)
        items << item();
    NoteOp first(items.mid(0, 60)), second(items.mid(60));
    EXPECT_TRUE(DBOp::execAll({&first, &second}));
    EXPECT_EQ(sink_->transactions, 4); // 50 + 10, 50 + 10
    EXPECT_EQ(count(QStringLiteral("Edits")), 120);
    EXPECT_EQ(second.commitedMediaItems().size(), 60);
}

} // namespace
