#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include "FrameworkLib/core/AppFolders.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/CompactParamsReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/mediaitems/SpotFixListForms.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "TestParameters.h"

namespace {

QJsonObject spotObject(const char* source, const QJsonValue& blend = QJsonValue::Undefined)
{
    QJsonObject spot;
    spot.insert(QStringLiteral("stroke"), QStringLiteral("s"));
    spot.insert(QStringLiteral("source"), QString::fromLatin1(source));
    if (!blend.isUndefined())
        spot.insert(QStringLiteral("blend"), blend);
    return spot;
}

SpotFixInfo spot(const QString& stroke, QList<QPointF> source, int blend)
{
    SpotFixInfo s;
    s.stroke = stroke;
    s.source = std::move(source);
    s.blend = blend;
    return s;
}

struct NoUpgrade : ProductFilterHooks
{
    bool upgrade(MediaParams& p) const override
    {
        p.setVersion(MediaParams::kCurrentVersion);
        return true;
    }
};

} // namespace

TEST(SpotFixListForms, SourcesFromSidecarTextMustBeReadableAndNearTheImage)
{
    struct Case
    {
        const char* text;
        QList<QPointF> want;
    };
    const Case cases[] = {
        {"(0.125,0.75)", {QPointF(0.125, 0.75)}},
        {"[-2, 2]", {QPointF(-2, 2)}},
        {"(2.5,0.5)", {}},
        {"(0.5,-2.001)", {}},
        {"(nan,0.4)", {}},
        {"(0.3,inf)", {}},
        {"(1e400,0.4)", {}},
        {"(x,0.4)", {}},
        {"(0.3)", {}},
        {"()", {}},
    };
    for (const Case& c : cases) {
        const SpotFixInfoList list = spotFixInfoListFromJson(QJsonArray{spotObject(c.text)});
        ASSERT_EQ(list.size(), 1) << c.text; // kept: the spot tool searches it a new source
        EXPECT_EQ(list.first().source, c.want) << c.text;
    }
    QJsonObject noSource;
    noSource.insert(QStringLiteral("stroke"), QStringLiteral("s"));
    EXPECT_TRUE(spotFixInfoListFromJson(QJsonArray{noSource, QJsonValue(3)}).isEmpty());
}

TEST(SpotFixListForms, ReadingDropsSpotsOfNoDrawableSizeAndClampsFeatherAndOpacity)
{
    const auto text = [](const char* size, const char* feather, const char* opacity) {
        return QStringLiteral("[[[0,%1,%2,%3]],[\"0.5,0.25\"]]").arg(size, feather, opacity);
    };
    // The text a saved stroke with the given (in-range) brush has after reading.
    const auto canonical = [](const QString& t) {
        BrushStroke b;
        b.fromJson(QJsonValue(t));
        return b.toString();
    };
    struct Case
    {
        QString stroke;
        QString want; // empty: dropped
    };
    const QString plain = text("0.05", "0.5", "0.1");
    const Case cases[] = {
        {plain, plain}, // in range: kept word for word
        {text("1", "0", "1"), text("1", "0", "1")},
        {text("0", "0.5", "0.1"), {}},
        {text("-0.05", "0.5", "0.1"), {}},
        {text("1.0001", "0.5", "0.1"), {}},
        {text("300", "0.5", "0.1"), {}},
        {text("\"x\"", "0.5", "0.1"), {}},
        {text("0.05", "0.5", "1.5"), canonical(text("0.05", "0.5", "1"))},
        {text("0.05", "0.5", "-3"), canonical(text("0.05", "0.5", "0"))},
        {text("0.05", "2", "0.1"), canonical(text("0.05", "1", "0.1"))},
        {text("0.05", "-0.5", "1e300"), canonical(text("0.05", "0", "1"))},
        {QStringLiteral("s"), QStringLiteral("s")}, // no brush to check: left to the stage
    };
    for (const Case& c : cases) {
        QJsonObject o = spotObject("(0.1,0.2)");
        o.insert(QStringLiteral("stroke"), c.stroke);
        const SpotFixInfoList list = spotFixInfoListFromJson(QJsonArray{o, spotObject("(0.3,0.4)")});
        ASSERT_EQ(list.size(), c.want.isEmpty() ? 1 : 2) << qPrintable(c.stroke);
        if (!c.want.isEmpty()) {
            EXPECT_EQ(list.first().stroke, c.want) << qPrintable(c.stroke);
        }
        EXPECT_EQ(list.last().source, QList<QPointF>{QPointF(0.3, 0.4)}) << qPrintable(c.stroke);
    }
}

TEST(SpotFixListForms, BlendReadsAsHealUnlessSaved)
{
    const SpotFixInfoList list = spotFixInfoListFromJson(
        QJsonArray{spotObject("(0.1,0.2)"), spotObject("(0.1,0.2)", 1), spotObject("(0.1,0.2)", QStringLiteral("x"))});
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].blend, SpotBlendHeal);
    EXPECT_EQ(list[1].blend, SpotBlendClone);
    EXPECT_EQ(list[2].blend, SpotBlendHeal);
    EXPECT_EQ(SpotFixInfo().blend, SpotBlendHeal);
}

TEST(SpotFixListForms, EqualityAndRoundTrip)
{
    const SpotFixInfo a = spot("s", {QPointF(0.25, 0.5)}, 2);
    SpotFixInfo b = a;
    b.id = QUuid::createUuid();
    b.strings << QStringLiteral("note");
    b.source[0].rx() += 1e-13;
    EXPECT_EQ(a, b); // ids, strings and sub-1e-12 moves do not count
    struct Case
    {
        const char* what;
        SpotFixInfo other;
    };
    const Case differ[] = {
        {"only one has a source", spot("s", {}, 2)},
        {"source moved", spot("s", {QPointF(0.25, 0.5 + 1e-9)}, 2)},
        {"blend", spot("s", {QPointF(0.25, 0.5)}, 1)},
        {"stroke", spot("t", {QPointF(0.25, 0.5)}, 2)},
    };
    for (const Case& c : differ) {
        EXPECT_NE(a, c.other) << c.what;
        EXPECT_NE(spotFixInfoListBytes({a}), spotFixInfoListBytes({c.other})) << c.what;
    }
    EXPECT_EQ(spot("s", {}, 2), spot("s", {}, 2));

    // Seventeen digits: a reloaded list equals the one in memory; reading twice gives
    // equal records with different ids.
    const SpotFixInfoList list{spot("s", {QPointF(0.1234567891234, 1.0 / 3.0)}, 1), spot("t", {}, 2)};
    const QJsonArray saved = spotFixInfoListToJson(list);
    const SpotFixInfoList once = spotFixInfoListFromJson(saved);
    const SpotFixInfoList twice = spotFixInfoListFromJson(saved);
    EXPECT_EQ(once, list);
    EXPECT_EQ(once, twice);
    EXPECT_NE(once.first().id, twice.first().id);
}

TEST(SpotFixListForms, DocumentReadersAgreeOnAMissingBlend)
{
    declareTestParameters();
    AppFolders::instance().setLanguageCode(QStringLiteral("en_US"));
    Service<ProductFilterHooks>::ScopedOverride hooks{std::make_shared<NoUpgrade>()};
    MediaParams p;
    p.setValue(paramKey("SptF"), QVariant::fromValue(SpotFixInfoList{spot("st", {QPointF(0.25, 0.5)}, 1)}));
    const QRegularExpression blend(QStringLiteral("\"blend\"\\s*:\\s*1\\s*,?"));
    for (bool readable : {false, true}) {
        QString text = MediaParams::Serialize(p, readable, QString(), false);
        ASSERT_TRUE(text.contains(blend)) << qPrintable(text);
        text.remove(blend);
        MediaParams general;
        ASSERT_TRUE(MediaParams::Deserialize(text, general, ParamsJson)) << qPrintable(text);
        for (int layer : {0, 3}) {
            general.setCurrentLayerCreating(layer);
            const SpotFixInfoList spots = general.value(paramKey("SptF")).value<SpotFixInfoList>();
            ASSERT_EQ(spots.size(), 1) << readable << " layer " << layer;
            EXPECT_EQ(spots.first().blend, SpotBlendHeal) << readable;
            EXPECT_EQ(spots.first().source, QList<QPointF>{QPointF(0.25, 0.5)});
        }
        if (!readable) {
            MediaParams compact;
            ASSERT_TRUE(CompactParamsReader::read(text.toUtf8(), compact)) << qPrintable(text);
            const SpotFixInfoList spots = compact.value(paramKey("SptF")).value<SpotFixInfoList>();
            ASSERT_EQ(spots.size(), 1);
            EXPECT_EQ(spots.first().blend, SpotBlendHeal);
        }
    }
}
