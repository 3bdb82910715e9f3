#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ipp/IppPrimitives.h"

TEST(IppPrimitives, ThresholdPowAndScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float v[5] = {-0.5f, 0.25f, 1.5f, nan, 1.0f};
    ASSERT_EQ(ippiThreshold_LTValGTVal_32f_C1IR(v, 20, {5, 1}, 0.0f, 0.0f, 1.0f, 1.0f), ippStsNoErr);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_TRUE(std::isnan(v[3])); // passes the comparisons

    float p[5];
    ASSERT_EQ(ippsPowx_32f_A11(v, 0.5f, p, 5), ippStsNoErr);
    EXPECT_EQ(p[1], 0.5f);

    Ipp8u b[5];
    ASSERT_EQ(ippiScaleC_32f8u_C1R(v, 20, 255.0, 0.0, b, 5, {5, 1}, ippAlgHintFast), ippStsNoErr);
    EXPECT_EQ(b[1], 64);
    EXPECT_EQ(b[3], 0); // NaN
    EXPECT_EQ(b[4], 255);
    const float big[2] = {3.0f, -2.0f};
    Ipp16u w[2];
    ASSERT_EQ(ippiScaleC_32f16u_C1R(big, 8, 32768.0, 0.0, w, 4, {2, 1}, ippAlgHintFast), ippStsNoErr);
    EXPECT_EQ(w[0], 65535); // saturated
    EXPECT_EQ(w[1], 0);

    // Two rows with padded steps.
    float rows[6] = {2.0f, 2.0f, 9.0f, 2.0f, 2.0f, 9.0f};
    ASSERT_EQ(ippiThreshold_LTValGTVal_32f_C1IR(rows, 12, {2, 2}, 0.0f, 0.0f, 1.0f, 1.0f), ippStsNoErr);
    EXPECT_EQ(rows[2], 9.0f);
    EXPECT_EQ(rows[3], 1.0f);
}

TEST(IppPrimitives, RefusesBadArguments)
{
    float v[2] = {0.5f, 0.5f};
    Ipp8u b[2] = {7, 7};
    EXPECT_EQ(ippiThreshold_LTValGTVal_32f_C1IR(nullptr, 8, {2, 1}, 0, 0, 1, 1), ippStsNullPtrErr);
    EXPECT_EQ(ippiThreshold_LTValGTVal_32f_C1IR(v, 4, {2, 1}, 0, 0, 1, 1), ippStsStepErr);
    EXPECT_EQ(ippsPowx_32f_A11(v, 2.0f, v, 0), ippStsSizeErr);
    EXPECT_EQ(ippiScaleC_32f8u_C1R(v, 8, 255.0, 0.0, b, 8, {0, 1}, ippAlgHintNone), ippStsSizeErr);
    EXPECT_EQ(b[0], 7);
}
