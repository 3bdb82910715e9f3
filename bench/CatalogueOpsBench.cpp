// CatalogueBench "add": N synthetic image items (500 a folder; 22 attributes, two of them
// new for every item; two virtual paths, one of them new; 2 KB of render parameters and
// 1 KB of history) stored the way a change of kind 0 is: per folder, the operation that
// writes the new path rows, then the add operation built after it, both through one
// catalogue writer (pieces of 50, WAL, synchronous=FULL). Timed from the first build to
// the last done, median of 3 fresh files; prints items/s and the file size. It also writes
// add.sql, the same statements with their values and transactions for the sqlite3 shell
// with the tokenizer extension; CatalogueOpsBench.sh runs it beside.
// "update": on a catalogue made by "add", an edit update (rating, label, title and both
// paths changed) of 1,000 items and of all N, and an edit-fields update of the paths of
// all N; each timed from build to done on a fresh copy, median of 3. It writes update.sql
// (the 1,000-item edit update) for the same comparison.
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBOpAddMediaItems.h"
#include "FrameworkLib/db/DBOpAddVirtualPaths.h"
#include "FrameworkLib/db/DBOpUpdateEditFields.h"
#include "FrameworkLib/db/DBOpUpdateEdits.h"
#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/db/Database.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/settings/ParameterKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// Outside any namespace: the resource initialiser is declared where it is named.
static void initCatalogueScripts()
{
    Q_INIT_RESOURCE(catalogue);
}

namespace {

using P = MediaItemPropertyID;

class WriterSink : public QuerySink
{
public:
    explicit WriterSink(DBWriter* writer) : writer_(writer) {}
    void execQueryGroup(const QueryGroup& group) override { writer_->enqueue(group); }
    void execQuery(const DBQuery& query) override { writer_->enqueue(QueryGroup(query, {}, 50, QUuid())); }

private:
    DBWriter* writer_;
};

// Exposes an operation's statements and value tables for writing the script.
template <class Op> class Probe : public Op
{
public:
    using Op::Op;
    using Op::queryStatements;
    using Op::queryValues;
};

QStringList schemaStatements()
{
    initCatalogueScripts();
    QStringList out;
    for (const char* script : {":/sql/main_init.sql", ":/sql/main_preload.sql"}) {
        QFile file(QString::fromLatin1(script));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QLatin1Char('#')))
            text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        const QString separator = text.contains(QLatin1String(";;;")) ? QStringLiteral(";;;") : QStringLiteral(";\n");
        for (QString statement : Database::splitStatements(text, separator)) {
            if (statement.endsWith(QLatin1Char(';')))
                statement.chop(1);
            out << statement;
        }
    }
    out << QStringLiteral("CREATE TABLE VirtualPaths (Id integer NOT NULL PRIMARY KEY, Path text NOT NULL COLLATE "
                          "NOCASE)");
    return out;
}

QString literal(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (int(v.type())) {
    case QMetaType::QString:
        return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + v.toDateTime().toString(Qt::ISODateWithMs) + QLatin1Char('\'');
    case QMetaType::QByteArray: return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    default: return v.toString();
    }
}

// The statement with every placeholder replaced by its value's literal.
QString spelled(const QString& sql, const QHash<QString, QVariant>& values)
{
    static const QRegularExpression placeholder(QStringLiteral(":[A-Za-z_]+"));
    QString out;
    int at = 0;
    auto it = placeholder.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += sql.midRef(at, m.capturedStart() - at);
        out += literal(values.value(m.captured()));
        at = m.capturedEnd();
    }
    return out + sql.midRef(at) + QLatin1String(";\n");
}

MediaItem makeItem(int i, const MediaParamsHistory::Serialized& stored)
{
    MediaItem item = ImageMediaItem(QUuid::createUuid(), QStringLiteral("/photos/folder %1/").arg(i / 500),
                                    QStringLiteral("IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0')));
    MediaFileInfo& info = item.data()->mediaFile.infoForWrite();
    info.hash = QUuid::createUuid();
    info.lastModified = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, i % 1000), Qt::UTC);
    info.fileType = 2;
    info.fileSize = 25000000 + i;
    ImageMediaItem::Data& image = ImageMediaItem::imageData(item)->payload;
    image.captureTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC).addSecs(i);
    image.uncroppedDimensions = QSize(6000, 4000);
    image.dimensions = QSize(6000, 4000);
    const QList<QPair<P, QVariant>> values{
        {P::MPR_Name, QString()},
        {P::MPR_Title, QStringLiteral("Title %1").arg(i)}, // new
        {P::MPR_Description, QStringLiteral("Holiday %1").arg(i % 7)},
        {P::MPR_Orientation, 1},
        {P::MPR_StarRating, i % 6},
        {P::MPR_ColorLabel, QStringLiteral("red")},
        {P::MPR_PickFlag, i % 2},
        {P::MPR_CopyrightString, QStringLiteral("@2019 me")},
        {P::MPR_ContactName, QStringLiteral("Ann")},
        {P::MPR_ContactAddress, QStringLiteral("Street 1")},
        {P::MPR_ContactEMail, QStringLiteral("ann@example.org")},
        {P::MPR_CameraMake, QStringLiteral("Make %1").arg(i % 3)},
        {P::MPR_CameraModel, QStringLiteral("Model %1").arg(i % 5)},
        {P::MPR_LensName, QStringLiteral("Lens %1").arg(i % 4)},
        {P::MPR_35mmFocalLength, float(24 + i % 8)},
        {P::MPR_FocalLength, float(24 + i % 8)},
        {P::MPR_ExposureTime, QStringLiteral("1/%1 s").arg(125 << (i % 4))},
        {P::MPR_ISO, 100 << (i % 5)},
        {P::MPR_FStop, 2.8f},
        {P::MPR_CameraSerial, QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0'))}, // new
        {P::MPR_ExtraText, QStringLiteral("1.0")},
        {P::MPR_Flash, 16},
    };
    for (const auto& v : values)
        item.setProperty(v.first, v.second);
    MediaParamsHistory history;
    history.deserialize(stored);
    item.setHistory(history);
    VirtualPaths paths;
    paths.insert(VirtualPath(QStringLiteral("kywd:||place %1|").arg(i % 40)));
    paths.insert(VirtualPath(QStringLiteral("kywd:||place %1|shot %2|").arg(i % 40).arg(i))); // new
    item.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(paths));
    return item;
}

std::vector<MediaItem> makeItems(int count)
{
    // A history of real steps, about 1 KB stored; its current parameters padded to 2 KB of
    // text by a comment after the document.
    MediaParamsHistory history;
    const int exposure = paramKey("CFte");
    for (int step = 0; history.serialize(true).history.size() < 1024; ++step) {
        history.setValue(exposure, double(step) / 7.0);
        history.pushCurrent(0, QStringLiteral("Exposure step %1 of a long session of edits").arg(step));
    }
    MediaParamsHistory::Serialized stored = history.serialize(true);
    if (stored.renderParams.size() < 2048 - 7)
        stored.renderParams += QStringLiteral("<!--") + QString(2048 - 7 - stored.renderParams.size(), QLatin1Char(' '))
            + QStringLiteral("-->");
    std::vector<MediaItem> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        items.push_back(makeItem(i, stored));
    return items;
}

// The batches of kind 0: one per folder.
std::vector<QList<MediaItem>> folders(const std::vector<MediaItem>& items)
{
    std::vector<QList<MediaItem>> batches;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 500 == 0)
            batches.emplace_back();
        batches.back().append(items[i]);
    }
    return batches;
}

struct Catalogue
{
    std::unique_ptr<DBConnection> connection;
    std::shared_ptr<DBThread> thread;
    std::shared_ptr<DBWriter> writer;
    std::unique_ptr<Service<QuerySink>::ScopedOverride> sink;
    DBIdProvider ids;

    bool open(const QString& file, bool create)
    {
        connection = std::make_unique<DBConnection>(QStringLiteral("ops_bench"), DBOperationParams::defaults());
        connection->database().setDatabaseName(file);
        if (!connection->open())
            return false;
        if (create) {
            QSqlQuery q(connection->database());
            for (const QString& statement : schemaStatements()) {
                if (!q.exec(statement)) {
                    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                    return false;
                }
            }
        }
        ids = DBIdProvider(connection->database(), connection->database(), true);
        thread = std::make_shared<DBThread>(DBThread::Writing, *connection, QStringLiteral("ops_benchWriter"));
        writer = std::make_shared<DBWriter>(thread);
        sink = std::make_unique<Service<QuerySink>::ScopedOverride>(std::make_shared<WriterSink>(writer.get()));
        return true;
    }
    void close()
    {
        sink.reset();
        thread->requestQuit();
        while (!thread->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        writer.reset();
        thread.reset();
        connection.reset();
    }
};

// Runs the path rows and then op over items, as the factory orders them; true when done.
bool runWithPaths(Catalogue& c, const QList<MediaItem>& items, DBOp* op)
{
    QList<qint64> newIds;
    QList<VirtualPath> newPaths;
    DBUtil::assignVirtualPathIds(items, c.ids, newIds, newPaths);
    DBOpAddVirtualPaths paths(newIds, newPaths, c.ids);
    op->runAfter(&paths);
    paths.buildDBQuery();
    op->buildDBQuery();
    // Waits without spinning: the writer shares the machine.
    QEventLoop loop;
    const auto check = [&] {
        if (op->hasEnded() && paths.hasEnded())
            loop.quit();
    };
    for (DBOp* each : {static_cast<DBOp*>(&paths), op}) {
        QObject::connect(each, &DBOp::done, &loop, check);
        QObject::connect(each, &DBOp::failed, &loop, check);
        QObject::connect(each, &DBOp::canceled, &loop, check);
    }
    if (!op->hasEnded() || !paths.hasEnded())
        loop.exec();
    return op->outcome() == DBOp::Done;
}

qint64 fileSize(const QString& file)
{
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

void removeFile(const QString& file)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

// add.sql: the statements each query runs, values spelled out, 50 queries a transaction.
bool writeAddScript(const QString& path, const std::vector<MediaItem>& items)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&file);
    s.setCodec("UTF-8");
    s << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA foreign_keys=ON;\n";
    for (const QString& statement : schemaStatements())
        s << statement << ";\n";
    DBIdProvider ids;
    ids.setOwnerThread(QThread::currentThread());
    const QString pathInsert
        = QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (:virtualpathid, :virtualpath)");
    const QString pathCounter
        = QStringLiteral("UPDATE IdCounters SET NextPathId = max(NextPathId, :nextpathid) WHERE Id = 1");
    qint64 row = 0;
    int folder = -1;
    for (const QList<MediaItem>& batch : folders(items)) {
        QList<qint64> newIds;
        QList<VirtualPath> newPaths;
        DBUtil::assignVirtualPathIds(batch, ids, newIds, newPaths);
        for (int i = 0; i < newIds.size(); ++i) {
            if (i % 50 == 0)
                s << "BEGIN;\n";
            const QHash<QString, QVariant> v{{QStringLiteral(":virtualpathid"), newIds[i]},
                                             {QStringLiteral(":virtualpath"), newPaths[i].toString()},
                                             {QStringLiteral(":nextpathid"), newIds[i] + 1}};
            s << spelled(pathInsert, v) << spelled(pathCounter, v);
            if (i % 50 == 49 || i + 1 == newIds.size())
                s << "COMMIT;\n";
        }
        ids.settleVirtualPaths(newIds);
        Probe<DBOpAddMediaItems> probe(ids, batch);
        const QStringList sql = probe.queryStatements();
        for (int i = 0; i < batch.size(); ++i) {
            if (i % 50 == 0)
                s << "BEGIN;\n";
            QHash<QString, QVariant> v = probe.queryValues(batch[i]);
            ++row;
            s << spelled(sql[0], v);
            const int itemFolder = int((row - 1) / 500);
            if (itemFolder != folder) {
                folder = itemFolder;
                s << spelled(sql[1], v);
            }
            v.insert(QStringLiteral(":folderid"), folder + 1);
            v.insert(QStringLiteral(":mediafileid"), row);
            v.insert(QStringLiteral(":mediaid"), row);
            v.insert(QStringLiteral(":searchid"), row);
            for (int k = 3; k <= 8; ++k)
                s << spelled(sql[k], v);
            const QVariantList valueIds = v.value(QStringLiteral(":attribvalueid")).toList();
            const QVariantList attributeIds = v.value(QStringLiteral(":attribid")).toList();
            const QVariantList rowValues = v.value(QStringLiteral(":attribvalue")).toList();
            for (int k = 0; k < valueIds.size(); ++k) {
                const QVariant& value = rowValues[k];
                const int statement = value.type() == QVariant::String ? 9 : value.type() == QVariant::Double ? 11 : 10;
                s << spelled(sql[statement],
                             {{QStringLiteral(":attribvalueid"), valueIds[k]},
                              {QStringLiteral(":attribid"), attributeIds[k]},
                              {QStringLiteral(":attribvalue"), value}});
            }
            QList<qint64> written;
            for (const QVariant& id : valueIds)
                written << id.toLongLong();
            ids.settleAttributeValues(written);
            if (v.contains(QStringLiteral(":nextvalueid")))
                s << spelled(sql[15], v);
            const QList<QPair<int, QString>> links{{12, QStringLiteral(":mediavalueid")},
                                                   {13, QStringLiteral(":editvalueid")},
                                                   {14, QStringLiteral(":virtualpathid")}};
            for (const auto& link : links) {
                for (const QVariant& id : v.value(link.second).toList()) {
                    QHash<QString, QVariant> one = v;
                    one.insert(link.second, id);
                    s << spelled(sql[link.first], one);
                }
            }
            if (v.contains(QStringLiteral(":nextpathid")))
                s << spelled(sql[16], v);
            if (i % 50 == 49 || i + 1 == batch.size())
                s << "COMMIT;\n";
        }
    }
    return s.status() == QTextStream::Ok;
}

double median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Makes the catalogue of the items at file; milliseconds, or -1.
double addAll(const QString& file, const std::vector<MediaItem>& items)
{
    removeFile(file);
    Catalogue c;
    if (!c.open(file, true))
        return -1;
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (const QList<MediaItem>& batch : folders(items)) {
        DBOpAddMediaItems op(c.ids, batch);
        ok = runWithPaths(c, batch, &op) && ok;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    c.close();
    return ok ? ms : -1;
}

} // namespace

int runAddBench(int count, const QString& folder)
{
    QDir().mkpath(folder);
    const std::vector<MediaItem> items = makeItems(count);
    if (!writeAddScript(QDir(folder).filePath(QStringLiteral("add.sql")), items)) {
        std::fprintf(stderr, "cannot write add.sql\n");
        return 1;
    }
    const QString file = QDir(folder).filePath(QStringLiteral("cat.db"));
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        const double ms = addAll(file, items);
        if (ms < 0) {
            std::fprintf(stderr, "an add operation did not end done\n");
            return 1;
        }
        runs.push_back(ms);
    }
    const double ms = median(runs);
    std::printf("add: %d items in %.1f ms (median of 3), %.0f items/s, file %lld bytes\n", count, ms,
                count / (ms / 1000.0), static_cast<long long>(fileSize(file)));
    return 0;
}

namespace {

// The items with rating, label, title and both paths changed.
QList<MediaItem> changed(const std::vector<MediaItem>& items, int count)
{
    QList<MediaItem> out;
    for (int i = 0; i < count && i < int(items.size()); ++i) {
        MediaItem item = items[size_t(i)].cloneIdentity();
        item.setProperty(P::MPR_StarRating, 5 - i % 6);
        item.setProperty(P::MPR_ColorLabel, QStringLiteral("green"));
        item.setProperty(P::MPR_Title, QStringLiteral("Retitled %1").arg(i));
        VirtualPaths paths;
        paths.insert(VirtualPath(QStringLiteral("kywd:||trip %1|").arg(i % 40)));
        paths.insert(VirtualPath(QStringLiteral("kywd:||trip %1|frame %2|").arg(i % 40).arg(i)));
        item.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(paths));
        out << item;
    }
    return out;
}

// update.sql: the edit update of items on a copy of the catalogue, values spelled out.
bool writeUpdateScript(const QString& path, const QString& base, const QList<MediaItem>& items)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&file);
    s.setCodec("UTF-8");
    s << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA foreign_keys=ON;\n";
    Catalogue c;
    if (!c.open(base, false))
        return false;
    DBIdProvider ids = c.ids;
    QList<qint64> newIds;
    QList<VirtualPath> newPaths;
    DBUtil::assignVirtualPathIds(items, ids, newIds, newPaths);
    for (int i = 0; i < newIds.size(); ++i) {
        if (i % 50 == 0)
            s << "BEGIN;\n";
        const QHash<QString, QVariant> v{{QStringLiteral(":virtualpathid"), newIds[i]},
                                         {QStringLiteral(":virtualpath"), newPaths[i].toString()},
                                         {QStringLiteral(":nextpathid"), newIds[i] + 1}};
        s << spelled(QStringLiteral("INSERT INTO VirtualPaths (Id, Path) VALUES (:virtualpathid, :virtualpath)"), v)
          << spelled(QStringLiteral("UPDATE IdCounters SET NextPathId = max(NextPathId, :nextpathid) WHERE Id = 1"), v);
        if (i % 50 == 49 || i + 1 == newIds.size())
            s << "COMMIT;\n";
    }
    ids.settleVirtualPaths(newIds);
    Probe<DBOpUpdateEdits> probe(ids, items);
    const QStringList sql = probe.queryStatements();
    for (int i = 0; i < items.size(); ++i) {
        if (i % 50 == 0)
            s << "BEGIN;\n";
        const QHash<QString, QVariant> v = probe.queryValues(items[i]);
        for (int k = 0; k <= 3; ++k)
            s << spelled(sql[k], v);
        const QVariantList valueIds = v.value(QStringLiteral(":attribvalueid")).toList();
        const QVariantList attributeIds = v.value(QStringLiteral(":attribid")).toList();
        const QVariantList rowValues = v.value(QStringLiteral(":attribvalue")).toList();
        QList<qint64> written;
        for (int k = 0; k < valueIds.size(); ++k) {
            const QVariant& value = rowValues[k];
            const int statement = value.type() == QVariant::String ? 4 : value.type() == QVariant::Double ? 6 : 5;
            s << spelled(sql[statement],
                         {{QStringLiteral(":attribvalueid"), valueIds[k]},
                          {QStringLiteral(":attribid"), attributeIds[k]},
                          {QStringLiteral(":attribvalue"), value}});
            written << valueIds[k].toLongLong();
        }
        ids.settleAttributeValues(written);
        if (v.contains(QStringLiteral(":nextvalueid")))
            s << spelled(sql[10], v);
        for (const QVariant& id : v.value(QStringLiteral(":editvalueid")).toList()) {
            QHash<QString, QVariant> one = v;
            one.insert(QStringLiteral(":editvalueid"), id);
            s << spelled(sql[7], one);
        }
        s << spelled(sql[8], v);
        for (const QVariant& id : v.value(QStringLiteral(":virtualpathid")).toList()) {
            QHash<QString, QVariant> one = v;
            one.insert(QStringLiteral(":virtualpathid"), id);
            s << spelled(sql[9], one);
        }
        if (v.contains(QStringLiteral(":nextpathid")))
            s << spelled(sql[11], v);
        if (i % 50 == 49 || i + 1 == items.size())
            s << "COMMIT;\n";
    }
    c.close();
    return s.status() == QTextStream::Ok;
}

// One timed update on a fresh copy of base; milliseconds, or -1.
double updateOnce(const QString& base, const QString& work, const std::function<DBOp*(Catalogue&)>& make,
                  const QList<MediaItem>& items)
{
    removeFile(work);
    if (!QFile::copy(base, work))
        return -1;
    Catalogue c;
    if (!c.open(work, false))
        return -1;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<DBOp> op(make(c));
    const bool ok = runWithPaths(c, items, op.get());
    const double ms = timer.nsecsElapsed() / 1e6;
    c.close();
    return ok ? ms : -1;
}

} // namespace

int runUpdateBench(int count, const QString& folder)
{
    QDir().mkpath(folder);
    const std::vector<MediaItem> items = makeItems(count);
    const QString base = QDir(folder).filePath(QStringLiteral("cat.db"));
    if (addAll(base, items) < 0) {
        std::fprintf(stderr, "the catalogue could not be made\n");
        return 1;
    }
    const QList<MediaItem> few = changed(items, 1000);
    const QList<MediaItem> all = changed(items, count);
    if (!writeUpdateScript(QDir(folder).filePath(QStringLiteral("update.sql")), base, few)) {
        std::fprintf(stderr, "cannot write update.sql\n");
        return 1;
    }
    const QString work = QDir(folder).filePath(QStringLiteral("work.db"));
    struct Run
    {
        const char* name;
        QList<MediaItem> items;
        bool fields;
    };
    for (const Run& run : {Run{"edits", few, false}, Run{"edits", all, false}, Run{"fields", all, true}}) {
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            const QList<MediaItem>& list = run.items;
            const bool fields = run.fields;
            const double ms = updateOnce(
                base, work,
                [&list, fields](Catalogue& c) -> DBOp* {
                    if (fields)
                        return new DBOpUpdateEditFields(c.ids, list, {P::MPR_VirtualPaths});
                    return new DBOpUpdateEdits(c.ids, list);
                },
                list);
            if (ms < 0) {
                std::fprintf(stderr, "an update did not end done\n");
                return 1;
            }
            times.push_back(ms);
        }
        const double ms = median(times);
        std::printf("update %s: %d items in %.1f ms (median of 3), %.0f items/s\n", run.name, int(run.items.size()), ms,
                    run.items.size() / (ms / 1000.0));
    }
    return 0;
}
