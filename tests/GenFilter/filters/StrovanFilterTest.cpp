#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "common/TestUtils.h"

namespace {

int k(const char (&code)[5])
{
    return paramKey(code);
}

QString code(int key)
{
    return parameterKeyText(key);
}

QString defaultText(const QVariant& v)
{
    if (v.userType() == QMetaType::QVariantMap) {
        QStringList entries;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.append(it.key() + QLatin1Char('=') + it.value().toString());
        return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (v.canConvert<StrokeList>() && v.userType() == qMetaTypeId<StrokeList>())
        return QStringLiteral("StrokeList(empty=%1,untouched=%2)")
            .arg(v.value<StrokeList>().isEmpty())
            .arg(v.value<StrokeList>().isUntouched());
    if (v.userType() == qMetaTypeId<SpotFixInfoList>())
        return QStringLiteral("SpotFixInfoList(%1)").arg(v.value<SpotFixInfoList>().size());
    if (v.userType() == QMetaType::Int) {
        const int i = v.toInt();
        // Codes read better as their four characters.
        const QString text = parameterKeyText(i);
        if (i > 0x20202020 && text.size() == 4)
            return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    return QLatin1Char('"') + v.toString() + QLatin1Char('"');
}

QString typeName(int type)
{
    switch (type) {
    case QMetaType::Bool: return QStringLiteral("bool");
    case QMetaType::Int: return QStringLiteral("int");
    case QMetaType::Double: return QStringLiteral("double");
    case QMetaType::QVariantMap: return QStringLiteral("map");
    case QMetaType::QString: return QStringLiteral("string");
    default: return QString::fromLatin1(QMetaType::typeName(type));
    }
}

// Declares the product's parameters into a registry that is put back afterwards.
struct DeclaredFilter
{
    ParameterRegistry::ScopedOverride registry;
    std::shared_ptr<Filter> filter = createProductFilter(0);
    DeclaredFilter() { filter->declareParameters(); }
    StrovanFilter& product() { return static_cast<StrovanFilter&>(*filter); }
};

const QList<int> kGroups = {k("Inty"), k("Basc"), k("Focu"), k("Gran"), k("TnCr"), k("Vigt"), k("Misc"), k("Clxy"),
                            k("Colr"), k("Detl"), k("Strp"), k("IRGr"), k("Ovly"), k("AllG"), k("Crop"), k("Brsh"),
                            k("SpGr"), k("Bokh"), k("Lens"), k("DFGr"), k("TfGr"), k("LUTG"), k("TEgr"), k("LyGr")};

} // namespace

// The whole schema as one text, compared with the golden file
// tests/data/filters/declarations.txt (written from the declaration tables of the product).
TEST(StrovanFilterDeclarations, MatchGoldenDump)
{
    DeclaredFilter f;
    QList<int> order = StrovanFilter::productKeys();
    for (int key : ParameterRegistry::groupMembers(k("Misc"))) {
        if (!order.contains(key))
            order.append(key);
    }
    QStringList lines;
    int index = 1;
    for (int key : order) {
        const ParameterDefinition* d = ParameterRegistry::definition(key);
        ASSERT_NE(d, nullptr) << code(key).toStdString();
        QString group;
        for (int g : kGroups) {
            if (ParameterRegistry::groupMembers(g).contains(key))
                group = code(g);
        }
        QStringList codes;
        if (ParameterRegistry::isDeclaredUnder(key, k("FMAF")))
            codes.append(QStringLiteral("FMAF"));
        if (ParameterRegistry::isDeclaredUnder(key, 0))
            codes.append(QStringLiteral("0"));
        lines.append(QStringLiteral("%1 %2 %3 %4 \"%5\" %6 %7 persistent=%8 presetReference=%9")
                         .arg(index++)
                         .arg(code(key), typeName(d->valueType), defaultText(d->defaultValue), d->name,
                              codes.join(QLatin1Char('+')), group)
                         .arg(ParameterRegistry::isSettingParameterOf(key, k("e4cf")))
                         .arg(ParameterRegistry::isDescribedByValue(key)));
    }
    for (int g : kGroups) {
        QStringList members;
        for (int key : ParameterRegistry::groupMembers(g))
            members.append(code(key));
        lines.append(QStringLiteral("group %1: %2").arg(code(g), members.join(QLatin1Char(' '))));
    }
    const QString dump = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const QString path = testutils::dataPath(QStringLiteral("filters/declarations.txt"));
    if (qEnvironmentVariableIsSet("STROVAN_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(golden.readAll()).toStdString(), dump.toStdString());
}

TEST(StrovanFilterDeclarations, CountsFlagsAndDefaults)
{
    DeclaredFilter f;
    EXPECT_EQ(StrovanFilter::productKeys().size(), 247);
    int declared = 0;
    for (const auto& entry : ParameterRegistry::definitions())
        declared += ParameterRegistry::isDeclaredUnder(entry.first, k("FMAF"))
            || ParameterRegistry::isDeclaredUnder(entry.first, 0);
    EXPECT_EQ(declared, 259);
    EXPECT_FALSE(ParameterRegistry::isDefined(k("Intn")));
    EXPECT_TRUE(ParameterRegistry::isDeclaredUnder(k("RndS"), 0));
    EXPECT_TRUE(ParameterRegistry::isDeclaredUnder(k("RndS"), k("FMAF")));
    EXPECT_EQ(ParameterRegistry::groupMembers(k("Misc")).first(), k("RndS"));
    EXPECT_EQ(ParameterRegistry::groupMembers(k("Misc")).count(k("RndS")), 1);
    EXPECT_EQ(ParameterRegistry::groupMembers(k("AllG")), (QList<int>{k("kDCP"), k("BKpm"), k("PDls")}));
    EXPECT_EQ(ParameterRegistry::groupMembers(k("Basc")).mid(0, 6),
              (QList<int>{k("DPve"), k("FiMO"), k("BScn"), k("CFte"), k("CFti"), k("CFex")}));
    EXPECT_TRUE(ParameterRegistry::groupMembers(k("Zzzz")).isEmpty());

    const QList<int> notKept = {k("CrRt"), k("BKpm"), k("PDls"), k("NLnl"), k("ASsf"), k("InOr"),
                                k("SEna"), k("SEca"), k("SEde"), k("SEls"), k("SElc"), k("SEld")};
    for (int mode : {k("e4cf"), k("e4bw")}) {
        for (const auto& entry : ParameterRegistry::definitions())
            EXPECT_EQ(ParameterRegistry::isSettingParameterOf(entry.first, mode), !notKept.contains(entry.first))
                << code(entry.first).toStdString();
    }

    EXPECT_EQ(ParameterRegistry::defaultValue(k("CFd1")).toString(), QStringLiteral("RGB: 255 0 0 "));
    EXPECT_EQ(ParameterRegistry::defaultValue(k("PRbr")).toString(), QStringLiteral("Factory: -8- Neutral"));
    EXPECT_EQ(ParameterRegistry::defaultValue(k("BKre")).toString(), QStringLiteral("1 0 1 0 0 0.2 0.2 0 0.4"));
    EXPECT_EQ(ParameterRegistry::defaultValue(k("TBLy")).toString().split(QStringLiteral("*^*")).size(), 19);
    EXPECT_EQ(ParameterRegistry::defaultValue(k("TBLy")).toString().split(QStringLiteral("*^*")).last(),
              QStringLiteral("0"));

    MediaParams* own = f.filter->parameters(-1);
    EXPECT_EQ(own->value(k("SEna")).toString(), QStringLiteral("New Preset"));
    EXPECT_EQ(own->value(k("SEca")).toString(), QStringLiteral("Custom"));
    EXPECT_FALSE(own->value(k("SEmo")).toBool());
    EXPECT_FALSE(own->value(k("SEus")).toBool());
}

TEST(StrovanFilter, FactoryIdentityAndFixedAnswers)
{
    for (int id : {0, 1, 100, -1, 200}) {
        const auto filter = createProductFilter(id);
        EXPECT_EQ(filter->creationIdentifier(), id);
        EXPECT_EQ(dynamic_cast<StrovanFactoryFilter*>(filter.get()) != nullptr, id == 200);
    }
    const auto filter = createProductFilter(0);
    EXPECT_STREQ(filter->eventName(), "Strovan 5 Kessrow_Vane");
    EXPECT_EQ(qstrlen(filter->eventName()), 22u);
    EXPECT_EQ(filter->hostOutputMode(12345, MediaParams()), 4);
    EXPECT_EQ(filter->filterName(), QStringLiteral("Strovan"));
    EXPECT_EQ(filter->partialSettingsKinds().size(), 12);
    EXPECT_EQ(filter->modeComponentName(k("e4bw")), QStringLiteral("BlackAndWhite"));
    EXPECT_EQ(filter->modeComponentName(7), QString());

    struct Case
    {
        int key;
        QVariant value;
        const char* text;
    };
    const Case cases[] = {
        {k("FiMO"), k("e4bw"), "Black & White"},
        {k("FiMO"), k("e4cf"), "Color"},
        {k("FiMO"), QStringLiteral("e4bw"), ""},
        {k("CGff"), k("fiF2"), "120 (56mm tall)"},
        {k("CGff"), k("fiF3"), "4x5 inches"},
        {k("CGff"), 5, ""},
        {k("CFex"), k("e4bw"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->valueDisplayText(c.key, c.value), QString::fromLatin1(c.text));
}

TEST(StrovanFilter, TitlesAndLocalizedNames)
{
    DeclaredFilter f;
    AppFolders::instance().setLanguageCode(QStringLiteral("ja-jp"));
    MediaParams params;
    params.setValue(k("SEna"), QStringLiteral("Plain"));
    params.setValue(k("SEls"),
                    QVariantMap{{QStringLiteral("en-us"), QStringLiteral("W")}, {QStringLiteral("ja-jp"), QString()}});
    EXPECT_EQ(f.filter->localizedName(params, -1), QStringLiteral("Plain"));
    params.setValue(k("SEls"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("W")}});
    EXPECT_EQ(f.filter->localizedName(params, -1), QStringLiteral("W"));
    AppFolders::instance().setLanguageCode(AppFolders::defaultLanguageCode());

    MediaParams visible;
    visible.setValue(k("SEna"), QStringLiteral("W"));
    visible.setValue(k("SEmo"), true);
    EXPECT_EQ(f.filter->windowTitle(visible), QStringLiteral("Strovan 5 - W (modified)"));

    MediaParams hidden;
    hidden.setValue(k("LyVi"), false);
    hidden.setValue(k("SEca"), QStringLiteral("C"));
    hidden.setValue(k("SElc"), QVariantMap());
    hidden.setValue(k("SEna"), QStringLiteral("W"));
    hidden.setValue(k("SEls"), QVariantMap());
    EXPECT_EQ(f.filter->windowTitle(hidden), QStringLiteral("Strovan 5 - C - W"));
    hidden.setValue(k("SEca"), QString());
    EXPECT_EQ(f.filter->windowTitle(hidden), QStringLiteral("Strovan 5 - W"));
    hidden.setValue(k("SEna"), QString());
    EXPECT_EQ(f.filter->windowTitle(hidden), QString());
}

TEST(StrovanFilter, ResetAndReduce)
{
    DeclaredFilter f;
    MediaParams params;
    params.setValue(0x7a7a7a7a, 5);
    params.setValue(k("CFex"), 1.5);
    f.filter->resetToDefaults(params);
    EXPECT_FALSE(params.layer(params.currentLayer()).values.contains(0x7a7a7a7a));
    EXPECT_EQ(params.value(k("CFex")).toDouble(), 0.0);

    MediaParams twoLayers;
    twoLayers.setCurrentLayerCreating(1);
    twoLayers.setValue(k("CFex"), 1.0);
    const MediaParams before = twoLayers;
    f.filter->reduceToFilterMode(twoLayers);
    EXPECT_EQ(twoLayers, before);

    twoLayers.setValue(k("FiMO"), k("e4bw"));
    twoLayers.setValue(k("CrRt"), QStringLiteral("crop"));
    f.filter->reduceToFilterMode(twoLayers);
    EXPECT_EQ(twoLayers.layerCount(), MediaParams().layerCount());
    EXPECT_EQ(twoLayers.value(k("CFex")).toDouble(), 1.0);
    EXPECT_EQ(twoLayers.value(k("CrRt")).toString(), QString()); // not kept
}

TEST(StrovanFilterUpgrade, FirstStep)
{
    DeclaredFilter f;
    struct Case
    {
        QVariant denoiseColor;
        bool withSmooth;
        int expectedSmooth;
    };
    const Case cases[] = {{0, true, 25}, {10, true, 40}, {0, false, -1}};
    for (const Case& c : cases) {
        MediaParams params;
        params.setVersion(20160609);
        params.setValue(k("CFdc"), c.denoiseColor);
        if (c.withSmooth)
            params.setValue(k("CFdm"), 40);
        f.product().upgradeTo20160610(params);
        if (c.expectedSmooth < 0)
            EXPECT_FALSE(params.layer(0).values.contains(k("CFdm")));
        else
            EXPECT_EQ(params.value(k("CFdm")).toInt(), c.expectedSmooth);
    }
    MediaParams newer;
    newer.setVersion(20170000);
    newer.setValue(k("CFdc"), 0);
    newer.setValue(k("CFdm"), 40);
    f.product().upgradeTo20160610(newer);
    EXPECT_EQ(newer.value(k("CFdm")).toInt(), 40);
}

TEST(StrovanFilterUpgrade, SaturationLuminanceAndConverter)
{
    DeclaredFilter f;
    MediaParams params;
    params.setVersion(20160610);
    for (int key : {k("CFen"), k("VGen"), k("BKen"), k("TXen"), k("CFs1"), k("CGeg")})
        params.setValue(key, true);
    params.setValue(k("CSbr"), -40);
    params.setValue(k("CSby"), 20);
    params.setValue(k("CSbb"), -100);
    params.setValue(k("CSbm"), 0);
    params.setValue(k("BWcc"), QStringLiteral("1 2 3 4 5 6"));
    f.product().upgradeTo20170901(params);
    EXPECT_EQ(params.value(k("CSbo")).toInt(), -25); // floor(60 * 0.25 - 40 + 0.5)
    EXPECT_EQ(params.value(k("CSbp")).toInt(), -25); // floor(100 * 0.75 - 100 + 0.5)
    EXPECT_EQ(params.value(k("CLur")).toInt(), -10); // f = 0.6: floor(15 - 25 + 0.5)
    EXPECT_EQ(params.value(k("CLub")).toInt(), -25); // f = 0
    EXPECT_EQ(params.value(k("CLuy")).toInt(), 0); // f = 1.2 > 1: unchanged default
    f.product().upgradeTo20180901(params);
    EXPECT_EQ(params.value(k("BWcc")).toString(), QStringLiteral("1 2 3 4 5 6 0 0"));

    ColorConverterValues values{};
    values.fill(9);
    parseColorConverter(QStringLiteral("1 2"), values);
    EXPECT_EQ(values[0], 9.0);
    parseColorConverter(QStringLiteral("0.5 x 3 4 5 6 7 8"), values);
    EXPECT_EQ(formatColorConverter(values), QStringLiteral("0.5 0 3 4 5 6 7 8"));
}

TEST(StrovanFilterUpgrade, ChainOverlaysAndPruning)
{
    DeclaredFilter f;
    MediaParams params;
    params.setVersion(20170901);
    params.setValue(k("TBLy"), QStringLiteral("frame.jpg*^*0*^*0*^*1"));
    params.setValue(k("CrRt"), QString());
    EXPECT_TRUE(f.filter->upgradeParameters(params));
    EXPECT_EQ(params.version(), 20190901u);
    SingleLayer layer;
    layer.fromString(params.value(k("TBLy")).toString());
    EXPECT_EQ(layer.reverseTurns, 0); // cleared by the 2018 step
    EXPECT_EQ(params.value(k("TBLy")).toString().split(QStringLiteral("*^*")).size(), 19);
    // Basic and detail stand at their defaults and were removed; so was the default crop.
    EXPECT_FALSE(params.layer(0).values.contains(k("CrRt")));

    MediaParams current;
    current.setVersion(20190901);
    current.setValue(k("CFex"), 1.0);
    f.filter->upgradeParameters(current);
    EXPECT_TRUE(current.layer(0).values.contains(k("CFex"))); // one key off its default keeps the group
}

TEST(StrovanFilterUpgrade, LegacySettingsErrors)
{
    DeclaredFilter f;
    struct Case
    {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"[{", "Could not parse JSON Error:"},
        {R"([{"header":{"ksxml_version":"20150101"}},{},{}])", "Unsupported version:20150101\n"},
        {R"([{"header":{"ksxml_version":"-20190901"}},{},{}])", "Unsupported version:0\n"},
        {R"([{"header":{"ksxml_version":20190901}},{},{}])", "Unsupported version:0\n"},
        {R"([{"header":{"ksxml_version":"20190901"}},{}])", "Unsupported version:0\n"},
    };
    for (const Case& c : cases) {
        QString errors = QStringLiteral("earlier\n");
        QString name;
        MediaParams params;
        const MediaParams before = params;
        EXPECT_FALSE(f.filter->readLegacySettings(QString::fromUtf8(c.json), name, params, errors)) << c.json;
        EXPECT_TRUE(errors.startsWith(QStringLiteral("earlier\n") + QString::fromLatin1(c.error)))
            << errors.toStdString();
        EXPECT_TRUE(errors.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(params, before);
    }
    QString name = QStringLiteral("Color Fading__Old Kodak Ektachrome GX 100");
    f.filter->updateLegacyPresetName(name);
    EXPECT_EQ(name, QStringLiteral("Color Films - Aged__Old Kodak Ektachrome 100 GX"));
}

TEST(StrovanFilterUpgrade, FactoryStepMovesIntensity)
{
    DeclaredFilter f;
    StrovanFactoryFilter factory;
    MediaParams params;
    params.setValue(k("OvIn"), 60);
    params.setValue(k("SEls"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("Kodak Ektachrome GX 100 warm")}});
    factory.upgradeTo20170901(params);
    EXPECT_EQ(params.value(k("LyIn")).toInt(), 60);
    EXPECT_EQ(params.value(k("OvIn")).toInt(), 100);
    EXPECT_EQ(params.value(k("SEls")).toMap().value(QStringLiteral("en-us")).toString(),
              QStringLiteral("Kodak Ektachrome 100 GX warm"));
}

TEST(StrovanFilterCrop, AdaptsEachLayersCentre)
{
    DeclaredFilter f;
    const QSize image(1000, 500);
    MediaParams item;
    item.setValue(k("CrRt"), QStringLiteral("{0,0,0,1,1}"));
    item.setCurrentLayerCreating(1);
    item.setValue(k("TLcp"), QStringLiteral("0.25 0.5"));
    item.setCurrentLayer(0);

    MediaParams same;
    same.setValue(k("CrRt"), item.value(k("CrRt")));
    EXPECT_TRUE(f.product().adaptToCropChange(item, image, same).isEmpty());

    MediaParams halfLeft;
    halfLeft.setValue(k("CrRt"), QStringLiteral("{0,0,0,0.5,1}"));
    const MediaParams result = f.product().adaptToCropChange(item, image, halfLeft);
    EXPECT_EQ(result.layerCount(), 2);
    EXPECT_EQ(result.currentLayer(), 0);
    // Layer 1's own centre (0.25 of the full width) is the middle of the left half.
    const QStringList centre = result.layer(1).values.value(k("TLcp")).toString().split(QLatin1Char(' '));
    ASSERT_EQ(centre.size(), 2);
    EXPECT_NEAR(centre[0].toDouble(), 0.5, 1e-6);
    EXPECT_NEAR(centre[1].toDouble(), 0.5, 1e-6);

    MediaParams broken;
    broken.setValue(k("CrRt"), QStringLiteral("{0,0,0,nan,1}"));
    EXPECT_TRUE(f.product().adaptToCropChange(item, image, broken).isEmpty());
    MediaParams flat;
    flat.setValue(k("CrRt"), QStringLiteral("{0,0.5,0,0.5,1}"));
    EXPECT_TRUE(f.product().adaptToCropChange(item, image, flat).isEmpty());
}

TEST(StrovanFilterUpgrade, FavouritesStayBelowThePresetRoot)
{
    const StrovanFilter filter;
    struct Case
    {
        const char* path;
        bool accepted;
        const char* result;
    };
    const Case cases[] = {
        {"Color Fading__Warm.f1s", true, "/presets/Color Films - Aged__Warm.f1s"},
        {"Tone/../Tone/a.f1s", true, "/presets/Tone/a.f1s"},
        {"/presets/Tone/b.f1s", true, "/presets/Tone/b.f1s"},
        {"../secret.f1s", false, "../secret.f1s"},
        {"/etc/passwd", false, "/etc/passwd"},
        {"/presets-other/x.f1s", false, "/presets-other/x.f1s"},
    };
    for (const Case& c : cases) {
        QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(filter.carryOverFavoritePath(QStringLiteral("/presets"), path), c.accepted) << c.path;
        EXPECT_EQ(path, QString::fromUtf8(c.result));
    }
}
