#pragma once
// Batch evaluation of one density root over a box of block positions, column by column: the
// root's plan runs over a whole column of y values at once, and interpolated nodes fill their
// column from a lattice of corner values evaluated once per box. The point evaluator
// (density_eval.h) computes everything that has no interpolated input. Its arithmetic differs
// from point evaluation on purpose: no shortcut for a zero left operand of mul and div, and the
// lattice lerps along z, then x, then steps through y with a running sum.
#include <cstdint>
#include <vector>

#include "client/worldgen/density_program.h"

namespace drovik::worldgen {

// Position (i, r, k) is (originX + i*stepX, originY + r*stepY, originZ + k*stepZ). Outputs are
// column-major: index ((k * countX) + i) * countY + r.
struct SampleBox {
    int32_t countX = 0;
    int32_t countY = 0;
    int32_t countZ = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t originZ = 0;
    int32_t stepX = 1;
    int32_t stepY = 1;
    int32_t stepZ = 1;
};

// Every block of a chunk: {16, height, 16, 16cx, minY, 16cz, 1, 1, 1}.
SampleBox chunkColumnBox(int32_t minY, int32_t height, int32_t chunkX, int32_t chunkZ);

// How one interpolated node of the plan is filled for the current box.
struct InterpolationGrid {
    int32_t mode = 1;  // 0 lattice, 1 every position a lattice corner, 2 point by point
    int32_t cellXZ = 1;
    int32_t cellY = 1;
    int32_t firstCellX = 0;
    int32_t firstCellY = 0;
    int32_t firstCellZ = 0;
    int32_t cellsX = 0;
    int32_t cellsY = 0;
    int32_t cellsZ = 0;
    int32_t cornersX = 0;
    int32_t cornersY = 0;
    int32_t cornersZ = 0;
    float invCellXZ = 1.0f;
    float invCellY = 1.0f;
    std::vector<float> corners;  // index (cz * cornersX + cx) * cornersY + cy
};

// The calling thread's buffers, shared by every program; they only grow.
struct BatchWorkspace {
    std::vector<float> rows;  // one column of countY values per plan slot
    std::vector<InterpolationGrid> grids;
    std::vector<int32_t> rowYs;     // the box's y of each row
    std::vector<int32_t> cornerYs;  // a grid's y of each corner plane
};

BatchWorkspace& batchWorkspace();

// Where a batch evaluation keeps the column of every node of its plan, and the row being
// computed: a node's value at the row is rows[slot * countY + row], the root's is
// rootColumn[row], and a constant's is its f0.
struct DensityColumnContext {
    const DensityPlan* plan = nullptr;
    const float* rows = nullptr;
    int32_t countY = 0;
    int32_t rootNode = -1;
    const float* rootColumn = nullptr;
    int32_t row = 0;
};

}  // namespace drovik::worldgen
