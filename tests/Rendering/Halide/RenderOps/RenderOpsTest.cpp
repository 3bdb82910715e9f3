// The render operations: inputs and lazy evaluation, the signature table, the operation set,
// and the table applied in place with an intensity.

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../ColorLutTestImages.h"
#include "FrameworkLib/color/CubeLUT.h"
#include "Rendering/Halide/ColorLutTransform.h"
#include "Rendering/Halide/RenderOps/HalideLUTWithIntensityOp.h"
#include "Rendering/Halide/RenderOps/HalideRenderOps.h"
#include "Rendering/Halide/RenderOps/RenderOp.h"

namespace {

class CountingOp : public IRenderOp
{
public:
    CountingOp() : IRenderOp(7) {}
    std::shared_ptr<IRenderOp> clone() const override { return std::make_shared<CountingOp>(); }
    void process() override { ++processed; }
    int processed = 0;
};

// A 2 x 2 x 2 table: red out = red * green (not linear, so the two interpolations differ),
// green out = 1 - green, blue out = blue.
CubeLUTPtr productCube()
{
    auto cube = std::make_shared<CubeLUT>(3, 2u, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                float* e = cube->table.get() + 3 * (r + 2 * (g + 2 * b));
                e[0] = float(r * g);
                e[1] = 1.0f - float(g);
                e[2] = float(b);
            }
    return cube;
}

// The inverting table of the given size: every channel out = 1 - in.
CubeLUTPtr invertCube(unsigned size)
{
    auto cube = std::make_shared<CubeLUT>(3, size, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    const float step = 1.0f / float(size - 1);
    for (unsigned b = 0; b < size; ++b)
        for (unsigned g = 0; g < size; ++g)
            for (unsigned r = 0; r < size; ++r) {
                float* e = cube->table.get() + 3 * (r + size * (g + size * b));
                e[0] = 1.0f - float(r) * step;
                e[1] = 1.0f - float(g) * step;
                e[2] = 1.0f - float(b) * step;
            }
    return cube;
}

std::shared_ptr<KSImageBuffer> floatImage(std::vector<float> samples)
{
    const int width = int(samples.size() / 3);
    std::shared_ptr<KSImageBuffer> image = makeLutImage(3, false, 4, IntRect(0, 0, width, 1));
    fillImage(*image, [&](int x, int, int k) { return samples[size_t(x) * 3 + size_t(k)]; });
    return image;
}

std::vector<float> samplesOf(const KSImageBuffer& image)
{
    std::vector<float> out;
    for (int x = image.bounds.left; x < image.bounds.right; ++x)
        for (int k = 0; k < 3; ++k)
            out.push_back(sampleAt(image, x, 0, k));
    return out;
}

// Drives kind 4 the way the film looks do.
std::shared_ptr<IRenderOp> lutOperation(const std::shared_ptr<KSImageBuffer>& image, const QVariant& table,
                                        const QVariant& intensity, const QVariant& interpolation)
{
    static const HalideCPURenderOpSet set;
    std::shared_ptr<IRenderOp> op = set.createOperation(4);
    op->setInputValue(0, ValueNode(QVariant::fromValue(image)));
    op->setInputValue(1, ValueNode(table));
    op->setInputValue(2, ValueNode(intensity));
    op->setInputValue(3, ValueNode(interpolation));
    return op;
}

} // namespace

TEST(RenderOpTest, InputsArePaddedAndReplaced)
{
    CountingOp op;
    op.setInputValue(3, ValueNode(QVariant(7)));
    ASSERT_EQ(op.inputs.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(op.inputs[i].outputIndex, 0);
        EXPECT_EQ(op.inputs[i].source, nullptr);
        EXPECT_FALSE(op.inputValue(i).value.isValid());
    }
    ASSERT_NE(op.inputs[3].source, nullptr);
    EXPECT_EQ(op.inputs[3].source->kind, kRenderOpValue);
    EXPECT_EQ(op.inputValue(3).value.toInt(), 7);

    std::weak_ptr<IRenderOp> first = op.inputs[3].source;
    op.setInputValue(3, ValueNode(QVariant(9)));
    EXPECT_EQ(op.inputs.size(), 4);
    EXPECT_EQ(op.inputValue(3).value.toInt(), 9);
    EXPECT_TRUE(first.expired()); // the replaced value operation belonged to the slot alone

    op.setInputValue(-1, ValueNode(QVariant(1)));
    EXPECT_EQ(op.inputs.size(), 4);
}

TEST(RenderOpTest, EvaluatesOnceUntilInvalidated)
{
    CountingOp op;
    EXPECT_FALSE(op.isUpToDate());
    op.evaluate();
    op.evaluate();
    EXPECT_EQ(op.processed, 1);
    EXPECT_TRUE(op.isUpToDate());
    op.setInputValue(0, ValueNode(QVariant(1))); // new inputs alone do not re-run it
    op.evaluate();
    EXPECT_EQ(op.processed, 1);
    op.invalidate();
    EXPECT_FALSE(op.evaluated);
    op.evaluate();
    EXPECT_EQ(op.processed, 2);
}

TEST(RenderOpTest, ValueOperationAnswersEveryIndexWithItsValue)
{
    RenderValueOp value(ValueNode(QVariant(QStringLiteral("x"))));
    EXPECT_EQ(value.outputValue(5).value.toString(), QStringLiteral("x"));
    EXPECT_FALSE(value.outputValue(5).firstFlag());
    EXPECT_EQ(value.clone(), nullptr);
    EXPECT_FALSE(CountingOp().outputValue(0).value.isValid());
}

TEST(RenderOpTest, SignatureTable)
{
    const auto& table = renderOpSignatures();
    EXPECT_EQ(table.keys(), (QList<int>{0, 3, 4}));
    EXPECT_TRUE(renderOpSignature(0).name.isEmpty());
    for (int missing : {1, 2, 5}) {
        const RenderOpSignature s = renderOpSignature(missing);
        EXPECT_TRUE(s.name.isEmpty());
        EXPECT_TRUE(s.inputs.isEmpty());
        EXPECT_TRUE(s.outputs.isEmpty());
    }
    const RenderOpSignature correction = renderOpSignature(3);
    EXPECT_EQ(correction.name, QStringLiteral("ColorCorrection"));
    ASSERT_EQ(correction.inputs.size(), 2);
    EXPECT_EQ(correction.outputs.size(), 1);

    const RenderOpSignature lut = renderOpSignature(4);
    EXPECT_EQ(lut.name, QStringLiteral("LUTWithIntensity"));
    ASSERT_EQ(lut.inputs.size(), 4);
    ASSERT_EQ(lut.outputs.size(), 1);
    EXPECT_EQ(lut.inputs[0]->value.userType(), renderOpImageTypeId());
    EXPECT_EQ(lut.inputs[1]->value.userType(), int(QMetaType::VoidStar));
    EXPECT_EQ(lut.inputs[2]->value.userType(), int(QMetaType::Float));
    EXPECT_EQ(lut.inputs[3]->value.userType(), int(QMetaType::Int));
    EXPECT_EQ(lut.outputs[0]->value.userType(), renderOpImageTypeId());
    EXPECT_EQ(QMetaType::typeName(renderOpImageTypeId()), QByteArray("std::shared_ptr<KSImageBuffer>"));
    EXPECT_EQ(QMetaType::typeName(renderOpCubeLutTypeId()), QByteArray("CubeLUTPtr"));
}

TEST(RenderOpSetTest, CreatesFreshOperationsOfKnownKinds)
{
    const HalideCPURenderOpSet set;
    for (int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        const auto a = set.createOperation(kind), b = set.createOperation(kind);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->kind, kind);
        EXPECT_FALSE(a->evaluated);
        EXPECT_TRUE(a->inputs.isEmpty());
        EXPECT_TRUE(a->outputs.isEmpty());
        EXPECT_EQ(a.use_count(), 1);
    }
    for (int kind : {0, 1, 2, 5, -1})
        EXPECT_EQ(set.createOperation(kind), nullptr) << kind;

    const auto prototypes = set.operations();
    ASSERT_EQ(prototypes.size(), 2);
    EXPECT_EQ(prototypes[0]->kind, 3);
    EXPECT_EQ(prototypes[1]->kind, 4);
    EXPECT_EQ(HalideRenderOpSet().operations()[1], prototypes[1]); // shared, not copied
}

TEST(LUTWithIntensityOpTest, IntensityBlendsSourceAndTableWithinRange)
{
    const CubeLUTPtr cube = invertCube(2);
    // Table value 1 - s; results are limited to 0..1.
    const std::vector<float> source = {0.1f, 0.5f, 0.9f, 1.5f, -0.25f, 0.0f};
    struct Case
    {
        float intensity;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0.0f, {0.1f, 0.5f, 0.9f, 1.0f, 0.0f, 0.0f}},
        {1.0f, {0.9f, 0.5f, 0.1f, 0.0f, 1.0f, 1.0f}},
        {2.0f, {1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f}}, // 2 (1 - s) - s, limited
        {std::nanf(""), {0.1f, 0.5f, 0.9f, 1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        const auto image = floatImage(source);
        const auto op = lutOperation(image, QVariant::fromValue(cube), QVariant::fromValue(c.intensity), QVariant(1));
        op->evaluate();
        const std::vector<float> got = samplesOf(*image);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << i;
        ASSERT_EQ(op->outputs.size(), 1);
        EXPECT_EQ(op->outputs[0]->value.value<std::shared_ptr<KSImageBuffer>>(), image);
        EXPECT_TRUE(op->evaluated);
    }
}

TEST(LUTWithIntensityOpTest, InterpolationChoiceFollowsInputThree)
{
    const CubeLUTPtr cube = productCube();
    const std::vector<float> source = {0.3f, 0.6f, 0.2f, 0.8f, 0.25f, 0.7f};
    auto reference = [&](bool tetrahedral) {
        const auto image = floatImage(source);
        ColorLutTransform transform;
        EXPECT_TRUE(transform.loadFromCube(*cube));
        transform.setTetrahedral(tetrahedral);
        EXPECT_TRUE(transform.apply(*image, *image));
        return samplesOf(*image);
    };
    const std::vector<float> tetra = reference(true), trilinear = reference(false);
    ASSERT_NE(tetra, trilinear);
    for (int choice : {5, 1, 0}) {
        SCOPED_TRACE(choice);
        const auto image = floatImage(source);
        lutOperation(image, QVariant::fromValue(cube), QVariant(1.0f), QVariant(choice))->evaluate();
        EXPECT_EQ(samplesOf(*image), choice ? tetra : trilinear);
    }
}

TEST(LUTWithIntensityOpTest, MissingOrWrongInputsChangeNothing)
{
    const CubeLUTPtr cube = invertCube(2);
    const std::vector<float> source = {0.1f, 0.2f, 0.3f};
    const QVariant table = QVariant::fromValue(cube);
    struct Case
    {
        const char* what;
        QVariant image, lut, intensity, interpolation;
        int slotCount;
    };
    const auto image = floatImage(source);
    const QVariant imageValue = QVariant::fromValue(image);
    const Case cases[] = {
        {"three inputs", imageValue, table, QVariant(1.0f), QVariant(1), 3},
        {"float for the table", imageValue, QVariant(1.0f), QVariant(1.0f), QVariant(1), 4},
        {"a file name for the table", imageValue, QVariant(QStringLiteral("/tmp/look.cube")), QVariant(1.0f),
         QVariant(1), 4},
        {"no image", QVariant::fromValue(std::shared_ptr<KSImageBuffer>()), table, QVariant(1.0f), QVariant(1), 4},
        {"no intensity", imageValue, table, QVariant(), QVariant(1), 4},
        {"no interpolation", imageValue, table, QVariant(1.0f), QVariant(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<IRenderOp> op = HalideCPURenderOpSet().createOperation(4);
        const QVariant values[] = {c.image, c.lut, c.intensity, c.interpolation};
        for (int i = 0; i < c.slotCount; ++i)
            op->setInputValue(i, ValueNode(values[i]));
        op->evaluate();
        EXPECT_TRUE(op->evaluated);
        EXPECT_TRUE(op->outputs.isEmpty());
        EXPECT_EQ(samplesOf(*image), source);
    }
}

TEST(LUTWithIntensityOpTest, EvaluatesOnceAndColourCorrectionDoesNothing)
{
    const auto image = floatImage({0.1f, 0.2f, 0.3f});
    const auto op = lutOperation(image, QVariant::fromValue(invertCube(2)), QVariant(1.0f), QVariant(1));
    op->evaluate();
    op->evaluate(); // a second pass would invert back
    EXPECT_NEAR(sampleAt(*image, 0, 0, 0), 0.9f, 1e-6f);

    const auto plain = floatImage({0.1f, 0.2f, 0.3f});
    std::shared_ptr<IRenderOp> correction = HalideCPURenderOpSet().createOperation(3);
    correction->setInputValue(0, ValueNode(QVariant::fromValue(plain)));
    correction->setInputValue(1, ValueNode(QVariant::fromValue(static_cast<void*>(nullptr))));
    correction->evaluate();
    EXPECT_TRUE(correction->evaluated);
    EXPECT_TRUE(correction->outputs.isEmpty());
    EXPECT_EQ(samplesOf(*plain), (std::vector<float>{0.1f, 0.2f, 0.3f}));
}

TEST(LUTWithIntensityOpTest, TileTasksShareOnePreparedTable)
{
    // Sixteen tasks at once on one table with the same settings copy it once.
    const CubeLUTPtr cube = invertCube(64);
    const uint64_t before = preparedLutTransformLoads();
    std::vector<std::shared_ptr<KSImageBuffer>> tiles;
    for (int t = 0; t < 16; ++t)
        tiles.push_back(floatImage({0.25f, 0.5f, 0.75f}));
    std::vector<std::thread> threads;
    for (const auto& tile : tiles)
        threads.emplace_back(
            [&cube, tile] { lutOperation(tile, QVariant::fromValue(cube), QVariant(1.0f), QVariant(1))->evaluate(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(preparedLutTransformLoads() - before, 1u);
    for (const auto& tile : tiles)
        EXPECT_NEAR(sampleAt(*tile, 0, 0, 0), 0.75f, 1e-5f);

    // Other settings prepare their own copy.
    lutOperation(tiles[0], QVariant::fromValue(cube), QVariant(0.5f), QVariant(1))->evaluate();
    EXPECT_EQ(preparedLutTransformLoads() - before, 2u);
}
