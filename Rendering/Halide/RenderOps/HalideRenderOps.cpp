#include "Rendering/Halide/RenderOps/HalideRenderOps.h"

#include <QMap>

#include "Rendering/Halide/RenderOps/HalideLUTWithIntensityOp.h"

namespace {

// Filled on first use (thread-safe static initialisation) and only read afterwards.
const QMap<int, std::shared_ptr<HalideRenderOp>>& renderOpPrototypes()
{
    static const QMap<int, std::shared_ptr<HalideRenderOp>> registry = [] {
        QMap<int, std::shared_ptr<HalideRenderOp>> map;
        map.insert(kRenderOpColorCorrection, std::make_shared<HalideColorCorrectionOp>());
        map.insert(kRenderOpLUTWithIntensity, std::make_shared<HalideLUTWithIntensityOp>());
        return map;
    }();
    return registry;
}

} // namespace

QList<std::shared_ptr<HalideRenderOp>> HalideRenderOpSet::operations() const
{
    const auto& registry = renderOpPrototypes();
    QList<std::shared_ptr<HalideRenderOp>> list;
    list.reserve(registry.size());
    for (auto it = registry.cbegin(); it != registry.cend(); ++it)
        list.append(it.value());
    return list;
}

std::shared_ptr<IRenderOp> HalideRenderOpSet::createOperation(int kind) const
{
    const auto& registry = renderOpPrototypes();
    const auto found = registry.constFind(kind);
    if (found == registry.cend())
        return nullptr;
    return found.value()->clone();
}
