#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

const char* DngException::what() const noexcept
{
    switch (code_) {
    case kDngErrorProgram: return "DNG error: program error";
    case kDngErrorBadFormat: return "DNG error: bad format";
    case kDngErrorMatrixMath: return "DNG error: matrix math";
    default: return "DNG error";
    }
}

void throwDngError(int32_t code)
{
    throw DngException(code);
}

} // namespace dng
} // namespace platform
