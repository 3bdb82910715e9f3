#pragma once

#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;
class MediaParams;
class ProgressUpdateSink;
struct EdgeAwareFilterParams;

// Clarity of the basic panel: local contrast in the midtones by the edge-aware filter, with a
// strength and a spatial radius from the clarity slider and its tuning keys.

// The size factor of the detail code: 7000 / max(width, height) of the full-resolution image
// x max(1, render scale); 1 for an empty rect.
float detailSizeFactor(const IntRect& fullImage, float renderScale);

// The amount, -100..100: 'CFcl' with an offset of 5 for raw sources (slider 0 gives 5).
float clarityAmount(const MediaParams& params, bool raw);
// The spatial radius in pixels, at least 2: |amount| between 'CCf1' and 'CCf2', shrunk by the
// size factor when that is above 1.
float clarityRadius(const MediaParams& params, bool raw, float sizeFactor);

// The filter strength for a slider travel (argument) and the 'CCf6' scale: negative travel
// reaches half the strength of the same positive travel.
float clarityStrength(float argument, float scale);

// The filter in detail mode with range sigma and strength from the argument (slider travel)
// and the record's tuning; below 0.01 the source is only copied. Returns the filter's answer
// (false for an empty source or when its memory ran out); true after the plain copy.
bool applyClarityCurve(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& destination, int mode,
                       int argument, float strength, float radius, double low, double high);

// One tile: copies the source over workRect into a float image, runs the clarity curve and
// writes the result, limited to 0..1, into the destination within workRect. With 'BScn' off
// or an amount of 0 the destination is not written and progress goes to 1. Throws
// RenderAbortException on abort and std::bad_alloc when its memory runs out (the tile is then
// not written).
void clarityTile(const MediaParams& params, float sizeFactor, AbortTester* abortTester, ProgressUpdateSink& progress,
                 const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& workRect, bool raw);
