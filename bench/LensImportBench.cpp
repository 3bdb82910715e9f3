// The user-store rebuild: every lens-profile file of a folder imported into a store held in
// memory (reading, checking, storing, mount links and checksum), median of three runs.
// bench/LensImportBench.sh times the offline import as a whole command and the peer.
// Usage: LensImportBench [lensfun data folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "FrameworkLib/lensprofiles/LensProfileDatabase.h"
#include "FrameworkLib/lensprofiles/LensProfileManager.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/share/lensfun/version_1");
    std::vector<double> runs;
    int rejected = 0;
    int lenses = 0;
    for (int i = 0; i < 3; ++i) {
        LensProfileDatabase store(QStringLiteral("bench"), nullptr);
        const auto start = std::chrono::steady_clock::now();
        store.open(QStringLiteral(":memory:"));
        rejected = LensProfileManager::importFolder(&store, folder, QString());
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        QStringList models;
        store.getModels(models);
        lenses = models.size();
    }
    std::sort(runs.begin(), runs.end());
    std::printf("rejected %d, distinct lens models %d\n", rejected, lenses);
    std::printf("rebuild_ms %.3f\n", runs[1] * 1e3);
    return rejected == 0 ? 0 : 1;
}
