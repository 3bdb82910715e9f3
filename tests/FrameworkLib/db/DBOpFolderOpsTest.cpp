#include "CatalogueOpsSupport.h"
#include "FrameworkLib/db/DBOpDeleteFolders.h"
#include "FrameworkLib/db/DBOpMoveAllMediaItems.h"

namespace {

using dbtest::photo;

QVector<FolderString> folders(const QStringList& paths)
{
    QVector<FolderString> out;
    for (const QString& path : paths)
        out << FolderString(path);
    return out;
}

class DBOpFolderOpsTest : public dbtest::CatalogueFixture
{
public:
    int run(DBOp& op)
    {
        op.buildDBQuery();
        waitAll({&op});
        return op.outcome();
    }
    int moveAll(const QStringList& from, const QStringList& to)
    {
        DBOpMoveAllMediaItems op(folders(from), folders(to));
        return run(op);
    }
    // Folder path and full-text path words of every edit, by file name.
    QString placement()
    {
        return rows("SELECT MF.FileName, F.Path, S.Path FROM Edits E JOIN FolderEdits FE ON FE.EditId = E.Id JOIN "
                    "Folders F ON F.Id = FE.FolderId JOIN MediaFiles MF ON MF.Id = E.MediaFileId JOIN EditsSearch S "
                    "ON S.rowid = E.SearchId ORDER BY MF.FileName");
    }
};

TEST_F(DBOpFolderOpsTest, DeletingFoldersMarksEveryEditInThemAndKeepsRowsAndLinks)
{
    MediaItem a1 = photo("/p/a/", "1.jpg");
    MediaItem a2 = photo("/p/a/", "2.jpg");
    MediaItem aUnlisted = photo("/p/a/", "3.jpg");
    MediaItem b1 = photo("/p/b/", "4.jpg");
    MediaItem otherCase = photo("/p/A/", "5.jpg");
    ASSERT_EQ(add({a1, a2, aUnlisted, b1, otherCase}), DBOp::Done);
    const QString folderRows = rows("SELECT * FROM Folders ORDER BY Id");
    const QString links = rows("SELECT * FROM FolderEdits ORDER BY EditId");

    DBOpDeleteFolders op({a1, a2, b1});
    EXPECT_EQ(op.folders(), (QStringList{"/p/a/", "/p/b/"}));
    const int groupsBefore = sink_->groups;
    EXPECT_EQ(run(op), DBOp::Done);
    EXPECT_EQ(sink_->groups, groupsBefore + 1);
    EXPECT_EQ(op.commitedMediaItems().size(), 3);
    EXPECT_EQ(rows("SELECT MF.FileName, E.Deleted FROM Edits E JOIN MediaFiles MF ON MF.Id = E.MediaFileId ORDER "
                   "BY 1"),
              "1.jpg|1;2.jpg|1;3.jpg|1;4.jpg|1;5.jpg|0");
    EXPECT_EQ(rows("SELECT * FROM Folders ORDER BY Id"), folderRows);
    EXPECT_EQ(rows("SELECT * FROM FolderEdits ORDER BY EditId"), links);

    // No items: started and done at once.
    DBOpDeleteFolders empty({});
    int started = 0;
    QObject::connect(&empty, &DBOp::started, [&started] { ++started; });
    empty.buildDBQuery();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(empty.hasEnded());
    EXPECT_EQ(empty.outcome(), DBOp::Done);
}

TEST_F(DBOpFolderOpsTest, MovingAFolderToANewPathOrOntoACataloguedOne)
{
    ASSERT_EQ(add({photo("/p/old/", "1.jpg"), photo("/p/old/", "2.jpg"), photo("/p/dest/", "3.jpg"),
                   photo("/p/other/", "4.jpg")}),
              DBOp::Done);

    // Given without the final "/": brought to folder form, so the move still finds its rows.
    EXPECT_EQ(moveAll({"/p/old"}, {"/p/new dir"}), DBOp::Done);
    EXPECT_EQ(placement(),
              "1.jpg|/p/new dir/|p new dir;2.jpg|/p/new dir/|p new dir;3.jpg|/p/dest/|p dest;"
              "4.jpg|/p/other/|p other");
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/p/dest/;/p/new dir/;/p/other/");

    // Onto a catalogued folder: both sets of edits there, all with the destination's words.
    EXPECT_EQ(moveAll({"/p/new dir/"}, {"/p/dest/"}), DBOp::Done);
    EXPECT_EQ(placement(),
              "1.jpg|/p/dest/|p dest;2.jpg|/p/dest/|p dest;3.jpg|/p/dest/|p dest;"
              "4.jpg|/p/other/|p other");
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/p/dest/;/p/other/");
    // Whole-word folder search finds the moved edits under the new name.
    EXPECT_EQ(rows("SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH 'Path:\"_dest_\"'"), "3");
}

TEST_F(DBOpFolderOpsTest, PairsBeyondTheShorterListAndFoldersTheCatalogueLacksChangeNothing)
{
    ASSERT_EQ(add({photo("/a/", "1.jpg"), photo("/b/", "2.jpg"), photo("/c/", "3.jpg")}), DBOp::Done);
    EXPECT_EQ(moveAll({"/a/", "/missing/", "/c/"}, {"/x/", "/y/"}), DBOp::Done);
    EXPECT_EQ(placement(), "1.jpg|/x/|x;2.jpg|/b/|b;3.jpg|/c/|c");
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/b/;/c/;/x/");
}

TEST_F(DBOpFolderOpsTest, RenamesThatFindTheSourceRowOrDifferInCaseKeepEveryEdit)
{
    ASSERT_EQ(add({photo("/p/Trip/", "1.jpg"), photo("/p/Trip/", "2.jpg"), photo("/p/Trip/", "3.jpg")}), DBOp::Done);
    const QString before = placement();

    // The same folder: nothing to move, and the cascade must not take its links.
    EXPECT_EQ(moveAll({"/p/Trip/"}, {"/p/Trip"}), DBOp::Done);
    EXPECT_EQ(placement(), before);
    EXPECT_EQ(rows("SELECT count(*) FROM FolderEdits"), "3");

    // Letter case only: on Linux a real rename.
    EXPECT_EQ(moveAll({"/p/Trip/"}, {"/p/trip/"}), DBOp::Done);
    EXPECT_EQ(rows("SELECT Path FROM Folders"), "/p/trip/");
    EXPECT_EQ(load(QStringLiteral("/p/trip/")).size(), 3);
    EXPECT_EQ(placement(), "1.jpg|/p/trip/|p trip;2.jpg|/p/trip/|p trip;3.jpg|/p/trip/|p trip");
}

} // namespace
