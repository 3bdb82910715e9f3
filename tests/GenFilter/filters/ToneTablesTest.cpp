#include <gtest/gtest.h>

#include <cmath>

#include "GenFilter/filters/ToneGainKernels.h"
#include "GenFilter/filters/ToneTables.h"

TEST(ToneTables, DefaultAndInverseTables)
{
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    ASSERT_TRUE(forward && inverse);
    ASSERT_EQ(forward->size(), 65536u);
    ASSERT_EQ(inverse->size(), 65536u);
    const std::vector<int>& f = *forward;
    const std::vector<int>& v = *inverse;
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[65535], 65535);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[65535], 65535);
    for (int i = 1; i < 65535; i += 1111)
        EXPECT_EQ(f[size_t(i)], int(std::floor(65535.0f * linearToneEncoding(float(i) / 65535.0f)))) << i;
    EXPECT_EQ(f[11796], int(std::floor(65535.0f * linearToneEncoding(11796.0f / 65535.0f))));
    for (int i = 1; i < 65536; ++i) {
        ASSERT_GE(f[size_t(i)], f[size_t(i - 1)]) << i;
        ASSERT_GE(v[size_t(i)], v[size_t(i - 1)]) << i;
    }
    // Encoding the inverse's code gives back the code it was found for, within the table's rounding.
    for (int i = 100; i < 65535; i += 257)
        EXPECT_NEAR(65535.0 * linearToneEncoding(float(v[size_t(i)]) / 65535.0f), i, 2.0) << i;

    std::shared_ptr<const std::vector<int>> again, againInverse;
    buildToneTables(again, againInverse);
    EXPECT_EQ(again.get(), forward.get());
    EXPECT_EQ(againInverse.get(), inverse.get());
}
