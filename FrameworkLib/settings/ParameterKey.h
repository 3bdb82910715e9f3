#pragma once

#include <cstdint>

// Edit parameters, groups, filters and display modes are named by four-character
// codes, the first character in the most significant byte. A function instead of
// multi-character literals keeps the value portable and the compiler quiet.
constexpr int paramKey(const char (&code)[5])
{
    return int((std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
               | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3])));
}
