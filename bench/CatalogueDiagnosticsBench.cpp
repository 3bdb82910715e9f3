// CatalogueBench "compare": two catalogues of N items (default 100,000) in 500 folders
// that differ in 1,000 items (500 renamed, 500 marked deleted), compared folder by folder
// through DBCommon as the comparison dialog does (folder counts, then every common
// folder's live and deleted item sets), without the dialog; milliseconds, median of 3.
// "scan": scanFolderTree over a tree of N empty files (default 100,000) in folders of 100;
// milliseconds, median of 3. "populate": populateCatalogueTimed over N small JPEGs
// (default 2,000) into a fresh catalogue of a temporary data folder; milliseconds, median
// of 3. CatalogueDiagnosticsBench.sh runs sqldiff, find and exiftool beside them.
// Usage: CatalogueBench compare|scan|populate [--items N] [--out folder]
#include "FrameworkLib/db/DBIdProvider.h"
#include "FrameworkLib/db/DBManager.h"
#include "FrameworkLib/db/diagnostics/CatalogueChecks.h"
#include "FrameworkLib/db/diagnostics/DBCommon.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kCompareFolders = 500;

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// An empty catalogue made by the manager in out/data/db, copied to path.
bool makeEmptyCatalogue(const QString& out, const QString& path)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(out + QStringLiteral("/data")));
    if (!DBManager::init(DBInitNoPool))
        return false;
    DBManager::shutdown();
    QFile::remove(path);
    return QFile::copy(out + QStringLiteral("/data/db/strovan.db"), path);
}

bool fillCatalogue(const QString& path, int count)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        ok = db.open() && exec(db, QStringLiteral("BEGIN"));
        for (int f = 0; ok && f < kCompareFolders; ++f)
            ok = exec(db, QStringLiteral("INSERT INTO Folders (Id, Path) VALUES (%1, '/photos/shoot %1/')").arg(f + 1));
        QSqlQuery files(db), media(db), edits(db), links(db), params(db);
        files.prepare(QStringLiteral("INSERT INTO MediaFiles (Id, FileName, FileType, LastModified, Hash) VALUES (?, "
                                     "?, 3, '2021-03-04T05:06:07.000Z', ?)"));
        media.prepare(QStringLiteral("INSERT INTO Media (Id, MediaFileId, CachedAttributes) VALUES (?, ?, '')"));
        edits.prepare(QStringLiteral("INSERT INTO Edits VALUES (?, ?, NULL, 0, 0, 0, NULL, NULL, 8, 8, 8, 8, ?, ?, '', "
                                     "'')"));
        links.prepare(QStringLiteral("INSERT INTO FolderEdits VALUES (?, ?, 0)"));
        params.prepare(QStringLiteral("INSERT INTO RenderParams (EditId, Value) VALUES (?, '')"));
        for (int i = 1; ok && i <= count; ++i) {
            const QString id = QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
            files.addBindValue(i);
            files.addBindValue(QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
            files.addBindValue(id);
            media.addBindValue(i);
            media.addBindValue(i);
            edits.addBindValue(id);
            edits.addBindValue(id);
            edits.addBindValue(i);
            edits.addBindValue(i);
            links.addBindValue(id);
            links.addBindValue(i % kCompareFolders + 1);
            params.addBindValue(id);
            ok = files.exec() && media.exec() && edits.exec() && links.exec() && params.exec();
        }
        ok = ok && exec(db, QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

bool changeItems(const QString& path)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
        db.setDatabaseName(path);
        ok = db.open()
            && exec(db, QStringLiteral("UPDATE MediaFiles SET FileName = 'x' || FileName WHERE Id % 200 = 0"))
            && exec(db, QStringLiteral("UPDATE Edits SET Deleted = 1 WHERE MediaFileId % 200 = 100"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("change"));
    return ok;
}

// The dialog's comparison without the dialog; the number of differences found.
int compareCatalogues(const QString& a, const QString& b)
{
    int differences = 0;
    {
        QSqlDatabase db[2] = {QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("A")),
                              QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("B"))};
        db[0].setDatabaseName(a);
        db[1].setDatabaseName(b);
        QMap<FolderString, int> live[2], deleted[2];
        QMap<FolderString, qint64> ids[2];
        DBIdProvider providers[2];
        for (int s = 0; s < 2; ++s) {
            db[s].setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db[s].open();
            DBCommon::loadFolderCounts(db[s], false, live[s]);
            DBCommon::loadFolderCounts(db[s], true, deleted[s]);
            QList<QPair<FolderString, qint64>> rows;
            DBCommon::loadFolderIds(db[s], FolderString(QStringLiteral("/")), rows);
            for (const auto& r : rows)
                ids[s][r.first] = r.second;
            providers[s].setOwnerThread(QThread::currentThread());
            providers[s].loadAttributeValues(db[s]);
        }
        for (auto it = ids[0].cbegin(); it != ids[0].cend(); ++it) {
            if (!ids[1].contains(it.key())) {
                ++differences;
                continue;
            }
            DBCommon::FolderItems l[2], d[2];
            DBCommon::loadFolderMediaItems(db[0], providers[0], it.key(), it.value(), l[0], d[0]);
            DBCommon::loadFolderMediaItems(db[1], providers[1], it.key(), ids[1].value(it.key()), l[1], d[1]);
            for (const DBCommon::FolderItems* pair : {l, d}) {
                DBCommon::FolderItems rest = pair[1];
                for (auto i = pair[0].cbegin(); i != pair[0].cend(); ++i)
                    if (rest.remove(i.key()) == 0)
                        ++differences;
                differences += rest.size();
            }
        }
        for (auto& d : db)
            d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("A"));
    QSqlDatabase::removeDatabase(QStringLiteral("B"));
    return differences;
}

int runCompare(int count, const QString& out)
{
    const QString a = out + QStringLiteral("/a.db"), b = out + QStringLiteral("/b.db");
    if (!makeEmptyCatalogue(out, a) || !fillCatalogue(a, count) || !QFile::copy(a, b) || !changeItems(b)) {
        std::fprintf(stderr, "the catalogues could not be made\n");
        return 1;
    }
    std::vector<qint64> times;
    int differences = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        differences = compareCatalogues(a, b);
        times.push_back(timer.elapsed());
    }
    std::printf("compare: %d items, %d item differences found, %lld ms (median of 3)\n", count, differences,
                static_cast<long long>(median(times)));
    return 0;
}

int runScan(int count, const QString& out)
{
    const QString root = out + QStringLiteral("/tree/");
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("f%1/").arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("IMG_%1.%2").arg(i).arg(i % 10 == 0 ? "txt" : "jpg"));
        file.open(QIODevice::WriteOnly);
    }
    std::vector<qint64> times;
    int found = 0;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const CatalogueChecks::FolderScanResult r = CatalogueChecks::scanFolderTree(root);
        times.push_back(timer.elapsed());
        found = r.supported.size() + r.unsupported.size();
    }
    std::printf("scan: %d files found, %lld ms (median of 3)\n", found, static_cast<long long>(median(times)));
    return found == count ? 0 : 1;
}

int runPopulate(int count, const QString& out)
{
    XMPLibInitContainer xmp;
    const QString data = out + QStringLiteral("/populate-data");
    const QString pictures = data + QStringLiteral("/pictures/dst");
    if (CatalogueChecks::writeSampleJpegs(pictures, 0, count, false).size() != count) {
        std::fprintf(stderr, "the pictures could not be written\n");
        return 1;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QFile options(data + QStringLiteral("/tests.config"));
    options.open(QIODevice::WriteOnly);
    options.write("[Bench.Populate]\npath=\"" + QFile::encodeName(pictures) + "\"\n");
    options.close();
    std::vector<qint64> times;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const CatalogueChecks::CheckReport report
            = CatalogueChecks::populateCatalogueTimed(QStringLiteral("Bench.Populate"));
        times.push_back(timer.elapsed());
        if (!report.failures.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(report.failures.join(QLatin1Char(';'))));
            return 1;
        }
    }
    std::printf("populate: %d files, %lld ms (median of 3)\n", count, static_cast<long long>(median(times)));
    std::printf("pictures: %s\n", qPrintable(pictures));
    return 0;
}

} // namespace

int runDiagnosticsBench(const QString& mode, int count, const QString& out)
{
    if (mode == QLatin1String("compare"))
        return runCompare(count > 0 ? count : 100000, out);
    if (mode == QLatin1String("scan"))
        return runScan(count > 0 ? count : 100000, out);
    return runPopulate(count > 0 ? count : 2000, out);
}
