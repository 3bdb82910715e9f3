#include "FrameworkLib/metadata/MetadataKeyTables.h"

#include <QStringList>

#include <exiv2/exiv2.hpp>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/core/XmpLock.h"

const char* const kProductXmpNamespace = "http://ns.kessrow.example/strovan#";
const char* const kVirtualCopyXmpNamespace = "http://ns.kessrow.example/sType/virtualcopies#";

const QMap<uint32_t, QByteArray> ProductXmpKeyTable = {
    {0x6578697E, "Xmp.kessrowstrovan.name"},          {0x65786984, "Xmp.kessrowstrovan.pickflag"},
    {0x6578698B, "Xmp.kessrowstrovan.lens"},          {0x65786991, "Xmp.kessrowstrovan.camera_serial"},
    {0x6578696C, "Xmp.kessrowstrovan.capture_time"},  {0x6578696E, "Xmp.kessrowstrovan.edited_capture_time"},
    {0x65786977, "Xmp.kessrowstrovan.renderparams"},  {0x65786976, "Xmp.kessrowstrovan.renderparamshistory"},
    {0x6578699C, "Xmp.kessrowstrovan.focusdistance"}, {0x6578699D, "Xmp.kessrowstrovan.brightness"},
};

const QMap<uint32_t, QString> VirtualCopyFieldTable = {
    {0x6578697E, QStringLiteral("name")},
    {0x6578697F, QStringLiteral("title")},
    {0x65786980, QStringLiteral("description")},
    {0x65786984, QStringLiteral("pickflag")},
    {0x65786982, QStringLiteral("rating")},
    {0x65786983, QStringLiteral("label")},
    {0x6578696E, QStringLiteral("editedcapturetime")},
    {0x65786985, QStringLiteral("copyright")},
    {0x65786986, QStringLiteral("contactname")},
    {0x65786987, QStringLiteral("contactaddress")},
    {0x65786988, QStringLiteral("contactemail")},
    {0x65786977, QStringLiteral("renderparams")},
    {0x65786976, QStringLiteral("renderparamshistory")},
    {0x65786981, QStringLiteral("orientation")},
    {0x65786979, QStringLiteral("virtualpaths")},
};

const QByteArray VirtualCopiesArrayKey("Xmp.kessrowstrovan.virtualcopies");
const QString VirtualCopyEntryKeyPattern = QStringLiteral("Xmp.kessrowstrovan.virtualcopies[%1]");
const QString VirtualCopyFieldKeyPattern = QStringLiteral("Xmp.kessrowstrovan.virtualcopies[%1]/stVC:%2");

const MetadataFieldRow MetadataFieldTable[7] = {
    {"Xmp.xmp.Rating", "Exif.Image.Rating", ""},
    {"", "Exif.Image.Orientation", ""},
    {"Xmp.kessrowstrovan.dimension_x", "Exif.Image.ImageWidth", ""},
    {"Xmp.kessrowstrovan.dimension_y", "Exif.Image.ImageLength", ""},
    {"Xmp.dc.creator", "Exif.Image.Artist", "Iptc.Application2.Byline"},
    {"Xmp.dc.title", "", "Iptc.Application2.ObjectName"},
    {"Xmp.dc.description", "Exif.Image.ImageDescription", "Iptc.Application2.Caption"},
};

namespace {

bool readXmpField(const Exiv2::XmpData& xmp, const QByteArray& key, QString& text)
{
    if (key.isEmpty() || xmp.empty())
        return false;
    const auto it = xmp.findKey(Exiv2::XmpKey(key.toStdString()));
    if (it == xmp.end() || it->size() == 0)
        return false;
    if (it->typeId() == Exiv2::langAlt) {
        text.clear();
        const auto& alternatives = static_cast<const Exiv2::LangAltValue&>(it->value()).value_;
        for (const auto& entry : alternatives) {
            if (QString::fromStdString(entry.first).compare(QLatin1String("x-default"), Qt::CaseInsensitive) == 0) {
                text = QString::fromUtf8(entry.second.c_str());
                break;
            }
        }
    } else {
        text = QString::fromUtf8(it->toString().c_str());
    }
    return true;
}

template <class Key, class Data> bool readPlainField(const Data& data, const QByteArray& key, QString& text)
{
    if (key.isEmpty() || data.empty())
        return false;
    const auto it = data.findKey(Key(key.toStdString()));
    if (it == data.end() || it->size() == 0)
        return false;
    text = QString::fromUtf8(it->toString().c_str());
    return true;
}

void logLibraryMessage(int level, const char* message)
{
    (void)level;
    logMessage(QStringLiteral("Exiv2: %1").arg(QString::fromUtf8(message).trimmed()));
}

} // namespace

bool readMetadataField(const Exiv2::XmpData& xmp, const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc,
                       uint32_t row, QString& text) noexcept
{
    if (row >= 7)
        return false;
    const MetadataFieldRow& keys = MetadataFieldTable[row];
    try {
        return readXmpField(xmp, keys.xmp, text) || readPlainField<Exiv2::ExifKey>(exif, keys.exif, text)
            || readPlainField<Exiv2::IptcKey>(iptc, keys.iptc, text);
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Metadata field %1 cannot be read: %2").arg(row).arg(QString::fromUtf8(e.what())));
    }
    return false;
}

namespace {

// The language entries a text names: the library's reading of a "lang=" prefix, and the whole
// text under "x-default" when the library refuses that prefix.
Exiv2::LangAltValue::ValueType languageEntries(const std::string& text)
{
    Exiv2::LangAltValue parsed;
    try {
        if (parsed.read(text) == 0 && !parsed.value_.empty())
            return parsed.value_;
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("Language of a metadata text not understood, kept as default: %1")
                       .arg(QString::fromUtf8(e.what())));
    }
    Exiv2::LangAltValue::ValueType entries;
    entries["x-default"] = text;
    return entries;
}

void logSetFailure(uint32_t row, const char* why)
{
    logMessage(QStringLiteral("Metadata field %1 cannot be set: %2").arg(row).arg(QString::fromUtf8(why)));
}

} // namespace

void setMetadataField(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, uint32_t row,
                      const int32_t& value) noexcept
{
    if (row >= 7)
        return;
    const MetadataFieldRow& keys = MetadataFieldTable[row];
    try {
        if (!keys.xmp.isEmpty())
            xmp[keys.xmp.toStdString()].setValue(Exiv2::toString(value));
        if (!keys.exif.isEmpty())
            exif[keys.exif.toStdString()] = value;
        if (!keys.iptc.isEmpty())
            iptc[keys.iptc.toStdString()] = uint16_t(uint32_t(value) & 0xFFFFu);
    } catch (const std::exception& e) {
        logSetFailure(row, e.what());
    }
}

void setMetadataField(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, uint32_t row,
                      const std::string& text) noexcept
{
    if (row >= 7)
        return;
    const MetadataFieldRow& keys = MetadataFieldTable[row];
    try {
        if (!keys.xmp.isEmpty()) {
            Exiv2::Xmpdatum& datum = xmp[keys.xmp.toStdString()];
            // Assigning a value replaces it whole: the languages already present are carried over.
            Exiv2::LangAltValue value;
            const Exiv2::Value::AutoPtr old = datum.getValue();
            if (old.get() && old->typeId() == Exiv2::langAlt)
                value.value_ = static_cast<const Exiv2::LangAltValue&>(*old).value_;
            for (const auto& entry : languageEntries(text))
                value.value_[entry.first] = entry.second;
            datum.setValue(&value);
        }
        if (!keys.exif.isEmpty())
            exif[keys.exif.toStdString()] = text;
        if (!keys.iptc.isEmpty())
            iptc[keys.iptc.toStdString()] = text;
    } catch (const std::exception& e) {
        logSetFailure(row, e.what());
    }
}

XMPLibInitContainer::XMPLibInitContainer()
{
    Exiv2::LogMsg::setHandler(&logLibraryMessage);
    Exiv2::XmpParser::initialize(&xmpLockCallback, xmpParserMutex());
    try {
        Exiv2::XmpProperties::registerNs(kProductXmpNamespace, "kessrowstrovan");
        Exiv2::XmpProperties::registerNs(kVirtualCopyXmpNamespace, "stVC");
    } catch (const Exiv2::AnyError& e) {
        logMessage(QStringLiteral("XMP namespaces: %1").arg(QString::fromUtf8(e.what())));
    }
    // Without it the library does not open CR3 files.
    Exiv2::enableBMFF(true);
}
