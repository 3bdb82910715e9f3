// Sorting a catalogue-sized list of paths with the natural path order. Run
// bench/path_sort_vs_sqlite.sh to compare with an SQL engine's case-insensitive sort.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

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
BENCHMARK(BM_SortPathsKsPathicmp)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_SortPathsCaseInsensitiveCompare)->Unit(benchmark::kMillisecond)->Iterations(3);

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
