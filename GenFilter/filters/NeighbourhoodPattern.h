#pragma once

#include <vector>

// Neighbour offsets around a pixel of a plane stride samples wide, in one of several
// shapes, with one weight slot per entry for the users to fill.
struct NeighbourhoodPattern
{
    struct Entry
    {
        int dx;
        int dy;
        int offset; // stride x dy + dx
    };

    int stride = 0;
    int radiusX = 1;
    int radiusY = 1;
    int step = 1;
    int kind = 0;
    int pointsPerLine = 0;
    int count = 0;
    int capacity = 0;
    std::vector<Entry> entries;
    std::vector<float> weights;

    NeighbourhoodPattern() = default;
    // kind with equal radii: 0 square grid row by row, 1 centre first then the grid,
    // 2 centre then rings, 3 centre then the grid in a fixed shuffled order, 5 cross,
    // 6 the two diagonals; any other kind gives no entries.
    NeighbourhoodPattern(int stride, int radius, int step, int kind);

    // Refills entries from the fields and returns count.
    int build();
};

// The names the raw tile kernels know these helpers by.
inline int buildNeighbourhoodOffsets(NeighbourhoodPattern& pattern)
{
    return pattern.build();
}
inline void buildSquareWindow(NeighbourhoodPattern& window, int width, int radius, int step, int mode)
{
    window = NeighbourhoodPattern(width, radius, step, mode);
}
