/*
 * Computes the value of density program nodes at block positions, either one point at a time or
 * for a list of y values in one x/z column. Point evaluation sets a position, then evaluate and
 * compute call each other down the node graph, and cached nodes keep their value under a stamp
 * that tells whether it still belongs to the current position or column. Column evaluation walks
 * the same graph with whole rows as operands and drops back to the point form for kinds that have
 * no row form. The handle functions at the end look up a context belonging to the calling thread;
 * the caches live in that context, while the shared program is just read.
 */
#include "client/worldgen/density_eval.h"

#include <atomic>
#include <bit>

#include <algorithm>
#include <cmath>
#include <memory>

#include "client/app/core/saturate.h"
#include "client/worldgen/density_batch.h"
#include "client/worldgen/density_math.h"
#include "client/worldgen/noise.h"

namespace drovik::worldgen {

namespace {

// lerp(t, p, q) = (q - p) * t + p, single precision.
inline float lerpPoint(float t, float p, float q) { return (q - p) * t + p; }

// The node's coordinate on an axis (0 x, 1 y, 2 z; any other axis reads x).
inline int32_t axisCoordinate(int32_t axis, int32_t x, int32_t y, int32_t z) {
    return axis == 1 ? y : axis == 2 ? z : x;
}

// The spline value for a coordinate reader, shared by point and column evaluation.
template <class Coordinate>
float splineValue(const DensityProgram& program, int32_t index, Coordinate&& coordinateOf) {
    // Nested splines recurse with the same coordinate reader, so the whole tree is read at one
    // position or row. The spline needs at least one point, because the end case reads one
    // whatever the count is.
    const DensitySpline& spline = program.splines[static_cast<size_t>(index)];
    const float c = coordinateOf(spline.coordinate);
    const DensitySplinePoint* points = program.splinePoints.data() + spline.firstPoint;
    const int32_t count = spline.pointCount;
    // k = the number of points whose location is not above c: the first point above c, found by
    // halving (a NaN coordinate is above no point).
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (points[mid].location > c) high = mid;
        else low = mid + 1;
    }
    // With locations -1, 0 and 2, a coordinate of 0 gives k = 2, so a point exactly at the
    // coordinate becomes the left end of the segment. A NaN coordinate gives k = count and ends at
    // the last point.
    const int32_t k = low;
    const auto valueOf = [&](const DensitySplinePoint& point) {
        return point.nested >= 0 ? splineValue(program, point.nested, coordinateOf) : point.value;
    };
    if (k > 0 && k < count) {
        const DensitySplinePoint& a = points[k - 1];
        const DensitySplinePoint& b = points[k];
        const float p = valueOf(a);
        const float q = valueOf(b);
        // The search has compared both neighbours: a.location is not above c and b.location is. So
        // d is greater than zero even where several points share a location, and the division
        // below has a nonzero divisor.
        const float d = b.location - a.location;
        const float t = (c - a.location) / d;
        const float s = q - p;
        const float u = a.derivative * d - s;
        const float w = (s - d * b.derivative) - u;
        return (1.0f - t) * t * (w * t + u) + (s * t + p);
    }
    const DensitySplinePoint& end = points[k == 0 ? 0 : count - 1];
    const float v = valueOf(end);
    // Outside the points the spline goes on as a straight line with the end's derivative. A zero
    // derivative returns the value untouched, so an infinite or NaN coordinate does not turn it
    // into NaN through a product with zero.
    return end.derivative != 0.0f ? v + (c - end.location) * end.derivative : v;
}

// Increments a stamp counter with wrap-around.
inline int32_t nextStamp(int32_t counter) { return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

struct ThreadContexts {
    std::vector<std::unique_ptr<DensityContext>> list;  // oldest first
};

// Each thread has its own list, so contexts are used without locks, and they are destroyed when
// the thread ends.
ThreadContexts& threadContexts() {
    thread_local ThreadContexts contexts;
    return contexts;
}

}  // namespace

// Coordinates are evaluated as the spline reaches them, at the context's current position; a
// nested spline on a point that is not used costs nothing.
float DensityProgram::evaluateSpline(int32_t spline, DensityContext& context) const {
    return splineValue(*this, spline, [&](int32_t node) { return context.evaluate(node); });
}

// Reads coordinates instead of computing them, so the columns of the coordinate nodes must be
// filled up to this row first. Constants are answered before the slot lookup, and the root is
// tested apart because its column lies outside the rows buffer.
float DensityProgram::evaluateSplineFromColumns(int32_t spline, const DensityColumnContext& columns) const {
    return splineValue(*this, spline, [&](int32_t node) {
        const DensityNode& n = nodes[static_cast<size_t>(node)];
        if (n.kind() == DensityOp::Constant) return n.f0;
        if (node == columns.rootNode) return columns.rootColumn[columns.row];
        const int32_t slot = columns.plan->slotOfNode[static_cast<size_t>(node)];
        return columns.rows[static_cast<size_t>(slot) * static_cast<size_t>(columns.countY) +
                            static_cast<size_t>(columns.row)];
    });
}

namespace {
// Process-wide and read during evaluation, so a change also reaches contexts that already exist.
// When off, noise nodes are sampled point by point without the column caches or the chunk boxes.
std::atomic<bool> noiseColumnReuse{true};
}  // namespace

void setNoiseColumnReuse(bool on) { noiseColumnReuse.store(on); }

namespace {
// When off, evaluateColumn loops over single points, and blended noise is sampled without its
// column cache even in point evaluation.
std::atomic<bool> columnForms{true};
}  // namespace

void setDensityColumnForms(bool on) { columnForms.store(on); }

// A stamp of 0 marks a slot that was not filled yet; it matches neither counter, since setPosition
// replaces a counter that wraps to 0 by 1.
DensityContext::DensityContext(const DensityProgramHolder& holder)
    : program(holder.program.get()), programSerial(program ? program->id : 0) {
    const size_t count = program ? program->nodes.size() : 0;
    values.assign(count, 0.0f);
    stamps.assign(count, 0);
}

// After a wrap, counter values repeat, and a very old stamp could pass for a current one. Both
// counters share the stamp array, so clearing for one also drops values kept under the other,
// which costs a recomputation but no correctness.
void DensityContext::clearStamps(int32_t& counter) {
    std::fill(stamps.begin(), stamps.end(), 0);
    counter = 1;
}

// The position stamp moves on each call, even to the same position, while the column stamp moves
// just when x or z changes. That is how nodes without a y axis keep their value along a whole
// column. Going back to an earlier column takes a new stamp, so its old values are not found
// again.
void DensityContext::setPosition(int32_t nx, int32_t ny, int32_t nz) {
    x = nx;
    y = ny;
    z = nz;
    // hasColumn makes the first call open a column even when its x and z happen to equal the
    // initial columnX and columnZ.
    if (!hasColumn || nx != columnX || nz != columnZ) {
        columnStamp = nextStamp(columnStamp);
        if (columnStamp == 0) clearStamps(columnStamp);
        columnX = nx;
        columnZ = nz;
        hasColumn = true;
    }
    positionStamp = nextStamp(positionStamp);
    if (positionStamp == 0) clearStamps(positionStamp);
}

float DensityContext::evaluate(int32_t index) {
    const DensityNode& node = program->nodes[static_cast<size_t>(index)];
    if (node.kind() == DensityOp::Constant) return node.f0;
    if (!node.cached) return compute(index, node);
    const auto slot = static_cast<size_t>(index);
    // A node that varies with y is tied to the position, others to the column. Going from y 64 to
    // y 65 in one column recomputes the former and still finds the latter.
    const bool alongY = (node.axes & kAxisY) != 0;
    if (stamps[slot] == (alongY ? positionStamp : columnStamp)) return values[slot];
    const float value = compute(index, node);
    // The key is read after computing: a node that moves the position (a top-surface search, a
    // slice, an interpolated cell) has restored it, and the stamps now in force are the ones of
    // this position.
    values[slot] = value;
    stamps[slot] = alongY ? positionStamp : columnStamp;
    return value;
}

// Both moves take new position stamps, so values that vary with y and were kept before the call
// are worked out again after it. Column values survive when nx and nz equal the current x and z.
float DensityContext::evaluateAt(int32_t index, int32_t nx, int32_t ny, int32_t nz) {
    const int32_t ox = x;
    const int32_t oy = y;
    const int32_t oz = z;
    setPosition(nx, ny, nz);
    const float value = evaluate(index);
    setPosition(ox, oy, oz);
    return value;
}

// The handle's node is used as an index into this context's program, so the handle has to belong
// to that program.
float DensityContext::evaluateHandle(const DensityHandle& handle) {
    if (handle.empty()) return 0.0f;
    return evaluate(handle.node);
}

// Answers whether the value is above zero with less work than the value itself: a minimum is
// positive just when both sides are, so a first side of -3 settles it without touching the second,
// and a MinConst with f0 = 0 is false without evaluating its input.
bool DensityContext::positive(int32_t index) {
    const DensityNode& node = program->nodes[static_cast<size_t>(index)];
    switch (node.kind()) {
        case DensityOp::Min: return positive(node.in0) && positive(node.in1);
        case DensityOp::MinConst: return node.f0 > 0.0f && positive(node.in0);
        default: return evaluate(index) > 0.0f;
    }
}

float DensityContext::evaluateHandleAt(int32_t nx, int32_t ny, int32_t nz, const DensityHandle& handle) {
    setPosition(nx, ny, nz);
    return evaluateHandle(handle);
}

// Serves a column out of a box of noise values covering a 16 by 16 chunk footprint and a y range,
// sampled in one go and kept per noise node. The caller must pass at least one row and a noise
// without shifts, since the box is sampled on the plain scaled grid. False means nothing was
// written to out.
bool DensityContext::noiseFromChunkBox(int32_t index, const DensityNode& n, int32_t cx, int32_t cz, const int32_t* ys,
                                       size_t count, float* out) {
    // Called for its side effect of numbering the noise nodes; the column it returns is not used.
    if (noiseSlots.empty()) noiseColumnOf(index, 0.0, 0.0);  // makes the slots
    const auto slot = static_cast<size_t>(noiseSlots[static_cast<size_t>(index)]);
    if (noiseBoxes.size() < noiseColumnNext.size()) noiseBoxes.resize(noiseColumnNext.size());
    NoiseBox& box = noiseBoxes[slot];
    const Noise* noise = program->noises[static_cast<size_t>(n.i0)];
    int32_t low = ys[0], high = ys[0];
    for (size_t r = 1; r < count; ++r) {
        low = std::min(low, ys[r]);
        high = std::max(high, ys[r]);
    }
    // The floor remainder puts negative positions in the right chunk: cx = -5 has remainder 11, so
    // x0 is -16.
    const auto x0 = static_cast<int32_t>(cx - floorMod(cx, 16));
    const auto z0 = static_cast<int32_t>(cz - floorMod(cz, 16));
    if (box.noise != noise || box.x0 != x0 || box.z0 != z0 || low < box.yLow || high > box.yHigh) {
        // When just the y range falls short, the new box covers the old range too, so callers
        // alternating between ranges do not keep rebuilding it: a box of 0 to 31 asked for 40 to
        // 63 becomes 0 to 63.
        if (box.noise == noise && box.x0 == x0 && box.z0 == z0) {
            low = std::min(low, box.yLow);
            high = std::max(high, box.yHigh);
        }
        constexpr int64_t kMostRows = 1024;
        // The limit applies to the joined range, not just to the rows asked for; -64 to 319 makes
        // 384 rows. The difference is taken in 64 bits because it can exceed int32, and leaving
        // here keeps the old box intact.
        if (int64_t{high} - low + 1 > kMostRows) return false;
        const auto rows = static_cast<size_t>(high - low + 1);
        // One buffer holds 16 x inputs, 16 z inputs and then the y inputs. The pointers are taken
        // after the resize, which may move the storage.
        noiseBoxInputs.resize(32 + rows);
        double* xs = noiseBoxInputs.data();
        double* zs = xs + 16;
        double* inputs = xs + 32;
        for (int32_t i = 0; i < 16; ++i) {
            xs[i] = static_cast<double>(x0 + i) * n.d0;
            zs[i] = static_cast<double>(z0 + i) * n.d0;
        }
        for (size_t r = 0; r < rows; ++r) inputs[r] = static_cast<double>(low + static_cast<int32_t>(r)) * n.d1;
        box.values.resize(256 * rows);
        noise->sampleBox(noiseBoxScratch, xs, 16, inputs, rows, zs, 16, box.values.data());
        box.noise = noise;
        box.x0 = x0;
        box.z0 = z0;
        box.yLow = low;
        box.yHigh = high;
    }
    const size_t rows = static_cast<size_t>(box.yHigh - box.yLow + 1);
    // Values are stored y fastest, then x, then z. For a box starting at yLow = -64, y = -60 is
    // the fifth value of its column.
    const float* column =
        box.values.data() + (static_cast<size_t>(cz - z0) * 16 + static_cast<size_t>(cx - x0)) * rows;
    for (size_t r = 0; r < count; ++r) out[r] = column[ys[r] - box.yLow];
    return true;
}

// Finds the kept column of a noise node for the scaled and shifted x and z. On a miss it hands out
// the node's next entry in turn, still holding its old key and contents.
NoiseColumnCache& DensityContext::noiseColumnOf(int32_t index, double x, double z) {
    // Noise nodes get consecutive slots so the column tables hold no room for other kinds: noise
    // at nodes 3 and 9 gives slots 0 and 1, and the rest stay at -1. The tables are sized once, so
    // references into them stay valid.
    if (noiseSlots.empty()) {
        noiseSlots.assign(program->nodes.size(), -1);
        int32_t count = 0;
        for (size_t k = 0; k < program->nodes.size(); ++k)
            if (program->nodes[k].kind() == DensityOp::Noise) noiseSlots[k] = count++;
        noiseColumns.resize(static_cast<size_t>(count) * kColumnWays);
        noiseColumnNext.assign(static_cast<size_t>(count), 0);
    }
    const auto slot = static_cast<size_t>(noiseSlots[static_cast<size_t>(index)]);
    const Noise* noise = program->noises[static_cast<size_t>(program->nodes[static_cast<size_t>(index)].i0)];
    // Keys are compared as bit patterns: 0.0 and -0.0 count as different columns, and a NaN
    // matches the same NaN, which a floating-point comparison would refuse.
    const uint64_t bx = std::bit_cast<uint64_t>(x), bz = std::bit_cast<uint64_t>(z);
    NoiseColumnCache* ways = &noiseColumns[slot * kColumnWays];
    for (size_t k = 0; k < kColumnWays; ++k)
        if (ways[k].noise == noise && ways[k].x == bx && ways[k].z == bz) return ways[k];
    uint8_t& next = noiseColumnNext[slot];
    NoiseColumnCache& out = ways[next];
    next = static_cast<uint8_t>((next + 1) % kColumnWays);
    return out;
}

// The same round-robin scheme as noiseColumnOf, but keyed by whole block x and z. The entries of
// one blended noise point to a single row memo, so they share it between columns.
BlendedColumnCache& DensityContext::blendedColumnOf(int32_t blended, int32_t x, int32_t z) {
    if (blendedColumns.size() != program->blendedNoises.size() * kColumnWays) {
        blendedColumns.clear();
        blendedColumns.resize(program->blendedNoises.size() * kColumnWays);
        blendedColumnNext.assign(program->blendedNoises.size(), 0);
        blendedRows.clear();
        blendedRows.resize(program->blendedNoises.size());
    }
    const auto slot = static_cast<size_t>(blended);
    const void* noise = &program->blendedNoises[slot];
    BlendedColumnCache* ways = &blendedColumns[slot * kColumnWays];
    // The row memo is pointed to afresh at each use: a copied context keeps its own.
    BlendedRowMemo* rows = &blendedRows[slot];
    for (size_t k = 0; k < kColumnWays; ++k)
        if (ways[k].noise == noise && ways[k].x == x && ways[k].z == z) {
            ways[k].rowMemo = rows;
            return ways[k];
        }
    uint8_t& next = blendedColumnNext[slot];
    BlendedColumnCache& out = ways[next];
    next = static_cast<uint8_t>((next + 1) % kColumnWays);
    out.rowMemo = rows;
    return out;
}

// Fills out with the node's value for the listed y values, which must not be fewer than count. The
// number taken from columnLists is new for this call, so memos from an earlier column or row list
// cannot match. The context's position is not restored afterwards.
void DensityContext::evaluateColumn(int32_t index, int32_t cx, int32_t cz, const int32_t* ys, size_t count,
                                    float* out) {
    if (!columnForms.load(std::memory_order_relaxed)) {
        for (size_t r = 0; r < count; ++r) {
            setPosition(cx, ys[r], cz);
            out[r] = evaluate(index);
        }
        return;
    }
    columnAt(index, cx, cz, ys, count, out, 0, ++columnLists);
}

// A kept node (one with several users) is worked out once per row list, as point evaluation
// keeps its value per position.
void DensityContext::columnAt(int32_t index, int32_t cx, int32_t cz, const int32_t* ys, size_t count, float* out,
                              size_t level, uint64_t list) {
    if (count == 0) return;
    const DensityNode& n = program->nodes[static_cast<size_t>(index)];
    // Nodes without a y axis skip the memo because the column stamp already keeps their single
    // value.
    if (!n.cached || (n.axes & kAxisY) == 0) return columnOf(index, n, cx, cz, ys, count, out, level, list);
    if (columnMemos.empty()) columnMemos.resize(program->nodes.size());
    // The reference is held across the recursion in columnOf. That works because columnMemos is
    // sized once for the whole program and does not move later.
    ColumnMemo& memo = columnMemos[static_cast<size_t>(index)];
    if (memo.list == list && memo.values.size() == count) {
        std::copy(memo.values.begin(), memo.values.end(), out);
        return;
    }
    columnOf(index, n, cx, cz, ys, count, out, level, list);
    memo.list = list;
    memo.values.assign(out, out + count);
}

// Each kind's arithmetic is compute's, row by row; an operand the point form skips (the other
// side of a product by zero, the branch a range choice does not take) is not computed for that
// row or does not change it.
void DensityContext::columnOf(int32_t index, const DensityNode& n, int32_t cx, int32_t cz, const int32_t* ys,
                              size_t count, float* out, size_t level, uint64_t list) {
    if (n.kind() == DensityOp::Constant) {
        std::fill(out, out + count, n.f0);
        return;
    }
    // One evaluation at the first row stands for the whole column, since the value does not depend
    // on y.
    if ((n.axes & kAxisY) == 0) {
        setPosition(cx, ys[0], cz);
        std::fill(out, out + count, evaluate(index));
        return;
    }
    while (columnLevels.size() <= level) columnLevels.push_back(std::make_unique<ColumnLevel>());
    // Each recursion level has its own buffers, so computing an operand does not overwrite what
    // its user still holds. Levels are separate heap objects, which keeps this reference valid
    // when deeper calls grow the list.
    ColumnLevel& at = *columnLevels[level];
    const auto operand = [&](std::vector<float>& row, int32_t node) -> const float* {
        row.resize(count);
        columnAt(node, cx, cz, ys, count, row.data(), level + 1, list);
        return row.data();
    };
    const auto unary = [&](auto f) {
        const float* a = operand(at.first, n.in0);
        for (size_t r = 0; r < count; ++r) out[r] = f(a[r]);
    };
    const auto binary = [&](auto f) {
        const float* a = operand(at.first, n.in0);
        const float* b = operand(at.second, n.in1);
        for (size_t r = 0; r < count; ++r) out[r] = f(a[r], b[r]);
    };
    switch (n.kind()) {
        case DensityOp::Add: return binary([](float a, float b) { return a + b; });
        case DensityOp::Sub: return binary([](float a, float b) { return a - b; });
        case DensityOp::Mul: return binary([](float a, float b) { return a == 0.0f ? 0.0f : a * b; });
        case DensityOp::Min: return binary([](float a, float b) { return ieeeMinimum(a, b); });
        case DensityOp::Max: return binary([](float a, float b) { return ieeeMaximum(a, b); });
        case DensityOp::AddConst: return unary([k = n.f0](float a) { return k + a; });
        case DensityOp::ConstMinus: return unary([k = n.f0](float a) { return k - a; });
        case DensityOp::MulConst: return unary([k = n.f0](float a) { return k * a; });
        case DensityOp::Abs: return unary([](float a) { return clearSign(a); });
        case DensityOp::Negate: return unary([](float a) { return flipSign(a); });
        case DensityOp::Square: return unary([](float a) { return a * a; });
        case DensityOp::Cube: return unary([](float a) { return (a * a) * a; });
        case DensityOp::Clamp:
            return unary([low = n.f0, high = n.f1](float a) { return a < low ? low : ieeeMinimum(high, a); });
        case DensityOp::RangeChoice: {
            const float* input = operand(at.first, n.in0);
            // Each y is written to both lists and one of the two indexes moves on, so a wrong
            // entry is overwritten by the next row or cut off by the resize. Rows 10, 20, 30 with
            // the middle one out of range give inside 10, 30 and outside 20.
            at.inside.resize(count);
            at.outside.resize(count);
            size_t in = 0, off = 0;
            for (size_t r = 0; r < count; ++r) {
                const bool inside = n.f0 <= input[r] && input[r] < n.f1;
                at.inside[in] = ys[r];
                at.outside[off] = ys[r];
                in += static_cast<size_t>(inside);
                off += static_cast<size_t>(!inside);
            }
            at.inside.resize(in);
            at.outside.resize(off);
            // A list wholly on one side (a range choice on y whose range the rows were kept to)
            // goes to that side as it is.
            if (in == 0 || off == 0) {
                const uint64_t sideList = ++columnLists;
                columnAt(off == 0 ? n.in1 : n.in2, cx, cz, ys, count, out, level + 1, sideList);
                return;
            }
            at.insideValues.resize(at.inside.size());
            at.outsideValues.resize(at.outside.size());
            // Both sides need their own list number. A node used by both branches would otherwise
            // find the memo of the other rows, and the length check would not catch it when the
            // two lists are equally long.
            const uint64_t insideList = ++columnLists;
            columnAt(n.in1, cx, cz, at.inside.data(), at.inside.size(), at.insideValues.data(), level + 1, insideList);
            const uint64_t outsideList = ++columnLists;
            columnAt(n.in2, cx, cz, at.outside.data(), at.outside.size(), at.outsideValues.data(), level + 1,
                     outsideList);
            // Merges the sides back by repeating the range test on the input row, which lives in
            // this level's buffer and was not touched by the branches. Each side is consumed in
            // row order.
            size_t i = 0, o = 0;
            for (size_t r = 0; r < count; ++r)
                out[r] = (n.f0 <= input[r] && input[r] < n.f1) ? at.insideValues[i++] : at.outsideValues[o++];
            return;
        }
        case DensityOp::Gradient: {
            // The axis is picked once; along x or z every row has the same coordinate.
            const bool alongY = n.i0 == 1;
            const int32_t across = axisCoordinate(n.i0, cx, 0, cz);
            for (size_t r = 0; r < count; ++r) {
                const int32_t v = std::clamp(alongY ? ys[r] : across, n.i2, n.i3);
                const auto offset = static_cast<float>(static_cast<int64_t>(v) - static_cast<int64_t>(n.i1));
                out[r] = offset * n.f1 + n.f0;
            }
            return;
        }
        case DensityOp::Noise: {
            // Leaving the switch leads to the point-by-point loop at the end, which gives the
            // value without column reuse.
            if (!noiseColumnReuse.load(std::memory_order_relaxed)) break;
            if (chunkBoxes && n.i1 == 0 && noiseFromChunkBox(index, n, cx, cz, ys, count, out)) return;
            // Shifts along x and z that do not vary with y keep the column one column.
            double nx = static_cast<double>(cx) * n.d0;
            double nz = static_cast<double>(cz) * n.d0;
            const float* shiftY = nullptr;
            if (n.i1 != 0) {
                const auto flat = [&](int32_t node) {
                    return (program->nodes[static_cast<size_t>(node)].axes & kAxisY) == 0;
                };
                // A shift along x or z that varies with y would give each row its own noise
                // column, so such nodes go to the point loop.
                if (!flat(n.in0) || !flat(n.in2)) break;
                setPosition(cx, ys[0], cz);
                nx += static_cast<double>(evaluate(n.in0));
                if (n.i1 == 2) shiftY = operand(at.second, n.in1);
                // The position is set again because computing the y shift may have moved it.
                setPosition(cx, ys[0], cz);
                nz += static_cast<double>(evaluate(n.in2));
            }
            at.inputs.resize(count);
            for (size_t r = 0; r < count; ++r) {
                at.inputs[r] = static_cast<double>(ys[r]) * n.d1;
                if (shiftY) at.inputs[r] += static_cast<double>(shiftY[r]);
            }
            program->noises[static_cast<size_t>(n.i0)]->sampleColumn(noiseColumnOf(index, nx, nz), nx, nz,
                                                                     at.inputs.data(), count, out);
            return;
        }
        case DensityOp::OldBlendedNoise: {
            if (!noiseColumnReuse.load(std::memory_order_relaxed)) break;
            program->blendedNoises[static_cast<size_t>(n.i0)].sampleColumn(blendedColumnOf(n.i0, cx, cz), cx, cz, ys,
                                                                           count, out);
            return;
        }
        default: break;
    }
    // Fallback for kinds without a row form and for noise that left the switch. Everything below
    // such a node is evaluated by points as well, with the usual stamps.
    for (size_t r = 0; r < count; ++r) {
        setPosition(cx, ys[r], cz);
        out[r] = evaluate(index);
    }
}

float DensityContext::compute(int32_t index, const DensityNode& n) {
    switch (n.kind()) {
        case DensityOp::Constant: return n.f0;
        case DensityOp::Add: return evaluate(n.in0) + evaluate(n.in1);
        case DensityOp::Sub: return evaluate(n.in0) - evaluate(n.in1);
        case DensityOp::Mul: {
            const float a = evaluate(n.in0);
            // A zero left side gives 0 without evaluating the right one, even where that would be
            // infinite or NaN.
            return a == 0.0f ? 0.0f : a * evaluate(n.in1);
        }
        case DensityOp::Div: {
            const float a = evaluate(n.in0);
            // As with Mul, a zero numerator ends the work early, so 0 divided by 0 is 0 here and
            // not NaN.
            return a == 0.0f ? 0.0f : a / evaluate(n.in1);
        }
        case DensityOp::Min: {
            // The first operand gets its own statement because C++ leaves the order of evaluating
            // function arguments open.
            const float a = evaluate(n.in0);
            return ieeeMinimum(a, evaluate(n.in1));
        }
        case DensityOp::Max: {
            const float a = evaluate(n.in0);
            return ieeeMaximum(a, evaluate(n.in1));
        }
        case DensityOp::AddConst: return n.f0 + evaluate(n.in0);
        case DensityOp::ConstMinus: return n.f0 - evaluate(n.in0);
        case DensityOp::MulConst: return n.f0 * evaluate(n.in0);
        case DensityOp::ConstDiv: return n.f0 / evaluate(n.in0);
        case DensityOp::MinConst: return ieeeMinimum(evaluate(n.in0), n.f0);
        case DensityOp::MaxConst: return ieeeMaximum(evaluate(n.in0), n.f0);
        case DensityOp::Abs: return clearSign(evaluate(n.in0));
        case DensityOp::Square: {
            const float a = evaluate(n.in0);
            return a * a;
        }
        case DensityOp::Cube: {
            const float a = evaluate(n.in0);
            return (a * a) * a;
        }
        case DensityOp::HalfNegative: {
            const float a = evaluate(n.in0);
            return a > 0.0f ? a : a * 0.5f;
        }
        case DensityOp::QuarterNegative: {
            const float a = evaluate(n.in0);
            return a > 0.0f ? a : a * 0.25f;
        }
        case DensityOp::Squeeze: {
            const float a = evaluate(n.in0);
            // The input is held to -1 to 1 and then mapped by a/2 - a*a*a/24. An input of 0.5
            // gives about 0.2448, and inputs from 1 upwards give about 0.4583. NaN fails both
            // comparisons and is passed on through s.
            if (a < -1.0f) return -0.45833334f;
            if (a < 1.0f) return a * 0.5f - ((a * a) * a) / 24.0f;
            const float s = std::isnan(a) ? a : 1.0f;
            return 0.5f * s - s * (s * s) / 24.0f;
        }
        case DensityOp::Negate: return flipSign(evaluate(n.in0));
        case DensityOp::Clamp: {
            const float a = evaluate(n.in0);
            return a < n.f0 ? n.f0 : ieeeMinimum(n.f1, a);
        }
        case DensityOp::Lerp: {
            const float alpha = evaluate(n.in0);
            // At exactly 0 or 1 just one side is evaluated, and its value comes back unrounded,
            // whereas the formula at 1 can differ from the second side in the last bits.
            if (alpha == 0.0f) return evaluate(n.in1);
            if (alpha == 1.0f) return evaluate(n.in2);
            const float first = evaluate(n.in1);
            return lerpPoint(alpha, first, evaluate(n.in2));
        }
        case DensityOp::RangeChoice: {
            // The range includes f0 and excludes f1. A NaN input fails the test and takes the
            // second branch.
            const float input = evaluate(n.in0);
            return (n.f0 <= input && input < n.f1) ? evaluate(n.in1) : evaluate(n.in2);
        }
        case DensityOp::IntervalSelect: {
            // i1 thresholds select among i1 + 1 nodes. With thresholds 0 and 10, an input of -1
            // takes the first node, 0 the second and 12 the third; NaN is below no threshold and
            // takes the last.
            const float input = evaluate(n.in0);
            int32_t j = 0;
            while (j < n.i1 && !(input < program->thresholds[static_cast<size_t>(n.i0 + j)])) ++j;
            return evaluate(program->indexPool[static_cast<size_t>(n.i2 + j)]);
        }
        case DensityOp::Gradient: {
            // The coordinate is clamped before it is measured from i1. With i1 = 0, limits 0 and
            // 128, f1 = -0.015625 and f0 = 1, a coordinate of 64 gives 0, and 200 is held at 128
            // and gives -1.
            const int32_t v = std::clamp(axisCoordinate(n.i0, x, y, z), n.i2, n.i3);
            // The difference may need 33 bits.
            const auto offset = static_cast<float>(static_cast<int64_t>(v) - static_cast<int64_t>(n.i1));
            return offset * n.f1 + n.f0;
        }
        case DensityOp::Noise: {
            const Noise& noise = *program->noises[static_cast<size_t>(n.i0)];
            double nx = static_cast<double>(x) * n.d0;
            double ny = static_cast<double>(y) * n.d1;
            double nz = static_cast<double>(z) * n.d0;
            // A nonzero i1 adds shifts to x and z, and the value 2 adds one to y as well. Shifts
            // are added after scaling, so they are in noise units and not in blocks.
            if (n.i1 != 0) {
                nx += static_cast<double>(evaluate(n.in0));
                if (n.i1 == 2) ny += static_cast<double>(evaluate(n.in1));
                nz += static_cast<double>(evaluate(n.in2));
            }
            if (!noiseColumnReuse.load(std::memory_order_relaxed)) return noise.sample(nx, ny, nz);
            return noise.sample(noiseColumnOf(index, nx, nz), nx, ny, nz);
        }
        case DensityOp::ShiftA:
            return 4.0f * program->noises[static_cast<size_t>(n.i0)]->sample(static_cast<double>(x) * 0.25, 0.0,
                                                                             static_cast<double>(z) * 0.25);
        // Here z comes first, x second and the third input is zero, so the same noise gives a
        // different pattern than in ShiftA.
        case DensityOp::ShiftB:
            return 4.0f * program->noises[static_cast<size_t>(n.i0)]->sample(static_cast<double>(z) * 0.25,
                                                                             static_cast<double>(x) * 0.25, 0.0);
        case DensityOp::Shift:
            return 4.0f * program->noises[static_cast<size_t>(n.i0)]->sample(static_cast<double>(x) * 0.25,
                                                                             static_cast<double>(y) * 0.25,
                                                                             static_cast<double>(z) * 0.25);
        case DensityOp::OldBlendedNoise: {
            const BlendedNoise& noise = program->blendedNoises[static_cast<size_t>(n.i0)];
            if (!noiseColumnReuse.load(std::memory_order_relaxed) || !columnForms.load(std::memory_order_relaxed))
                return noise.sample(x, y, z);
            // Through the column's cache: a search down a column keeps its x and z work.
            float value = 0.0f;
            noise.sampleColumn(blendedColumnOf(n.i0, x, z), x, z, &y, 1, &value);
            return value;
        }
        case DensityOp::Spline: return program->evaluateSpline(n.i0, *this);
        case DensityOp::FindTopSurface: return findTopSurface(n);
        case DensityOp::Interpolated: return interpolated(index, n);
        case DensityOp::DistanceToPoint: {
            // Differences of 64-bit integers: a far point never wraps around.
            const auto dx = static_cast<float>(static_cast<int64_t>(x) - truncToInt(n.d0));
            const auto dy = static_cast<float>(static_cast<int64_t>(y) - truncToInt(n.d1));
            const auto dz = static_cast<float>(static_cast<int64_t>(z) - truncToInt(static_cast<double>(n.f0)));
            // For differences of 3, 4 and 0 the cases give 7 for the sum, 4 for the largest, 25
            // for the squared length and 5 for the length.
            switch (n.i0) {
                case 1: return (std::fabs(dx) + std::fabs(dy)) + std::fabs(dz);
                case 2: return std::max(std::max(std::fabs(dx), std::fabs(dy)), std::fabs(dz));
                case 3: return dx * dx + dy * dy + dz * dz;
                default: return std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        // Pins one axis to i1 and evaluates the input there; the other two coordinates stay those
        // of the caller.
        case DensityOp::Slice: {
            const int32_t sx = n.i0 == 0 ? n.i1 : x;
            const int32_t sy = n.i0 == 1 ? n.i1 : y;
            const int32_t sz = n.i0 == 2 ? n.i1 : z;
            return evaluateAt(n.in0, sx, sy, sz);
        }
        case DensityOp::EndOuterIslands: return endOuterIslands(n);
    }
    return 0.0f;
}

// Searches downward for the highest step where the first input is positive and returns its y, or
// lower when none is found. With an upper value of 100 and a cell of 8 the walk starts at 96 and
// goes on to 88, 80 and so forth. The cell has to be positive for the walk to descend.
float DensityContext::findTopSurface(const DensityNode& n) {
    const int32_t lower = n.i0;
    const int32_t cell = n.i1;
    const int32_t oy = y;
    // The upper bound is read at y = 0, so the result does not depend on the y the caller stands
    // at.
    setPosition(x, 0, z);
    const float upper = evaluate(n.in1);
    const int32_t t = floorInt(static_cast<double>(upper / static_cast<float>(cell)));
    const int32_t top = wrapMul(t, cell);
    int32_t result = lower;
    if (lower < top) {
        // A 64-bit walk: stepping below the lowest int32 ends the loop instead of wrapping.
        int32_t levels = 0;
        // Two things end the walk without a hit: passing lower, or using up kMaxTopSurfaceLevels
        // steps. In both cases the result stays at lower.
        for (int64_t level = top; level >= lower && levels < kMaxTopSurfaceLevels; level -= cell, ++levels) {
            setPosition(x, static_cast<int32_t>(level), z);
            if (evaluate(n.in0) > 0.0f) {
                result = static_cast<int32_t>(level);
                break;
            }
        }
    }
    setPosition(x, oy, z);
    return static_cast<float>(result);
}

// Blends the input's values at the eight corners of the cell around the position. Cells are w wide
// along x and z and v high. The corner values are kept per cell, so further positions in the same
// cell need no evaluation of the input.
float DensityContext::interpolated(int32_t index, const DensityNode& n) {
    const int32_t w = n.i0;
    const int32_t v = n.i1;
    // Corners with wrap-around: x0 can lie below the lowest int32 for a position near it.
    const auto corner = [](int32_t c, int32_t size) {
        // Floor division keeps cells aligned below zero: c = -3 with size 4 gives -4, where plain
        // division would give 0.
        return static_cast<int32_t>(static_cast<uint32_t>(floorDiv(c, size)) * static_cast<uint32_t>(size));
    };
    const int32_t x0 = corner(x, w);
    const int32_t y0 = corner(y, v);
    const int32_t z0 = corner(z, w);
    // On a corner the three offsets would be zero and the blend would return this one value, so
    // the other seven corners are not evaluated.
    if (x == x0 && y == y0 && z == z0) return evaluate(n.in0);

    if (cellCorners.empty()) {
        // Two cells are kept per node and cellFlip names the one to replace next, so going back
        // and forth between two cells does not recompute them.
        cellCorners.resize(program->nodes.size() * 2);
        cellFlip.assign(program->nodes.size(), 0);
    }
    CellCorners* cell = nullptr;
    for (int e = 0; e < 2 && !cell; ++e) {
        CellCorners& entry = cellCorners[static_cast<size_t>(index) * 2 + static_cast<size_t>(e)];
        if (entry.valid && entry.x == x0 && entry.y == y0 && entry.z == z0) cell = &entry;
    }
    if (!cell) {
        const int32_t px = x;
        const int32_t py = y;
        const int32_t pz = z;
        uint8_t& flip = cellFlip[static_cast<size_t>(index)];
        CellCorners& entry = cellCorners[static_cast<size_t>(index) * 2 + flip];
        if (cornerMemo.empty()) cornerMemo.resize(kCornerMemo);
        const auto corner = [&](int32_t cx, int32_t cy, int32_t cz) {
            const uint32_t hash = (static_cast<uint32_t>(cx) * 0x9E3779B1u) ^ (static_cast<uint32_t>(cy) * 0x85EBCA77u) ^
                                  (static_cast<uint32_t>(cz) * 0xC2B2AE3Du) ^ (static_cast<uint32_t>(index) * 0x27D4EB2Fu);
            // A direct-mapped memo lets neighbouring cells share corners. Node and position are
            // compared in full, so a hash collision costs a recomputation and does not return a
            // wrong value. Evaluating the input may put another node's corner in this slot; the
            // assignment comes after it and replaces key and value together.
            CornerValue& memo = cornerMemo[(hash ^ (hash >> 15)) % kCornerMemo];
            if (memo.node == index && memo.x == cx && memo.y == cy && memo.z == cz) return memo.value;
            setPosition(cx, cy, cz);
            memo = {index, cx, cy, cz, evaluate(n.in0)};
            return memo.value;
        };
        const int32_t y1 = wrapAdd(y0, v);
        float corners[8];
        for (int dz = 0; dz < 2; ++dz) {
            for (int dx = 0; dx < 2; ++dx) {
                const int32_t cx = dx ? wrapAdd(x0, w) : x0;
                const int32_t cz = dz ? wrapAdd(z0, w) : z0;
                // Bit 0 of the index selects x, bit 1 y and bit 2 z, so index 6 is the corner at
                // x0, y1, z1. The blend below relies on this layout.
                corners[dx + 4 * dz] = corner(cx, y0, cz);
                corners[dx + 2 + 4 * dz] = corner(cx, y1, cz);
            }
        }
        // Evaluating the corners moved the position, and both the offsets below and the caller's
        // cache key need the original one. The entry is marked valid after the corners are
        // complete.
        setPosition(px, py, pz);
        entry.x = x0;
        entry.y = y0;
        entry.z = z0;
        entry.valid = true;
        std::copy(std::begin(corners), std::end(corners), std::begin(entry.values));
        flip ^= 1;
        cell = &entry;
    }
    // The offsets inside the cell: x - x0 with wrap-around is the floor remainder.
    const auto offset = [](int32_t c, int32_t c0) {
        return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(c) - static_cast<uint32_t>(c0)));
    };
    // The offsets are fractions of the cell from 0 up to but not including 1: with w = 4, x = 6
    // gives 0.5 and x = -3 gives 0.25.
    const float fx = offset(x, x0) / static_cast<float>(w);
    const float fy = offset(y, y0) / static_cast<float>(v);
    const float fz = offset(z, z0) / static_cast<float>(w);
    const float* c = cell->values;
    // Blends along x, then y, then z. Another order is equal on paper but rounds differently, so
    // the results would change in their last bits.
    const float e00 = lerpPoint(fx, c[0], c[1]);
    const float e10 = lerpPoint(fx, c[2], c[3]);
    const float e01 = lerpPoint(fx, c[4], c[5]);
    const float e11 = lerpPoint(fx, c[6], c[7]);
    const float f0 = lerpPoint(fy, e00, e10);
    const float f1 = lerpPoint(fy, e01, e11);
    return lerpPoint(fz, f0, f1);
}

float DensityContext::endOuterIslands(const DensityNode& n) const {
    const SimplexNoise& simplex = program->endIslands[static_cast<size_t>(n.i0)];
    // These divisions round toward zero, so x from -15 to 15 falls in cell 0. The remainders that
    // follow can be -1, 0 or 1.
    const int32_t cellX = x / 16;
    const int32_t cellZ = z / 16;
    const auto sideX = static_cast<float>((x / 8) % 2);
    const auto sideZ = static_cast<float>((z / 8) % 2);
    float m = -100.0f;
    for (int32_t di = -12; di <= 12; ++di) {
        for (int32_t dj = -12; dj <= 12; ++dj) {
            // The cells lie within 12 of x / 16 (at most 2^27 in size): their squares need 64 bits.
            const int64_t i = static_cast<int64_t>(cellX) + di;
            const int64_t j = static_cast<int64_t>(cellZ) + dj;
            // Cells within 64 of the origin are skipped, 4096 being 64 squared, which keeps the
            // islands away from the centre.
            if (i * i + j * j <= 4096) continue;
            if (!(simplex.sample2d(static_cast<double>(i), static_cast<double>(j)) < -0.9)) continue;
            // h sets how fast an island falls off and lies from 9 up to but not including 22. For
            // i = 70 and j = 0 the product is 240730, its remainder by 13 is 9, and h is 18.
            const float h = std::fmod(static_cast<float>(i < 0 ? -i : i) * 3439.0f +
                                          static_cast<float>(j < 0 ? -j : j) * 147.0f,
                                      13.0f) +
                            9.0f;
            const float dx = sideX - 2.0f * static_cast<float>(di);
            const float dz = sideZ - 2.0f * static_cast<float>(dj);
            const float value = std::clamp(100.0f - h * std::sqrt(dx * dx + dz * dz), -100.0f, 80.0f);
            m = std::max(m, value);
        }
    }
    // The strongest island wins, with m between -100 and 80, so the result runs from -0.84375 to
    // 0.5625.
    return static_cast<float>((static_cast<double>(m) - 8.0) / 128.0);
}

DensityContext& densityContextFor(const DensityProgramHolder& holder) {
    auto& list = threadContexts().list;
    const uint64_t id = holder.program ? holder.program->id : 0;
    // Both id and address must match: a new program may be placed where a freed one was, and its
    // different id keeps it from getting the old values.
    for (auto& context : list)
        if (context->programSerial == id && context->program == holder.program.get()) return *context;
    // A thread keeps at most four contexts and drops the one created first, however recently it
    // was used. A returned reference therefore stays valid just until a later call for another
    // program evicts it.
    if (list.size() >= 4) list.erase(list.begin());
    list.push_back(std::make_unique<DensityContext>(holder));
    return *list.back();
}

// Lists the program ids of the calling thread's contexts, in order of creation.
std::vector<uint64_t> densityContextSerials() {
    std::vector<uint64_t> out;
    for (const auto& context : threadContexts().list) out.push_back(context->programSerial);
    return out;
}

float evaluateHandleAt(const DensityHandle& handle, int32_t x, int32_t y, int32_t z) {
    if (handle.empty() || !handle.holder->program) return 0.0f;
    return densityContextFor(*handle.holder).evaluateHandleAt(x, y, z, handle);
}

float DensityHandle::evaluateAt(int32_t x, int32_t y, int32_t z) const {
    return evaluateHandleAt(*this, x, y, z);
}

bool DensityHandle::positiveAt(int32_t x, int32_t y, int32_t z) const {
    // An empty handle counts as not positive, in line with the value 0 it evaluates to.
    if (empty() || !holder->program) return false;
    DensityContext& context = densityContextFor(*holder);
    context.setPosition(x, y, z);
    return context.positive(node);
}

void DensityHandle::evaluateColumn(int32_t x, int32_t z, const int32_t* ys, size_t count, float* out) const {
    if (empty() || !holder->program) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    densityContextFor(*holder).evaluateColumn(node, x, z, ys, count, out);
}

void DensityHandle::evaluateColumnByChunk(int32_t x, int32_t z, const int32_t* ys, size_t count, float* out) const {
    if (empty() || !holder->program) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    DensityContext& context = densityContextFor(*holder);
    // The flag sits in a context shared with the other handle functions, so it is cleared after
    // the call; left on, plain column calls would fill whole chunk boxes too. The box pays off
    // when many columns of one chunk are asked for, since up to 256 of them read the same samples.
    context.chunkBoxes = true;
    context.evaluateColumn(node, x, z, ys, count, out);
    context.chunkBoxes = false;
}

// Recognizes a node that is an unshifted noise under at most four added or multiplied constants,
// so a caller can apply them itself. With other shapes the returned chain has no noise or steps
// filled in.
DensityNoiseChain DensityHandle::noiseChain() const {
    DensityNoiseChain chain;
    if (empty() || !holder->program) return chain;
    const DensityProgram& program = *holder->program;
    DensityNoiseChain::Step down[4];
    int32_t count = 0;
    for (int32_t at = node; at >= 0 && static_cast<size_t>(at) < program.nodes.size();) {
        const DensityNode& n = program.nodes[static_cast<size_t>(at)];
        if (n.kind() == DensityOp::Noise) {
            if (n.i1 != 0 || n.i0 < 0 || static_cast<size_t>(n.i0) >= program.noises.size() ||
                !program.noises[static_cast<size_t>(n.i0)])
                return chain;
            chain.noise = program.noises[static_cast<size_t>(n.i0)];
            chain.xzScale = n.d0;
            chain.yScale = n.d1;
            // The walk goes from the node down to the noise, but the steps apply from the noise
            // up, so they are reversed. Adding 2 to 3 times the noise is met as add 2, multiply 3
            // and stored as multiply 3, add 2.
            for (int32_t i = 0; i < count; ++i) chain.steps[i] = down[count - 1 - i];
            chain.stepCount = count;
            return chain;
        }
        // The count test comes before the write, so a fifth constant ends the search instead of
        // running past the array.
        if ((n.kind() != DensityOp::AddConst && n.kind() != DensityOp::MulConst) || count == 4) return chain;
        down[count++] = {n.kind() == DensityOp::AddConst, n.f0};
        at = n.in0;
    }
    return chain;
}

// An empty handle reports no axes, which fits its constant value of 0.
uint8_t DensityHandle::axes() const {
    if (empty() || !holder->program) return 0;
    return holder->program->nodes[static_cast<size_t>(node)].axes;
}

}  // namespace drovik::worldgen
