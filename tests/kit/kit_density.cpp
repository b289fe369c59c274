/*
 * Supplies density functions and noise settings as JSON texts, each paired by densityKitFiles with
 * the relative path it belongs under. The texts form a graph through the names they quote: the
 * continents, erosion and ridges noises steer the offset and factor splines, these shape depth and
 * sloped_cheese, and final_density cuts caves into the result before the noise settings route it.
 * The edge texts stand apart from that terrain and exercise cycles, foreign names and deep
 * nesting. The two demo functions return variants of the offset and the overworld settings that
 * are not in the list.
 */
#include "tests/kit/kit_density.h"

namespace drovik::kit {

namespace {

// The overworld's terrain, file by file. Names refer to each other with and without
// "zuriredev:", and the same sub-expressions recur across files (structural sharing merges them).
const char* const kShiftX = R"({"type": "cache", "input": {"type": "shift_a", "noise": "zuriredev:offset"}}
)";
// The prefixes are mixed the opposite way from shift_x: here the types carry the namespace and the
// noise does not. Both spellings have to resolve to the same thing.
const char* const kShiftZ = R"({"type": "zuriredev:cache", "input": {"type": "zuriredev:shift_b", "noise": "offset"}}
)";

// A y_scale of 0 takes height out of the sample, so a column has one continents value from bottom
// to top. Erosion and ridges do the same, which makes the splines built on them constant per
// column too.
const char* const kContinents =
    R"({"type": "noise", "noise": "continentalness", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "zuriredev:shift_z"}
)";
const char* const kErosion =
    R"({"type": "noise", "noise": "erosion", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"}
)";
// This is the raw r that ridges_folded bends into the range its splines expect: r = 0 gives -3 *
// (2/3 - 1/3) = -1, |r| = 2/3 gives the peak of 1, and |r| = 1 comes back down to 0.
const char* const kRidges =
    R"({"type": "noise", "noise": "ridge", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"}
)";

// -3 * (|(|r| - 2/3)| - 1/3)
const char* const kRidgesFolded = R"({
  "type": "mul", "left": -3.0,
  "right": {"type": "add", "left": -0.33333334,
    "right": {"type": "abs", "input": {"type": "add", "left": {"type": "abs", "input": "overworld/ridges"}, "right": -0.6666667}}}
}
)";

// Continents first, then erosion, then the folded ridges: splines nested two deep.
const char* const kOffset = R"({
  "type": "add", "right": -0.50375,
  "left": {"type": "spline", "spline": {
    "coordinate": "overworld/continents",
    "points": [
      {"location": -1.1, "derivative": 0, "value": 0.044},
      {"location": -0.51, "derivative": 0, "value": -0.2222},
      {"location": -0.19, "derivative": 0, "value": {
        "coordinate": "overworld/erosion",
        "points": [
          {"location": -0.85, "derivative": 0, "value": -0.12},
          {"location": 0.05, "derivative": 0.5, "value": {
            "coordinate": "overworld/ridges_folded",
            "points": [
              {"location": -1, "derivative": 0, "value": -0.1},
              {"location": 0.4, "derivative": 0.1, "value": 0.03},
              {"location": 1, "derivative": 0, "value": 0.2}
            ]}},
          {"location": 0.7, "derivative": 0, "value": -0.05}
        ]}},
      {"location": 0.3, "derivative": 0.2, "value": {
        "coordinate": "overworld/erosion",
        "points": [
          {"location": -1, "derivative": 0, "value": 0.25},
          {"location": 1, "derivative": 0, "value": 0.05}
        ]}}
    ]}}
}
)";

const char* const kDemoOffset = R"({
  "type": "add", "right": -0.50375,
  "left": {"type": "spline", "spline": {
    "coordinate": "overworld/continents",
    "points": [
      {"location": -0.51, "derivative": 0, "value": -0.2222},
      {"location": -0.37, "derivative": 0.3, "value": -0.1},
      {"location": -0.3, "derivative": 1.0, "value": 0.0},
      {"location": -0.15, "derivative": 0.3, "value": {
        "coordinate": "overworld/erosion",
        "points": [
          {"location": -0.85, "derivative": 0, "value": 0.06},
          {"location": 0.05, "derivative": 0.1, "value": {
            "coordinate": "overworld/ridges_folded",
            "points": [
              {"location": -1, "derivative": 0, "value": 0.03},
              {"location": 0.4, "derivative": 0.1, "value": 0.06},
              {"location": 1, "derivative": 0, "value": 0.2}
            ]}},
          {"location": 0.7, "derivative": 0, "value": 0.03}
        ]}},
      {"location": 0.3, "derivative": 0.2, "value": {
        "coordinate": "overworld/erosion",
        "points": [
          {"location": -1, "derivative": 0, "value": 0.25},
          {"location": 1, "derivative": 0, "value": 0.05}
        ]}}
    ]}}
}
)";

// Multiplies depth in sloped_cheese, so a larger value makes the ground follow depth more closely
// and leaves the 3D noise less say. Unlike the offset, it has no constant added: the values at the
// points, 3.95 to 6.25, are used as they are.
const char* const kFactor = R"({
  "type": "spline", "spline": {
    "coordinate": "overworld/continents",
    "points": [
      {"location": -0.19, "derivative": 0, "value": 3.95},
      {"location": -0.15, "derivative": 0, "value": {
        "coordinate": "overworld/erosion",
        "points": [
          {"location": -0.6, "derivative": 0, "value": 6.25},
          {"location": 0.2, "derivative": 0, "value": 4.0}
        ]}},
      {"location": 0.5, "derivative": 0, "value": 5.2}
    ]}
}
)";

// The gradient falls by 3 over 384 blocks, which is 1 - y / 128, so depth is positive below ground
// and reaches 0 at y = 128 + 128 * offset. Changing either end of the gradient moves that height,
// and the surface estimates in the settings, which repeat the factor 128, would no longer agree
// with it.
const char* const kDepth = R"({
  "type": "add",
  "left": {"type": "gradient", "axis": "y", "from_coordinate": -64, "to_coordinate": 320, "from_value": 1.5, "to_value": -1.5},
  "right": "overworld/offset"
}
)";

const char* const kBase3dNoise =
    R"({"type": "old_blended_noise", "xz_scale": 0.25, "y_scale": 0.125, "xz_factor": 80, "y_factor": 160, "smear_scale_multiplier": 8}
)";

// quarter_negative divides only negative input by four, which undoes the factor 4 above ground and
// keeps it below. With factor 4, a depth of 0.1 gives 4 * 0.4 = 1.6 before the noise is added,
// while -0.1 gives 4 * -0.1 = -0.4. The noise can therefore raise overhangs above the surface more
// easily than it can open holes under it.
const char* const kSlopedCheese = R"({
  "type": "add",
  "left": {"type": "mul", "left": 4,
    "right": {"type": "quarter_negative", "input": {"type": "mul", "left": "overworld/depth", "right": "overworld/factor"}}},
  "right": "overworld/base_3d_noise"
}
)";

// The second term guards the ground near the surface: it is capped at 0.5 up to a sloped_cheese of
// 1.5625 (1.5 - 0.64 * 1.5625 = 0.5) and fades to 0 at 2.34375. While it is at the cap, the noise
// has to drop below -0.77 before the sum turns negative.
const char* const kCheese = R"({
  "type": "add",
  "left": {"type": "clamp", "input": {"type": "add", "left": 0.27,
    "right": {"type": "noise", "noise": "cave/cheese", "xz_scale": 1, "y_scale": 0.6666666666666666}}, "min": -1, "max": 1},
  "right": {"type": "clamp", "input": {"type": "add", "left": 1.5,
    "right": {"type": "mul", "left": -0.64, "right": "overworld/sloped_cheese"}}, "min": 0, "max": 0.5}
}
)";

// The gradient reaches 0.5 at y = -60 + 0.75 * 380 = 225, and since the upper bound is exclusive,
// that height already takes the 64. In final_density's min, 64 is far above anything squeeze
// returns, so the noise has no effect from there up. Lower down the value is 1.5 * |noise|,
// smallest where the noise crosses zero.
const char* const kSpaghetti = R"({
  "type": "range_choice",
  "input": {"type": "gradient", "axis": "y", "from_coordinate": -60, "to_coordinate": 320, "from_value": -1, "to_value": 1},
  "min_inclusive": -1, "max_exclusive": 0.5,
  "when_in_range": {"type": "mul", "left": 1.5,
    "right": {"type": "abs", "input": {"type": "noise", "noise": "cave/layer/spaghetti", "xz_scale": 2, "y_scale": 1}}},
  "when_out_of_range": 64
}
)";

// The expression inside interpolated is sampled on a grid of 4 by 8 by 4 blocks and blended in
// between, while the scaling, the squeeze and the spaghetti term stay outside and apply at each
// block. The range_choice lets cheese caves cut only where sloped_cheese is below 1.5625; the
// lower bound of -1000000 is there just to let every smaller value in.
const char* const kFinalDensity = R"({
  "type": "min",
  "left": {"type": "squeeze", "input": {"type": "mul", "left": 0.64,
    "right": {"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 8,
      "input": {"type": "blend_density", "input": {
        "type": "range_choice", "input": "overworld/sloped_cheese", "min_inclusive": -1000000, "max_exclusive": 1.5625,
        "when_in_range": {"type": "min", "left": "overworld/sloped_cheese", "right": {"type": "mul", "left": 5, "right": "overworld/caves/cheese"}},
        "when_out_of_range": "overworld/sloped_cheese"}}}}},
  "right": "overworld/caves/spaghetti"
}
)";

// Not valid JSON as it stands: @SURFACE@ has to be replaced first, which overworldSettings does.
// The height range ends at -64 + 384 = 320, the same span as the depth gradient. The two spawn
// targets differ only in ridges and together leave out the band between -0.16 and 0.16. In lava,
// two thresholds split the gradient into three functions, changing at y = -57.6 and y = -32.
const char* const kOverworldSettings = R"({
  "noise": {"min_y": -64, "height": 384},
  "sea_level": 63,
  "default_block": {"Name": "zuriredev:stone"},
  "default_fluid": {"Name": "zuriredev:water", "Properties": {"level": "0"}},
  "legacy_random_source": false,
  "spawn_target": [
    {"temperature": [-1, 1], "vegetation": [-1, 1], "continents": [-0.11, 1], "erosion": [-1, 1], "depth": 0, "ridges": [-1, -0.16]},
    {"temperature": [-1, 1], "vegetation": [-1, 1], "continents": [-0.11, 1], "erosion": [-1, 1], "depth": 0, "ridges": [0.16, 1]}
  ],
  "noise_router": {
    "temperature": {"type": "noise", "noise": "temperature", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"},
    "vegetation": {"type": "noise", "noise": "vegetation", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"},
    "continents": "overworld/continents",
    "erosion": "zuriredev:overworld/erosion",
    "depth": "overworld/depth",
    "ridges": "overworld/ridges",
    "chunk_surface_level": {"type": "find_top_surface", "density": "overworld/sloped_cheese",
      "upper_bound": {"type": "clamp", "input": {"type": "add", "left": {"type": "mul", "left": "overworld/offset", "right": 128}, "right": 160}, "min": -40, "max": 320},
      "lower_bound": -64, "cell_height": 8},
    "final_density": "overworld/final_density"
  },
  "aquifers": {
    "barrier": {"type": "noise", "noise": "aquifer_barrier", "xz_scale": 1, "y_scale": 0.5},
    "fluid_level_floodedness": {"type": "noise", "noise": "surface", "xz_scale": 1, "y_scale": 0.67},
    "fluid_level_spread": {"type": "noise", "noise": "offset", "xz_scale": 1, "y_scale": 0.7142857142857143},
    "lava": {"type": "interval_select",
      "input": {"type": "gradient", "axis": "y", "from_coordinate": -64, "to_coordinate": 0, "from_value": 0, "to_value": 1},
      "thresholds": [0.1, 0.5],
      "functions": [{"type": "noise", "noise": "cave/cheese", "xz_scale": 1, "y_scale": 1}, 0, -1]},
    "exclusion": {"type": "noise", "noise": "cave/layer/spaghetti", "xz_scale": 1, "y_scale": 1},
    "surface_level": {"type": "add", "left": {"type": "mul", "left": "overworld/offset", "right": 128}, "right": @SURFACE@}
  }
}
)";

// The overworld settings with the aquifers' surface estimate offset * 128 + `surfaceBase`.
std::string overworldSettings(const char* surfaceBase) {
    // Works on a copy, so the constant keeps its marker for the next call. The 9 is the length of
    // @SURFACE@ and has to change with it; if the marker were gone, find would return npos and
    // replace would throw. surfaceBase goes in unquoted and so must itself be valid JSON, such as
    // a number.
    std::string text = kOverworldSettings;
    return text.replace(text.find("@SURFACE@"), 9, surfaceBase);
}

// Nothing but the router: every setting keeps its default, and there are no aquifers.
const char* const kAmplifiedSettings = R"({
  "noise_router": {
    "temperature": {"type": "noise", "noise": "temperature", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"},
    "vegetation": {"type": "noise", "noise": "vegetation", "xz_scale": 0.25, "y_scale": 0, "shift_x": "shift_x", "shift_z": "shift_z"},
    "continents": "overworld/continents",
    "erosion": "overworld/erosion",
    "depth": "overworld/depth",
    "ridges": "overworld/ridges",
    "chunk_surface_level": 64,
    "final_density": {"type": "squeeze", "input": {"type": "mul", "left": 1.5,
      "right": {"type": "interpolated", "cell_size_xz": 4, "cell_size_y": 4, "input": "overworld/sloped_cheese"}}}
  }
}
)";

// Edge files of the compiler.
const char* const kCycleA = R"("edge/b"
)";
// Closes a loop of two files: edge/a is nothing but the name of this one, and this one names
// edge/a with the prefix, so the loop shows only once both spellings count as the same name.
const char* const kCycleB = R"({"type": "abs", "input": "zuriredev:edge/a"}
)";
// The shortest loop, a file that refers to itself.
const char* const kSelf = R"({"type": "add", "left": 1, "right": "edge/self"}
)";
// The reference lies outside the zuriredev namespace, while all the other names in these texts lie
// within it or have no prefix.
const char* const kForeign = R"({"type": "abs", "input": "other:foo"}
)";
// Easy to check by hand: the gradient is -1 at x = 0, 0 at x = 8 and 1 at x = 16, so the squares
// are 1, 0 and 1.
const char* const kFoo =
    R"({"type": "square", "input": {"type": "gradient", "axis": "x", "from_coordinate": 0, "to_coordinate": 16, "from_value": -1, "to_value": 1}}
)";
// Two nested splines in the points of an outer one: three spline records, the outer one last.
const char* const kNestedSplines = R"({
  "type": "spline", "spline": {
    "coordinate": {"type": "gradient", "axis": "x", "from_coordinate": -100, "to_coordinate": 100, "from_value": -1, "to_value": 1},
    "points": [
      {"location": -1, "derivative": 0, "value": {
        "coordinate": {"type": "gradient", "axis": "z", "from_coordinate": -100, "to_coordinate": 100, "from_value": -1, "to_value": 1},
        "points": [{"location": 0, "derivative": 1, "value": 2}]}},
      {"location": 0, "derivative": 0.5, "value": 0.25},
      {"location": 1, "derivative": 0, "value": {
        "coordinate": {"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 256, "from_value": 0, "to_value": 1},
        "points": [{"location": -1, "derivative": 0, "value": -3}, {"location": 1, "derivative": 0, "value": 3}]}}
    ]}
}
)";

}  // namespace

std::string demoOffsetDensity() { return kDemoOffset; }

// Only the aquifers' surface_level changes. The upper bound of chunk_surface_level has its own 160
// written in the text and stays as it is.
std::string demoOverworldSettings() {
    // The ground lies where depth = 0, at 63.5 + 128 * (offset + 0.50375): the aquifer's surface
    // estimate is put there. The kit's own +160 puts it 32 blocks too high, so the aquifer takes a
    // deep sea floor for land under a local water table and leaves dry grassy basins in the ocean.
    return overworldSettings("128");
}

// The constant counts as a level, so there are levels - 1 abs wrappers: 3 gives abs of abs of 0.5,
// and 1 or less gives the bare 0.5. Both loops must run equally often for the braces to match. The
// value is 0.5 at any depth, so only the nesting varies.
std::string nestedDensity(int levels) {
    std::string text;
    for (int i = 1; i < levels; ++i) text += "{\"type\": \"abs\", \"input\": ";
    text += "0.5";
    for (int i = 1; i < levels; ++i) text += "}";
    return text + "\n";
}

// A path without its density_function/ folder and .json ending is the name other texts use:
// density_function/overworld/caves/cheese.json is read as overworld/caves/cheese. Renaming an
// entry therefore means changing each text that quotes it. The overworld settings here use 160 as
// the surface base, not the demo's 128, and the two deep files differ by a single level of
// nesting.
std::vector<std::pair<std::string, std::string>> densityKitFiles() {
    return {
        {"density_function/shift_x.json", kShiftX},
        {"density_function/shift_z.json", kShiftZ},
        {"density_function/overworld/continents.json", kContinents},
        {"density_function/overworld/erosion.json", kErosion},
        {"density_function/overworld/ridges.json", kRidges},
        {"density_function/overworld/ridges_folded.json", kRidgesFolded},
        {"density_function/overworld/offset.json", kOffset},
        {"density_function/overworld/factor.json", kFactor},
        {"density_function/overworld/depth.json", kDepth},
        {"density_function/overworld/base_3d_noise.json", kBase3dNoise},
        {"density_function/overworld/sloped_cheese.json", kSlopedCheese},
        {"density_function/overworld/caves/cheese.json", kCheese},
        {"density_function/overworld/caves/spaghetti.json", kSpaghetti},
        {"density_function/overworld/final_density.json", kFinalDensity},
        {"density_function/edge/a.json", kCycleA},
        {"density_function/edge/b.json", kCycleB},
        {"density_function/edge/self.json", kSelf},
        {"density_function/edge/foreign.json", kForeign},
        {"density_function/edge/foo.json", kFoo},
        {"density_function/edge/nested_splines.json", kNestedSplines},
        {"density_function/edge/deep_96.json", nestedDensity(96)},
        {"density_function/edge/deep_97.json", nestedDensity(97)},
        {"noise_settings/overworld.json", overworldSettings("160")},
        {"noise_settings/amplified.json", kAmplifiedSettings},
    };
}

}  // namespace drovik::kit
