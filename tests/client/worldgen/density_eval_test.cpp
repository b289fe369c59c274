// Point evaluation: every operation through the kit's per-operation files, the lazy operands,
// the top-surface search, cell interpolation, splines, the two stamps and the thread contexts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "client/worldgen/biome_registry.h"
#include "client/worldgen/biome_source.h"
#include "client/worldgen/climate_parameters.h"
#include "client/worldgen/density_eval.h"
#include "tests/client/worldgen/density_eval_fixtures.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

using density_test::compileFunctions;
using density_test::CompiledFunctions;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PointCase {
    const char* file;
    int32_t x, y, z;
    float expected;
};

// Operands are the coordinates themselves (ops/x = x ...); ops/nan_at_z0 is NaN at z = 0 and
// ops/inf_at_y0 is +inf at y = 0.
const PointCase kPointCases[] = {
    {"ops/add", 2, 0, 3, 5.0f},
    {"ops/sub", 2, 0, 3, -1.0f},
    {"ops/mul", 0, 0, 0, 0.0f},   // 0 * NaN: the right side is never evaluated
    {"ops/mul", 2, 0, 0, kNaN},
    {"ops/mul", -3, 0, 5, -0.0f},  // -3 * (0 / 5)
    {"ops/div", 0, 0, 0, 0.0f},    // 0 / 0 gives 0
    {"ops/div", 6, 0, 3, 2.0f},
    {"ops/div", 1, 0, 0, kInf},
    {"ops/min", 0, 0, 1, -0.0f},  // min(-0, +0)
    {"ops/min", -1, 0, 0, kNaN},  // min(1, NaN)
    {"ops/min", -2, 0, 1, 0.0f},
    {"ops/max", 0, 0, 1, 0.0f},  // max(-0, +0) = +0
    {"ops/max", -1, 0, 0, kNaN},
    {"ops/add_const", 1, 0, 0, 1.5f},
    {"ops/const_minus", 3, 0, 0, -2.0f},
    {"ops/mul_const", 2, 0, 0, 6.0f},
    {"ops/const_div", 0, 0, 0, kInf},
    {"ops/const_div", 4, 0, 0, 0.25f},
    {"ops/min_const", 0, 0, 0, -0.0f},
    {"ops/max_const", 0, 0, 0, 0.0f},
    {"ops/abs", 0, 0, 0, 0.0f},
    {"ops/abs", 3, 0, 0, 3.0f},
    {"ops/square", -3, 0, 0, 9.0f},
    {"ops/cube", -3, 0, 0, -27.0f},
    {"ops/half_negative", -3, 0, 0, -1.5f},
    {"ops/half_negative", 3, 0, 0, 3.0f},
    {"ops/quarter_negative", -4, 0, 0, -1.0f},
    {"ops/squeeze", 20, 0, 0, 0.45833334f},  // squeeze(5)
    {"ops/squeeze", -20, 0, 0, -0.45833334f},
    {"ops/squeeze", 2, 0, 0, 0.25f - 0.125f / 24.0f},  // squeeze(0.5)
    {"ops/squeeze", 4, 0, 0, 0.5f - 1.0f / 24.0f},     // squeeze(1)
    {"ops/negate", 0, 0, 0, -0.0f},
    {"ops/negate", -2, 0, 0, 2.0f},
    {"ops/clamp", -12, 0, 0, 0.0f},  // clamp(-3, 0, 1)
    {"ops/clamp", 2, 0, 0, 0.5f},
    {"ops/clamp", 28, 0, 0, 1.0f},
    {"ops/lerp", 0, 0, 7, 7.0f},  // alpha 0: the infinite second value is never evaluated
    {"ops/lerp", 1, 0, 7, kInf},  // alpha 1: the second value alone
    {"ops/lerp", 2, 1, 3, -1.0f},  // (1 - 3) * 2 + 3
    {"ops/range_choice", 5, 0, 9, 9.0f},
    {"ops/interval_select", -1, 0, 0, 10.0f},  // -0.5
    {"ops/interval_select", 0, 0, 0, 20.0f},
    {"ops/interval_select", 1, 0, 0, 20.0f},  // 0.5
    {"ops/interval_select", 2, 0, 0, 30.0f},  // 1
    {"ops/interval_select", 18, 0, 0, 30.0f},  // 9
    {"ops/gradient", 0, -5, 0, 1.0f},
    {"ops/gradient", 0, 15, 0, 0.0f},
    {"ops/gradient", 0, 5, 0, 0.5f},
    {"ops/spline", -7, 0, 0, -5.0f},  // 2 + c on both sides of the single point
    {"ops/spline", 0, 0, 0, 2.0f},
    {"ops/spline", 250, 0, 0, 252.0f},
    {"ops/find_top_surface", 3, 200, -9, 56.0f},
    {"ops/distance_to_point", 4, 2, 3, 5.0f},  // the point truncates to (1, -2, 3)
    {"ops/slice", 3, 100, 0, 10.0f},           // x + 7
    {"ops/interpolated", 4, 8, 4, 128.0f},     // a corner is the input itself
    {"ops/interpolated", 2, 4, 2, 16.0f},      // the centre is the mean of the corners
    {"ops/interpolated", -2, -4, -2, -16.0f},  // below zero the cell is [-4, 0] x [-8, 0] x [-4, 0]
    {"ops/interpolated_square", -1, 0, 0, 4.0f},  // 0.75 of the way from 16 to 0
};

TEST(DensityPointTest, EveryOperationAtChosenOperands) {
    std::vector<std::string> names;
    for (const auto& c : kPointCases) names.push_back(c.file);
    const CompiledFunctions f = compileFunctions(names);
    ASSERT_TRUE(f.holder);
    for (const auto& c : kPointCases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                     std::to_string(c.z));
        EXPECT_SAME_FLOAT(c.expected, f[c.file].evaluateAt(c.x, c.y, c.z));
    }
}

// A column evaluated at once gives every row the bits of evaluateAt, for every kind of node (the
// operands are the coordinates, so the rows cross NaN, infinite and zero operands), rows down,
// up and out of order, and for the kit's noises and the router's functions; the same with the
// noises sampled over a chunk's box (columns of chunks on both sides of 0 in turn, spans of rows
// that widen the box, one too tall for a box).
TEST(DensityPointTest, AColumnAtOnceGivesEachRowsPointValue) {
    std::vector<std::string> names;
    for (const auto& c : kPointCases) names.push_back(c.file);
    for (const char* name : {"ops/find_top_surface_noise", "ops/noise", "ops/noise_sheared", "ops/shift", "ops/shift_a", "ops/batch_rows",
                             "ops/old_blended_noise", "ops/add_y", "ops/end_outer_islands"})
        names.push_back(name);
    const CompiledFunctions f = compileFunctions(names);
    ASSERT_TRUE(f.holder);
    std::vector<std::vector<int32_t>> columns;
    {
        std::vector<int32_t> down, up, mixed;
        for (int32_t y = 40; y >= -30; --y) down.push_back(y);
        for (int32_t y = -9; y <= 9; ++y) up.push_back(y);
        for (int32_t k = 0; k < 37; ++k) mixed.push_back((k * 17) % 37 - 18);
        columns = {down, up, mixed, {0}, {200, 0, -200}, {-3000, 5, 3000}};
    }
    std::vector<float> out;
    for (const bool byChunk : {false, true})
        for (const auto& name : names)
            for (const int32_t x : {-20, -3, -1, 0, 2, 5, 28})
                for (const int32_t z : {-4, 0, 1, 3, 9})
                    for (const auto& ys : columns) {
                        out.assign(ys.size(), 7.0f);
                        if (byChunk)
                            f[name].evaluateColumnByChunk(x, z, ys.data(), ys.size(), out.data());
                        else
                            f[name].evaluateColumn(x, z, ys.data(), ys.size(), out.data());
                        for (size_t r = 0; r < ys.size(); ++r) {
                            SCOPED_TRACE(name + " at " + std::to_string(x) + ", " + std::to_string(ys[r]) + ", " +
                                         std::to_string(z) + (byChunk ? " by chunk" : ""));
                            const float point = f[name].evaluateAt(x, ys[r], z);
                            ASSERT_TRUE(density_test::sameFloat(point, out[r])) << point << " at once " << out[r];
                        }
                    }
    out.assign(3, 7.0f);
    const int32_t ys[3] = {1, 2, 3};
    DensityHandle{}.evaluateColumn(0, 0, ys, 3, out.data());
    for (const float v : out) EXPECT_SAME_FLOAT(0.0f, v);
}

TEST(DensityPointTest, EmptyHandleGivesZeroAndNoAxes) {
    const DensityHandle empty;
    EXPECT_SAME_FLOAT(0.0f, empty.evaluateAt(1, 2, 3));
    EXPECT_SAME_FLOAT(0.0f, evaluateHandleAt(empty, 1, 2, 3));
    EXPECT_EQ(0, empty.axes());
}

// Only the chosen operand of a range choice is computed, and a top-surface search whose upper
// bound lies at or below its lower bound never looks at its density: their noises (always kept)
// are left without a stamp.
TEST(DensityPointTest, SkippedOperandsAreNeverComputed) {
    const CompiledFunctions f = compileFunctions({"ops/range_choice", "ops/find_top_surface_noise"});
    ASSERT_TRUE(f.holder);
    const DensityNode& choice = f.node("ops/range_choice");
    const DensityNode& search = f.node("ops/find_top_surface_noise");
    ASSERT_EQ(DensityOp::Noise, f.program().nodes[static_cast<size_t>(choice.in2)].kind());
    ASSERT_EQ(DensityOp::Noise, f.program().nodes[static_cast<size_t>(search.in0)].kind());

    // The two noises are one node (equal expressions are shared): one context per part.
    DensityContext context(*f.holder);
    const auto stampOf = [&](int32_t node) { return context.stamps[static_cast<size_t>(node)]; };
    EXPECT_SAME_FLOAT(4.0f, context.evaluateHandleAt(5, 0, 4, f["ops/range_choice"]));
    EXPECT_EQ(0, stampOf(choice.in2));
    const float outside = context.evaluateHandleAt(10, 0, 4, f["ops/range_choice"]);
    EXPECT_NE(0, stampOf(choice.in2));
    EXPECT_SAME_FLOAT(context.evaluate(choice.in2), outside);

    context = DensityContext(*f.holder);
    for (const int32_t x : {-8, -1, 0}) {  // tops -8, -4 and 0, none above the lower bound 0
        EXPECT_SAME_FLOAT(0.0f, context.evaluateHandleAt(x, 30, 2, f["ops/find_top_surface_noise"]));
        EXPECT_EQ(0, stampOf(search.in0));
    }
    const float found = context.evaluateHandleAt(8, 30, 2, f["ops/find_top_surface_noise"]);
    EXPECT_TRUE(found == 8.0f || found == 4.0f || found == 0.0f) << found;
    EXPECT_NE(0, stampOf(search.in0));
    // The search moved the context and put it back.
    EXPECT_EQ(8, context.x);
    EXPECT_EQ(30, context.y);
    EXPECT_EQ(2, context.z);
}

// A top-surface search walks at most kMaxTopSurfaceLevels levels down from its upper bound: an
// upper bound of a data pack far above the lower one (2e9, one block a level) gives the lower
// bound at once rather than two billion evaluations; the longest search a world can ask for (y 320
// down to -64 a block at a time) and searches near the lowest int32 find what they did.
TEST(DensityPointTest, TheTopSurfaceSearchVisitsBoundedLevels) {
    struct Case {
        const char* upper;
        int32_t lower, cell;
        float expected;
    } cases[] = {
        {"2e9", -64, 1, -64.0f},               // ground below y 64, two billion levels above it
        {"2147483000", -2147483648, 1, -2147483648.0f},
        {"-2147482112", -2147483648, 1, -2147482112.0f},  // ground at the first level
        {"320", -64, 1, 63.0f},                // 385 levels, the tallest world's
        {"4000", -64, 4, 60.0f},               // 985 levels of 4 blocks: found within the bound
        {"8000", -64, 8, 56.0f},               // 994 levels of 8
        {"9000", -64, 1, -64.0f},              // 1,024 levels from 9000 end at 7977, above the ground
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upper) + " to " + std::to_string(c.lower) + " by " + std::to_string(c.cell));
        auto compiler = density_test::kitCompiler();
        // Above 0 below y 64 at every x, z; from y -2147482048 down the same (the gradient clamps).
        const std::string text = std::string(R"({"type": "find_top_surface", "density": {"type": "gradient", "axis": "y",
            "from_coordinate": 0, "to_coordinate": 128, "from_value": 1, "to_value": -1}, "upper_bound": )") +
                                 c.upper + R"(, "lower_bound": )" + std::to_string(c.lower) +
                                 R"(, "cell_height": )" + std::to_string(c.cell) + "}";
        const int32_t root = density_test::compileText(*compiler, text);
        ASSERT_GE(root, 0) << compiler->error();
        const auto holder = compiler->finish();
        ASSERT_TRUE(holder);
        const DensityHandle handle = densityHandle(holder.get(), root);
        for (const int32_t x : {0, 7, -300}) EXPECT_SAME_FLOAT(c.expected, handle.evaluateAt(x, 12, 5));
    }
}

TEST(DensityPointTest, EvaluateAtRestoresThePositionAndHandleAtMoves) {
    const CompiledFunctions f = compileFunctions({"ops/add_y"});
    ASSERT_TRUE(f.holder);
    DensityContext context(*f.holder);
    context.setPosition(1, 2, 3);
    EXPECT_SAME_FLOAT(30.0f, context.evaluateAt(f["ops/add_y"].node, 10, 20, 30));
    EXPECT_EQ(1, context.x);
    EXPECT_EQ(2, context.y);
    EXPECT_EQ(3, context.z);
    EXPECT_SAME_FLOAT(3.0f, context.evaluateHandle(f["ops/add_y"]));
    EXPECT_SAME_FLOAT(-3.0f, context.evaluateHandleAt(-1, -2, 0, f["ops/add_y"]));
    EXPECT_EQ(-1, context.x);
    EXPECT_EQ(-2, context.y);
}

// The two cells of an interpolated node: walking over a cell boundary and back finds both cells
// again without recomputing their corners.
TEST(DensityPointTest, InterpolatedNodeKeepsTwoCells) {
    const CompiledFunctions f = compileFunctions({"ops/interpolated"});
    ASSERT_TRUE(f.holder);
    const int32_t node = f["ops/interpolated"].node;
    DensityContext context(*f.holder);
    EXPECT_SAME_FLOAT(16.0f, context.evaluateHandleAt(2, 4, 2, f["ops/interpolated"]));
    EXPECT_SAME_FLOAT(48.0f, context.evaluateHandleAt(6, 4, 2, f["ops/interpolated"]));  // x * y * z is linear in x
    const uint8_t flip = context.cellFlip[static_cast<size_t>(node)];
    const CellCorners& first = context.cellCorners[static_cast<size_t>(node) * 2];
    const CellCorners& second = context.cellCorners[static_cast<size_t>(node) * 2 + 1];
    EXPECT_TRUE(first.valid && second.valid);
    EXPECT_EQ(0, first.x);
    EXPECT_EQ(4, second.x);
    EXPECT_SAME_FLOAT(128.0f, first.values[7]);  // (x1, y1, z1) = (4, 8, 4)
    EXPECT_SAME_FLOAT(0.0f, first.values[6]);    // (x0, y1, z1)
    EXPECT_SAME_FLOAT(16.0f, context.evaluateHandleAt(2, 4, 2, f["ops/interpolated"]));
    EXPECT_EQ(flip, context.cellFlip[static_cast<size_t>(node)]);
    // A third cell replaces the entry filled first.
    EXPECT_SAME_FLOAT(80.0f, context.evaluateHandleAt(10, 4, 2, f["ops/interpolated"]));
    EXPECT_EQ(8, context.cellCorners[static_cast<size_t>(node) * 2].x);
}

// A cached value that does not vary with y lasts for the column; one that varies with y lasts
// for the position. The stored values are overwritten to see which are read back.
// The sign test gives evaluate's value > 0 (NaNs and zeros of both signs included), and leaves the
// second operand of a minimum alone where the first is not above 0.
TEST(DensityPointTest, PositiveIsTheValueAboveZero) {
    const std::vector<std::string> names = {"ops/min",   "ops/min_const", "ops/min_ratio", "ops/min_noise",
                                            "ops/max",   "ops/div",       "ops/noise",     "ops/squeeze"};
    const CompiledFunctions f = compileFunctions(names);
    ASSERT_TRUE(f.holder);
    int positives = 0;
    for (const std::string& name : names)
        for (const int32_t x : {-3, -1, 0, 1, 2, 5})
            for (const int32_t y : {0, 7})
                for (const int32_t z : {-2, 0, 3}) {
                    DensityContext context(*f.holder);
                    const bool above = context.evaluateHandleAt(x, y, z, f[name]) > 0.0f;
                    context.setPosition(x, y, z);
                    EXPECT_EQ(above, context.positive(f[name].node)) << name << " " << x << "," << y << "," << z;
                    EXPECT_EQ(above, f[name].positiveAt(x, y, z)) << name << " " << x << "," << y << "," << z;
                    positives += above;
                }
    EXPECT_GT(positives, 0);

    const DensityNode& search = f.node("ops/min_noise");
    ASSERT_EQ(DensityOp::Noise, f.program().nodes[static_cast<size_t>(search.in1)].kind());
    DensityContext context(*f.holder);
    context.setPosition(-1, 4, 2);
    EXPECT_FALSE(context.positive(f["ops/min_noise"].node));
    EXPECT_EQ(0, context.stamps[static_cast<size_t>(search.in1)]);
    context.setPosition(2, 4, 2);
    EXPECT_EQ(context.evaluate(search.in1) > 0.0f, context.positive(f["ops/min_noise"].node));
    EXPECT_NE(0, context.stamps[static_cast<size_t>(search.in1)]);
}

TEST(DensityPointTest, StampsKeepColumnValuesAcrossY) {
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    const DensityProgram& program = *router->program->program;
    const int32_t continents = router->continents.node;
    const DensityNode& node = program.nodes[static_cast<size_t>(continents)];
    ASSERT_TRUE(node.cached);
    ASSERT_EQ(0, node.axes & kAxisY);
    int32_t blended = -1;
    for (size_t k = 0; k < program.nodes.size(); ++k)
        if (program.nodes[k].kind() == DensityOp::OldBlendedNoise) blended = static_cast<int32_t>(k);
    ASSERT_GE(blended, 0);
    ASSERT_NE(0, program.nodes[static_cast<size_t>(blended)].axes & kAxisY);

    DensityContext context(*router->program);
    context.setPosition(5, 60, 5);
    const float value = context.evaluate(continents);
    const float blendedValue = context.evaluate(blended);
    context.values[static_cast<size_t>(continents)] = 12345.0f;
    context.values[static_cast<size_t>(blended)] = 12345.0f;
    context.setPosition(5, 61, 5);
    EXPECT_SAME_FLOAT(12345.0f, context.evaluate(continents));
    EXPECT_NE(12345.0f, context.evaluate(blended));
    context.setPosition(6, 60, 5);
    EXPECT_NE(12345.0f, context.evaluate(continents));
    context.setPosition(5, 60, 5);
    EXPECT_SAME_FLOAT(value, context.evaluate(continents));
    EXPECT_SAME_FLOAT(blendedValue, context.evaluate(blended));
}

// A counter running through every int32 value clears the stamps, so a value stored long ago can
// never match again.
TEST(DensityPointTest, StampCounterWrapClearsEveryStamp) {
    const CompiledFunctions f = compileFunctions({"ops/range_choice"});
    ASSERT_TRUE(f.holder);
    const int32_t noise = f.node("ops/range_choice").in2;
    DensityContext context(*f.holder);
    context.setPosition(20, 1, 1);
    (void)context.evaluate(noise);
    context.values[static_cast<size_t>(noise)] = 99.0f;
    context.positionStamp = -1;
    context.columnStamp = -1;
    context.stamps[static_cast<size_t>(noise)] = 1;  // what both counters become after the wrap
    context.setPosition(21, 1, 1);
    EXPECT_EQ(1, context.positionStamp);
    EXPECT_EQ(1, context.columnStamp);
    DensityContext fresh(*f.holder);
    fresh.setPosition(21, 1, 1);
    EXPECT_SAME_FLOAT(fresh.evaluate(noise), context.evaluate(noise));
}

// A thread keeps the contexts of the last four programs it evaluated.
TEST(DensityPointTest, ThreadKeepsFourContexts) {
    std::vector<CompiledFunctions> programs;
    for (int k = 0; k < 5; ++k) programs.push_back(compileFunctions({"ops/x"}));
    std::vector<uint64_t> seen;
    std::vector<float> values;
    std::thread([&] {
        for (const auto& p : programs) values.push_back(p["ops/x"].evaluateAt(7, 0, 0));
        (void)programs[4]["ops/x"].evaluateAt(8, 0, 0);  // matched, nothing dropped
        seen = densityContextSerials();
    }).join();
    ASSERT_EQ(4u, seen.size());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(programs[static_cast<size_t>(k + 1)].program().id, seen[static_cast<size_t>(k)]);
    for (float v : values) EXPECT_SAME_FLOAT(7.0f, v);
}

// The climate a biome source reads from a router: the six outputs in order, quantised.
TEST(DensityPointTest, RouterClimateSamplerQuantisesTheSixOutputs) {
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    const ClimateRouter& climate = *router;
    const auto sampler = climate.makeClimateSampler();
    const DensityHandle* handles[6] = {&router->temperature, &router->vegetation, &router->continents,
                                       &router->erosion,     &router->depth,      &router->ridges};
    for (const auto& [qx, qy, qz] : {std::array<int32_t, 3>{0, 0, 0}, {-37, 12, 905}, {1000, -16, -3}}) {
        const ClimatePoint point = sampler->sample(qx, qy, qz);
        const int64_t values[6] = {point.temperature, point.humidity, point.continentalness,
                                   point.erosion,     point.depth,    point.weirdness};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(quantise(handles[k]->evaluateAt(4 * qx, 4 * qy, 4 * qz)), values[k]) << k << " at " << qx;
    }
    EXPECT_SAME_FLOAT(router->erosion.evaluateAt(-40, 3, 77), climate.erosionAt(-40, 3, 77));
}

// A multi-noise biome source made over the router samples the router's climate.
TEST(DensityPointTest, BiomeSourceSamplesTheRoutersClimate) {
    const auto data = kit::writeWorldgenFolder(kit::freshFolder("density-biomes"));
    std::string error;
    const auto router = NoiseRouter::create(data.worldgenFolder, 7, error, "overworld", {});
    ASSERT_TRUE(router) << error;
    const auto registry = loadBiomes(data.worldgenFolder / "biome", error);
    ASSERT_TRUE(registry) << error;
    const auto source = BiomeSource::multiNoise(data.biomeParameterFile, registry, router.get(), 7, error);
    ASSERT_TRUE(source) << error;
    const auto sampler = router->makeClimateSampler();
    BiomeSource::Workspace& workspace = source->workspace();
    for (const auto& [qx, qy, qz] : {std::array<int32_t, 3>{3, 10, -4}, {-250, 0, 77}, {4000, -16, 4000}}) {
        EXPECT_EQ(sampler->sample(qx, qy, qz), source->climateAt(workspace, qx, qy, qz));
        EXPECT_NE(kNoBiome, source->biomeAtQuart(workspace, qx, qy, qz));
    }
}

}  // namespace
}  // namespace drovik::worldgen
