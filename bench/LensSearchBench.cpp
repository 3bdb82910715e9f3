// Lens search on stores built from the lensfun corpus: the uncached search of the manager
// (every record read, completed and scored), the memoised one, the camera crop factor, and
// the lens-name parser over the corpus model names and over hostile 4 KB names. Each figure
// is the median of three runs. bench/LensSearchBench.sh runs the same questions through the
// peer. Usage: LensSearchBench [lensfun data folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FrameworkLib/lensprofiles/LensNameParser.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"
#include "FrameworkLib/lensprofiles/LensProfileXml.h"
#include "FrameworkLib/util/XmlParseErrors.h"

namespace {

// The questions, the same in the peer: camera maker, camera model, lens name.
const char* const questions[][3] = {
    {"Canon", "Canon EOS 5D Mark II", "Canon EF 70-200mm f/4L IS USM"},
    {"Nikon Corporation", "Nikon D700", "Nikon AF-S Nikkor 24-70mm f/2.8G ED"},
    {"Sony", "ILCE-7M3", "FE 24-105mm F4 G OSS"},
    {"Fujifilm", "X-T2", "XF35mmF1.4 R"},
    {"Olympus", "E-M5", "Olympus M.Zuiko Digital ED 12-40mm f/2.8 Pro"},
};

template <typename Work> double medianSeconds(Work work)
{
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/lensfun/version_1");
    QTemporaryDir system;
    LensProfileManager manager(QStringLiteral("bench"), nullptr);
    manager.initialize(system.path());
    if (manager.importProfiles(folder) != 0) {
        std::fprintf(stderr, "the corpus import failed\n");
        return 1;
    }
    const int n = int(sizeof(questions) / sizeof(questions[0]));
    // Cold: a fresh manager's first search, which also parses every record of the store;
    // warm: searches that miss the memo tables on stores whose parsed records are kept.
    std::vector<double> cold, warm;
    int found = 0;
    for (int run = 0; run < 3; ++run) {
        LensProfileManager fresh(QStringLiteral("bench"), nullptr);
        fresh.initialize(system.path());
        fresh.waitForLoad();
        auto start = std::chrono::steady_clock::now();
        LensProfileManager::LensList first;
        fresh.search(QStringLiteral("None"), QStringLiteral("None"), QString(), QStringLiteral("None 50mm f/2"), first);
        cold.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        found = 0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            LensProfileManager::LensList profiles;
            fresh.search(questions[i][0], questions[i][1], QString(), questions[i][2], profiles);
            found += profiles.size();
        }
        warm.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n);
    }
    std::sort(cold.begin(), cold.end());
    std::sort(warm.begin(), warm.end());
    int asked = 0;
    const double crop = medianSeconds([&] {
        for (int i = 0; i < n; ++i) {
            double c = 0;
            // Trailing blanks make a new key each time (every question misses the memo
            // table) without changing the words the cameras are matched on.
            manager.getCameraCropFactor(questions[i][0], QString::fromLatin1(questions[i][1]) + QString(++asked, ' '),
                                        c);
        }
    });
    for (int i = 0; i < n; ++i) {
        LensProfileManager::LensList profiles;
        manager.search(questions[i][0], questions[i][1], QString(), questions[i][2], profiles);
    }
    const int repeats = 10000;
    const double memo = medianSeconds([&] {
        for (int r = 0; r < repeats; ++r) {
            LensProfileManager::LensList profiles;
            manager.search(questions[r % n][0], questions[r % n][1], QString(), questions[r % n][2], profiles);
        }
    });
    std::vector<QString> names;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile f(QDir(folder).filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        XML::LensDatabase db;
        XmlParseErrors errors;
        XML::readLensDatabaseDocument(f.readAll(), db, errors);
        for (const auto& lens : db.lensProfiles)
            names.push_back(lens->model);
    }
    const LensNameParser& parser = LensNameParser::instance();
    const double parse = medianSeconds([&] {
        for (const QString& name : names) {
            double a = 0, b = 0, c = 0;
            parser.parse(name, a, b, c);
        }
    });
    const QString hostile[]
        = {QLatin1Char('1') + QString(4096, QLatin1Char(' ')) + QLatin1Char('x'),
           QString(4096, QLatin1Char('1')) + QLatin1Char('x'), QStringLiteral("1mm ").repeated(1024)};
    const double hostileParse = medianSeconds([&] {
        for (const QString& name : hostile) {
            double a = 0, b = 0, c = 0;
            parser.parse(name, a, b, c);
        }
    });
    const double threads = medianSeconds([&] {
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t)
            workers.emplace_back([&] {
                for (int r = 0; r < repeats / 8; ++r) {
                    LensProfileManager::LensList profiles;
                    manager.search(questions[r % n][0], questions[r % n][1], QString(), questions[r % n][2], profiles);
                }
            });
        for (auto& w : workers)
            w.join();
    });

    std::printf("questions %d, profiles found %d\n", n, found);
    std::printf("first_search_ms %.3f (parses the store)\n", cold[1] * 1e3);
    std::printf("search_ms %.3f\n", warm[1] * 1e3);
    std::printf("memo_search_us %.3f\n", memo * 1e6 / repeats);
    std::printf("memo_search_8_threads_us %.3f\n", threads * 1e6 / repeats);
    std::printf("camera_crop_ms %.3f\n", crop * 1e3 / n);
    std::printf("parse_corpus_names_ms %.3f (%zu names)\n", parse * 1e3, names.size());
    std::printf("parse_hostile_4k_us %.1f\n", hostileParse * 1e6 / 3);
    return 0;
}
