#include "CatalogueOpsSupport.h"
#include "DBQueryTestSupport.h"
#include "FrameworkLib/db/DBOpDeleteMediaItems.h"
#include "FrameworkLib/db/DBOpDeleteVirtualPathEdits.h"
#include "FrameworkLib/db/DBOpMoveAllMediaItems.h"
#include "FrameworkLib/db/DBOpParams.h"
#include "FrameworkLib/db/DBOpUpdateEditFields.h"
#include "FrameworkLib/db/DBOpsBuffer.h"

#include <memory>

namespace {

using dbtest::photo;
using dbtest::setPaths;
using dbtest::vpath;
using P = MediaItemPropertyID;

struct Made
{
    QStringList classes;
    QList<DBOp*> ops;
    ~Made() { qDeleteAll(ops); }
};

std::unique_ptr<Made> make(DBIdProvider& ids, int type, const QList<MediaItem>& items,
                           const QVariant& parameter = QVariant())
{
    auto made = std::make_unique<Made>();
    made->ops = createDBOps(ids, type, items, parameter, nullptr);
    for (DBOp* op : made->ops) {
        QString name = QString::fromLatin1(op->metaObject()->className());
        if (auto* del = qobject_cast<DBOpDeleteMediaItems*>(op))
            name += QStringLiteral("(%1)").arg(del->mode());
        made->classes << name;
    }
    return made;
}

TEST(DBOpFactory, EachKindGivesItsOperationsInOrder)
{
    MediaItem a = photo("/p/", "a.jpg");
    MediaItem b = photo("/p/", "b.jpg");
    const QList<MediaItem> items{a, b, a};
    DBOpMoveAllParamsType move;
    move.from = {FolderString(QStringLiteral("/a/"))};
    move.to = {FolderString(QStringLiteral("/b/"))};
    const QVariant fields = DBOpParams::toVariant(DBOpUpdateEditFieldsParamsType{P::MPR_VirtualPaths});
    struct Case
    {
        int type;
        QVariant parameter;
        QStringList classes;
        int items; // handed on to the last operation; -1 not read
    };
    const QList<Case> cases{
        {DBOpAdd, QVariant(), {"DBOpAddMediaItems"}, 2},
        {DBOpMarkDeleted, QVariant(), {"DBOpDeleteMediaItems(0)"}, 2},
        {DBOpRemove, QVariant(), {"DBOpDeleteMediaItems(1)"}, 2},
        {DBOpPurge, QVariant(), {"DBOpDeleteMediaItems(2)"}, 2},
        {DBOpPurge, QVariant(true), {"DBOpDeleteFolders"}, 2},
        {DBOpPurge, QVariant(false), {}, -1},
        {DBOpPurge, QVariant(QStringLiteral("yes")), {}, -1},
        {DBOpMediaUpdate, QVariant(), {"DBOpUpdateMedias"}, 2},
        {DBOpEditUpdate, QVariant(), {"DBOpUpdateEdits"}, 2},
        {DBOpEditFieldsUpdate, fields, {"DBOpUpdateEditFields"}, 2},
        {DBOpEditFieldsUpdate, QVariant(), {}, -1},
        {DBOpEditFieldsUpdate, DBOpParams::toVariant(DBOpUpdateEditFieldsParamsType{}), {}, -1},
        // A field the fields operation cannot write goes with the whole edit.
        {DBOpEditFieldsUpdate,
         DBOpParams::toVariant(DBOpUpdateEditFieldsParamsType{P::MPR_VirtualPaths, P::MPR_Name}),
         {"DBOpUpdateEdits"},
         2},
        {DBOpMove, QVariant(), {"DBOpMoveMediaItems"}, 2},
        {DBOpMoveAll, DBOpParams::toVariant(move), {"DBOpMoveAllMediaItems"}, -1},
        {DBOpMoveAll, QVariant(), {}, -1},
        {DBOpSidecarUpdate, QVariant(), {"DBOpUpdateSidecars"}, 2},
        {DBOpMediaFileUpdate, QVariant(), {"DBOpUpdateMediaFiles"}, 2},
        {DBOpVirtualPathsDelete, QVariant(), {}, -1},
        {12, QVariant(), {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.type << " " << c.parameter.typeName());
        DBIdProvider ids;
        const auto made = make(ids, c.type, items, c.parameter);
        EXPECT_EQ(made->classes, c.classes);
        if (c.items >= 0 && !made->ops.isEmpty()) {
            EXPECT_EQ(made->ops.last()->mediaItems().size(), c.items);
        }
    }

    DBIdProvider ids;
    const auto moved = make(ids, DBOpMoveAll, {}, DBOpParams::toVariant(move));
    auto* moveAll = qobject_cast<DBOpMoveAllMediaItems*>(moved->ops.value(0));
    ASSERT_NE(moveAll, nullptr);
    EXPECT_EQ(moveAll->from(), move.from);
    EXPECT_EQ(moveAll->to(), move.to);
}

TEST(DBOpFactory, NewVirtualPathsGetConsecutiveIdsAndTheirRowsComeFirst)
{
    DBIdProvider ids;
    const VirtualPath known = vpath("kywd:||known");
    const qint64 knownId = ids.addVirtualPath(known);
    MediaItem master = photo("/p/", "a.jpg");
    MediaItem copy = master.createVirtualCopy();
    setPaths(master, {known, vpath("kywd:||new|keyword"), vpath("kywd:||new|keyword|sub-keyword")});

    // A copy listed before its master, and the master twice.
    const auto added = make(ids, DBOpAdd, {copy, master, master});
    ASSERT_EQ(added->classes, (QStringList{"DBOpAddVirtualPaths", "DBOpAddMediaItems"}));
    const auto* paths = qobject_cast<DBOpAddVirtualPaths*>(added->ops[0]);
    EXPECT_EQ(paths->ids(), (QList<qint64>{knownId + 1, knownId + 2}));
    EXPECT_EQ(QSet<VirtualPath>(paths->paths().begin(), paths->paths().end()),
              (QSet<VirtualPath>{vpath("kywd:||new|keyword"), vpath("kywd:||new|keyword|sub-keyword")}));
    const QList<MediaItem> handed = added->ops[1]->mediaItems();
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[0].id(), master.id());
    // Entered in the provider at once, each path under the id its row gets.
    for (int i = 0; i < paths->ids().size(); ++i)
        EXPECT_EQ(ids.virtualPathId(paths->paths().at(i)), paths->ids().at(i));

    // Known now: an edit-fields update adds no row; without a field list only the rows of
    // paths that are new again.
    const QVariant fields = DBOpParams::toVariant(DBOpUpdateEditFieldsParamsType{P::MPR_VirtualPaths});
    const auto known6 = make(ids, DBOpEditFieldsUpdate, {master, master}, fields);
    ASSERT_EQ(known6->classes, (QStringList{"DBOpUpdateEditFields"}));
    EXPECT_EQ(known6->ops[0]->mediaItems().size(), 1);
    setPaths(master, {vpath("coll:||album")});
    const auto null6 = make(ids, DBOpEditFieldsUpdate, {master}, QVariant());
    EXPECT_EQ(null6->classes, (QStringList{"DBOpAddVirtualPaths"}));
    EXPECT_EQ(ids.virtualPathId(vpath("coll:||album")), knownId + 3);
}

TEST(DBOpFactory, DeletingVirtualPathsReleasesKnownIdsOnce)
{
    DBIdProvider ids;
    const qint64 first = ids.addVirtualPath(vpath("kywd:||a"));
    const qint64 second = ids.addVirtualPath(vpath("coll:||b"));
    const QVariant unknown
        = DBOpParams::toVariant(DBOpDeleteVirtualPathsParamsType{vpath("kywd:||nowhere"), vpath("coll:||none")});
    EXPECT_TRUE(make(ids, DBOpVirtualPathsDelete, {}, unknown)->classes.isEmpty());
    EXPECT_EQ(ids.virtualPathId(vpath("kywd:||a")), first);

    const QVariant both = DBOpParams::toVariant(DBOpDeleteVirtualPathsParamsType{vpath("kywd:||a"), vpath("coll:||b")});
    const auto made = make(ids, DBOpVirtualPathsDelete, {}, both);
    ASSERT_EQ(made->classes, (QStringList{"DBOpDeleteVirtualPathEdits", "DBOpDeleteVirtualPaths"}));
    EXPECT_EQ(qobject_cast<DBOpPathRows*>(made->ops[0])->ids(), (QList<qint64>{first, second}));
    EXPECT_EQ(qobject_cast<DBOpPathRows*>(made->ops[1])->ids(), (QList<qint64>{first, second}));
    EXPECT_EQ(ids.virtualPathId(vpath("kywd:||a")), -1);
    EXPECT_TRUE(make(ids, DBOpVirtualPathsDelete, {}, both)->classes.isEmpty());
}

class DBOpFactoryBuffer : public dbtest::CatalogueFixture
{};

// The buffer runs a batch's operations one after the other: an update whose path rows were
// not written is not built, and the ids of those paths are withdrawn.
TEST_F(DBOpFactoryBuffer, AnOperationAfterOneThatFailedEndsFailedUnbuilt)
{
    MediaItem item = photo("/p/", "a.jpg");
    ASSERT_EQ(add({item}), DBOp::Done);
    // The next path id is taken in the file behind the provider's back: its row cannot be written.
    sink_->exec(
        QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (%1, 'kywd:||squatter|')").arg(ids_.nextPathId()));

    MediaItem changed = item.cloneIdentity();
    changed.setProperty(P::MPR_Name, QStringLiteral("renamed"));
    setPaths(changed, {vpath("kywd:||fresh")});
    DBOpsBuffer buffer(ids_);
    QList<int> outcomes;
    QObject::connect(&buffer, &DBOpsBuffer::dbOpDone, [&outcomes](DBOp*, int outcome) { outcomes << outcome; });
    buffer.add(DBOpEditUpdate, QList<MediaItem>{changed});
    const int groups = sink_->groups;
    buffer.flush(false);
    ASSERT_TRUE(dbtest::waitFor([&] { return outcomes.size() == 2; }, 20000));
    EXPECT_EQ(outcomes, (QList<int>{DBOp::Failed, DBOp::Failed}));
    EXPECT_EQ(sink_->groups, groups + 1); // the update never reached the writer
    EXPECT_EQ(ids_.virtualPathId(vpath("kywd:||fresh")), -1);
    EXPECT_EQ(rows("SELECT count(*) FROM VirtualPathEdits"), "0");

    // Without the squatter both run, in order.
    sink_->exec(QStringLiteral("DELETE FROM VirtualPaths"));
    outcomes.clear();
    buffer.add(DBOpEditUpdate, QList<MediaItem>{changed});
    buffer.flush(false);
    ASSERT_TRUE(dbtest::waitFor([&] { return outcomes.size() == 2; }, 20000));
    EXPECT_EQ(outcomes, (QList<int>{DBOp::Done, DBOp::Done}));
    EXPECT_EQ(rows("SELECT P.Path FROM VirtualPathEdits L JOIN VirtualPaths P ON P.Id = L.VirtualPathId"),
              "kywd:||fresh|");
}

TEST_F(DBOpFactoryBuffer, PathRowsOutliveLinksThatCouldNotBeDeleted)
{
    MediaItem item = photo("/p/", "a.jpg");
    setPaths(item, {vpath("kywd:||k")});
    ASSERT_EQ(add({item}), DBOp::Done);
    sink_->exec(QStringLiteral("CREATE TEMP TRIGGER KeepLinks BEFORE DELETE ON VirtualPathEdits BEGIN SELECT "
                               "RAISE(ABORT, 'kept'); END"));

    DBOpsBuffer buffer(ids_);
    QList<int> outcomes;
    QObject::connect(&buffer, &DBOpsBuffer::dbOpDone, [&outcomes](DBOp*, int outcome) { outcomes << outcome; });
    buffer.add(DBOpVirtualPathsDelete, DBOpParams::toVariant(DBOpDeleteVirtualPathsParamsType{vpath("kywd:||k")}));
    buffer.flush(false);
    ASSERT_TRUE(dbtest::waitFor([&] { return outcomes.size() == 2; }, 20000));
    EXPECT_EQ(outcomes, (QList<int>{DBOp::Failed, DBOp::Failed}));
    // The link stays, and so does the row it names.
    EXPECT_EQ(rows("SELECT P.Path FROM VirtualPathEdits L JOIN VirtualPaths P ON P.Id = L.VirtualPathId"), "kywd:||k|");
}

} // namespace
