// The bake against an independent Python computation of the corner, rotation and uvlock rules,
// over a table of elements (with element rotations) and every variant rotation.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

using nlohmann::json;

// Element rotations avoid 45 degrees: a normal then lies exactly between two axes, and which one
// is dominant depends on rounding.
constexpr const char* kElements = R"([
    {"from": [0, 0, 0], "to": [16, 16, 16], "faces": {
        "down": {"cullface": "down"}, "up": {"cullface": "up"}, "north": {"cullface": "north"},
        "south": {"cullface": "south"}, "west": {"cullface": "west"}, "east": {"cullface": "east"}}},
    {"from": [2, 0, 3], "to": [14, 7, 12], "faces": {
        "down": {"cullface": "down", "rotation": 90}, "up": {"uv": [1, 2, 9, 11], "rotation": 180},
        "north": {"uv": [0, 9, 12, 16], "rotation": 270, "cullface": "north"}, "east": {"rotation": -90},
        "south": {"cullface": "west"}, "west": {"uv": [16, 0, 0, 16]}}},
    {"from": [4, 2, 4], "to": [12, 14, 12], "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": 22.5, "rescale": true},
     "faces": {"north": {"cullface": "north"}, "south": {}, "up": {"cullface": "up"}, "east": {"rotation": 90}}},
    {"from": [1, 3, 5], "to": [15, 6, 11], "rotation": {"origin": [4, 0, 12], "axis": "x", "angle": -22.5},
     "faces": {"down": {}, "up": {"uv": [3, 3, 13, 13]}, "north": {}, "south": {"cullface": "south"}, "east": {}, "west": {}}},
    {"from": [3, 1, 2], "to": [13, 9, 10], "rotation": {"origin": [0, 16, 0], "axis": "z", "angle": 30, "rescale": true},
     "faces": {"east": {"uv": [1, 2, 15, 14], "rotation": 90, "cullface": "east"}, "west": {}, "down": {"cullface": "down"}}},
    {"from": [0, 0, 8], "to": [16, 16, 8], "rotation": {"origin": [8, 8, 8], "axis": "y", "angle": -30},
     "faces": {"north": {"uv": [0, 0, 16, 16]}, "south": {"uv": [16, 0, 0, 16]}}},
    {"from": [6, 0, 6], "to": [10, 16, 10], "rotation": {"origin": [8, 0, 8], "axis": "z", "angle": -22.5, "rescale": false},
     "faces": {"up": {"cullface": "up"}, "down": {"cullface": "down"}, "west": {"rotation": 180}}}
])";

// The element table goes to both sides from one parsed JSON value: into the pack as a model and
// into the script's input file. Quads are then compared by index, so the bake and the script must
// list faces in the same order. Only facing, cullface, positions and texture coordinates are
// compared; tint, shade and texture layer are not.
TEST(BakeOracle, QuadsAgreeWithAnIndependentComputation) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const json elements = json::parse(kElements);
    json variants = json::array();
    // Gives 4 x 4 x 2 = 32 variants with uvlock changing fastest: entry 13 is x 90, y 180, uvlock
    // true. The script's results are read back in this order.
    for (int x = 0; x < 360; x += 90)
        for (int y = 0; y < 360; y += 90)
            for (bool uvlock : {false, true}) variants.push_back({x, y, uvlock});

    modeltest::ModelPack pack;
    pack.files.model("block/table", json{{"textures", {{"missing", "block/stone"}}}, {"elements", elements}}.dump());
    const auto input = pack.folder / "oracle-input.json", output = pack.folder / "oracle-output.json";
    kit::writeTextFile(input, json{{"elements", elements}, {"variants", variants}}.dump());
    const std::string script = std::string(DROVIK_SOURCE_DIR) + "/tests/client/render/blocks/bake_oracle.py";
    // The quotes keep paths with spaces whole. A failing script stops the test here, before its
    // output is read.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + input.string() + "' '" + output.string() + "'").c_str()), 0);
    const json expected = json::parse(kit::readTextFile(output));
    // Must hold before the loop, because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(expected.size(), variants.size());

    size_t compared = 0;
    for (size_t v = 0; v < variants.size(); ++v) {
        const int x = variants[v][0], y = variants[v][1];
        const bool uvlock = variants[v][2];
        SCOPED_TRACE("x " + std::to_string(x) + ", y " + std::to_string(y) + (uvlock ? ", uvlock" : ""));
        auto quads = pack.bake("block/table", x, y, uvlock);
        // Fatal for the same reason: the loop below indexes the expected quads by the baked quads'
        // count.
        ASSERT_EQ(quads->size(), expected[v].size());
        for (size_t i = 0; i < quads->size(); ++i) {
            const ModelQuad& q = (*quads)[i];
            const json& e = expected[v][i];
            SCOPED_TRACE("quad " + std::to_string(i));
            EXPECT_EQ(q.facing, e["facing"].get<int>());
            EXPECT_EQ(q.cullface, e["cullface"].get<int>());
            for (int c = 0; c < 4; ++c) {
                // The script's doubles meet float positions, so an absolute tolerance of 1e-5 of a
                // block takes up the rounding.
                for (int a = 0; a < 3; ++a) EXPECT_NEAR(q.pos[c][a], e["pos"][c][a].get<double>(), 1e-5);
                for (int a = 0; a < 2; ++a) EXPECT_NEAR(q.uv[c][a], e["uv"][c][a].get<double>(), 1e-5);
            }
            ++compared;
        }
    }
    // The table's seven elements have 6 + 6 + 4 + 6 + 3 + 2 + 3 = 30 faces, so 960 quads are
    // expected. The total catches a face missing from both sides, which the size check alone would
    // pass. A face added to the table must be added to this count too.
    EXPECT_EQ(compared, 32u * 30u);  // 30 faces in the table
}

}  // namespace
}  // namespace drovik
