#pragma once

#include <memory>

#include <QList>

#include "FrameworkLib/color/ColorManager.h"
#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class MediaParams;
class PixelOrganization;
class ProgressAbortDelegate;

// Whole-image conversions, scaling, cropping and reorientation in one call, each
// through a utility pipeline that runs its tiles on the global thread pool. Every
// operation returns a new buffer, or an empty pointer when the render failed, was
// aborted or ran out of memory. An empty progress delegate means "never aborted".

// The rect area of source in another organisation, depth and colour space. maximum is
// the result's full scale, or below 1 to derive it (255 for a jobKind other than 0,
// else the full range of the source's sample size; a float source gives float samples).
// A maximum above 65535 is refused.
std::shared_ptr<KSImageBuffer>
convertImageBuffer(const std::shared_ptr<KSImageBuffer>& source, const IntRect& rect, int jobKind, int maximum,
                   const PixelOrganization& organization,
                   const std::shared_ptr<ColorManager::ColorProfileWrapper>& destinationProfile, int unused,
                   bool cacheTransform);

// sourceRect of source scaled onto outputRect, in a buffer with bounds destinationRect.
// Any of the three may lie anywhere; sourceRect must lie inside the source's bounds and
// destinationRect inside outputRect (empty result otherwise: there would be no pixels).
std::shared_ptr<KSImageBuffer> resizeImageBuffer(const std::shared_ptr<KSImageBuffer>& source,
                                                 const IntRect& sourceRect, const IntRect& outputRect,
                                                 const IntRect& destinationRect, int tileCount,
                                                 const std::shared_ptr<ProgressAbortDelegate>& progress);

// One resize per pair that succeeded; empty for lists of different lengths or an abort.
QList<std::shared_ptr<KSImageBuffer>> resizeImageBuffers(const std::shared_ptr<KSImageBuffer>& source,
                                                         const IntRect& sourceRect, const QList<IntRect>& outputRects,
                                                         const QList<IntRect>& destinationRects, int tileCount,
                                                         const std::shared_ptr<ProgressAbortDelegate>& progress);

// As resizeImageBuffer, with the crop and straighten of params ('CrRt', 'CRtE') when on.
std::shared_ptr<KSImageBuffer> cropRotateResizeImageBuffer(const std::shared_ptr<KSImageBuffer>& source,
                                                           const IntRect& sourceRect, const IntRect& outputRect,
                                                           const IntRect& destinationRect, const MediaParams& params,
                                                           int tileCount,
                                                           const std::shared_ptr<ProgressAbortDelegate>& progress);

// The source turned upright (orientation code 1); rect is the stored area to keep, inside
// the source's bounds. The result keeps the source's top-left corner.
std::shared_ptr<KSImageBuffer> orientImageBuffer(const std::shared_ptr<KSImageBuffer>& source, const IntRect& rect,
                                                 int tileCount, const std::shared_ptr<ProgressAbortDelegate>& progress);

// The preview cache's creative render: measures the basic statistics of the source, then
// renders it through the product pipeline into a new 16-bit ProPhoto buffer.
std::shared_ptr<KSImageBuffer>
renderWithBasicStatistics(const std::shared_ptr<ProgressAbortDelegate>& progress, int tileCount,
                          const MediaParams& params, const IntRect& sourceRect, const IntRect& outputRect, int settingA,
                          int jobKind, const std::shared_ptr<KSImageBuffer>& source,
                          const std::shared_ptr<KSImageBuffer>& auxiliaryImage, const IntRect& destinationRect,
                          ActiveItemRenderCacheInterface& renderCache);

// The edit parameters of the creative render's second pass: the preview display mode cleared
// for job kind 11; for the sharpening views ('PVsa', 'PVsm', 'PVsr') only the layers up to
// the one shown, that one reduced to its detail ('Detl') values, and no 'OvIn'.
MediaParams creativeRenderParameters(const MediaParams& params, int jobKind);
