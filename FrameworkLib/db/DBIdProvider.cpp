#include "FrameworkLib/db/DBIdProvider.h"

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/MediaItemEdit.h"
#include "FrameworkLib/mediaitems/MediaItemPropertyID.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cmath>
#include <limits>

namespace {

// A value as the id tables key it: always already in its attribute's type, so that a
// number read as a double and the same number bound as a float meet.
struct ValueKey
{
    QVariant value;
    bool operator==(const ValueKey& other) const { return value == other.value; }
};

uint qHash(const ValueKey& key, uint seed = 0)
{
    const QVariant& v = key.value;
    if (!v.isValid() || v.isNull())
        return seed;
    switch (int(v.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ::qHash(v.toLongLong(), seed);
    case QMetaType::Float: return ::qHash(v.toFloat(), seed);
    case QMetaType::Double: return ::qHash(v.toDouble(), seed);
    case QMetaType::QString: return ::qHash(v.toString(), seed);
    case QMetaType::QByteArray: return ::qHash(v.toByteArray(), seed);
    case QMetaType::QUuid: return ::qHash(v.toUuid(), seed);
    default: return seed;
    }
}

constexpr qint64 kNoId = -1;

// The id after id, or -1 at the end of the range.
qint64 following(qint64 id)
{
    return id == std::numeric_limits<qint64>::max() ? kNoId : id + 1;
}

} // namespace

struct DBIdProvider::Private
{
    QHash<qint64, QHash<ValueKey, qint64>> valueIds;
    QHash<qint64, QPair<qint64, QVariant>> valuesById;
    QSet<qint64> pendingValueIds;
    QHash<VirtualPath, qint64> pathIds;
    QHash<qint64, VirtualPath> pathsById;
    QHash<qint64, QPointer<QObject>> pendingPaths;
    // -1 once the last id was handed out: no more can be.
    qint64 nextValueId = 0;
    qint64 nextPathId = 0;
    QThread* ownerThread = nullptr;

    mutable QReadWriteLock itemLock; // guards items
    QHash<QUuid, std::shared_ptr<MediaItem::Data>> items;

    // The row conversion uses the master records on the loading thread only, but a
    // second reader costs nothing with the lock.
    QMutex masterMutex; // guards masters
    QHash<QUuid, std::shared_ptr<MasterMediaItemData>> masters;
};

namespace {

// Raises counter so that it is past id; a counter never goes down.
void raisePast(qint64& counter, qint64 id, const char* what)
{
    if (counter == kNoId || id < counter)
        return;
    counter = following(id);
    if (counter == kNoId)
        logMessage(QStringLiteral("Error: DBIdProvider: the %1 ids reached their end; no new one can be handed out.")
                       .arg(QLatin1String(what)));
}

} // namespace

DBIdProvider::DBIdProvider() : d_(std::make_shared<Private>()) {}

DBIdProvider::DBIdProvider(const QSqlDatabase& main, const QSqlDatabase& extra, bool load)
    : d_(std::make_shared<Private>())
{
    d_->ownerThread = QThread::currentThread();
    if (load) {
        loadAttributeValues(main);
        loadVirtualPaths(extra, &main);
    }
}

void DBIdProvider::setOwnerThread(QThread* thread)
{
    d_->ownerThread = thread;
}

QThread* DBIdProvider::ownerThread() const
{
    return d_->ownerThread;
}

void DBIdProvider::checkOwner(const char* what) const
{
    // The tables take no lock: a change from another thread is a fault of the caller.
    Q_ASSERT_X(!d_->ownerThread || d_->ownerThread == QThread::currentThread(), what,
               "id tables changed outside their owner thread");
    Q_UNUSED(what);
}

QVariant DBIdProvider::normalizedValue(qint64 attributeId, const QVariant& value)
{
    if (attributeId < 1 || attributeId > kAttributeCount)
        return QVariant();
    const QVector<int>& types = databaseAttributeTypes();
    if (attributeId > types.size())
        return QVariant();
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int type = types.at(int(attributeId - 1));
    bool ok = false;
    switch (type) {
    case QMetaType::Float: {
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) || !std::isfinite(float(number)))
            return QVariant();
        // SQLite keeps -0 as 0: the catalogue's value and ours must be one key.
        const float f = number == 0.0 ? 0.0f : float(number);
        return QVariant::fromValue(f);
    }
    case QMetaType::Int: {
        if (int(value.type()) == QMetaType::Double || int(value.type()) == QMetaType::Float) {
            const double number = value.toDouble();
            if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 2147483647.0)
                return QVariant();
            return QVariant(int(number));
        }
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return QVariant();
        return QVariant(int(number));
    }
    default: return QVariant(value.toString());
    }
}

bool DBIdProvider::loadAttributeValues(const QSqlDatabase& main)
{
    checkOwner("loadAttributeValues");
    QSqlQuery query(main);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Id, AttribId, StrValue, IntValue, FloatValue FROM AttributeValues"))) {
        logMessage(QStringLiteral("Error: DBIdProvider: the attribute values could not be read: %1")
                       .arg(query.lastError().text()));
        return false;
    }
    Private& d = *d_;
    int skipped = 0;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        const qint64 attribute = query.value(1).toLongLong();
        QVariant raw = query.value(2);
        if (raw.isNull())
            raw = query.value(3);
        if (raw.isNull())
            raw = query.value(4);
        // Whatever the row holds, its id is taken.
        raisePast(d.nextValueId, id, "attribute value");
        const QVariant value = normalizedValue(attribute, raw);
        if (!value.isValid()) {
            ++skipped;
            continue;
        }
        d.valueIds[attribute][ValueKey{value}] = id;
        d.valuesById.insert(id, qMakePair(attribute, value));
    }
    if (skipped > 0)
        logMessage(QStringLiteral("Warning: DBIdProvider: %1 attribute value rows name no known attribute or hold no "
                                  "value; they were skipped.")
                       .arg(skipped));
    QSqlQuery counter(main);
    if (counter.exec(QStringLiteral("SELECT NextValueId FROM IdCounters")) && counter.next()) {
        const qint64 next = counter.value(0).toLongLong();
        if (next > 0)
            raisePast(d.nextValueId, next - 1, "attribute value");
    }
    return true;
}

bool DBIdProvider::loadVirtualPaths(const QSqlDatabase& extra, const QSqlDatabase* links)
{
    checkOwner("loadVirtualPaths");
    QSqlQuery query(extra);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Id, Path FROM VirtualPaths"))) {
        logMessage(QStringLiteral("Error: DBIdProvider: the virtual paths could not be read: %1")
                       .arg(query.lastError().text()));
        return false;
    }
    Private& d = *d_;
    while (query.next()) {
        const qint64 id = query.value(0).toLongLong();
        const VirtualPath path = VirtualPath::parse(query.value(1).toString());
        d.pathsById.insert(id, path);
        d.pathIds.insert(path, id);
        raisePast(d.nextPathId, id, "virtual path");
    }
    QSqlQuery counter(extra);
    if (counter.exec(QStringLiteral("SELECT NextPathId FROM IdCounters")) && counter.next()) {
        const qint64 next = counter.value(0).toLongLong();
        if (next > 0)
            raisePast(d.nextPathId, next - 1, "virtual path");
    }
    if (links) {
        // A link committed in the main file whose path never reached the second one
        // still names its id, and so may a cached list after its links went.
        QSqlQuery linked(*links);
        if (linked.exec(QStringLiteral("SELECT max(VirtualPathId) FROM VirtualPathEdits")) && linked.next()
            && !linked.value(0).isNull())
            raisePast(d.nextPathId, linked.value(0).toLongLong(), "virtual path");
        QSqlQuery mainCounter(*links);
        if (mainCounter.exec(QStringLiteral("SELECT NextPathId FROM IdCounters")) && mainCounter.next()) {
            const qint64 next = mainCounter.value(0).toLongLong();
            if (next > 0)
                raisePast(d.nextPathId, next - 1, "virtual path");
        }
    }
    return true;
}

qint64 DBIdProvider::attributeValueId(qint64 attributeId, const QVariant& value) const
{
    const QVariant key = normalizedValue(attributeId, value);
    if (!key.isValid())
        return kNoId;
    const auto attribute = d_->valueIds.constFind(attributeId);
    if (attribute == d_->valueIds.constEnd())
        return kNoId;
    return attribute->value(ValueKey{key}, kNoId);
}

qint64 DBIdProvider::addAttributeValue(qint64 attributeId, const QVariant& value)
{
    checkOwner("addAttributeValue");
    const QVariant key = normalizedValue(attributeId, value);
    if (!key.isValid()) {
        logMessage(QStringLiteral("Error: DBIdProvider: the value of attribute %1 cannot be stored (unknown attribute, "
                                  "no value or a number that is not finite).")
                       .arg(attributeId));
        return kNoId;
    }
    Private& d = *d_;
    const qint64 id = d.nextValueId;
    if (id == kNoId) {
        logMessage(QStringLiteral("Error: DBIdProvider: no attribute value id is left."));
        return kNoId;
    }
    d.valueIds[attributeId][ValueKey{key}] = id;
    d.valuesById.insert(id, qMakePair(attributeId, key));
    d.pendingValueIds.insert(id);
    raisePast(d.nextValueId, id, "attribute value");
    return id;
}

bool DBIdProvider::isAttributeValuePending(qint64 valueId) const
{
    return d_->pendingValueIds.contains(valueId);
}

void DBIdProvider::settleAttributeValues(const QList<qint64>& valueIds)
{
    if (valueIds.isEmpty())
        return;
    checkOwner("settleAttributeValues");
    for (qint64 id : valueIds)
        d_->pendingValueIds.remove(id);
}

QPair<qint64, QVariant> DBIdProvider::attributeValue(qint64 valueId) const
{
    return d_->valuesById.value(valueId, qMakePair(kNoId, QVariant(QString())));
}

qint64 DBIdProvider::nextValueId() const
{
    return d_->nextValueId;
}

qint64 DBIdProvider::virtualPathId(const VirtualPath& path) const
{
    return d_->pathIds.value(path, kNoId);
}

qint64 DBIdProvider::addVirtualPath(const VirtualPath& path)
{
    checkOwner("addVirtualPath");
    Private& d = *d_;
    const qint64 id = d.nextPathId;
    if (id == kNoId) {
        logMessage(QStringLiteral("Error: DBIdProvider: no virtual path id is left."));
        return kNoId;
    }
    d.pathIds.insert(path, id);
    d.pathsById.insert(id, path);
    raisePast(d.nextPathId, id, "virtual path");
    return id;
}

qint64 DBIdProvider::releaseVirtualPath(const VirtualPath& path)
{
    checkOwner("releaseVirtualPath");
    Private& d = *d_;
    const auto found = d.pathIds.find(path);
    if (found == d.pathIds.end())
        return kNoId;
    const qint64 id = found.value();
    d.pathIds.erase(found);
    d.pathsById.insert(id, VirtualPath());
    d.pendingPaths.remove(id);
    return id;
}

void DBIdProvider::withdrawVirtualPathId(qint64 id)
{
    checkOwner("withdrawVirtualPathId");
    Private& d = *d_;
    const auto found = d.pathsById.find(id);
    if (found == d.pathsById.end())
        return;
    const auto byPath = d.pathIds.find(found.value());
    if (byPath != d.pathIds.end() && byPath.value() == id)
        d.pathIds.erase(byPath);
    found.value() = VirtualPath();
    d.pendingPaths.remove(id);
}

void DBIdProvider::setVirtualPathsPending(const QList<qint64>& pathIds, QObject* owner)
{
    checkOwner("setVirtualPathsPending");
    for (qint64 id : pathIds)
        d_->pendingPaths.insert(id, QPointer<QObject>(owner));
}

void DBIdProvider::settleVirtualPaths(const QList<qint64>& pathIds)
{
    checkOwner("settleVirtualPaths");
    for (qint64 id : pathIds)
        d_->pendingPaths.remove(id);
}

bool DBIdProvider::isVirtualPathPending(qint64 id) const
{
    return d_->pendingPaths.contains(id);
}

QObject* DBIdProvider::pendingVirtualPathOwner(qint64 id) const
{
    return d_->pendingPaths.value(id).data();
}

bool DBIdProvider::containsVirtualPathId(qint64 id) const
{
    return d_->pathsById.contains(id);
}

VirtualPath DBIdProvider::virtualPath(qint64 id) const
{
    return d_->pathsById.value(id);
}

qint64 DBIdProvider::nextPathId() const
{
    return d_->nextPathId;
}

QList<VirtualPath> DBIdProvider::virtualPaths() const
{
    return d_->pathIds.keys();
}

MediaItem DBIdProvider::findItem(const QUuid& id) const
{
    QReadLocker lock(&d_->itemLock);
    return registeredItemLocked(id);
}

MediaItem DBIdProvider::registeredItemLocked(const QUuid& id) const
{
    const auto found = d_->items.constFind(id);
    return found == d_->items.constEnd() ? MediaItem() : MediaItem(found.value());
}

void DBIdProvider::registerItem(const MediaItem& item)
{
    QWriteLocker lock(&d_->itemLock);
    d_->items.insert(item.id(), item.sharedData());
}

void DBIdProvider::lockItemsForRead() const
{
    d_->itemLock.lockForRead();
}

void DBIdProvider::unlockItems() const
{
    d_->itemLock.unlock();
}

std::shared_ptr<MasterMediaItemData> DBIdProvider::masterRecord(const QUuid& masterId)
{
    QMutexLocker lock(&d_->masterMutex);
    std::shared_ptr<MasterMediaItemData>& record = d_->masters[masterId];
    if (!record)
        record = std::make_shared<MasterMediaItemData>(masterId);
    return record;
}
