// A layer mask's text: read from a file, parsed into a StrokeList and written back; then
// setDifference per added point of a 500-point stroke, as the mask stage does while a
// stroke is painted. Each figure is the median of three runs.
// Usage: MaskTextBench mask.json        (times the file)
//        MaskTextBench --once mask.json (one read, parse and write-back, untimed: the
//                                        whole command is timed beside the peer)
//        MaskTextBench --make mask.json (writes a 200-stroke mask of 500 points each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <QFile>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/StrokeList.h"

namespace {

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

BrushStroke randomStroke(std::mt19937& rng, int points)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    BrushStroke s(false, 0.05, 50, 80, QPointF(unit(rng), unit(rng)), 0);
    for (int i = 1; i < points; ++i)
        s.addPoint(QPointF(unit(rng), unit(rng)));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        std::mt19937 rng(46);
        StrokeList list(false);
        for (int i = 0; i < 200; ++i)
            list.append(QVariant::fromValue(randomStroke(rng, 500)));
        LCHpod pod;
        pod.sat.setPoints(0.1f, 0.2f, 0.4f, 0.5f);
        list.colorConstraints().addPod(pod);
        list.colorConstraints().setSensitivity(2.5);
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly) || out.write(list.toString().toUtf8()) < 0)
            return 1;
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        StrokeList list;
        list.fromString(QString::fromUtf8(f.readAll()));
        const QByteArray written = list.toString().toUtf8();
        return list.isEmpty() || written.isEmpty() ? 1 : 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: MaskTextBench [--make|--once] mask.json\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    int items = 0;
    const double roundTrip = medianSeconds([&] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        StrokeList list;
        list.fromString(QString::fromUtf8(f.readAll()));
        items = list.items().size();
        const QByteArray written = list.toString().toUtf8();
        if (written.isEmpty())
            std::fprintf(stderr, "empty text written\n");
    });
    if (items == 0) {
        std::fprintf(stderr, "no mask items in %s\n", argv[1]);
        return 1;
    }

    std::mt19937 rng(7);
    const BrushStroke full = randomStroke(rng, 500);
    const double perPoint
        = medianSeconds([&] {
              StrokeList previous(false);
              previous.append(QVariant::fromValue(BrushStroke(false, 0.05, 50, 80, full.points().first(), 0)));
              StrokeList added;
              for (int i = 1; i < full.points().size(); ++i) {
                  StrokeList current = previous;
                  current.appendPointToStroke(full.points().at(i), 0);
                  if (!added.setDifference(previous, current))
                      std::fprintf(stderr, "no difference\n");
                  previous = current;
              }
          })
        / double(full.points().size() - 1);

    std::printf("items %d\n", items);
    std::printf("parse_write_ms %.3f\n", roundTrip * 1e3);
    std::printf("difference_per_point_us %.3f\n", perPoint * 1e6);
    return 0;
}
