#include "FrameworkLib/mediaitems/MediaParams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/SpotFixListForms.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "FrameworkLib/settings/ParameterRegistry.h"

namespace {

const int registered = [] {
    qRegisterMetaType<MediaParams>("MediaParams");
    qRegisterMetaType<MediaParamsPtr>("MediaParamsPtr");
    qRegisterMetaType<StrokeList>("StrokeList");
    qRegisterMetaType<SpotFixInfoList>("SpotFixInfoList");
    // QVariant equality of the list values compares their content.
    QMetaType::registerEqualsComparator<StrokeList>();
    QMetaType::registerEqualsComparator<SpotFixInfoList>();
    return 0;
}();

const QList<int>& baseOnlyList()
{
    static const QList<int> keys = [] {
        const char* const codes[]
            = {"CrRt", "CrAr", "CRtE", "OvIn", "BKpm", "PDls", "CFbx", "CFby", "CUla", "NLnl", "SptF", "LCel", "LCsp",
               "LCep", "LCpd", "LCev", "LCpv", "LCec", "LCvc", "LMdb", "LMdp", "LMda", "LMvc", "LMvm", "LMcb", "LMcr",
               "LMcB", "LMcR", "Tfel", "Tfvp", "Tfhp", "Tfrt", "Tfas", "Tfsc", "Tfxo", "Tfyo", "Tfcc", "kDCP"};
        QList<int> list;
        for (const char* c : codes)
            list.append(parameterKeyFromText(QLatin1String(c)));
        std::sort(list.begin(), list.end());
        return list;
    }();
    return keys;
}

const QSet<int>& cropAndSpotKeys()
{
    static const QSet<int> keys{ParamKeys::CrRt, ParamKeys::CrAr, ParamKeys::CRtE, ParamKeys::SptF};
    return keys;
}

// Stream tags of the value types that are not Qt's own, fixed so that the hash
// does not depend on the order in which custom types were registered.
constexpr qint32 kStrokeListTag = 0x10001;
constexpr qint32 kSpotListTag = 0x10002;
constexpr qint32 kOtherUserTypeTag = 0x1ffff;

// FNV-1a: unlike qHash, its result does not depend on the processor's features.
class Fnv1a
{
public:
    void raw(const char* p, size_t n)
    {
        quint32 h = h_;
        for (size_t i = 0; i < n; ++i) {
            h ^= quint8(p[i]);
            h *= kPrime;
        }
        h_ = h;
    }
    // Feeds a fixed byte sequence whose effect was tabulated by FnvSkip.
    void skip(const struct FnvSkip& s);
    quint32 result() const { return h_; }

    static constexpr quint32 kPrime = 16777619u;
    static constexpr quint32 kOffset = 2166136261u;

private:
    quint32 h_ = kOffset;
};

// The effect of feeding one fixed byte sequence into FNV-1a, whatever the state.
// Multiplying by an odd number modulo 2^32 never lets high bits reach low ones, and
// xor with a byte only changes the low eight bits: so the xor steps add amounts that
// depend only on the state's low byte. Feeding N bytes turns h into
// h * prime^N + correction[h & 0xff], exactly. Most keys of a layer hold their
// default, and this replaces their dozen serial multiplies with one.
struct FnvSkip
{
    quint32 factor = 1;
    std::array<quint32, 256> correction{};

    static FnvSkip of(const QByteArray& bytes)
    {
        FnvSkip s;
        for (int i = 0; i < bytes.size(); ++i)
            s.factor *= Fnv1a::kPrime;
        for (quint32 low = 0; low < 256; ++low) {
            quint32 h = low;
            for (const char c : bytes) {
                h ^= quint8(c);
                h *= Fnv1a::kPrime;
            }
            s.correction[low] = h - low * s.factor;
        }
        return s;
    }
};

void Fnv1a::skip(const FnvSkip& s)
{
    h_ = h_ * s.factor + s.correction[h_ & 0xffu];
}

class ByteCollector
{
public:
    void raw(const char* p, size_t n) { bytes.append(p, int(n)); }
    QByteArray bytes;
};

// Writes values in Qt's data-stream encoding (big-endian) into a sink without a
// stream object: the hash walks every declared key of every layer, and feeds the
// bytes straight into the hash rather than building the whole encoding first.
template <typename Sink> class HashWriter
{
public:
    explicit HashWriter(Sink& sink) : sink_(sink) {}

    void raw(const QByteArray& b) { sink_.raw(b.constData(), size_t(b.size())); }
    void u32(quint32 v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        sink_.raw(b, 4);
    }
    void u64(quint64 v)
    {
        u32(quint32(v >> 32));
        u32(quint32(v));
    }
    void string(const QString& s)
    {
        if (s.isNull()) {
            u32(0xffffffffu);
            return;
        }
        u32(quint32(s.size()) * 2);
        for (const QChar c : s) {
            const ushort u = c.unicode();
            const char b[2] = {char(u >> 8), char(u)};
            sink_.raw(b, 2);
        }
    }
    void bytes(const QByteArray& b)
    {
        u32(quint32(b.size()));
        raw(b);
    }
    // Anything else goes through a real stream.
    template <typename F> void streamed(F&& write)
    {
        QByteArray tmp;
        {
            QDataStream out(&tmp, QIODevice::WriteOnly);
            write(out);
        }
        raw(tmp);
    }

    void value(const QVariant& v)
    {
        const int type = v.userType();
        if (type == qMetaTypeId<StrokeList>()) {
            u32(kStrokeListTag);
            bytes(v.value<StrokeList>().toByteArray());
            return;
        }
        if (type == qMetaTypeId<SpotFixInfoList>()) {
            u32(kSpotListTag);
            bytes(spotFixInfoListBytes(v.value<SpotFixInfoList>()));
            return;
        }
        if (type >= QMetaType::User) {
            // A type this library does not know: its name and, where it can, its text.
            u32(quint32(kOtherUserTypeTag));
            bytes(QByteArray(v.typeName()));
            string(v.toString());
            return;
        }
        u32(quint32(type));
        switch (type) {
        case QMetaType::UnknownType: break;
        case QMetaType::Bool: {
            const char b = v.toBool() ? 1 : 0;
            sink_.raw(&b, 1);
            break;
        }
        case QMetaType::Int: u32(quint32(v.toInt())); break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            u64(bits);
            break;
        }
        case QMetaType::QString: string(v.toString()); break;
        case QMetaType::QVariantMap: {
            // The map's stream form after its size: entries last key first.
            const QVariantMap map = v.toMap();
            u32(quint32(map.size()));
            for (auto it = map.cend(); it != map.cbegin();) {
                --it;
                string(it.key());
                const QVariant& entry = it.value();
                if (entry.userType() == QMetaType::QString) {
                    // A variant's stream form: type, null flag, value. Texts are the usual entries.
                    u32(QMetaType::QString);
                    const char isNull = entry.data_ptr().is_null ? 1 : 0;
                    sink_.raw(&isNull, 1);
                    string(*static_cast<const QString*>(entry.constData()));
                } else {
                    streamed([&](QDataStream& out) { out << entry; });
                }
            }
            break;
        }
        default:
            streamed([&](QDataStream& out) {
                if (!QMetaType::save(out, type, v.constData()))
                    out << v.toString();
            });
            break;
        }
    }

private:
    Sink& sink_;
};

// How each declared key takes part in a layer's hash, in the registry's order, with
// the tabulated effect of its encoded default: most keys of a layer hold their
// default. The base-only keys get the same for their fallback value. Rebuilt when
// the registry changes; shared read-only by every thread that hashes.
struct HashTables
{
    enum Role : quint8
    {
        LayerKey,
        BaseOnly,
        LayerUuid,
        LayerName
    };

    quint64 revision = 0;
    size_t definitionCount = 0;
    std::vector<int> keys;
    std::vector<Role> roles;
    std::vector<FnvSkip> defaults;
    std::vector<FnvSkip> baseFallbacks; // by position in baseOnlyList()
};

HashTables::Role roleOf(int key)
{
    return MediaParams::isBaseOnlyKey(key) ? HashTables::BaseOnly
        : key == ParamKeys::pLUU           ? HashTables::LayerUuid
        : key == ParamKeys::pLNa           ? HashTables::LayerName
                                           : HashTables::LayerKey;
}

FnvSkip encodedSkip(const QVariant& value)
{
    ByteCollector collector;
    HashWriter<ByteCollector>(collector).value(value);
    return FnvSkip::of(collector.bytes);
}

std::shared_ptr<const HashTables> hashTables()
{
    static std::mutex mutex;
    static std::shared_ptr<const HashTables> cached;
    const quint64 revision = ParameterRegistry::revision();
    const std::map<int, ParameterDefinition>& definitions = ParameterRegistry::definitions();
    std::lock_guard<std::mutex> lock(mutex);
    if (cached && cached->revision == revision && cached->definitionCount == definitions.size())
        return cached;
    auto fresh = std::make_shared<HashTables>();
    fresh->revision = revision;
    fresh->definitionCount = definitions.size();
    fresh->roles.reserve(definitions.size());
    fresh->defaults.reserve(definitions.size());
    for (const auto& def : definitions) {
        fresh->keys.push_back(def.first);
        fresh->roles.push_back(roleOf(def.first));
        fresh->defaults.push_back(encodedSkip(def.second.defaultValue));
    }
    for (const int key : baseOnlyList())
        fresh->baseFallbacks.push_back(encodedSkip(ParameterRegistry::defaultValue(key)));
    cached = fresh;
    return cached;
}

} // namespace

QString mediaParamsProductName()
{
    return QStringLiteral("Strovan 5");
}

MediaParams::MediaParams()
{
    layers_.append(MediaParamsLayer(0));
}

MediaParams::MediaParams(const MediaParams& o)
    : setName_(o.setName_), version_(o.version_), layers_(o.layers_), base_(o.base_), current_(o.current_),
      display_(o.display_)
{}

MediaParams& MediaParams::operator=(const MediaParams& o) = default;

bool MediaParams::operator==(const MediaParams& o) const
{
    return layers_ == o.layers_ && base_ == o.base_ && current_ == o.current_ && version_ == o.version_;
}

const QSet<int>& MediaParams::baseOnlyKeys()
{
    static const QSet<int> keys(baseOnlyList().cbegin(), baseOnlyList().cend());
    return keys;
}

bool MediaParams::isBaseOnlyKey(int key)
{
    // Asked for every value set and read: a small open-addressed table, no key being 0.
    struct Table
    {
        static size_t slot(int key) { return (quint32(key) * 2654435761u) >> 25; }
        std::array<int, 128> keys{};
        Table()
        {
            for (const int k : baseOnlyList()) {
                size_t i = slot(k);
                while (keys[i] != 0)
                    i = (i + 1) & 127;
                keys[i] = k;
            }
        }
    };
    static const Table table;
    if (key == 0)
        return false;
    for (size_t i = Table::slot(key);; i = (i + 1) & 127) {
        if (table.keys[i] == key)
            return true;
        if (table.keys[i] == 0)
            return false;
    }
}

const QList<int>& MediaParams::baseOnlyKeysAscending()
{
    return baseOnlyList();
}

const QList<int>& MediaParams::presetInfoKeys()
{
    static const QList<int> keys{ParamKeys::SEls, ParamKeys::SElc, ParamKeys::SEld,
                                 ParamKeys::SEca, ParamKeys::SEna, ParamKeys::SEde};
    return keys;
}

const QSet<int>& MediaParams::layerAttributeKeys()
{
    static const QSet<int> keys{ParamKeys::pLNa, ParamKeys::pLNA, ParamKeys::pLUU};
    return keys;
}

QVariant MediaParams::valueInLayer(int key, int layerIndex) const
{
    if (key == ParamKeys::PDls || key == ParamKeys::BKpm)
        return display_.value(key);
    if (isBaseOnlyKey(key)) {
        const auto it = base_.values.constFind(key);
        return it != base_.values.cend() ? *it : ParameterRegistry::defaultValue(key);
    }
    if (layerIndex >= 0 && layerIndex < layers_.size()) {
        const MediaParamsLayer& l = layers_.at(layerIndex);
        if (key == ParamKeys::pLUU)
            return QVariant(l.uuid);
        if (key == ParamKeys::pLNa)
            return QVariant(l.displayName());
        return l.valueOrDefault(key);
    }
    // Out of range (a negative index included): the current layer answers.
    if (isValidLayerIndex(current_)) {
        const auto it = layers_.at(current_).values.constFind(key);
        if (it != layers_.at(current_).values.cend())
            return *it;
    }
    if (base_.values.contains(key))
        return QVariant();
    return ParameterRegistry::defaultValue(key);
}

template <typename V> void MediaParams::storeValue(int layerIndex, int key, V&& value)
{
    if (layerIndex < 0 || key == ParamKeys::BKpm || key == ParamKeys::PDls)
        return;
    if (layerIndex >= layers_.size())
        return;
    if (isBaseOnlyKey(key)) {
        base_.values.insert(key, std::forward<V>(value));
        return;
    }
    MediaParamsLayer& l = layers_[layerIndex];
    if (key == ParamKeys::pLNa) {
        l.name = value.toString();
        l.nameIsDefault = false;
    } else if (key == ParamKeys::pLUU) {
        l.uuid = value.toString();
    } else {
        l.values.insert(key, std::forward<V>(value));
    }
}

void MediaParams::setValueInLayer(int layerIndex, int key, const QVariant& value)
{
    storeValue(layerIndex, key, value);
}

// Values made for the call (as readers make them) are moved in rather than copied.
void MediaParams::setValueInLayer(int layerIndex, int key, QVariant&& value)
{
    storeValue(layerIndex, key, std::move(value));
}

bool MediaParams::removeInLayer(int key, int layerIndex)
{
    if (isBaseOnlyKey(key))
        return base_.values.remove(key) > 0;
    if (!isValidLayerIndex(layerIndex))
        return false;
    return layers_[layerIndex].values.remove(key) > 0;
}

bool MediaParams::removeFromAllLayers(int key)
{
    bool removed = false;
    for (int i = 0; i < layers_.size(); ++i)
        removed = removeInLayer(key, i) || removed;
    return removed;
}

bool MediaParams::isSet(int key) const
{
    if (base_.values.contains(key))
        return true;
    return isValidLayerIndex(current_) && layers_.at(current_).values.contains(key);
}

void MediaParams::applyLayer(const MediaParamsLayer& layer)
{
    MediaParamsLayer::Values values = layer.values;
    if (values.contains(ParamKeys::BKpm) || values.contains(ParamKeys::PDls)) {
        QMap<int, QVariant> display;
        if (values.contains(ParamKeys::BKpm))
            display.insert(ParamKeys::BKpm, values.value(ParamKeys::BKpm));
        if (values.contains(ParamKeys::PDls))
            display.insert(ParamKeys::PDls, values.value(ParamKeys::PDls));
        display_.takeFromLayer(display);
    }
    if (!values.isEmpty()) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            setValueInLayer(current_, it.key(), it.value());
        return;
    }
    if (!isValidLayerIndex(current_))
        return;
    layers_[current_].values.clear();
    setValueInLayer(current_, ParamKeys::SEna, QCoreApplication::translate("MediaParams", "New Preset"));
    setValueInLayer(current_, ParamKeys::SEca, QCoreApplication::translate("MediaParams", "Custom"));
}

void MediaParams::applyParams(const MediaParams& source, bool intoCurrentLayer, QSet<int>& changedKeys)
{
    for (auto it = source.base_.values.cbegin(); it != source.base_.values.cend(); ++it) {
        base_.values.insert(it.key(), it.value());
        changedKeys.insert(it.key());
    }
    const int start = intoCurrentLayer ? current_ : 0;
    while (layers_.size() - start < source.layers_.size())
        layers_.append(MediaParamsLayer(layers_.size()));
    for (int i = 0; i < source.layers_.size(); ++i) {
        const MediaParamsLayer& src = source.layers_.at(i);
        for (auto it = src.values.cbegin(); it != src.values.cend(); ++it) {
            setValueInLayer(start + i, it.key(), it.value());
            changedKeys.insert(it.key());
        }
        if (!src.nameIsDefault) {
            layers_[start + i].name = src.name;
            layers_[start + i].nameIsDefault = false;
        }
    }
}

void MediaParams::setCurrentLayer(int index)
{
    if (isValidLayerIndex(index))
        current_ = index;
}

void MediaParams::setCurrentLayerCreating(int index)
{
    if (index < 0)
        return;
    while (layers_.size() <= index)
        layers_.append(MediaParamsLayer(layers_.size()));
    current_ = index;
}

MediaParamsLayer MediaParams::layer(int index) const
{
    return isValidLayerIndex(index) ? layers_.at(index) : MediaParamsLayer();
}

void MediaParams::setLayer(int index, const MediaParamsLayer& layer)
{
    if (isValidLayerIndex(index))
        layers_[index] = layer;
}

MediaParamsLayer MediaParams::addLayer()
{
    current_ = layers_.size();
    layers_.append(MediaParamsLayer(current_));
    return layers_.last();
}

void MediaParams::insertLayer(int index, bool makeCurrent)
{
    if (index < 0 || index > layers_.size())
        return;
    layers_.insert(index, MediaParamsLayer(index));
    if (makeCurrent)
        current_ = index;
    else if (current_ >= index)
        ++current_;
}

void MediaParams::duplicateCurrentLayer()
{
    if (isValidLayerIndex(current_))
        layers_.append(layers_.at(current_));
}

void MediaParams::removeLayer(int index)
{
    if (!isValidLayerIndex(index) || layers_.size() == 1)
        return;
    layers_.removeAt(index);
    if (current_ >= index)
        current_ = std::max(0, current_ - 1);
}

void MediaParams::moveLayers(int from, int count, int to)
{
    const int n = layers_.size();
    if (from < 0 || count < 1 || from + count > n || to < 0 || to > n - count || to == from)
        return;
    const QList<MediaParamsLayer> block = layers_.mid(from, count);
    const int oldCurrent = current_;
    bool currentMoved = false;
    if (to > from) {
        for (int i = from; i < to; ++i) {
            layers_[i] = layers_.at(i + count);
            if (i + count == oldCurrent) {
                current_ = i;
                currentMoved = true;
            }
        }
    } else {
        for (int j = from - 1; j >= to; --j) {
            layers_[j + count] = layers_.at(j);
            if (j == oldCurrent) {
                current_ = j + count;
                currentMoved = true;
            }
        }
    }
    for (int k = 0; k < count; ++k)
        layers_[to + k] = block.at(k);
    if (!currentMoved && oldCurrent >= from && oldCurrent < from + count)
        current_ = to + (oldCurrent - from);
}

void MediaParams::clearCurrentLayer()
{
    if (isValidLayerIndex(current_))
        layers_[current_].values.clear();
}

void MediaParams::clearPresetInfoInLayer(int index)
{
    if (!isValidLayerIndex(index))
        return;
    removeInLayer(ParamKeys::SEna, index);
    removeInLayer(ParamKeys::SEca, index);
    removeInLayer(ParamKeys::SEus, index);
    removeInLayer(ParamKeys::SEls, index);
    removeInLayer(ParamKeys::SElc, index);
    removeInLayer(ParamKeys::SEld, index);
    layers_[index].resetName(index);
}

int MediaParams::firstVisibleLayer() const
{
    for (int i = 0; i < layers_.size(); ++i) {
        if (layers_.at(i).valueOrDefault(ParamKeys::LyVi).toBool())
            return i;
    }
    return -1;
}

MediaParams MediaParams::withCurrentLayerDefaults() const
{
    MediaParams copy(*this);
    const MediaParamsLayer current = layer(current_);
    for (const int key : ParameterRegistry::definedKeys()) {
        if (key == ParamKeys::BKpm || key == ParamKeys::PDls || current.values.contains(key)
            || base_.values.contains(key))
            continue;
        copy.setValueInLayer(copy.current_, key, ParameterRegistry::defaultValue(key));
    }
    return copy;
}

void MediaParams::fillDefaults(bool allLayers)
{
    if (allLayers) {
        for (const int key : baseOnlyList()) {
            if (!base_.values.contains(key) && ParameterRegistry::isDefined(key))
                base_.values.insert(key, ParameterRegistry::defaultValue(key));
        }
    }
    const QList<int> keys = ParameterRegistry::definedKeys();
    const QList<int>& presetKeys = presetInfoKeys();
    for (int i = 0; i < layers_.size(); ++i) {
        if (!allLayers && i != current_)
            continue;
        for (const int key : keys) {
            if (isBaseOnlyKey(key) || key == ParamKeys::BKpm || key == ParamKeys::PDls || key == ParamKeys::PRbr
                || key == ParamKeys::SEus || presetKeys.contains(key))
                continue;
            if (!layers_.at(i).values.contains(key))
                setValueInLayer(i, key, ParameterRegistry::defaultValue(key));
        }
    }
}

void MediaParams::removeDefaults()
{
    auto strip = [](MediaParamsLayer::Values& values) {
        for (auto it = values.begin(); it != values.end();) {
            if (it.value() == ParameterRegistry::defaultValue(it.key()))
                it = values.erase(it);
            else
                ++it;
        }
    };
    strip(base_.values);
    for (MediaParamsLayer& l : layers_)
        strip(l.values);
}

void MediaParams::setPresetInfo(const QString& name, const QString& category, const QString& description)
{
    const QString language = QStringLiteral("en-us");
    for (int i = 0; i < layers_.size(); ++i) {
        setValueInLayer(i, ParamKeys::SEna, name);
        setValueInLayer(i, ParamKeys::SEca, category);
        setValueInLayer(i, ParamKeys::SEde, description);
        QVariantMap names = valueInLayer(ParamKeys::SEls, i).toMap();
        names.insert(language, name);
        setValueInLayer(i, ParamKeys::SEls, names);
        QVariantMap categories = valueInLayer(ParamKeys::SElc, i).toMap();
        categories.insert(language, category);
        setValueInLayer(i, ParamKeys::SElc, categories);
        if (description != QLatin1String("emptydesc")) {
            QVariantMap descriptions = valueInLayer(ParamKeys::SEld, i).toMap();
            descriptions.insert(language, description);
            setValueInLayer(i, ParamKeys::SEld, descriptions);
        }
    }
}

bool MediaParams::isEmpty() const
{
    if (!base_.name.isNull() || !base_.uuid.isNull() || base_.nameIsDefault || !base_.values.isEmpty())
        return false;
    if (layers_.isEmpty())
        return true;
    if (layers_.size() != 1)
        return false;
    const MediaParamsLayer& l = layers_.first();
    return l.nameIsDefault && l.uuid.isEmpty() && l.values.isEmpty();
}

bool MediaParams::hasEdits() const
{
    if (layers_.size() >= 2)
        return true;
    if (layers_.isEmpty())
        return false;
    const MediaParamsLayer::Values& values = layers_.first().values;
    if (MediaParamsLayer::hasAdjustments(values) || values.contains(ParamKeys::BRst))
        return true;
    return base_.values.contains(ParamKeys::CrRt);
}

int MediaParams::processEngineVersion(int layerIndex) const
{
    const int index = layerIndex == -1 ? current_ : layerIndex;
    auto intValue = [&](int key) {
        bool ok = false;
        const int v = valueInLayer(key, index).toInt(&ok);
        return ok ? v : 0;
    };
    if (const int v = intValue(paramKey("DPve")))
        return v;
    if (intValue(paramKey("CFch")) != 0)
        return 1;
    return intValue(paramKey("CFcs")) != 0 ? 1 : 2;
}

bool MediaParams::hasCropOrSpotFix() const
{
    for (const int key : cropAndSpotKeys()) {
        if (base_.values.contains(key))
            return true;
    }
    return false;
}

void MediaParams::clear()
{
    layers_.clear();
    layers_.append(MediaParamsLayer(0));
    current_ = 0;
    base_.values.clear();
}

void MediaParams::clearKeepingCropAndSpotFix()
{
    layers_.clear();
    layers_.append(MediaParamsLayer(0));
    current_ = 0;
    const QSet<int>& keep = cropAndSpotKeys();
    for (auto it = base_.values.begin(); it != base_.values.end();) {
        if (keep.contains(it.key()))
            ++it;
        else
            it = base_.values.erase(it);
    }
}

quint32 MediaParams::hash() const
{
    const std::shared_ptr<const HashTables> tables = hashTables();
    Fnv1a fnv;
    HashWriter<Fnv1a> out(fnv);
    // Fixed ascending order: the result keys disk-cached renders and must not change between runs.
    const QList<int>& baseKeys = baseOnlyList();
    for (int i = 0; i < baseKeys.size(); ++i) {
        const int key = baseKeys.at(i);
        const auto held = base_.values.constFind(key);
        if (key == ParamKeys::PDls || key == ParamKeys::BKpm)
            out.value(display_.value(key));
        else if (held != base_.values.cend())
            out.value(held.value());
        else
            fnv.skip(tables->baseFallbacks[size_t(i)]);
    }
    // The tables hold the registry's keys ascending, as the layer's values are: walk them side by side.
    const size_t count = tables->keys.size();
    for (const MediaParamsLayer& l : layers_) {
        auto held = l.values.cbegin();
        const auto end = l.values.cend();
        for (size_t index = 0; index < count; ++index) {
            const HashTables::Role role = tables->roles[index];
            if (role == HashTables::BaseOnly)
                continue;
            const int key = tables->keys[index];
            while (held != end && held.key() < key)
                ++held;
            if (role == HashTables::LayerUuid)
                out.value(QVariant(l.uuid));
            else if (role == HashTables::LayerName)
                out.value(QVariant(l.displayName()));
            else if (held != end && held.key() == key)
                out.value(held.value());
            else
                fnv.skip(tables->defaults[index]);
        }
    }
    out.raw(display_.hashBytes());
    return fnv.result();
}

bool MediaParams::isEquivalent(const MediaParams& other) const
{
    if (layers_.size() != other.layers_.size())
        return false;
    for (const int key : baseOnlyList()) {
        // The display keys answer from the display state, which equivalence leaves out.
        if (key == ParamKeys::BKpm || key == ParamKeys::PDls)
            continue;
        if (value(key) != other.value(key))
            return false;
    }
    for (int i = 0; i < layers_.size(); ++i) {
        if (!layers_.at(i).isEquivalent(other.layers_.at(i)))
            return false;
    }
    return true;
}

QDebug operator<<(QDebug dbg, const MediaParams& params)
{
    QDebugStateSaver saver(dbg);
    dbg << "MediaParams. Version:" << params.version_ << " CurrentLayer:" << params.current_ << "\n";
    dbg << "Base layer: \n" << params.base_;
    dbg << "Layers:" << params.layers_.size() << "\n";
    dbg << params.layers_;
    return dbg;
}
