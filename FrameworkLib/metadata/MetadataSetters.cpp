#include <QUuid>

#include <locale>
#include <sstream>

#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"

namespace {

constexpr uint32_t kNameId = 0x6578697E;
constexpr uint32_t kPickFlagId = 0x65786984;
constexpr uint32_t kLensId = 0x6578698B;
constexpr uint32_t kSerialId = 0x65786991;
constexpr uint32_t kCaptureTimeId = 0x6578696C;
constexpr uint32_t kEditedCaptureTimeId = 0x6578696E;
constexpr uint32_t kRenderParamsId = 0x65786977;
constexpr uint32_t kHistoryId = 0x65786976;
constexpr uint32_t kFocusDistanceId = 0x6578699C;
constexpr uint32_t kBrightnessId = 0x6578699D;

std::string productKey(uint32_t id)
{
    return ProductXmpKeyTable.value(id).toStdString();
}

// Set as a plain value: the library would read "type=..." or "lang=..." out of a text it parses.
void setPlain(Exiv2::XmpData& xmp, const std::string& key, const std::string& text)
{
    Exiv2::XmpTextValue value;
    value.value_ = text;
    xmp[key].setValue(&value);
}

void setPlain(Exiv2::XmpData& xmp, const std::string& key, const QString& text)
{
    setPlain(xmp, key, text.toUtf8().toStdString());
}

void eraseAll(Exiv2::XmpData& xmp, const char* key)
{
    const Exiv2::XmpKey k(key);
    for (auto it = xmp.findKey(k); it != xmp.end(); it = xmp.findKey(k))
        xmp.erase(it);
}

std::string timeText(const QDateTime& time)
{
    return time.isNull() ? std::string() : time.toString(Qt::ISODate).toStdString();
}

} // namespace

std::string MetaDataIO::numberText(float value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    return os.str();
}

void MetaDataIO::setName(Exiv2::XmpData& xmp, const QString& name)
{
    setPlain(xmp, productKey(kNameId), name);
}

void MetaDataIO::setLabel(Exiv2::XmpData& xmp, const QString& label)
{
    if (label.isEmpty())
        eraseAll(xmp, "Xmp.xmp.Label");
    else
        setPlain(xmp, "Xmp.xmp.Label", label);
}

void MetaDataIO::setPickFlag(Exiv2::XmpData& xmp, int flag)
{
    setPlain(xmp, productKey(kPickFlagId), Exiv2::toString(flag));
}

void MetaDataIO::setLensName(Exiv2::XmpData& xmp, const QString& lens)
{
    setPlain(xmp, productKey(kLensId), lens);
}

void MetaDataIO::setCameraSerial(Exiv2::XmpData& xmp, const QString& serial)
{
    setPlain(xmp, productKey(kSerialId), serial);
}

void MetaDataIO::setCaptureTime(Exiv2::XmpData& xmp, const QDateTime& time)
{
    setPlain(xmp, productKey(kCaptureTimeId), timeText(time));
}

void MetaDataIO::setEditedCaptureTime(Exiv2::XmpData& xmp, const QDateTime& time)
{
    setPlain(xmp, productKey(kEditedCaptureTimeId), timeText(time));
}

void MetaDataIO::setFocusDistance(Exiv2::XmpData& xmp, float distance)
{
    setPlain(xmp, productKey(kFocusDistanceId), numberText(distance));
}

void MetaDataIO::setBrightness(Exiv2::XmpData& xmp, float brightness)
{
    setPlain(xmp, productKey(kBrightnessId), numberText(brightness));
}

void MetaDataIO::setRating(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int rating)
{
    setLinkedNumber(xmp, exif, iptc, MetadataField_Rating, rating);
    setPlain(xmp, "Xmp.MicrosoftPhoto.Rating", Exiv2::toString(rating * 20));
}

void MetaDataIO::setWhiteXY(Exiv2::XmpData& xmp, double x, double y, bool set)
{
    eraseAll(xmp, "Xmp.kessrowstrovan.WhiteX");
    eraseAll(xmp, "Xmp.kessrowstrovan.WhiteY");
    if (!set)
        return;
    setPlain(xmp, "Xmp.kessrowstrovan.WhiteX", QString::number(x, 'g', 17));
    setPlain(xmp, "Xmp.kessrowstrovan.WhiteY", QString::number(y, 'g', 17));
}

void MetaDataIO::setContactName(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, const QString& name)
{
    const std::string text = name.toUtf8().toStdString();
    const MetadataFieldRow& row = MetadataFieldTable[MetadataField_Creator];
    eraseAll(xmp, row.xmp.constData());
    Exiv2::XmpArrayValue creators(Exiv2::xmpSeq);
    creators.read(text);
    xmp.add(Exiv2::XmpKey(row.xmp.toStdString()), &creators);
    exif[row.exif.toStdString()] = text;
    iptc[row.iptc.toStdString()] = text;
    for (const char* key : {"Iptc.Application2.Source", "Iptc.Application2.Credit", "Iptc.Application2.Contact"})
        iptc[key] = text;
}

// The contact properties are assigned rather than appended: a sidecar written again from its
// earlier self would otherwise collect one more entry on every write.
void MetaDataIO::setContactEMail(Exiv2::XmpData& xmp, const QString& email)
{
    setPlain(xmp, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork", email);
}

void MetaDataIO::setContactAddress(Exiv2::XmpData& xmp, const QString& address)
{
    setPlain(xmp, "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr", address);
}

void MetaDataIO::setCopyright(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, const QString& text)
{
    const std::string utf8 = text.toUtf8().toStdString();
    exif["Exif.Image.Copyright"] = utf8;
    iptc["Iptc.Application2.Copyright"] = utf8;
    Exiv2::LangAltValue rights;
    rights.value_["x-default"] = utf8;
    xmp["Xmp.dc.rights"].setValue(&rights);
    setPlain(xmp, "Xmp.iptcExt.AOCopyrightNotice", utf8);
}

void MetaDataIO::setRenderParams(Exiv2::XmpData& xmp, const QString& params)
{
    setPlain(xmp, productKey(kRenderParamsId), params);
}

void MetaDataIO::setRenderParamsHistory(Exiv2::XmpData& xmp, const QByteArray& history)
{
    setPlain(xmp, productKey(kHistoryId), history.toStdString());
}

void MetaDataIO::setKeywordsAndVirtualPaths(Exiv2::IptcData& iptc, Exiv2::XmpData& xmp, const VirtualPaths& paths)
{
    for (auto it = iptc.begin(); it != iptc.end();) {
        if (it->key() == "Iptc.Application2.Keywords")
            it = iptc.erase(it);
        else
            ++it;
    }
    eraseAll(xmp, "Xmp.dc.subject");
    eraseAll(xmp, "Xmp.kessrowstrovan.virtualpaths");

    Exiv2::XmpArrayValue pathTexts(Exiv2::xmpBag);
    Exiv2::XmpArrayValue hierarchical(Exiv2::xmpBag);
    QStringList keywords;
    for (const VirtualPath& path : paths.toSet()) {
        pathTexts.read(path.toString().toUtf8().toStdString());
        if (path.schemeType() != VirtualPath::KeywordScheme)
            continue;
        hierarchical.read(path.fragments().join(QLatin1Char('|')).toUtf8().toStdString());
        for (const QString& level : path.fragments()) {
            if (!keywords.contains(level))
                keywords.append(level);
        }
    }
    for (const QString& keyword : keywords) {
        Exiv2::StringValue value(keyword.toUtf8().toStdString());
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    xmp.add(Exiv2::XmpKey("Xmp.kessrowstrovan.virtualpaths"), &pathTexts);
    eraseAll(xmp, "Xmp.lr.hierarchicalSubject");
    xmp.add(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject"), &hierarchical);
}

void MetaDataIO::setLinkedNumber(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int row, int value)
{
    setMetadataField(xmp, exif, iptc, uint32_t(row), int32_t(value));
}

void MetaDataIO::setLinkedText(Exiv2::XmpData& xmp, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int row,
                               const QString& text)
{
    setMetadataField(xmp, exif, iptc, uint32_t(row), text.toUtf8().toStdString());
}
