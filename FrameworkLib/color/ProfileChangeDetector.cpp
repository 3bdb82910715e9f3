#include "FrameworkLib/color/ProfileChangeDetector.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

ProfileChangeDetector::ProfileChangeDetector(QObject* parent) : QObject(parent) {}

void ProfileChangeDetector::check(const QString& group, const QByteArray& checksum, const QString& folder,
                                  const QStringList& patterns)
{
    QSettings settings;
    settings.beginGroup(group);
    const bool hasChecksum = settings.contains(QStringLiteral("checksum"));
    const QByteArray stored = settings.value(QStringLiteral("checksum")).toByteArray();
    QMap<QString, QDateTime> remembered;
    settings.beginGroup(QStringLiteral("userModifieds"));
    for (const QString& key : settings.childKeys())
        remembered.insert(key, settings.value(key).toDateTime());
    settings.endGroup();
    settings.endGroup();

    QMap<QString, QDateTime> present;
    const QDir dir(folder);
    if (!folder.isEmpty() && dir.exists()) {
        const QFileInfoList entries
            = dir.entryInfoList(patterns, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& info : entries)
            present.insert(info.fileName(), info.lastModified());
    }

    if (hasChecksum && stored != checksum)
        changeFound_ = true;
    if (remembered != present)
        changeFound_ = true;
    checkDone_ = true;

    group_ = group;
    checksum_ = checksum;
    present_ = present;
    pending_ = true;
}

void ProfileChangeDetector::commit()
{
    if (!pending_)
        return;
    QSettings settings;
    settings.beginGroup(group_);
    settings.setValue(QStringLiteral("checksum"), checksum_);
    settings.remove(QStringLiteral("userModifieds"));
    settings.beginGroup(QStringLiteral("userModifieds"));
    for (auto it = present_.constBegin(); it != present_.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
    settings.endGroup();
    settings.sync();
    pending_ = false;
}
