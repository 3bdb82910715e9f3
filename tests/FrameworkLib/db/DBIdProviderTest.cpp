#include "FrameworkLib/db/DBIdProvider.h"

#include "DBTestSupport.h"
#include "FrameworkLib/mediaitems/MediaItemEdit.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dbtest::CapturedLog;

namespace {

// Attribute ids by type, from the catalogue's attribute table.
const qint64 kMake = 12; // text
const qint64 kIso = 18; // integer
const qint64 kFocalLength = 16; // float

// An in-memory pair of catalogue files with just the tables the provider reads.
class IdTables
{
public:
    IdTables()
    {
        static int serial = 0;
        const QString base = QStringLiteral("idprovider_test_%1_").arg(++serial);
        for (auto* db : {&main_, &extra_}) {
            *db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), base + (db == &main_ ? "main" : "extra"));
            db->setDatabaseName(QStringLiteral(":memory:"));
            db->open();
        }
        exec(main_,
             "CREATE TABLE AttributeValues (Id integer PRIMARY KEY, AttribId integer, StrValue TEXT, IntValue "
             "INTEGER, FloatValue REAL)");
        exec(main_, "CREATE TABLE IdCounters (Id integer PRIMARY KEY, NextValueId integer)");
        exec(main_, "INSERT INTO IdCounters VALUES (1, 0)");
        exec(main_, "CREATE TABLE VirtualPathEdits (EditId text, VirtualPathId integer, SeqNo integer)");
        exec(extra_, "CREATE TABLE VirtualPaths (Id integer PRIMARY KEY, Path text)");
        exec(extra_, "CREATE TABLE IdCounters (Id integer PRIMARY KEY, NextPathId integer)");
        exec(extra_, "INSERT INTO IdCounters VALUES (1, 0)");
    }
    ~IdTables()
    {
        const QString names[] = {main_.connectionName(), extra_.connectionName()};
        main_ = QSqlDatabase();
        extra_ = QSqlDatabase();
        for (const QString& name : names)
            QSqlDatabase::removeDatabase(name);
    }
    void exec(QSqlDatabase& db, const char* sql)
    {
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QString::fromUtf8(sql))) << sql << ": " << query.lastError().text().toStdString();
    }
    QSqlDatabase main_;
    QSqlDatabase extra_;
};

TEST(DBIdProvider, FreshProviderKnowsNothingAndStartsAtZero)
{
    DBIdProvider ids;
    EXPECT_EQ(ids.attributeValueId(kMake, QStringLiteral("Canon")), -1);
    EXPECT_EQ(ids.virtualPathId(VirtualPath::parse(QStringLiteral("keyw:/a/"))), -1);
    EXPECT_EQ(ids.attributeValue(3).first, -1);
    EXPECT_EQ(ids.attributeValue(3).second, QVariant(QString()));
    EXPECT_EQ(ids.addAttributeValue(kMake, QStringLiteral("Canon")), 0);
    EXPECT_EQ(ids.addVirtualPath(VirtualPath::parse(QStringLiteral("keyw:/a/"))), 0);
    EXPECT_EQ(ids.attributeValueId(kMake, QStringLiteral("Canon")), 0);
}

TEST(DBIdProvider, LoadingTakesEveryRowInItsAttributesTypeAndRaisesTheCounters)
{
    IdTables tables;
    tables.exec(tables.main_,
                "INSERT INTO AttributeValues VALUES (41, 12, 'Canon', NULL, NULL), (3, 18, NULL, 400, NULL),"
                " (7, 12, 'Nikon', NULL, NULL), (9, 12, 'Nikon', NULL, NULL), (5, 12, 'Sony', 5, NULL),"
                " (6, 16, NULL, NULL, 35.5), (10, 0, 'x', NULL, NULL), (11, 23, 'y', NULL, NULL),"
                " (12, 18, NULL, NULL, NULL)");
    CapturedLog log;
    DBIdProvider ids(tables.main_, tables.extra_, true);
    EXPECT_EQ(ids.nextValueId(), 42); // largest 41, whatever the order
    EXPECT_EQ(ids.attributeValueId(kMake, QStringLiteral("Canon")), 41);
    EXPECT_EQ(ids.attributeValueId(kIso, 400), 3);
    EXPECT_EQ(ids.attributeValueId(kIso, QStringLiteral("400")), 3);
    // Repeated rows: the value names the row read last; both ids name the value.
    EXPECT_EQ(ids.attributeValueId(kMake, QStringLiteral("Nikon")), 9);
    EXPECT_EQ(ids.attributeValue(7), qMakePair(kMake, QVariant(QStringLiteral("Nikon"))));
    EXPECT_EQ(ids.attributeValue(9), qMakePair(kMake, QVariant(QStringLiteral("Nikon"))));
    // Text over the integer; a float-only row as a float, found by a double too.
    EXPECT_EQ(ids.attributeValue(5).second, QVariant(QStringLiteral("Sony")));
    EXPECT_EQ(int(ids.attributeValue(6).second.type()), int(QMetaType::Float));
    EXPECT_EQ(ids.attributeValueId(kFocalLength, 35.5), 6);
    EXPECT_EQ(ids.attributeValueId(kFocalLength, 35.5f), 6);
    // Attributes 0 and 23 do not exist; a row without a value holds nothing.
    EXPECT_EQ(ids.attributeValue(10).first, -1);
    EXPECT_EQ(ids.attributeValue(11).first, -1);
    EXPECT_EQ(ids.attributeValue(12).first, -1);
    EXPECT_EQ(log.count("3 attribute value rows name no known attribute or hold no value"), 1);
}

TEST(DBIdProvider, NextIdsPassTheCounterRowsAndTheLinkedPathIds)
{
    struct Case
    {
        const char* setup;
        bool onMain;
        qint64 nextValue;
        qint64 nextPath;
    };
    const Case cases[] = {
        {"UPDATE IdCounters SET NextValueId = 100", true, 100, 0},
        {"INSERT INTO AttributeValues VALUES (150, 12, 'a', NULL, NULL)", true, 151, 0},
        {"UPDATE IdCounters SET NextPathId = 60", false, 0, 60},
        {"INSERT INTO VirtualPaths VALUES (70, 'keyw:/k/')", false, 0, 71},
        {"INSERT INTO VirtualPathEdits VALUES ('{x}', 90, 0)", true, 0, 91},
    };
    for (const Case& c : cases) {
        IdTables tables;
        tables.exec(c.onMain ? tables.main_ : tables.extra_, c.setup);
        DBIdProvider ids(tables.main_, tables.extra_, true);
        EXPECT_EQ(ids.nextValueId(), c.nextValue) << c.setup;
        EXPECT_EQ(ids.nextPathId(), c.nextPath) << c.setup;
        // A reload never lowers a counter.
        ids.addVirtualPath(VirtualPath::parse(QStringLiteral("keyw:/new/")));
        const qint64 before = ids.nextPathId();
        ids.loadVirtualPaths(tables.extra_, &tables.main_);
        EXPECT_EQ(ids.nextPathId(), before) << c.setup;
    }
}

TEST(DBIdProvider, ValuesThatCannotBeStoredAreRefusedAndTheLastIdIsHandedOutOnce)
{
    DBIdProvider ids;
    CapturedLog log;
    EXPECT_EQ(ids.addAttributeValue(kFocalLength, std::nan("")), -1);
    EXPECT_EQ(ids.addAttributeValue(kFocalLength, std::numeric_limits<double>::infinity()), -1);
    EXPECT_EQ(ids.addAttributeValue(23, QStringLiteral("x")), -1);
    EXPECT_EQ(ids.addAttributeValue(kMake, QVariant()), -1);
    EXPECT_EQ(ids.nextValueId(), 0);
    // -0 is stored as 0 by SQLite: one key for both.
    const qint64 zero = ids.addAttributeValue(kFocalLength, -0.0);
    EXPECT_EQ(ids.attributeValueId(kFocalLength, 0.0), zero);

    IdTables tables;
    tables.exec(tables.main_, "INSERT INTO AttributeValues VALUES (9223372036854775806, 12, 'a', NULL, NULL)");
    DBIdProvider last(tables.main_, tables.extra_, true);
    EXPECT_EQ(last.addAttributeValue(kMake, QStringLiteral("b")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(last.addAttributeValue(kMake, QStringLiteral("c")), -1);
    EXPECT_EQ(last.attributeValueId(kMake, QStringLiteral("c")), -1);
    EXPECT_GE(log.count("ids reached their end"), 1);
}

TEST(DBIdProvider, ReleasedPathKeepsItsIdTakenAndCopiesShareTheTables)
{
    DBIdProvider ids;
    DBIdProvider copy = ids;
    const VirtualPath path = VirtualPath::parse(QStringLiteral("keyw:/Birds/Kite/"));
    const qint64 id = copy.addVirtualPath(path);
    EXPECT_EQ(ids.virtualPathId(path), id); // seen through the other handle at once
    EXPECT_TRUE(ids.sharesWith(copy));
    EXPECT_EQ(ids.releaseVirtualPath(path), id);
    EXPECT_EQ(ids.releaseVirtualPath(path), -1);
    EXPECT_EQ(copy.virtualPathId(path), -1);
    EXPECT_TRUE(copy.containsVirtualPathId(id));
    EXPECT_TRUE(copy.virtualPath(id).isEmpty());
    EXPECT_GT(ids.addVirtualPath(path), id);
}

TEST(DBIdProvider, ItemRegistryReplacesByIdAndMasterRecordsAreShared)
{
    DBIdProvider ids;
    const QUuid id = QUuid::createUuid();
    EXPECT_TRUE(ids.findItem(id).isNull());
    const MediaItem first(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, id, QStringLiteral("/p/"),
                                                            QStringLiteral("a.jpg")));
    const MediaItem second(std::make_shared<MediaItem::Data>(MediaItem::ImageItemType, id, QStringLiteral("/p/"),
                                                             QStringLiteral("a.jpg")));
    ids.registerItem(first);
    EXPECT_EQ(ids.findItem(id).data(), first.data());
    ids.registerItem(second);
    EXPECT_EQ(ids.findItem(id).data(), second.data());
    ids.withItemsLocked([&] { EXPECT_EQ(ids.registeredItemLocked(id).data(), second.data()); });

    const QUuid master = QUuid::createUuid();
    const auto record = ids.masterRecord(master);
    EXPECT_EQ(record->masterId, master);
    EXPECT_EQ(DBIdProvider(ids).masterRecord(master), record);
}

} // namespace
