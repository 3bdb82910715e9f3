#include "GenFilter/filters/WorkspaceWriteBack.h"

#include "GenFilter/filters/RawKernelSupport.h"

void WorkspaceWriteBackKernel(const DemosaicWorkspace& workspace, KSImageBuffer& image)
{
    const uint16_t* plane = workspace.pixels3 ? workspace.pixels3.get() : workspace.pixels4.get();
    if (!plane)
        return;
    const IntRect& b = image.bounds;
    if (workspace.width < b.Width() || workspace.height < b.Height())
        return;
    // Reads outside the workspace plane are refused rather than left to the callers.
    if (!rawkernel::isRgb16(image) || workspace.rect.Width() != workspace.width || !b.EnclosedBy(workspace.rect))
        return;
    const size_t samples = workspace.pixels3 ? 3 : 4;
    const rawkernel::View16 v(image);
    const size_t rowLength = size_t(workspace.rect.Width());
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const uint16_t* s
                = plane + (size_t(y - workspace.rect.top) * rowLength + size_t(x - workspace.rect.left)) * samples;
            uint16_t* d = v.at(x, y);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
}
