#include "CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpDeleteMediaItems.h"
#include "FrameworkLib/db/DBOpMoveMediaItems.h"

namespace {

using dbtest::photo;

class DBOpDeleteMoveTest : public dbtest::CatalogueFixture
{
public:
    int run(DBOp& op)
    {
        op.buildDBQuery();
        waitAll({&op});
        return op.outcome();
    }
    int remove(const QList<MediaItem>& items, int mode)
    {
        DBOpDeleteMediaItems op(items, mode);
        return run(op);
    }
    int move(const QList<MediaItem>& items)
    {
        DBOpMoveMediaItems op(items);
        return run(op);
    }
    QString editRows(const MediaItem& item)
    {
        return rows("SELECT count(*) FROM Edits WHERE Id = '" + item.id().toString() + "'");
    }
    QString searchRows(const MediaItem& item)
    {
        return rows("SELECT count(*) FROM EditsSearch WHERE EditId = '" + item.id().toString() + "'");
    }
    // The item's folder, file name, and its full-text path and name words.
    QString placed(const MediaItem& item)
    {
        const QString id = item.id().toString();
        return rows("SELECT F.Path, MF.FileName, S.Path, S.FileName FROM Edits E JOIN FolderEdits FE ON FE.EditId = "
                    "E.Id JOIN Folders F ON F.Id = FE.FolderId JOIN MediaFiles MF ON MF.Id = E.MediaFileId JOIN "
                    "EditsSearch S ON S.rowid = E.SearchId WHERE E.Id = '"
                    + id + "'");
    }
};

TEST_F(DBOpDeleteMoveTest, MarkDeletedWritesEachItemsFlagAndNothingElse)
{
    MediaItem kept = photo("/p/", "a.jpg");
    MediaItem gone = photo("/p/", "b.jpg");
    ASSERT_EQ(add({kept, gone}), DBOp::Done);
    sink_->exec(QStringLiteral("UPDATE Edits SET Deleted = 1 WHERE Id = '%1'").arg(kept.id().toString()));
    gone.edit().deleted = true;
    const QString before = rows("SELECT Id, Validity, Width, SearchId, MediaFileId FROM Edits ORDER BY Id");

    EXPECT_EQ(remove({kept, gone}, DBOpDeleteMediaItems::MarkDeleted), DBOp::Done);
    EXPECT_EQ(rows("SELECT Deleted FROM Edits WHERE Id = '" + kept.id().toString() + "'"), "0");
    EXPECT_EQ(rows("SELECT Deleted FROM Edits WHERE Id = '" + gone.id().toString() + "'"), "1");
    EXPECT_EQ(rows("SELECT Id, Validity, Width, SearchId, MediaFileId FROM Edits ORDER BY Id"), before);
}

TEST_F(DBOpDeleteMoveTest, RemovingAMasterTakesItsCopiesAndTheirSearchRowsAndKeepsTheFile)
{
    MediaItem master = photo("/p/", "a.jpg");
    MediaItem copy = master.createVirtualCopy();
    MediaItem copyOfCopy = master.createVirtualCopy();
    MediaItem other = photo("/p/", "b.jpg");
    ASSERT_EQ(add({master, copy, copyOfCopy, other}), DBOp::Done);

    EXPECT_EQ(remove({master, master}, DBOpDeleteMediaItems::Remove), DBOp::Done);
    for (const MediaItem& item : {master, copy, copyOfCopy}) {
        EXPECT_EQ(editRows(item), "0");
        EXPECT_EQ(searchRows(item), "0");
    }
    EXPECT_EQ(rows("SELECT count(*) FROM MediaFiles"), "2");
    EXPECT_EQ(rows("SELECT count(*) FROM Media"), "2");
    EXPECT_EQ(searchRows(other), "1");
    EXPECT_EQ(rows("SELECT count(*) FROM EditsSearch"), "1");
}

TEST_F(DBOpDeleteMoveTest, PurgingTwoEditsOfOneFileRemovesEverythingOfItAndEndsDone)
{
    MediaItem master = photo("/p/", "a.jpg");
    MediaItem copy = master.createVirtualCopy();
    MediaItem other = photo("/p/", "b.jpg");
    ASSERT_EQ(add({master, copy, other}), DBOp::Done);

    // The copy's query finds nothing left: deleting what is gone succeeds.
    DBOpDeleteMediaItems op({master, copy}, DBOpDeleteMediaItems::Purge);
    EXPECT_EQ(run(op), DBOp::Done);
    EXPECT_EQ(op.commitedMediaItems().size(), 2);
    EXPECT_EQ(rows("SELECT count(*) FROM MediaFiles"), "1");
    EXPECT_EQ(rows("SELECT count(*) FROM Media"), "1");
    EXPECT_EQ(rows("SELECT count(*) FROM Edits"), "1");
    EXPECT_EQ(rows("SELECT EditId = '" + other.id().toString() + "' FROM EditsSearch"), "1");
    EXPECT_EQ(rows("SELECT count(*) FROM RenderParams"), "1");
    EXPECT_EQ(rows("SELECT count(*) FROM FolderEdits"), "1");

    // A mode outside the three writes nothing and still ends done.
    EXPECT_EQ(remove({other}, 7), DBOp::Done);
    EXPECT_EQ(editRows(other), "1");
}

TEST_F(DBOpDeleteMoveTest, MovingAMasterMovesEveryEditOfItsFileToANewFolderRow)
{
    MediaItem master = photo("/p/", "a.jpg");
    MediaItem copy = master.createVirtualCopy();
    MediaItem other = photo("/p/", "b.jpg");
    ASSERT_EQ(add({master, copy, other}), DBOp::Done);

    MediaItem moved = master.cloneIdentity();
    moved.setFolder(QVariant::fromValue(FolderString(QStringLiteral("/q r"))));
    // Local time east of UTC: the catalogue keeps UTC.
    moved.data()->mediaFile.infoForWrite().lastModified
        = QDateTime(QDate(2022, 6, 1), QTime(12, 0), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(move({moved}), DBOp::Done);

    EXPECT_EQ(placed(master), "/q r/|a.jpg|q r|a.jpg a jpg .jpg");
    EXPECT_EQ(placed(copy), "/q r/|a.jpg|q r|a.jpg a jpg .jpg");
    EXPECT_EQ(placed(other), "/p/|b.jpg|p|b.jpg b jpg .jpg");
    // The folder left behind keeps its row.
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/p/;/q r/");
    EXPECT_EQ(rows("SELECT DISTINCT LastModified FROM MediaFiles WHERE FileName = 'a.jpg'"),
              "2022-06-01T10:00:00.000Z");
}

TEST_F(DBOpDeleteMoveTest, RenameInPlaceAndMovesIntoFoldersOfOtherLetterCase)
{
    MediaItem master = photo("/p/trip/", "a.jpg");
    MediaItem copy = master.createVirtualCopy();
    ASSERT_EQ(add({master, copy}), DBOp::Done);
    const QString folderId = rows("SELECT Id FROM Folders");

    MediaItem renamed = master.cloneIdentity();
    renamed.setFileName(QVariant::fromValue(FileNameString(QStringLiteral("b c.png"))));
    EXPECT_EQ(move({renamed}), DBOp::Done);
    EXPECT_EQ(placed(master), "/p/trip/|b c.png|p trip|b c.png b c png .png");
    EXPECT_EQ(placed(copy), "/p/trip/|b c.png|p trip|b c.png b c png .png");
    EXPECT_EQ(rows("SELECT DISTINCT FolderId FROM FolderEdits"), folderId);

    // Paths differ in letter case: on Linux another folder, with a row of its own.
    MediaItem recased = renamed.cloneIdentity();
    recased.setFolder(QVariant::fromValue(FolderString(QStringLiteral("/p/Trip/"))));
    EXPECT_EQ(move({recased}), DBOp::Done);
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Id"), "/p/trip/;/p/Trip/");
    EXPECT_EQ(placed(copy), "/p/Trip/|b c.png|p Trip|b c.png b c png .png");
}

TEST_F(DBOpDeleteMoveTest, MovingAnItemTheCatalogueLacksFailsAndAddsNoFolder)
{
    MediaItem stored = photo("/p/", "a.jpg");
    ASSERT_EQ(add({stored}), DBOp::Done);
    MediaItem missing = photo("/new/", "x.jpg");
    MediaItem moved = stored.cloneIdentity();
    moved.setFolder(QVariant::fromValue(FolderString(QStringLiteral("/q/"))));

    DBOpMoveMediaItems op({missing, moved});
    EXPECT_EQ(run(op), DBOp::Failed);
    ASSERT_EQ(op.failedMediaItems().size(), 1);
    EXPECT_EQ(op.failedMediaItems().first().id(), missing.id());
    EXPECT_EQ(op.commitedMediaItems().size(), 1);
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/p/;/q/");
    EXPECT_EQ(placed(stored), "/q/|a.jpg|q|a.jpg a jpg .jpg");
}

} // namespace
