#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParamsHistory.h"
#include "FrameworkLib/mediaitems/ParameterChangeDescription.h"
#include "FrameworkLib/mediaitems/ProductFilterHooks.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "TestParameters.h"

namespace {

MediaParamsHistory changed(int key, const QVariant& from, const QVariant& to)
{
    MediaParamsHistory h;
    if (from.isValid())
        h.setValue(key, from);
    h.pushCurrent(0, QStringLiteral("before"));
    h.setValue(key, to);
    return h;
}

struct FilterTexts : ProductFilterHooks
{
    QString displayText(int key, const QVariant& value) const override
    {
        if (key == paramKey("FiMO") && value.toInt() == paramKey("e4bw"))
            return QStringLiteral("Black & White");
        return QString();
    }
};

} // namespace

class ParameterChangeDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override { declareTestParameters(); }
};

TEST_F(ParameterChangeDescriptionTest, DescriptionsOfChanges)
{
    const Service<ProductFilterHooks>::ScopedOverride hooks(std::make_shared<FilterTexts>());
    struct Case
    {
        const char* key;
        QVariant from, to;
        const char* expected;
    };
    const Case cases[] = {
        {"CFch", 10, 15, "Highlights;+5;15"},
        {"CFch", 15, 10, "Highlights;-5;10"},
        {"CFch", 10, 10, "Highlights;0;10"},
        {"CFte", 0.25, 0.75, "Temperature;+0.50;0.75"},
        {"CFte", 0.75, 0.25, "Temperature;-0.50;0.25"},
        {"FOen", QVariant(), true, "Enable Focus;;On"},
        {"RndS", 7, 12, "Random Seed;7;12"},
        {"EXce", QVariant(), QStringLiteral("{0.4,0.5}"), "Vignette Location;;Moved"},
        {"LCec", QVariant(), 0, "Remove Chromatic Aberration;;Auto"},
        {"LCec", QVariant(), 3, "Remove Chromatic Aberration;;3"},
        {"FiMO", QVariant(), paramKey("e4bw"), "Filter Mode;;Black & White"},
        {"Zzzz", QVariant(), 1, ";;"},
        {"pLNa", QVariant(), QStringLiteral("Sky"), "Changed Layer Name;;"},
        {"PRgr", QVariant(), QStringLiteral("Film: Grain__Fine -2- 400"), "Grain > Fine : 400;;"},
    };
    for (const Case& c : cases) {
        const int key = parameterKeyFromText(QLatin1String(c.key));
        const MediaParamsHistory h = changed(key, c.from, c.to);
        EXPECT_EQ(historyDescription(QVariant(key), h), QString::fromUtf8(c.expected)) << c.key;
    }
}

TEST_F(ParameterChangeDescriptionTest, ReadyTextsAndMarkersInNames)
{
    const MediaParamsHistory h;
    EXPECT_EQ(historyDescription(QStringLiteral("Paste Settings"), h), QStringLiteral("Paste Settings"));
    EXPECT_TRUE(historyDescription(QVariant(), h).isNull());

    const ParameterRegistry::ScopedOverride keepRegistry;
    // A "%2" inside a name is text, not a place for the amount.
    ParameterRegistry::define(paramKey("Tpct"), QMetaType::Int, 0, QStringLiteral("Mix %2"), paramKey("FMAF"),
                              paramKey("Misc"), true, false);
    EXPECT_EQ(historyDescription(QVariant(paramKey("Tpct")), changed(paramKey("Tpct"), 1, 4)),
              QStringLiteral("Mix %2;+3;4"));
}

TEST_F(ParameterChangeDescriptionTest, AmountComparesTheSameLayer)
{
    MediaParamsHistory h;
    h.applyMediaParams(MediaParams(), MediaParamsHistory::Replace);
    MediaParams two;
    two.setValue(paramKey("CFch"), 1);
    two.addLayer();
    two.setValue(paramKey("CFch"), 20);
    h.applyMediaParams(two, MediaParamsHistory::Replace);
    h.pushCurrent(0, QString());
    MediaParams after = h.currentMediaParams();
    after.setCurrentLayer(0);
    after.setValue(paramKey("CFch"), 25);
    EXPECT_EQ(parameterChangeAmount(paramKey("CFch"), h.mediaParams(0), after), QStringLiteral("+24"));
    after.setCurrentLayer(1);
    after.setValue(paramKey("CFch"), 25);
    EXPECT_EQ(parameterChangeAmount(paramKey("CFch"), h.mediaParams(0), after), QStringLiteral("+5"));
}
