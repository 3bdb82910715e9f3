#include "FrameworkLib/collections/CollectionsFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "FrameworkLib/core/ApplicationLog.h"

namespace {

const QString collectionsKey = QStringLiteral("collections");
const QString smartCollectionsKey = QStringLiteral("smartCollections");

bool isUsableSmartCollection(const VirtualPath& path)
{
    return path.isValid() && path.schemeType() == VirtualPath::CollectionScheme && !path.isEmpty() && path.isQuery();
}

} // namespace

bool CollectionsFile::decode(const QByteArray& bytes, Contents* contents)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    for (const QJsonValue& entry : root.value(collectionsKey).toArray()) {
        if (!entry.isArray())
            continue;
        QStringList levels;
        for (const QJsonValue& level : entry.toArray()) {
            const QString text = level.toString();
            if (!text.isEmpty())
                levels << text;
        }
        contents->collections << levels;
    }
    for (const QJsonValue& entry : root.value(smartCollectionsKey).toArray()) {
        if (!entry.isString())
            continue;
        const VirtualPath path = VirtualPath::parse(entry.toString());
        if (isUsableSmartCollection(path))
            contents->smartCollections << path;
    }
    return true;
}

QByteArray CollectionsFile::encode(const VirtualPathList& collections, const VirtualPathList& smartCollections)
{
    QJsonArray plain;
    for (const VirtualPath& path : collections)
        plain.append(QJsonArray::fromStringList(path.fragments()));
    QJsonArray smart;
    for (const VirtualPath& path : smartCollections)
        smart.append(path.toString());
    QJsonObject root;
    root.insert(collectionsKey, plain);
    root.insert(smartCollectionsKey, smart);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

CollectionsFile::Load CollectionsFile::load(const QString& path, Contents* contents, QString* setAsidePath)
{
    return loadWith(
        path,
        [contents](const QByteArray& bytes) {
            if (decode(bytes, contents))
                return true;
            *contents = Contents();
            return false;
        },
        setAsidePath);
}

CollectionsFile::Load CollectionsFile::loadWith(const QString& path,
                                                const std::function<bool(const QByteArray&)>& accept,
                                                QString* setAsidePath)
{
    QFile file(path);
    if (!file.exists())
        return Load::Missing;
    bool bad = file.size() > maxSize;
    if (!bad) {
        if (!file.open(QIODevice::ReadOnly)) {
            logMessage(QStringLiteral("CollectionsFile - [Warning]: cannot read %1 (%2); it is kept and not "
                                      "written over.")
                           .arg(path, file.errorString()));
            return Load::Unreadable;
        }
        const QByteArray bytes = file.read(maxSize + 1);
        file.close();
        bad = bytes.size() > maxSize || !accept(bytes);
    }
    if (!bad)
        return Load::Loaded;

    const QString aside = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    if (!QFile::rename(path, aside)) {
        logMessage(QStringLiteral("CollectionsFile - [Warning]: %1 is unusable and could not be set aside; it "
                                  "is kept and not written over.")
                       .arg(path));
        return Load::Unreadable;
    }
    logMessage(QStringLiteral("CollectionsFile - [Warning]: %1 is unusable (not a JSON object, or over %2 "
                              "bytes); set aside as %3.")
                   .arg(path)
                   .arg(maxSize)
                   .arg(aside));
    if (setAsidePath)
        *setAsidePath = aside;
    return Load::SetAside;
}

bool CollectionsFile::save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logMessage(
            QStringLiteral("CollectionsFile::save - [Warning]: cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        logMessage(
            QStringLiteral("CollectionsFile::save - [Warning]: writing %1 failed: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    // The file being replaced stays as the backup; a failed copy costs only the backup.
    if (QFileInfo::exists(path)) {
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            logMessage(QStringLiteral("CollectionsFile::save - [Warning]: could not keep %1 as %2.").arg(path, backup));
    }
    if (!file.commit()) {
        logMessage(
            QStringLiteral("CollectionsFile::save - [Warning]: replacing %1 failed: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
