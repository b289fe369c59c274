/*
 * Supplies small density functions as JSON text, each paired with the path it belongs at. Three
 * gradients turn the block coordinates into values, and many entries build on them by naming one
 * another as ops/ plus a file name, so a value runs from a position through an axis, sometimes
 * through a scaled or dividing helper, into one operation. Other entries read the noise offset,
 * which has to exist wherever these files are loaded. The last ones stand on interpolated nodes,
 * and kBatchRows sums many operations over one such noise. Nothing is evaluated or kept here.
 */
#include "tests/kit/kit_density.h"

namespace drovik::kit {

namespace {

// Coordinates as values: each gradient has slope 1, so its value is the block coordinate
// itself between -1000 and 1000. The files below build every operation on them, so a test picks
// an operation's operands by choosing the position.
const char* const kAxisX =
    R"({"type": "gradient", "axis": "x", "from_coordinate": -1000, "to_coordinate": 1000, "from_value": -1000, "to_value": 1000}
)";
// The y axis feeds operations that depend on height. At y = 0 it is the zero divisor of
// ops/inf_at_y0, so ops/lerp gets an infinite second operand there, while y = 4 gives it 0.25. It
// is also half of ops/add_y, which ops/slice reads at the fixed height 7: x = 3 gives 10 whatever
// the y asked for. The range has to span the heights a test samples, and the coordinate and value
// ends must change together: doubling the values alone would make the slope 2 and shift each
// operand picked by position.
const char* const kAxisY =
    R"({"type": "gradient", "axis": "y", "from_coordinate": -1000, "to_coordinate": 1000, "from_value": -1000, "to_value": 1000}
)";
// As a divisor the z axis yields special values. With x = 6, ops/div is 1.5 at z = 4 and +inf at z
// = 0, and x = 0 makes that NaN. ops/min_ratio compares x with x / z, so z = 1 makes both sides
// equal and z = -1 makes them opposite. At x = 0 and z = 2, ops/min and ops/max get -0 and +0,
// which differ only in sign. kBatchRows adds 0.5 to x and z before dividing or multiplying by
// them, so no whole position makes them zero.
const char* const kAxisZ =
    R"({"type": "gradient", "axis": "z", "from_coordinate": -1000, "to_coordinate": 1000, "from_value": -1000, "to_value": 1000}
)";

// Every operation with a row form, over one interpolated noise (ops/i_noise, never exactly 0).
const char* const kBatchRows = R"({"type": "add",
  "left": {"type": "lerp", "alpha": {"type": "clamp", "input": {"type": "mul", "left": 4, "right": "ops/i_noise"}, "min": 0, "max": 1},
           "first": "ops/i_noise", "second": {"type": "square", "input": "ops/i_noise"}},
  "right": {"type": "add",
    "left": {"type": "interval_select", "input": "ops/i_noise", "thresholds": [-0.05, 0.05],
             "functions": ["ops/i_noise", {"type": "cube", "input": "ops/i_noise"}, 2]},
    "right": {"type": "add",
      "left": {"type": "range_choice", "input": "ops/i_noise", "min_inclusive": -0.02, "max_exclusive": 0.02,
               "when_in_range": {"type": "half_negative", "input": "ops/i_noise"},
               "when_out_of_range": {"type": "quarter_negative", "input": {"type": "negate", "input": "ops/i_noise"}}},
      "right": {"type": "add",
        "left": {"type": "spline", "spline": {"coordinate": "ops/i_noise", "points": [
                   {"location": -0.1, "derivative": 0.5, "value": -1},
                   {"location": 0, "derivative": 0, "value": {"coordinate": "ops/x", "points": [
                       {"location": -8, "derivative": 0.25, "value": 0.5}, {"location": 8, "derivative": 0, "value": 1}]}},
                   {"location": 0.1, "derivative": -1, "value": 2}]}},
        "right": {"type": "add",
          "left": {"type": "max", "left": {"type": "abs", "input": "ops/i_noise"},
                   "right": {"type": "min", "left": {"type": "squeeze", "input": {"type": "mul", "left": 20, "right": "ops/i_noise"}},
                             "right": {"type": "sub", "left": 0.5, "right": "ops/i_noise"}}},
          "right": {"type": "add",
            "left": {"type": "mul", "left": "ops/i_noise", "right": {"type": "add", "left": "ops/z", "right": 0.5}},
            "right": {"type": "add",
              "left": {"type": "div", "left": "ops/i_noise", "right": {"type": "add", "left": "ops/x", "right": 0.5}},
              "right": {"type": "add",
                "left": {"type": "div", "left": 1, "right": "ops/i_noise"},
                "right": {"type": "max", "left": -0.01, "right": {"type": "min", "left": 0.01, "right": "ops/i_noise"}}}}}}}}}
}
)";

}  // namespace

// An entry at density_function/ops/half_x.json is what the others call ops/half_x, so renaming a
// file means changing each entry that names it; ops/slice even names ops/add_y before it appears
// in the list. The scaled helpers give fractions at whole positions. ops/quarter_x puts x = 2 at
// 0.5, inside the clamp from 0 to 1, x = 4 on its upper end, and x = -4 at -1, which the clamp
// lifts to 0. ops/half_x puts x = 0 and x = 2 right on the interval thresholds 0 and 1, and x = 1
// between them, which selects 20.
std::vector<std::pair<std::string, std::string>> densityOpFiles() {
    // Operand order is part of what the entries cover: ops/min_const has its constant 0 on the
    // right and ops/max_const on the left, and at x = 0 both meet it with -0. x * y * z is linear
    // along each axis, so linear blending between cell corners reproduces it, but x squared is
    // not: midway between x = 0 and x = 4 the blend is 8 and the square 4. In kBatchRows a noise
    // of 0.03 gives a lerp alpha of 0.12, falls between the thresholds and so selects the cube,
    // and lies outside the range choice, which ends below 0.02.
    return {
        {"density_function/ops/x.json", kAxisX},
        {"density_function/ops/y.json", kAxisY},
        {"density_function/ops/z.json", kAxisZ},
        // -x: -0 at x = 0.
        {"density_function/ops/neg_x.json", R"({"type": "mul", "left": -1, "right": "ops/x"})"},
        {"density_function/ops/half_x.json", R"({"type": "mul", "left": 0.5, "right": "ops/x"})"},
        {"density_function/ops/quarter_x.json", R"({"type": "mul", "left": 0.25, "right": "ops/x"})"},
        // 0 / z: NaN at z = 0, +0 above and -0 below. 1 / y: +inf at y = 0.
        {"density_function/ops/nan_at_z0.json", R"({"type": "div", "left": 0, "right": "ops/z"})"},
        {"density_function/ops/inf_at_y0.json", R"({"type": "div", "left": 1, "right": "ops/y"})"},

        {"density_function/ops/add.json", R"({"type": "add", "left": "ops/x", "right": "ops/z"})"},
        {"density_function/ops/sub.json", R"({"type": "sub", "left": "ops/x", "right": "ops/z"})"},
        {"density_function/ops/mul.json", R"({"type": "mul", "left": "ops/x", "right": "ops/nan_at_z0"})"},
        {"density_function/ops/div.json", R"({"type": "div", "left": "ops/x", "right": "ops/z"})"},
        {"density_function/ops/min.json", R"({"type": "min", "left": "ops/neg_x", "right": "ops/nan_at_z0"})"},
        {"density_function/ops/min_ratio.json", R"({"type": "min", "left": "ops/x", "right": "ops/div"})"},
        {"density_function/ops/min_noise.json",
         R"({"type": "min", "left": "ops/x", "right": {"type": "noise", "noise": "offset", "xz_scale": 1, "y_scale": 1}})"},
        {"density_function/ops/max.json", R"({"type": "max", "left": "ops/neg_x", "right": "ops/nan_at_z0"})"},
        {"density_function/ops/add_const.json", R"({"type": "add", "left": "ops/x", "right": 0.5})"},
        {"density_function/ops/const_minus.json", R"({"type": "sub", "left": 1, "right": "ops/x"})"},
        {"density_function/ops/mul_const.json", R"({"type": "mul", "left": "ops/x", "right": 3})"},
        {"density_function/ops/const_div.json", R"({"type": "div", "left": 1, "right": "ops/x"})"},
        {"density_function/ops/min_const.json", R"({"type": "min", "left": "ops/neg_x", "right": 0})"},
        {"density_function/ops/max_const.json", R"({"type": "max", "left": 0, "right": "ops/neg_x"})"},
        {"density_function/ops/abs.json", R"({"type": "abs", "input": "ops/neg_x"})"},
        {"density_function/ops/square.json", R"({"type": "square", "input": "ops/x"})"},
        {"density_function/ops/cube.json", R"({"type": "cube", "input": "ops/x"})"},
        {"density_function/ops/half_negative.json", R"({"type": "half_negative", "input": "ops/x"})"},
        {"density_function/ops/quarter_negative.json", R"({"type": "quarter_negative", "input": "ops/x"})"},
        {"density_function/ops/squeeze.json", R"({"type": "squeeze", "input": "ops/quarter_x"})"},
        {"density_function/ops/negate.json", R"({"type": "negate", "input": "ops/x"})"},
        {"density_function/ops/clamp.json", R"({"type": "clamp", "input": "ops/quarter_x", "min": 0, "max": 1})"},
        {"density_function/ops/lerp.json",
         R"({"type": "lerp", "alpha": "ops/x", "first": "ops/z", "second": "ops/inf_at_y0"})"},
        {"density_function/ops/range_choice.json",
         R"({"type": "range_choice", "input": "ops/x", "min_inclusive": 0, "max_exclusive": 10,
             "when_in_range": "ops/z", "when_out_of_range": {"type": "noise", "noise": "offset", "xz_scale": 1, "y_scale": 1}})"},
        {"density_function/ops/interval_select.json",
         R"({"type": "interval_select", "input": "ops/half_x", "thresholds": [0, 1], "functions": [10, 20, 30]})"},
        {"density_function/ops/gradient.json",
         R"({"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 10, "from_value": 1, "to_value": 0})"},
        {"density_function/ops/noise.json",
         R"({"type": "noise", "noise": "offset", "xz_scale": 0.5, "y_scale": 0.25, "shift_x": "ops/half_x", "shift_y": 3, "shift_z": "ops/z"})"},
        {"density_function/ops/noise_sheared.json",
         R"({"type": "noise", "noise": "offset", "xz_scale": 0.5, "y_scale": 0.5, "shift_x": "ops/y", "shift_y": "ops/half_x", "shift_z": "ops/x"})"},
        {"density_function/ops/shift_a.json", R"({"type": "shift_a", "noise": "offset"})"},
        {"density_function/ops/shift_b.json", R"({"type": "shift_b", "noise": "offset"})"},
        {"density_function/ops/shift.json", R"({"type": "shift", "noise": "offset"})"},
        {"density_function/ops/old_blended_noise.json",
         R"({"type": "old_blended_noise", "xz_scale": 0.25, "y_scale": 0.125, "xz_factor": 80, "y_factor": 160, "smear_scale_multiplier": 8})"},
        {"density_function/ops/spline.json",
         R"({"type": "spline", "spline": {"coordinate": "ops/x", "points": [{"location": 0, "derivative": 1, "value": 2}]}})"},
        // Ground below y 64 (the gradient is 0 there and positive below), searched from the
        // upper bound's cell down.
        {"density_function/ops/find_top_surface.json",
         R"({"type": "find_top_surface",
             "density": {"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 128, "from_value": 1, "to_value": -1},
             "upper_bound": {"type": "add", "left": 100, "right": {"type": "mul", "left": 0, "right": "ops/x"}},
             "lower_bound": -64, "cell_height": 8})"},
        // The top-surface search of a noise whose upper bound (x) may lie below the lower bound.
        {"density_function/ops/find_top_surface_noise.json",
         R"({"type": "find_top_surface", "density": {"type": "noise", "noise": "offset", "xz_scale": 1, "y_scale": 1},
             "upper_bound": "ops/x", "lower_bound": 0, "cell_height": 4})"},
        // x * y * z over cells 4 wide and 8 high.
        {"density_function/ops/interpolated.json",
         R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8,
             "input": {"type": "mul", "left": "ops/x", "right": {"type": "mul", "left": "ops/y", "right": "ops/z"}}})"},
        {"density_function/ops/interpolated_square.json",
         R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8, "input": {"type": "square", "input": "ops/x"}})"},
        {"density_function/ops/distance_to_point.json",
         R"({"type": "distance_to_point", "point": [1.9, -2.9, 3.5], "metric": "euclidean"})"},
        {"density_function/ops/slice.json",
         R"({"type": "slice", "axis": "y", "coordinate": 7, "input": "ops/add_y"})"},
        {"density_function/ops/add_y.json", R"({"type": "add", "left": "ops/x", "right": "ops/y"})"},
        {"density_function/ops/end_outer_islands.json", R"({"type": "end_outer_islands"})"},

        // Above interpolated nodes: what batch evaluation computes row by row.
        {"density_function/ops/i_noise.json",
         R"({"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8,
             "input": {"type": "noise", "noise": "offset", "xz_scale": 1, "y_scale": 1}})"},
        {"density_function/ops/batch_mul.json",
         R"({"type": "mul", "left": {"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8, "input": "ops/x"},
             "right": "ops/nan_at_z0"})"},
        {"density_function/ops/batch_rows.json", kBatchRows},
    };
}

}  // namespace drovik::kit
