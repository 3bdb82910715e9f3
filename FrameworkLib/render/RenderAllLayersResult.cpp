#include "FrameworkLib/render/RenderAllLayersResult.h"

void registerRenderAllLayersResultType()
{
    qRegisterMetaType<RenderAllLayersResultPtr>("RenderAllLayersResultPtr");
}
