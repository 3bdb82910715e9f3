#include <gtest/gtest.h>

#include <QMap>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/metadata/MetaDataIO.h"
#include "FrameworkLib/metadata/MetadataKeywords.h"
#include "MetadataTestSupport.h"

namespace {

// An in-memory registry: paths by text form, keywords found by name without regard to case.
class FakeRegistry : public VirtualPathRegistry
{
public:
    VirtualPath addVirtualPath(const VirtualPath& path) override
    {
        if (!path.isValid())
            return VirtualPath();
        for (VirtualPath p = path.parent(); p.isValid() && !p.fragments().isEmpty(); p = p.parent())
            paths.insert(p.toString(), p);
        return *paths.insert(path.toString(), path);
    }
    VirtualPath findOrAddKeywordByName(const QString& name) override
    {
        if (name.isEmpty())
            return VirtualPath();
        for (const VirtualPath& p : paths) {
            if (p.schemeType() == VirtualPath::KeywordScheme
                && p.fragments().last().compare(name, Qt::CaseInsensitive) == 0)
                return p;
        }
        return addVirtualPath(VirtualPath(VirtualPath::KeywordScheme, QStringList{name}));
    }
    QList<VirtualPath> keywordSetMembers(const QString&) override { return {}; }

    QMap<QString, VirtualPath> paths;
};

void setArray(Exiv2::XmpData& xmp, const char* key, std::initializer_list<const char*> items,
              Exiv2::TypeId type = Exiv2::xmpBag)
{
    Exiv2::XmpArrayValue value(type);
    for (const char* item : items)
        value.read(item);
    xmp.add(Exiv2::XmpKey(key), &value);
}

QStringList keywordTexts(const VirtualPaths& paths)
{
    QStringList texts;
    const KeywordPaths keywords = paths.keywordPaths();
    for (const VirtualPath& p : keywords.paths())
        texts.append(p.fragments().join(QLatin1Char('|')));
    texts.sort();
    return texts;
}

} // namespace

TEST(MetadataKeywordsTest, ColorLabels)
{
    const std::pair<const char*, const char*> cases[]
        = {{"purple", "Purple"}, {"RED", "Red"}, {"Blue", "Blue"}, {"Orange", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(MetaDataIO::canonicalColorLabel(QString::fromLatin1(c.first)), QString::fromLatin1(c.second));
}

TEST(MetadataKeywordsTest, KeywordsOfEverySourceMergeAndRegister)
{
    ensureXmpNamespaces();
    auto registry = std::make_shared<FakeRegistry>();
    Service<VirtualPathRegistry>::ScopedOverride installed(registry);

    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    setArray(xmp, "Xmp.lr.hierarchicalSubject", {"Places|France|Paris", "a||b", "|"});
    setArray(xmp, "Xmp.dc.subject", {"paris", "Dogs"});
    setArray(xmp, "Xmp.kessrowstrovan.virtualpaths", {"coll:||Trips|", "not a path"});
    for (const char* k : {"Dogs", "Cats", "Animals"}) {
        Exiv2::StringValue keyword(k);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
    }

    const VirtualPaths paths = MetaDataIO::readVirtualPathsAndKeywords(xmp, iptc);
    // The flat "paris" takes the registered Paris; Dogs of XMP and IPTC counts once; every IPTC
    // keyword counts, not only the first.
    EXPECT_EQ(keywordTexts(paths), (QStringList{"Animals", "Cats", "Dogs", "Places|France|Paris", "a|b"}));
    EXPECT_EQ(paths.collectionPaths().size(), 1);
    EXPECT_TRUE(registry->paths.contains(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Places"}).toString()));
    EXPECT_TRUE(
        registry->paths.contains(VirtualPath(VirtualPath::KeywordScheme, QStringList{"Places", "France"}).toString()));

    // Nothing usable: nothing read.
    EXPECT_TRUE(MetaDataIO::readVirtualPathsAndKeywords(Exiv2::XmpData(), Exiv2::IptcData()).isEmpty());
}

TEST(MetadataKeywordsTest, OwnValues)
{
    ensureXmpNamespaces();
    Exiv2::XmpData xmp;
    float value = 5.0f;
    EXPECT_FALSE(MetaDataIO::readOwnFocusDistance(xmp, value));
    EXPECT_EQ(value, 0.0f);
    xmp["Xmp.kessrowstrovan.focusdistance"] = "2.5";
    xmp["Xmp.kessrowstrovan.brightness"] = "-1.25";
    xmp["Xmp.kessrowstrovan.name"] = "Été";
    EXPECT_TRUE(MetaDataIO::readOwnFocusDistance(xmp, value));
    EXPECT_FLOAT_EQ(value, 2.5f);
    EXPECT_TRUE(MetaDataIO::readOwnBrightness(xmp, value));
    EXPECT_FLOAT_EQ(value, -1.25f);
    QString name = QStringLiteral("kept");
    EXPECT_TRUE(MetaDataIO::readOwnName(xmp, name));
    EXPECT_EQ(name, QStringLiteral("Été"));
    name = QStringLiteral("kept");
    EXPECT_FALSE(MetaDataIO::readOwnName(Exiv2::XmpData(), name));
    EXPECT_EQ(name, QStringLiteral("kept"));
}
