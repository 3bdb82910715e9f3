// The demosaic workspace, its write-back and the neighbourhood patterns.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "GenFilter/filters/NeighbourhoodPattern.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "GenFilter/filters/WorkspaceWriteBack.h"
#include "MosaicFixtures.h"

using mosaic::at;

TEST(MosaicContext, BuildsFromAnImageAtItsAbsoluteOrigin)
{
    auto image = mosaic::rgb16(IntRect(3, 1, 7, 4));
    at(*image, 3, 1)[0] = 11;
    at(*image, 3, 1)[2] = 13;
    DemosaicWorkspace w;
    buildDemosaicWorkspace(w, *image, {{0, 1}, {3, 2}});
    ASSERT_EQ(w.failed, 0);
    ASSERT_TRUE(w.pixels3);
    EXPECT_FALSE(w.pixels4);
    EXPECT_EQ(w.rect, image->bounds);
    EXPECT_EQ(w.width, 4);
    EXPECT_EQ(w.height, 3);
    EXPECT_EQ(w.pattern, (std::vector<std::vector<int>>{{2, 1}, {1, 0}})); // starts with given[1][1]
    EXPECT_EQ(w.pixels3[0], 11);
    EXPECT_EQ(w.pixels3[2], 13);
    ASSERT_EQ(w.labTable.size(), 65536u);

    auto grey = mosaic::rgb16(IntRect(0, 0, 2, 2), 1);
    at(*grey, 1, 0)[0] = 500;
    DemosaicWorkspace six;
    buildDemosaicWorkspace(six, *grey, CfaPattern(6, std::vector<int32_t>(6, 1)));
    ASSERT_TRUE(six.pixels4);
    EXPECT_EQ(std::vector<int>(six.pixels4.get() + 4, six.pixels4.get() + 8), (std::vector<int>{500, 500, 500, 0}));
}

TEST(MosaicContext, LabOfWhiteAndBlack)
{
    DemosaicWorkspace w;
    buildDemosaicWorkspace(w, *mosaic::rgb16(IntRect(0, 0, 1, 1)), mosaic::rggb());
    const uint16_t white[3] = {65535, 65535, 65535}, black[3] = {0, 0, 0};
    int16_t lab[3];
    demosaicCielab(w, white, lab);
    EXPECT_NEAR(lab[0], 6400, 1);
    EXPECT_NEAR(lab[1], 0, 40);
    EXPECT_NEAR(lab[2], 0, 40);
    demosaicCielab(w, black, lab);
    EXPECT_EQ(lab[0], 0);
}

TEST(WorkspaceWriteBack, WritesTheWorkspaceOrNothing)
{
    auto image = mosaic::rgb16(IntRect(2, 2, 6, 5));
    DemosaicWorkspace w;
    buildDemosaicWorkspace(w, *image, mosaic::rggb());
    for (int i = 0; i < w.width * w.height * 3; ++i)
        w.pixels3[size_t(i)] = uint16_t(i);
    WorkspaceWriteBackKernel(w, *image);
    EXPECT_EQ(at(*image, 2, 2)[0], 0);
    EXPECT_EQ(at(*image, 5, 4)[2], 4 * 3 * 3 - 1); // the border too

    auto wider = mosaic::rgb16(IntRect(2, 2, 7, 5)); // one pixel wider than the workspace
    WorkspaceWriteBackKernel(w, *wider);
    EXPECT_EQ(at(*wider, 3, 2)[0], 0);

    DemosaicWorkspace six;
    buildDemosaicWorkspace(six, *image, CfaPattern(6, std::vector<int32_t>(6, 1)));
    for (int i = 0; i < six.width * six.height * 4; ++i)
        six.pixels4[size_t(i)] = uint16_t(i % 4 == 3 ? 999 : i);
    auto target = mosaic::rgb16(image->bounds);
    WorkspaceWriteBackKernel(six, *target);
    EXPECT_EQ(at(*target, 3, 2)[0], 4);
    EXPECT_EQ(at(*target, 3, 2)[2], 6);
}

TEST(NeighbourhoodPattern, Shapes)
{
    using Points = std::vector<std::pair<int, int>>;
    const auto points = [](const NeighbourhoodPattern& p) {
        Points out;
        for (int i = 0; i < p.count; ++i)
            out.emplace_back(p.entries[size_t(i)].dx, p.entries[size_t(i)].dy);
        return out;
    };
    NeighbourhoodPattern grid(100, 3, 2, 0); // R = 2, k = 1
    EXPECT_EQ(points(grid), (Points{{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {0, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}}));
    EXPECT_EQ(grid.entries[0].offset, -202);
    NeighbourhoodPattern rings(100, 3, 2, 2);
    EXPECT_EQ(points(rings), (Points{{0, 0}, {-2, -2}, {-2, 0}, {-2, 2}, {0, 2}, {2, 2}, {2, 0}, {2, -2}, {0, -2}}));
    EXPECT_EQ(NeighbourhoodPattern(100, 3, 1, 4).count, 0);
    NeighbourhoodPattern cross(10, 2, 1, 5);
    EXPECT_EQ(points(cross), (Points{{0, 0}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}}));
    NeighbourhoodPattern diagonals(10, 1, 1, 6);
    EXPECT_EQ(points(diagonals), (Points{{0, 0}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}}));

    NeighbourhoodPattern window;
    buildSquareWindow(window, 50, 2, 1, 1);
    ASSERT_EQ(window.count, 25);
    EXPECT_EQ(points(window)[0], std::make_pair(0, 0));
    EXPECT_EQ(points(window)[1], std::make_pair(-2, -2));

    // The shuffled order is fixed, keeps the centre first and is a permutation.
    NeighbourhoodPattern a(50, 3, 1, 3), b(50, 3, 1, 3), square(50, 3, 1, 1);
    EXPECT_EQ(points(a), points(b));
    EXPECT_NE(points(a), points(square));
    EXPECT_EQ(points(a)[0], std::make_pair(0, 0));
    Points sa = points(a), ss = points(square);
    std::sort(sa.begin(), sa.end());
    std::sort(ss.begin(), ss.end());
    EXPECT_EQ(sa, ss);
}
