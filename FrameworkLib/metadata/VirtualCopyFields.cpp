#include "FrameworkLib/metadata/VirtualCopyFields.h"

#include <QDateTime>

#include <unordered_map>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/ImageMediaItem.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/metadata/CameraIdentity.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"
#include "FrameworkLib/virtualpaths/VirtualPaths.h"

using P = MediaItemPropertyID;

namespace {

void logFieldFailure(const char* what, const std::exception& e)
{
    logMessage(QStringLiteral("Virtual copy %1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(e.what())));
}

// A plain text value: set directly, so that the library never reads "type=..." or "lang=..."
// prefixes out of it.
void setPlainText(Exiv2::XmpData& xmp, const std::string& key, const std::string& text)
{
    Exiv2::XmpTextValue value;
    value.value_ = text;
    xmp[key].setValue(&value);
}

// The text of a field as it was written. Parsing a packet, the library reads a leading
// "type=Bag ", "type=Seq ", "type=Alt " or "type=Struct" as a qualifier of the value; it is
// put back in front, so that such a name reads back as it was stored.
QString fieldText(const Exiv2::Xmpdatum& datum)
{
    const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
    if (text && (text->xmpArrayType() != Exiv2::XmpValue::xaNone || text->xmpStruct() != Exiv2::XmpValue::xsNone)) {
        const char* kind = text->xmpStruct() != Exiv2::XmpValue::xsNone ? "Struct"
            : text->xmpArrayType() == Exiv2::XmpValue::xaAlt            ? "Alt"
            : text->xmpArrayType() == Exiv2::XmpValue::xaBag            ? "Bag"
                                                                        : "Seq";
        std::string original = std::string("type=") + kind;
        if (!text->value_.empty())
            original += " " + text->value_;
        return QString::fromUtf8(original.c_str());
    }
    return QString::fromUtf8(datum.toString().c_str());
}

// The conversions of the three fields whose stored text is no plain property value.
QDateTime editedCaptureTimeOf(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

QString editedCaptureTimeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

void addVirtualPathsOf(const Exiv2::Xmpdatum& datum, VirtualPaths& paths)
{
    if (!dynamic_cast<const Exiv2::XmpArrayValue*>(&datum.value()))
        return;
    for (long i = 0; i < datum.count(); ++i) {
        const VirtualPath path = VirtualPath::parse(QString::fromUtf8(datum.toString(i).c_str()));
        if (!path.schemeText().isEmpty())
            paths.insert(path);
    }
}

QByteArray entryKey(int entry)
{
    return VirtualCopyEntryKeyPattern.arg(entry).toUtf8();
}

// One entry: its structure, then its fields in the order of the layout. The stored copies were
// removed first, so every key is new and is appended (a search per field would make a
// sidecar with many copies quadratic).
void writeCopy(Exiv2::XmpData& xmp, const MediaItem& copy, int k)
{
    Exiv2::XmpTextValue entry;
    entry.setXmpStruct();
    xmp.add(Exiv2::XmpKey(entryKey(k).toStdString()), &entry);
    const auto raw = [&](P id, const std::string& value) {
        Exiv2::XmpTextValue v;
        v.value_ = value;
        xmp.add(Exiv2::XmpKey(virtualCopyFieldKey(id, k).toStdString()), &v);
    };
    const auto text = [&](P id, const QString& value) { raw(id, value.toStdString()); };
    const auto number = [&](P id, int32_t value) { raw(id, Exiv2::toString(value)); };
    text(P::MPR_Name, copy.property(P::MPR_Name).toString());
    text(P::MPR_Title, copy.property(P::MPR_Title).toString());
    text(P::MPR_Description, copy.property(P::MPR_Description).toString());
    text(P::MPR_ColorLabel, copy.property(P::MPR_ColorLabel).toString());
    number(P::MPR_PickFlag, copy.property(P::MPR_PickFlag).toInt());
    number(P::MPR_StarRating, copy.property(P::MPR_StarRating).toInt());
    text(P::MPR_EditedCaptureTime, editedCaptureTimeText(copy.property(P::MPR_EditedCaptureTime).toDateTime()));
    text(P::MPR_CopyrightString, copy.property(P::MPR_CopyrightString).toString());
    text(P::MPR_ContactName, copy.property(P::MPR_ContactName).toString());
    text(P::MPR_ContactAddress, copy.property(P::MPR_ContactAddress).toString());
    text(P::MPR_ContactEMail, copy.property(P::MPR_ContactEMail).toString());
    const MediaParamsHistory::Serialized history = copy.history().serialize(true);
    text(P::MPR_RenderParams, history.renderParams);
    raw(P::MPR_RenderParamsHistory, history.history.toStdString());
    number(P::MPR_Orientation, copy.property(P::MPR_Orientation).toInt());

    MetaDataIO::writeVirtualCopyVirtualPaths(xmp, k, copy.virtualPaths());
}

// The data of the product namespace by key, built once per restore: a sidecar with many copies
// would otherwise be searched from the start for every field.
class FieldIndex
{
public:
    explicit FieldIndex(const Exiv2::XmpData& xmp)
    {
        const std::string prefix = VirtualCopiesArrayKey.toStdString();
        for (const Exiv2::Xmpdatum& d : xmp) {
            const std::string key = d.key();
            if (key.compare(0, prefix.size(), prefix) == 0)
                index_.emplace(key, &d); // the first datum of a key wins
        }
    }
    bool has(const QByteArray& key) const { return index_.count(key.toStdString()) != 0; }
    const Exiv2::Xmpdatum* field(P id, int k) const
    {
        if (VirtualCopyFieldTable.value(uint32_t(id)).isEmpty())
            return nullptr;
        const auto it = index_.find(virtualCopyFieldKey(id, k).toStdString());
        return it == index_.end() || it->second->size() == 0 ? nullptr : it->second;
    }
    bool read(P id, int k, QString& text) const
    {
        const Exiv2::Xmpdatum* d = field(id, k);
        if (d)
            text = fieldText(*d);
        return d != nullptr;
    }
    bool read(P id, int k, int32_t& number) const
    {
        const Exiv2::Xmpdatum* d = field(id, k);
        if (d)
            number = int32_t(d->toLong(0));
        return d != nullptr;
    }

private:
    std::unordered_map<std::string, const Exiv2::Xmpdatum*> index_;
};

MediaItem readCopy(const FieldIndex& xmp, const MediaItem& master, int k)
{
    MediaItem copy = master.createVirtualCopy();
    // A copy starts from defaults: whatever the sidecar does not say stays unset, nothing is
    // inherited from the master's edit.
    for (P id : {P::MPR_Name, P::MPR_Title, P::MPR_Description, P::MPR_ColorLabel, P::MPR_CopyrightString,
                 P::MPR_ContactName, P::MPR_ContactAddress, P::MPR_ContactEMail})
        copy.setProperty(id, QString());
    copy.setProperty(P::MPR_PickFlag, 0);
    copy.setProperty(P::MPR_StarRating, 0);
    copy.setProperty(P::MPR_EditedCaptureTime, QDateTime());
    copy.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(VirtualPaths()));
    copy.setHistory(MediaParamsHistory());
    QString text;
    for (P id : {P::MPR_Name, P::MPR_Title, P::MPR_Description, P::MPR_CopyrightString, P::MPR_ContactName,
                 P::MPR_ContactAddress, P::MPR_ContactEMail}) {
        if (xmp.read(id, k, text))
            copy.setProperty(id, text);
    }
    if (xmp.read(P::MPR_ColorLabel, k, text))
        copy.setProperty(P::MPR_ColorLabel, MetaDataIO::canonicalColorLabel(text));
    int32_t number = 0;
    if (xmp.read(P::MPR_PickFlag, k, number))
        copy.setProperty(P::MPR_PickFlag, number >= 0 && number <= 2 ? number : 0);
    if (xmp.read(P::MPR_StarRating, k, number))
        copy.setProperty(P::MPR_StarRating, std::min(5, std::max(0, number)));
    if (xmp.read(P::MPR_EditedCaptureTime, k, text))
        copy.setProperty(P::MPR_EditedCaptureTime, editedCaptureTimeOf(text));
    QString params, historyBytes;
    if (xmp.read(P::MPR_RenderParams, k, params) && xmp.read(P::MPR_RenderParamsHistory, k, historyBytes)) {
        MediaParamsHistory history;
        if (history.deserialize(makeSerializedParamsHistory(historyBytes.toUtf8(), params, 0)))
            setItemParamsHistory(copy, history);
    }
    if (xmp.read(P::MPR_Orientation, k, number))
        copy.setProperty(P::MPR_Orientation, validOrientation(number));

    if (const Exiv2::Xmpdatum* paths = xmp.field(P::MPR_VirtualPaths, k)) {
        VirtualPaths restored;
        addVirtualPathsOf(*paths, restored);
        copy.setProperty(P::MPR_VirtualPaths, QVariant::fromValue(restored));
    }
    return copy;
}

template <typename Member> QVariant setImageText(const MediaItem& item, const QVariant& value, Member member)
{
    ImageMediaItem::ImageData* data = ImageMediaItem::imageData(item);
    if (!data)
        return QVariant(QString());
    const QString text = value.canConvert<QString>() ? value.toString() : QString();
    return QVariant(std::exchange(data->payload.*member, text));
}

} // namespace

QByteArray virtualCopyFieldKey(MediaItemPropertyID property, int entry)
{
    return VirtualCopyFieldKeyPattern.arg(entry).arg(VirtualCopyFieldTable.value(uint32_t(property))).toUtf8();
}

void writeVirtualCopyField(MediaItemPropertyID property, Exiv2::XmpData& xmp, int entry,
                           const std::string& text) noexcept
{
    try {
        setPlainText(xmp, virtualCopyFieldKey(property, entry).toStdString(), text);
    } catch (const std::exception& e) {
        logFieldFailure("field not written", e);
    }
}

void writeVirtualCopyField(MediaItemPropertyID property, Exiv2::XmpData& xmp, int entry, const int32_t& number) noexcept
{
    writeVirtualCopyField(property, xmp, entry, Exiv2::toString(number));
}

namespace {

const Exiv2::Xmpdatum* usableField(MediaItemPropertyID property, const Exiv2::XmpData& xmp, int entry)
{
    if (xmp.empty() || VirtualCopyFieldTable.value(uint32_t(property)).isEmpty())
        return nullptr;
    const auto it = xmp.findKey(Exiv2::XmpKey(virtualCopyFieldKey(property, entry).toStdString()));
    return it == xmp.end() || it->size() == 0 ? nullptr : &*it;
}

} // namespace

bool readVirtualCopyField(MediaItemPropertyID property, const Exiv2::XmpData& xmp, int entry, QString& text) noexcept
{
    try {
        if (const Exiv2::Xmpdatum* datum = usableField(property, xmp, entry)) {
            text = fieldText(*datum);
            return true;
        }
    } catch (const std::exception& e) {
        logFieldFailure("field not read", e);
    }
    return false;
}

bool readVirtualCopyField(MediaItemPropertyID property, const Exiv2::XmpData& xmp, int entry, int32_t& number) noexcept
{
    try {
        if (const Exiv2::Xmpdatum* datum = usableField(property, xmp, entry)) {
            number = int32_t(datum->toLong(0));
            return true;
        }
    } catch (const std::exception& e) {
        logFieldFailure("field not read", e);
    }
    return false;
}

bool MetaDataIO::readVirtualCopyEditedCaptureTime(const Exiv2::XmpData& xmp, int entry, QDateTime& time) noexcept
{
    QString text;
    if (!readVirtualCopyField(P::MPR_EditedCaptureTime, xmp, entry, text))
        return false;
    time = editedCaptureTimeOf(text);
    return true;
}

bool MetaDataIO::readVirtualCopyRenderParamsHistory(const Exiv2::XmpData& xmp, int entry, QByteArray& bytes) noexcept
{
    QString text;
    if (!readVirtualCopyField(P::MPR_RenderParamsHistory, xmp, entry, text))
        return false;
    bytes = text.toUtf8();
    return true;
}

bool MetaDataIO::readVirtualCopyVirtualPaths(const Exiv2::XmpData& xmp, int entry, VirtualPaths& paths) noexcept
{
    try {
        const Exiv2::Xmpdatum* datum = usableField(P::MPR_VirtualPaths, xmp, entry);
        if (!datum)
            return false;
        addVirtualPathsOf(*datum, paths);
        return true;
    } catch (const std::exception& e) {
        logFieldFailure("field not read", e);
    }
    return false;
}

void MetaDataIO::writeVirtualCopyEditedCaptureTime(Exiv2::XmpData& xmp, int entry, const QDateTime& time) noexcept
{
    writeVirtualCopyField(P::MPR_EditedCaptureTime, xmp, entry, editedCaptureTimeText(time).toStdString());
}

void MetaDataIO::writeVirtualCopyVirtualPaths(Exiv2::XmpData& xmp, int entry, const VirtualPaths& paths) noexcept
{
    try {
        // An unordered array of their texts, added: the copy's old fields were removed first.
        Exiv2::XmpArrayValue items(Exiv2::xmpBag);
        for (const VirtualPath& path : paths.toSet())
            items.read(path.toString().toStdString());
        xmp.add(Exiv2::XmpKey(virtualCopyFieldKey(P::MPR_VirtualPaths, entry).toStdString()), &items);
    } catch (const std::exception& e) {
        logFieldFailure("field not written", e);
    }
}

void removeVirtualCopies(Exiv2::XmpData& xmp) noexcept
{
    try {
        // The entries stored in a row from 1, found in one pass; the data is then rebuilt
        // without them in a second (erasing one by one would shift the rest each time).
        std::unordered_map<std::string, int> entries;
        for (const Exiv2::Xmpdatum& d : xmp)
            entries.emplace(d.key(), 0);
        int n = 0;
        while (entries.count(entryKey(n + 1).toStdString()))
            ++n;
        std::unordered_map<std::string, int> stored;
        for (int k = 1; k <= n; ++k)
            stored.emplace(entryKey(k).toStdString(), k);
        const std::string arrayKey = VirtualCopiesArrayKey.toStdString();
        Exiv2::XmpData kept;
        std::string prefix; // the field keys of the entry just passed
        for (const Exiv2::Xmpdatum& d : xmp) {
            const std::string key = d.key();
            if (key == arrayKey)
                continue;
            const auto entry = stored.find(key);
            if (entry != stored.end()) {
                prefix = VirtualCopyFieldKeyPattern.arg(entry->second).arg(QString()).toStdString();
                continue;
            }
            if (!prefix.empty() && key.compare(0, prefix.size(), prefix) == 0)
                continue;
            prefix.clear();
            kept.add(d);
        }
        xmp = kept;
    } catch (const std::exception& e) {
        logFieldFailure("entries not removed", e);
    }
}

void writeVirtualCopies(Exiv2::XmpData& xmp, const QList<MediaItem>& copies) noexcept
{
    removeVirtualCopies(xmp);
    if (copies.isEmpty())
        return;
    try {
        Exiv2::XmpTextValue array;
        array.setXmpArrayType(Exiv2::XmpValue::xaSeq);
        xmp.add(Exiv2::XmpKey(VirtualCopiesArrayKey.toStdString()), &array);
        int k = 0;
        for (const MediaItem& copy : copies)
            writeCopy(xmp, copy, ++k);
    } catch (const std::exception& e) {
        logFieldFailure("copies not written", e);
    }
}

MediaParamsHistory::Serialized makeSerializedParamsHistory(const QVariant& history, const QVariant& params, int flag)
{
    MediaParamsHistory::Serialized record;
    record.history = history.toByteArray();
    record.renderParams = params.toString();
    record.renderParamsFormat = ParamsJson;
    record.compressed = flag != 0;
    return record;
}

void setItemParamsHistory(MediaItem& item, const MediaParamsHistory& history)
{
    item.setHistory(history);
}

QList<MediaItem> readVirtualCopies(const Exiv2::XmpData& xmp, const MediaItem& master) noexcept
{
    QList<MediaItem> copies;
    try {
        const FieldIndex index(xmp);
        if (!index.has(VirtualCopiesArrayKey))
            return copies;
        int n = 0;
        while (index.has(entryKey(n + 1)))
            ++n;
        if (n > kMaxVirtualCopies) {
            logMessage(QStringLiteral("A sidecar holds %1 virtual copies; the first %2 are read")
                           .arg(n)
                           .arg(kMaxVirtualCopies));
            n = kMaxVirtualCopies;
        }
        for (int k = 1; k <= n; ++k)
            copies.append(readCopy(index, master, k));
    } catch (const std::exception& e) {
        logFieldFailure("copies not read", e);
    }
    return copies;
}

QVariant setExposureTimeProperty(const MediaItem& item, const QVariant& value)
{
    return setImageText(item, value, &ImageMediaItem::Data::shutterTime);
}

QVariant setCameraSerialProperty(const MediaItem& item, const QVariant& value)
{
    return setImageText(item, value, &ImageMediaItem::Data::cameraSerial);
}

QVariant setLensNameProperty(const MediaItem& item, const QVariant& value)
{
    return setImageText(item, value, &ImageMediaItem::Data::lensName);
}
