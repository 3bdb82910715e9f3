// Whole catalogue jobs. "fts": the search texts of synthetic catalogue items written into
// the catalogue's full-text table, 50 rows per transaction, once with the "synonym"
// tokenizer and once with plain unicode61; prints rows/s (median of 3 fresh files) and the
// file size of each. It also writes fts_u61.sql, the same rows, settings and transactions
// as a script for the sqlite3 shell (which cannot load our tokenizer); CatalogueBench.sh
// runs it beside.
// "queue": single-row inserts into a six-column table as groups of 50 through the file's
// writer (at most kGroupsInFlight groups waiting, as the operations buffer feeds it), while
// the reader runs a SELECT every 10 ms; timed from the first enqueue to the last commited
// call-out; prints rows/s and the enqueue-to-commited latency of the queries (median, p99),
// median of 3 fresh files, plain and with one failing query per group. It writes
// inserts.sql and inserts_fail.sql, the same statements and transactions for the sqlite3
// shell; CatalogueQueueBench.sh runs them beside.
// "migrate": a catalogue of schema version 55 with N items (files, capture data, items,
// folders, edit parameters, search rows, attribute values with one repeated value in 50
// and their links) is written once as old.db; each of 3 runs copies it and times
// Database::init on the copy (backup and step included); prints the median seconds and the
// median time to create an empty catalogue. CatalogueMigrateBench.sh runs the sqlite3
// shell beside it on the same file.
// "open": a catalogue of N items with two keyword links each (made as in "migrate" and
// raised to the current version) opened and closed by DBManager: start and shutdown after
// a clean close; start and shutdown after the previous session was killed with SIGKILL
// while writing (a child process of this program: the start then runs the quick check,
// recovers the write-ahead log and sweeps the links); and the copy of the open catalogue
// that a repair makes first (VACUUM INTO). Milliseconds, median of 3 each.
// CatalogueOpenBench.sh runs the sqlite3 shell's quick_check and .backup beside it.
// "load": the same catalogue of N items, its first 20,000 items in one folder, read with
// the loader's 27-column item statement on a forward-only query, the rows alone and turned
// into items by DBUtil::mediaItemFromRecord (a fresh id provider each run, loaded from the
// file); then the search "kit" as a prefix MATCH over all N items. Milliseconds, median
// of 3. CatalogueLoadBench.sh runs the sqlite3 shell on the same statement beside it.
// Usage: CatalogueBench fts [--items N] [--out folder]
//        CatalogueBench queue [--items N] [--out folder]
//        CatalogueBench migrate [--items N] [--out folder]
//        CatalogueBench open [--items N] [--out folder]
//        CatalogueBench load [--items N] [--out folder]
//        CatalogueBench folders [--items N] [--out folder]   (CatalogueFoldersBench.cpp)
#include "FrameworkLib/db/DBConnection.h"
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/DBQuery.h"
#include "FrameworkLib/db/DBQueryProcessor.h"
#include "FrameworkLib/db/DBQueryWatcher.h"
#include "FrameworkLib/db/DBThread.h"
#include "FrameworkLib/db/DBUtil.h"
#include "FrameworkLib/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

const int kRowsPerTransaction = 50;

struct Item
{
    QString id, path, fileName, attributes, virtualPaths;
};

// Deterministic, catalogue-like texts: folder words, a camera file name, 20 attribute
// words (camera, lens, exposure, place, colour labels) and a few keyword paths.
std::vector<Item> makeItems(int count)
{
    static const char* const roots[] = {"home anna Pictures", "home anna Desktop To sort",
                                        "media anna EOS_DIGITAL DCIM", "srv photos Archive", "home ben Pictures Phone"};
    static const char* const events[] = {"Holiday", "Wedding of Mia", "birthday", "Trip to Lisbon", "garden",
                                         "Misc",    "Hike",           "Concert",  "family",         "Red Kite survey"};
    static const char* const prefixes[] = {"IMG_", "DSC", "_DSC", "P", "DSCF", "R00"};
    static const char* const exts[] = {".CR2", ".JPG", ".NEF", ".ARW", ".dng", ".RAF", ".tif"};
    static const char* const makes[] = {"Canon", "Nikon", "Sony", "Fujifilm", "Olympus", "Panasonic", "Leica"};
    static const char* const models[] = {"EOS-5D-Mark-IV", "D850", "ILCE-7RM3", "X-T3", "E-M1", "GH5", "M10", "Z6"};
    static const char* const lenses[] = {"EF24-70mm", "AF-S-70-200mm", "FE-85mm", "XF35mm", "12-40mm", "Summicron-50"};
    static const char* const places[] = {"Lisbon", "Porto", "Berlin", "Oslo", "Kyoto", "Denver", "Nairobi", "Hobart"};
    static const char* const words[]
        = {"Landscape", "Portrait",          "Approved", "Draft",   "Red",      "Green",    "Blue",   "Yellow",
           "Purple",    "Rejected",          "Flash",    "NoFlash", "Daylight", "Tungsten", "Cloudy", "Shade",
           "Manual",    "Aperture-priority", "Program",  "Matrix"};
    static const char* const keywords[]
        = {"Keywords Birds Red Kite",  "Keywords Birds Buzzard", "Keywords People Mia",     "Keywords Places Lisbon",
           "Collections Best of 2019", "Keywords Nature Trees",  "Keywords Events Wedding", "Collections Print"};
    std::mt19937 rng(73);
    std::vector<Item> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const unsigned r = rng();
        const int year = 2005 + int(r % 19);
        Item item;
        item.id = QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(i, 8, 16, QLatin1Char('0'));
        item.path = QStringLiteral("%1 %2 %2-%3-%4 %5")
                        .arg(QLatin1String(roots[r % 5]))
                        .arg(year)
                        .arg((r >> 5) % 12 + 1, 2, 10, QLatin1Char('0'))
                        .arg((r >> 9) % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(QLatin1String(events[(r >> 14) % 10]));
        const unsigned s = rng();
        item.fileName = QStringLiteral("%1%2%3")
                            .arg(QLatin1String(prefixes[s % 6]))
                            .arg(s % 10000, 4, 10, QLatin1Char('0'))
                            .arg(QLatin1String(exts[(s >> 14) % 7]));
        QStringList attrs;
        attrs << QLatin1String(makes[s % 7]) << QLatin1String(models[(s >> 3) % 8])
              << QLatin1String(lenses[(s >> 6) % 6]) << QStringLiteral("ISO%1").arg(100 << ((s >> 9) % 6))
              << QStringLiteral("f/%1").arg(1.4 * (1 + (s >> 12) % 8), 0, 'f', 1)
              << QStringLiteral("1/%1").arg(30 << ((s >> 15) % 7)) << QStringLiteral("%1mm").arg(14 + (s >> 18) % 190)
              << QLatin1String(places[(s >> 21) % 8]) << QString::number(year);
        while (attrs.size() < 20)
            attrs << QLatin1String(words[rng() % 20]);
        item.attributes = attrs.join(QLatin1Char(' '));
        QStringList vps;
        const int n = int(rng() % 4);
        for (int k = 0; k < n; ++k)
            vps << QLatin1String(keywords[rng() % 8]);
        item.virtualPaths = vps.join(QLatin1Char(' '));
        items.push_back(item);
    }
    return items;
}

const char kTokenChars[] = "tokenchars '!@£$%^&()_-+={}[];:''|\\?/`~.,<>'";

QString createStatement(const char* tokenizer)
{
    return QStringLiteral("CREATE VIRTUAL TABLE EditsSearch USING fts5(EditId UNINDEXED, Path, FileName, Attributes, "
                          "VirtualPaths, prefix='1 3', tokenize=\"%1 %2\")")
        .arg(QLatin1String(tokenizer), QString::fromUtf8(kTokenChars));
}

const QString kInsert = QStringLiteral("INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) "
                                       "VALUES (?, ?, ?, ?, ?)");

qint64 fileSize(const QString& file)
{
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

// One fresh file filled with every item; returns the milliseconds of the inserts.
double fill(const QString& file, const char* tokenizer, const std::vector<Item>& items, qint64* size)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    double ms = -1;
    {
        DBConnection c(QStringLiteral("bench"), DBOperationParams::defaults());
        c.database().setDatabaseName(file);
        if (!c.open())
            return -1;
        QSqlQuery q(c.database());
        if (!q.exec(createStatement(tokenizer))) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return -1;
        }
        QSqlQuery insert(c.database());
        insert.prepare(kInsert);
        QElapsedTimer timer;
        timer.start();
        for (size_t i = 0; i < items.size(); ++i) {
            if (i % kRowsPerTransaction == 0)
                c.database().transaction();
            const Item& it = items[i];
            insert.addBindValue(it.id);
            insert.addBindValue(it.path);
            insert.addBindValue(it.fileName);
            insert.addBindValue(it.attributes);
            insert.addBindValue(it.virtualPaths);
            if (!insert.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
                return -1;
            }
            if (i % kRowsPerTransaction == kRowsPerTransaction - 1 || i + 1 == items.size())
                c.database().commit();
        }
        ms = timer.nsecsElapsed() / 1e6;
        insert.finish();
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    *size = fileSize(file);
    return ms;
}

QString sqlText(const QString& s)
{
    QString quoted = s;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The same work as a script for the sqlite3 shell, with unicode61.
bool writeScript(const QString& file, const std::vector<Item>& items)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&out);
    s.setCodec("UTF-8");
    const DBOperationParams& p = DBOperationParams::defaults();
    s << "PRAGMA cache_size=" << p.cache_size << ";\nPRAGMA synchronous=" << p.synchronous
      << ";\nPRAGMA journal_mode=" << p.journal_mode << ";\nPRAGMA journal_size_limit=" << p.journal_size_limit
      << ";\nPRAGMA foreign_keys=1;\n"
      << createStatement("unicode61") << ";\n";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % kRowsPerTransaction == 0)
            s << "BEGIN;\n";
        const Item& it = items[i];
        s << "INSERT INTO EditsSearch (EditId, Path, FileName, Attributes, VirtualPaths) VALUES (" << sqlText(it.id)
          << ", " << sqlText(it.path) << ", " << sqlText(it.fileName) << ", " << sqlText(it.attributes) << ", "
          << sqlText(it.virtualPaths) << ");\n";
        if (i % kRowsPerTransaction == kRowsPerTransaction - 1 || i + 1 == items.size())
            s << "COMMIT;\n";
    }
    s << "PRAGMA wal_checkpoint(TRUNCATE);\n";
    return s.status() == QTextStream::Ok;
}

int runFts(int count, const QString& folder)
{
    const std::vector<Item> items = makeItems(count);
    QDir().mkpath(folder);
    if (!writeScript(QDir(folder).filePath(QStringLiteral("fts_u61.sql")), items)) {
        std::fprintf(stderr, "cannot write the script\n");
        return 1;
    }
    for (const char* tokenizer : {"synonym", "unicode61"}) {
        std::vector<double> runs;
        qint64 size = 0;
        const QString file = QDir(folder).filePath(QStringLiteral("bench_%1.db").arg(QLatin1String(tokenizer)));
        for (int run = 0; run < 3; ++run) {
            const double ms = fill(file, tokenizer, items, &size);
            if (ms < 0)
                return 1;
            runs.push_back(ms);
        }
        std::sort(runs.begin(), runs.end());
        std::printf("%s: %d rows in %.1f ms (median of 3), %.0f rows/s, file %lld bytes\n", tokenizer, count, runs[1],
                    count / (runs[1] / 1000.0), static_cast<long long>(size));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// queue

const int kGroupsInFlight = 8;
const int kFailingIndex = 25; // of each group of 50, in the run with failures

const QString kQueueTable = QStringLiteral(
    "CREATE TABLE Q (Id integer PRIMARY KEY, Name text NOT NULL, Folder text, Size integer, Ratio real, Tag text)");

struct Row
{
    int id;
    QString name, folder, tag;
    qint64 size;
    double ratio;
    bool fails;
};

Row rowOf(int i, bool failing)
{
    return Row{i + 1,
               QStringLiteral("IMG_%1.CR2").arg(i, 5, 10, QLatin1Char('0')),
               QStringLiteral("/home/anna/Pictures/%1/").arg(i % 97),
               QStringLiteral("tag-%1").arg((i * 2654435761u) % 1000u),
               qint64(i) * 7919,
               i * 0.5,
               failing && i % kRowsPerTransaction == kFailingIndex};
}

struct QueueResult
{
    double ms = -1;
    std::vector<double> latencies; // ms, one per query
    int committed = 0, failed = 0, reads = 0;
};

QueueResult runQueue(const QString& file, int rows, bool failing)
{
    QueueResult result;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    DBConnection c(QStringLiteral("queue_bench"), DBOperationParams::defaults());
    c.database().setDatabaseName(file);
    if (!c.open())
        return result;
    {
        QSqlQuery q(c.database());
        if (!q.exec(kQueueTable)) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return result;
        }
    }
    auto writerThread = std::make_shared<DBThread>(DBThread::Writing, c, QStringLiteral("queue_benchWriter"));
    auto readerThread = std::make_shared<DBThread>(DBThread::Reading, c, QStringLiteral("queue_benchReader"));
    auto writer = std::make_shared<DBWriter>(writerThread);
    auto reader = std::make_shared<DBReader>(readerThread);

    const QString insert
        = QStringLiteral("INSERT INTO Q (Id, Name, Folder, Size, Ratio, Tag) VALUES (:id, :name, :folder, :size, "
                         ":ratio, :tag)");
    QObject watchers;
    QElapsedTimer timer;
    int next = 0, inFlight = 0, ended = 0;
    QEventLoop loop;
    std::function<void()> submit = [&] {
        while (inFlight < kGroupsInFlight && next < rows) {
            QueryGroup group;
            auto remaining = std::make_shared<int>(0);
            const double enqueued = timer.nsecsElapsed() / 1e6;
            for (int k = 0; k < kRowsPerTransaction && next < rows; ++k, ++next) {
                const Row r = rowOf(next, failing);
                DBQuery query(insert);
                auto* watcher = new DBQueryWatcher(query, &watchers);
                auto end = [&, watcher, remaining, enqueued](bool committed) {
                    result.latencies.push_back(timer.nsecsElapsed() / 1e6 - enqueued);
                    (committed ? result.committed : result.failed) += 1;
                    watcher->deleteLater();
                    ++ended;
                    if (--*remaining == 0) {
                        --inFlight;
                        submit();
                    }
                    if (ended == rows)
                        loop.quit();
                };
                QObject::connect(watcher, &DBQueryWatcher::commited, &watchers, [end] { end(true); });
                QObject::connect(watcher, &DBQueryWatcher::failed, &watchers, [end](const QString&) { end(false); });
                QObject::connect(watcher, &DBQueryWatcher::canceled, &watchers, [end] { end(false); });
                group.add(query,
                          {{QStringLiteral(":id"), r.id},
                           {QStringLiteral(":name"), r.fails ? QVariant() : QVariant(r.name)},
                           {QStringLiteral(":folder"), r.folder},
                           {QStringLiteral(":size"), r.size},
                           {QStringLiteral(":ratio"), r.ratio},
                           {QStringLiteral(":tag"), r.tag}});
                ++*remaining;
            }
            ++inFlight;
            writer->enqueue(group);
        }
    };
    QTimer reads;
    QObject::connect(&reads, &QTimer::timeout, [&] {
        reader->enqueue(QueryGroup(DBQuery(QStringLiteral("SELECT count(*), max(Size) FROM Q")), {}, 50, QUuid()));
        ++result.reads;
    });
    reads.start(10);
    timer.start();
    submit();
    loop.exec();
    result.ms = timer.nsecsElapsed() / 1e6;
    reads.stop();

    writerThread->requestQuit();
    readerThread->requestQuit();
    while (!writerThread->isFinished() || !readerThread->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    writer.reset();
    reader.reset();
    writerThread.reset();
    readerThread.reset();
    return result;
}

bool writeQueueScript(const QString& file, int rows, bool failing)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream s(&out);
    s.setCodec("UTF-8");
    s << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\nPRAGMA foreign_keys=1;\n" << kQueueTable << ";\n";
    for (int i = 0; i < rows; ++i) {
        if (i % kRowsPerTransaction == 0)
            s << "BEGIN;\n";
        const Row r = rowOf(i, failing);
        s << "INSERT INTO Q (Id, Name, Folder, Size, Ratio, Tag) VALUES (" << r.id << ", "
          << (r.fails ? QStringLiteral("NULL") : sqlText(r.name)) << ", " << sqlText(r.folder) << ", " << r.size << ", "
          << QString::number(r.ratio, 'g', 17) << ", " << sqlText(r.tag) << ");\n";
        if (i % kRowsPerTransaction == kRowsPerTransaction - 1 || i + 1 == rows)
            s << "COMMIT;\n";
    }
    return s.status() == QTextStream::Ok;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

int runQueueBench(int rows, const QString& folder)
{
    QDir().mkpath(folder);
    for (bool failing : {false, true}) {
        const QString script
            = QDir(folder).filePath(failing ? QStringLiteral("inserts_fail.sql") : QStringLiteral("inserts.sql"));
        if (!writeQueueScript(script, rows, failing)) {
            std::fprintf(stderr, "cannot write the script\n");
            return 1;
        }
        std::vector<QueueResult> runs;
        for (int run = 0; run < 3; ++run) {
            QueueResult r = runQueue(QDir(folder).filePath(QStringLiteral("queue.db")), rows, failing);
            if (r.ms < 0 || r.committed + r.failed != rows) {
                std::fprintf(stderr, "the run did not end\n");
                return 1;
            }
            runs.push_back(std::move(r));
        }
        std::sort(runs.begin(), runs.end(), [](const QueueResult& a, const QueueResult& b) { return a.ms < b.ms; });
        const QueueResult& m = runs[1];
        std::printf("%s: %d queries in %.1f ms (median of 3), %.0f rows/s, latency median %.2f ms p99 %.2f ms, "
                    "committed %d failed %d, reads %d\n",
                    failing ? "queue-with-failures" : "queue", rows, m.ms, rows / (m.ms / 1000.0),
                    percentile(m.latencies, 0.5), percentile(m.latencies, 0.99), m.committed, m.failed, m.reads);
    }
    return 0;
}

QString readSource(const QString& name)
{
    QFile file(QStringLiteral(STROVAN_SOURCE_DIR "/tests/data/catalogue/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool execAll(QSqlDatabase& db, const QStringList& statements)
{
    QSqlQuery q(db);
    for (const QString& statement : statements) {
        if (!q.exec(statement)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(statement.left(80)), qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// The catalogue as version 55 wrote it, filled the way the add operation fills it.
bool makeV55(const QString& file, int count)
{
    DBConnection connection(QStringLiteral("bench_v55"), DBOperationParams::defaults());
    connection.database().setDatabaseName(file);
    if (!connection.open())
        return false;
    QSqlDatabase& db = connection.database();
    const QString init = readSource(QStringLiteral("main_init_v55.sql"));
    if (!init.startsWith(QLatin1String("#Version 55"))
        || !execAll(db, Database::splitStatements(init.mid(init.indexOf(QLatin1Char('\n')) + 1), QStringLiteral(";;;")))
        || !execAll(db,
                    Database::splitStatements(readSource(QStringLiteral("main_preload_v55.sql")), QStringLiteral(";"))))
        return false;
    const std::vector<Item> items = makeItems(count);
    QSqlQuery begin(db);
    begin.exec(QStringLiteral("BEGIN"));
    const QStringList inserts = {
        QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash, MiniHash, FileSize) "
                       "VALUES (?, ?, 1, '2021-03-04T05:06:07.000Z', ?, ?, 1000000)"),
        QStringLiteral("INSERT INTO Media (Id, MediaFileId, CaptureTime, CachedAttributes) VALUES (?, ?, "
                       "'2021-03-04T05:06:07.000Z', ?)"),
        QStringLiteral("INSERT INTO Edits VALUES (?, ?, NULL, 0, 0, 0, NULL, '2021-03-04T05:06:07.000Z', 6000, 4000, "
                       "6000, 4000, ?, ?, ?, '')"),
        QStringLiteral("INSERT INTO FolderEdits VALUES (?, ?, 0)"),
        QStringLiteral("INSERT INTO RenderParams (EditId, Value) VALUES (?, '<params exposure=\"0.3\"/>')"),
        QStringLiteral(
            "INSERT INTO EditsSearch (rowid, EditId, Path, FileName, Attributes, VirtualPaths) VALUES (?, ?, "
            "?, ?, ?, ?)"),
        QStringLiteral("INSERT INTO MediaAttribs VALUES (?, ?)"),
        QStringLiteral("INSERT INTO EditAttribs VALUES (?, ?)"),
        QStringLiteral("INSERT INTO AttributeValues VALUES (?, ?, ?, NULL, NULL)"),
        QStringLiteral("INSERT OR IGNORE INTO Folders (Id, Path) VALUES (?, ?)")};
    std::vector<QSqlQuery> q;
    for (const QString& sql : inserts) {
        q.emplace_back(db);
        if (!q.back().prepare(sql)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.back().lastError().text()));
            return false;
        }
    }
    const auto run = [](QSqlQuery& query, const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
        return true;
    };
    // Values: one lens and one model per 20 items, a second row for every 50th value,
    // which the step merges.
    qint64 nextValue = 0;
    for (int i = 0; i < count; ++i) {
        const Item& item = items[size_t(i)];
        const int folder = i / 500 + 1;
        const QString uuid = QUuid::createUuid().toString();
        if (i % 20 == 0) {
            for (int attribute : {13, 14}) {
                const QString value = QStringLiteral("value %1 of %2").arg(i / 20).arg(attribute);
                if (!run(q[8], {nextValue++, attribute, value}))
                    return false;
                if ((i / 20) % 50 == 0 && !run(q[8], {nextValue++, attribute, value}))
                    return false;
            }
        }
        const qint64 lens = (nextValue - 1);
        const QString cached = QStringLiteral("%1,%2").arg(lens - 1).arg(lens);
        if (!run(q[9], {folder, QStringLiteral("/home/anna/Pictures/%1/").arg(folder)})
            || !run(q[0], {i + 1, item.fileName, uuid, qint64(qHash(uuid))}) || !run(q[1], {i + 1, i + 1, cached})
            || !run(q[2], {item.id, item.id, i + 1, i + 1, QString()}) || !run(q[3], {item.id, folder})
            || !run(q[4], {item.id})
            || !run(q[5], {i + 1, item.id, item.path, item.fileName, item.attributes, item.virtualPaths})
            || !run(q[6], {i + 1, lens - 1}) || !run(q[6], {i + 1, lens}))
            return false;
    }
    for (QSqlQuery& query : q)
        query.finish();
    QSqlQuery end(db);
    return end.exec(QStringLiteral("PRAGMA user_version = 55")) && end.exec(QStringLiteral("COMMIT"));
}

double secondsToInit(const QString& file, bool* ok)
{
    Database db(QStringLiteral("main_db"));
    db.setPath(file);
    db.setInitScript(QStringLiteral(":/sql/main_init.sql"));
    db.setPreloadScript(QStringLiteral(":/sql/main_preload.sql"));
    db.setStepScriptPattern(QStringLiteral(":/sql/main_step_%1.sql"));
    QElapsedTimer timer;
    timer.start();
    *ok = db.init(false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    db.shutdown();
    return seconds;
}

int runMigrate(int count, const QString& folder)
{
    const QString old = QDir(folder).filePath(QStringLiteral("old.db"));
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(old + QLatin1String(suffix));
    QElapsedTimer made;
    made.start();
    if (!makeV55(old, count)) {
        std::fprintf(stderr, "making the version 55 catalogue failed\n");
        return 1;
    }
    std::printf("made %s: %d items in %.1f s, %lld bytes\n", qPrintable(old), count, made.nsecsElapsed() / 1e9,
                fileSize(old));
    std::vector<double> migrate;
    std::vector<double> create;
    for (int run = 0; run < 3; ++run) {
        QDir work(QDir(folder).filePath(QStringLiteral("run%1").arg(run)));
        work.removeRecursively();
        QDir().mkpath(work.path());
        const QString copy = work.filePath(QStringLiteral("strovan.db"));
        QFile::copy(old, copy);
        bool ok = false;
        migrate.push_back(secondsToInit(copy, &ok));
        if (!ok) {
            std::fprintf(stderr, "raising the copy failed\n");
            return 1;
        }
        create.push_back(secondsToInit(work.filePath(QStringLiteral("new.db")), &ok));
        if (!ok)
            return 1;
        work.removeRecursively();
    }
    std::sort(migrate.begin(), migrate.end());
    std::sort(create.begin(), create.end());
    std::printf("migrate: %d items from 55 to 56 with backup in %.3f s (median of 3)\n", count, migrate[1]);
    std::printf("create: empty catalogue in %.4f s (median of 3)\n", create[1]);
    return 0;
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The killed session: opens the catalogue, has 2,000 rows committed through the manager
// and more queued, says so, and waits for its SIGKILL.
int runOpenChild()
{
    if (!DBManager::init(DBInitNoPool))
        return 1;
    int committed = 0;
    std::vector<std::unique_ptr<DBQueryWatcher>> watchers;
    for (int i = 0; i < 4000; ++i) {
        DBQuery query(QStringLiteral("INSERT INTO Folders (Path) VALUES ('/killed/%1/%2/')")
                          .arg(QCoreApplication::applicationPid())
                          .arg(i));
        watchers.push_back(std::make_unique<DBQueryWatcher>(query));
        QObject::connect(watchers.back().get(), &DBQueryWatcher::commited, [&committed] { ++committed; });
        DBManager::execQuery(query);
    }
    while (committed < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
}

bool killWhileWriting(const QString& home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("open-child")});
    QByteArray out;
    while (!out.contains("ready") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(30000);
    return out.contains("ready");
}

int runOpen(int count, const QString& folder)
{
    const QString home = QDir(folder).filePath(QStringLiteral("home"));
    const QString dbFolder = QDir(home).filePath(QStringLiteral("db"));
    QDir(home).removeRecursively();
    QDir().mkpath(dbFolder);
    qputenv("XDG_DATA_HOME", QFile::encodeName(home));
    const QString main = QDir(dbFolder).filePath(QStringLiteral("strovan.db"));
    QElapsedTimer made;
    made.start();
    bool ok = makeV55(main, count);
    if (ok) {
        secondsToInit(main, &ok); // raised to the current version
        for (const QString& name : QDir(dbFolder).entryList({QStringLiteral("*.bak-v*")}, QDir::Files))
            QFile::remove(QDir(dbFolder).filePath(name));
    }
    // The second file with 50 keyword paths, created by the manager; every item linked
    // to two of them.
    ok = ok && DBManager::init(DBInitNoPool);
    if (ok) {
        QSqlQuery extra(DBManager::dbExtra().dbConnection());
        QSqlQuery links(DBManager::dbMain().dbConnection());
        ok = extra.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
                                       "INSERT INTO VirtualPaths SELECT i, 'keyw:/Keywords/k' || i || '/' FROM n"))
            && links.exec(QStringLiteral("INSERT INTO VirtualPathEdits SELECT Id, abs(MediaFileId) % 50, 0 FROM "
                                         "Edits UNION ALL SELECT Id, (abs(MediaFileId) + 7) % 50, 1 FROM Edits"))
            && links.exec(QStringLiteral("UPDATE Edits SET CachedVirtualPaths = (abs(MediaFileId) % 50) || ',' || "
                                         "((abs(MediaFileId) + 7) % 50)"));
        if (!ok)
            std::fprintf(stderr, "links: %s %s\n", qPrintable(extra.lastError().text()),
                         qPrintable(links.lastError().text()));
        DBManager::shutdown();
    }
    if (!ok) {
        std::fprintf(stderr, "making the catalogue failed\n");
        return 1;
    }
    std::printf("made %s: %d items in %.1f s, %lld bytes\n", qPrintable(main), count, made.nsecsElapsed() / 1e9,
                fileSize(main));

    std::vector<double> cleanStart, cleanStop, crashStart, crashStop, copy;
    const auto openClose = [](std::vector<double>& start, std::vector<double>& stop, DBManager::StartCheck expected) {
        QElapsedTimer timer;
        timer.start();
        const bool opened = DBManager::init(DBInitNoPool);
        start.push_back(msSince(timer));
        const bool checked = DBManager::startCheck() == expected;
        timer.restart();
        DBManager::shutdown();
        stop.push_back(msSince(timer));
        return opened && checked;
    };
    for (int run = 0; run < 3; ++run) {
        if (!openClose(cleanStart, cleanStop, DBManager::StartCheck::NotNeeded)) {
            std::fprintf(stderr, "clean start failed\n");
            return 1;
        }
        if (!killWhileWriting(home)) {
            std::fprintf(stderr, "the killed session did not get to write\n");
            return 1;
        }
        std::printf("killed session left a write-ahead log of %lld bytes\n", fileSize(main + QLatin1String("-wal")));
        if (!openClose(crashStart, crashStop, DBManager::StartCheck::Passed)) {
            std::fprintf(stderr, "start after the kill failed\n");
            return 1;
        }
        DBManager::init(DBInitNoPool);
        QElapsedTimer timer;
        timer.start();
        const QString saved = DBManager::dbMain().saveCopy(QStringLiteral("bench"));
        copy.push_back(msSince(timer));
        DBManager::shutdown();
        if (saved.isEmpty()) {
            std::fprintf(stderr, "the copy failed\n");
            return 1;
        }
        QFile::remove(saved);
    }
    std::printf("open clean: start %.1f ms, shutdown %.1f ms (median of 3)\n", median(cleanStart), median(cleanStop));
    std::printf(
        "open after kill -9: start %.1f ms (quick_check, log recovery, sweep), shutdown %.1f ms (median of 3)\n",
        median(crashStart), median(crashStop));
    std::printf("copy: %.1f ms (median of 3)\n", median(copy));
    std::printf("file: %s\n", qPrintable(main));
    return 0;
}

const QString kItemStatement = QStringLiteral(
    "SELECT E.Id, MF.FileName, MF.FileType, MF.LastModified, MF.Hash, MF.SidecarLastModified, MF.FileSize, "
    "M.CaptureTime, M.WhiteX, M.WhiteY, M.FocusDistance, M.Brightness, E.Deleted, E.Master, E.VirtualFileId, "
    "E.Validity, E.EditedCaptureTime, E.EditTime, RP.Value, RP.History, E.UncroppedWidth, E.UncroppedHeight, "
    "E.Width, E.Height, M.CachedAttributes, E.CachedAttributes, E.CachedVirtualPaths FROM FolderEdits FE CROSS "
    "JOIN Edits E, MediaFiles MF, Media M, RenderParams RP WHERE FE.FolderId = :folderId AND FE.EditId=E.Id AND "
    "MF.Id=E.MediaFileId AND MF.Id=M.MediaFileId AND E.Id=RP.EditId");

int runLoad(int count, const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("strovan.db"));
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    bool ok = makeV55(file, count);
    if (ok)
        secondsToInit(file, &ok);
    if (!ok) {
        std::fprintf(stderr, "making the catalogue failed\n");
        return 1;
    }
    DBConnection connection(QStringLiteral("bench_load"), DBOperationParams::defaults());
    connection.database().setDatabaseName(file);
    if (!connection.open())
        return 1;
    QSqlDatabase& db = connection.database();
    // The first 40 folders of 500 items become one folder of 20,000.
    QSqlQuery move(db);
    if (!move.exec(QStringLiteral("UPDATE FolderEdits SET FolderId = 1 WHERE FolderId <= 40"))) {
        std::fprintf(stderr, "%s\n", qPrintable(move.lastError().text()));
        return 1;
    }
    move.finish();
    std::vector<double> rowsOnly, items, search;
    int rowCount = 0;
    for (int run = 0; run < 3; ++run) {
        for (bool convert : {false, true}) {
            DBIdProvider ids(db, db, false);
            ids.loadAttributeValues(db);
            QElapsedTimer timer;
            timer.start();
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(kItemStatement);
            query.bindValue(QStringLiteral(":folderId"), 1);
            if (!query.exec()) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return 1;
            }
            int n = 0;
            QList<MediaItem> batch;
            while (query.next()) {
                const QSqlRecord record = query.record();
                if (convert) {
                    batch.append(DBUtil::mediaItemFromRecord(ids, QStringLiteral("/home/anna/Pictures/1/"), record, 0));
                    if (batch.size() == 1000)
                        batch.clear(); // handed on in batches of 1,000
                }
                ++n;
            }
            (convert ? items : rowsOnly).push_back(msSince(timer));
            rowCount = n;
        }
        QElapsedTimer timer;
        timer.start();
        QSqlQuery match(db);
        match.prepare(QStringLiteral("SELECT count(*) FROM EditsSearch WHERE EditsSearch MATCH ?"));
        match.addBindValue(DBUtil::ftsMatchString({QStringLiteral("kit")}, 0));
        if (!match.exec() || !match.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(match.lastError().text()));
            return 1;
        }
        search.push_back(msSince(timer));
        if (run == 0)
            std::printf("search \"kit\"*: %d of %d items\n", match.value(0).toInt(), count);
    }
    std::printf("load: %d rows of one folder: rows %.1f ms, rows into items %.1f ms (median of 3)\n", rowCount,
                median(rowsOnly), median(items));
    std::printf("search: %.1f ms (median of 3)\n", median(search));
    std::printf("file: %s\n", qPrintable(file));
    return 0;
}

} // namespace

int runAttribsBench(int count, const QString& folder); // CatalogueAttribsBench.cpp
int runFoldersBench(int count, const QString& folder); // CatalogueFoldersBench.cpp
const int kFoldersMinItems = 1000; // every one of the 200 folders holds items
int runAddBench(int count, const QString& folder); // CatalogueOpsBench.cpp
int runUpdateBench(int count, const QString& folder); // CatalogueOpsBench.cpp
int runFilterBench(int count, const QString& folder);
int runDiagnosticsBench(const QString& mode, int count, const QString& folder); // CatalogueDiagnosticsBench.cpp

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("open-child"))
        return runOpenChild();
    if (mode == QLatin1String("add") || mode == QLatin1String("update")) {
        // CatalogueBench add|update [N] [--out folder]
        int count = 20000;
        QString out = QDir::currentPath();
        for (int i = 2; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--out") && i + 1 < args.size())
                out = args.at(++i);
            else if (args.at(i).toInt() > 0)
                count = args.at(i).toInt();
        }
        return mode == QLatin1String("add") ? runAddBench(count, out) : runUpdateBench(count, out);
    }
    if (mode == QLatin1String("folders")) {
        // CatalogueBench folders [--items N] [--out folder]
        int count = 100000;
        QString out = QDir::currentPath();
        for (int i = 2; i + 1 < args.size(); i += 2) {
            if (args.at(i) == QLatin1String("--out"))
                out = args.at(i + 1);
            else if (args.at(i) == QLatin1String("--items"))
                count = std::max(kFoldersMinItems, args.at(i + 1).toInt());
        }
        return runFoldersBench(count, out);
    }
    if (mode == QLatin1String("compare") || mode == QLatin1String("scan") || mode == QLatin1String("populate")) {
        // CatalogueBench compare|scan|populate [--items N] [--out folder]
        int count = 0;
        QString out = QDir::currentPath();
        for (int i = 2; i + 1 < args.size(); i += 2) {
            if (args.at(i) == QLatin1String("--out"))
                out = args.at(i + 1);
            else if (args.at(i) == QLatin1String("--items"))
                count = std::max(1, args.at(i + 1).toInt());
        }
        return runDiagnosticsBench(mode, count, out);
    }
    if (mode == QLatin1String("attribs")) {
        // CatalogueBench attribs [N] [--out folder]
        int count = 20000;
        QString out = QDir::currentPath();
        for (int i = 2; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--out") && i + 1 < args.size())
                out = args.at(++i);
            else if (args.at(i) == QLatin1String("--items") && i + 1 < args.size())
                count = std::max(1, args.at(++i).toInt());
            else if (args.at(i).toInt() > 0)
                count = args.at(i).toInt();
        }
        return runAttribsBench(count, out);
    }
    if (mode != QLatin1String("fts") && mode != QLatin1String("queue") && mode != QLatin1String("migrate")
        && mode != QLatin1String("open") && mode != QLatin1String("load") && mode != QLatin1String("filter")) {
        std::fprintf(stderr, "usage: CatalogueBench fts|queue|migrate|open|load|filter [--items N] [--out folder]\n");
        return 2;
    }
    int items = mode == QLatin1String("fts") ? 20000 : (mode == QLatin1String("filter") ? 160000 : 100000);
    QString folder = QDir::currentPath();
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--items"))
            items = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--out"))
            folder = args.at(i + 1);
    }
    if (mode == QLatin1String("migrate"))
        return runMigrate(items, folder);
    if (mode == QLatin1String("open"))
        return runOpen(items, folder);
    if (mode == QLatin1String("load"))
        return runLoad(items, folder);
    if (mode == QLatin1String("filter"))
        return runFilterBench(items, folder);
    return mode == QLatin1String("fts") ? runFts(items, folder) : runQueueBench(items, folder);
}
