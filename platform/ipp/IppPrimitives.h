#pragma once

#include <cstdint>

// Image and row primitives of a vendor performance library that Debian does not ship, as plain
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

enum IppRoundMode
{
    ippRndZero = 0,
    ippRndNear = 1,
    ippRndFinancial = 2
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

// Whole-row primitives on len samples; each checks its pointers and length (len > 0) and
// touches nothing when they are wrong. In-place forms read and write pSrcDst.

// pSrcDst[i] *= val, pSrcDst[i] += val.
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);

// Values below level (LT) or above level (GT) become level; a NaN compares as neither and
// passes unchanged.
IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);
IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);

// pDst[i] = pSrc[i] * 2^-scaleFactor rounded by rndMode (toward zero, to nearest with ties to
// even, or to nearest with ties away from zero), saturated to 0..65535; a NaN gives 0.
IppStatus ippsConvert_32f16u_Sfs(const Ipp32f* pSrc, Ipp16u* pDst, int len, IppRoundMode rndMode, int scaleFactor);
IppStatus ippsConvert_16u32f(const Ipp16u* pSrc, Ipp32f* pDst, int len);

// pDst[i] = pSrc2[i] - pSrc1[i] (the second minus the first) and pDst[i] = pSrc1[i] + pSrc2[i];
// the destination may be either source.
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
