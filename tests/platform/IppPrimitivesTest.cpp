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

TEST(IppPrimitives, RowArithmeticThresholdAndConvert)
{
    float work[4] = {-0.5f, 0.25f, 1.5f, 3.0f};
    ASSERT_EQ(ippsMulC_32f_I(2.0f, work, 4), ippStsNoErr);
    ASSERT_EQ(ippsAddC_32f_I(0.5f, work, 4), ippStsNoErr);
    EXPECT_FLOAT_EQ(work[0], -0.5f);
    EXPECT_FLOAT_EQ(work[3], 6.5f);

    float t[4] = {-1.0f, 0.5f, 7.0f, std::numeric_limits<float>::quiet_NaN()};
    ASSERT_EQ(ippsThreshold_LT_32f_I(t, 4, 0.0f), ippStsNoErr);
    ASSERT_EQ(ippsThreshold_GT_32f_I(t, 4, 2.0f), ippStsNoErr);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 0.5f);
    EXPECT_EQ(t[2], 2.0f);
    EXPECT_TRUE(std::isnan(t[3]));

    // Toward zero, saturating at both ends, NaN to 0; ties to even for the nearest mode.
    const float in[6] = {2.9f, -3.0f, 70000.0f, std::numeric_limits<float>::quiet_NaN(), 65534.99f, 2.5f};
    Ipp16u idx[6] = {};
    ASSERT_EQ(ippsConvert_32f16u_Sfs(in, idx, 6, ippRndZero, 0), ippStsNoErr);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 0);
    EXPECT_EQ(idx[2], 65535);
    EXPECT_EQ(idx[3], 0);
    EXPECT_EQ(idx[4], 65534);
    EXPECT_EQ(idx[5], 2);
    ASSERT_EQ(ippsConvert_32f16u_Sfs(in, idx, 6, ippRndNear, 0), ippStsNoErr);
    EXPECT_EQ(idx[0], 3);
    EXPECT_EQ(idx[5], 2);
    ASSERT_EQ(ippsConvert_32f16u_Sfs(in, idx, 6, ippRndFinancial, 1), ippStsNoErr);
    EXPECT_EQ(idx[0], 1); // 1.45 rounds to 1
    EXPECT_EQ(idx[5], 1); // 1.25

    float back[6] = {};
    ASSERT_EQ(ippsConvert_16u32f(idx, back, 6), ippStsNoErr);
    EXPECT_EQ(back[2], 35000.0f);

    // Sub takes the first source from the second, in place over the first.
    float a[2] = {1.0f, 2.0f};
    const float b[2] = {5.0f, 7.5f};
    ASSERT_EQ(ippsSub_32f(a, b, a, 2), ippStsNoErr);
    EXPECT_EQ(a[0], 4.0f);
    EXPECT_EQ(a[1], 5.5f);
    ASSERT_EQ(ippsAdd_32f(a, b, a, 2), ippStsNoErr);
    EXPECT_EQ(a[1], 13.0f);
    EXPECT_EQ(ippsAdd_32f(a, nullptr, a, 2), ippStsNullPtrErr);
    EXPECT_EQ(ippsMulC_32f_I(2.0f, a, 0), ippStsSizeErr);
    EXPECT_EQ(a[1], 13.0f);
}
