#include "FrameworkLib/folders/DiskArrivalHelper.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/folders/UDisksEjector.h"
#include "platform/files/MountTable.h"
#include "platform/files/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

Ejector::~Ejector() = default;

namespace {

QFileInfoList toFileInfos(const QList<Drive>& drives)
{
    QFileInfoList list;
    for (const Drive& d : drives)
        list.append(QFileInfo(d.mountPoint));
    return list;
}

// Entries of a that are not in b.
QList<Drive> difference(const QList<Drive>& a, const QList<Drive>& b)
{
    QList<Drive> out;
    for (const Drive& d : a) {
        if (!b.contains(d))
            out.append(d);
    }
    return out;
}

} // namespace

DiskArrivalHelper::DiskArrivalHelper(QObject* parent, std::shared_ptr<Ejector> ejector, const QString& mountInfoPath)
    : QObject(parent), ejector_(std::move(ejector)), mountInfo_(mountInfoPath)
{
    qRegisterMetaType<QFileInfoList>("QFileInfoList");
    if (!ejector_)
        ejector_ = makeSystemEjector();
    // The kernel raises POLLPRI on the mount table once it changes after the last read.
    if (mountInfo_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        mountInfo_.readAll();
        notifier_ = new QSocketNotifier(mountInfo_.handle(), QSocketNotifier::Exception, this);
        connect(notifier_, &QSocketNotifier::activated, this, &DiskArrivalHelper::onMountTableChanged);
    } else {
        logMessage(
            QStringLiteral("DiskArrivalHelper: cannot watch %1: %2").arg(mountInfoPath, mountInfo_.errorString()));
    }
    knownDrives_ = currentDrives();
    // Drives present at start are known, not new: only later changes are reported.
    armed_ = true;
}

DiskArrivalHelper::~DiskArrivalHelper() = default;

QList<Drive> DiskArrivalHelper::currentDrives()
{
    const QList<platform::files::MountEntry> table = platform::files::readMountTable();
    // A later mount on the same point hides the earlier one.
    QHash<QString, int> lastAt;
    for (int i = 0; i < table.size(); ++i)
        lastAt.insert(table[i].mountPoint, i);
    QList<Drive> drives;
    for (int i = 0; i < table.size(); ++i) {
        const platform::files::MountEntry& e = table[i];
        if (lastAt.value(e.mountPoint) != i || !e.source.startsWith(QLatin1String("/dev/")))
            continue;
        if (platform::files::isPseudoFileSystem(e.fsType.toUtf8(), e.mountPoint))
            continue;
        Drive d;
        d.device = e.source;
        d.mountPoint = e.mountPoint;
        d.uuid = e.uuid;
        d.name = e.mountPoint == QLatin1String("/") ? e.mountPoint : QFileInfo(e.mountPoint).fileName();
        drives.append(d);
    }
    return drives;
}

QFileInfoList DiskArrivalHelper::drives() const
{
    return toFileInfos(knownDrives_);
}

void DiskArrivalHelper::stopCallbacks()
{
    if (notifier_)
        notifier_->setEnabled(false);
    armed_ = false;
}

void DiskArrivalHelper::onMountTableChanged()
{
    // Reading the table to its end clears the pending change on this descriptor.
    mountInfo_.seek(0);
    mountInfo_.readAll();
    checkDrives();
}

void DiskArrivalHelper::checkDrives()
{
    if (stopped_ || !armed_)
        return;
    const QList<Drive> now = currentDrives();
    const QList<Drive> added = difference(now, knownDrives_);
    const QList<Drive> removed = difference(knownDrives_, now);
    knownDrives_ = now;
    if (!removed.isEmpty())
        emit DrivesRemoved(toFileInfos(removed));
    if (!added.isEmpty())
        emit DrivesAdded(toFileInfos(added));
}

void DiskArrivalHelper::ejectPossibleDevices(const QStringList& paths)
{
    if (stopped_)
        return;
    const QList<platform::files::MountEntry> table = platform::files::readMountTable();
    const QList<Drive> drives = currentDrives();
    QList<Drive> targets;
    for (const QString& path : paths) {
        platform::files::MountEntry root;
        if (!platform::files::mountRootOf(QDir::cleanPath(path), table, &root) || root.mountPoint == QLatin1String("/"))
            continue;
        for (const Drive& d : drives) {
            if (d.mountPoint == root.mountPoint && !targets.contains(d))
                targets.append(d);
        }
    }
    for (const Drive& d : qAsConst(targets)) {
        if (!ejector_ || !ejector_->isRemovable(d))
            continue;
        QPointer<DiskArrivalHelper> self(this);
        const QString name = d.name;
        ejector_->unmountAndEject(d, [self, name](bool success) {
            if (self)
                self->signalEjectFinished(success, name);
        });
    }
}

void DiskArrivalHelper::signalEjectFinished(bool success, const QString& name)
{
    if (armed_ && !stopped_)
        emit EjectFinished(success, name);
}
