/*
 * Fills a box of sample positions with the values of a density program, one vertical column at a
 * time. evaluateBox sizes the calling thread's workspace, prepares a grid for each interpolated
 * node of the plan, then walks the plan once per column. Nodes that sit above an interpolated one
 * are combined row by row from buffered columns; the rest go to the point evaluator. Grids must be
 * ready before the first column, and the plan has to list a node after its inputs, because row
 * operations read buffers that earlier steps filled.
 */
#include "client/worldgen/density_batch.h"

#include <algorithm>
#include <cmath>

#include "client/worldgen/density_eval.h"
#include "client/worldgen/density_math.h"

namespace drovik::worldgen {

namespace {

// lerp(t, a, b) = a + (b - a) * t, single precision (the lattice's form).
inline float lerpBatch(float t, float a, float b) { return a + (b - a) * t; }

// A row operand: a column buffer, or a constant read with a stride of zero.
struct Operand {
    // Points into a row buffer or straight at a node's f0, so it is valid only while the program
    // and the workspace rows stay in place.
    const float* data;
    size_t stride;
    float operator[](size_t r) const { return data[r * stride]; }
};

// Position origin + index * step in 32 bits with wrap-around.
inline int32_t positionOf(int32_t origin, int32_t index, int32_t step) {
    return wrapAdd(origin, wrapMul(index, step));
}

// True when each sampled position on this axis is a cell corner: the origin is a multiple of the
// cell and the step moves by whole cells. With cell 4, origin 8 and step 4 pass, origin 8 and step
// 1 fail unless the count is 1, and origin 6 fails either way.
bool aligned(int32_t step, int32_t count, int32_t origin, int32_t cell) {
    return (step == cell || count == 1) && floorMod(origin, cell) == 0;
}

// The state of one evaluateBox call. It holds references only, so program, plan, box, evaluator
// and workspace must outlive it.
class BoxRun {
public:
    BoxRun(const DensityProgram& program, const DensityPlan& plan, const SampleBox& box, DensityContext& evaluator,
           BatchWorkspace& workspace)
        : program_(program), plan_(plan), box_(box), e_(evaluator), ws_(workspace),
          countY_(static_cast<size_t>(box.countY)) {}

    void prepareGrid(InterpolationGrid& grid, const DensityNode& node);
    void column(int32_t x, int32_t z, float* out);

private:
    // The root writes straight into the caller's column and needs no copy at the end. Any other
    // node gets countY_ consecutive floats starting at its slot times countY_, so slots must stay
    // below the slot count the rows were sized for.
    float* bufferOf(int32_t node, float* rootColumn) {
        if (node == plan_.root) return rootColumn;
        return ws_.rows.data() + static_cast<size_t>(plan_.slotOfNode[static_cast<size_t>(node)]) * countY_;
    }
    // Constants are read from the node itself, so no buffer has to be filled for them. Any other
    // operand must already have been computed for the current column.
    Operand operand(int32_t node, float* rootColumn) {
        const DensityNode& n = program_.nodes[static_cast<size_t>(node)];
        if (n.kind() == DensityOp::Constant) return {&n.f0, 0};
        return {bufferOf(node, rootColumn), 1};
    }
    void pointRows(int32_t node, int32_t x, int32_t z, float* out);
    void lattice(const InterpolationGrid& grid, int32_t x, int32_t z, float* out) const;
    void rowOp(const DensityNode& n, float* rootColumn, float* out);

    const DensityProgram& program_;
    const DensityPlan& plan_;
    const SampleBox& box_;
    DensityContext& e_;
    BatchWorkspace& ws_;
    size_t countY_;
};

// Chooses how an interpolated node is sampled over this box, and for mode 0 computes its corner
// values up front so that all columns share them.
void BoxRun::prepareGrid(InterpolationGrid& grid, const DensityNode& node) {
    // The workspace outlives the call, so the grid left by an earlier box is cleared first.
    grid = InterpolationGrid{};
    grid.cellXZ = node.i0;
    grid.cellY = node.i1;
    grid.invCellXZ = node.f0;
    grid.invCellY = node.f1;
    const int32_t w = grid.cellXZ;
    const int32_t v = grid.cellY;
    // On a corner the interpolation weights are zero and the result is the corner value, so mode 1
    // evaluates the input node directly. All three axes must be aligned for this.
    if (aligned(box_.stepX, box_.countX, box_.originX, w) && aligned(box_.stepY, box_.countY, box_.originY, v) &&
        aligned(box_.stepZ, box_.countZ, box_.originZ, w)) {
        grid.mode = 1;
        return;
    }
    // The lattice fill writes consecutive y values, one block apart, so other spacings are left to
    // the evaluator, which gets the interpolated node itself.
    if (box_.stepX != 1 || box_.stepY != 1 || box_.stepZ != 1) {
        grid.mode = 2;
        return;
    }
    grid.mode = 0;
    // Cells on one axis: from the origin's cell to the last position's, plus a corner plane
    // beyond unless the last position lies on one.
    const auto axis = [](int32_t origin, int32_t count, int32_t cell, int32_t& first, int32_t& cells,
                         int32_t& corners) {
        // 64 bits keep the last position from overflowing near the end of the 32-bit range. For
        // origin 0, count 16 and cell 4 the last position is 15, giving 4 cells and 5 corners;
        // with count 17 it is 16, giving 5 cells and still 5 corners.
        const int64_t last = static_cast<int64_t>(origin) + count - 1;
        first = static_cast<int32_t>(floorDiv(origin, cell));
        cells = static_cast<int32_t>(floorDiv(last, cell) - first + 1);
        corners = floorMod(last, cell) == 0 ? cells : cells + 1;
    };
    axis(box_.originX, box_.countX, w, grid.firstCellX, grid.cellsX, grid.cornersX);
    axis(box_.originY, box_.countY, v, grid.firstCellY, grid.cellsY, grid.cornersY);
    axis(box_.originZ, box_.countZ, w, grid.firstCellZ, grid.cellsZ, grid.cornersZ);
    // Corners are stored with y running fastest, then x, then z. The fill loop below and columnAt
    // in lattice both depend on this order.
    grid.corners.resize(static_cast<size_t>(grid.cornersX) * static_cast<size_t>(grid.cornersY) *
                        static_cast<size_t>(grid.cornersZ));
    // Each column of corners at once: the values of the corners one by one.
    auto& ys = ws_.cornerYs;
    // Resized exactly, not just grown, because its size is the number of values each
    // evaluateColumn call writes.
    ys.resize(static_cast<size_t>(grid.cornersY));
    for (int32_t cy = 0; cy < grid.cornersY; ++cy) ys[static_cast<size_t>(cy)] = wrapMul(v, wrapAdd(grid.firstCellY, cy));
    size_t k = 0;
    for (int32_t cz = 0; cz < grid.cornersZ; ++cz) {
        for (int32_t cx = 0; cx < grid.cornersX; ++cx) {
            e_.evaluateColumn(node.in0, wrapMul(w, wrapAdd(grid.firstCellX, cx)), wrapMul(w, wrapAdd(grid.firstCellZ, cz)),
                              ys.data(), ys.size(), grid.corners.data() + k);
            k += ys.size();
        }
    }
}

// Evaluates one node for the whole column through the point evaluator. A node that does not depend
// on y is evaluated once and its value repeated; the origin's y then merely completes the
// position.
void BoxRun::pointRows(int32_t node, int32_t x, int32_t z, float* out) {
    if ((program_.nodes[static_cast<size_t>(node)].axes & kAxisY) == 0) {
        e_.setPosition(x, box_.originY, z);
        std::fill(out, out + countY_, e_.evaluate(node));
        return;
    }
    e_.evaluateColumn(node, x, z, ws_.rowYs.data(), countY_, out);
}

// Interpolates one column of a mode 0 grid: first along z, then x, then y. The order matters for
// the exact result, since floating-point rounding differs between orders.
void BoxRun::lattice(const InterpolationGrid& g, int32_t x, int32_t z, float* out) const {
    const float fx = static_cast<float>(floorMod(x, g.cellXZ)) * g.invCellXZ;
    const float fz = static_cast<float>(floorMod(z, g.cellXZ)) * g.invCellXZ;
    const auto ix = static_cast<int32_t>(floorDiv(x, g.cellXZ) - g.firstCellX);
    const auto iz = static_cast<int32_t>(floorDiv(z, g.cellXZ) - g.firstCellZ);
    // The clamp applies when the last position lies on a corner plane and no plane was stored
    // beyond it. The fraction is zero there, so reading the same corner twice does not change the
    // value.
    const int32_t ix1 = std::min(ix + 1, g.cornersX - 1);
    const int32_t iz1 = std::min(iz + 1, g.cornersZ - 1);
    const auto columnAt = [&](int32_t cx, int32_t cz) {
        return g.corners.data() + (static_cast<size_t>(cz) * static_cast<size_t>(g.cornersX) + static_cast<size_t>(cx)) *
                                      static_cast<size_t>(g.cornersY);
    };
    const float* c00 = columnAt(ix, iz);
    const float* c01 = columnAt(ix, iz1);
    const float* c10 = columnAt(ix1, iz);
    const float* c11 = columnAt(ix1, iz1);
    const auto at = [&](int32_t row) {
        return lerpBatch(fx, lerpBatch(fz, c00[row], c01[row]), lerpBatch(fz, c10[row], c11[row]));
    };
    const int64_t originY = box_.originY;
    const int64_t endY = originY + box_.countY;
    for (int32_t c = 0; c < g.cellsY; ++c) {
        const int32_t upper = std::min(c + 1, g.cornersY - 1);
        const int64_t base = static_cast<int64_t>(g.cellY) * (static_cast<int64_t>(g.firstCellY) + c);
        // Corner rows share their index with cells, so cell c lies between rows c and c + 1.
        const float low = at(c);
        const float high = at(upper);
        const float step = (high - low) * g.invCellY;
        // Cuts the cell to the part inside the box. With cellY 8, base 0 and a box starting at y
        // 4, t runs from 4; for low 1 and high 3 the step is 0.25, so the first value is 2 and the
        // next 2.25.
        const int64_t first = std::max<int64_t>(0, originY - base);
        const int64_t last = std::min<int64_t>(g.cellY, endY - base);
        float value = 0.0f;
        for (int64_t t = first; t < last; ++t) {
            // The first row of the cell is placed; each following one adds the step.
            value = t == first ? low + static_cast<float>(t) * step : value + step;
            out[base + t - originY] = value;
        }
    }
}

// Computes one node for all rows of the column from its operands' buffers. Kinds without a case
// leave out unwritten, so column calls this only for those hasRowForm accepts.
void BoxRun::rowOp(const DensityNode& n, float* rootColumn, float* out) {
    const size_t rows = countY_;
    const float k = n.f0;
    const float k2 = n.f1;
    const auto unary = [&](auto f) {
        const Operand a = operand(n.in0, rootColumn);
        for (size_t r = 0; r < rows; ++r) out[r] = f(a[r]);
    };
    const auto binary = [&](auto f) {
        const Operand a = operand(n.in0, rootColumn);
        const Operand b = operand(n.in1, rootColumn);
        for (size_t r = 0; r < rows; ++r) out[r] = f(a[r], b[r]);
    };
    switch (n.kind()) {
        case DensityOp::Add: return binary([](float a, float b) { return a + b; });
        case DensityOp::Sub: return binary([](float a, float b) { return a - b; });
        case DensityOp::Mul: return binary([](float a, float b) { return a * b; });
        case DensityOp::Div: return binary([](float a, float b) { return a / b; });
        case DensityOp::Min: return binary([](float a, float b) { return ieeeMinimum(a, b); });
        case DensityOp::Max: return binary([](float a, float b) { return ieeeMaximum(a, b); });
        case DensityOp::AddConst: return unary([k](float a) { return a + k; });
        case DensityOp::ConstMinus: return unary([k](float a) { return k - a; });
        case DensityOp::MulConst: return unary([k](float a) { return a * k; });
        case DensityOp::ConstDiv: return unary([k](float a) { return k / a; });
        case DensityOp::MinConst: return unary([k](float a) { return ieeeMinimum(a, k); });
        case DensityOp::MaxConst: return unary([k](float a) { return ieeeMaximum(a, k); });
        case DensityOp::Abs: return unary([](float a) { return clearSign(a); });
        case DensityOp::Square: return unary([](float a) { return a * a; });
        case DensityOp::Cube: return unary([](float a) { return a * a * a; });
        case DensityOp::HalfNegative: return unary([](float a) { return a > 0.0f ? a : a * 0.5f; });
        case DensityOp::QuarterNegative: return unary([](float a) { return a > 0.0f ? a : a * 0.25f; });
        case DensityOp::Squeeze:
            return unary([](float a) {
                // The constant is what the formula below gives at -1: -0.5 + 1/24. The curve is
                // therefore continuous at the lower bound, and the upper bound is handled by the
                // minimum.
                if (a < -1.0f) return -0.45833334f;
                const float c = ieeeMinimum(a, 1.0f);
                return c * 0.5f - c * (c * c) / 24.0f;
            });
        case DensityOp::Negate: return unary([](float a) { return flipSign(a); });
        case DensityOp::Clamp: return unary([k, k2](float a) { return k > a ? k : ieeeMinimum(k2, a); });
        case DensityOp::Lerp: {
            const Operand alpha = operand(n.in0, rootColumn);
            const Operand first = operand(n.in1, rootColumn);
            const Operand second = operand(n.in2, rootColumn);
            for (size_t r = 0; r < rows; ++r) {
                const float t = alpha[r];
                // The ends return an operand unchanged: the general form could round differently
                // at 1, and an infinite or NaN value on the unused side would spoil the result.
                out[r] = t == 0.0f ? first[r] : t == 1.0f ? second[r] : lerpBatch(t, first[r], second[r]);
            }
            return;
        }
        case DensityOp::RangeChoice: {
            const Operand input = operand(n.in0, rootColumn);
            const Operand inside = operand(n.in1, rootColumn);
            const Operand outside = operand(n.in2, rootColumn);
            for (size_t r = 0; r < rows; ++r) {
                const float v = input[r];
                // The range includes k and excludes k2. A NaN input fails both comparisons and
                // takes the outside value.
                out[r] = (k <= v && v < k2) ? inside[r] : outside[r];
            }
            return;
        }
        case DensityOp::IntervalSelect: {
            const Operand input = operand(n.in0, rootColumn);
            for (size_t r = 0; r < rows; ++r) {
                const float v = input[r];
                // Counts the leading thresholds that v has reached, so i1 thresholds choose among
                // i1 + 1 inputs. With thresholds 0 and 1, -0.5 picks input 0, 0 picks input 1 and
                // 1 picks input 2. NaN is never below a threshold and picks the last.
                int32_t j = 0;
                while (j < n.i1 && !(v < program_.thresholds[static_cast<size_t>(n.i0 + j)])) ++j;
                out[r] = operand(program_.indexPool[static_cast<size_t>(n.i2 + j)], rootColumn)[r];
            }
            return;
        }
        case DensityOp::Spline: {
            // The spline reads its inputs from the same row buffers; only the row index changes
            // between evaluations.
            DensityColumnContext columns{&plan_, ws_.rows.data(), box_.countY, plan_.root, rootColumn, 0};
            for (size_t r = 0; r < rows; ++r) {
                columns.row = static_cast<int32_t>(r);
                out[r] = program_.evaluateSplineFromColumns(n.i0, columns);
            }
            return;
        }
        default: return;
    }
}

// Tests the operation's numeric code, so renumbering DensityOp or adding a kind means checking
// this range against the cases of rowOp.
bool hasRowForm(DensityOp op) {
    const auto code = static_cast<int>(op);
    return (code >= 1 && code <= 23) || op == DensityOp::Spline;
}

// Runs the plan for one (x, z), leaving the root's values in out. The buffers are reused by the
// next column.
void BoxRun::column(int32_t x, int32_t z, float* out) {
    size_t gridIndex = 0;
    for (const int32_t index : plan_.order) {
        const DensityNode& n = program_.nodes[static_cast<size_t>(index)];
        float* target = bufferOf(index, out);
        if (n.kind() == DensityOp::Interpolated) {
            // Grids are taken in the order interpolated nodes turn up here, so plan.interpolated
            // must list them in the same order as plan.order.
            const InterpolationGrid& grid = ws_.grids[gridIndex++];
            if (grid.mode == 0) lattice(grid, x, z, target);
            else if (grid.mode == 1) pointRows(n.in0, x, z, target);
            else pointRows(index, x, z, target);
        } else if (n.hasInterpolated && hasRowForm(n.kind())) {
            // Only nodes with an interpolated node beneath them need row form, since they must use
            // the lattice values instead of evaluating their inputs again.
            rowOp(n, out, target);
        } else {
            pointRows(index, x, z, target);
        }
    }
}

// One workspace per thread lets threads evaluate boxes at once without locking. Within a thread, a
// nested evaluateBox would overwrite the buffers of the outer one.
thread_local BatchWorkspace threadWorkspace;

}  // namespace

// A full 16 by height by 16 box at single-block steps. Chunk -1 starts at block -16 and ends at
// -1.
SampleBox chunkColumnBox(int32_t minY, int32_t height, int32_t chunkX, int32_t chunkZ) {
    return {16, height, 16, wrapMul(chunkX, 16), minY, wrapMul(chunkZ, 16), 1, 1, 1};
}

BatchWorkspace& batchWorkspace() { return threadWorkspace; }

void DensityHandle::evaluateBox(const SampleBox& box, float* out) const {
    // An empty handle or box leaves out untouched.
    if (empty() || !holder->program || box.countX <= 0 || box.countY <= 0 || box.countZ <= 0) return;
    const DensityProgram& program = *holder->program;
    DensityContext& evaluator = densityContextFor(*holder);
    const size_t total =
        static_cast<size_t>(box.countX) * static_cast<size_t>(box.countY) * static_cast<size_t>(box.countZ);
    const DensityNode& root = program.nodes[static_cast<size_t>(node)];
    // A constant root needs neither plan nor workspace.
    if (root.kind() == DensityOp::Constant) {
        std::fill(out, out + total, root.f0);
        return;
    }
    const DensityPlan& plan = program.plans[static_cast<size_t>(this->plan)];
    BatchWorkspace& workspace = batchWorkspace();
    const size_t rowsNeeded = static_cast<size_t>(box.countY) * static_cast<size_t>(plan.slotCount);
    // Rows and grids only grow, so smaller boxes reuse the memory; entries past what this call
    // needs are ignored.
    if (workspace.rows.size() < rowsNeeded) workspace.rows.resize(rowsNeeded);
    if (workspace.grids.size() < plan.interpolated.size()) workspace.grids.resize(plan.interpolated.size());

    workspace.rowYs.resize(static_cast<size_t>(box.countY));
    for (int32_t r = 0; r < box.countY; ++r) workspace.rowYs[static_cast<size_t>(r)] = positionOf(box.originY, r, box.stepY);
    BoxRun run(program, plan, box, evaluator, workspace);
    for (size_t g = 0; g < plan.interpolated.size(); ++g)
        run.prepareGrid(workspace.grids[g], program.nodes[static_cast<size_t>(plan.interpolated[g])]);
    for (int32_t k = 0; k < box.countZ; ++k) {
        const int32_t z = positionOf(box.originZ, k, box.stepZ);
        for (int32_t i = 0; i < box.countX; ++i) {
            const int32_t x = positionOf(box.originX, i, box.stepX);
            // Output runs along y first, then x, then z. With countX 16 and countY 384, the column
            // at i 2, k 1 starts at (16 + 2) * 384 = 6912.
            float* column = out + (static_cast<size_t>(k) * static_cast<size_t>(box.countX) + static_cast<size_t>(i)) *
                                      static_cast<size_t>(box.countY);
            run.column(x, z, column);
        }
    }
}

}  // namespace drovik::worldgen
