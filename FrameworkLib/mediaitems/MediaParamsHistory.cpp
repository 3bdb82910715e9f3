#include "FrameworkLib/mediaitems/MediaParamsHistory.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <zlib.h>

#include "FrameworkLib/settings/ParameterKeys.h"

namespace {

const int registered = [] {
    qRegisterMetaType<MediaParamsHistory>("MediaParamsHistory");
    return 0;
}();

constexpr int kCompressionLevel = 8;

// The floor and the ratio that bound how far stored steps may inflate.
constexpr int kMinInflateLimit = 1024 * 1024;
constexpr int kMaxInflateRatio = 100;

} // namespace

struct MediaParamsHistory::Data : QSharedData
{
    Data() = default;
    Data(const Data& o) : QSharedData(o)
    {
        QMutexLocker lock(&o.mutex);
        current = o.current;
        history = o.history;
        pendingBytes = o.pendingBytes;
        pendingCompressed = o.pendingCompressed;
        keptBytes = o.keptBytes;
        keptCompressed = o.keptCompressed;
    }

    Entry current;
    History history;
    // The stored steps not parsed yet; null when nothing is pending.
    QByteArray pendingBytes;
    bool pendingCompressed = false;
    // Stored steps that could not be read, written back as they were until the steps change.
    QByteArray keptBytes;
    bool keptCompressed = false;
    // Guards the in-place parse of the pending bytes, which readers of shared copies may start.
    mutable QMutex mutex;
};

MediaParamsHistory::MediaParamsHistory() : d(new Data) {}

MediaParamsHistory::MediaParamsHistory(const MediaParams& params, const QString& description) : d(new Data)
{
    d->current = Entry{params, description};
    d->history.entries.append(d->current);
    d->history.index = 0;
}

MediaParamsHistory::MediaParamsHistory(const MediaParamsHistory&) = default;
MediaParamsHistory& MediaParamsHistory::operator=(const MediaParamsHistory&) = default;
MediaParamsHistory::~MediaParamsHistory() = default;

bool MediaParamsHistory::operator==(const MediaParamsHistory& o) const
{
    if (d == o.d)
        return true;
    const Data* a = d.constData();
    const Data* b = o.d.constData();
    // A fixed locking order keeps two threads comparing a == b and b == a apart.
    QMutexLocker lockFirst(a < b ? &a->mutex : &b->mutex);
    QMutexLocker lockSecond(a < b ? &b->mutex : &a->mutex);
    if (!(a->current == b->current))
        return false;
    if (a->pendingBytes.isNull())
        return a->history == b->history && b->pendingBytes.isNull();
    return a->pendingBytes == b->pendingBytes && a->pendingCompressed == b->pendingCompressed;
}

QByteArray MediaParamsHistory::boundedUncompress(const QByteArray& data, int limit)
{
    if (data.size() < 4)
        return QByteArray();
    const uchar* p = reinterpret_cast<const uchar*>(data.constData());
    const quint32 declared = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (declared > quint32(limit))
        return QByteArray();

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return QByteArray();
    zs.next_in = const_cast<Bytef*>(p + 4);
    zs.avail_in = uInt(data.size() - 4);
    QByteArray out;
    out.resize(int(std::min<quint32>(std::max<quint32>(declared, 1024), quint32(limit))));
    int status = Z_OK;
    while (status == Z_OK) {
        if (zs.total_out == uLong(out.size())) {
            if (out.size() >= limit) {
                status = Z_BUF_ERROR;
                break;
            }
            out.resize(int(std::min<qint64>(qint64(out.size()) * 2, limit)));
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data()) + zs.total_out;
        zs.avail_out = uInt(out.size() - int(zs.total_out));
        status = inflate(&zs, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && zs.avail_in == 0)
            break; // truncated stream
    }
    const uLong produced = zs.total_out;
    inflateEnd(&zs);
    if (status != Z_STREAM_END)
        return QByteArray();
    out.resize(int(produced));
    return out;
}

// Parses the pending bytes into the shared block. Const because readers may do
// it; the lock in the block keeps two readers of shared copies apart.
void MediaParamsHistory::bringIn() const
{
    Data* data = const_cast<Data*>(d.constData());
    QMutexLocker lock(&data->mutex);
    if (data->pendingBytes.isNull())
        return;

    const QByteArray bytes = data->pendingBytes;
    const int inflateLimit = int(std::min<qint64>(
        kMaxInflatedBytes, std::max<qint64>(kMinInflateLimit, qint64(bytes.size()) * kMaxInflateRatio)));
    QByteArray inner;
    bool ok = bytes.size() <= MediaParams::kMaxTextBytes;
    if (ok) {
        const QJsonDocument outer = QJsonDocument::fromJson(bytes);
        if (outer.isObject() && outer.object().contains(QLatin1String("ksmphver"))) {
            const QJsonObject o = outer.object();
            inner = QByteArray::fromBase64(o.value(QLatin1String("history")).toString().toLatin1());
            const QJsonValue compressed = o.value(QLatin1String("comppresed"));
            if (compressed.isDouble() && compressed.toDouble() != 0)
                inner = boundedUncompress(inner, inflateLimit);
        } else {
            inner = data->pendingCompressed ? boundedUncompress(bytes, inflateLimit) : bytes;
        }
    }

    History parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(inner);
    const QJsonObject innerObject = doc.object();
    const QJsonValue index = innerObject.value(QLatin1String("index"));
    const QJsonValue steps = innerObject.value(QLatin1String("renderparams"));
    ok = ok && doc.isObject() && index.isDouble() && steps.isArray();
    if (ok) {
        parsed.index = index.toInt();
        for (const QJsonValue& v : steps.toArray()) {
            const QJsonObject step = v.toObject();
            const QLatin1String dataKey("data"), descKey("desc");
            MediaParams params;
            if (!step.contains(dataKey) || !step.contains(descKey)
                || !MediaParams::Deserialize(step.value(dataKey).toString(), params, ParamsJson)) {
                ok = false;
                break;
            }
            parsed.entries.append(Entry{params, step.value(descKey).toString()});
        }
    }
    if (parsed.index < 0 || parsed.index >= parsed.entries.size())
        parsed.index = parsed.entries.size() - 1;
    data->history = parsed;
    if (!ok) {
        qWarning("Stored edit history of %d bytes could not be read; it is kept unchanged", int(bytes.size()));
        data->keptBytes = bytes;
        data->keptCompressed = data->pendingCompressed;
    }
    data->pendingBytes = QByteArray();
    data->pendingCompressed = false;
}

// Detaches and parses, then forgets unreadable stored bytes: the steps are about to change.
void MediaParamsHistory::detachParsed()
{
    bringIn();
    d.detach();
    d->keptBytes = QByteArray();
    d->keptCompressed = false;
}

MediaParams MediaParamsHistory::currentMediaParams() const
{
    return d->current.params;
}

QString MediaParamsHistory::description() const
{
    return d->current.description;
}

MediaParamsHistory::History MediaParamsHistory::history() const
{
    bringIn();
    return d->history;
}

int MediaParamsHistory::index() const
{
    bringIn();
    return d->history.index;
}

bool MediaParamsHistory::isIndexValid() const
{
    return isIndexValid(index());
}

bool MediaParamsHistory::isIndexValid(int i) const
{
    bringIn();
    return i >= 0 && i < d->history.entries.size();
}

MediaParams MediaParamsHistory::mediaParams(int i) const
{
    if (!isIndexValid(i)) {
        qWarning("Edit history has no step %d", i);
        return MediaParams();
    }
    return d->history.entries.at(i).params;
}

bool MediaParamsHistory::hasChanges() const
{
    bringIn();
    const History& h = d->history;
    const MediaParams reference
        = (h.index >= 0 && h.index < h.entries.size()) ? h.entries.at(h.index).params : MediaParams();
    return !d->current.params.isEquivalent(reference);
}

bool MediaParamsHistory::storedHistoryUnreadable() const
{
    bringIn();
    return !d->keptBytes.isNull();
}

MediaParamsHistory& MediaParamsHistory::setIndex(int i)
{
    if (!isIndexValid(i))
        return *this;
    detachParsed();
    d->history.index = i;
    d->current = d->history.entries.at(i);
    return *this;
}

MediaParamsHistory& MediaParamsHistory::pushCurrent(int maxCount, const QString& description)
{
    detachParsed();
    History& h = d->history;
    if (h.index >= 0 && h.index + 1 < h.entries.size())
        h.entries.resize(h.index + 1);
    d->current.description = description;
    h.entries.append(d->current);
    h.entries.last().params.setCurrentLayer(0);
    if (maxCount >= 1 && h.entries.size() > maxCount)
        h.entries.erase(h.entries.begin(), h.entries.begin() + (h.entries.size() - maxCount));
    h.index = h.entries.size() - 1;
    h.entries.last().params.removeDefaults();
    return *this;
}

void MediaParamsHistory::resetCurrent()
{
    bringIn();
    d.detach();
    const History& h = d->history;
    if (h.index >= 0 && h.index < h.entries.size())
        d->current = h.entries.at(h.index);
    else
        d->current = Entry{MediaParams(), QString()};
}

QVariant MediaParamsHistory::setValue(int key, const QVariant& value)
{
    d.detach();
    MediaParams& params = d->current.params;
    const QVariant previous = params.isSet(key) ? params.value(key) : QVariant();
    params.setValue(key, value);
    return previous;
}

MediaParams MediaParamsHistory::applyMediaParams(const MediaParams& params, int mode, QSet<int>* changedKeys)
{
    d.detach();
    MediaParams& current = d->current.params;
    const MediaParams previous = current;
    QSet<int> changed;
    if (params.isEmpty()) {
        current.clear();
        changed.insert(0);
    } else {
        switch (mode) {
        case MergeFromFirstLayer:
        case MergeAtCurrentLayer:
            current.applyParams(params, mode == MergeAtCurrentLayer, changed);
            current.removeDefaults();
            break;
        case Replace:
            current = params;
            changed.insert(0);
            break;
        case ReplaceKeepingCrop: {
            const bool hadCrop = current.isSet(ParamKeys::CrRt);
            const QString crop = current.value(ParamKeys::CrRt).toString();
            current = params;
            if (hadCrop)
                current.setValue(ParamKeys::CrRt, crop);
            changed.insert(0);
            break;
        }
        case MergeIntoNewLayer: {
            const int noted = current.currentLayer();
            current.addLayer();
            current.applyParams(params, true, changed);
            current.removeDefaults();
            current.setCurrentLayer(noted);
            break;
        }
        default: break;
        }
    }
    if (changedKeys)
        *changedKeys = changed;
    return previous;
}

void MediaParamsHistory::transformParams(const std::function<void(MediaParams&)>& change)
{
    bringIn();
    d.detach();
    change(d->current.params);
    if (!d->keptBytes.isNull())
        return;
    for (Entry& e : d->history.entries)
        change(e.params);
}

MediaParamsHistory::Serialized MediaParamsHistory::serialize(bool compress) const
{
    Serialized record;
    {
        const Data* data = d.constData();
        QMutexLocker lock(&data->mutex);
        if (!data->pendingBytes.isNull()) {
            record.history = data->pendingBytes;
            record.compressed = data->pendingCompressed;
        } else if (!data->keptBytes.isNull()) {
            record.history = data->keptBytes;
            record.compressed = data->keptCompressed;
        } else {
            QJsonArray steps;
            for (const Entry& e : data->history.entries) {
                steps.append(
                    QJsonObject{{QStringLiteral("desc"), e.description},
                                {QStringLiteral("data"), MediaParams::Serialize(e.params, false, QString(), false)}});
            }
            const QJsonObject inner{{QStringLiteral("index"), data->history.index},
                                    {QStringLiteral("renderparams"), steps}};
            QByteArray innerBytes = QJsonDocument(inner).toJson(QJsonDocument::Compact);
            if (compress)
                innerBytes = qCompress(innerBytes, kCompressionLevel);
            const QJsonObject outer{{QStringLiteral("ksmphver"), QStringLiteral("2")},
                                    {QStringLiteral("comppresed"), compress ? kCompressionLevel : 0},
                                    {QStringLiteral("history"),
                                     QString::fromLatin1(innerBytes.toBase64(QByteArray::Base64Encoding
                                                                             | QByteArray::OmitTrailingEquals))}};
            record.history = QJsonDocument(outer).toJson(QJsonDocument::Compact);
            record.compressed = compress;
        }
        record.renderParams = MediaParams::Serialize(data->current.params, false, QString(), false);
    }
    record.renderParamsFormat = ParamsJson;
    return record;
}

bool MediaParamsHistory::deserialize(const Serialized& record)
{
    d = new Data;
    d->pendingBytes = record.history;
    d->pendingCompressed = record.compressed;
    bool result = true;
    if (record.history.isNull()) {
        result = false;
    } else if (record.compressed) {
        if (record.renderParams.isNull())
            return false;
    } else {
        bringIn();
        result = d->keptBytes.isNull();
        if (result && !d->history.entries.isEmpty())
            d->current = d->history.entries.at(d->history.index);
    }
    if (!record.renderParams.isNull()) {
        MediaParams params;
        // The stored number may be anything: only 0 and 1 name a form, all else detects it.
        const int stored = record.renderParamsFormat;
        const ParamsTextForm form = stored == ParamsJson ? ParamsJson : stored == ParamsXml ? ParamsXml : ParamsDetect;
        if (MediaParams::Deserialize(record.renderParams, params, form)) {
            d->current.params = params;
            result = true;
        } else {
            result = false;
        }
    }
    return result;
}
