// Reads a file of keyword and collection text forms (one a line), parses each into a
// VirtualPath, gathers them in a QSet and sorts the distinct paths by their text form: the
// work of loading a catalogue's virtual paths. Run bench/virtualpath_bench.sh to time it
// beside a plain byte sort of the same file.
#include <cstdio>

#include <QFile>
#include <QList>
#include <QSet>

#include "FrameworkLib/virtualpaths/VirtualPath.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s paths.txt\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    QSet<VirtualPath> paths;
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        paths.insert(VirtualPath(QString::fromUtf8(bytes.constData() + start, end - start)));
        start = end + 1;
    }
    QList<VirtualPath> sorted = paths.values();
    sortByTextForm(sorted);
    std::printf("%d distinct paths, first %s, last %s\n", sorted.size(),
                sorted.isEmpty() ? "" : qPrintable(sorted.constFirst().toString()),
                sorted.isEmpty() ? "" : qPrintable(sorted.constLast().toString()));
    return 0;
}
