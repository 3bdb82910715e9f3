#include "Rendering/Halide/RenderOps/HalideLUTWithIntensityOp.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "Rendering/Halide/ColorLutTransform.h"
#include "kslib/KSImageBuffer.h"

std::shared_ptr<IRenderOp> HalideColorCorrectionOp::clone() const
{
    return std::make_shared<HalideColorCorrectionOp>();
}

std::shared_ptr<IRenderOp> HalideLUTWithIntensityOp::clone() const
{
    return std::make_shared<HalideLUTWithIntensityOp>();
}

namespace {

struct PreparedEntry
{
    const CubeLUT* cube = nullptr;
    std::weak_ptr<const CubeLUT> alive; // a freed table's address may come back for another
    uint32_t opacityBits = 0;
    int tetrahedral = 0;
    std::shared_ptr<const ColorLutTransform> transform;
};

// Large tables cost hundreds of megabytes each: keep only the last two prepared.
constexpr size_t kPreparedLimit = 2;
std::mutex preparedMutex;
std::vector<PreparedEntry> prepared; // most recent last; guarded by preparedMutex
std::atomic<uint64_t> loads{0};

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The pointer held, or converted to; a wrong type or a failed conversion gives none.
template <typename T> bool pointerFrom(const QVariant& value, T& out)
{
    out = value.value<T>();
    return out != nullptr;
}

} // namespace

std::shared_ptr<const ColorLutTransform> preparedLutTransform(const CubeLUTPtr& cube, float opacity, int tetrahedral)
{
    if (!cube)
        return nullptr;
    if (std::isnan(opacity))
        opacity = 0.0f;
    tetrahedral = tetrahedral != 0 ? 1 : 0;
    std::lock_guard<std::mutex> lock(preparedMutex);
    for (auto it = prepared.begin(); it != prepared.end(); ++it)
        if (it->cube == cube.get() && !it->alive.expired() && it->alive.lock() == cube
            && it->opacityBits == bitsOf(opacity) && it->tetrahedral == tetrahedral) {
            PreparedEntry hit = *it;
            prepared.erase(it);
            prepared.push_back(hit);
            return hit.transform;
        }
    auto transform = std::make_shared<ColorLutTransform>();
    ++loads;
    if (!transform->loadFromCube(*cube))
        return nullptr;
    transform->setOpacity(opacity);
    transform->setTetrahedral(tetrahedral);
    if (prepared.size() >= kPreparedLimit)
        prepared.erase(prepared.begin());
    prepared.push_back(PreparedEntry{cube.get(), cube, bitsOf(opacity), tetrahedral, transform});
    return transform;
}

uint64_t preparedLutTransformLoads()
{
    return loads.load();
}

void HalideLUTWithIntensityOp::process()
{
    evaluated = false;
    if (inputs.size() != renderOpSignature(kRenderOpLUTWithIntensity).inputs.size())
        return;

    std::shared_ptr<KSImageBuffer> image;
    if (!pointerFrom(inputValue(0).value, image))
        return;
    CubeLUTPtr cube;
    if (!pointerFrom(inputValue(1).value, cube))
        return;

    const QVariant intensityValue = inputValue(2).value;
    if (!intensityValue.canConvert<float>())
        return;
    bool ok = false;
    float intensity
        = intensityValue.userType() == QMetaType::Float ? intensityValue.value<float>() : intensityValue.toFloat(&ok);
    if (intensityValue.userType() != QMetaType::Float && !ok)
        intensity = 0.0f;
    // NaN would otherwise pass every comparison the transform makes.
    if (std::isnan(intensity))
        intensity = 0.0f;

    const QVariant interpolationValue = inputValue(3).value;
    if (!interpolationValue.canConvert<int>())
        return;
    ok = false;
    int interpolation
        = interpolationValue.userType() == QMetaType::Int ? interpolationValue.toInt() : interpolationValue.toInt(&ok);
    if (interpolationValue.userType() != QMetaType::Int && !ok)
        interpolation = 0;

    auto output = std::make_shared<ValueNode>(QVariant::fromValue(image));
    if (outputs.isEmpty())
        outputs.append(output);
    else
        outputs[0] = output;

    if (const auto transform = preparedLutTransform(cube, intensity, interpolation))
        transform->apply(*image, *image);
    evaluated = true;
}
