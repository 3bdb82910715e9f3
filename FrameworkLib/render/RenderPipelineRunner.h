#pragma once

#include <memory>
#include <utility>

#include <QString>

#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

class RenderContext;
class RenderPipeline;

// Renders one request through one pipeline, block by block and stage by stage,
// on the calling thread (tiles run on the global pool). Never throws: failures
// come back as -1, -108, or 1 when aborted.
KSResult RunSinglePipeline(RenderContext& context, std::shared_ptr<RenderPipeline>& pipeline);

// Horizontal and vertical scale from source to output; the quarter turns 6 and 8
// compare the output's height with the source's width and vice versa.
std::pair<double, double> orientedScale(const IntRect& source, const IntRect& output, int orientation);
IntRect scaleRectRounded(const IntRect& rect, double sx, double sy);

// The "Profile RenderStage" switch of the "FilterDialog" shared settings. Every render
// reads it from the store on the thread that runs the render (each read opens its
// own settings object, which any thread may do), so a change reaches renders on
// worker threads as well. The setter writes the store.
bool renderStageProfilingEnabled();
void setRenderStageProfilingEnabled(bool on);

// One line of the per-stage timing log.
QString renderStageTimingLine(int layer, int stageIndex, const QString& name, const QString& cacheColumn,
                              qint64 milliseconds, int blockIndex, const IntRect& block);
