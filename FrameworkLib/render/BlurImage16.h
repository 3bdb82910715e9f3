#pragma once

#include "kslib/KSRect.h"

class KSImageBuffer;
class ProgressAbortDelegate;
class ProgressUpdateSink;

// Gaussian blur of every channel of a 16-bit image in place, over rect, through
// MultiScaleGaussianBlur (border mode `mode`); results are rounded to the nearest integer.
// Nothing happens when both sigmas are below 0.01. Progress goes to sink between progressFrom
// and progressTo; an abort request ends the blur with RenderAbortException; out of memory
// throws std::bad_alloc.
void blurImage16(KSImageBuffer& image, const IntRect& rect, int mode, ProgressAbortDelegate* abort,
                 ProgressUpdateSink* sink, float sigmaX, float sigmaY, double progressFrom, double progressTo);
