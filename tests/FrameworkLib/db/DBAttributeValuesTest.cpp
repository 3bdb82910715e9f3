#include "FrameworkLib/db/DBAttributeValues.h"

#include "AttributeWriterOp.h"
#include "DBOpTestSink.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

MediaItem image()
{
    return ImageMediaItem(QUuid::createUuid(), QStringLiteral("/p/"), QStringLiteral("a.jpg"));
}

// An item with every one of the 22 attributes set.
MediaItem fullItem()
{
    MediaItem it = image();
    const QList<QPair<MediaItemPropertyID, QVariant>> values{
        {MediaItemPropertyID::MPR_Name, QStringLiteral("name")},
        {MediaItemPropertyID::MPR_Title, QStringLiteral("title")},
        {MediaItemPropertyID::MPR_Description, QStringLiteral("description")},
        {MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + 4), 3},
        {MediaItemPropertyID::MPR_StarRating, 3},
        {MediaItemPropertyID::MPR_ColorLabel, QStringLiteral("red")},
        {MediaItemPropertyID::MPR_PickFlag, 1},
        {MediaItemPropertyID::MPR_CopyrightString, QStringLiteral("@me")},
        {MediaItemPropertyID::MPR_ContactName, QStringLiteral("Ann")},
        {MediaItemPropertyID::MPR_ContactAddress, QStringLiteral("Street 1")},
        {MediaItemPropertyID::MPR_ContactEMail, QStringLiteral("ann@example.org")},
        {MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Make")},
        {MediaItemPropertyID::MPR_CameraModel, QStringLiteral("Model")},
        {MediaItemPropertyID::MPR_LensName, QStringLiteral("Lens")},
        {MediaItemPropertyID::MPR_35mmFocalLength, 232.0f},
        {MediaItemPropertyID::MPR_FocalLength, 50.0f},
        {MediaItemPropertyID::MPR_ExposureTime, QStringLiteral("1/2500 s")},
        {MediaItemPropertyID::MPR_ISO, 200},
        {MediaItemPropertyID::MPR_FStop, 2.8f},
        {MediaItemPropertyID::MPR_CameraSerial, QStringLiteral("012345678901")},
        {MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + 21), QStringLiteral("1.0")},
        {MediaItemPropertyID::MPR_Flash, 16},
    };
    for (const auto& v : values)
        it.setProperty(v.first, v.second);
    return it;
}

class DBAttributeValuesTest : public ::testing::Test
{
protected:
    DBAttributeValuesTest() : sink_(std::make_shared<dbtest::SqliteSink>(false)), override_(sink_)
    {
        EXPECT_TRUE(sink_->loadCatalogueSchema());
        ids_.setOwnerThread(QThread::currentThread());
    }
    QString rows(const QString& sql) { return sink_->rows(sql); }
    int valueRows() { return rows(QStringLiteral("SELECT count(*) FROM AttributeValues")).toInt(); }

    std::shared_ptr<dbtest::SqliteSink> sink_;
    Service<QuerySink>::ScopedOverride override_;
    DBIdProvider ids_;
};

TEST_F(DBAttributeValuesTest, AllTwentyTwoSetInAnEmptyCatalogueGiveIdsInListOrder)
{
    const MediaItem it = fullItem();
    ASSERT_EQ(it.property(MediaItemPropertyID::MPR_CameraMake).toString(), QStringLiteral("Make"));
    AttributeWriterOp op(ids_, {it});
    EXPECT_EQ(op.exec(), int(DBOp::Done));
    EXPECT_EQ(op.mediaCached, QStringLiteral("0,1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(op.editCached, QStringLiteral("11,12,13,14,15,16,17,18,19,20,21"));
    EXPECT_EQ(
        rows(QStringLiteral("SELECT group_concat(AttribId) FROM (SELECT AttribId FROM AttributeValues ORDER BY Id)")),
        QStringLiteral("12,13,14,15,16,17,18,19,20,21,22,4,5,6,7,8,9,10,11,1,2,3"));
    // Each value in its own column, typed; a float as a real, not as text.
    EXPECT_EQ(rows(QStringLiteral("SELECT typeof(StrValue), typeof(IntValue), typeof(FloatValue), "
                                  "abs(FloatValue - 2.8) < 1e-6 FROM AttributeValues WHERE AttribId = 19")),
              QStringLiteral("null|null|real|1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT typeof(IntValue), IntValue FROM AttributeValues WHERE AttribId = 18")),
              QStringLiteral("integer|200"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM MediaAttribs")), QStringLiteral("11"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM EditAttribs")), QStringLiteral("11"));
    EXPECT_FALSE(ids_.isAttributeValuePending(0));
    EXPECT_FALSE(ids_.isAttributeValuePending(21));
}

TEST_F(DBAttributeValuesTest, UnsetTextsAreNotRecordedNumbersAlwaysAre)
{
    MediaItem it = fullItem();
    it.setProperty(MediaItemPropertyID::MPR_Name, QVariant(QString()));
    it.setProperty(MediaItemPropertyID::MPR_Title, QVariant(QString()));
    it.setProperty(MediaItemPropertyID::MPR_Description, QVariant(QString()));
    it.setProperty(MediaItemPropertyID::MPR_StarRating, 0);
    it.setProperty(MediaItemPropertyID::MPR_PickFlag, 0);
    DBAttributeValues::NewRows newRows;
    QVariantList links;
    const QStringList cached = DBAttributeValues::editAttributesIdList(it, ids_, newRows, links);
    EXPECT_EQ(cached.size(), 8);
    EXPECT_EQ(links.size(), 8);
    EXPECT_EQ(newRows.values.value(1), QVariant(0)); // the rating of 0
    // An empty (set) text is a value like any other.
    it.setProperty(MediaItemPropertyID::MPR_Name, QStringLiteral(""));
    EXPECT_EQ(DBAttributeValues::editAttributesIdList(it, ids_, newRows, links).size(), 9);
}

TEST_F(DBAttributeValuesTest, SharedValuesGetOneIdAndOneRowEvenWithinOneGroup)
{
    MediaItem a = image(), b = image();
    a.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Canon"));
    b.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Canon"));
    b.setProperty(MediaItemPropertyID::MPR_ContactName, QStringLiteral("Canon")); // another attribute: its own id
    b.setProperty(MediaItemPropertyID::MPR_Title, QStringLiteral("canon ")); // case and blanks count
    AttributeWriterOp op(ids_, {a, b});
    EXPECT_EQ(op.exec(), int(DBOp::Done));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM AttributeValues WHERE StrValue = 'Canon'")),
              QStringLiteral("2"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(DISTINCT ValueId) FROM MediaAttribs M JOIN AttributeValues V ON "
                                  "V.Id = M.ValueId WHERE V.AttribId = 12")),
              QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM AttributeValues WHERE StrValue = 'canon '")),
              QStringLiteral("1"));

    // Committed: a later item links the known ids and writes no value row.
    const int before = valueRows();
    MediaItem c = image();
    c.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Canon"));
    DBAttributeValues::NewRows newRows;
    QVariantList links;
    DBAttributeValues::mediaAttributesIdList(c, ids_, newRows, links);
    EXPECT_FALSE(newRows.valueIds.contains(QVariant(ids_.attributeValueId(12, QStringLiteral("Canon")))));
    AttributeWriterOp later(ids_, {c});
    EXPECT_EQ(later.exec(), int(DBOp::Done));
    EXPECT_EQ(valueRows(), before);
}

TEST_F(DBAttributeValuesTest, PendingValueIsWrittenByALaterItemWhenItsFirstQueryFailed)
{
    MediaItem a = image(), b = image();
    a.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Leica"));
    b.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Leica"));
    {
        AttributeWriterOp op(ids_, {a});
        op.breakLists = true; // unequal lists fail the query
        EXPECT_EQ(op.exec(), int(DBOp::Failed));
    }
    const qint64 id = ids_.attributeValueId(12, QStringLiteral("Leica"));
    EXPECT_TRUE(ids_.isAttributeValuePending(id));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM MediaAttribs")), QStringLiteral("0"));
    AttributeWriterOp op(ids_, {b});
    EXPECT_EQ(op.exec(), int(DBOp::Done));
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, StrValue FROM AttributeValues WHERE AttribId = 12")),
              QStringLiteral("%1|Leica").arg(id));
    EXPECT_FALSE(ids_.isAttributeValuePending(id));
}

TEST_F(DBAttributeValuesTest, NonFiniteFloatsAreNotRecordedAndMinusZeroIsZero)
{
    MediaItem a = image(), b = image(), c = image();
    a.setProperty(MediaItemPropertyID::MPR_FocalLength, std::numeric_limits<float>::quiet_NaN());
    b.setProperty(MediaItemPropertyID::MPR_FocalLength, std::numeric_limits<float>::quiet_NaN());
    a.setProperty(MediaItemPropertyID::MPR_FStop, -0.0f);
    b.setProperty(MediaItemPropertyID::MPR_FStop, 0.0f);
    c.setProperty(MediaItemPropertyID::MPR_35mmFocalLength, std::numeric_limits<float>::max());
    AttributeWriterOp op(ids_, {a, b, c});
    EXPECT_EQ(op.exec(), int(DBOp::Done));
    // Only c's unset focal length (recorded as 0): the two NaNs add no row and no link.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM AttributeValues WHERE AttribId = 16")), QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM MediaAttribs M JOIN AttributeValues V ON V.Id = M.ValueId "
                                  "WHERE V.AttribId = 16")),
              QStringLiteral("1"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM AttributeValues WHERE AttribId = 19")), QStringLiteral("1"));
    // The largest float survives the round trip as a float.
    DBIdProvider reloaded;
    reloaded.setOwnerThread(QThread::currentThread());
    ASSERT_TRUE(reloaded.loadAttributeValues(sink_->db()));
    EXPECT_EQ(reloaded.attributeValueId(15, std::numeric_limits<float>::max()),
              ids_.attributeValueId(15, std::numeric_limits<float>::max()));
    EXPECT_EQ(reloaded.attributeValueId(19, -0.0f), ids_.attributeValueId(19, 0.0f));
    EXPECT_EQ(reloaded.nextValueId(), ids_.nextValueId());
}

TEST_F(DBAttributeValuesTest, ASecondIdForOneValueStillFails)
{
    // The value index is the last guard: a row that repeats a stored value under a new id
    // fails its query.
    sink_->exec(QStringLiteral("INSERT INTO AttributeValues (Id, AttribId, StrValue) VALUES (500, 12, 'Canon')"));
    MediaItem a = image();
    a.setProperty(MediaItemPropertyID::MPR_CameraMake, QStringLiteral("Canon"));
    AttributeWriterOp op(ids_, {a}); // the provider was not loaded: it hands out id 0
    EXPECT_EQ(op.exec(), int(DBOp::Failed));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM AttributeValues")), QStringLiteral("1"));
}

} // namespace
