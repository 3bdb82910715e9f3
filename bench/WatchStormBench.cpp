// The inotify watcher under a storm.
//   watch_storm --make-tree=DIR [--folders=N]   writes N empty folders (groups of 100)
//   watch_storm --write=DIR [--folders=N]   only creates the files, as the run below does
//   watch_storm --root=DIR [--folders=N]   times setting the watches on DIR, then creates one
//       file in each of the N folders from another thread and times the last event to reach
//       this (the main) thread, and the longest gap of a 1 ms main-thread timer meanwhile
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "platform/watch/InotifyWatcher.h"

namespace {

QString option(const QStringList& args, const QString& name, const QString& fallback = QString())
{
    for (const QString& a : args) {
        if (a.startsWith(name + QLatin1Char('=')))
            return a.mid(name.size() + 1);
    }
    return fallback;
}

QString folderOf(const QString& root, int i)
{
    return QStringLiteral("%1/g%2/f%3").arg(root).arg(i / 100, 3, 10, QLatin1Char('0')).arg(i);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int folders = option(args, "--folders", "10000").toInt();
    const QString tree = option(args, "--make-tree");
    if (!tree.isEmpty()) {
        for (int i = 0; i < folders; ++i) {
            if (!QDir().mkpath(folderOf(tree, i)))
                return 1;
        }
        return 0;
    }
    const QString only = option(args, "--write");
    if (!only.isEmpty()) {
        // The same writes without a watcher of ours, for the peer's side.
        for (int i = 0; i < folders; ++i) {
            QFile f(folderOf(only, i) + QStringLiteral("/IMG.jpg"));
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        return 0;
    }
    const QString root = option(args, "--root");
    if (root.isEmpty())
        return 2;

    platform::watch::InotifyWatcher watcher;
    QElapsedTimer timer;
    timer.start();
    watcher.setRoots({root});
    const qint64 watchMs = timer.elapsed();

    int created = 0;
    qint64 lastEventMs = 0;
    QObject::connect(&watcher, &platform::watch::InotifyWatcher::events, &app,
                     [&](const QList<platform::watch::FileEvent>& batch) {
                         for (const platform::watch::FileEvent& e : batch)
                             created += e.kind == platform::watch::FileEvent::Created && !e.isDir ? 1 : 0;
                         lastEventMs = timer.elapsed();
                         if (created >= folders)
                             app.quit();
                     });
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const qint64 now = timer.elapsed();
        if (lastTick)
            longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });
    qint64 startMs = 0;
    QThread* writer = QThread::create([&] {
        for (int i = 0; i < folders; ++i) {
            QFile f(folderOf(root, i) + QStringLiteral("/IMG.jpg"));
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
    });
    QTimer::singleShot(0, &app, [&] {
        tick.start();
        startMs = timer.elapsed();
        writer->start();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(3); });
    const int rc = app.exec();
    writer->wait();
    delete writer;
    std::printf("watch_storm: %d watches set in %lld ms; %d files, last event %lld ms after the first write; "
                "longest main-thread stall %lld ms\n",
                watcher.watchCount(), static_cast<long long>(watchMs), created,
                static_cast<long long>(lastEventMs - startMs), static_cast<long long>(longestStall));
    return rc;
}
