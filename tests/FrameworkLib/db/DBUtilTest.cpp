#include "FrameworkLib/db/DBUtil.h"

#include "DBTestSupport.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/FtsTokenizers.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

const QString kSpecial = QStringLiteral("!@$%^&()-+={}[];:'|\\?/`~.,<>");

// The catalogue's search table, in memory, with the catalogue's tokenizer.
class SearchTable
{
public:
    SearchTable()
    {
        static int serial = 0;
        name_ = QStringLiteral("dbutil_test_%1").arg(++serial);
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(db_.open());
        EXPECT_TRUE(registerTokenizer(db_, FtsTokenizers::Synonym));
        QSqlQuery create(db_);
        EXPECT_TRUE(create.exec(dbtest::editsSearchStatement())) << create.lastError().text().toStdString();
    }
    ~SearchTable()
    {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    void add(const QString& attributes)
    {
        QSqlQuery insert(db_);
        insert.prepare(QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) "
                                      "VALUES ('x', '', '', ?, '')"));
        insert.addBindValue(attributes);
        EXPECT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
    }
    // The rows the MATCH text finds, -1 when the query fails.
    int count(const QString& match)
    {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH ?"));
        query.addBindValue(match);
        if (!query.exec() || !query.next())
            return -1;
        return query.value(0).toInt();
    }

private:
    QString name_;
    QSqlDatabase db_;
};

QSqlRecord record(const QVariantList& values)
{
    QSqlRecord r;
    for (int i = 0; i < values.size(); ++i) {
        QSqlField field(QStringLiteral("c%1").arg(i), values[i].type());
        field.setValue(values[i]);
        r.append(field);
    }
    return r;
}

TEST(DBUtil, EverySpecialCharacterNeedsQuotesAndOnlyTheBuiltTextRuns)
{
    ASSERT_EQ(kSpecial.size(), 28);
    EXPECT_FALSE(DBUtil::requireQuotes(QStringLiteral("abcd")));
    SearchTable table;
    for (const QChar c : kSpecial) {
        EXPECT_TRUE(DBUtil::requireQuotes(QStringLiteral("ab") + c + QStringLiteral("cd"))) << QString(c).toStdString();
        EXPECT_EQ(table.count(QString(c)), -1) << "bare " << QString(c).toStdString();
        EXPECT_GE(table.count(DBUtil::ftsMatchString({QString(c)}, 0)), 0) << "built " << QString(c).toStdString();
    }
}

TEST(DBUtil, MatchTextsAreQuotedAndFindTheirRows)
{
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("lake"), QStringLiteral("tree")}, 0),
              QStringLiteral("\"lake\"* \"tree\"*"));
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("a.b")}, 0), QStringLiteral("\"a.b\"*"));
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("lake")}, 1), QStringLiteral("\"_lake_\""));
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("o'brien")}, 0), QStringLiteral("\"o'brien\"*"));
    EXPECT_EQ(DBUtil::ftsMatchString({QStringLiteral("say\"hi")}, 0), QStringLiteral("\"say\"\"hi\"*"));
    EXPECT_EQ(DBUtil::ftsMatchString({QString(), QStringLiteral("x")}, 0), QStringLiteral("\"x\"*"));
    EXPECT_EQ(DBUtil::ftsMatchString({}, 0), QString());

    SearchTable table;
    struct Case
    {
        QString row;
        QStringList terms;
        int mode;
    };
    const Case cases[] = {
        {QStringLiteral("lake tree"), {QStringLiteral("lake"), QStringLiteral("tree")}, 0},
        {QStringLiteral("lakeside"), {QStringLiteral("lake")}, 0},
        {QStringLiteral("a.b"), {QStringLiteral("a.b")}, 0},
        {QStringLiteral("o'brien"), {QStringLiteral("o'brien")}, 0},
        {QStringLiteral("say\"hi"), {QStringLiteral("say\"hi")}, 0},
        {QStringLiteral("AND"), {QStringLiteral("AND")}, 0},
        {QStringLiteral("OR"), {QStringLiteral("OR")}, 0},
        {QStringLiteral("a#b"), {QStringLiteral("a#b")}, 0},
        {QString::fromUtf8("Zürich"), {QString::fromUtf8("Zürich")}, 0},
        {QStringLiteral("pond"), {QStringLiteral("pond")}, 1},
    };
    for (const Case& c : cases)
        table.add(c.row);
    for (const Case& c : cases) {
        const QString match = DBUtil::ftsMatchString(c.terms, c.mode);
        EXPECT_GE(table.count(match), 1) << match.toStdString();
    }
    // FTS5 stops reading at a NUL: one inside a term must not leave its string open.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    EXPECT_EQ(table.count(DBUtil::ftsMatchString({withNul, QString(QChar(0))}, 0)), 0);
    // Whole-token search does not take a longer word.
    EXPECT_EQ(table.count(DBUtil::ftsMatchString({QStringLiteral("lakes")}, 1)), 0);
}

TEST(DBUtil, MediaFileRowsOfSixColumns)
{
    const QVariantList row = {QStringLiteral("IMG_1.JPG"),
                              QStringLiteral("/p/a"),
                              3,
                              QStringLiteral("2021-03-04T05:06:07.000Z"),
                              QVariant(QVariant::String),
                              qint64(1234)};
    const MediaFile file = DBUtil::mediaFileFromRecord(record(row));
    EXPECT_EQ(file.filePath().filePath(), QStringLiteral("/p/a/IMG_1.JPG"));
    EXPECT_EQ(file.info().suffix, QStringLiteral(".JPG"));
    EXPECT_EQ(file.info().fileType, 3);
    EXPECT_EQ(file.lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_FALSE(file.sidecarLastModified().isValid());
    EXPECT_EQ(file.info().fileSize, 1234);

    QVariantList slashed = row;
    slashed[0] = QStringLiteral("noext");
    slashed[1] = QStringLiteral("/p/b/");
    const MediaFile other = DBUtil::mediaFileFromRecord(record(slashed));
    EXPECT_EQ(other.filePath().folder, QStringLiteral("/p/b/"));
    EXPECT_EQ(other.info().suffix, QString());

    for (int width : {5, 7}) {
        QVariantList wrong = row;
        if (width == 5)
            wrong.removeLast();
        else
            wrong.append(1);
        const MediaFile empty = DBUtil::mediaFileFromRecord(record(wrong));
        EXPECT_TRUE(empty.filePath().fileName.isEmpty()) << width;
        EXPECT_EQ(empty.info().fileSize, -1) << width;
    }
}

TEST(DBUtil, CachedListsAndVirtualPathIds)
{
    DBIdProvider ids;
    const qint64 make = ids.addAttributeValue(12, QStringLiteral("Canon")); // 0
    ids.addAttributeValue(13, QStringLiteral("unused")); // 1
    ids.addAttributeValue(13, QStringLiteral("unused too")); // 2
    const qint64 iso = ids.addAttributeValue(18, 400); // 3
    ASSERT_EQ(make, 0);
    ASSERT_EQ(iso, 3);
    ImageMediaItem item(QUuid::createUuid(), QStringLiteral("/p/"), QStringLiteral("a.jpg"));
    DBUtil::applyCachedAttributes(ids, QStringLiteral("3,,x,0,99"), item);
    EXPECT_EQ(item.property(MediaItemPropertyID::MPR_ISO).toInt(), 400);
    EXPECT_EQ(item.property(MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + 12)),
              QVariant(QStringLiteral("Canon")));

    const VirtualPath known = VirtualPath(QStringLiteral("kywd:||Birds|"));
    const VirtualPath fresh = VirtualPath(QStringLiteral("kywd:||Trees|"));
    ASSERT_TRUE(known.isValid() && fresh.isValid());
    const qint64 knownId = ids.addVirtualPath(known);
    VirtualPaths paths;
    paths.insert(known);
    paths.insert(fresh);
    item.setProperty(MediaItemPropertyID::MPR_VirtualPaths, QVariant::fromValue(paths));
    QList<qint64> newIds;
    QList<VirtualPath> newPaths;
    DBUtil::assignVirtualPathIds({item}, ids, newIds, newPaths);
    ASSERT_EQ(newIds.size(), 1);
    EXPECT_EQ(newPaths, QList<VirtualPath>{fresh});
    EXPECT_EQ(ids.virtualPathId(fresh), newIds.first());

    QVariantList idValues;
    const QString cached = DBUtil::cachedVirtualPathsString(item, ids, &idValues);
    QStringList parts = cached.split(QLatin1Char(','));
    parts.sort();
    QStringList expected{QString::number(knownId), QString::number(newIds.first())};
    expected.sort();
    EXPECT_EQ(parts, expected);
    EXPECT_EQ(idValues.size(), 2);

    const VirtualPath unknown = VirtualPath(QStringLiteral("kywd:||None|"));
    EXPECT_EQ(DBUtil::releaseVirtualPathIds(ids, {unknown, known}), QList<qint64>{knownId});
    EXPECT_EQ(ids.virtualPathId(known), -1);
    EXPECT_TRUE(DBUtil::releaseVirtualPathIds(ids, {unknown}).isEmpty());
}

// A loader row: the folder column to skip, then the 27 item columns.
QVariantList itemRow(const QUuid& id, const QUuid& master)
{
    return {QStringLiteral("/skipped/"),
            id.toString(),
            QStringLiteral("IMG_2.CR2"),
            1,
            QStringLiteral("2021-03-04T05:06:07.000Z"),
            QUuid::createUuid().toString(),
            QVariant(QVariant::String),
            qint64(25000000),
            QStringLiteral("2020-01-02T03:04:05.000Z"),
            0.3127,
            0.329,
            2.5,
            7.25,
            0,
            master.toString(),
            QVariant(QVariant::String),
            0,
            QVariant(QVariant::String),
            QStringLiteral("2022-05-06T07:08:09.000Z"),
            QString(),
            QByteArray(),
            6000,
            4000,
            5000,
            3000,
            QStringLiteral("0"),
            QStringLiteral("1,,x,57"),
            QStringLiteral("0,9,y")};
}

TEST(DBUtil, ItemRowsBecomeRegisteredImageItemsOnce)
{
    DBIdProvider ids;
    ids.addAttributeValue(12, QStringLiteral("Canon")); // 0: media attribute
    ids.addAttributeValue(12, QStringLiteral("Nikon")); // 1: edit attribute, same attribute
    const VirtualPath path(QStringLiteral("kywd:||Birds|"));
    ASSERT_EQ(ids.addVirtualPath(path), 0);
    const QUuid id = QUuid::createUuid();
    const QUuid master = QUuid::createUuid();

    const MediaItem item = DBUtil::mediaItemFromRecord(ids, QStringLiteral("/p/a"), record(itemRow(id, master)), 1);
    ASSERT_FALSE(item.isNull());
    ASSERT_TRUE(ImageMediaItem::imageData(item));
    EXPECT_EQ(item.id(), id);
    EXPECT_EQ(item.masterId(), master);
    EXPECT_EQ(item.masterRecord(), ids.masterRecord(master));
    EXPECT_EQ(item.mediaFile().filePath().filePath(), QStringLiteral("/p/a/IMG_2.CR2"));
    EXPECT_EQ(item.mediaFile().info().suffix, QStringLiteral(".CR2"));
    EXPECT_EQ(item.mediaFile().lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    const ImageMediaItem image(item);
    EXPECT_EQ(image.captureTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(image.captureTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(image.uncroppedDimensions(), QSize(6000, 4000));
    EXPECT_EQ(image.dimensions(), QSize(5000, 3000));
    EXPECT_DOUBLE_EQ(image.whiteXY().x, 0.3127);
    EXPECT_EQ(item.property(MediaItemPropertyID(quint32(MediaItemPropertyID::MPR_DatabaseAttributesBase) + 12)),
              QVariant(QStringLiteral("Nikon")));
    EXPECT_EQ(item.virtualPaths().toSet(), VirtualPathSet{path});
    EXPECT_TRUE(ids.findItem(id).sameData(item));

    // A second row for the same id changes nothing and gives the loaded item.
    QVariantList other = itemRow(id, master);
    other[2] = QStringLiteral("renamed.jpg");
    const MediaItem again = DBUtil::mediaItemFromRecord(ids, QStringLiteral("/q/"), record(other), 1);
    EXPECT_TRUE(again.sameData(item));
    EXPECT_EQ(again.mediaFile().filePath().fileName, QStringLiteral("IMG_2.CR2"));

    // A missing half of the white point leaves none; a null id or a short row gives nothing.
    for (int missing : {9, 10}) {
        QVariantList row = itemRow(QUuid::createUuid(), QUuid::createUuid());
        row[missing] = QVariant(QVariant::Double);
        const MediaItem noWhite = DBUtil::mediaItemFromRecord(ids, QStringLiteral("/p/"), record(row), 1);
        ASSERT_TRUE(ImageMediaItem::imageData(noWhite));
        EXPECT_EQ(ImageMediaItem::imageData(noWhite)->payload.whitePoint.state, 0) << missing;
    }
    QVariantList nullId = itemRow(QUuid(), master);
    EXPECT_TRUE(DBUtil::mediaItemFromRecord(ids, QStringLiteral("/p/"), record(nullId), 1).isNull());
    EXPECT_TRUE(DBUtil::mediaItemFromRecord(ids, QStringLiteral("/p/"), record(itemRow(id, master)), 0).isNull());
}

} // namespace
