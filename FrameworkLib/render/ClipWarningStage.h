#pragma once

#include "FrameworkLib/render/RenderStage.h"

// Marks clipped shadows and highlights of the float working image in the
// clip display modes ('PVob', 'PVow', 'PVbo', 'PVsb', 'PVsw').
class ClipWarningStage : public RenderStage
{
public:
    ClipWarningStage(RenderPipeline* owner, int modeKey, float blackThreshold, float whiteThreshold);
    ~ClipWarningStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;

    int mode;
    float blackThreshold;
    float whiteThreshold;
};
