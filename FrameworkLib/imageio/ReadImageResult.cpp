#include "FrameworkLib/imageio/ReadImageResult.h"

int32_t validityForReadResult(const ReadImageResult& result)
{
    // Numbers of MediaItemValidity, which lives above this library.
    if (result.Succeeded())
        return 1;
    switch (result.failInfo) {
    case ReadImageFailInfo::UnsupportedPixelFormat: return 6;
    case ReadImageFailInfo::FileMissing: return 5;
    case ReadImageFailInfo::TooLarge: return 7;
    case ReadImageFailInfo::UnsupportedDocument: return 11;
    case ReadImageFailInfo::DocumentRefused: return 12;
    default: return 4;
    }
}
