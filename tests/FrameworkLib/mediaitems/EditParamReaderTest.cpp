#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"

namespace {

const ParamRange kRadius{paramKey("tRad"), 50.0, 0.0, 200.0};
const ParamRange kSigma{paramKey("tSig"), 0.2, 0.0, 1.0};
const ParamRange kSlider{paramKey("tSld"), 0.0, -100.0, 100.0};

MediaParams with(int key, const QVariant& v)
{
    MediaParams p;
    p.setValue(key, v);
    return p;
}

} // namespace

// Values from sidecars and presets are outside input: whatever they hold, the reader answers
// within the slider range, and a value that is not a number reads as 0.
TEST(EditParamReader, LimitsHostileValuesToTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const ParamRange& range;
        QVariant value;
        int asInt;
        double asDouble;
    };
    const Case cases[] = {
        {kRadius, QVariant(), 50, 50.0}, // absent: the default
        {kRadius, 120, 120, 120.0},
        {kRadius, 1e300, 200, 200.0},
        {kRadius, -40, 0, 0.0}, // a negative size
        {kRadius, nan, 0, 0.0},
        {kRadius, inf, 200, 200.0},
        {kRadius, QStringLiteral("abc"), 0, 0.0},
        {kRadius, QStringLiteral("75"), 75, 75.0},
        {kSlider, -inf, -100, -100.0},
        {kSlider, 12.6, 13, 12.6},
        {kSlider, nan, 0, 0.0},
        {kSigma, 3.5, 1, 1.0},
        {kSigma, -0.5, 0, 0.0},
    };
    for (const Case& c : cases) {
        const MediaParams p = with(c.range.key, c.value);
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(EditParams::readInt(p, c.range), c.asInt);
        EXPECT_DOUBLE_EQ(EditParams::readDouble(p, c.range), c.asDouble);
        EXPECT_FLOAT_EQ(EditParams::readFloat(p, c.range), float(c.asDouble));
    }
}

TEST(EditParamReader, BoolsCodesAndTexts)
{
    const int key = paramKey("tKey");
    EXPECT_TRUE(EditParams::readBool(MediaParams(), key, true));
    EXPECT_FALSE(EditParams::readBool(with(key, false), key, true));
    EXPECT_TRUE(EditParams::readBool(with(key, 1), key, false));
    EXPECT_TRUE(EditParams::readBool(with(key, QStringLiteral("true")), key, false));
    EXPECT_FALSE(EditParams::readBool(with(key, QStringLiteral("nonsense")), key, true));
    EXPECT_FALSE(EditParams::readBool(with(key, std::numeric_limits<double>::quiet_NaN()), key, true));

    EXPECT_EQ(EditParams::readCode(MediaParams(), key, paramKey("e4cf")), paramKey("e4cf"));
    EXPECT_EQ(EditParams::readCode(with(key, paramKey("e4bw")), key, 0), paramKey("e4bw"));
    EXPECT_EQ(EditParams::readCode(with(key, qlonglong(1) << 40), key, 7), 0);
    EXPECT_EQ(EditParams::readCode(with(key, QStringLiteral("x")), key, 7), 0);

    EXPECT_EQ(EditParams::readText(with(key, QStringLiteral("RGB: 1 2 3")), key), QStringLiteral("RGB: 1 2 3"));
    EXPECT_TRUE(EditParams::readText(MediaParams(), key).isEmpty());
}
