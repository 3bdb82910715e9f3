// The compact-document reader and the tabulated hash against the general paths they
// stand in for: many generated parameter sets, their stored documents and damaged
// copies of them must read, fail and hash exactly as through Qt's JSON parser.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/mediaitems/CompactParamsReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/SpotFixListForms.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "TestParameters.h"

namespace {

// The hash as first written: every value encoded into one byte string, then FNV-1a
// byte by byte. The tabulated hash must give the same number for every parameter set.
class ReferenceEncoder
{
public:
    QByteArray bytes;

    void u32(quint32 v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        bytes.append(b, 4);
    }
    void string(const QString& s)
    {
        QDataStream out(&bytes, QIODevice::Append);
        out << s;
    }
    void value(const QVariant& v)
    {
        const int type = v.userType();
        if (type == qMetaTypeId<StrokeList>()) {
            u32(0x10001);
            const QByteArray b = v.value<StrokeList>().toByteArray();
            u32(quint32(b.size()));
            bytes.append(b);
            return;
        }
        if (type == qMetaTypeId<SpotFixInfoList>()) {
            u32(0x10002);
            const QByteArray b = spotFixInfoListBytes(v.value<SpotFixInfoList>());
            u32(quint32(b.size()));
            bytes.append(b);
            return;
        }
        if (type >= QMetaType::User) {
            u32(0x1ffff);
            const QByteArray name(v.typeName());
            u32(quint32(name.size()));
            bytes.append(name);
            string(v.toString());
            return;
        }
        u32(quint32(type));
        QDataStream out(&bytes, QIODevice::Append);
        switch (type) {
        case QMetaType::UnknownType: break;
        case QMetaType::Bool: out << v.toBool(); break;
        case QMetaType::Int: out << qint32(v.toInt()); break;
        case QMetaType::Double: out << v.toDouble(); break;
        case QMetaType::QString: out << v.toString(); break;
        case QMetaType::QVariantMap: out << v.toMap(); break;
        default:
            if (!QMetaType::save(out, type, v.constData()))
                out << v.toString();
            break;
        }
    }
};

quint32 referenceHash(const MediaParams& p)
{
    ReferenceEncoder e;
    for (const int key : MediaParams::baseOnlyKeysAscending())
        e.value(p.valueInLayer(key, p.currentLayer()));
    for (int i = 0; i < p.layerCount(); ++i) {
        const MediaParamsLayer l = p.layer(i);
        for (const auto& def : ParameterRegistry::definitions()) {
            const int key = def.first;
            if (MediaParams::isBaseOnlyKey(key))
                continue;
            if (key == paramKey("pLUU"))
                e.value(QVariant(l.uuid));
            else if (key == paramKey("pLNa"))
                e.value(QVariant(l.displayName()));
            else
                e.value(l.values.value(key, def.second.defaultValue));
        }
    }
    e.bytes.append(p.displayParams().hashBytes());
    quint32 h = 2166136261u;
    for (const char c : e.bytes) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

// Texts that stress the JSON string form: escapes, controls, non-Latin scripts, astral characters.
QString randomText(std::mt19937& rng)
{
    static const char16_t* const pieces[]
        = {u"Warm",         u" ",      u"\"",         u"\\",     u"/",      u"\n",
           u"\t",           u"\u0001", u"\u001f",     u"\u00e9", u"\u00ff", u"\u0100",
           u"\u4e2d\u6587", u"\u0416", u"\U0001F600", u"\uffff", u"\u2028", u"%2",
           u"{0.5,0.5}",    u"",       u"New Preset", u"Custom", u"\u007f", u"\ufeff"};
    std::uniform_int_distribution<int> count(0, 6), pick(0, int(std::size(pieces)) - 1);
    QString s;
    for (int n = count(rng); n > 0; --n)
        s += QString::fromUtf16(pieces[pick(rng)]);
    return s;
}

double randomDouble(std::mt19937& rng)
{
    static const double specials[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.1,
                                      1e-7,
                                      2.5e-300,
                                      1e21,
                                      1.7976931348623157e308,
                                      9007199254740993.0,
                                      123456789012345680.0,
                                      0.30000000000000004,
                                      5e-324};
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(rng)) {
    case 0: return specials[std::uniform_int_distribution<int>(0, int(std::size(specials)) - 1)(rng)];
    case 1: return std::round(std::uniform_real_distribution<double>(-100, 100)(rng) * 100) / 100;
    case 2: return double(std::uniform_int_distribution<int>(-1000, 1000)(rng));
    default: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    }
}

QVariant randomMap(std::mt19937& rng, int depth)
{
    QVariantMap map;
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n) {
        const QString language = QStringList{"en-us", "de-de", "fr-fr", "ja-jp", QString::fromUtf16(u"\u00e9")}.at(
            std::uniform_int_distribution<int>(0, 4)(rng));
        if (depth < 2 && std::uniform_int_distribution<int>(0, 5)(rng) == 0)
            map.insert(language, randomMap(rng, depth + 1));
        else
            map.insert(language, randomText(rng));
    }
    return map;
}

// A value of the key's declared type, now and then of another type.
QVariant randomValue(std::mt19937& rng, int key, int type)
{
    if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
        type = QList<int>{QMetaType::Bool, QMetaType::Int, QMetaType::Double, QMetaType::QString, QMetaType::LongLong}
                   .at(std::uniform_int_distribution<int>(0, 4)(rng));
    if (key == paramKey("BRst") && ParameterRegistry::isListValueType(type)) {
        StrokeList strokes;
        strokes.fromString(randomText(rng));
        return QVariant::fromValue(strokes);
    }
    if (key == paramKey("SptF") && ParameterRegistry::isListValueType(type)) {
        SpotFixInfoList spots;
        for (int n = std::uniform_int_distribution<int>(0, 2)(rng); n > 0; --n)
            spots.append(SpotFixInfo{QUuid::createUuid(), {QPointF(randomDouble(rng), 2.5)}, randomText(rng), n, {}});
        return QVariant::fromValue(spots);
    }
    std::uniform_int_distribution<int> ints(-100000, 100000);
    switch (type) {
    case QMetaType::Bool: return ints(rng) % 2 == 0;
    case QMetaType::Int: {
        static const int specials[] = {0, -1, 2147483647, -2147483647 - 1, paramKey("e4cf")};
        return ints(rng) % 3 == 0 ? specials[std::uniform_int_distribution<int>(0, 4)(rng)] : ints(rng);
    }
    case QMetaType::LongLong: {
        static const qint64 specials[] = {0,
                                          9007199254740992LL,
                                          9007199254740993LL,
                                          -9007199254740993LL,
                                          9223372036854775807LL,
                                          -9223372036854775807LL - 1};
        return QVariant(specials[std::uniform_int_distribution<int>(0, 5)(rng)]);
    }
    case QMetaType::Double: return randomDouble(rng);
    case QMetaType::QVariantMap: return randomMap(rng, 0);
    default: return randomText(rng);
    }
}

MediaParams randomParams(std::mt19937& rng)
{
    const std::map<int, ParameterDefinition>& defs = ParameterRegistry::definitions();
    std::vector<std::pair<int, int>> keys;
    for (const auto& d : defs)
        keys.emplace_back(d.first, d.second.valueType);
    std::uniform_int_distribution<int> pickKey(0, int(keys.size()) - 1), coin(0, 3);
    MediaParams p;
    const int layers = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int l = 0; l < layers; ++l) {
        if (l > 0)
            p.addLayer();
        for (int n = std::uniform_int_distribution<int>(0, 25)(rng); n > 0; --n) {
            const auto& k = keys[size_t(pickKey(rng))];
            p.setValue(k.first, randomValue(rng, k.first, k.second));
        }
        if (coin(rng) == 0)
            p.setValue(paramKey("pLNa"), randomText(rng));
        if (coin(rng) == 0)
            p.setValue(paramKey("pLUU"), QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
        if (coin(rng) == 0)
            p.mergeLocaleEntry(l, coin(rng) == 0 ? QString::fromUtf16(u"\u65e5\u672c") : QStringLiteral("de-de"),
                               randomText(rng), randomText(rng), randomText(rng));
    }
    if (coin(rng) == 0)
        p.setPresetInfo(randomText(rng), randomText(rng), randomText(rng));
    p.setCurrentLayer(std::uniform_int_distribution<int>(0, layers - 1)(rng));
    if (coin(rng) == 0)
        p.displayParams().previewForWrite().displayMode = 128;
    return p;
}

// Equal as the readers' callers see them: values, their exact types, texts, validity, hash.
void expectSame(const MediaParams& a, const MediaParams& b, const QByteArray& doc)
{
    const std::string context = doc.left(2000).toStdString();
    if (!(a == b)) {
        // Only a spot at an infinite place equals nothing, itself included: then the written forms must agree.
        const QString written = MediaParams::Serialize(a, false, QString(), true);
        ASSERT_TRUE(written.contains(QLatin1String("inf")))
            << context << "\nA " << written.toStdString() << "\nB "
            << MediaParams::Serialize(b, false, QString(), true).toStdString();
        ASSERT_EQ(written, MediaParams::Serialize(b, false, QString(), true)) << context;
    }
    EXPECT_EQ(a.setName(), b.setName()) << context;
    EXPECT_EQ(a.setName().isNull(), b.setName().isNull()) << context;
    EXPECT_EQ(a.filterName(), b.filterName()) << context;
    EXPECT_EQ(a.isValid(), b.isValid()) << context;
    EXPECT_EQ(a.hash(), b.hash()) << context;
    EXPECT_EQ(a.hash(), referenceHash(a)) << context;
    auto types = [](const MediaParams& p) {
        QList<QPair<int, QByteArray>> all;
        auto add = [&](const MediaParamsLayer& l) {
            for (auto it = l.values.cbegin(); it != l.values.cend(); ++it) {
                all.append({it.key(), QByteArray(it.value().typeName())});
                all.append({it.key(), it.value().toString().toUtf8()});
            }
            all.append({0,
                        l.name.toUtf8() + (l.name.isNull() ? "null" : "") + l.uuid.toUtf8()
                            + (l.uuid.isNull() ? "null" : "")});
        };
        add(p.baseLayer());
        for (int i = 0; i < p.layerCount(); ++i)
            add(p.layer(i));
        return all;
    };
    EXPECT_EQ(types(a), types(b)) << context;
}

// Reads through the whole reader (compact path first) and through the general path alone,
// into targets that already hold something, and compares outcome and result.
int compareReaders(const QByteArray& doc)
{
    MediaParams viaFast;
    viaFast.setValue(paramKey("CFte"), 7.5);
    MediaParams viaGeneral = viaFast;
    const bool fastOk = MediaParams::readJsonDocument(doc, viaFast);
    const bool generalOk = MediaParams::readJsonDocumentGeneral(doc, viaGeneral);
    EXPECT_EQ(fastOk, generalOk) << doc.left(2000).toStdString();
    expectSame(viaFast, viaGeneral, doc);
    if (fastOk && generalOk) {
        EXPECT_EQ(viaFast.resolvePresetInfo(false), viaGeneral.resolvePresetInfo(false));
        expectSame(viaFast, viaGeneral, doc);
    }
    MediaParams direct;
    return CompactParamsReader::read(doc, direct) ? 1 : 0;
}

// Damages a document the ways files and peers do.
QByteArray damaged(const QByteArray& doc, std::mt19937& rng)
{
    static const char* const inserts[] = {" ",
                                          "\n",
                                          "null",
                                          "{}",
                                          "[]",
                                          "\"\"",
                                          ",",
                                          "\\u",
                                          "\\ud800",
                                          "\\udc00x",
                                          "\\u00e9",
                                          "\\\"",
                                          "1e5",
                                          "-0",
                                          "01",
                                          "1.",
                                          ".5",
                                          "1.0",
                                          "-",
                                          "\xc3",
                                          "\xc3\xa9",
                                          "\xed\xa0\x80",
                                          "\xf4\x90\x80\x80",
                                          "\xc0\xaf",
                                          "\xef\xbf\xbe",
                                          "\x01",
                                          "\"a\":1,",
                                          "\"FiMO\":2,",
                                          "9223372036854775808",
                                          "9007199254740993",
                                          "1e400",
                                          "true",
                                          "\"x\"",
                                          "{\"a\":[1,{\"b\":null}]}",
                                          "\xef\xbb\xbf"};
    QByteArray out = doc;
    const int at = std::uniform_int_distribution<int>(0, out.size())(rng);
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: out.truncate(at); break;
    case 1:
        if (at < out.size())
            out.remove(at, std::uniform_int_distribution<int>(1, 4)(rng));
        break;
    case 2: out.insert(at, inserts[std::uniform_int_distribution<int>(0, int(std::size(inserts)) - 1)(rng)]); break;
    case 3:
        if (at < out.size())
            out[at] = char(std::uniform_int_distribution<int>(0, 255)(rng));
        break;
    default: {
        // A value swapped for another: find a ':' and replace what follows up to ',' or '}'.
        const int colon = out.indexOf(':', at);
        if (colon < 0)
            break;
        int end = colon + 1;
        while (end < out.size() && out[end] != ',' && out[end] != '}' && out[end] != ']')
            ++end;
        out.replace(colon + 1, end - colon - 1,
                    inserts[std::uniform_int_distribution<int>(0, int(std::size(inserts)) - 1)(rng)]);
        break;
    }
    }
    return out;
}

} // namespace

class CompactParamsReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        declareTestParameters();
        AppFolders::instance().setLanguageCode(QStringLiteral("en_US"));
    }
};

TEST_F(CompactParamsReaderTest, HashMatchesTheByteByByteEncoding)
{
    std::mt19937 rng(7);
    EXPECT_EQ(MediaParams().hash(), referenceHash(MediaParams()));
    for (int i = 0; i < 300; ++i) {
        const MediaParams p = randomParams(rng);
        ASSERT_EQ(p.hash(), referenceHash(p)) << i;
    }
}

TEST_F(CompactParamsReaderTest, StoredDocumentsReadAsThroughTheGeneralReader)
{
    std::mt19937 rng(77);
    int fast = 0, total = 0;
    for (int i = 0; i < 400; ++i) {
        const MediaParams p = randomParams(rng);
        const bool keepAll = i % 2 == 0;
        const QString filter = i % 3 == 0 ? QString::fromUtf16(u"Film \u00e9mulation") : QString();
        const QByteArray compact = MediaParams::Serialize(p, false, filter, keepAll).toUtf8();
        fast += compareReaders(compact);
        ++total;
        // The readable form is not compact and always takes the general path.
        const QByteArray readable = MediaParams::Serialize(p, true, filter, keepAll).toUtf8();
        EXPECT_EQ(compareReaders(readable), 0);
        if (::testing::Test::HasFailure())
            return;
    }
    // Most stored documents must take the fast path, or the benchmark measures the wrong thing.
    EXPECT_GT(fast, total / 2);
}

TEST_F(CompactParamsReaderTest, DamagedAndUnusualDocumentsFailOrReadAsBefore)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 3000; ++i) {
        static MediaParams p;
        if (i % 10 == 0)
            p = randomParams(rng);
        QByteArray doc = MediaParams::Serialize(p, false, QString(), true).toUtf8();
        for (int n = std::uniform_int_distribution<int>(1, 3)(rng); n > 0; --n)
            doc = damaged(doc, rng);
        compareReaders(doc);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST_F(CompactParamsReaderTest, HandWrittenCases)
{
    const QByteArray header = R"([{"header":{"filter":"","ksxml_version":"20190901","set":"Strovan 5"}},)";
    struct Case
    {
        QByteArray doc;
        bool fast; // taken by the compact reader
    };
    const Case cases[] = {
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":1.5,"pLNA":true,"pLNa":"Layer 1","pLUU":""}]}])",
         true},
        // Numbers the way each key's type reads them: ints rounded, texts from numbers, bools from numbers.
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFch":2.5,"CFte":3,"FOen":1,"PRbr":-0.0,"RndS":1e2}]}])",
         true},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":12345678901234567890}]}])", true},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":0.1234567890123456789e-3}]}])", true},
        {header + R"({"baseLayer":{"CUla":5}},{"layer0":[[],{}]},{"layer1":[[],{}]}])", true},
        {header + R"({"baseLayer":{"CUla":1,"SEls":{"de-de":"Warm"}}},{"layer0":[[],{}]}])", true},
        {header + R"({"baseLayer":{"CUla":0,"SptF":[]}},{"layer0":[[],{"BRst":"stroke \u00e9\n"}]}])", true},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[{"de-de":["a","b","c"]}],{"zz":null,"zzzz":[1]}]}])", true},
        // Whole and fractional numbers, signed zero and numbers past an int, for each declared type.
        {header
             + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFch":-2.5,"CFsa":-0.0,"CFte":1e300,"FOen":0.5,"RndS":9.3e18}]}])",
         true},
        {header
             + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFch":9007199254740993,"CFsa":-0,"CFte":-7,"RndS":-0.5}]}])",
         true},
        // Language texts merged into a base-layer map and beside values, or values holding a merged key.
        {header
             + R"({"baseLayer":{"CUla":0,"SEls":{"de-de":"Warm"}}},{"layer0":[[{"en-us":["a","b","c"]},{"fr-fr":["d","e",""]}],{"CFte":1.5,"PRbr":"x"}]}])",
         true},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":1,"SElc":{"fr-fr":"Films"}}]}])", true},
        {header
             + R"({"baseLayer":{"CUla":0}},{"layer0":[[{"de-de":["a","b","c"]}],{"CFte":1,"SElc":{"fr-fr":"Films"}}]}])",
         false},
        // Unsorted or repeated members, odd spacing, other entry orders: the general reader.
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":1,"CFsa":2}]}])", false},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":1,"CFte":2}]}])", false},
        {header + R"( {"baseLayer":{"CUla":0}},{"layer0":[[],{}]}])", false},
        {header + R"({"layer0":[[],{}]},{"baseLayer":{"CUla":0}}])", false},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[],{"CFte":"\ud83d\ude00"}]}])", false},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[[{"de-de":["a","b"]}],{}]}])", false},
        {header + R"({"baseLayer":{"CUla":0}},{"layer0":[]}])", false},
        {"[]", false},
        {"{}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareReaders(c.doc), c.fast ? 1 : 0) << c.doc.toStdString();
    }
}
