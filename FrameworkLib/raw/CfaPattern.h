#pragma once

#include <cstdint>
#include <vector>

// The colours of a raw mosaic: n rows of n codes (0 red, 1 green, 2 blue, 3 a second green,
// 4 no colour); the colour at image (x, y) is [y mod n][x mod n].
typedef std::vector<std::vector<int32_t>> CfaPattern;
