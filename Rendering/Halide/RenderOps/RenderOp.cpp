#include "Rendering/Halide/RenderOps/RenderOp.h"

#include "FrameworkLib/color/CubeLUT.h"
#include "kslib/KSImageBuffer.h"

int renderOpImageTypeId()
{
    static const int id = qRegisterMetaType<std::shared_ptr<KSImageBuffer>>("std::shared_ptr<KSImageBuffer>");
    return id;
}

int renderOpCubeLutTypeId()
{
    static const int id = qRegisterMetaType<CubeLUTPtr>("CubeLUTPtr");
    return id;
}

ValueNode IRenderOp::outputValue(int) const
{
    return ValueNode();
}

void IRenderOp::setInputValue(int index, const ValueNode& value)
{
    if (index < 0)
        return;
    while (inputs.size() <= index)
        inputs.append(RenderOpInput());
    inputs[index] = RenderOpInput{0, std::make_shared<RenderValueOp>(value)};
}

void IRenderOp::evaluate()
{
    if (evaluated && resultsValid())
        return;
    process();
    evaluated = true;
}

void IRenderOp::invalidate()
{
    releaseResults();
    evaluated = false;
}

ValueNode IRenderOp::inputValue(int index) const
{
    if (index < 0 || index >= inputs.size() || !inputs[index].source)
        return ValueNode();
    return inputs[index].source->outputValue(inputs[index].outputIndex);
}

ValueNode RenderValueOp::outputValue(int) const
{
    return heldValue;
}

namespace {

std::shared_ptr<ValueNode> prototype(QVariant value)
{
    return std::make_shared<ValueNode>(std::move(value));
}

QMap<int, RenderOpSignature> buildSignatures()
{
    const QVariant image = QVariant::fromValue(std::shared_ptr<KSImageBuffer>());
    const QVariant table = QVariant::fromValue(static_cast<void*>(nullptr));
    QMap<int, RenderOpSignature> map;
    map.insert(kRenderOpNone, RenderOpSignature());
    RenderOpSignature correction;
    correction.kind = kRenderOpColorCorrection;
    correction.name = QStringLiteral("ColorCorrection");
    correction.inputs = {prototype(image), prototype(table)};
    correction.outputs = {prototype(image)};
    map.insert(correction.kind, correction);
    RenderOpSignature lut;
    lut.kind = kRenderOpLUTWithIntensity;
    lut.name = QStringLiteral("LUTWithIntensity");
    lut.inputs = {prototype(image), prototype(table), prototype(QVariant::fromValue(0.0f)), prototype(QVariant(0))};
    lut.outputs = {prototype(image)};
    map.insert(lut.kind, lut);
    return map;
}

} // namespace

const QMap<int, RenderOpSignature>& renderOpSignatures()
{
    renderOpImageTypeId();
    renderOpCubeLutTypeId();
    static const QMap<int, RenderOpSignature> table = buildSignatures();
    return table;
}

RenderOpSignature renderOpSignature(int kind)
{
    return renderOpSignatures().value(kind);
}
