// Whole catalogue jobs. "fts": the search texts of synthetic catalogue items written into
// the catalogue's full-text table, 50 rows per transaction, once with the "synonym"
// tokenizer and once with plain unicode61; prints rows/s (median of 3 fresh files) and the
// file size of each. It also writes fts_u61.sql, the same rows, settings and transactions
// as a script for the sqlite3 shell (which cannot load our tokenizer); CatalogueBench.sh
// runs it beside.
// Usage: CatalogueBench fts [--items N] [--out folder]
#include "FrameworkLib/db/DBConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1) != QLatin1String("fts")) {
        std::fprintf(stderr, "usage: CatalogueBench fts [--items N] [--out folder]\n");
        return 2;
    }
    int items = 20000;
    QString folder = QDir::currentPath();
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--items"))
            items = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--out"))
            folder = args.at(i + 1);
    }
    return runFts(items, folder);
}
