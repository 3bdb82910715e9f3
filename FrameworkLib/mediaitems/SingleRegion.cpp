#include "FrameworkLib/mediaitems/SingleRegion.h"

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/OriginalViewState.h"

#include <QPainterPath>

#include <cmath>

QRectF SingleRegion::boundingRect(const IntRect& image) const
{
    QPainterPath path;
    outline(true, image, path, false);
    return path.boundingRect();
}

bool SingleRegion::grab(int part)
{
    grabbedPart = part;
    return part != NoPart;
}

void SingleRegion::release()
{
    grabbedPart = NoPart;
}

double SingleRegion::diagonalOf(const IntRect& image)
{
    const double w = image.Width();
    const double h = image.Height();
    return std::sqrt(w * w + h * h);
}

QPointF SingleRegion::halfSizeOf(const IntRect& image)
{
    return QPointF(image.Width() / 2.0, image.Height() / 2.0);
}

float SingleRegion::toleranceFor(float zoom)
{
    return zoom < 1e-7f ? 20.0f : 20.0f / zoom;
}

bool SingleRegion::originalShown()
{
    const std::shared_ptr<OriginalViewState> state = Service<OriginalViewState>::get();
    return state && state->showsOriginal.load();
}
