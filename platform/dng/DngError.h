#pragma once

#include <cstdint>
#include <exception>

namespace platform {
namespace dng {

// The error codes the DNG layer reports; callers compare the numbers, so they are fixed.
enum DngErrorCode : int32_t
{
    kDngErrorProgram = 100000, // a call the layer cannot honour (bad arguments, bad state)
    kDngErrorBadFormat = 100006, // data that cannot describe a valid image or profile
    kDngErrorMatrixMath = 100007, // a singular or ill-shaped matrix
};

// Thrown by every failing operation of the layer, never a NaN in its place.
class DngException : public std::exception
{
public:
    explicit DngException(int32_t code) : code_(code) {}
    int32_t code() const { return code_; }
    const char* what() const noexcept override;

private:
    int32_t code_;
};

[[noreturn]] void throwDngError(int32_t code);

} // namespace dng
} // namespace platform
