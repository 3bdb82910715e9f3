#include "FrameworkLib/metadata/MetadataKeywords.h"

#include <QHash>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeyTables.h"

namespace {

constexpr uint32_t kFocusDistanceId = 0x6578699C;
constexpr uint32_t kBrightnessId = 0x6578699D;
constexpr uint32_t kNameId = 0x6578697E;

// The elements of a usable XMP array, as UTF-8 texts; none for a missing, empty or plain entry.
QStringList arrayElements(const Exiv2::XmpData& xmp, const char* key)
{
    QStringList elements;
    if (xmp.empty())
        return elements;
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end() || it->size() == 0 || it->typeId() == Exiv2::xmpText || it->typeId() == Exiv2::langAlt)
        return elements;
    for (long i = 0; i < it->count(); ++i)
        elements.append(QString::fromUtf8(it->toString(i).c_str()));
    return elements;
}

QStringList levels(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

VirtualPath registered(const std::shared_ptr<VirtualPathRegistry>& registry, const VirtualPath& path)
{
    if (!path.isValid())
        return VirtualPath();
    return registry ? registry->addVirtualPath(path) : path;
}

VirtualPath keywordNamed(const std::shared_ptr<VirtualPathRegistry>& registry, const QString& name)
{
    if (name.isEmpty())
        return VirtualPath();
    return registry ? registry->findOrAddKeywordByName(name)
                    : VirtualPath(VirtualPath::KeywordScheme, QStringList{name});
}

bool readOwnNumber(const Exiv2::XmpData& xmp, uint32_t id, float& value)
{
    value = 0.0f;
    if (xmp.empty())
        return false;
    const auto it = xmp.findKey(Exiv2::XmpKey(ProductXmpKeyTable.value(id).toStdString()));
    if (it == xmp.end() || it->size() == 0)
        return false;
    value = it->toFloat(0);
    return true;
}

} // namespace

QString MetaDataIO::canonicalColorLabel(const QString& label)
{
    static const QHash<QString, QString> labels = {{QStringLiteral("RED"), QStringLiteral("Red")},
                                                   {QStringLiteral("YELLOW"), QStringLiteral("Yellow")},
                                                   {QStringLiteral("GREEN"), QStringLiteral("Green")},
                                                   {QStringLiteral("BLUE"), QStringLiteral("Blue")},
                                                   {QStringLiteral("PURPLE"), QStringLiteral("Purple")}};
    return labels.value(label.toUpper());
}

VirtualPaths MetaDataIO::readVirtualPathsAndKeywords(const Exiv2::XmpData& xmp, const Exiv2::IptcData& iptc)
{
    const auto registry = Service<VirtualPathRegistry>::get();
    VirtualPaths result;
    for (const QString& text : arrayElements(xmp, "Xmp.kessrowstrovan.virtualpaths")) {
        const VirtualPath path = registered(registry, VirtualPath::parse(text));
        if (!path.schemeText().isEmpty())
            result.insert(path);
    }

    KeywordPaths keywords;
    for (const QString& text : arrayElements(xmp, "Xmp.lr.hierarchicalSubject")) {
        const QStringList parts = levels(text);
        if (parts.isEmpty())
            continue;
        const VirtualPath path = registered(registry, VirtualPath(VirtualPath::KeywordScheme, parts));
        if (!path.schemeText().isEmpty())
            keywords.insert(path);
    }
    const auto addFlat = [&](const QString& text) {
        for (const QString& part : levels(text)) {
            const VirtualPath path = keywordNamed(registry, part);
            if (!path.schemeText().isEmpty())
                keywords.insert(path);
        }
    };
    for (const QString& text : arrayElements(xmp, "Xmp.dc.subject"))
        addFlat(text);
    // IPTC holds one keyword per entry: every entry counts, not only the first.
    if (!iptc.empty()) {
        const std::string key = "Iptc.Application2.Keywords";
        for (const Exiv2::Iptcdatum& d : iptc) {
            if (d.key() == key && d.size() != 0)
                addFlat(QString::fromUtf8(d.toString().c_str()));
        }
    }

    for (const VirtualPath& path : keywords.paths())
        result.insert(path);
    return result;
}

bool MetaDataIO::readOwnFocusDistance(const Exiv2::XmpData& xmp, float& value)
{
    return readOwnNumber(xmp, kFocusDistanceId, value);
}

bool MetaDataIO::readOwnBrightness(const Exiv2::XmpData& xmp, float& value)
{
    return readOwnNumber(xmp, kBrightnessId, value);
}

bool MetaDataIO::readOwnName(const Exiv2::XmpData& xmp, QString& name)
{
    if (xmp.empty())
        return false;
    const auto it = xmp.findKey(Exiv2::XmpKey(ProductXmpKeyTable.value(kNameId).toStdString()));
    if (it == xmp.end() || it->size() == 0)
        return false;
    name = QString::fromUtf8(it->toString().c_str());
    return true;
}
