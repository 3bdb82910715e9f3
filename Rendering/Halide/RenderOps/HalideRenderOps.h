#pragma once

// The operation sets through which a render gets its operations by kind. The operations of
// this family work directly on the calling thread; no image pipeline is compiled for them.

#include <memory>

#include <QList>

#include "Rendering/Halide/RenderOps/RenderOp.h"

// Common base of the image operations.
class HalideRenderOp : public IRenderOp
{
public:
    explicit HalideRenderOp(int kind) : IRenderOp(kind) {}
};

// Never deleted through this base.
class IRenderOpSet
{
public:
    virtual QList<std::shared_ptr<HalideRenderOp>> operations() const = 0;
    virtual std::shared_ptr<IRenderOp> createOperation(int kind) const = 0;

protected:
    ~IRenderOpSet() = default;
};

// Answers from the process-wide registry of prototypes (kinds 3 and 4); holds nothing itself.
class HalideRenderOpSet : public IRenderOpSet
{
public:
    virtual ~HalideRenderOpSet() = default;
    // The prototypes in ascending kind, shared, not copied.
    QList<std::shared_ptr<HalideRenderOp>> operations() const override;
    // A fresh operation of that kind, not evaluated and without inputs; empty for a kind
    // the registry does not hold.
    std::shared_ptr<IRenderOp> createOperation(int kind) const override;
};

// The set the effect stages keep.
class HalideCPURenderOpSet : public HalideRenderOpSet
{};
