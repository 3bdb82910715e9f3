#include "platform/files/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace platform {
namespace files {

namespace {

QMutex g_readerMutex; // guards g_reader
MountTableReader g_reader;

// mountinfo escapes space, tab, newline and backslash as three octal digits.
QString unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8) & 0xff));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

QList<MountEntry> systemMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<MountEntry> table = parseMountInfo(file.readAll());
    resolveUuids(&table, QStringLiteral("/dev/disk/by-uuid"));
    return table;
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> table;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const int dash = fields.indexOf("-");
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        MountEntry e;
        e.mountPoint = unescape(fields[4]);
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        while (e.mountPoint.size() > 1 && e.mountPoint.endsWith(QLatin1Char('/')))
            e.mountPoint.chop(1);
        e.fsType = unescape(fields[dash + 1]);
        e.source = unescape(fields[dash + 2]);
        table.append(e);
    }
    return table;
}

void resolveUuids(QList<MountEntry>* table, const QString& byUuidFolder)
{
    // Block device path -> UUID; the links need no read rights on the devices themselves.
    QHash<QString, QString> uuids;
    const QDir dir(byUuidFolder);
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty())
            uuids.insert(target, link.fileName());
    }
    if (uuids.isEmpty())
        return;
    for (MountEntry& e : *table) {
        const QString device = QFileInfo(e.source).canonicalFilePath();
        if (QDir::isAbsolutePath(e.source) && !device.isEmpty())
            e.uuid = uuids.value(device);
    }
}

QString volumeIdentity(const MountEntry& entry)
{
    if (!entry.uuid.isEmpty())
        return QStringLiteral("uuid:") + entry.uuid;
    return QStringLiteral("mount:") + entry.source + QLatin1Char('\n') + entry.mountPoint;
}

QList<MountEntry> readMountTable()
{
    MountTableReader reader;
    {
        QMutexLocker lock(&g_readerMutex);
        reader = g_reader;
    }
    return reader ? reader() : systemMountTable();
}

void setMountTableReader(MountTableReader reader)
{
    QMutexLocker lock(&g_readerMutex);
    g_reader = std::move(reader);
}

bool mountRootOf(const QString& absolutePath, const QList<MountEntry>& table, MountEntry* entry)
{
    int best = -1;
    for (int i = 0; i < table.size(); ++i) {
        const QString& mp = table[i].mountPoint;
        const bool covers = mp == QLatin1String("/")
            ? absolutePath.startsWith(QLatin1Char('/'))
            : absolutePath.startsWith(mp) && (absolutePath.size() == mp.size() || absolutePath.at(mp.size()) == '/');
        if (covers && (best < 0 || mp.size() >= table[best].mountPoint.size()))
            best = i;
    }
    if (best < 0)
        return false;
    if (entry)
        *entry = table[best];
    return true;
}

} // namespace files
} // namespace platform
