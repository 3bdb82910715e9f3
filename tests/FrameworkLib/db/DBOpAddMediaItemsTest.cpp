#include "FrameworkLib/db/DBOpAddMediaItems.h"

#include "CatalogueOpsSupport.h"
#include "FrameworkLib/mediaitems/MediaFile.h"

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

using dbtest::photo;
using dbtest::setPaths;
using dbtest::vpath;
using P = MediaItemPropertyID;

class DBOpAddMediaItemsTest : public dbtest::CatalogueFixture
{};

TEST_F(DBOpAddMediaItemsTest, RowsWrittenPerCase)
{
    struct Case
    {
        const char* name;
        std::function<void(DBOpAddMediaItemsTest&)> run;
        QList<QPair<const char*, const char*>> expected; // query, rows
    };
    const QList<Case> cases{
        {"master into an empty catalogue",
         [](DBOpAddMediaItemsTest& t) { EXPECT_EQ(t.add({photo("/p/a", "x.jpg")}), DBOp::Done); },
         {{"SELECT Path FROM Folders", "/p/a/"},
          {"SELECT count(*) FROM MediaFiles", "1"},
          {"SELECT count(*) FROM Media", "1"},
          {"SELECT count(*) FROM EditsSearch", "1"},
          {"SELECT Id = Master, VirtualFileId, Deleted FROM Edits", "1|NULL|0"},
          {"SELECT SeqNo FROM FolderEdits", "0"},
          {"SELECT count(*), ROHistory FROM RenderParams", "1|NULL"},
          // The counter passes the ids the query wrote.
          {"SELECT NextValueId = (SELECT max(Id) + 1 FROM AttributeValues) FROM IdCounters", "1"}}},
        {"two items of one new folder share its row",
         [](DBOpAddMediaItemsTest& t) {
             EXPECT_EQ(t.add({photo("/p/b/", "x.jpg"), photo("/p/b/", "y.jpg")}), DBOp::Done);
         },
         {{"SELECT count(*), Path FROM Folders", "1|/p/b/"}, {"SELECT count(*) FROM FolderEdits", "2"}}},
        {"copy in the same operation and in a later one",
         [](DBOpAddMediaItemsTest& t) {
             MediaItem master = photo("/p/c/", "x.jpg");
             master.setProperty(P::MPR_CameraMake, QStringLiteral("Make"));
             const MediaItem first = master.createVirtualCopy();
             // Copies listed first still follow their master.
             EXPECT_EQ(t.add({first, master}), DBOp::Done);
             EXPECT_EQ(t.add({master.createVirtualCopy()}), DBOp::Done);
         },
         {{"SELECT count(*) FROM MediaFiles", "1"},
          {"SELECT count(*) FROM Media", "1"},
          {"SELECT count(DISTINCT MediaId) FROM MediaAttribs", "1"},
          {"SELECT count(DISTINCT MediaFileId), count(DISTINCT Master), count(*) FROM Edits", "1|1|3"},
          {"SELECT count(*) FROM Edits WHERE Id <> Master AND VirtualFileId LIKE '%/%'", "2"},
          {"SELECT count(DISTINCT EditId) FROM EditAttribs", "3"}}},
        {"known values write links only",
         [](DBOpAddMediaItemsTest& t) {
             MediaItem a = photo("/p/d/", "a.jpg"), b = photo("/p/d/", "b.jpg");
             a.setProperty(P::MPR_Title, QStringLiteral("same"));
             b.setProperty(P::MPR_Title, QStringLiteral("same"));
             EXPECT_EQ(t.add({a}), DBOp::Done);
             const QString values = t.rows("SELECT count(*) FROM AttributeValues");
             EXPECT_EQ(t.add({b}), DBOp::Done);
             EXPECT_EQ(t.rows("SELECT count(*) FROM AttributeValues"), values);
         },
         {{"SELECT count(*) FROM EditAttribs E JOIN AttributeValues V ON V.Id = E.ValueId WHERE V.StrValue = 'same'",
           "2"}}},
        {"no paths and no white point",
         [](DBOpAddMediaItemsTest& t) { EXPECT_EQ(t.add({photo("/p/e/", "a.jpg")}), DBOp::Done); },
         {{"SELECT CachedVirtualPaths FROM Edits", "NULL"},
          {"SELECT VirtualPaths FROM EditsSearch", "NULL"},
          {"SELECT count(*) FROM VirtualPathEdits", "0"},
          {"SELECT WhiteX, WhiteY FROM Media", "NULL|NULL"}}},
    };
    for (const Case& c : cases) {
        // Each case on an empty catalogue.
        for (const char* table :
             {"VirtualPathEdits", "EditAttribs", "MediaAttribs", "AttributeValues", "RenderParams", "FolderEdits",
              "Edits", "Media", "MediaFiles", "Folders", "EditsSearch", "VirtualPaths"})
            sink_->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        ids_ = DBIdProvider(sink_->db(), sink_->db(), true);
        c.run(*this);
        for (const auto& e : c.expected)
            EXPECT_EQ(rows(e.first), QString::fromUtf8(e.second)) << c.name << ": " << e.first;
    }
}

TEST_F(DBOpAddMediaItemsTest, FailedItemLeavesNothingAndOthersCommit)
{
    const MediaItem item = photo("/p/", "a.jpg");
    ASSERT_EQ(add({item}), DBOp::Done);
    const QString before = rows("SELECT (SELECT count(*) FROM MediaFiles), (SELECT count(*) FROM Media), "
                                "(SELECT count(*) FROM EditsSearch), (SELECT count(*) FROM Folders)");

    // The same edit id again: its query fails whole; the other item is stored.
    const MediaItem other = photo("/q/", "b.jpg");
    DBOpAddMediaItems op(ids_, {item, other});
    EXPECT_EQ(op.exec(), DBOp::Failed);
    EXPECT_EQ(op.failedMediaItems().size(), 1);
    EXPECT_EQ(op.commitedMediaItems().size(), 1);
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM MediaFiles) - 1, (SELECT count(*) FROM Media) - 1, "
                   "(SELECT count(*) FROM EditsSearch) - 1, (SELECT count(*) FROM Folders) - 1"),
              before);

    // A copy whose master's edit row is missing fails and hands out no media value ids.
    MediaItem lost = photo("/r/", "c.jpg");
    lost.setProperty(P::MPR_CameraMake, QStringLiteral("Unseen"));
    const MediaItem copy = lost.createVirtualCopy();
    sink_->exec(QStringLiteral("PRAGMA foreign_keys = OFF")); // the step itself must refuse it
    DBOpAddMediaItems copyOp(ids_, {copy});
    EXPECT_EQ(copyOp.exec(), DBOp::Failed);
    EXPECT_EQ(rows("SELECT count(*) FROM Edits WHERE Id = '" + copy.id().toString() + "'"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM Folders WHERE Path = '/r/'"), "0");
    EXPECT_EQ(ids_.attributeValueId(12, QStringLiteral("Unseen")), -1);
}

TEST_F(DBOpAddMediaItemsTest, FoldersDifferingInCaseKeepTheirOwnItems)
{
    MediaItem lower = photo("/p/a/", "x.jpg"), upper = photo("/p/A/", "x.jpg");
    lower.setProperty(P::MPR_Title, QStringLiteral("lower"));
    upper.setProperty(P::MPR_Title, QStringLiteral("upper"));
    ASSERT_EQ(add({lower}), DBOp::Done);
    ASSERT_EQ(add({upper}), DBOp::Done);
    EXPECT_EQ(rows("SELECT Path FROM Folders ORDER BY Path"), "/p/A/;/p/a/");
    for (const auto& c : {qMakePair(QStringLiteral("/p/a/"), lower), qMakePair(QStringLiteral("/p/A/"), upper)}) {
        const QList<MediaItem> items = load(c.first);
        ASSERT_EQ(items.size(), 1) << c.first.toStdString();
        EXPECT_EQ(items.first().id(), c.second.id());
    }
    const struct
    {
        const char* in;
        const char* out;
    } forms[] = {{"", ""}, {"/", "/"}, {"/p/a", "/p/a/"}, {"/p/a/", "/p/a/"}, {"/p/a//", "/p/a/"}};
    for (const auto& f : forms)
        EXPECT_EQ(DBUtil::catalogueFolderPath(QString::fromUtf8(f.in)), QString::fromUtf8(f.out)) << f.in;
}

TEST(MediaFileMiniHash, IsStableAcrossLibraryVersions)
{
    EXPECT_EQ(mediaFileMiniHash(QUuid(QStringLiteral("{12345678-9abc-def0-1234-56789abcdef0}"))), 1145848908u);
}

// The process's time zone for the life of the object.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(DBOpAddMediaItemsTest, ItemsReadBackAsStored)
{
    TimeZone zone("America/New_York");
    const QDateTime now = QDateTime::currentDateTime(); // local, milliseconds included
    MediaItem master = photo("/photos/trip/", "IMG_1.CR2");
    ImageMediaItem::Data& image = ImageMediaItem::imageData(master)->payload;
    MediaFileInfo& info = master.data()->mediaFile.infoForWrite();
    info.lastModified = now;
    master.data()->mediaFile.sidecarForWrite().sidecarLastModified = now.addMSecs(1);
    image.captureTime = now.addMSecs(-7);
    image.editedCaptureTime = image.captureTime.addSecs(2314);
    image.whitePoint.value = DoubleVector2{1.123456789, 9.987654321};
    image.whitePoint.state = 1;
    master.setProperty(P::MPR_EditTime, now.addMSecs(3));
    const QList<QPair<MediaItemPropertyID, QVariant>> values{
        {P::MPR_35mmFocalLength, FLT_MAX},
        {P::MPR_FocalLength, 232.0f},
        {P::MPR_FStop, 2.8f},
        {P::MPR_ExposureTime, QStringLiteral("1/2500 s")},
        {P::MPR_CameraSerial, QStringLiteral("012345678901")},
        {P::MPR_CopyrightString, QStringLiteral("@2019 me")},
        {P::MPR_CameraMake, QStringLiteral("Make")},
        {P::MPR_ISO, 200},
        {P::MPR_StarRating, 3},
        {P::MPR_PickFlag, 1},
        {P::MPR_ColorLabel, QStringLiteral("red")},
        {P::MPR_Orientation, 3},
        {P::MPR_ContactName, QStringLiteral("Master")},
        // Far past the tokenizer's cap: bounded work, stored whole.
        {P::MPR_Description, QString(20000, QLatin1Char('w'))},
    };
    for (const auto& v : values)
        master.setProperty(v.first, v.second);
    master.setProperty(P::MPR_Validity, 1);
    // A cropped size of its own (the orientation above recomputed it).
    image.dimensions = QSize(51, 52);
    const QList<VirtualPath> paths{vpath("kywd:||keyword"), vpath("kywd:||keyword|sub-keyword"),
                                   vpath("coll:||collection"), vpath("coll:||collection|sub-collection")};
    setPaths(master, paths);
    ASSERT_EQ(add({master}), DBOp::Done);

    MediaItem copy = master.createVirtualCopy();
    copy.setProperty(P::MPR_ContactName, QStringLiteral("Copy"));
    ImageMediaItem::imageData(copy)->payload.editedCaptureTime = now.addSecs(2233);
    ASSERT_EQ(add({copy}), DBOp::Done);

    const QList<MediaItem> items = load(QStringLiteral("/photos/trip/"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).id(), master.id());
    EXPECT_EQ(items.at(1).id(), copy.id());
    for (int i = 0; i < 2; ++i) {
        const MediaItem& back = items.at(i);
        const ImageMediaItem backImage(back);
        SCOPED_TRACE(i);
        EXPECT_EQ(back.mediaFile().filePath().filePath(), QStringLiteral("/photos/trip/IMG_1.CR2"));
        EXPECT_EQ(back.hash(), info.hash);
        EXPECT_EQ(back.lastModified(), now);
        EXPECT_EQ(back.mediaFile().sidecarLastModified(), now.addMSecs(1));
        EXPECT_EQ(backImage.captureTime(), now.addMSecs(-7));
        EXPECT_EQ(ImageMediaItem::whiteXY(back).x, 1.123456789);
        EXPECT_EQ(ImageMediaItem::whiteXY(back).y, 9.987654321);
        EXPECT_EQ(back.property(P::MPR_35mmFocalLength).toFloat(), FLT_MAX);
        EXPECT_EQ(back.property(P::MPR_FocalLength).toFloat(), 232.0f);
        EXPECT_EQ(back.property(P::MPR_FStop).toFloat(), 2.8f);
        EXPECT_EQ(back.property(P::MPR_ExposureTime).toString(), QStringLiteral("1/2500 s"));
        EXPECT_EQ(back.property(P::MPR_CameraSerial).toString(), QStringLiteral("012345678901"));
        EXPECT_EQ(back.property(P::MPR_CopyrightString).toString(), QStringLiteral("@2019 me"));
        EXPECT_EQ(back.property(P::MPR_ISO).toInt(), 200);
        EXPECT_EQ(back.property(P::MPR_Description).toString().size(), 20000);
        EXPECT_EQ(back.editTime(), now.addMSecs(3));
        EXPECT_EQ(backImage.uncroppedDimensions(), QSize(101, 102));
        EXPECT_EQ(back.property(P::MPR_Orientation).toInt(), 3);
        EXPECT_EQ(back.validity(), 1);
        EXPECT_EQ(back.starRating(), 3);
        EXPECT_EQ(back.pickFlag(), 1);
        EXPECT_EQ(back.colorLabel(), QStringLiteral("red"));
        EXPECT_EQ(back.virtualPaths().toSet(), QSet<VirtualPath>(paths.begin(), paths.end()));
    }
    // The cropped size as stored (the row reader recomputes it when it applies the orientation).
    EXPECT_EQ(rows("SELECT UncroppedWidth, UncroppedHeight, Width, Height FROM Edits WHERE Id = Master"),
              "101|102|51|52");
    // Edit values apart: the copy's own do not reach its master.
    const ImageMediaItem backMaster(items.at(0)), backCopy(items.at(1));
    EXPECT_EQ(items.at(0).contactName(), QStringLiteral("Master"));
    EXPECT_EQ(items.at(1).contactName(), QStringLiteral("Copy"));
    EXPECT_TRUE(items.at(0).name().isEmpty());
    EXPECT_EQ(items.at(1).name(), copy.name());
    EXPECT_EQ(backMaster.editedCaptureTime(), now.addMSecs(-7).addSecs(2314));
    EXPECT_EQ(backCopy.editedCaptureTime(), now.addSecs(2233));
}

TEST_F(DBOpAddMediaItemsTest, UnsetEditedCaptureTimeStaysUnset)
{
    ASSERT_EQ(add({photo("/p/", "a.jpg")}), DBOp::Done);
    EXPECT_EQ(rows("SELECT EditedCaptureTime FROM Edits"), "NULL");
}

} // namespace
