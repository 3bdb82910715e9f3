#pragma once

#include <cstdint>

// Four image primitives of a vendor performance library that Debian does not ship, as plain
// loops the compiler vectorises, under the names and with the argument conventions their
// callers use: steps are in bytes, a region is width x height samples of one channel.
// Each checks its pointers, region and steps and touches nothing when they are wrong.

typedef float Ipp32f;
typedef double Ipp64f;
typedef std::uint8_t Ipp8u;
typedef std::uint16_t Ipp16u;
typedef std::int32_t Ipp32s;

typedef int IppStatus;
constexpr IppStatus ippStsNoErr = 0;
constexpr IppStatus ippStsSizeErr = -6;
constexpr IppStatus ippStsNullPtrErr = -8;
constexpr IppStatus ippStsStepErr = -14;

struct IppiSize
{
    int width;
    int height;
};

enum IppHintAlgorithm
{
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2
};

// In place: values below thresholdLT become valueLT, values above thresholdGT become valueGT.
// A NaN compares as neither and passes unchanged.
IppStatus ippiThreshold_LTValGTVal_32f_C1IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roiSize, Ipp32f thresholdLT,
                                            Ipp32f valueLT, Ipp32f thresholdGT, Ipp32f valueGT);

// pDst[i] = powf(pSrc[i], value) for len samples; source and destination may be the same.
IppStatus ippsPowx_32f_A11(const Ipp32f* pSrc, Ipp32f value, Ipp32f* pDst, Ipp32s len);

// pDst = floor(pSrc * mVal + aVal + 0.5) (in double), saturated to the destination's range;
// a NaN gives 0. The hint is accepted; every hint gives these results.
IppStatus ippiScaleC_32f8u_C1R(const Ipp32f* pSrc, int srcStep, Ipp64f mVal, Ipp64f aVal, Ipp8u* pDst, int dstStep,
                               IppiSize roiSize, IppHintAlgorithm hint);
IppStatus ippiScaleC_32f16u_C1R(const Ipp32f* pSrc, int srcStep, Ipp64f mVal, Ipp64f aVal, Ipp16u* pDst, int dstStep,
                                IppiSize roiSize, IppHintAlgorithm hint);
