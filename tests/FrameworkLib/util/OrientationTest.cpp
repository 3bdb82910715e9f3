#include <gtest/gtest.h>

#include "FrameworkLib/util/Orientation.h"

TEST(Orientation, TurnsAndMirrors)
{
    const int right[9] = {6, 6, 5, 8, 7, 4, 3, 2, 1};
    const int left[9] = {8, 8, 7, 6, 5, 2, 1, 4, 3};
    for (int o = 0; o <= 8; ++o) {
        EXPECT_EQ(orientationAfterRightTurn(o), right[o]);
        EXPECT_EQ(orientationAfterLeftTurn(o), left[o]);
        if (o >= 1) {
            EXPECT_EQ(orientationAfterLeftTurn(orientationAfterRightTurn(o)), o);
        }
    }
    EXPECT_EQ(orientationAfterRightTurn(9), 0);
    EXPECT_EQ(orientationAfterLeftTurn(-1), 0);

    struct Case
    {
        int u, c;
        bool h, v;
    };
    const Case cases[] = {{1, 2, true, false},  {1, 4, false, true},  {5, 8, true, false}, {8, 7, false, true},
                          {1, 3, false, false}, {1, 6, false, false}, {0, 2, false, false}};
    for (const Case& k : cases) {
        bool h = false, v = false;
        mirrorRelationOfOrientations(k.u, k.c, h, v);
        EXPECT_EQ(h, k.h) << k.u << "->" << k.c;
        EXPECT_EQ(v, k.v) << k.u << "->" << k.c;
    }
}

#include "FrameworkLib/mediaitems/ReorientHooks.h"

TEST(Orientation, FlagsForAChangeOfOrientation)
{
    struct Case
    {
        int u, c;
        bool result, right, left, h, v;
    };
    const Case cases[] = {
        {1, 6, true, true, false, false, false},   {1, 8, true, false, true, false, false},
        {1, 2, true, false, false, true, false},   {1, 4, true, false, false, false, true},
        {1, 3, false, false, false, false, false}, {1, 1, false, false, false, false, false},
        {0, 6, true, true, false, false, false},   {0, 1, false, false, false, false, false},
        {6, 3, true, true, false, false, false},   {1, 5, false, false, false, false, false},
    };
    for (const Case& k : cases) {
        ReorientFlags f;
        f.flipVertical = true; // cleared by the call
        EXPECT_EQ(reorientFlagsForChange(k.u, k.c, f), k.result) << k.u << "->" << k.c;
        EXPECT_EQ(f.rotateRight, k.right) << k.u << "->" << k.c;
        EXPECT_EQ(f.rotateLeft, k.left) << k.u << "->" << k.c;
        EXPECT_EQ(f.flipHorizontal, k.h) << k.u << "->" << k.c;
        EXPECT_EQ(f.flipVertical, k.v) << k.u << "->" << k.c;
    }
}
