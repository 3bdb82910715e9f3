#include "platform/ipp/IppPrimitives.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace {

bool regionOk(IppiSize r)
{
    return r.width > 0 && r.height > 0;
}

// Row r of a region whose rows are step bytes apart; 64-bit so tall regions cannot overflow.
template <typename T> T* rowAt(T* base, int step, int r)
{
    using Byte = typename std::conditional<std::is_const<T>::value, const unsigned char, unsigned char>::type;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + std::ptrdiff_t(step) * r);
}

template <typename D>
IppStatus scaleC(const Ipp32f* src, int srcStep, Ipp64f mVal, Ipp64f aVal, D* dst, int dstStep, IppiSize roi,
                 double top)
{
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (!regionOk(roi))
        return ippStsSizeErr;
    if (srcStep < roi.width * int(sizeof(Ipp32f)) || dstStep < roi.width * int(sizeof(D)))
        return ippStsStepErr;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp32f* s = rowAt(src, srcStep, y);
        D* d = rowAt(dst, dstStep, y);
        for (int x = 0; x < roi.width; ++x) {
            double v = std::floor(double(s[x]) * mVal + aVal + 0.5);
            // Limited in double before the conversion; NaN fails both tests and becomes 0.
            v = v > 0.0 ? (v < top ? v : top) : 0.0;
            d[x] = D(v);
        }
    }
    return ippStsNoErr;
}

} // namespace

IppStatus ippiThreshold_LTValGTVal_32f_C1IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roiSize, Ipp32f thresholdLT,
                                            Ipp32f valueLT, Ipp32f thresholdGT, Ipp32f valueGT)
{
    if (!pSrcDst)
        return ippStsNullPtrErr;
    if (!regionOk(roiSize))
        return ippStsSizeErr;
    if (srcDstStep < roiSize.width * int(sizeof(Ipp32f)))
        return ippStsStepErr;
    for (int y = 0; y < roiSize.height; ++y) {
        Ipp32f* p = rowAt(pSrcDst, srcDstStep, y);
        for (int x = 0; x < roiSize.width; ++x) {
            const Ipp32f v = p[x];
            p[x] = v < thresholdLT ? valueLT : (v > thresholdGT ? valueGT : v);
        }
    }
    return ippStsNoErr;
}

IppStatus ippsPowx_32f_A11(const Ipp32f* pSrc, Ipp32f value, Ipp32f* pDst, Ipp32s len)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (len <= 0)
        return ippStsSizeErr;
    for (Ipp32s i = 0; i < len; ++i)
        pDst[i] = powf(pSrc[i], value);
    return ippStsNoErr;
}

IppStatus ippiScaleC_32f8u_C1R(const Ipp32f* pSrc, int srcStep, Ipp64f mVal, Ipp64f aVal, Ipp8u* pDst, int dstStep,
                               IppiSize roiSize, IppHintAlgorithm)
{
    return scaleC(pSrc, srcStep, mVal, aVal, pDst, dstStep, roiSize, 255.0);
}

IppStatus ippiScaleC_32f16u_C1R(const Ipp32f* pSrc, int srcStep, Ipp64f mVal, Ipp64f aVal, Ipp16u* pDst, int dstStep,
                                IppiSize roiSize, IppHintAlgorithm)
{
    return scaleC(pSrc, srcStep, mVal, aVal, pDst, dstStep, roiSize, 65535.0);
}

namespace {

IppStatus rowArgs(const void* a, const void* b, int len)
{
    if (!a || !b)
        return ippStsNullPtrErr;
    return len > 0 ? ippStsNoErr : ippStsSizeErr;
}

} // namespace

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len)
{
    if (const IppStatus st = rowArgs(pSrcDst, pSrcDst, len))
        return st;
    for (int i = 0; i < len; ++i)
        pSrcDst[i] *= val;
    return ippStsNoErr;
}

IppStatus ippsAddC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len)
{
    if (const IppStatus st = rowArgs(pSrcDst, pSrcDst, len))
        return st;
    for (int i = 0; i < len; ++i)
        pSrcDst[i] += val;
    return ippStsNoErr;
}

IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level)
{
    if (const IppStatus st = rowArgs(pSrcDst, pSrcDst, len))
        return st;
    for (int i = 0; i < len; ++i)
        pSrcDst[i] = pSrcDst[i] < level ? level : pSrcDst[i];
    return ippStsNoErr;
}

IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level)
{
    if (const IppStatus st = rowArgs(pSrcDst, pSrcDst, len))
        return st;
    for (int i = 0; i < len; ++i)
        pSrcDst[i] = pSrcDst[i] > level ? level : pSrcDst[i];
    return ippStsNoErr;
}

IppStatus ippsConvert_32f16u_Sfs(const Ipp32f* pSrc, Ipp16u* pDst, int len, IppRoundMode rndMode, int scaleFactor)
{
    if (const IppStatus st = rowArgs(pSrc, pDst, len))
        return st;
    const double scale = std::ldexp(1.0, -scaleFactor);
    for (int i = 0; i < len; ++i) {
        double v = double(pSrc[i]) * scale;
        if (rndMode == ippRndZero)
            v = std::trunc(v);
        else if (rndMode == ippRndFinancial)
            v = std::round(v);
        else
            v = std::nearbyint(v);
        // Saturated in double before the conversion; NaN fails both tests and becomes 0.
        pDst[i] = Ipp16u(v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0);
    }
    return ippStsNoErr;
}

IppStatus ippsConvert_16u32f(const Ipp16u* pSrc, Ipp32f* pDst, int len)
{
    if (const IppStatus st = rowArgs(pSrc, pDst, len))
        return st;
    for (int i = 0; i < len; ++i)
        pDst[i] = Ipp32f(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    if (const IppStatus st = rowArgs(pSrc1, pSrc2, len))
        return st;
    if (!pDst)
        return ippStsNullPtrErr;
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc2[i] - pSrc1[i];
    return ippStsNoErr;
}

IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)
{
    if (const IppStatus st = rowArgs(pSrc1, pSrc2, len))
        return st;
    if (!pDst)
        return ippStsNullPtrErr;
    for (int i = 0; i < len; ++i)
        pDst[i] = pSrc1[i] + pSrc2[i];
    return ippStsNoErr;
}
