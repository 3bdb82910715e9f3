// Reads keyword text forms (one a line), registers each path with its ancestors, looks every
// one up again in another letter case, removes one top-level subtree and moves another: the
// keyword registry's work when a catalogue loads and the user reorganises. Run
// bench/keyword_registry.sh to time it beside sqlite3 doing the same on a case-folding table.
#include <cstdio>

#include <QElapsedTimer>
#include <QFile>

#include "FrameworkLib/virtualpaths/VirtualPathsPoolPrivate.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s paths.txt removed-top moved-top\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QElapsedTimer clock;
    clock.start();
    int registered = 0;
    for (const QByteArray& line : lines) {
        if (!line.isEmpty() && VirtualPathsPoolPrivate::addVirtualPath(VirtualPath(QString::fromUtf8(line))).isValid())
            ++registered;
    }
    const qint64 addMs = clock.restart();
    int found = 0;
    for (const QByteArray& line : lines) {
        if (!line.isEmpty() && VirtualPathsPoolPrivate::contains(VirtualPath(QString::fromUtf8(line.toLower()))))
            ++found;
    }
    const qint64 lookupMs = clock.restart();
    const VirtualPath removed(VirtualPath::KeywordScheme, QString::fromLocal8Bit(argv[2]));
    const VirtualPath moved(VirtualPath::KeywordScheme, QString::fromLocal8Bit(argv[3]));
    VirtualPathsPoolPrivate::removeVirtualPath(removed);
    VirtualPathsPoolPrivate::moveVirtualPath(
        moved, VirtualPath(VirtualPath::KeywordScheme, moved.fragments().first() + QStringLiteral("-moved")));
    const qint64 changeMs = clock.restart();
    const int left = VirtualPathsPoolPrivate::virtualPaths(VirtualPath::KeywordScheme, {}).size();
    std::printf("registered %d, found %d, left %d; add %lld ms, lookups %lld ms, remove and move %lld ms\n", registered,
                found, left, static_cast<long long>(addMs), static_cast<long long>(lookupMs),
                static_cast<long long>(changeMs));
    return found == registered ? 0 : 1;
}
