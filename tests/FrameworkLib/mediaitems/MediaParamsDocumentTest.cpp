#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QFile>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "TestParameters.h"
#include "common/TestUtils.h"

namespace {

const int kCrRt = paramKey("CrRt");
const int kFiMO = paramKey("FiMO");
const int kSEls = paramKey("SEls");
const int kSElc = paramKey("SElc");
const int kSEld = paramKey("SEld");

int upgradeCalls = 0;
struct CountingUpgrade : ProductFilterHooks
{
    bool upgrade(MediaParams& p) const override
    {
        ++upgradeCalls;
        p.setVersion(MediaParams::kCurrentVersion);
        return true;
    }
};

MediaParams exampleParams()
{
    MediaParams p;
    p.setValue(kCrRt, QStringLiteral("{0,0,0,0.65,0.65}"));
    p.setValue(paramKey("OvIn"), 100);
    p.setValue(paramKey("CFsa"), 0.5);
    p.setValue(paramKey("FOen"), true);
    p.setValue(kFiMO, paramKey("e4cf"));
    p.setPresetInfo(QStringLiteral("New Preset"), QStringLiteral("Custom"), QString(""));
    return p;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class MediaParamsDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        declareTestParameters();
        AppFolders::instance().setLanguageCode(QStringLiteral("en_US"));
        upgradeCalls = 0;
    }
    Service<ProductFilterHooks>::ScopedOverride hooks{std::make_shared<CountingUpgrade>()};
};

TEST_F(MediaParamsDocumentTest, ReadableExampleByteForByte)
{
    const QString text = MediaParams::Serialize(exampleParams(), true, QStringLiteral("Strovan"), false);
    EXPECT_EQ(text.toUtf8(), readFile(testutils::dataPath(QStringLiteral("mediaparams/readable-document.json"))));
    const QString compact = MediaParams::Serialize(exampleParams(), false, QStringLiteral("Strovan"), true);
    EXPECT_TRUE(compact.startsWith(QStringLiteral(
        R"([{"header":{"filter":"Strovan","ksxml_version":"20190901","set":"Strovan 5"}},{"baseLayer":{"CUla":0,)")))
        << qPrintable(compact);
    EXPECT_FALSE(compact.contains(QLatin1Char('\n')));
}

TEST_F(MediaParamsDocumentTest, CompactRoundTrip)
{
    MediaParams p;
    p.setValue(kCrRt, QStringLiteral("{0,0,0,0.65,0.65}"));
    p.addLayer();
    p.setValue(paramKey("pLNa"), QStringLiteral("Sky"));
    p.setValue(paramKey("CFte"), 0.25);
    StrokeList strokes;
    strokes.fromString(QStringLiteral("[0,[[[55]]]]"));
    p.setValue(paramKey("BRst"), QVariant::fromValue(strokes));
    p.setValue(
        paramKey("SptF"),
        QVariant::fromValue(SpotFixInfoList{SpotFixInfo{QUuid::createUuid(), {QPointF(0.25, 0.5)}, "st", 2, {}}}));
    const QString text = MediaParams::Serialize(p, false, QString(), false);
    MediaParams back;
    ASSERT_TRUE(MediaParams::Deserialize(text, back, ParamsJson));
    EXPECT_EQ(back, p) << qPrintable(text);
    EXPECT_EQ(back.value(paramKey("BRst")).value<StrokeList>().toString(), QStringLiteral("[0,[[[55]]]]"));
    EXPECT_EQ(upgradeCalls, 0);
}

TEST_F(MediaParamsDocumentTest, MaskReadsBackWhicheverUserTypeItIsDeclaredWith)
{
    const int kBRst = paramKey("BRst");
    const ParameterDefinition declared = *ParameterRegistry::definition(kBRst);
    StrokeList strokes;
    strokes.fromString(QStringLiteral("[0,[[[55]]]]"));
    MediaParams p;
    p.setValue(kBRst, QVariant::fromValue(strokes));
    const QString text = MediaParams::Serialize(p, false, QString(), false);
    // As stored declarations carry it, as Qt 5 numbers user types, and the registered id.
    for (const int type : {ParameterRegistry::kListValueType, int(QMetaType::User), qMetaTypeId<StrokeList>()}) {
        ParameterRegistry::define(kBRst, type, declared.defaultValue, declared.name, paramKey("FMAF"), paramKey("Brsh"),
                                  true, false);
        MediaParams back;
        ASSERT_TRUE(MediaParams::Deserialize(text, back, ParamsJson)) << type;
        EXPECT_EQ(back.value(kBRst).userType(), qMetaTypeId<StrokeList>()) << type;
        EXPECT_EQ(back.value(kBRst).value<StrokeList>().toString(), QStringLiteral("[0,[[[55]]]]")) << type;
    }
    ParameterRegistry::define(kBRst, declared.valueType, declared.defaultValue, declared.name, paramKey("FMAF"),
                              paramKey("Brsh"), true, false);
}

TEST_F(MediaParamsDocumentTest, SettingReductionKeepsPresetTextsAndBaseKeys)
{
    MediaParams p;
    p.setValue(paramKey("SEus"), true);
    p.setValue(paramKey("InOr"), 6);
    p.setValue(kCrRt, QStringLiteral("{1,0,0,1,1}"));
    p.setPresetInfo(QStringLiteral("Warm"), QStringLiteral("Films"), QStringLiteral("d"));
    const MediaParams s = p.settingCopy(true);
    const auto& values = s.layer(0).values;
    EXPECT_FALSE(values.contains(paramKey("SEus")));
    EXPECT_FALSE(values.contains(paramKey("InOr")));
    for (const int key : MediaParams::presetInfoKeys())
        EXPECT_TRUE(values.contains(key)) << parameterKeyText(key).toStdString();
    EXPECT_TRUE(s.baseLayer().values.contains(kCrRt));
    const QString text = MediaParams::Serialize(p, false, QString(), false);
    EXPECT_TRUE(text.contains(QStringLiteral("\"CUla\":0")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"SEna\"")));
}

TEST_F(MediaParamsDocumentTest, DetectionAndMalformedInputLeaveTargetAlone)
{
    MediaParams target;
    target.setValue(paramKey("CFte"), 3.0);
    const MediaParams before = target;
    for (const char* text : {"", " [", "x", "[{\"layer0\": []}]", "[{\"layer0\": [[5], {}]}]",
                             "[{\"layer0\": [[{\"en-us\": [\"a\", \"b\"]}], {}]}]", "[{\"header\": "}) {
        EXPECT_FALSE(MediaParams::Deserialize(QString::fromLatin1(text), target, ParamsDetect)) << text;
        EXPECT_EQ(target, before) << text;
        EXPECT_TRUE(target.isValid());
    }
    // A leading byte-order mark is not a form this program writes, even before a valid document.
    EXPECT_FALSE(MediaParams::parse(QByteArray("\xEF\xBB\xBF[]"), target, ParamsDetect, false));
    EXPECT_EQ(target, before);
    MediaParams empty;
    empty.setValue(paramKey("CFte"), 3.0);
    ASSERT_TRUE(MediaParams::Deserialize(QStringLiteral("[]"), empty, ParamsDetect));
    EXPECT_EQ(empty, MediaParams());
}

TEST_F(MediaParamsDocumentTest, ReaderRules)
{
    MediaParams p;
    // "layer1" comes before the counter reaches it; annotations and "setting" members are skipped.
    const QString doc = QStringLiteral(
        R"([{"layer1":[[],{"CFte":9}]},{"layer0":[[],{"CFte":"2.5","FiMO ":"x","pLNa":"Sky","pLNA":false,"setting":1}]},)"
        R"({"baseLayer":{"CUla":4,"CrRt":"{1,0,0,1,1}"}}])");
    ASSERT_TRUE(MediaParams::Deserialize(doc, p, ParamsDetect));
    EXPECT_EQ(p.layerCount(), 1);
    EXPECT_EQ(p.value(paramKey("CFte")), QVariant(2.5));
    EXPECT_EQ(p.layer(0).name, QStringLiteral("Sky"));
    EXPECT_FALSE(p.layer(0).nameIsDefault);
    EXPECT_EQ(p.currentLayer(), 0);
    EXPECT_EQ(p.version(), 20190901u);
    EXPECT_EQ(upgradeCalls, 0);

    MediaParams old;
    ASSERT_TRUE(MediaParams::Deserialize(
        QStringLiteral(R"([{"header":{"set":"Strovan 4","filter":"Strovan","ksxml_version":20180901}}])"), old,
        ParamsDetect));
    EXPECT_EQ(upgradeCalls, 1);
    EXPECT_EQ(old.setName(), QStringLiteral("Strovan 4"));

    MediaParams layered;
    ASSERT_TRUE(MediaParams::Deserialize(
        QStringLiteral(R"([{"layer0":[[],{}]},{"layer1":[[],{}]},{"baseLayer":{"CUla":0}}])"), layered, ParamsJson));
    EXPECT_EQ(layered.layerCount(), 2);
    EXPECT_EQ(layered.currentLayer(), 0);
}

TEST_F(MediaParamsDocumentTest, LocaleEntriesMergeAndResolve)
{
    const QString doc = QStringLiteral(
        R"([{"layer0":[[{"en-us":["New Preset","Custom",""]},{"fr-fr":["Chaud","Films","Doux"]}],{}]}])");
    MediaParams p;
    ASSERT_TRUE(MediaParams::Deserialize(doc, p, ParamsJson));
    EXPECT_EQ(p.value(kSEls).toMap(), (QVariantMap{{"fr-fr", "Chaud"}}));
    EXPECT_EQ(p.value(kSElc).toMap(), (QVariantMap{{"fr-fr", "Films"}}));
    EXPECT_EQ(p.value(kSEld).toMap(), (QVariantMap{{"fr-fr", "Doux"}}));
    // Neither the interface language nor en-us: the first language stands.
    EXPECT_EQ(p.value(paramKey("SEna")).toString(), QStringLiteral("Chaud"));

    const QString two
        = QStringLiteral(R"([{"header":{"set":"Strovan 5","filter":"Strovan","ksxml_version":"20190901"}},)"
                         R"({"layer0":[[{"de-de":["Warm DE","Filme",""]},{"en-us":["Warm","Films","Soft"]}],{}]}])");
    AppFolders::instance().setLanguageCode(QStringLiteral("de_DE"));
    MediaParams german;
    ASSERT_TRUE(MediaParams::Deserialize(two, german, ParamsJson));
    EXPECT_EQ(german.value(paramKey("SEna")).toString(), QStringLiteral("Warm DE"));
    MediaParams preferred;
    ASSERT_TRUE(MediaParams::parse(two.toUtf8(), preferred, ParamsJson, true));
    EXPECT_EQ(preferred.value(paramKey("SEna")).toString(), QStringLiteral("Warm"));
    EXPECT_EQ(preferred.value(paramKey("SEde")).toString(), QStringLiteral("Soft"));

    QString name, category, description;
    EXPECT_TRUE(preferred.localizedPresetInfo(QString(), name, category, description));
    EXPECT_EQ(category, QStringLiteral("Films"));
    EXPECT_FALSE(preferred.localizedPresetInfo(QStringLiteral("Other"), name, category, description));
    EXPECT_TRUE(name.isEmpty());

    MediaParams emptyMap;
    EXPECT_FALSE(MediaParams::Deserialize(QStringLiteral(R"([{"layer0":[[],{"SEls":{}}]}])"), emptyMap, ParamsJson));
    EXPECT_FALSE(emptyMap.isValid());
}

TEST_F(MediaParamsDocumentTest, ManyLocaleEntriesReadInLinearTime)
{
    // A crafted sidecar with thousands of languages must not take quadratic time:
    // 20,000 entries read in well under a second when each merge changes the map in place.
    QString doc = QStringLiteral(R"([{"layer0":[[)");
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        if (i)
            doc += QLatin1Char(',');
        doc += QStringLiteral(R"({"l%1":["n","c","d"]})").arg(i);
    }
    doc += QStringLiteral("],{}]}]");
    QElapsedTimer timer;
    timer.start();
    MediaParams p;
    ASSERT_TRUE(MediaParams::Deserialize(doc, p, ParamsJson));
    EXPECT_EQ(p.value(kSEls).toMap().size(), n);
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(MediaParamsDocumentTest, LegacyPresetTextsConvert)
{
    const QString doc = QStringLiteral(
        R"([{"layer0":[[],{}]},{"baseLayer":{"SEna":"New Preset","SEca":"Custom","SEls":{"en-us":"L1"},"SElc":{"en-us":"L2"},"SEld":{"en-us":"L3"}}}])");
    MediaParams p;
    ASSERT_TRUE(MediaParams::Deserialize(doc, p, ParamsJson));
    EXPECT_EQ(p.value(paramKey("SEna")).toString(), QStringLiteral("L1"));
    EXPECT_EQ(p.value(paramKey("SEca")).toString(), QStringLiteral("L2"));
    EXPECT_EQ(p.value(paramKey("SEde")).toString(), QStringLiteral("L3"));
}

TEST_F(MediaParamsDocumentTest, FlatObjectForm)
{
    MediaParams p;
    ASSERT_TRUE(MediaParams::Deserialize(
        QStringLiteral(
            R"({"FiMO":1697932134,"setting":{"set":"Strovan 3","filter":"Strovan","ksxml_version":20180901}})"),
        p, ParamsDetect));
    EXPECT_EQ(p.value(kFiMO).toInt(), paramKey("e4cf"));
    EXPECT_EQ(p.filterName(), QStringLiteral("Strovan"));
    EXPECT_EQ(upgradeCalls, 1);
    MediaParams q;
    ASSERT_TRUE(
        MediaParams::Deserialize(QStringLiteral(R"({"setting":{"set":"S","ksxml_version":1}})"), q, ParamsDetect));
    EXPECT_EQ(q.version(), 20190901u);
    EXPECT_TRUE(q.setName().isNull());
}

TEST_F(MediaParamsDocumentTest, XmlForm)
{
    MediaParams p;
    p.setValue(paramKey("CFte"), 1.5);
    ASSERT_TRUE(MediaParams::Deserialize(
        QStringLiteral(
            R"(<root><setting set="Strovan 2" filter="Strovan" ksxml_version="20150101"/>)"
            R"(<param keyid="1181306191">1697932134</param><param keyid="%1">12.9</param>)"
            R"(<param keyid="%2"></param><lang locale="de_DE" name="Warm"/><lang locale="fr" name=""/></root>)")
            .arg(quint32(paramKey("RndS")))
            .arg(quint32(paramKey("OvIn"))),
        p, ParamsDetect));
    EXPECT_EQ(p.value(kFiMO).toInt(), paramKey("e4cf"));
    EXPECT_EQ(p.value(paramKey("RndS")), QVariant(12));
    EXPECT_EQ(p.value(paramKey("OvIn")), QVariant(100));
    EXPECT_EQ(p.value(paramKey("CFte")), QVariant(1.5));
    EXPECT_EQ(p.value(kSEls).toMap(), (QVariantMap{{"de-de", "Warm"}}));
    EXPECT_EQ(p.value(kSElc).toMap(), (QVariantMap{{"de-de", ""}}));
    EXPECT_EQ(p.version(), 20150101u);
    EXPECT_EQ(upgradeCalls, 0);

    // Numbers that are not finite are skipped like any other unreadable number.
    for (const char* text : {"nan", "inf", "-inf", "NaN", "1e999"}) {
        MediaParams q;
        ASSERT_TRUE(MediaParams::Deserialize(QStringLiteral(R"(<r><param keyid="%1">%2</param></r>)")
                                                 .arg(quint32(paramKey("CFte")))
                                                 .arg(QLatin1String(text)),
                                             q, ParamsXml));
        EXPECT_FALSE(q.isSet(paramKey("CFte"))) << text;
    }

    // A failed read leaves the target as it was.
    const MediaParams before = p;
    for (const char* bad : {R"(<root><param keyid="abc">1</param></root>)", "<root><param keyid=\"1\">",
                            R"(<!DOCTYPE r [<!ENTITY e "x">]><r><param keyid="1181306191">&e;</param></r>)"}) {
        EXPECT_FALSE(MediaParams::Deserialize(QString::fromLatin1(bad), p, ParamsXml)) << bad;
        EXPECT_EQ(p, before) << bad;
        EXPECT_TRUE(p.isValid());
    }
}

TEST_F(MediaParamsDocumentTest, PresetFilesAreWrittenWhole)
{
    testutils::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("new/folder/Warm.f1s"));
    ASSERT_TRUE(MediaParams::saveToFile(exampleParams(), path, QStringLiteral("Strovan")));
    MediaParams small;
    ASSERT_TRUE(MediaParams::saveToFile(small, path, QStringLiteral("Strovan")));
    const QByteArray written = readFile(path);
    EXPECT_EQ(written, MediaParams::Serialize(small, true, QStringLiteral("Strovan"), false).toUtf8());
    MediaParams back;
    ASSERT_TRUE(MediaParams::loadFromFile(path, back, false));
    EXPECT_EQ(back.filterName(), QStringLiteral("Strovan"));
    EXPECT_FALSE(MediaParams::loadFromFile(dir.filePath(QStringLiteral("missing.f1s")), back, false));
    // A folder cannot be replaced by a file: the write fails and says so.
    EXPECT_FALSE(MediaParams::saveToFile(small, dir.filePath(QStringLiteral("new")), QStringLiteral("Strovan")));
}

TEST_F(MediaParamsDocumentTest, OversizedTextIsRefused)
{
    MediaParams p;
    QByteArray big(MediaParams::kMaxTextBytes + 1, ' ');
    big[0] = '[';
    EXPECT_FALSE(MediaParams::parse(big, p, ParamsDetect, false));
    EXPECT_TRUE(p.isValid());
}
