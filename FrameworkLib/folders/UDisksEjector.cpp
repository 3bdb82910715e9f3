#include "FrameworkLib/folders/UDisksEjector.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "platform/files/Volumes.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.UDisks2");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

class UDisksEjector : public Ejector
{
public:
    bool isRemovable(const Drive& drive) override { return platform::files::isRemovableVolume(drive.mountPoint); }

    void unmountAndEject(const Drive& drive, std::function<void(bool)> done) override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        const QString block = blockObject(bus, drive.device);
        if (block.isEmpty()) {
            logMessage(QStringLiteral("UDisksEjector: no disk service object for %1").arg(drive.device));
            done(false);
            return;
        }
        QDBusInterface fs(service, block, QStringLiteral("org.freedesktop.UDisks2.Filesystem"), bus);
        auto* watcher = new QDBusPendingCallWatcher(fs.asyncCall(QStringLiteral("Unmount"), QVariantMap()));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, block, done](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            if (watcher->isError()) {
                logMessage(QStringLiteral("UDisksEjector: unmount refused: %1").arg(watcher->error().message()));
                done(false);
                return;
            }
            ejectDrive(block, done);
        });
    }

private:
    static QString blockObject(QDBusConnection& bus, const QString& device)
    {
        QDBusInterface manager(service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                               QStringLiteral("org.freedesktop.UDisks2.Manager"), bus);
        QVariantMap spec;
        spec.insert(QStringLiteral("path"), device);
        const QDBusReply<QList<QDBusObjectPath>> reply
            = manager.call(QStringLiteral("ResolveDevice"), spec, QVariantMap());
        if (!reply.isValid() || reply.value().isEmpty())
            return QString();
        return reply.value().first().path();
    }

    static QVariant property(const QString& object, const QString& iface, const QString& name)
    {
        QDBusInterface props(service, object, propertiesInterface, QDBusConnection::systemBus());
        const QDBusReply<QVariant> reply = props.call(QStringLiteral("Get"), iface, name);
        return reply.isValid() ? reply.value() : QVariant();
    }

    static void ejectDrive(const QString& block, const std::function<void(bool)>& done)
    {
        const QString drive = property(block, QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive"))
                                  .value<QDBusObjectPath>()
                                  .path();
        if (drive.isEmpty() || drive == QLatin1String("/")) {
            logMessage(QStringLiteral("UDisksEjector: %1 has no drive to eject").arg(block));
            done(false);
            return;
        }
        const QString driveIface = QStringLiteral("org.freedesktop.UDisks2.Drive");
        const bool ejectable = property(drive, driveIface, QStringLiteral("Ejectable")).toBool();
        QDBusInterface iface(service, drive, driveIface, QDBusConnection::systemBus());
        auto* watcher = new QDBusPendingCallWatcher(
            iface.asyncCall(ejectable ? QStringLiteral("Eject") : QStringLiteral("PowerOff"), QVariantMap()));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, done](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            if (watcher->isError())
                logMessage(QStringLiteral("UDisksEjector: eject refused: %1").arg(watcher->error().message()));
            done(!watcher->isError());
        });
    }
};

} // namespace

std::shared_ptr<Ejector> makeSystemEjector()
{
    return std::make_shared<UDisksEjector>();
}
