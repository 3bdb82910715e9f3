#pragma once

#include <cstdint>

namespace GenericResultCode {
enum ResultCode : int32_t
{
    Success = 0,
    SuccessWithInfo = 1,
    Failure = 2,
    Aborted = 3,
};
}

// The result record of an image read or write: a code and three details (how the pixels were
// obtained, why it failed, and more about the failure). All zero when made; an operation sets
// Failure first and changes the fields as it goes.
template <typename Code, typename SuccessInfo, typename FailReason, typename FailInfo> class ReturnResult
{
public:
    int32_t code = 0;
    int32_t successInfo = 0; // detail A
    int32_t failReason = 0; // detail B
    int32_t failInfo = 0; // detail C

    virtual ~ReturnResult() = default;
    virtual bool Succeeded() const { return code < 2; }
};

using ReadImageResult = ReturnResult<GenericResultCode::ResultCode, int32_t, int32_t, int32_t>;
