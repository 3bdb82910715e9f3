#include "FrameworkLib/util/Orientation.h"

int orientationAfterRightTurn(int orientation)
{
    static const int table[9] = {6, 6, 5, 8, 7, 4, 3, 2, 1};
    return orientation >= 0 && orientation <= 8 ? table[orientation] : 0;
}

int orientationAfterLeftTurn(int orientation)
{
    static const int table[9] = {8, 8, 7, 6, 5, 2, 1, 4, 3};
    return orientation >= 0 && orientation <= 8 ? table[orientation] : 0;
}

void mirrorRelationOfOrientations(int u, int c, bool& horizontal, bool& vertical)
{
    // For each u 1..8: the code of its horizontal mirror, then of its vertical mirror.
    static const int mirrors[9][2] = {{0, 0}, {2, 4}, {1, 3}, {4, 2}, {3, 1}, {8, 6}, {7, 5}, {6, 8}, {5, 7}};
    if (u < 1 || u > 8)
        return;
    if (c == mirrors[u][0])
        horizontal = true;
    if (c == mirrors[u][1])
        vertical = true;
}
