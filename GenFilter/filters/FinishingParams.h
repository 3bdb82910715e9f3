#pragma once

#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/settings/ParameterKey.h"

// The edit parameters of the film-look and finishing routines with their slider ranges and
// defaults; every routine here reads them through EditParams with these ranges.
namespace FinishingParams {

// Switches (bool) and the mode code.
constexpr int FOen = paramKey("FOen"); // focus effects, default on
constexpr int VGen = paramKey("VGen"); // vignette, default on
constexpr int CFen = paramKey("CFen"); // colour filter, default on
constexpr int BScn = paramKey("BScn"); // basic panel, default on
constexpr int FiMO = paramKey("FiMO"); // filter mode
constexpr int kColorFilmMode = paramKey("e4cf");
constexpr int kBlackAndWhiteMode = paramKey("e4bw");

// Film look.
constexpr ParamRange BWpu{paramKey("BWpu"), 0.0, 0.0, 3.0}; // push processing
constexpr ParamRange CFbo{paramKey("CFbo"), 0.0, 0.0, 100.0}; // focus blur opacity
constexpr ParamRange CFsa{paramKey("CFsa"), 0.0, 0.0, 100.0}; // sharpen amount
constexpr ParamRange IRho{paramKey("IRho"), 0.0, 0.0, 100.0}; // halation opacity
constexpr ParamRange EXva{paramKey("EXva"), 0.0, -100.0, 100.0}; // vignette amount
constexpr ParamRange CFfd{paramKey("CFfd"), 0.0, -100.0, 100.0}; // filter density
constexpr ParamRange CFwa{paramKey("CFwa"), 0.0, -100.0, 100.0}; // cooling / warming

// The 28 hue, saturation and luminance keys: eight hue shifts (degrees), the master and the
// three zone saturations, eight family saturations and eight luminances (percent).
constexpr int kHueSatLumKeyCount = 28;
extern const ParamRange kHueSatLumKeys[kHueSatLumKeyCount];

// Clarity.
constexpr ParamRange CFcl{paramKey("CFcl"), 0.0, -100.0, 100.0}; // clarity
constexpr ParamRange CCf1{paramKey("CCf1"), 0.0, 0.0, 200.0}; // radius at amount 0
constexpr ParamRange CCf2{paramKey("CCf2"), 50.0, 0.0, 200.0}; // radius at amount 100
constexpr ParamRange CCf3{paramKey("CCf3"), 0.2, 0.0, 1.0}; // range sigma at amount 0
constexpr ParamRange CCf4{paramKey("CCf4"), 1.0, 0.0, 1.0}; // range sigma at amount 100
constexpr ParamRange CCf6{paramKey("CCf6"), 100.0, 0.0, 200.0}; // strength scale
constexpr ParamRange CCeh{paramKey("CCeh"), 1.5, 1.0, 2.0}; // extra highlights

} // namespace FinishingParams
