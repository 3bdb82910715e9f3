#pragma once

#include <memory>

class LensfunCorrector;

// The set-up record of one lens correction run. This form carries the corrector that
// profile and manual corrections go through; a run without one fails rather than hand
// out an image it did not write.
struct LensCorrection
{
    std::shared_ptr<LensfunCorrector> corrector;
};
