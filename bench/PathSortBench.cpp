// Sorting a catalogue-sized list of paths with the natural path order, beside SQLite's
// full ORDER BY path COLLATE NOCASE over the same list in memory, in this process through
// its C API: every sorted row is stepped, and the table is filled outside the timing.
// Run bench/path_sort_vs_sqlite.sh for the ratio.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <sqlite3.h>

#include "FrameworkLib/util/StringUtils.h"

namespace {

// Deterministic, realistic photo paths: users' picture folders by year and event, camera
// file names with counters, mixed letter case and a few edited copies.
std::vector<QString> makePaths(size_t count)
{
    static const char* const roots[]
        = {"/home/anna/Pictures", "/home/anna/Desktop/To sort", "/media/anna/EOS_DIGITAL/DCIM", "/srv/photos/Archive",
           "/home/ben/Pictures/Phone"};
    static const char* const events[] = {"Holiday", "Wedding of Mia", "birthday", "Trip to Lisbon", "garden",
                                         "Misc",    "Hike 2",         "Hike 10",  "Concert",        "family"};
    static const char* const prefixes[] = {"IMG_", "DSC", "_DSC", "P", "DSCF", "img_", "R00", "Photo "};
    static const char* const exts[] = {".CR2", ".JPG", ".jpg", ".NEF", ".ARW", ".dng", ".RAF", ".tif", ".png", ".CR3"};
    std::mt19937 rng(20240517);
    std::vector<QString> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned r = rng();
        const int year = 2005 + int(r % 19);
        QString p = QString::fromLatin1(roots[r % 5]);
        p += QStringLiteral("/%1/%2-%3-%4 %5/")
                 .arg(year)
                 .arg(year)
                 .arg((r >> 5) % 12 + 1, 2, 10, QLatin1Char('0'))
                 .arg((r >> 9) % 28 + 1, 2, 10, QLatin1Char('0'))
                 .arg(QString::fromLatin1(events[(r >> 14) % 10]));
        const unsigned s = rng();
        p += QString::fromLatin1(prefixes[s % 8]);
        p += QStringLiteral("%1").arg(s % 10000, 4, 10, QLatin1Char('0'));
        if ((s >> 20) % 9 == 0)
            p += QStringLiteral("-Edit");
        if ((s >> 24) % 13 == 0)
            p += QStringLiteral(" (%1)").arg((s >> 16) % 12 + 1);
        p += QString::fromLatin1(exts[(s >> 14) % 10]);
        paths.push_back(p);
    }
    return paths;
}

const std::vector<QString>& paths()
{
    static const std::vector<QString> list = makePaths(1000000);
    return list;
}

void BM_SortPathsKsPathicmp(benchmark::State& state)
{
    const auto& source = paths();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), [](const QString& a, const QString& b) { return ks_pathicmp(a, b) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_SortPathsKsPathicmp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SortPathsCaseInsensitiveCompare(benchmark::State& state)
{
    const auto& source = paths();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> v = source;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_SortPathsCaseInsensitiveCompare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same list in an in-memory table, filled once.
sqlite3* pathTable()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK)
            return static_cast<sqlite3*>(nullptr);
        sqlite3_exec(d, "CREATE TABLE p(path TEXT); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO p(path) VALUES(?)", -1, &insert, nullptr);
        for (const QString& path : paths()) {
            const QByteArray text = path.toUtf8();
            sqlite3_bind_text(insert, 1, text.constData(), text.size(), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return static_cast<sqlite3*>(nullptr);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return static_cast<sqlite3*>(nullptr);
        return d;
    }();
    return db;
}

void BM_SqliteOrderByNocase(benchmark::State& state)
{
    sqlite3* db = pathTable();
    if (!db) {
        state.SkipWithError("cannot fill the SQLite table");
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT path FROM p ORDER BY path COLLATE NOCASE", -1, &select, nullptr)
            != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            return;
        }
        size_t rows = 0, bytes = 0;
        int rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            bytes += size_t(sqlite3_column_bytes(select, 0));
            ++rows;
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(bytes);
        if (rc != SQLITE_DONE || rows != paths().size()) {
            state.SkipWithError("the ordered scan failed or lost rows");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths().size()));
}
BENCHMARK(BM_SqliteOrderByNocase)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // --dump=<file>: write the list, one path a line, for the peer comparison script.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            QFile f(QString::fromLocal8Bit(argv[i] + 7));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            QTextStream out(&f);
            out.setCodec("UTF-8");
            for (const QString& p : paths())
                out << p << '\n';
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
