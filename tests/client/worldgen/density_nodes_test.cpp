// The node store and finishing: structural sharing on exact bits, constant folding, the axes and
// interpolation flags of added nodes, use counts and cached flags, plans per root, handles and
// the compiler's lifecycle.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/density_program.h"
#include "tests/client/worldgen/density_fixtures.h"

namespace drovik::worldgen {
namespace {

using namespace density_test;

// Floats in these tests are compared as raw bits because == hides the differences that matter:
// 0.0f == -0.0f is true although their bits are 0 and 0x80000000, and a NaN is not equal even to
// itself.
uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

// The simplest operand that is not a constant: a leaf that depends on x alone. An expression over
// it keeps at least one real node, so a test can see which op folding left behind and which node
// it reads.
const char* const kGradientX =
    R"({"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 8, "from_value": 0, "to_value": 1})";
// JSON has no literal for NaN, so it is made by folding 0 / 0 into a constant.
const char* const kNaN = R"({"type": "div", "left": 0, "right": 0})";

// Everything here goes through one compiler, because node indexes can only be compared within a
// single program.
TEST(DensityNodes, SharingIsOnExactBits) {
    const auto c = kitCompiler();
    const int32_t zero = compileText(*c, "0");
    const int32_t minusZero = compileText(*c, "-0.0");
    EXPECT_NE(zero, minusZero);
    EXPECT_TRUE(isZeroConstant(*c, zero));
    EXPECT_TRUE(isZeroConstant(*c, minusZero));
    // An index of -1 stands for no node and counts as zero, so isZeroConstant has to deal with it
    // before it looks into the node list.
    EXPECT_TRUE(isZeroConstant(*c, -1));
    // The zero test is exact and has no tolerance: 1e-30 is tiny but still a normal float, so it
    // must not be taken for zero.
    EXPECT_FALSE(isZeroConstant(*c, compileText(*c, "1e-30")));
    // NaN constants of one bit pattern are one node, and no zero.
    const int32_t nan = compileText(*c, kNaN);
    // A lookup that compared floats by value would miss the earlier node here, since NaN == NaN is
    // false, and would add a new one on each compile.
    EXPECT_EQ(compileText(*c, kNaN), nan);
    EXPECT_TRUE(std::isnan(nodeAt(*c, nan).f0));
    EXPECT_FALSE(isZeroConstant(*c, nan));
    // This gradient starts from the value 0, but it varies with x, so it is no zero constant.
    EXPECT_FALSE(isZeroConstant(*c, compileText(*c, kGradientX)));

    // The same subtree twice, written apart: one index, no new nodes.
    const std::string tree = std::string(R"({"type": "add", "left": {"type": "abs", "input": )") + kGradientX +
                             R"(}, "right": {"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 0.5}})";
    const int32_t first = compileText(*c, tree);
    // The count is taken after the first compile, so any growth seen below can only come from
    // compiling the same text again.
    const size_t count = c->program->nodes.size();
    EXPECT_EQ(compileText(*c, tree), first);
    EXPECT_EQ(c->program->nodes.size(), count);
    // Equal nodes from separate files merge too: an inline copy of the cheese caves' noise is
    // the node the kit file made. A double parameter decides by its bits, not by its text.
    const int32_t cheese = compileText(*c, R"("overworld/caves/cheese")");
    ASSERT_GE(cheese, 0) << c->error();
    const size_t withCheese = c->program->nodes.size();
    const std::string noise = R"({"type": "noise", "noise": "cave/cheese", "xz_scale": 1, "y_scale": )";
    const int32_t inlineNoise = compileText(*c, noise + "0.6666666666666666}");
    EXPECT_EQ(c->program->nodes.size(), withCheese);
    // Inputs are stored before the nodes that read them. The lower index shows that the noise was
    // found among the nodes made on the way to the cheese root.
    EXPECT_LT(inlineNoise, cheese);
    // Both spellings round to the same double, about 0.66666666666666663. The one on the next
    // line, ending in 67, is closer to the following double, about 0.66666666666666674, so it
    // makes a separate node. In single precision all three would be equal, so this also shows that
    // the scale is compared as a double.
    EXPECT_EQ(compileText(*c, noise + "0.66666666666666663}"), inlineNoise);
    EXPECT_NE(compileText(*c, noise + "0.6666666666666667}"), inlineNoise);
}

// Selections and splines hold lists of varying length, which are kept in pools of the program
// while the node stores where its part lies. Each compile appends a new part, so two nodes from
// identical text differ in those positions and cannot match bit for bit.
TEST(DensityNodes, PooledNodesAreNeverShared) {
    const auto c = kitCompiler();
    const char* select = R"({"type": "interval_select", "input": 0.5, "thresholds": [0], "functions": [1, 2]})";
    const char* spline = R"({"type": "spline", "spline": {"coordinate": 0.5, "points": [{"location": 0, "derivative": 0, "value": 1}]}})";
    const int32_t a = compileText(*c, select);
    const int32_t b = compileText(*c, select);
    EXPECT_NE(a, b);
    // i0 and i2 both differ between the two selections, since each has its own entries in the
    // pools.
    EXPECT_NE(nodeAt(*c, a).i0, nodeAt(*c, b).i0);
    EXPECT_NE(nodeAt(*c, a).i2, nodeAt(*c, b).i2);
    const int32_t s = compileText(*c, spline);
    const int32_t t = compileText(*c, spline);
    EXPECT_NE(s, t);
    EXPECT_EQ(c->program->splines.size(), 2u);
    EXPECT_EQ(c->program->thresholds.size(), 2u);
    // The six entries are two candidates for each of the two selections, 2 * 2 = 4, plus one
    // coordinate for each of the two splines. The threshold pool holds 2, one for each selection.
    EXPECT_EQ(c->program->indexPool.size(), 6u);
}

// The expected outcome of a fold. f0 has two readings: for a Constant it is the value itself, for
// the other ops it is the constant operand that stays beside the one remaining input.
struct Fold {
    const char* text;
    DensityOp op;     // of the result
    uint32_t f0;      // bits of the result's f0
};

// Two constant operands fold to a Constant; one constant operand gives an op with a single input.
// Where possible the constant is changed so that fewer ops are needed: x - 1 becomes x + (-1) and
// x / 3 becomes x * (1 / 3), so f0 holds -1 and 1 / 3 and not the number in the text. With the
// constant on the left this cannot be done, so 1 - x and 3 / x have ops of their own. Dividing by
// 0 or -0.0 follows the same path and stores +infinity or -infinity as the factor.
TEST(DensityNodes, ConstantFolding) {
    const float inf = std::numeric_limits<float>::infinity();
    const auto g = std::string(kGradientX);
    const std::vector<std::pair<std::string, Fold>> cases = {
        {R"({"type": "add", "left": 1, "right": 2})", {"", DensityOp::Constant, bitsOf(3.0f)}},
        {R"({"type": "sub", "left": )" + g + R"(, "right": 1})", {"", DensityOp::AddConst, bitsOf(-1.0f)}},
        {R"({"type": "sub", "left": 1, "right": )" + g + "}", {"", DensityOp::ConstMinus, bitsOf(1.0f)}},
        {R"({"type": "add", "left": 2.5, "right": )" + g + "}", {"", DensityOp::AddConst, bitsOf(2.5f)}},
        {R"({"type": "mul", "left": )" + g + R"(, "right": -3})", {"", DensityOp::MulConst, bitsOf(-3.0f)}},
        {R"({"type": "div", "left": )" + g + R"(, "right": 3})", {"", DensityOp::MulConst, bitsOf(1.0f / 3.0f)}},
        {R"({"type": "div", "left": )" + g + R"(, "right": 0})", {"", DensityOp::MulConst, bitsOf(inf)}},
        {R"({"type": "div", "left": )" + g + R"(, "right": -0.0})", {"", DensityOp::MulConst, bitsOf(-inf)}},
        {R"({"type": "div", "left": 3, "right": )" + g + "}", {"", DensityOp::ConstDiv, bitsOf(3.0f)}},
        {R"({"type": "min", "left": 0.5, "right": )" + g + "}", {"", DensityOp::MinConst, bitsOf(0.5f)}},
        {R"({"type": "max", "left": )" + g + R"(, "right": -0.0})", {"", DensityOp::MaxConst, 0x80000000u}},
        {R"({"type": "div", "left": 1, "right": 3})", {"", DensityOp::Constant, bitsOf(1.0f / 3.0f)}},
        {R"({"type": "mul", "left": 1e-30, "right": 1e-10})", {"", DensityOp::Constant, bitsOf(1e-30f * 1e-10f)}},
        {R"({"type": "max", "left": -0.0, "right": 0})", {"", DensityOp::Constant, 0u}},
        {R"({"type": "max", "left": 0, "right": -0.0})", {"", DensityOp::Constant, 0u}},
        {R"({"type": "min", "left": 0, "right": -0.0})", {"", DensityOp::Constant, 0x80000000u}},
        {R"({"type": "min", "left": -0.0, "right": 0})", {"", DensityOp::Constant, 0x80000000u}},
        {R"({"type": "min", "left": -1, "right": 2})", {"", DensityOp::Constant, bitsOf(-1.0f)}},
        {R"({"type": "max", "left": -1, "right": 2})", {"", DensityOp::Constant, bitsOf(2.0f)}},
        {R"({"type": "div", "left": 1, "right": 0})", {"", DensityOp::Constant, bitsOf(inf)}},
    };
    for (const auto& [text, expected] : cases) {
        const auto c = kitCompiler();
        const int32_t n = compileText(*c, text);
        ASSERT_GE(n, 0) << text << ": " << c->error();
        EXPECT_EQ(opAt(*c, n), expected.op) << text;
        // The bit comparison is what gives the signed zero cases their meaning: max of -0.0 and 0
        // must be +0 and min must be -0.0 in either operand order, while a float comparison would
        // accept both zeros.
        EXPECT_EQ(bitsOf(nodeAt(*c, n).f0), expected.f0) << text;
        if (expected.op != DensityOp::Constant) {
            // The varying operand is kept in in0 whichever side it was written on: in 2.5 + x it
            // is the right operand, and still moves to in0.
            EXPECT_EQ(opAt(*c, nodeAt(*c, n).in0), DensityOp::Gradient) << text;
        }
    }
    // 0/0 and every min or max with a NaN operand fold to NaN.
    for (const std::string& text :
         {std::string(kNaN), R"({"type": "min", "left": )" + std::string(kNaN) + R"(, "right": 1})",
          R"({"type": "min", "left": 1, "right": )" + std::string(kNaN) + "}",
          R"({"type": "max", "left": -0.0, "right": )" + std::string(kNaN) + "}"}) {
        const auto c = kitCompiler();
        const int32_t n = compileText(*c, text);
        EXPECT_EQ(opAt(*c, n), DensityOp::Constant) << text;
        // std::min and std::max would not do for this: std::min(1.0f, NaN) returns 1, because a
        // comparison with NaN is false and the first argument wins. That is why min is tried with
        // the NaN on either side. Only NaN-ness is checked, not the sign or payload bits.
        EXPECT_TRUE(std::isnan(nodeAt(*c, n).f0)) << text;
    }
}

// The expected flags of one root. axes is a bit mask of the coordinates that the value depends on,
// and hasInterpolated is 1 for an interpolated node and for whatever reads one, directly or
// further up.
struct AxesCase {
    std::string text;
    uint8_t axes;
    uint8_t hasInterpolated;
};

// A node's mask is the union of its inputs' masks, adjusted by what the op itself adds or removes.
// Leaves that vary along a single axis are used as inputs so that each bit in a result can be
// traced to its source.
TEST(DensityNodes, AxesAndInterpolationFlags) {
    const std::string gx = kGradientX;
    const std::string gy = R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 8, "from_value": 0, "to_value": 1})";
    const std::string gz = R"({"type": "gradient", "axis": "z", "from_coordinate": 0, "to_coordinate": 8, "from_value": 0, "to_value": 1})";
    // The input varies along y only, so the x and z bits expected for this node must come from the
    // interpolation itself and not from what it reads.
    const std::string interp = R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8, "input": )" + gy + "}";
    // The scales are passed as text so that a spelling such as -0.0 reaches the number reader
    // unchanged. It counts as a zero scale and adds no axis. Text given as extra has to begin with
    // a comma, since it is placed inside the object.
    const auto noise = [](const char* xz, const char* y, const std::string& extra = "") {
        return std::string(R"({"type": "noise", "noise": "surface", "xz_scale": )") + xz + R"(, "y_scale": )" + y + extra + "}";
    };
    constexpr uint8_t X = kAxisX, Y = kAxisY, Z = kAxisZ;
    // Dropping an axis does not clear the interpolation flag: slicing the interpolated node at y =
    // 3 takes X | Y | Z down to X | Z, but the flag stays 1. Constants contribute no axis at all.
    const std::vector<AxesCase> cases = {
        {"1", 0, 0},
        {gx, X, 0},
        {gy, Y, 0},
        {gz, Z, 0},
        {R"({"type": "add", "left": )" + gx + R"(, "right": )" + gz + "}", X | Z, 0},
        {R"({"type": "abs", "input": )" + gy + "}", Y, 0},
        {noise("1", "1"), X | Y | Z, 0},
        {noise("1", "0"), X | Z, 0},
        {noise("0", "1"), Y, 0},
        {noise("0", "-0.0"), 0, 0},
        // The shifts' axes are added to the noise's own.
        {noise("0", "1", R"(, "shift_x": )" + gx), X | Y, 0},
        {noise("1", "0", R"(, "shift_y": )" + interp), X | Y | Z, 1},
        {R"({"type": "shift_a", "noise": "offset"})", X | Z, 0},
        {R"({"type": "shift_b", "noise": "offset"})", X | Z, 0},
        {R"({"type": "shift", "noise": "offset"})", X | Y | Z, 0},
        {R"({"type": "end_outer_islands"})", X | Z, 0},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 1})",
         X | Y | Z, 0},
        {R"({"type": "distance_to_point", "point": [0, 0, 0]})", X | Y | Z, 0},
        // An interpolated node varies everywhere; whatever reads it is above an interpolated node.
        {interp, X | Y | Z, 1},
        {R"({"type": "mul", "left": 2, "right": )" + interp + "}", X | Y | Z, 1},
        {R"({"type": "min", "left": )" + gx + R"(, "right": )" + interp + "}", X | Y | Z, 1},
        // The top-surface search drops y; a slice drops its axis.
        {R"({"type": "find_top_surface", "density": {"type": "add", "left": )" + gx + R"(, "right": )" + gy +
             R"(}, "upper_bound": 64, "lower_bound": 0, "cell_height": 8})",
         X, 0},
        {R"({"type": "find_top_surface", "density": )" + interp + R"(, "upper_bound": 64, "lower_bound": 0, "cell_height": 8})", X | Z, 1},
        {R"({"type": "slice", "axis": "x", "coordinate": 3, "input": {"type": "add", "left": )" + gx + R"(, "right": )" + gz + "}}", Z, 0},
        {R"({"type": "slice", "axis": "y", "coordinate": 3, "input": )" + interp + "}", X | Z, 1},
        // Pooled inputs count: the selection's candidates, the spline's coordinates.
        {R"({"type": "interval_select", "input": )" + gz + R"(, "thresholds": [0], "functions": [1, )" + gy + "]}", Y | Z, 0},
        {R"({"type": "spline", "spline": {"coordinate": )" + gx + R"(, "points": [{"location": 0, "derivative": 0,
             "value": {"coordinate": )" + interp + R"(, "points": [{"location": 0, "derivative": 0, "value": 1}]}}]}})",
         X | Y | Z, 1},
        {R"({"type": "lerp", "alpha": 0.5, "first": )" + gz + R"(, "second": )" + gx + "}", X | Z, 0},
        {R"({"type": "range_choice", "input": 0.5, "min_inclusive": 0, "max_exclusive": 1, "when_in_range": 1, "when_out_of_range": )" +
             interp + "}",
         X | Y | Z, 1},
    };
    for (const AxesCase& k : cases) {
        // A new compiler for each case keeps nodes of earlier cases from being found and reused.
        const auto c = kitCompiler();
        const int32_t n = compileText(*c, k.text);
        ASSERT_GE(n, 0) << k.text << ": " << c->error();
        EXPECT_EQ(nodeAt(*c, n).axes, k.axes) << k.text;
        EXPECT_EQ(nodeAt(*c, n).hasInterpolated, k.hasInterpolated) << k.text;
        EXPECT_EQ(nodeAt(*c, n).cached, 0) << "cached is only set when finishing";
    }
}

// ---- Finishing ----

TEST(DensityFinish, UseCountsDecideTheCachedFlags) {
    // A use is one read by another node or one entry in the root list, and a node with two or more
    // uses is marked as cached. Some ops are marked whatever their count.
    const auto c = kitCompiler();
    const std::string gx = kGradientX;
    const std::string shared = R"({"type": "abs", "input": )" + gx + "}";
    // `shared` is read twice (by the square and the add); the gradient once (by `shared` only).
    const int32_t sum = compileText(*c, R"({"type": "add", "left": )" + shared + R"(, "right": {"type": "square", "input": )" +
                                            shared + "}}");
    // A noise read once, as the only input of a negation.
    const int32_t negated = compileText(*c, R"({"type": "negate", "input": {"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 1}})");
    // A root that is also the input of another root.
    const int32_t inner = compileText(*c, R"({"type": "cube", "input": {"type": "slice", "axis": "x", "coordinate": 0, "input": 1.5}})");
    // The inner tree is written out again, but sharing turns it into the existing cube node, which
    // then has two uses. The slice below it therefore has a single reader, although its text
    // occurs twice.
    const int32_t outer = compileText(*c, R"({"type": "half_negative", "input": {"type": "cube", "input": {"type": "slice", "axis": "x", "coordinate": 0, "input": 1.5}}})");
    ASSERT_GE(outer, 0) << c->error();
    // These indexes have to be collected before finish(), which moves the program out of the
    // compiler: nodeAt would then go through a null pointer. The numbers themselves stay valid in
    // the finished program.
    const int32_t abs = nodeAt(*c, sum).in0;
    const int32_t gradient = nodeAt(*c, abs).in0;
    const int32_t square = nodeAt(*c, sum).in1;
    const int32_t noise = nodeAt(*c, negated).in0;
    const int32_t slice = nodeAt(*c, inner).in0;
    const auto holder = c->finish();
    ASSERT_NE(holder, nullptr) << c->error();
    const auto& nodes = holder->program->nodes;
    const auto cached = [&](int32_t i) { return nodes[static_cast<size_t>(i)].cached; };
    EXPECT_EQ(cached(abs), 1);       // two readers, no root
    EXPECT_EQ(cached(gradient), 0);  // one reader
    EXPECT_EQ(cached(square), 0);
    EXPECT_EQ(cached(sum), 0);       // one use: as a root
    EXPECT_EQ(cached(noise), 1);     // a noise is always cached
    EXPECT_EQ(cached(negated), 0);
    EXPECT_EQ(cached(inner), 1);     // a root and an input
    EXPECT_EQ(cached(outer), 0);
    EXPECT_EQ(cached(slice), 0);     // slices are not among the always-cached ops
    // Constants are exempt from caching, as their value can be read straight from f0.
    for (const DensityNode& node : nodes)
        if (node.kind() == DensityOp::Constant) {
            EXPECT_EQ(node.cached, 0);
        }
}

// Each text is compiled once and used only as a root. One use is too few for the counting rule, so
// a set flag can only come from the op. distance_to_point has the same single use and stays
// unmarked, which serves as the counterexample.
TEST(DensityFinish, AlwaysCachedOpsAndConstantRoots) {
    const auto c = kitCompiler();
    const char* once[] = {
        R"({"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 1})",
        R"({"type": "shift_a", "noise": "offset"})",
        R"({"type": "shift_b", "noise": "offset"})",
        R"({"type": "shift", "noise": "offset"})",
        R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 1})",
        R"({"type": "spline", "spline": {"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": 1}]}})",
        R"({"type": "find_top_surface", "density": 1, "upper_bound": 2, "lower_bound": 0, "cell_height": 1})",
        R"({"type": "interpolated", "cell_size_xz": 1, "cell_size_y": 1, "input": 1})",
    };
    std::vector<int32_t> roots;
    for (const char* text : once) roots.push_back(compileText(*c, text));
    const int32_t constantRoot = compileText(*c, "7");
    const int32_t distance = compileText(*c, R"({"type": "distance_to_point", "point": [1, 2, 3]})");
    const auto holder = c->finish();
    ASSERT_NE(holder, nullptr) << c->error();
    const DensityProgram& p = *holder->program;
    for (size_t k = 0; k < roots.size(); ++k) EXPECT_EQ(p.nodes[static_cast<size_t>(roots[k])].cached, 1) << once[k];
    EXPECT_EQ(p.nodes[static_cast<size_t>(distance)].cached, 0);
    // A constant root has a plan without entries.
    const DensityHandle h = densityHandle(holder.get(), constantRoot);
    // This has to be an ASSERT: an empty handle has plan -1, which as a size_t would index far
    // outside the plan list below.
    ASSERT_EQ(h.holder, holder.get());
    const DensityPlan& plan = p.plans[static_cast<size_t>(h.plan)];
    EXPECT_EQ(plan.root, constantRoot);
    EXPECT_TRUE(plan.order.empty());
    EXPECT_EQ(plan.slotCount, 0);
    // slotOfNode has one entry for each node of the whole program, not for each node of the plan,
    // with -1 for a node that has no slot.
    EXPECT_EQ(plan.slotOfNode, std::vector<int32_t>(p.nodes.size(), -1));
}

TEST(DensityFinish, PlansPerDistinctRootInRootOrder) {
    const auto c = kitCompiler();
    const std::string gx = kGradientX;
    const std::string interp = R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8, "input": {"type": "add", "left": )" + gx +
                               R"(, "right": {"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 1}}})";
    // root A = max(abs(interp), sq(gx)) walks into its interpolated input; the square of the
    // gradient has no interpolated input, so it is listed whole.
    const int32_t a = compileText(*c, R"({"type": "max", "left": {"type": "abs", "input": )" + interp +
                                          R"(}, "right": {"type": "square", "input": )" + gx + "}}");
    const int32_t b = compileText(*c, gx);
    // The cache wrapper adds no node of its own and yields the index of its input. It is still
    // compiled as a root, so b enters the root list a second time.
    const int32_t again = compileText(*c, R"({"type": "cache", "input": )" + gx + "}");
    EXPECT_EQ(again, b);
    ASSERT_GE(a, 0) << c->error();
    const int32_t absNode = nodeAt(*c, a).in0;
    const int32_t squareNode = nodeAt(*c, a).in1;
    const int32_t interpNode = nodeAt(*c, absNode).in0;
    EXPECT_EQ(c->roots, std::vector<int32_t>({a, b, b}));
    const auto holder = c->finish();
    ASSERT_NE(holder, nullptr) << c->error();
    const DensityProgram& p = *holder->program;
    // Three root entries but two distinct nodes: a repeated root shares one plan, and plans follow
    // the order in which their roots first appear.
    ASSERT_EQ(p.plans.size(), 2u);
    EXPECT_EQ(p.plans[0].root, a);
    // Inputs come before their readers, so the plan can be run from front to back. The walk stops
    // at the interpolated node: the add and the noise below it are not listed.
    EXPECT_EQ(p.plans[0].order, std::vector<int32_t>({interpNode, absNode, squareNode, a}));
    EXPECT_EQ(p.plans[0].interpolated, std::vector<int32_t>({interpNode}));
    EXPECT_EQ(p.plans[0].slotCount, 4);
    // A slot is the node's position in order: interpolated 0, abs 1, square 2, root 3, hence four
    // slots.
    EXPECT_EQ(p.plans[0].slotOfNode[static_cast<size_t>(squareNode)], 2);
    EXPECT_EQ(p.plans[0].slotOfNode[static_cast<size_t>(b)], -1);  // inside the square, not walked
    EXPECT_EQ(p.plans[1].root, b);
    EXPECT_EQ(p.plans[1].order, std::vector<int32_t>({b}));
    EXPECT_TRUE(p.plans[1].interpolated.empty());
    // The root listed twice counts twice (with the square's read: three uses).
    EXPECT_EQ(p.nodes[static_cast<size_t>(b)].cached, 1);
    // Only roots have plans, and so only roots have handles.
    std::vector<int32_t> expectedPlanOf(p.nodes.size(), -1);
    // The table maps a node index to its position in plans, which densityHandle must agree with.
    expectedPlanOf[static_cast<size_t>(a)] = 0;
    expectedPlanOf[static_cast<size_t>(b)] = 1;
    EXPECT_EQ(p.planOfNode, expectedPlanOf);
    const DensityHandle ha = densityHandle(holder.get(), a);
    EXPECT_EQ(ha.holder, holder.get());
    EXPECT_EQ(ha.node, a);
    EXPECT_EQ(ha.plan, 0);
    // The first two are real nodes that lack a plan; the others lie outside the node list, with
    // the node count being the first index past its end. Both kinds give the same empty handle, so
    // a caller needs only one check.
    for (int32_t node : {absNode, interpNode, -1, static_cast<int32_t>(p.nodes.size()), INT32_MAX}) {
        const DensityHandle h = densityHandle(holder.get(), node);
        EXPECT_EQ(h.holder, nullptr) << node;
        EXPECT_EQ(h.node, -1) << node;
        EXPECT_EQ(h.plan, -1) << node;
    }
    // The index is a valid root in the real holder, so it is the null holder alone that makes this
    // handle empty.
    EXPECT_EQ(densityHandle(nullptr, a).holder, nullptr);
    const DensityProgramHolder empty;
    EXPECT_EQ(densityHandle(&empty, 0).holder, nullptr);
}

TEST(DensityFinish, LifecycleAndIds) {
    // No roots: finishing still succeeds and takes an id.
    const auto first = kitCompiler();
    // Unlike compileText, compileDensity adds nodes without listing a root. The program therefore
    // has nodes but no plans, and each entry of planOfNode is -1.
    EXPECT_GE(compileDensity(*first, json(R"({"type": "abs", "input": {"type": "shift", "noise": "surface"}})")), 0);
    const auto a = first->finish();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->program->plans.empty());
    EXPECT_EQ(a->program->planOfNode, std::vector<int32_t>(a->program->nodes.size(), -1));
    EXPECT_GE(a->program->id, 1u);
    // This compares shared pointers, so the program holds the very state its compiler was given
    // and keeps it alive.
    EXPECT_EQ(a->program->randomState, kitState());
    // Once handed out: no second program, no more roots, and the error stays as it was.
    EXPECT_EQ(first->program, nullptr);
    // After the hand-over a call reports failure only through its result, null or -1. A caller
    // that looked at error() alone would find it empty and miss the failure.
    EXPECT_EQ(first->finish(), nullptr);
    EXPECT_EQ(first->addRootByName("edge/foo"), -1);
    EXPECT_EQ(addRootValue(*first, json("1")), -1);
    EXPECT_EQ(first->error(), "");
    // Both variables start with recognisable values: a failed call must replace the old message
    // but leave the output index at 5.
    std::string loader = "earlier";
    int32_t out = 5;
    EXPECT_FALSE(compileRouterOutput(loader, *first, nullptr, "noise_router.depth", out));
    EXPECT_EQ(loader, "noise settings: noise_router.depth missing");
    EXPECT_EQ(out, 5);

    const auto failed = kitCompiler();
    // A failed compile blocks finish() as well, but the program stays in place. A null program is
    // thus the sign of a hand-over and not of an error.
    EXPECT_EQ(compileText(*failed, R"({"type": "nope"})"), -1);
    EXPECT_EQ(failed->finish(), nullptr);
    EXPECT_NE(failed->program, nullptr);  // kept: the failure was no hand-over
    // The type was written without a namespace; the message shows it with the default one put in
    // front.
    EXPECT_EQ(failed->error(), "unsupported density function type 'zuriredev:nope'");

    const auto second = kitCompiler();
    const auto b = second->finish();
    ASSERT_NE(b, nullptr);
    // Ids grow from one finished program to the next. Only the order is checked, so no test should
    // rely on a step of exactly one.
    EXPECT_GT(b->program->id, a->program->id);
    // A null state is reported by an exception from create, not through a null result or error(),
    // as there is no compiler yet that could hold a message.
    EXPECT_THROW(DensityCompiler::create(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace drovik::worldgen
