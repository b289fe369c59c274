// Batch evaluation of boxes against the point evaluator: the three interpolation modes, the
// lattice at chunk edges and below zero, the row operations, the deliberate differences (no
// mul/div shortcut, the lattice's own lerp order), constant roots and the router's chunk forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "client/worldgen/density_batch.h"
#include "client/worldgen/density_eval.h"
#include "tests/client/worldgen/density_eval_fixtures.h"

namespace drovik::worldgen {
namespace {

using density_test::compileFunctions;
using density_test::CompiledFunctions;
using density_test::sameFloat;

std::vector<float> evaluate(const DensityHandle& handle, const SampleBox& box) {
    std::vector<float> out(static_cast<size_t>(box.countX) * static_cast<size_t>(box.countY) *
                               static_cast<size_t>(box.countZ),
                           -777.0f);
    handle.evaluateBox(box, out.data());
    return out;
}

struct Position {
    int32_t x, y, z;
};

// Every position of the box with its output index.
template <class Visit>
void forEachPosition(const SampleBox& box, Visit&& visit) {
    for (int32_t k = 0; k < box.countZ; ++k)
        for (int32_t i = 0; i < box.countX; ++i)
            for (int32_t r = 0; r < box.countY; ++r)
                visit(Position{box.originX + i * box.stepX, box.originY + r * box.stepY, box.originZ + k * box.stepZ},
                      (static_cast<size_t>(k) * static_cast<size_t>(box.countX) + static_cast<size_t>(i)) *
                              static_cast<size_t>(box.countY) +
                          static_cast<size_t>(r));
}

// The number of positions where the batch values differ from the point evaluator's bits.
int countPointMismatches(const DensityHandle& handle, const SampleBox& box, std::string* first = nullptr) {
    const std::vector<float> batch = evaluate(handle, box);
    int mismatches = 0;
    forEachPosition(box, [&](Position p, size_t index) {
        const float point = handle.evaluateAt(p.x, p.y, p.z);
        if (sameFloat(point, batch[index])) return;
        if (mismatches++ == 0 && first)
            *first = "at " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                     ": point " + std::to_string(point) + ", batch " + std::to_string(batch[index]);
    });
    return mismatches;
}

struct BoxCase {
    const char* what;
    SampleBox box;
    int32_t mode;  // of the first interpolated node of the plan
};

// Boxes whose interpolated nodes are evaluated exactly (modes 1 and 2): the batch results are
// the point evaluator's, bit for bit, for every row operation above them.
const BoxCase kExactBoxes[] = {
    {"on the lattice", {3, 4, 2, -8, -16, 4, 4, 8, 4}, 1},
    {"one column on the lattice", {1, 3, 1, 12, 0, -4, 1, 8, 1}, 1},
    {"step 3, not aligned", {4, 5, 3, -7, -13, 2, 3, 3, 3}, 2},
    {"step 2 in y only", {3, 6, 2, 0, 1, 0, 1, 2, 1}, 2},
};

TEST(DensityBatchTest, ExactModesEqualPointEvaluation) {
    const CompiledFunctions f = compileFunctions({"ops/batch_rows", "ops/interpolated", "ops/batch_mul"});
    ASSERT_TRUE(f.holder);
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    const auto amplified = density_test::kitRouter("amplified");
    ASSERT_TRUE(amplified);
    // The amplified router's cells are 4 high: the boxes with step 8 in y are not on its lattice.
    const struct {
        const char* name;
        DensityHandle handle;
        bool cellsOf4By8;
    } roots[] = {
        {"ops/batch_rows", f["ops/batch_rows"], true},
        {"ops/interpolated", f["ops/interpolated"], true},
        {"overworld final density", router->finalDensity, true},
        {"amplified final density", amplified->finalDensity, false},
    };
    for (const auto& [name, handle, cellsOf4By8] : roots) {
        for (const auto& c : kExactBoxes) {
            SCOPED_TRACE(std::string(name) + ", " + c.what);
            std::string first;
            EXPECT_EQ(0, countPointMismatches(handle, c.box, &first)) << first;
            ASSERT_FALSE(batchWorkspace().grids.empty());
            EXPECT_EQ(cellsOf4By8 ? c.mode : 2, batchWorkspace().grids[0].mode);
        }
    }
}

// Without interpolated nodes every node is evaluated by the point evaluator, over a whole chunk.
TEST(DensityBatchTest, ProgramsWithoutInterpolationEqualPointEvaluation) {
    const CompiledFunctions f =
        compileFunctions({"overworld/sloped_cheese", "overworld/caves/cheese", "overworld/caves/spaghetti",
                          "overworld/offset", "ops/find_top_surface", "ops/slice", "ops/distance_to_point",
                          "ops/noise", "ops/shift_a", "ops/shift_b", "ops/shift", "ops/old_blended_noise",
                          "ops/end_outer_islands", "ops/range_choice", "ops/interval_select"});
    ASSERT_TRUE(f.holder);
    const SampleBox chunk = chunkColumnBox(-16, 40, -3, 2);
    for (const auto& [name, handle] : f.handles) {
        SCOPED_TRACE(name);
        std::string first;
        EXPECT_EQ(0, countPointMismatches(handle, chunk, &first)) << first;
    }
}

struct LatticeCase {
    const char* what;
    SampleBox box;
    int32_t firstCellX, cellsX, cornersX, cellsY, cornersY;
};

// The grid of ops/interpolated_square (cells 4 wide, 8 high) over boxes with step 1.
const LatticeCase kLattices[] = {
    {"ending on a lattice plane", {5, 9, 5, 0, 0, 0, 1, 1, 1}, 0, 2, 2, 2, 2},
    {"ending inside a cell", {6, 10, 6, 0, 0, 0, 1, 1, 1}, 0, 2, 3, 2, 3},
    {"starting below zero", {3, 3, 3, -1, -1, -1, 1, 1, 1}, -1, 2, 3, 2, 3},
    {"a chunk", {16, 24, 16, -32, -8, 16, 1, 1, 1}, -8, 4, 5, 3, 4},
};

TEST(DensityBatchTest, LatticeCornersAndValues) {
    const CompiledFunctions f = compileFunctions({"ops/interpolated_square"});
    ASSERT_TRUE(f.holder);
    const DensityHandle handle = f["ops/interpolated_square"];
    for (const auto& c : kLattices) {
        SCOPED_TRACE(c.what);
        const std::vector<float> out = evaluate(handle, c.box);
        const InterpolationGrid& grid = batchWorkspace().grids[0];
        EXPECT_EQ(0, grid.mode);
        EXPECT_EQ(c.firstCellX, grid.firstCellX);
        EXPECT_EQ(c.cellsX, grid.cellsX);
        EXPECT_EQ(c.cornersX, grid.cornersX);
        EXPECT_EQ(c.cellsY, grid.cellsY);
        EXPECT_EQ(c.cornersY, grid.cornersY);
        EXPECT_EQ(static_cast<size_t>(grid.cornersX) * static_cast<size_t>(grid.cornersY) *
                      static_cast<size_t>(grid.cornersZ),
                  grid.corners.size());
        // x^2 interpolated along x between multiples of 4: at x = 4c + t it is (4c)^2 + t/4 ((4c + 4)^2 -
        // (4c)^2), whatever y and z are; exact in single precision for these sizes.
        forEachPosition(c.box, [&](Position p, size_t index) {
            const int32_t x0 = p.x >= 0 ? p.x / 4 * 4 : -((-p.x + 3) / 4 * 4);
            const float t = static_cast<float>(p.x - x0) / 4.0f;
            const float expected = static_cast<float>(x0 * x0) +
                                   t * static_cast<float>((x0 + 4) * (x0 + 4) - x0 * x0);
            EXPECT_SAME_FLOAT(expected, out[index]) << "x " << p.x << " y " << p.y << " z " << p.z;
        });
    }
    // x = -1 lies in cell -1, three quarters of the way from 16 to 0 (the point evaluator agrees).
    const std::vector<float> out = evaluate(handle, {1, 1, 1, -1, 3, 5, 1, 1, 1});
    EXPECT_SAME_FLOAT(4.0f, out[0]);
    EXPECT_SAME_FLOAT(4.0f, handle.evaluateAt(-1, 3, 5));
}

// The lattice lerps along z, then x, then steps through y with a running sum, where the point
// evaluator lerps along x, y, z at every point: the two agree up to rounding, and exactly at the
// lattice corners.
TEST(DensityBatchTest, LatticeAgreesWithPointEvaluationUpToRounding) {
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    const SampleBox chunk = chunkColumnBox(-64, 128, 5, -7);
    const std::vector<float> batch = evaluate(router->finalDensity, chunk);
    int differing = 0;
    forEachPosition(chunk, [&](Position p, size_t index) {
        const float point = router->finalDensity.evaluateAt(p.x, p.y, p.z);
        if (p.x % 4 == 0 && p.z % 4 == 0 && p.y % 8 == 0) {
            EXPECT_SAME_FLOAT(point, batch[index]) << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_NEAR(point, batch[index], 1e-4 * std::max(1.0f, std::fabs(point))) << p.x << " " << p.y << " " << p.z;
        differing += sameFloat(point, batch[index]) ? 0 : 1;
    });
    EXPECT_GT(differing, 0) << "the two interpolation orders never differed";
}

// Batch mul has no shortcut for a zero left operand: 0 * NaN is NaN there and 0 for a point.
TEST(DensityBatchTest, MulWithZeroLeftOperandHasNoShortcut) {
    const CompiledFunctions f = compileFunctions({"ops/batch_mul"});
    ASSERT_TRUE(f.holder);
    const DensityHandle handle = f["ops/batch_mul"];
    const SampleBox chunk = chunkColumnBox(0, 4, 0, 0);
    const std::vector<float> out = evaluate(handle, chunk);
    EXPECT_TRUE(std::isnan(out[0]));  // column x 0, z 0
    EXPECT_SAME_FLOAT(0.0f, handle.evaluateAt(0, 0, 0));
    // Elsewhere the right side is 0 / z, and the two agree.
    EXPECT_SAME_FLOAT(handle.evaluateAt(3, 1, 2), out[(2 * 16 + 3) * 4 + 1]);
}

TEST(DensityBatchTest, EmptyInputsLeaveTheOutputAlone) {
    const CompiledFunctions f = compileFunctions({"ops/x"});
    ASSERT_TRUE(f.holder);
    float out[4] = {-1, -1, -1, -1};
    DensityHandle{}.evaluateBox({2, 2, 1, 0, 0, 0, 1, 1, 1}, out);
    f["ops/x"].evaluateBox({2, 0, 2, 0, 0, 0, 1, 1, 1}, out);
    f["ops/x"].evaluateBox({-2, 2, 1, 0, 0, 0, 1, 1, 1}, out);
    for (float v : out) EXPECT_SAME_FLOAT(-1.0f, v);
}

// A constant root fills the output on a thread that has never evaluated a box, and leaves that
// thread's workspace empty.
TEST(DensityBatchTest, ConstantRootTouchesNoWorkspace) {
    const auto amplified = density_test::kitRouter("amplified");
    ASSERT_TRUE(amplified);
    std::vector<float> levels(256, 0.0f);
    bool untouched = false;
    std::thread([&] {
        amplified->surfaceLevels(3, -4, levels.data());
        untouched = batchWorkspace().rows.empty() && batchWorkspace().grids.empty();
    }).join();
    EXPECT_TRUE(untouched);
    for (float v : levels) EXPECT_SAME_FLOAT(64.0f, v);
}

TEST(DensityBatchTest, RouterChunkForms) {
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    const std::vector<float> first = router->densityColumns(2, -1);
    ASSERT_EQ(static_cast<size_t>(router->height) * 256, first.size());
    std::vector<float> filled(first.size());
    router->fillDensityColumns(2, -1, filled.data());
    EXPECT_EQ(0, std::memcmp(first.data(), filled.data(), first.size() * sizeof(float)));
    // Column (x 5, z 9) of the chunk, from minY up.
    for (const int32_t y : {0, 1, 127, 383}) {
        const size_t index = static_cast<size_t>((9 * 16 + 5) * router->height + y);
        EXPECT_NEAR(router->finalDensity.evaluateAt(2 * 16 + 5, router->minY + y, -16 + 9), first[index], 1e-4);
    }

    const float* scratch = router->densityColumnsScratch(2, -1);
    EXPECT_EQ(0, std::memcmp(first.data(), scratch, first.size() * sizeof(float)));
    const float* again = router->densityColumnsScratch(-5, 7);
    EXPECT_EQ(scratch, again);
    const std::vector<float> other = router->densityColumns(-5, 7);
    EXPECT_EQ(0, std::memcmp(other.data(), again, other.size() * sizeof(float)));

    float levels[256];
    router->surfaceLevels(-2, 3, levels);
    for (int32_t z = 0; z < 16; z += 5)
        for (int32_t x = 0; x < 16; x += 3)
            EXPECT_SAME_FLOAT(router->chunkSurfaceLevel.evaluateAt(-32 + x, 0, 48 + z), levels[z * 16 + x]);
}

}  // namespace
}  // namespace drovik::worldgen
