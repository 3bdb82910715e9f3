#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Writes the first three samples of every workspace pixel into the image pixel at the
// same image coordinates, over the image bounds. Nothing is written when the workspace
// has no plane, is smaller than the image, does not cover the image bounds, or the
// image lacks three 16-bit samples per pixel.
void WorkspaceWriteBackKernel(const DemosaicWorkspace& workspace, KSImageBuffer& image);
