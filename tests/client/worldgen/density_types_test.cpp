// The density-function types: every message of the compiler with the first failure deciding,
// the node each type becomes (inputs, parameters, pools), splines and old blended noises.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "tests/client/worldgen/density_fixtures.h"
#include "tests/kit/kit_density.h"

namespace drovik::worldgen {
namespace {

using namespace density_test;

// One refused value and the exact message it must leave behind. The message is a std::string
// rather than a literal because one case builds its text at run time from the kit's folder path.
struct BadValue {
    const char* text;
    std::string message;
};

// Interpolated functions inside one another multiply the corners a point needs (cells of 3, 5, 7
// ... blocks: a chunk took 15 times as long at six levels and about three times more at each
// further one), so more than four are refused, counted along every chain of inputs whether
// inline or through a shared reference, and not across siblings.
TEST(DensityTypes, InterpolatedInsideOneAnotherAtMostFourDeep) {
    // Wraps inner from the inside out, so the last pass is the outermost function: nest(2, x) is x
    // inside a cell size of 3 inside a cell size of 5. Zero levels would return inner unchanged.
    // The horizontal size grows by 2 per level, so no two levels of one nest have equal
    // parameters.
    const auto nest = [](int levels, const std::string& inner) {
        std::string text = inner;
        for (int i = 0; i < levels; ++i)
            text = R"({"type": "interpolated", "cell_size_xz": )" + std::to_string(3 + 2 * i) + R"(, "cell_size_y": 5, "input": )" +
                   text + "}";
        return text;
    };
    // The leaf depends on x, so the nests are built around a value that varies with position
    // rather than a constant.
    const std::string x = R"({"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 16, "from_value": 0, "to_value": 1})";
    const std::string refused = "interpolated: more than 4 interpolated functions inside one another";
    // What counts is the longest chain, not the sum. Two nests of four side by side under one add
    // are still four deep. Two around an add of two and one make 2 + 2 = 4 and pass, while two
    // around a mul that holds three make 5 and fail, so an ordinary function in between does not
    // restart the count.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {nest(4, x), true},
        {nest(5, x), false},
        {R"({"type": "add", "left": )" + nest(4, x) + R"(, "right": )" + nest(4, x) + "}", true},
        {nest(2, R"({"type": "add", "left": )" + nest(2, x) + R"(, "right": )" + nest(1, x) + "}"), true},
        {nest(2, R"({"type": "mul", "left": 2, "right": )" + nest(3, x) + "}"), false},
        // ops/interpolated holds one: four around it are five.
        {nest(3, R"("ops/interpolated")"), true},
        {nest(4, R"("ops/interpolated")"), false},
    };
    // A compiler keeps its first error, so each case needs one of its own; otherwise the first
    // refused nest would fail the accepted ones after it.
    for (const auto& c : cases) {
        // The deep nests are long texts, so the trace shows just the first 120 characters; substr
        // takes shorter ones whole.
        SCOPED_TRACE(c.text.substr(0, 120));
        const auto compiler = kitCompiler();
        const int32_t root = compileText(*compiler, c.text);
        EXPECT_EQ(root >= 0, c.ok) << compiler->error();
        // An accepted nest must also leave the error empty, which catches a compile that returns a
        // root but still records a complaint.
        EXPECT_EQ(compiler->error(), c.ok ? "" : refused);
    }
}

// Many of these values have more than one thing wrong, and the expected message then fixes the
// order of the checks. A clamp with a text as min and no input reports the input, and a gradient
// with equal coordinates and a bad tiling reports the tiling. Moving a check in the compiler can
// therefore change a message here even when the same values are still refused.
TEST(DensityTypes, EveryMessageWithTheFirstFailureDeciding) {
    // The message for a noise that cannot be opened contains the full path, which depends on where
    // the kit folder lies, so the expected text is built with the same path operations instead of
    // being written out.
    const std::string noiseFile = (kitWorldgen() / "noise" / "no_such_noise.json").string();
    const std::vector<BadValue> cases = {
        // Values that are no density.
        {"1e39", "density function: bad constant"},
        {"true", "density function: expected a number, a reference or an object"},
        {"null", "density function: expected a number, a reference or an object"},
        {"[1, 2]", "density function: expected a number, a reference or an object"},
        {R"({"left": 1, "right": 2})", "density function: object without a 'type'"},
        {R"({"type": 3})", "density function: object without a 'type'"},
        // Type names: another namespace keeps its prefix behind ours.
        {R"({"type": "foo:bar"})", "unsupported density function type 'zuriredev:foo:bar'"},
        {R"({"type": "zuriredev:flat_cache", "input": 1})", "unsupported density function type 'zuriredev:flat_cache'"},
        {R"({"type": "zuriredev:"})", "unsupported density function type 'zuriredev:'"},
        // Members, in reading order.
        {R"({"type": "add", "argument1": 1, "argument2": 2})", "add: 'left' missing"},
        {R"({"type": "zuriredev:max", "left": 1})", "max: 'right' missing"},
        {R"({"type": "squeeze"})", "squeeze: 'input' missing"},
        {R"({"type": "lerp", "alpha": 1, "first": 2})", "lerp: 'second' missing"},
        {R"({"type": "clamp", "min": "a"})", "clamp: 'input' missing"},
        {R"({"type": "clamp", "input": 1, "max": 2})", "clamp: 'min' missing or not a number"},
        {R"({"type": "clamp", "input": 1, "min": 0, "max": "2"})", "clamp: 'max' missing or not a number"},
        {R"({"type": "constant", "argument": 1e39})", "constant: 'argument' missing or not a number"},
        {R"({"type": "constant"})", "constant: 'argument' missing or not a number"},
        {R"({"type": "cache"})", "cache: 'input' missing"},
        {R"({"type": "blend_density", "input": true})", "density function: expected a number, a reference or an object"},
        {R"({"type": "range_choice", "input": 1, "min_inclusive": 0, "when_in_range": 1, "when_out_of_range": 2})",
         "range_choice: 'max_exclusive' missing or not a number"},
        {R"({"type": "range_choice", "input": 1, "min_inclusive": 0, "max_exclusive": 1, "when_in_range": 1})",
         "range_choice: 'when_out_of_range' missing"},
        // interval_select: the shape is checked before a function is compiled.
        {R"({"type": "interval_select", "thresholds": [], "functions": [1]})", "interval_select: 'input' missing"},
        {R"({"type": "interval_select", "input": 1, "thresholds": [0, 1], "functions": [true, 2]})",
         "interval_select: needs N thresholds and N + 1 functions"},
        {R"({"type": "interval_select", "input": 1, "thresholds": 0, "functions": [1, 2]})",
         "interval_select: needs N thresholds and N + 1 functions"},
        {R"({"type": "interval_select", "input": 1, "functions": [1]})",
         "interval_select: needs N thresholds and N + 1 functions"},
        {R"({"type": "interval_select", "input": 1, "thresholds": [0.5, "1"], "functions": [true, 2, 3]})",
         "interval_select: bad threshold"},
        {R"({"type": "interval_select", "input": 1, "thresholds": [0.5], "functions": [1, {"type": "nope"}]})",
         "unsupported density function type 'zuriredev:nope'"},
        // distance_to_point.
        {R"({"type": "distance_to_point", "point": [1, 2]})", "distance_to_point: bad 'point'"},
        {R"({"type": "distance_to_point", "point": [1, 2, "3"]})", "distance_to_point: bad 'point'"},
        {R"({"type": "distance_to_point", "point": {"x": 1}})", "distance_to_point: bad 'point'"},
        {R"({"type": "distance_to_point"})", "distance_to_point: bad 'point'"},
        // slice: its coordinate has a message of its own.
        {R"({"type": "slice", "axis": "w", "coordinate": 1, "input": 1})", "slice: bad 'axis'"},
        {R"({"type": "slice", "axis": 1, "coordinate": 1, "input": 1})", "slice: bad 'axis'"},
        {R"({"type": "slice", "axis": "x", "coordinate": 1.5, "input": 1})", "slice: bad 'coordinate'"},
        {R"({"type": "slice", "axis": "x", "input": 1})", "slice: bad 'coordinate'"},
        {R"({"type": "slice", "axis": "x", "coordinate": 3})", "slice: 'input' missing"},
        // gradient.
        {R"({"type": "gradient", "axis": "q", "from_coordinate": "x"})", "gradient: bad 'axis'"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 0.5, "to_coordinate": 1})",
         "gradient: 'from_coordinate' missing or not an integer"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0})",
         "gradient: 'to_value' missing or not a number"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0, "to_value": 1, "tiling": "mirror"})",
         "gradient: only the clamp_to_edge tiling is supported"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0, "to_value": 1, "tiling": 1})",
         "gradient: only the clamp_to_edge tiling is supported"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 5, "to_coordinate": 5, "from_value": 0, "to_value": 1, "tiling": "mirror"})",
         "gradient: only the clamp_to_edge tiling is supported"},
        {R"({"type": "gradient", "axis": "y", "from_coordinate": 5, "to_coordinate": 5, "from_value": 0, "to_value": 1})",
         "gradient: from_coordinate equals to_coordinate"},
        // Noises: no inline definitions; the lookup's own messages pass through.
        {R"({"type": "noise", "noise": {"base_octave": 0}, "xz_scale": 1, "y_scale": 1})", "noise: 'noise' missing"},
        {R"({"type": "noise", "xz_scale": 1, "y_scale": 1})", "noise: 'noise' missing"},
        {R"({"type": "noise", "noise": "surface", "xz_scale": "1", "y_scale": 1})",
         "noise: 'xz_scale' missing or not a number"},
        {R"({"type": "noise", "noise": "no_such_noise", "xz_scale": 1, "y_scale": 1, "shift_x": true})",
         "cannot open " + noiseFile},
        {R"({"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 1, "shift_x": 1, "shift_y": true})",
         "density function: expected a number, a reference or an object"},
        {R"({"type": "shift_a"})", "shift_a: 'noise' missing"},
        {R"({"type": "zuriredev:shift_b", "noise": 7})", "shift_b: 'noise' missing"},
        {R"({"type": "shift", "noise": "other:offset"})", "noise 'other:offset': only the zuriredev namespace is supported"},
        // Splines.
        {R"({"type": "spline"})", "spline: 'spline' missing"},
        {R"({"type": "spline", "spline": 1e39})", "spline: bad constant"},
        {R"({"type": "spline", "spline": "offset"})", "spline: expected an object or a number"},
        {R"({"type": "spline", "spline": {"points": []}})", "spline: 'coordinate' missing"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": []}})", "spline: 'points' missing or empty"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": {}}})", "spline: 'points' missing or empty"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [7]}})",
         "spline point: 'location' missing or not a number"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [{"location": 0, "value": 1}]}})",
         "spline point: 'derivative' missing or not a number"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [{"location": 0, "derivative": 0}]}})",
         "spline point: 'value' missing"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": 1e39}]}})",
         "spline: bad constant"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": "offset"}]}})",
         "spline: expected an object or a number"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [
            {"location": -1, "derivative": 0, "value": 0}, {"location": 0, "derivative": 0, "value": 1},
            {"location": 0, "derivative": 0, "value": 2}]}})",
         "spline: points must be sorted by location"},
        {R"({"type": "spline", "spline": {"coordinate": 1, "points": [
            {"location": 1, "derivative": 0, "value": 0}, {"location": 0, "derivative": 0, "value": {"coordinate": 2}}]}})",
         "spline: 'points' missing or empty"},
        // interpolated and find_top_surface.
        {R"({"type": "interpolated", "cell_size_xz": 4.5, "cell_size_y": 8, "input": 1})",
         "interpolated: 'cell_size_xz' missing or not an integer"},
        {R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 0})", "interpolated: cell sizes must be positive"},
        {R"({"type": "interpolated", "cell_size_xz": -4, "cell_size_y": 8, "input": 1})",
         "interpolated: cell sizes must be positive"},
        {R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8})", "interpolated: 'input' missing"},
        {R"({"type": "find_top_surface", "upper_bound": 1, "lower_bound": 0, "cell_height": 8})",
         "find_top_surface: 'density' missing"},
        {R"({"type": "find_top_surface", "density": 1, "upper_bound": 2, "cell_height": 8})",
         "find_top_surface: 'lower_bound' missing or not an integer"},
        {R"({"type": "find_top_surface", "density": 1, "upper_bound": 2, "lower_bound": -64, "cell_height": 0})",
         "find_top_surface: cell_height must be positive"},
        // Old blended noise: every member required, within its bounds.
        {R"({"type": "old_blended_noise", "xz_scale": 0.0009, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 1})",
         "old_blended_noise: xz_scale missing or out of range"},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": 1, "smear_scale_multiplier": 1})",
         "old_blended_noise: y_factor missing or out of range"},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 8.5})",
         "old_blended_noise: smear_scale_multiplier missing or out of range"},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 0.5})",
         "old_blended_noise: smear_scale_multiplier missing or out of range"},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1000.5, "xz_factor": 1, "y_factor": 1e9, "smear_scale_multiplier": 0})",
         "old_blended_noise: y_scale missing or out of range"},
        {R"({"type": "old_blended_noise", "xz_scale": 1, "y_scale": 1, "xz_factor": "1", "y_factor": 1, "smear_scale_multiplier": 1})",
         "old_blended_noise: xz_factor missing or out of range"},
        // The innermost failure is the one reported.
        {R"({"type": "add", "left": {"type": "abs", "input": {"type": "clamp", "input": 1}}, "right": {"type": "nope"}})",
         "clamp: 'min' missing or not a number"},
    };
    // The same compiler is used for the bad value and the follow-up values below, because the
    // second half of the loop is about what remains after a failure. The next case starts with a
    // new one.
    for (const BadValue& c : cases) {
        const auto compiler = kitCompiler();
        EXPECT_EQ(compileText(*compiler, c.text), -1) << c.text;
        // Compared in full, not by a part of the text, so rewording a message in the compiler has
        // to be matched in the table.
        EXPECT_EQ(compiler->error(), c.message) << c.text;
        // Both nesting counters must return to zero on the failure path too. In the last case the
        // failure happens in a clamp inside an abs inside an add, so three levels have to be
        // unwound. A count left behind would carry over to the next value given to this compiler.
        EXPECT_EQ(compiler->depth, 0) << c.text;
        EXPECT_EQ(compiler->splineDepth, 0) << c.text;
        // A refused value must not leave a root behind, not even when some of its inputs had
        // already compiled.
        EXPECT_TRUE(compiler->roots.empty()) << c.text;
        // The first error stays: a later failure does not replace it, a later success adds a root.
        EXPECT_EQ(compileText(*compiler, R"({"type": "clamp", "input": 1})"), -1);
        EXPECT_EQ(compiler->error(), c.message) << c.text;
        // The recorded error does not block further compiling: 2.5 still gets a valid index. It is
        // finish, below, that turns the error into a refusal.
        EXPECT_GE(compileText(*compiler, "2.5"), 0);
        EXPECT_EQ(compiler->error(), c.message) << c.text;
        // By now there is one good root from 2.5, yet finish must give null, since a single failed
        // value spoils the whole program. A caller may therefore compile several values and check
        // once at the end.
        EXPECT_EQ(compiler->finish(), nullptr) << c.text;
    }
}

// Some of these sit at the edge of a range. -3.4028235e38 is the lowest finite single-precision
// value and passes, while 1e39 is refused as a constant in the test above. A lower_bound of
// 2147483647 is the largest 32-bit integer and also lies above the upper_bound of 2, so the two
// bounds are not compared with each other when compiling.
TEST(DensityTypes, ValuesOfTheReadersAreAcceptedInTheirWrittenForms) {
    // Integers written with a fraction or an exponent, prefixed type names, a clamp whose bounds
    // are reversed, and the clamp_to_edge tiling with or without our namespace.
    const char* accepted[] = {
        R"({"type": "interpolated", "cell_size_xz": 4.0, "cell_size_y": 8e0, "input": 1})",
        R"({"type": "zuriredev:clamp", "input": {"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0, "to_value": 1}, "min": 1, "max": -1})",
        R"({"type": "gradient", "axis": "z", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0, "to_value": 1, "tiling": "clamp_to_edge"})",
        R"({"type": "gradient", "axis": "z", "from_coordinate": 0, "to_coordinate": 1, "from_value": 0, "to_value": 1, "tiling": "zuriredev:clamp_to_edge"})",
        R"({"type": "constant", "argument": -3.4028235e38})",
        R"({"type": "find_top_surface", "density": 1, "upper_bound": 2, "lower_bound": 2147483647, "cell_height": 1})",
    };
    for (const char* text : accepted) {
        const auto compiler = kitCompiler();
        EXPECT_GE(compileText(*compiler, text), 0) << text << ": " << compiler->error();
        // The error is checked besides the index, so that a form accepted with a message left
        // behind also fails.
        EXPECT_EQ(compiler->error(), "") << text;
    }
}

// One compiler serves the whole test, and the checks rely on it merging equal functions: when gx
// is written again inside another function, it must resolve to the index x got here. With a
// compiler per type, or without merging, the comparisons with x, y and z would mean nothing.
TEST(DensityTypes, NodeLayoutOfEachType) {
    const auto c = kitCompiler();
    // The three gradients differ in nothing but their axis. That is enough to give them separate
    // nodes, so a swapped input shows up as a wrong index.
    const std::string gx = R"({"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 10, "from_value": 0, "to_value": 1})";
    const std::string gy = R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 10, "from_value": 0, "to_value": 1})";
    const std::string gz = R"({"type": "gradient", "axis": "z", "from_coordinate": 0, "to_coordinate": 10, "from_value": 0, "to_value": 1})";
    const int32_t x = compileText(*c, gx);
    const int32_t y = compileText(*c, gy);
    const int32_t z = compileText(*c, gz);
    ASSERT_GE(z, 0) << c->error();

    // Unary types, in table order.
    const char* unary[] = {"abs", "square", "cube", "half_negative", "quarter_negative", "squeeze", "negate"};
    // The position in the array is part of the check: abs must have code 13 and negate, the
    // seventh, 19. A new unary type put in the middle of the codes would shift the ones behind it
    // and fail here.
    for (int k = 0; k < 7; ++k) {
        const int32_t n = compileText(*c, std::string(R"({"type": ")") + unary[k] + R"(", "input": )" + gx + "}");
        EXPECT_EQ(nodeAt(*c, n).op, 13 + k) << unary[k];
        EXPECT_EQ(nodeAt(*c, n).in0, x) << unary[k];
        // An input slot that a type does not use holds -1, which cannot be mistaken for the node
        // at index 0.
        EXPECT_EQ(nodeAt(*c, n).in1, -1) << unary[k];
    }
    // Binary types of two non-constant inputs keep their codes 1..6.
    const char* binary[] = {"add", "sub", "mul", "div", "min", "max"};
    // The codes run from add at 1 to max at 6, with left in in0 and right in in1. The order
    // matters for sub and div, whose result changes when the inputs are swapped.
    for (int k = 0; k < 6; ++k) {
        const int32_t n = compileText(*c, std::string(R"({"type": ")") + binary[k] + R"(", "left": )" + gx +
                                              R"(, "right": )" + gy + "}");
        EXPECT_EQ(nodeAt(*c, n).op, 1 + k) << binary[k];
        EXPECT_EQ(nodeAt(*c, n).in0, x);
        EXPECT_EQ(nodeAt(*c, n).in1, y);
    }

    // The bounds travel in the node itself rather than as constant nodes. -0.5 and 0.25 are exact
    // in single precision, so they can be compared directly.
    const DensityNode clamp = nodeAt(*c, compileText(*c, R"({"type": "clamp", "input": )" + gx + R"(, "min": -0.5, "max": 0.25})"));
    EXPECT_EQ(clamp.kind(), DensityOp::Clamp);
    EXPECT_EQ(clamp.in0, x);
    EXPECT_EQ(clamp.f0, -0.5f);
    EXPECT_EQ(clamp.f1, 0.25f);

    // The inputs are stored in the order alpha, first, second. Three different axes are used so
    // that an exchange of any two would be noticed.
    const DensityNode lerp = nodeAt(*c, compileText(*c, R"({"type": "lerp", "alpha": )" + gx + R"(, "first": )" + gy + R"(, "second": )" + gz + "}"));
    EXPECT_EQ(lerp.kind(), DensityOp::Lerp);
    EXPECT_EQ(std::vector<int32_t>({lerp.in0, lerp.in1, lerp.in2}), std::vector<int32_t>({x, y, z}));

    // in0 is the value being tested, in1 the result inside the range and in2 the result outside
    // it. f0 is the inclusive lower limit and f1 the exclusive upper one, so the node carries the
    // whole choice without a pool.
    const DensityNode range = nodeAt(*c, compileText(*c, R"({"type": "range_choice", "input": )" + gx +
                                                           R"(, "min_inclusive": -1, "max_exclusive": 0.5, "when_in_range": )" + gy +
                                                           R"(, "when_out_of_range": )" + gz + "}"));
    EXPECT_EQ(range.kind(), DensityOp::RangeChoice);
    EXPECT_EQ(std::vector<int32_t>({range.in0, range.in1, range.in2}), std::vector<int32_t>({x, y, z}));
    EXPECT_EQ(range.f0, -1.0f);
    EXPECT_EQ(range.f1, 0.5f);

    // The axis becomes a number in i0, with z as 2, and i1 is the fixed coordinate, which may be
    // negative. The input is the x gradient although the slice is along z: the node is built as
    // written even where its input does not depend on the sliced axis.
    const DensityNode slice = nodeAt(*c, compileText(*c, R"({"type": "slice", "axis": "z", "coordinate": -7, "input": )" + gx + "}"));
    EXPECT_EQ(slice.kind(), DensityOp::Slice);
    EXPECT_EQ(slice.in0, x);
    EXPECT_EQ(slice.i0, 2);
    EXPECT_EQ(slice.i1, -7);

    // Besides the two cell sizes in i0 and i1, the node keeps their reciprocals in f0 and f1. For
    // 3 the reciprocal is rounded, so it is compared bit for bit with the single-precision
    // quotient; for 8 it is exactly 0.125.
    const DensityNode interpolated =
        nodeAt(*c, compileText(*c, R"({"type": "interpolated", "cell_size_xz": 3, "cell_size_y": 8, "input": )" + gy + "}"));
    EXPECT_EQ(interpolated.kind(), DensityOp::Interpolated);
    EXPECT_EQ(interpolated.in0, y);
    EXPECT_EQ(interpolated.i0, 3);
    EXPECT_EQ(interpolated.i1, 8);
    EXPECT_EQ(std::bit_cast<uint32_t>(interpolated.f0), std::bit_cast<uint32_t>(1.0f / 3.0f));
    EXPECT_EQ(interpolated.f1, 0.125f);

    // The upper bound is a function of its own and takes an input slot, while the lower bound and
    // the cell height are plain integers in i0 and i1.
    const DensityNode top = nodeAt(*c, compileText(*c, R"({"type": "find_top_surface", "density": )" + gx +
                                                         R"(, "upper_bound": )" + gz + R"(, "lower_bound": -64, "cell_height": 8})"));
    EXPECT_EQ(top.kind(), DensityOp::FindTopSurface);
    EXPECT_EQ(top.in0, x);
    EXPECT_EQ(top.in1, z);
    EXPECT_EQ(top.i0, -64);
    EXPECT_EQ(top.i1, 8);

    // Distance: x and y as doubles, z narrowed to single precision; an unknown metric is the default.
    const std::vector<std::pair<const char*, int32_t>> metrics = {
        {"", 0}, {R"(, "metric": "euclidean")", 0}, {R"(, "metric": "manhattan")", 1},
        {R"(, "metric": "chebyshev")", 2}, {R"(, "metric": "euclidean_squared")", 3}, {R"(, "metric": 2)", 0}};
    // The last pair gives the metric as the number 2. It must fall back to code 0 and not be taken
    // for the code of chebyshev, since a metric is recognised by its name alone.
    for (const auto& [metric, code] : metrics) {
        const DensityNode distance = nodeAt(
            *c, compileText(*c, std::string(R"({"type": "distance_to_point", "point": [0.1, -2.5e10, 0.1])") + metric + "}"));
        EXPECT_EQ(distance.kind(), DensityOp::DistanceToPoint);
        EXPECT_EQ(distance.i0, code) << metric;
        // 0.1 has no exact binary form, so its double and single-precision values differ. Had x
        // passed through a float on the way, this comparison would fail; f0 below expects the
        // rounded 0.1f for z. The type has no inputs, hence -1 in in0.
        EXPECT_EQ(distance.d0, 0.1);
        EXPECT_EQ(distance.d1, -2.5e10);
        EXPECT_EQ(distance.f0, 0.1f);
        EXPECT_EQ(distance.in0, -1);
    }

    // Shifts and noises name their noise's position; each distinct noise has one.
    const DensityNode shiftA = nodeAt(*c, compileText(*c, R"({"type": "shift_a", "noise": "offset"})"));
    // Written with the namespace on purpose: the prefixed and the bare name must lead to the same
    // noise, which the equal i0 values below confirm.
    const DensityNode shiftB = nodeAt(*c, compileText(*c, R"({"type": "shift_b", "noise": "zuriredev:offset"})"));
    const DensityNode shift = nodeAt(*c, compileText(*c, R"({"type": "shift", "noise": "surface"})"));
    EXPECT_EQ(shiftA.kind(), DensityOp::ShiftA);
    EXPECT_EQ(shiftB.kind(), DensityOp::ShiftB);
    EXPECT_EQ(shift.kind(), DensityOp::Shift);
    EXPECT_EQ(shiftA.i0, shiftB.i0);
    EXPECT_NE(shift.i0, shiftA.i0);
    // Three nodes were made but two noises are expected, offset and surface. This is an ASSERT
    // because the pool is indexed by shiftA.i0 right after it.
    ASSERT_EQ(c->program->noises.size(), 2u);
    std::string error;
    // The entry in the program must be what the kit's random state gives for that name, not a
    // second noise built from the same file.
    EXPECT_EQ(c->program->noises[static_cast<size_t>(shiftA.i0)], kitState()->noise("offset", error));

    // The fixed blend values.
    for (const auto& [type, value] : std::vector<std::pair<const char*, float>>{
             {"blend_alpha", 1.0f}, {"blend_offset", 0.0f}, {"zuriredev:beardifier", 0.0f}}) {
        // These types need no members and become ordinary constants. The values are compared by
        // their bits because 0.0 and -0.0 compare equal as floats, and the sign of a zero can
        // still matter to a later operation.
        const DensityNode constant = nodeAt(*c, compileText(*c, std::string(R"({"type": ")") + type + "\"}"));
        EXPECT_EQ(constant.kind(), DensityOp::Constant) << type;
        EXPECT_EQ(std::bit_cast<uint32_t>(constant.f0), std::bit_cast<uint32_t>(value)) << type;
    }
    // Since the first error stays, one check at the end covers every value compiled in this test.
    EXPECT_EQ(c->error(), "");
}

// A wrapper of this kind hands back the index of its input. With an input of 5 the program
// therefore holds a single node, the constant itself, and the returned index points straight at
// it.
TEST(DensityTypes, CacheAddsNoNode) {
    for (const char* type : {"cache", "zuriredev:cache", "blend_density"}) {
        const auto c = kitCompiler();
        const int32_t index = compileText(*c, std::string(R"({"type": ")") + type + R"(", "input": 5})");
        ASSERT_GE(index, 0) << c->error();
        EXPECT_EQ(c->program->nodes.size(), 1u) << type;
        EXPECT_EQ(opAt(*c, index), DensityOp::Constant);
        EXPECT_EQ(nodeAt(*c, index).f0, 5.0f);
    }
}

// A point goes through an interval selection's thresholds in turn (they need not be sorted), so
// one of 10,000 made a chunk 50 times slower: more than 256 are refused.
TEST(DensityTypes, IntervalSelectionsHoldAtMost256Thresholds) {
    // Threshold i has the value i and function i gives the value i, which makes the result
    // readable as the position chosen. For a count of 3 the thresholds are 0, 1, 2 and the
    // functions 0, 1, 2, 3.
    const auto select = [](size_t count) {
        // The functions start with one entry before the loop because a selection needs one more
        // function than it has thresholds.
        std::string thresholds, functions = "0";
        for (size_t i = 0; i < count; ++i) {
            thresholds += (i ? ", " : "") + std::to_string(i);
            functions += ", " + std::to_string(i + 1);
        }
        return R"({"type": "interval_select", "input": 200.5, "thresholds": [)" + thresholds + R"(], "functions": [)" +
               functions + "]}";
    };
    // The limit itself, the first count beyond it and a very large one. The last must be refused
    // with the same message as 257.
    for (const size_t count : {size_t{256}, size_t{257}, size_t{100000}}) {
        SCOPED_TRACE(count);
        const auto compiler = kitCompiler();
        const int32_t root = compileText(*compiler, select(count));
        if (count > kMaxIntervalThresholds) {
            EXPECT_EQ(root, -1);
            EXPECT_EQ(compiler->error(), "interval_select: more than 256 thresholds");
            continue;
        }
        ASSERT_GE(root, 0) << compiler->error();
        // Evaluation works on the finished program. The holder stays in a local because the handle
        // below gets just its raw pointer, and the index from compileText is still used to find
        // the function after finishing.
        const auto holder = compiler->finish();
        ASSERT_TRUE(holder);
        // The first threshold above 200.5 is 201, the 202nd: its function gives 201.
        EXPECT_EQ(densityHandle(holder.get(), root).evaluateAt(0, 0, 0), 201.0f);
    }
}

// A selection can have any allowed number of thresholds and functions, so they do not fit in the
// node. It stores a start and a count for each of two pools instead: i0 and i1 for the thresholds,
// i2 and i3 for the indices of the functions.
TEST(DensityTypes, IntervalSelectFillsThePools) {
    const auto c = kitCompiler();
    // Unsorted thresholds are stored as written.
    const int32_t first = compileText(*c, R"({"type": "interval_select", "input": {"type": "shift", "noise": "surface"},
        "thresholds": [0.5, -0.25], "functions": [1, {"type": "shift_a", "noise": "offset"}, 3]})");
    ASSERT_GE(first, 0) << c->error();
    const DensityNode& node = nodeAt(*c, first);
    EXPECT_EQ(node.kind(), DensityOp::IntervalSelect);
    EXPECT_EQ(opAt(*c, node.in0), DensityOp::Shift);
    // The first selection starts both pools: two thresholds from position 0 and three functions
    // from position 0.
    EXPECT_EQ(node.i0, 0);
    EXPECT_EQ(node.i1, 2);
    EXPECT_EQ(node.i2, 0);
    EXPECT_EQ(node.i3, 3);
    EXPECT_EQ(c->program->thresholds, std::vector<float>({0.5f, -0.25f}));
    // The pool holds node indices, not values, in the order the functions were written. The
    // constants 1 and 3 and the shift between them are each reached through one more lookup.
    ASSERT_EQ(c->program->indexPool.size(), 3u);
    EXPECT_EQ(nodeAt(*c, c->program->indexPool[0]).f0, 1.0f);
    EXPECT_EQ(opAt(*c, c->program->indexPool[1]), DensityOp::ShiftA);
    EXPECT_EQ(nodeAt(*c, c->program->indexPool[2]).f0, 3.0f);

    // No thresholds and one function compile; the pools grow behind the first selection.
    const int32_t second = compileText(*c, R"({"type": "interval_select", "input": 0, "thresholds": [], "functions": [7]})");
    ASSERT_GE(second, 0) << c->error();
    // The new ranges begin where the first selection ended: at 2 for the thresholds, although it
    // adds none, and at 3 for its one function. An empty range still has a valid start.
    EXPECT_EQ(nodeAt(*c, second).i0, 2);
    EXPECT_EQ(nodeAt(*c, second).i1, 0);
    EXPECT_EQ(nodeAt(*c, second).i2, 3);
    EXPECT_EQ(nodeAt(*c, second).i3, 1);
}

// The node stores the slope so that evaluating needs no division. Its sign depends on the
// direction in which the coordinates were written, so the sorted range alone would not be enough.
TEST(DensityTypes, GradientSlopeInSinglePrecision) {
    const auto c = kitCompiler();
    const DensityNode down = nodeAt(*c, compileText(*c, R"({"type": "gradient", "axis": "y", "from_coordinate": 10,
        "to_coordinate": 0, "from_value": 0, "to_value": 1})"));
    EXPECT_EQ(down.kind(), DensityOp::Gradient);
    // i0 is the axis, y being 1. i1 keeps from_coordinate as written, here 10, while i2 and i3
    // hold the smaller and the larger coordinate, 0 and 10. In the falling case from_coordinate is
    // thus the upper end.
    EXPECT_EQ(down.i0, 1);
    EXPECT_EQ(down.i1, 10);
    EXPECT_EQ(down.i2, 0);
    EXPECT_EQ(down.i3, 10);
    EXPECT_EQ(down.f0, 0.0f);
    // The value rises by 1 while the coordinate goes from 10 to 0, so the slope is 1 / (0 - 10) =
    // -0.1, rounded to single precision.
    EXPECT_EQ(std::bit_cast<uint32_t>(down.f1), std::bit_cast<uint32_t>(-0.1f));
    // The widest span: the difference needs 33 bits and keeps its sign.
    const DensityNode wide = nodeAt(*c, compileText(*c, R"({"type": "gradient", "axis": "x", "from_coordinate": -2147483648,
        "to_coordinate": 2147483647, "from_value": 0, "to_value": 1})"));
    EXPECT_EQ(wide.i2, INT32_MIN);
    EXPECT_EQ(wide.i3, INT32_MAX);
    // The difference is 2147483647 + 2147483648 = 4294967295, which rounds to 4294967296 as a
    // float. Taken in 32 bits it would wrap to -1 and the slope would come out as -1.
    EXPECT_EQ(wide.f1, 1.0f / 4294967296.0f);
}

// The mode in i1 says which inputs a noise has to evaluate: 0 for none, 1 for x and z, 2 for x, y
// and z. Which mode is chosen depends on the compiled shifts, so the same noise gets a different
// layout when one of them turns out to be zero.
TEST(DensityTypes, NoiseShiftModes) {
    const auto c = kitCompiler();
    // The text is left without its closing brace so that each case can append its own shift
    // members and close the object itself.
    const std::string head = R"({"type": "noise", "noise": "surface", "xz_scale": 0.25, "y_scale": 0.125)";
    // Only a shift_y of 0: no inputs at all.
    const DensityNode plain = nodeAt(*c, compileText(*c, head + R"(, "shift_y": 0})"));
    EXPECT_EQ(plain.kind(), DensityOp::Noise);
    EXPECT_EQ(plain.i1, 0);
    EXPECT_EQ(std::vector<int32_t>({plain.in0, plain.in1, plain.in2}), std::vector<int32_t>({-1, -1, -1}));
    // The scales are kept as doubles in d0 and d1, unlike the parameters of a clamp or a range,
    // which are single precision.
    EXPECT_EQ(plain.d0, 0.25);
    EXPECT_EQ(plain.d1, 0.125);
    // Zero shifts of either sign count as no shift.
    const int32_t zeros = compileText(*c, head + R"(, "shift_x": -0.0, "shift_z": 0, "shift_y": {"type": "constant", "argument": -0.0}})");
    // shift_y is written here as a constant function rather than a number, and still counts as
    // zero: the decision looks at the compiled node, not at the form in the text.
    EXPECT_EQ(nodeAt(*c, zeros).i1, 0);
    EXPECT_EQ(nodeAt(*c, zeros).in0, -1);

    // Only a non-constant shift_x: mode 1, with a constant 0 for z.
    const int32_t shiftA = compileText(*c, R"({"type": "shift_a", "noise": "offset"})");
    const DensityNode one = nodeAt(*c, compileText(*c, head + R"(, "shift_x": {"type": "shift_a", "noise": "offset"}})"));
    // in1 stays -1 because mode 1 has no vertical shift, while in0 is the very node compiled on
    // its own just before, again through merging.
    EXPECT_EQ(one.i1, 1);
    EXPECT_EQ(one.in0, shiftA);
    EXPECT_EQ(one.in1, -1);
    ASSERT_GE(one.in2, 0);
    EXPECT_EQ(opAt(*c, one.in2), DensityOp::Constant);
    // Zero bits mean +0. A plain comparison with 0 would also accept -0, which is what the next
    // case is about.
    EXPECT_EQ(std::bit_cast<uint32_t>(nodeAt(*c, one.in2).f0), 0u);
    // A written zero shift stays as written (here -0) when another shift is not zero.
    const DensityNode kept = nodeAt(*c, compileText(*c, head + R"(, "shift_x": -0.0, "shift_z": {"type": "shift_b", "noise": "offset"}})"));
    EXPECT_EQ(kept.i1, 1);
    // signbit is needed because -0.0 == 0.0 is true, so comparing the value would not show whether
    // the written sign survived.
    EXPECT_TRUE(std::signbit(nodeAt(*c, kept.in0).f0));
    // A non-zero shift_y: mode 2, absent x and z replaced by constant 0.
    const DensityNode two = nodeAt(*c, compileText(*c, head + R"(, "shift_y": 1.5})"));
    EXPECT_EQ(two.i1, 2);
    EXPECT_EQ(nodeAt(*c, two.in1).f0, 1.5f);
    // The two missing shifts ask for the same constant, so they share one node instead of adding
    // two.
    EXPECT_EQ(two.in0, two.in2);
    EXPECT_EQ(std::bit_cast<uint32_t>(nodeAt(*c, two.in0).f0), 0u);
    EXPECT_EQ(c->error(), "");
}

// Equal texts normally give one node, but here each occurrence gets a node and an entry in
// endIslands, with i0 as its position there. Code that assumes equal functions have equal indices
// must leave this type out.
TEST(DensityTypes, EndIslandsAreNeverMerged) {
    const auto c = kitCompiler();
    const int32_t a = compileText(*c, R"({"type": "end_outer_islands"})");
    const int32_t b = compileText(*c, R"({"type": "zuriredev:end_outer_islands"})");
    ASSERT_GE(b, 0) << c->error();
    EXPECT_NE(a, b);
    EXPECT_EQ(nodeAt(*c, a).i0, 0);
    EXPECT_EQ(nodeAt(*c, b).i0, 1);
    ASSERT_EQ(c->program->endIslands.size(), 2u);
    // Both from a fresh source of the same seed.
    const auto source = kitState()->endIslandsRandom();
    // Both entries are compared with one noise from a fresh source. If the second had been drawn
    // from the source the first had already used, its permutation and offsets would differ, so the
    // compiler must ask for a new source each time.
    const SimplexNoise expected(*source);
    for (const SimplexNoise& s : c->program->endIslands) {
        EXPECT_EQ(s.perm, expected.perm);
        EXPECT_EQ(s.xo, expected.xo);
        EXPECT_EQ(s.zo, expected.zo);
    }
}

// ---- Splines ----

TEST(DensitySplines, OnePointAndConstantForms) {
    // The smallest spline shows the whole layout: the node names a spline, the spline names its
    // points and its coordinate, and the node also lists the coordinates it needs in the index
    // pool.
    const auto c = kitCompiler();
    const int32_t one = compileText(*c, R"({"type": "spline", "spline": {"coordinate": {"type": "shift", "noise": "surface"},
        "points": [{"location": 0.5, "derivative": -2, "value": 3}]}})");
    ASSERT_GE(one, 0) << c->error();
    const DensityNode node = nodeAt(*c, one);
    EXPECT_EQ(node.kind(), DensityOp::Spline);
    ASSERT_EQ(c->program->splines.size(), 1u);
    const DensitySpline& spline = c->program->splines[0];
    EXPECT_EQ(spline.pointCount, 1);
    EXPECT_EQ(spline.firstPoint, 0);
    EXPECT_EQ(opAt(*c, spline.coordinate), DensityOp::Shift);
    const DensitySplinePoint& point = c->program->splinePoints.at(0);
    EXPECT_EQ(point.location, 0.5f);
    EXPECT_EQ(point.derivative, -2.0f);
    EXPECT_EQ(point.value, 3.0f);
    // -1 marks a point with a plain value. A point holding another spline has that spline's
    // position here instead.
    EXPECT_EQ(point.nested, -1);
    EXPECT_EQ(node.i0, 0);
    // i3 is the number of coordinates and i2 the place in the index pool where they start. With
    // one spline the list has one entry, the spline's own coordinate.
    EXPECT_EQ(node.i3, 1);
    EXPECT_EQ(c->program->indexPool.at(static_cast<size_t>(node.i2)), spline.coordinate);

    // A number instead of a spline object is a constant.
    const int32_t constant = compileText(*c, R"({"type": "spline", "spline": -0.75})");
    // No spline is stored for this form; the node is the same kind as for a bare number.
    EXPECT_EQ(opAt(*c, constant), DensityOp::Constant);
    EXPECT_EQ(nodeAt(*c, constant).f0, -0.75f);
}

TEST(DensitySplines, NestedSplinesComeFirstAndShareOneCoordinateList) {
    // An inner spline is stored once its parent point needs its index, so it always comes before
    // the spline around it. Evaluation and any later pass can rely on a nested index being lower
    // than the index of its owner.
    const auto c = kitCompiler();
    const int32_t root = c->addRootByName("edge/nested_splines");
    ASSERT_GE(root, 0) << c->error();
    const DensityProgram& p = *c->program;
    ASSERT_EQ(p.splines.size(), 3u);
    // The two nested splines, then the outer one (its index is the highest).
    const DensityNode node = nodeAt(*c, root);
    EXPECT_EQ(node.i0, 2);
    const DensitySpline& outer = p.splines[2];
    EXPECT_EQ(outer.pointCount, 3);
    // The first and third points lead to splines 0 and 1, and the middle one holds the plain value
    // 0.25. A point with a nested spline keeps 0 as its value, so nested has to be looked at
    // before value.
    EXPECT_EQ(p.splinePoints.at(static_cast<size_t>(outer.firstPoint)).nested, 0);
    EXPECT_EQ(p.splinePoints.at(static_cast<size_t>(outer.firstPoint)).value, 0.0f);
    EXPECT_EQ(p.splinePoints.at(static_cast<size_t>(outer.firstPoint + 1)).nested, -1);
    EXPECT_EQ(p.splinePoints.at(static_cast<size_t>(outer.firstPoint + 1)).value, 0.25f);
    EXPECT_EQ(p.splinePoints.at(static_cast<size_t>(outer.firstPoint + 2)).nested, 1);
    EXPECT_EQ(p.splines[0].pointCount, 1);
    EXPECT_EQ(p.splines[1].pointCount, 2);
    // Points of one spline are consecutive: nested ones were stored before the outer ones.
    EXPECT_EQ(p.splines[0].firstPoint, 0);
    // The starts follow from the counts: spline 0 has one point at 0, spline 1 has two from 1, and
    // the outer three begin at 1 + 2 = 3. Storing outer points while still reading the inner ones
    // would break up these runs.
    EXPECT_EQ(p.splines[1].firstPoint, 1);
    EXPECT_EQ(outer.firstPoint, 3);
    // The coordinate list: outer first, then the nested ones in the order reached (x, z, y).
    ASSERT_EQ(node.i3, 3);
    // Cuts the node's own stretch out of the pool, i3 entries from i2, so the check does not
    // depend on what else the pool holds.
    const std::vector<int32_t> coordinates(p.indexPool.begin() + node.i2, p.indexPool.begin() + node.i2 + node.i3);
    EXPECT_EQ(coordinates, std::vector<int32_t>({outer.coordinate, p.splines[0].coordinate, p.splines[1].coordinate}));
    // The coordinates are identified by the axis number in their i0: 0 for x, 2 for z and 1 for y.
    EXPECT_EQ(nodeAt(*c, coordinates[0]).i0, 0);
    EXPECT_EQ(nodeAt(*c, coordinates[1]).i0, 2);
    EXPECT_EQ(nodeAt(*c, coordinates[2]).i0, 1);
    // The node depends on every axis that one of its coordinates uses, including those of the
    // nested splines. Leaving a nested one out would make the result look constant along that
    // axis.
    EXPECT_EQ(node.axes, kAxisX | kAxisY | kAxisZ);
}

// Builds a chain of exactly the given number of splines: levels - 1 of them open a point whose
// value is the next spline, and the innermost ends in the number 1. The second loop closes what
// the first one opened, and the last brace closes the outer function object. For one level neither
// loop runs.
std::string splineNest(int levels) {
    std::string text = R"({"type": "spline", "spline": )";
    for (int i = 1; i < levels; ++i) text += R"({"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": )";
    text += R"({"coordinate": 1, "points": [{"location": 0, "derivative": 0, "value": 1}]})";
    for (int i = 1; i < levels; ++i) text += "}]}";
    return text + "}";
}

// The limit is inclusive: kMaxSplineNesting splines compile and one more is refused.
TEST(DensitySplines, NestingOfSplinesIsBounded) {
    const auto ok = kitCompiler();
    EXPECT_GE(compileText(*ok, splineNest(kMaxSplineNesting)), 0) << ok->error();
    // Every level must have been stored, even though the coordinates and values are constants,
    // which shows that the full depth was really reached and not shortened on the way.
    EXPECT_EQ(ok->program->splines.size(), static_cast<size_t>(kMaxSplineNesting));
    const auto deep = kitCompiler();
    EXPECT_EQ(compileText(*deep, splineNest(kMaxSplineNesting + 1)), -1);
    EXPECT_EQ(deep->error(), "spline nesting too deep");
    // The refusal happens at the deepest level, so each level above it has to take back its own
    // step of the counter.
    EXPECT_EQ(deep->splineDepth, 0);
}

// ---- Old blended noise ----

TEST(DensityBlendedNoise, OneSamplerPerParameterSet) {
    const auto c = kitCompiler();
    // The kit file and an inline copy of its values: one sampler, one node.
    const int32_t file = compileText(*c, R"("overworld/base_3d_noise")");
    // The members are in reverse order and 80 is written as 80.0. The parameters are read by name
    // and compared as numbers, so neither difference makes a new sampler.
    const int32_t inline_ = compileText(*c, R"({"type": "old_blended_noise", "smear_scale_multiplier": 8, "y_factor": 160,
        "xz_factor": 80.0, "y_scale": 0.125, "xz_scale": 0.25})");
    ASSERT_GE(inline_, 0) << c->error();
    EXPECT_EQ(file, inline_);
    EXPECT_EQ(opAt(*c, file), DensityOp::OldBlendedNoise);
    EXPECT_EQ(c->program->blendedNoises.size(), 1u);
    // Another y_factor: a second sampler, from a source for the same name.
    const int32_t other = compileText(*c, R"({"type": "old_blended_noise", "xz_scale": 0.25, "y_scale": 0.125,
        "xz_factor": 80, "y_factor": 100, "smear_scale_multiplier": 8})");
    ASSERT_GE(other, 0) << c->error();
    EXPECT_NE(other, file);
    // i0 is the position of the sampler in blendedNoises; the changed y_factor gets the next free
    // one.
    EXPECT_EQ(nodeAt(*c, other).i0, 1);
    ASSERT_EQ(c->program->blendedNoises.size(), 2u);
    // Each expected sampler is built from a source of its own. Taking both from a single source
    // would leave the second with different random numbers, and the comparison would fail although
    // the compiler is consistent.
    for (const double yFactor : {160.0, 100.0}) {
        const auto source = kitState()->noiseRandom("zuriredev:terrain");
        // The parameters are given in the order xz_scale, y_scale, xz_factor, y_factor,
        // smear_scale_multiplier.
        const BlendedNoise expected({0.25, 0.125, 80, yFactor, 8}, *source);
        const BlendedNoise& got = c->program->blendedNoises[yFactor == 160.0 ? 0 : 1];
        EXPECT_EQ(got.mainY, expected.mainY);
        EXPECT_EQ(got.limitXZ, expected.limitXZ);
        // The sizes are asserted before the octave at index 3 is read, so a different octave count
        // ends the test here.
        ASSERT_EQ(got.main.size(), expected.main.size());
        EXPECT_EQ(got.main[3].noise.perm, expected.main[3].noise.perm);
        // One sampled position ties together the parts that are not compared field by field, such
        // as the smear multiplier. Exact equality is right because both sides run the same
        // calculation on the same numbers.
        EXPECT_EQ(got.sample(17, -40, 300), expected.sample(17, -40, 300));
    }
    // Without this, two samplers that both ignored y_factor could still agree with their expected
    // copies.
    EXPECT_NE(c->program->blendedNoises[0].mainY, c->program->blendedNoises[1].mainY);
}

// Scales and factors run from 0.001 to 1000 and the smear multiplier from 1 to 8, with the end
// values allowed. 1000.0000001 must be refused: as a float it would round to exactly 1000 and
// pass, so the bounds have to be checked in double precision.
TEST(DensityBlendedNoise, BoundsAreInclusive) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"("xz_scale": 0.001, "y_scale": 1000, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 8)", true},
        {R"("xz_scale": 1, "y_scale": 1, "xz_factor": 0.001, "y_factor": 1000, "smear_scale_multiplier": 1)", true},
        {R"("xz_scale": 1, "y_scale": 1, "xz_factor": 1000.0000001, "y_factor": 1, "smear_scale_multiplier": 1)", false},
        {R"("xz_scale": 1, "y_scale": 1, "xz_factor": 1, "y_factor": 1, "smear_scale_multiplier": 0.99999)", false},
    };
    for (const auto& [members, accepted] : cases) {
        const auto c = kitCompiler();
        const int32_t n = compileText(*c, std::string(R"({"type": "old_blended_noise", )") + members + "}");
        EXPECT_EQ(n >= 0, accepted) << members << ": " << c->error();
    }
    OldBlendedNoiseParams params;
    // The reader must leave the error alone when it succeeds, so it starts with a text that would
    // show any write, even one of an empty string.
    std::string error = "kept";
    EXPECT_TRUE(readOldBlendedNoise(json(R"({"xz_scale": 2, "y_scale": 3, "xz_factor": 4, "y_factor": 5,
        "smear_scale_multiplier": 6, "extra": true})"), params, error));
    // The five values are all different, so a member read into the wrong field would be noticed.
    // The unknown member in the input is ignored rather than refused.
    EXPECT_EQ(params, (OldBlendedNoiseParams{2, 3, 4, 5, 6}));
    EXPECT_EQ(error, "kept");
}

}  // namespace
}  // namespace drovik::worldgen
