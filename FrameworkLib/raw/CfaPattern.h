#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The colours of a raw mosaic: n rows of n codes (0 red, 1 green, 2 blue, 3 a second green,
// 4 no colour); the colour at image (x, y) is [y mod n][x mod n].
typedef std::vector<std::vector<int32_t>> CfaPattern;

// The colour at image (x, y), negative coordinates included; the pattern must not be empty.
inline int cfaColourAt(const CfaPattern& pattern, int x, int y)
{
    const int n = int(pattern.size());
    const int row = y % n;
    const int column = x % n;
    return pattern[std::size_t(row < 0 ? row + n : row)][std::size_t(column < 0 ? column + n : column)];
}

// Whether the pattern is a non-empty square: every row holds at least as many codes as there are rows.
inline bool isSquareCfa(const CfaPattern& pattern)
{
    for (const auto& row : pattern)
        if (row.size() < pattern.size())
            return false;
    return !pattern.empty();
}
