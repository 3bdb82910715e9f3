#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "GenFilter/filters/BokehKernel.h"
#include "kslib/KSImage.h"
#include "kslib/KSRect.h"

class AbortTester;
class ProgressUpdateSink;

typedef std::vector<std::shared_ptr<SingleChannelImage<float>>> BokehPlanes;

// Half width and half height of the kernel box at full radius and stretch 1 for an angle;
// it bounds every level's kernel at that angle.
std::pair<int, int> bokehKernelMaxExtent(const BokehKernel& kernel, float angle);
// rect grown by the extent on every side, then right and bottom grown to multiples of 16.
IntRect fourierWorkRect(const IntRect& rect, const std::pair<int, int>& extent);

// Blurs every input plane into the output of the same index with the kernel's blur levels
// chosen per pixel by the depth map (1 sharp, 0 full radius), split into angular sectors
// around the centre when the kernel has a zoom stretch; sector kernels turn by their direction
// plus twist. Outputs are overwritten over the bounds of outputs[0] and stay in 0..1. Throws
// RenderAbortException on cancellation and std::bad_alloc when memory runs out.
void convolveBokehLayers(const BokehPlanes& inputs, const BokehPlanes& outputs, BokehKernel& kernel,
                         const SingleChannelImage<float>& depthMap, float centreX, float centreY, float twist,
                         ProgressUpdateSink& progress, AbortTester& abortTester);

// Normalised convolution that keeps in-focus pixels out of the blur: fills W with the focus
// weight (1 to blur, 0 in focus), multiplies the channels by it in place, convolves channels
// and W and divides. The caller blends the sharp pixels back with blendBokehResult.
void convolveBokehWeighted(const BokehPlanes& channels, const BokehPlanes& outputs, BokehKernel& kernel,
                           const SingleChannelImage<float>& depthMap, SingleChannelImage<float>& weight, float twist,
                           float centreX, float centreY, ProgressUpdateSink& progress, AbortTester& abortTester);

// One transform per channel over its whole bounds, one unturned kernel per level, levels blended
// linearly by the depth map. The inputs hold their spectra afterwards. With no levels the
// outputs keep their content.
void convolveBokehUniform(const BokehPlanes& inputs, const BokehPlanes& outputs, BokehKernel& kernel,
                          const SingleChannelImage<float>& depthMap, ProgressUpdateSink& progress,
                          AbortTester& abortTester);

// target = 0, then over map ∩ target a band rising smoothly from lo - soft to lo and falling
// from hi to hi + soft.
void focusBandWeight(const SingleChannelImage<float>& map, SingleChannelImage<float>& target, float lo, float hi,
                     float soft);
// Fills the image outside rect by half-sample mirror reflection of the part inside it.
void mirrorOutsideRect(SingleChannelImage<float>& image, const IntRect& rect);
// output = source + weight x (output - source) over the bounds of outputs[0].
void blendBokehResult(const BokehPlanes& sources, const BokehPlanes& outputs, const SingleChannelImage<float>& weight);
// Moves output towards blurred by g = (map - a) / (b - a), limited above by 1; g < 0 keeps it.
void blendBlurLevel(const SingleChannelImage<float>& blurred, const SingleChannelImage<float>& map,
                    SingleChannelImage<float>& output, float a, float b);
