#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/LumaChromaFilters.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "kslib/KSRect.h"

// Called by long kernels between their stages; what it does (report progress, stop the
// work by throwing) is up to the caller.
class KernelCheckHook
{
public:
    virtual ~KernelCheckHook();
    virtual void check() = 0;
};

// Per-pixel weight W in [0, 1] of the row-carrier chroma estimate H against the
// column-carrier one V, from local variances of the estimates and second-difference
// energies of the mosaic M. False, W untouched, when its scratch planes cannot be had.
bool ChromaWeightsByVariance(const FloatPlane& M, const FloatPlane& H, const FloatPlane& V, int width, int height,
                             FloatPlane& W);
// The same over plain arrays, calling hook->check() after its allocation and its steps.
bool ChromaWeightsByVarianceHooked(const float* M, const float* H, const float* V, int width, int height, float* W,
                                   KernelCheckHook* hook);
// W from the box-averaged row and column energy-filter responses; scratchA and scratchB
// are overwritten.
void ChromaWeightsByEnergy(const FloatPlane& M, int width, int height, const float* energyFilter, FloatPlane& scratchA,
                           FloatPlane& scratchB, FloatPlane& W);
// The (L, C1, C2) triples of every pixel for weight 1 (first) and 0 (second), times 6400,
// three int32 per pixel; block gives the absolute origin and size.
void BuildDirectionalCandidates(const FloatPlane& M, const FloatPlane& C1, const FloatPlane& H, const FloatPlane& V,
                                const CfaPattern& pattern, const IntRect& block, std::vector<int32_t>& first,
                                std::vector<int32_t>& second);
// W = 1 where the first candidate is more homogeneous, 0 where the second is, 0.5 on ties.
void ChromaWeightsByHomogeneity(const std::vector<int32_t>& first, const std::vector<int32_t>& second, int width,
                                int height, FloatPlane& W);
