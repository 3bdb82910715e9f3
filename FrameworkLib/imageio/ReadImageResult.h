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

// How the pixels of a successful read were obtained.
namespace ReadImageSuccessInfo {
enum Info : int32_t
{
    EmbeddedPreview = 16,
    Decoded = 17,
    DecodedAsPreview = 18,
};
}

namespace ReadImageFailReason {
enum Reason : int32_t
{
    Unsupported = 32,
    DecodeError = 33,
    ReadError = 34, // the file, the host or memory was not available
    BadDimensions = 35,
};
}

namespace ReadImageFailInfo {
enum Info : int32_t
{
    UnsupportedPixelFormat = 48,
    BadHeader = 49,
    DecodeFailed = 50,
    FileMissing = 51,
    LoadFailed = 53,
    EmptyImage = 54,
    ZeroSize = 55,
    TooLarge = 56,
    SizeMismatch = 57,
    ProbeTooLarge = 58,
    UnsupportedSampleLayout = 59,
    UnsupportedDocument = 60,
    DocumentRefused = 61,
};
}

namespace WriteImageFailReason {
enum Reason : int32_t
{
    FileError = 0, // also the value of a bare failure
    EncodeError = 1,
};
}

namespace WriteImageFailInfo {
enum Info : int32_t
{
    NoDetail = 0,
    WriteFailed = 1,
    EncoderException = 2,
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
// Writers never set a success note; the type differs from the read record by its failure details.
using WriteImageResult = ReturnResult<GenericResultCode::ResultCode, ReadImageSuccessInfo::Info,
                                      WriteImageFailReason::Reason, WriteImageFailInfo::Info>;

// The item validity (MediaItemValidity) that a read result gives an item: 1 for a success,
// else by the failure detail (a missing file, a too large image, an unreadable document...).
int32_t validityForReadResult(const ReadImageResult& result);
