#pragma once

#include <memory>

class ProgressUpdateSink;
class RenderStage;
struct RenderParameters;

// One piece of a stage's work; run on the global thread pool. Signals failure
// only by throwing.
class RenderStageTask
{
public:
    RenderStageTask(RenderStage* owner, RenderParameters* params) : stage(owner), parameters(params) {}
    virtual void Run() = 0;
    virtual std::shared_ptr<ProgressUpdateSink> ProgressSink() const { return progressSink; }
    virtual void SetProgressSink(std::shared_ptr<ProgressUpdateSink> sink) { progressSink = std::move(sink); }
    virtual ~RenderStageTask() = default;

    RenderStage* stage;
    RenderParameters* parameters;
    std::shared_ptr<ProgressUpdateSink> progressSink;
};
