// CatalogueBench "attribs": N synthetic image items through one DBOpMultiUpdate that
// writes what adding an item writes of its attributes and search texts: the pending
// AttributeValues rows, the media and edit links, and the item's full-text row. The group
// goes through the catalogue writer (pieces of 50, WAL, synchronous=FULL), timed from
// building the operation to its done, median of 3 fresh files; prints items/s. It also
// writes attribs.sql, the same statements, values and transactions for the sqlite3 shell
// with the tokenizer extension; CatalogueAttribsBench.sh runs it beside.
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBAttributeValues.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpMultiUpdate.h"
#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/SearchWords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using P = MediaItemPropertyID;

// The catalogue's value and link tables and its full-text table; the links without
// their parents' foreign keys, since no media or edit rows are written here.
const char* const kSchema[] = {
    "CREATE TABLE AttributeValues (Id integer NOT NULL PRIMARY KEY, AttribId integer NOT NULL, StrValue TEXT, "
    "IntValue INTEGER, FloatValue REAL) WITHOUT ROWID",
    "CREATE UNIQUE INDEX AttributeValues_StrValueUniqueIdx ON AttributeValues (AttribId, StrValue) WHERE StrValue "
    "IS NOT NULL",
    "CREATE UNIQUE INDEX AttributeValues_IntValueUniqueIdx ON AttributeValues (AttribId, IntValue) WHERE IntValue "
    "IS NOT NULL",
    "CREATE UNIQUE INDEX AttributeValues_FloatValueUniqueIdx ON AttributeValues (AttribId, FloatValue) WHERE "
    "FloatValue IS NOT NULL",
    "CREATE TABLE MediaAttribs (MediaId integer NOT NULL, ValueId integer NOT NULL, PRIMARY KEY (MediaId, ValueId)) "
    "WITHOUT ROWID",
    "CREATE TABLE EditAttribs (EditId text NOT NULL, ValueId integer NOT NULL, PRIMARY KEY (EditId, ValueId)) "
    "WITHOUT ROWID",
    "CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, Attributes, VirtualPaths, "
    "prefix='1 3', tokenize=\"synonym tokenchars '!@\xC2\xA3$%^&()_-+={}[];:''|\\?/`~.,<>'\")",
};

const QString kSearchInsert = QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, "
                                             "VirtualPaths) VALUES (:editid, :searchpath, :searchfilename, "
                                             ":attributes, :searchvirtualpaths)");

std::vector<MediaItem> makeItems(int count)
{
    static const char* const makes[] = {"Canon", "Nikon", "Sony", "Fujifilm", "Olympus", "Panasonic", "Leica"};
    static const char* const models[] = {"EOS-5D-Mark-IV", "D850", "ILCE-7RM3", "X-T3", "E-M1", "GH5", "M10", "Z6"};
    static const char* const lenses[] = {"EF24-70mm", "AF-S-70-200mm", "FE-85mm", "XF35mm", "12-40mm", "Summicron-50"};
    static const char* const labels[] = {"", "red", "green", "blue", "yellow", "purple"};
    static const char* const folders[] = {"/home/anna/Pictures/Trip 2016/", "/home/anna/Desktop/To sort/",
                                          "/media/anna/EOS_DIGITAL/DCIM/", "/srv/photos/Archive/"};
    std::mt19937 rng(80);
    std::vector<MediaItem> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const unsigned r = rng();
        MediaItem it = ImageMediaItem(QUuid(uint(i + 1), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0),
                                      QString::fromLatin1(folders[r % 4]),
                                      QStringLiteral("IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0')));
        it.setProperty(P::MPR_CameraMake, QString::fromLatin1(makes[r % 7]));
        it.setProperty(P::MPR_CameraModel, QString::fromLatin1(models[(r >> 3) % 8]));
        it.setProperty(P::MPR_LensName, QString::fromLatin1(lenses[(r >> 6) % 6]));
        it.setProperty(P::MPR_35mmFocalLength, float(24 + (r >> 9) % 177));
        it.setProperty(P::MPR_FocalLength, float(12 + (r >> 9) % 177) / 1.5f);
        it.setProperty(P::MPR_ExposureTime, QStringLiteral("1/%1 s").arg(1 << ((r >> 12) % 12)));
        it.setProperty(P::MPR_ISO, 100 << ((r >> 16) % 7));
        it.setProperty(P::MPR_FStop, 1.4f * float(1 + (r >> 19) % 10));
        it.setProperty(P::MPR_CameraSerial, QStringLiteral("0%1").arg(1000 + (r >> 22) % 40));
        it.setProperty(P::MPR_Flash, int((r >> 27) % 2) * 16);
        it.setProperty(P::MPR_StarRating, int((r >> 28) % 6));
        it.setProperty(P::MPR_PickFlag, int((r >> 30) % 2));
        it.setProperty(P::MPR_ColorLabel, QString::fromLatin1(labels[(r >> 4) % 6]));
        it.setProperty(P::MPR_CopyrightString, QStringLiteral("@anna"));
        it.setProperty(P::MPR_ContactName, QStringLiteral("Anna Example"));
        it.setProperty(P::MPR_Title, QStringLiteral("Shot %1").arg(i)); // a new value per item
        it.setProperty(P::MPR_EditedCaptureTime,
                       QDateTime(QDate(2016, 1 + int(r % 12), 1 + int((r >> 8) % 28)), QTime(12, 0), Qt::UTC));
        items.push_back(it);
    }
    return items;
}

// The values of one item's query: value rows, links and the four search texts.
QHash<QString, QVariant> valuesOf(const MediaItem& item, DBIdProvider& ids)
{
    DBAttributeValues::NewRows rows;
    QVariantList mediaLinks, editLinks;
    DBAttributeValues::mediaAttributesIdList(item, ids, rows, mediaLinks);
    DBAttributeValues::editAttributesIdList(item, ids, rows, editLinks);
    auto text = [](const QStringList& words) { return words.isEmpty() ? QString() : words.join(QLatin1Char(' ')); };
    return {{QStringLiteral(":attribvalueid"), rows.valueIds},
            {QStringLiteral(":attribid"), rows.attributeIds},
            {QStringLiteral(":attribvalue"), rows.values},
            {QStringLiteral(":mediavalueid"), mediaLinks},
            {QStringLiteral(":editvalueid"), editLinks},
            {QStringLiteral(":mediaid"), qint64(item.id().data1)},
            {QStringLiteral(":editid"), item.id().toString()},
            {QStringLiteral(":searchpath"),
             text(DBSearchTokenizer::tokenizePath(item.property(P::MPR_Path).value<FolderString>()))},
            {QStringLiteral(":searchfilename"),
             text(DBSearchTokenizer::tokenizeFileName(item.property(P::MPR_FileName).value<FileNameString>()))},
            {QStringLiteral(":attributes"), text(DBUtil::searchAttributesStringList(item))},
            {QStringLiteral(":searchvirtualpaths"), QString()}};
}

class AttribsOp : public DBOpMultiUpdate
{
public:
    using DBOpMultiUpdate::DBOpMultiUpdate;

protected:
    QStringList queryStatements() const override
    {
        static const QStringList statements{DBAttributeValues::kInsertStrValue,   DBAttributeValues::kInsertIntValue,
                                            DBAttributeValues::kInsertFloatValue, DBAttributeValues::kInsertMediaLink,
                                            DBAttributeValues::kInsertEditLink,   kSearchInsert};
        return statements;
    }
    DBQuery::Logic queryLogic() const override
    {
        return [](BasicQueryGroup& group, int, QHash<QString, QVariant>& values) {
            const int row = DBAttributeValues::nextValueRowStatement(values, 0, 1, 2);
            if (row == -2)
                return -1;
            if (row >= 0) {
                DBAttributeValues::bindAndTakeValueRow(group.queries[row], values);
                return row;
            }
            if (DBAttributeValues::bindAndTakeFront(group.queries[3], values, QStringLiteral(":mediavalueid"))) {
                group.queries[3].bindValue(QStringLiteral(":mediaid"), values.value(QStringLiteral(":mediaid")));
                return 3;
            }
            if (DBAttributeValues::bindAndTakeFront(group.queries[4], values, QStringLiteral(":editvalueid"))) {
                group.queries[4].bindValue(QStringLiteral(":editid"), values.value(QStringLiteral(":editid")));
                return 4;
            }
            if (values.contains(QStringLiteral(":searchpath"))) {
                bindValues(group.queries[5], values);
                values.remove(QStringLiteral(":searchpath"));
                return 5;
            }
            return int(group.queries.size());
        };
    }
    QHash<QString, QVariant> queryValues(const MediaItem& item) override { return valuesOf(item, idProvider()); }
};

class WriterSink : public QuerySink
{
public:
    explicit WriterSink(DBWriter* writer) : writer_(writer) {}
    void execQueryGroup(const QueryGroup& group) override { writer_->enqueue(group); }
    void execQuery(const DBQuery& query) override { writer_->enqueue(QueryGroup(query, {}, 50, QUuid())); }

private:
    DBWriter* writer_;
};

QString literal(const QVariant& v)
{
    if (!v.isValid() || v.isNull() || (v.type() == QVariant::String && v.toString().isNull()))
        return QStringLiteral("NULL");
    switch (int(v.type())) {
    case QMetaType::QString:
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    default: return v.toString();
    }
}

// The same statements with their values spelled out, 50 items per transaction.
bool writeScript(const QString& path, const std::vector<MediaItem>& items)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&file);
    s.setCodec("UTF-8");
    s << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n";
    for (const char* statement : kSchema)
        s << statement << ";\n";
    DBIdProvider ids;
    ids.setOwnerThread(QThread::currentThread());
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 50 == 0)
            s << "BEGIN;\n";
        QHash<QString, QVariant> v = valuesOf(items[i], ids);
        const QVariantList valueIds = v.value(QStringLiteral(":attribvalueid")).toList();
        const QVariantList attributeIds = v.value(QStringLiteral(":attribid")).toList();
        const QVariantList values = v.value(QStringLiteral(":attribvalue")).toList();
        QList<qint64> written;
        for (int k = 0; k < valueIds.size(); ++k) {
            const QVariant& value = values[k];
            const char* column = value.type() == QVariant::String ? "StrValue"
                : value.type() == QVariant::Double                ? "FloatValue"
                                                                  : "IntValue";
            s << "INSERT INTO AttributeValues (Id, AttribId, " << column << ") VALUES (" << literal(valueIds[k]) << ", "
              << literal(attributeIds[k]) << ", " << literal(value) << ") ON CONFLICT(Id) DO NOTHING;\n";
            written << valueIds[k].toLongLong();
        }
        // The bench's writes all commit: the rows are settled as the operation settles them.
        ids.settleAttributeValues(written);
        for (const QVariant& id : v.value(QStringLiteral(":mediavalueid")).toList())
            s << "INSERT INTO MediaAttribs (MediaId, ValueId) VALUES (" << literal(v.value(QStringLiteral(":mediaid")))
              << ", " << literal(id) << ");\n";
        for (const QVariant& id : v.value(QStringLiteral(":editvalueid")).toList())
            s << "INSERT INTO EditAttribs (EditId, ValueId) VALUES (" << literal(v.value(QStringLiteral(":editid")))
              << ", " << literal(id) << ");\n";
        s << "INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) VALUES ("
          << literal(v.value(QStringLiteral(":editid"))) << ", " << literal(v.value(QStringLiteral(":searchpath")))
          << ", " << literal(v.value(QStringLiteral(":searchfilename"))) << ", "
          << literal(v.value(QStringLiteral(":attributes"))) << ", NULL);\n";
        if (i % 50 == 49 || i + 1 == items.size())
            s << "COMMIT;\n";
    }
    return s.status() == QTextStream::Ok;
}

// One run on a fresh file: milliseconds from building the operation to its end, or -1.
double runOnce(const QString& file, const std::vector<MediaItem>& items, int* rowsOut)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    DBOperationParams params = DBOperationParams::defaults();
    params.foreign_keys = false;
    DBConnection c(QStringLiteral("attribs_bench"), params);
    c.database().setDatabaseName(file);
    if (!c.open())
        return -1;
    {
        QSqlQuery q(c.database());
        for (const char* statement : kSchema) {
            if (!q.exec(QString::fromUtf8(statement))) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return -1;
            }
        }
    }
    auto writerThread = std::make_shared<DBThread>(DBThread::Writing, c, QStringLiteral("attribs_benchWriter"));
    auto writer = std::make_shared<DBWriter>(writerThread);
    Service<QuerySink>::ScopedOverride sink(std::make_shared<WriterSink>(writer.get()));
    DBIdProvider ids;
    ids.setOwnerThread(QThread::currentThread());
    QElapsedTimer timer;
    timer.start();
    AttribsOp op(ids, QList<MediaItem>(items.begin(), items.end()));
    const int outcome = op.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    writerThread->requestQuit();
    while (!writerThread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QSqlQuery count(c.database());
    if (count.exec(QStringLiteral("SELECT (SELECT count(*) FROM AttributeValues) + (SELECT count(*) FROM "
                                  "MediaAttribs) + (SELECT count(*) FROM EditAttribs) + (SELECT count(*) FROM "
                                  "EditsSearch)"))
        && count.next())
        *rowsOut = count.value(0).toInt();
    return outcome == DBOp::Done ? ms : -1;
}

} // namespace

int runAttribsBench(int count, const QString& folder)
{
    QDir().mkpath(folder);
    const std::vector<MediaItem> items = makeItems(count);
    if (!writeScript(QDir(folder).filePath(QStringLiteral("attribs.sql")), items)) {
        std::fprintf(stderr, "cannot write attribs.sql\n");
        return 1;
    }
    std::vector<double> runs;
    int rows = 0;
    for (int run = 0; run < 3; ++run) {
        const double ms = runOnce(QDir(folder).filePath(QStringLiteral("attribs.db")), items, &rows);
        if (ms < 0) {
            std::fprintf(stderr, "the operation did not end done\n");
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("attribs: %d items in %.1f ms (median of 3), %.0f items/s, %d rows\n", count, runs[1],
                count / (runs[1] / 1000.0), rows);
    return 0;
}
