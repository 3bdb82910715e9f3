#include "FrameworkLib/db/DBOpAddVirtualPaths.h"

#include "CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPathEdits.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPaths.h"

namespace {

using dbtest::photo;
using dbtest::setPaths;
using dbtest::vpath;

class DBOpVirtualPathsTest : public dbtest::CatalogueFixture
{
protected:
    // The factory's work for a deletion: withdraw the ids, drop the links, then the rows.
    int remove(const QList<VirtualPath>& paths)
    {
        const QList<qint64> gone = DBUtil::releaseVirtualPathIds(ids_, paths);
        DBOpDeleteVirtualPathEdits links(gone);
        DBOpDeleteVirtualPaths rowsOp(gone);
        rowsOp.runAfter(&links);
        links.buildDBQuery();
        rowsOp.buildDBQuery();
        waitAll({&links, &rowsOp});
        return links.outcome() == DBOp::Done ? rowsOp.outcome() : links.outcome();
    }
    QString pathRows() { return rows("SELECT Path FROM VirtualPaths ORDER BY Path"); }
};

TEST_F(DBOpVirtualPathsTest, RowsHoldTheEncodedTextAndRaiseTheCounter)
{
    DBOpAddVirtualPaths op(
        {7, 3}, {VirtualPath(VirtualPath::KeywordScheme, QStringLiteral("People")), vpath("coll:||default;?:/")});
    EXPECT_EQ(op.exec(), DBOp::Done);
    EXPECT_EQ(rows("SELECT Id, Path FROM VirtualPaths ORDER BY Id"), "3|coll:||default;?:/|;7|kywd:||People|");
    EXPECT_EQ(rows("SELECT NextPathId FROM IdCounters"), "8");

    DBOpAddVirtualPaths empty({}, {});
    int started = 0;
    QObject::connect(&empty, &DBOp::started, [&started] { ++started; });
    empty.buildDBQuery();
    EXPECT_TRUE(empty.hasEnded());
    EXPECT_EQ(empty.outcome(), DBOp::Done);
    EXPECT_EQ(started, 1);
}

TEST_F(DBOpVirtualPathsTest, PathsAreKeyedByValueNotText)
{
    MediaItem a = photo("/p/", "a.jpg"), b = photo("/p/", "b.jpg");
    setPaths(a, {vpath("kywd:||keyword")});
    setPaths(b, {vpath("kywd:||keyword|")});
    ASSERT_EQ(add({a, b}), DBOp::Done);
    EXPECT_EQ(pathRows(), "kywd:||keyword|");
    EXPECT_EQ(rows("SELECT count(DISTINCT VirtualPathId), count(*) FROM VirtualPathEdits"), "1|2");
}

TEST_F(DBOpVirtualPathsTest, DeletingKeywordsKeepsCollectionsAndWithdrawnIdsNeverReturn)
{
    MediaItem item = photo("/p/", "a.jpg");
    const VirtualPath keyword = vpath("kywd:||keyword"), sub = vpath("kywd:||keyword|sub-keyword");
    setPaths(item, {keyword, sub, vpath("coll:||collection"), vpath("coll:||collection|sub-collection")});
    ASSERT_EQ(add({item}), DBOp::Done);
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPaths"), "4");
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPathEdits WHERE EditId = '" + item.id().toString() + "'"), "4");
    const qint64 keywordId = ids_.virtualPathId(keyword), subId = ids_.virtualPathId(sub);

    EXPECT_EQ(remove({keyword, sub}), DBOp::Done);
    EXPECT_EQ(pathRows(), "coll:||collection|;coll:||collection|sub-collection|");
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPathEdits"), "2");
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM VirtualPathEdits WHERE VirtualPathId IN (%1, %2)")
                       .arg(keywordId)
                       .arg(subId)),
              "0");
    EXPECT_EQ(ids_.virtualPathId(keyword), -1);

    // The path again: a fresh id, now and after a restart.
    MediaItem again = photo("/p/", "b.jpg");
    setPaths(again, {keyword});
    ASSERT_EQ(add({again}), DBOp::Done);
    EXPECT_GT(ids_.virtualPathId(keyword), qMax(keywordId, subId));
    ASSERT_EQ(remove({keyword}), DBOp::Done);
    const DBIdProvider reopened(sink_->db(), sink_->db(), true);
    EXPECT_GT(reopened.nextPathId(), ids_.nextPathId() - 1);
    EXPECT_GT(reopened.nextPathId(), qMax(keywordId, subId) + 1);
}

TEST_F(DBOpVirtualPathsTest, FailedPathRowsLeaveNoLinkAndTheNextAddFailsUnbuilt)
{
    sink_->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON VirtualPaths WHEN NEW.Path LIKE 'kywd:||bad%' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    MediaItem item = photo("/p/", "a.jpg");
    const VirtualPath bad = vpath("kywd:||bad");
    setPaths(item, {bad, vpath("kywd:||good")});
    DBOp::Outcome pathsOutcome = DBOp::Done;
    EXPECT_EQ(add({item}, &pathsOutcome), DBOp::Failed);
    EXPECT_EQ(pathsOutcome, DBOp::Failed);
    EXPECT_EQ(rows("SELECT count(*) FROM Edits"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPathEdits"), "0");
    // The refused path's id is withdrawn and never handed out again.
    EXPECT_EQ(ids_.virtualPathId(bad), -1);
    const qint64 good = ids_.virtualPathId(vpath("kywd:||good"));
    EXPECT_GE(good, 0);
    EXPECT_FALSE(ids_.isVirtualPathPending(good));

    // Without the refused path the item is stored with the path whose row is there.
    sink_->exec(QStringLiteral("DROP TRIGGER refuse"));
    setPaths(item, {vpath("kywd:||good")});
    EXPECT_EQ(add({item}), DBOp::Done);
    EXPECT_EQ(rows("SELECT VirtualPathId FROM VirtualPathEdits"), QString::number(good));
}

TEST_F(DBOpVirtualPathsTest, LinksWaitForPathRowsStillBeingWritten)
{
    // A second batch links a path whose row an earlier batch is still writing.
    MediaItem first = photo("/p/", "a.jpg"), second = photo("/p/", "b.jpg");
    const VirtualPath path = vpath("kywd:||shared");
    setPaths(first, {path});
    setPaths(second, {path});
    QList<qint64> newIds;
    QList<VirtualPath> newPaths;
    DBUtil::assignVirtualPathIds({first}, ids_, newIds, newPaths);
    sink_->mode = dbtest::SqliteSink::Hold;
    DBOpAddVirtualPaths rowsOp(newIds, newPaths, ids_);
    rowsOp.buildDBQuery();
    DBOpAddMediaItems later(ids_, {second}); // no explicit order: the provider knows the writer
    later.buildDBQuery();
    EXPECT_TRUE(later.isRunning());
    EXPECT_EQ(sink_->held.size(), 1); // only the path rows were submitted
    sink_->mode = dbtest::SqliteSink::Run;
    sink_->run(sink_->held.takeFirst());
    waitAll({&rowsOp, &later});
    EXPECT_EQ(later.outcome(), DBOp::Done);
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPathEdits"), "1");
}

TEST_F(DBOpVirtualPathsTest, PathRowsGoOnlyAfterTheirLinks)
{
    MediaItem item = photo("/p/", "a.jpg");
    setPaths(item, {vpath("kywd:||gone")});
    ASSERT_EQ(add({item}), DBOp::Done);
    const QList<qint64> gone = DBUtil::releaseVirtualPathIds(ids_, {vpath("kywd:||gone")});

    // The rows wait for the links' commit.
    sink_->mode = dbtest::SqliteSink::Hold;
    DBOpDeleteVirtualPathEdits links(gone);
    DBOpDeleteVirtualPaths rowsOp(gone);
    rowsOp.runAfter(&links);
    links.buildDBQuery();
    rowsOp.buildDBQuery();
    EXPECT_EQ(sink_->held.size(), 1);
    sink_->mode = dbtest::SqliteSink::Run;
    sink_->run(sink_->held.takeFirst());
    waitAll({&links, &rowsOp});
    EXPECT_EQ(rowsOp.outcome(), DBOp::Done);
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM VirtualPaths), (SELECT count(*) FROM VirtualPathEdits)"), "0|0");

    // Links that could not be deleted keep their rows.
    MediaItem other = photo("/p/", "b.jpg");
    setPaths(other, {vpath("kywd:||kept")});
    ASSERT_EQ(add({other}), DBOp::Done);
    const QList<qint64> kept = DBUtil::releaseVirtualPathIds(ids_, {vpath("kywd:||kept")});
    sink_->mode = dbtest::SqliteSink::Refuse;
    DBOpDeleteVirtualPathEdits refused(kept);
    DBOpDeleteVirtualPaths after(kept);
    after.runAfter(&refused);
    refused.buildDBQuery();
    sink_->mode = dbtest::SqliteSink::Run;
    after.buildDBQuery();
    waitAll({&refused, &after});
    EXPECT_EQ(after.outcome(), DBOp::Failed);
    EXPECT_EQ(rows("SELECT Path FROM VirtualPaths"), "kywd:||kept|");
}

} // namespace
