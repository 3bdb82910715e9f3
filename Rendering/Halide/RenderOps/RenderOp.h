#pragma once

// The small data-flow graph inside a render: values that travel between operations, the
// abstract operation with its lazy evaluation, the operation that carries a constant into
// another's input, and the table of operation signatures.

#include <memory>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

class KSImageBuffer;

Q_DECLARE_METATYPE(std::shared_ptr<KSImageBuffer>)

// The meta-type ids of the two shared-pointer values, registered once under their names
// ("std::shared_ptr<KSImageBuffer>" and "CubeLUTPtr").
int renderOpImageTypeId();
int renderOpCubeLutTypeId();

// A value carried between operations. The two attributes are false in every value built here.
class ValueNode
{
public:
    ValueNode() = default;
    explicit ValueNode(QVariant v, bool first = false, bool second = false)
        : value(std::move(v)), firstAttribute(first), secondAttribute(second)
    {}
    virtual ~ValueNode() = default;
    ValueNode(const ValueNode&) = default;
    ValueNode& operator=(const ValueNode&) = default;

    virtual bool firstFlag() const { return firstAttribute; }
    virtual bool secondFlag() const { return secondAttribute; }

    QVariant value;
    bool firstAttribute = false;
    bool secondAttribute = false;
};

class IRenderOp;

struct RenderOpInput
{
    int outputIndex = 0;
    std::shared_ptr<IRenderOp> source; // empty for a slot that was only padded
};

// Operation kinds.
enum RenderOpKind : int
{
    kRenderOpNone = 0,
    kRenderOpValue = 1,
    kRenderOpColorCorrection = 3,
    kRenderOpLUTWithIntensity = 4
};

// One node of the graph. Made through an operation set, given its inputs in order, evaluated
// once and dropped, all on one thread.
class IRenderOp
{
public:
    explicit IRenderOp(int kind) : kind(kind) {}
    virtual ~IRenderOp() = default;
    IRenderOp(const IRenderOp&) = delete;
    IRenderOp& operator=(const IRenderOp&) = delete;

    virtual ValueNode outputValue(int index) const;
    virtual std::shared_ptr<IRenderOp> clone() const = 0;
    virtual void process() = 0;
    virtual void releaseResults() {}
    virtual bool resultsValid() const { return true; }

    // Makes input index a constant, padding the slots before it; a negative index does nothing.
    void setInputValue(int index, const ValueNode& value);
    // Processes once; again only after invalidate (or when the results went stale).
    void evaluate();
    bool isUpToDate() const { return evaluated && resultsValid(); }
    void invalidate();
    void markEvaluated() { evaluated = true; }
    bool isMarked() const { return marker; }
    void setMarked() { marker = true; }

    // The value input index receives; the empty value for a missing slot or source.
    ValueNode inputValue(int index) const;

    QVector<RenderOpInput> inputs;
    QVector<std::shared_ptr<ValueNode>> reserved; // never filled
    QVector<std::shared_ptr<ValueNode>> outputs;
    bool evaluated = false;
    const int kind;

private:
    bool marker = false;
};

// Carries a constant value into another operation's input.
class RenderValueOp : public IRenderOp
{
public:
    explicit RenderValueOp(const ValueNode& value) : IRenderOp(kRenderOpValue), heldValue(value) {}

    ValueNode outputValue(int index) const override;
    std::shared_ptr<IRenderOp> clone() const override { return nullptr; }
    void process() override {}

    ValueNode heldValue;
};

struct RenderOpSignature
{
    int kind = 0;
    QString name;
    QList<std::shared_ptr<ValueNode>> inputs; // one prototype per input, in input order
    QList<std::shared_ptr<ValueNode>> outputs;
};

// The constant signature table: kinds 0, 3 and 4.
const QMap<int, RenderOpSignature>& renderOpSignatures();
// The signature of kind; an empty one for a kind the table does not hold.
RenderOpSignature renderOpSignature(int kind);
