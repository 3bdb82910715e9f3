// volume_scan --once: reads the mount table with its UUIDs, rebuilds the volume rows for 50
// root folders spread over the mounted file systems, and prints them (one whole job, timed by
// VolumeScanBench.sh beside findmnt).
#include "FrameworkLib/folders/VolumeList.h"
#include "platform/files/MountTable.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!app.arguments().contains(QStringLiteral("--once"))) {
        QTextStream(stderr) << "usage: volume_scan --once\n";
        return 2;
    }
    const QList<platform::files::MountEntry> table = platform::files::readMountTable();
    QList<RootFolderRecord> roots;
    for (int i = 0; i < 50 && !table.isEmpty(); ++i) {
        const platform::files::MountEntry& e = table[i % table.size()];
        RootFolderRecord r;
        const QString base = e.mountPoint == QLatin1String("/") ? QString() : e.mountPoint;
        if (recordVolumeOf(base + QStringLiteral("/folder%1").arg(i), table, &r))
            roots.append(r);
    }
    QTextStream out(stdout);
    for (const VolumeRow& row : buildVolumeRows(roots, table))
        out << row.mountPoint << ' ' << QString(row.identity).replace(QLatin1Char('\n'), QLatin1Char(' ')) << ' '
            << row.name << ' ' << row.rootFolders.size() << '\n';
    return 0;
}
