#include "GenFilter/filters/FinishingParams.h"

namespace FinishingParams {

const ParamRange kHueSatLumKeys[kHueSatLumKeyCount] = {
    {paramKey("CHSr"), 0, -180, 180}, {paramKey("CHSo"), 0, -180, 180}, {paramKey("CHSy"), 0, -180, 180},
    {paramKey("CHSg"), 0, -180, 180}, {paramKey("CHSc"), 0, -180, 180}, {paramKey("CHSb"), 0, -180, 180},
    {paramKey("CHSp"), 0, -180, 180}, {paramKey("CHSm"), 0, -180, 180}, {paramKey("CFsb"), 0, -100, 100},
    {paramKey("CSsh"), 0, -100, 100}, {paramKey("CSmi"), 0, -100, 100}, {paramKey("CShi"), 0, -100, 100},
    {paramKey("CSbr"), 0, -100, 100}, {paramKey("CSbo"), 0, -100, 100}, {paramKey("CSby"), 0, -100, 100},
    {paramKey("CSbg"), 0, -100, 100}, {paramKey("CSbc"), 0, -100, 100}, {paramKey("CSbb"), 0, -100, 100},
    {paramKey("CSbp"), 0, -100, 100}, {paramKey("CSbm"), 0, -100, 100}, {paramKey("CLur"), 0, -100, 100},
    {paramKey("CLuo"), 0, -100, 100}, {paramKey("CLuy"), 0, -100, 100}, {paramKey("CLug"), 0, -100, 100},
    {paramKey("CLuc"), 0, -100, 100}, {paramKey("CLub"), 0, -100, 100}, {paramKey("CLup"), 0, -100, 100},
    {paramKey("CLum"), 0, -100, 100},
};

} // namespace FinishingParams
