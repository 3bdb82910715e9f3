#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "FrameworkLib/mediaitems/SpotFixListForms.h"

TEST(SpotFixListForms, SourcePointsFromSidecarTextMustBeFiniteNumbers)
{
    struct Case
    {
        const char* text;
        QPointF want;
    };
    const Case cases[] = {
        {"(12.5,40)", QPointF(12.5, 40)}, {"[3, 4]", QPointF(3, 4)}, {"(nan,4)", QPointF()}, {"(3,inf)", QPointF()},
        {"(1e400,4)", QPointF()},         {"(x,4)", QPointF()},      {"(3)", QPointF()},
    };
    for (const Case& c : cases) {
        QJsonObject spot;
        spot.insert(QStringLiteral("stroke"), QStringLiteral("s"));
        spot.insert(QStringLiteral("source"), QString::fromLatin1(c.text));
        const SpotFixInfoList list = spotFixInfoListFromJson(QJsonArray{spot});
        ASSERT_EQ(list.size(), 1) << c.text;
        EXPECT_EQ(list.first().source, c.want) << c.text;
    }
}
