#pragma once

// The two image operations of the operation set: colour correction (a signature whose
// processing does nothing) and a cube-file table applied in place with an intensity.

#include <cstdint>
#include <memory>

#include "FrameworkLib/color/CubeLUT.h"
#include "Rendering/Halide/RenderOps/HalideRenderOps.h"

class ColorLutTransform;

class HalideColorCorrectionOp : public HalideRenderOp
{
public:
    HalideColorCorrectionOp() : HalideRenderOp(kRenderOpColorCorrection) {}
    std::shared_ptr<IRenderOp> clone() const override;
    void process() override {}
};

// Inputs: 0 the float image (transformed in place), 1 the CubeLUTPtr, 2 the intensity (float;
// 0 keeps the source, 1 gives the table, above 1 extrapolates), 3 the interpolation of 3-D
// tables (non-zero tetrahedral). Output 0: the same image. The table only ever comes as a
// parsed CubeLUT; the operation never reads files.
class HalideLUTWithIntensityOp : public HalideRenderOp
{
public:
    HalideLUTWithIntensityOp() : HalideRenderOp(kRenderOpLUTWithIntensity) {}
    std::shared_ptr<IRenderOp> clone() const override;
    void process() override;
};

// The filled transform for a table and its settings. The tile tasks of one render ask for the
// same table with the same settings, so they share one read-only copy rather than each copying
// a table of up to 256^3 entries; the most recent few stay prepared. Empty when the transform
// refuses the table. std::bad_alloc when the copy cannot be had.
std::shared_ptr<const ColorLutTransform> preparedLutTransform(const CubeLUTPtr& cube, float opacity, int tetrahedral);
// How many times a table was copied into a transform (for checking the sharing).
uint64_t preparedLutTransformLoads();
