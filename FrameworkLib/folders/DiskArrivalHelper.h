#pragma once

#include <QFile>
#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

// One mounted drive: the device and where it is mounted. A card swapped for another in the
// same reader keeps the mount point but not the device, so it is a different drive.
struct Drive
{
    QString device;
    QString mountPoint;
    QString uuid;
    QString name; // the media name shown to the user: the mount point's last folder

    bool operator==(const Drive& other) const { return device == other.device && mountPoint == other.mountPoint; }
    bool operator!=(const Drive& other) const { return !(*this == other); }
};

// Unmounts and ejects drives for DiskArrivalHelper; the system's goes through the desktop's
// disk service, tests put in their own.
class Ejector
{
public:
    virtual ~Ejector();
    // Whether the drive may be ejected at all (removable media, USB disks).
    virtual bool isRemovable(const Drive& drive) = 0;
    // Unmounts the drive's file system and ejects or powers off its disk; done is called
    // once, on the caller's thread, with whether it worked.
    virtual void unmountAndEject(const Drive& drive, std::function<void(bool success)> done) = 0;
};

// Reports drives that arrive or leave as the mount table changes, and ejects the drives a
// set of files came from.
class DiskArrivalHelper : public QObject
{
    Q_OBJECT
public:
    // Watches the mount table at mountInfoPath (the process's own by default); without an
    // ejector, the desktop's disk service is used when there is one.
    explicit DiskArrivalHelper(QObject* parent = nullptr, std::shared_ptr<Ejector> ejector = nullptr,
                               const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"));
    ~DiskArrivalHelper() override;

    // The drives as last seen, as the roots of their mounts.
    QFileInfoList drives() const;
    QList<Drive> driveList() const { return knownDrives_; }

    // No further checks or signals once stopped.
    void stopCallbacks();
    void setStopped(bool stopped) { stopped_ = stopped; }
    bool isArmed() const { return armed_; }

    // The drives of the current mount table that can hold user files.
    static QList<Drive> currentDrives();

signals:
    void DrivesAdded(const QFileInfoList& new_drives);
    void DrivesRemoved(const QFileInfoList& new_drives);
    void EjectFinished(bool success, const QString& name);

public slots:
    void ejectPossibleDevices(const QStringList& paths);
    void signalEjectFinished(bool success, const QString& name);
    // Compares the mount table with the drives last seen and reports the differences.
    void checkDrives();

private:
    void onMountTableChanged();

    bool armed_ = false;
    bool stopped_ = false;
    QList<Drive> knownDrives_;
    std::shared_ptr<Ejector> ejector_;
    QFile mountInfo_;
    QSocketNotifier* notifier_ = nullptr;
};
