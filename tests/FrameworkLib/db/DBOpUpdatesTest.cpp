#include "CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPathEdits.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPaths.h"
#include "FrameworkLib/db/DBOpUpdateEditFields.h"
#include "FrameworkLib/db/DBOpUpdateEdits.h"
#include "FrameworkLib/db/DBOpUpdateMediaFiles.h"
#include "FrameworkLib/db/DBOpUpdateMedias.h"
#include "FrameworkLib/db/DBOpUpdateSidecars.h"

#include <functional>

namespace {

using dbtest::photo;
using dbtest::setPaths;
using dbtest::vpath;
using P = MediaItemPropertyID;

class DBOpUpdatesTest : public dbtest::CatalogueFixture
{
public:
    // What the factory does for a change that links paths: rows for the unknown paths
    // first, the update after them.
    int withPaths(const QList<MediaItem>& items, DBOpMultiUpdate* op)
    {
        QList<qint64> newIds;
        QList<VirtualPath> newPaths;
        DBUtil::assignVirtualPathIds(items, ids_, newIds, newPaths);
        DBOpAddVirtualPaths paths(newIds, newPaths, ids_);
        op->runAfter(&paths);
        paths.buildDBQuery();
        op->buildDBQuery();
        waitAll({&paths, op});
        return op->outcome();
    }
    int updateEdits(const QList<MediaItem>& items)
    {
        DBOpUpdateEdits op(ids_, items);
        return withPaths(items, &op);
    }
    int removePaths(const QList<VirtualPath>& paths)
    {
        const QList<qint64> gone = DBUtil::releaseVirtualPathIds(ids_, paths);
        DBOpDeleteVirtualPathEdits links(gone);
        DBOpDeleteVirtualPaths rowsOp(gone);
        rowsOp.runAfter(&links);
        links.buildDBQuery();
        rowsOp.buildDBQuery();
        waitAll({&links, &rowsOp});
        return rowsOp.outcome();
    }
    QString linkedPaths(const MediaItem& item)
    {
        return rows("SELECT group_concat(Path, ' ') FROM (SELECT P.Path FROM VirtualPathEdits L JOIN VirtualPaths P "
                    "ON P.Id = L.VirtualPathId WHERE L.EditId = '"
                    + item.id().toString() + "' ORDER BY P.Path)");
    }
    QString cachedMatchesLinks(const MediaItem& item)
    {
        return rows("SELECT (SELECT group_concat(VirtualPathId) FROM (SELECT VirtualPathId FROM VirtualPathEdits "
                    "WHERE EditId = E.Id ORDER BY 1)) IS (SELECT group_concat(value) FROM (SELECT CAST(value AS "
                    "INTEGER) AS value FROM json_each('[' || E.CachedVirtualPaths || ']') ORDER BY 1)) FROM Edits E "
                    "WHERE E.Id = '"
                    + item.id().toString() + "'");
    }
};

const QList<VirtualPath> kFour{vpath("kywd:||keyword"), vpath("kywd:||keyword|sub-keyword"), vpath("coll:||collection"),
                               vpath("coll:||collection|sub-collection")};

TEST_F(DBOpUpdatesTest, EditUpdateRewritesTheEditAndLeavesMediaAndFile)
{
    MediaItem item = photo("/p/", "a.jpg");
    item.setProperty(P::MPR_CameraMake, QStringLiteral("Old make"));
    setPaths(item, kFour);
    ASSERT_EQ(add({item}), DBOp::Done);
    sink_->exec(QStringLiteral("UPDATE RenderParams SET ROHistory = x'01'"));

    // The same edit with other edit and media values and four other paths.
    MediaItem changed = item.cloneIdentity();
    const QDateTime edited = QDateTime::currentDateTime();
    changed.setProperty(P::MPR_Name, QStringLiteral("new name"));
    changed.setProperty(P::MPR_StarRating, 5);
    changed.setProperty(P::MPR_ColorLabel, QStringLiteral("blue"));
    changed.setProperty(P::MPR_EditTime, edited);
    changed.setProperty(P::MPR_CameraMake, QStringLiteral("New make"));
    ImageMediaItem::imageData(changed)->payload.captureTime = QDateTime(QDate(2001, 1, 1), QTime(1, 1), Qt::UTC);
    ImageMediaItem::imageData(changed)->payload.editedCaptureTime = QDateTime();
    ImageMediaItem::imageData(changed)->payload.dimensions = QSize(40, 30);
    changed.data()->mediaFile.infoForWrite().lastModified = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const QList<VirtualPath> other{vpath("kywd:||other"), vpath("kywd:||other|child"), vpath("coll:||album"),
                                   vpath("coll:||album|part")};
    setPaths(changed, other);
    ASSERT_EQ(updateEdits({changed}), DBOp::Done);

    EXPECT_EQ(linkedPaths(item), "coll:||album| coll:||album|part| kywd:||other| kywd:||other|child|");
    EXPECT_EQ(cachedMatchesLinks(item), "1");
    EXPECT_EQ(rows("SELECT Width, Height, UncroppedWidth, UncroppedHeight, EditedCaptureTime, ROHistory IS NOT NULL "
                   "FROM Edits, RenderParams"),
              "40|30|101|102|NULL|1");
    const QList<MediaItem> items = load(QStringLiteral("/p/"));
    ASSERT_EQ(items.size(), 1);
    const MediaItem& back = items.first();
    EXPECT_EQ(back.name(), QStringLiteral("new name"));
    EXPECT_EQ(back.starRating(), 5);
    EXPECT_EQ(back.colorLabel(), QStringLiteral("blue"));
    EXPECT_EQ(back.editTime(), edited);
    EXPECT_EQ(back.virtualPaths().toSet(), QSet<VirtualPath>(other.begin(), other.end()));
    // Media and file values as stored.
    EXPECT_EQ(back.property(P::MPR_CameraMake).toString(), QStringLiteral("Old make"));
    EXPECT_EQ(ImageMediaItem(back).captureTime(), ImageMediaItem(item).captureTime());
    EXPECT_EQ(back.lastModified(), item.lastModified());

    // No known paths: every link goes and the cached list is NULL; a known value links only.
    setPaths(changed, {});
    const QString valueRows = rows("SELECT count(*) FROM AttributeValues");
    ASSERT_EQ(updateEdits({changed}), DBOp::Done);
    EXPECT_EQ(rows("SELECT count(*), (SELECT CachedVirtualPaths FROM Edits) FROM VirtualPathEdits"), "0|NULL");
    EXPECT_EQ(rows("SELECT count(*) FROM AttributeValues"), valueRows);
    EXPECT_EQ(rows("SELECT count(*) FROM EditAttribs E JOIN AttributeValues V ON V.Id = E.ValueId WHERE V.StrValue = "
                   "'new name'"),
              "1");
}

TEST_F(DBOpUpdatesTest, AFailingLinkInsertKeepsTheOldLinksAndTheOtherItemsCommit)
{
    MediaItem victim = photo("/p/", "a.jpg"), other = photo("/p/", "b.jpg");
    victim.setProperty(P::MPR_Title, QStringLiteral("old title"));
    ASSERT_EQ(add({victim, other}), DBOp::Done);
    const QString before = rows("SELECT group_concat(ValueId) FROM (SELECT ValueId FROM EditAttribs WHERE EditId = '"
                                + victim.id().toString() + "' ORDER BY 1)");
    sink_->exec(QStringLiteral("CREATE TRIGGER third BEFORE INSERT ON EditAttribs WHEN NEW.EditId = '%1' AND (SELECT "
                               "count(*) FROM EditAttribs WHERE EditId = NEW.EditId) >= 2 BEGIN SELECT RAISE(ABORT, "
                               "'third link'); END")
                    .arg(victim.id().toString()));
    MediaItem victimChanged = victim.cloneIdentity(), otherChanged = other.cloneIdentity();
    victimChanged.setProperty(P::MPR_Title, QStringLiteral("new title"));
    otherChanged.setProperty(P::MPR_Title, QStringLiteral("other title"));
    DBOpUpdateEdits op(ids_, {victimChanged, otherChanged});
    EXPECT_EQ(op.exec(), DBOp::Failed);
    EXPECT_EQ(op.failedMediaItems().size(), 1);
    EXPECT_EQ(rows("SELECT group_concat(ValueId) FROM (SELECT ValueId FROM EditAttribs WHERE EditId = '"
                   + victim.id().toString() + "' ORDER BY 1)"),
              before);
    EXPECT_EQ(rows("SELECT count(*) FROM EditsSearch WHERE Attributes LIKE '%new title%'"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM EditsSearch WHERE Attributes LIKE '%other title%'"), "1");
}

TEST_F(DBOpUpdatesTest, AnItemNotInTheCatalogueFailsEveryUpdateAndWritesNothing)
{
    MediaItem stored = photo("/p/", "a.jpg");
    ASSERT_EQ(add({stored}), DBOp::Done);
    const MediaItem missing = photo("/p/", "missing.jpg");
    // Without the foreign keys' help: finding nothing to change must fail on its own.
    sink_->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    const QString dump = rows("SELECT (SELECT group_concat(LastModified || SidecarLastModified) FROM MediaFiles), "
                              "(SELECT count(*) FROM EditAttribs), (SELECT count(*) FROM MediaAttribs), "
                              "(SELECT count(*) FROM AttributeValues)");
    const QList<QPair<const char*, std::function<DBOp*()>>> ops{
        {"edits", [&] { return new DBOpUpdateEdits(ids_, {missing}); }},
        {"edit fields", [&] { return new DBOpUpdateEditFields(ids_, {missing}, {P::MPR_VirtualPaths}); }},
        {"medias", [&] { return new DBOpUpdateMedias(ids_, {missing}); }},
        {"media files", [&] { return new DBOpUpdateMediaFiles(ids_, {missing}); }},
        {"sidecars", [&] { return new DBOpUpdateSidecars(ids_, {missing}); }},
    };
    for (const auto& make : ops) {
        std::unique_ptr<DBOp> op(make.second());
        EXPECT_EQ(op->exec(), DBOp::Failed) << make.first;
        EXPECT_EQ(op->failedMediaItems().size(), 1) << make.first;
    }
    EXPECT_EQ(rows("SELECT (SELECT group_concat(LastModified || SidecarLastModified) FROM MediaFiles), "
                   "(SELECT count(*) FROM EditAttribs), (SELECT count(*) FROM MediaAttribs), "
                   "(SELECT count(*) FROM AttributeValues)"),
              dump);
    EXPECT_EQ(rows("SELECT count(*) FROM Edits"), "1");
}

TEST_F(DBOpUpdatesTest, RenamedKeywordLeavesFourLinksAndNoRowForTheNewParent)
{
    MediaItem item = photo("/p/", "a.jpg");
    setPaths(item, kFour);
    ASSERT_EQ(add({item}), DBOp::Done);
    const QString attributes = rows("SELECT Attributes FROM EditsSearch");

    const QList<VirtualPath> renamed{vpath("kywd:||new|keyword"), vpath("kywd:||new|keyword|sub-keyword"), kFour.at(2),
                                     kFour.at(3)};
    setPaths(item, renamed);
    DBOpUpdateEditFields op(ids_, {item}, {P::MPR_VirtualPaths});
    ASSERT_EQ(withPaths({item}, &op), DBOp::Done);
    ASSERT_EQ(removePaths({kFour.at(0), kFour.at(1)}), DBOp::Done);

    EXPECT_EQ(rows("SELECT Path FROM VirtualPaths ORDER BY Path"),
              "coll:||collection|;coll:||collection|sub-collection|;kywd:||new|keyword|;kywd:||new|keyword|sub-"
              "keyword|");
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT VirtualPathId), count(DISTINCT EditId) FROM VirtualPathEdits"),
              "4|4|1");
    EXPECT_EQ(cachedMatchesLinks(item), "1");
    EXPECT_EQ(rows("SELECT Attributes FROM EditsSearch"), attributes);
    const QList<MediaItem> items = load(QStringLiteral("/p/"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().virtualPaths().toSet(), QSet<VirtualPath>(renamed.begin(), renamed.end()));

    // A list naming another field is refused, not dropped in silence.
    item.setProperty(P::MPR_Name, QStringLiteral("renamed"));
    DBOpUpdateEditFields other(ids_, {item}, {P::MPR_VirtualPaths, P::MPR_Name});
    EXPECT_EQ(other.exec(), DBOp::Failed);
}

TEST_F(DBOpUpdatesTest, MediaUpdateThroughACopyChangesTheSharedRowAndTheCopysSearchRow)
{
    MediaItem master = photo("/p/", "a.jpg");
    ImageMediaItem::imageData(master)->payload.whitePoint = {DoubleVector2{0.31, 0.32}, 1};
    master.setProperty(P::MPR_ContactName, QStringLiteral("Ann"));
    setPaths(master, {kFour.at(0)});
    ASSERT_EQ(add({master}), DBOp::Done);
    MediaItem copy = master.createVirtualCopy();
    ASSERT_EQ(add({copy}), DBOp::Done);
    const QString masterSearch
        = rows("SELECT Attributes FROM EditsSearch WHERE EditId = '" + master.id().toString() + "'");

    const QDateTime capture = QDateTime::currentDateTime();
    ImageMediaItem::imageData(copy)->payload.captureTime = capture;
    ImageMediaItem::imageData(copy)->payload.whitePoint = {};
    copy.setProperty(P::MPR_CameraMake, QStringLiteral("Fresh"));
    copy.setProperty(P::MPR_ContactName, QStringLiteral("Bob")); // an edit value: not written here
    copy.data()->mediaFile.infoForWrite().lastModified = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    DBOpUpdateMedias op(ids_, {copy});
    ASSERT_EQ(op.exec(), DBOp::Done);

    EXPECT_EQ(rows("SELECT count(*), WhiteX, WhiteY FROM Media"), "1|NULL|NULL");
    EXPECT_EQ(rows("SELECT Attributes FROM EditsSearch WHERE EditId = '" + master.id().toString() + "'"), masterSearch);
    EXPECT_EQ(rows("SELECT count(*) FROM EditsSearch WHERE EditId = '" + copy.id().toString()
                   + "' AND Attributes LIKE '%Fresh%'"),
              "1");
    const QList<MediaItem> items = load(QStringLiteral("/p/"));
    ASSERT_EQ(items.size(), 2);
    for (const MediaItem& back : items) {
        EXPECT_EQ(ImageMediaItem(back).captureTime(), capture);
        EXPECT_EQ(back.property(P::MPR_CameraMake).toString(), QStringLiteral("Fresh"));
        EXPECT_EQ(back.contactName(), QStringLiteral("Ann"));
        EXPECT_EQ(back.lastModified(), master.lastModified());
        EXPECT_EQ(back.virtualPaths().toSet(), QSet<VirtualPath>{kFour.at(0)});
    }
}

TEST_F(DBOpUpdatesTest, FileAndSidecarUpdatesShareTheRowOfMasterAndCopy)
{
    MediaItem master = photo("/p/", "a.jpg");
    master.data()->mediaFile.sidecarForWrite().sidecarLastModified = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(add({master}), DBOp::Done);
    const MediaItem copy = master.createVirtualCopy();
    ASSERT_EQ(add({copy}), DBOp::Done);

    MediaItem first = master.cloneIdentity(), second = copy.cloneIdentity();
    first.data()->mediaFile.infoForWrite().fileSize = 1;
    second.data()->mediaFile.infoForWrite().fileSize = 2;
    second.data()->mediaFile.infoForWrite().hash = QUuid(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"));
    second.data()->mediaFile.sidecarForWrite().sidecarLastModified = QDateTime();
    DBOpUpdateMediaFiles files(ids_, {first, second});
    EXPECT_EQ(files.exec(), DBOp::Done);
    EXPECT_EQ(rows("SELECT count(*), FileName, FileSize, MiniHash, SidecarLastModified FROM MediaFiles"),
              "1|a.jpg|2|1145848908|NULL");

    const QDateTime sidecar = QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    first.data()->mediaFile.sidecarForWrite().sidecarLastModified = sidecar;
    DBOpUpdateSidecars sidecars(ids_, {first});
    EXPECT_EQ(sidecars.exec(), DBOp::Done);
    EXPECT_EQ(rows("SELECT FileName, FileSize, SidecarLastModified FROM MediaFiles"),
              "a.jpg|2|2024-02-03T04:05:06.789Z");
}

} // namespace
