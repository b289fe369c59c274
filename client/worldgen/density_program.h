#pragma once
// Compiled density functions: one flat, index-addressed program per world. Every node names its
// inputs by their position in the node array (always an earlier position), so the program is a
// directed acyclic graph in which equal sub-expressions exist once. The compiler
// (density_compiler.h) writes it; once finished it never changes and any number of threads read
// it at the same time.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/worldgen/noise.h"

namespace drovik::worldgen {

class RandomState;
class DensityContext;
struct DensityColumnContext;
struct SampleBox;

// The operation codes. The comment names the operand layout of each.
enum class DensityOp : uint8_t {
    Constant = 0,          // f0 = value
    Add = 1,               // in0 + in1
    Sub = 2,               // in0 - in1
    Mul = 3,               // in0 * in1
    Div = 4,               // in0 / in1
    Min = 5,               // minimum of in0 and in1
    Max = 6,               // maximum of in0 and in1
    AddConst = 7,          // in0 + f0
    ConstMinus = 8,        // f0 - in0
    MulConst = 9,          // in0 * f0
    ConstDiv = 10,         // f0 / in0
    MinConst = 11,         // minimum of in0 and f0
    MaxConst = 12,         // maximum of in0 and f0
    Abs = 13,              // in0
    Square = 14,           // in0
    Cube = 15,             // in0
    HalfNegative = 16,     // in0
    QuarterNegative = 17,  // in0
    Squeeze = 18,          // in0
    Negate = 19,           // in0
    Clamp = 20,            // in0; f0 lower, f1 upper bound
    Lerp = 21,             // in0 alpha, in1 first, in2 second
    RangeChoice = 22,      // in0 input, in1 in range, in2 out of range; f0 lowest (inclusive), f1 highest (exclusive)
    IntervalSelect = 23,   // in0; thresholds[i0 .. i0+i1), candidates indexPool[i2 .. i2+i3)
    Gradient = 24,         // i0 axis, i1 from-coordinate, i2 smaller, i3 larger coordinate; f0 from-value, f1 slope
    Noise = 25,            // i0 noise, i1 shift mode (0 none, 1 in0/in2, 2 in0/in1/in2); d0 xz scale, d1 y scale
    ShiftA = 26,           // i0 noise
    ShiftB = 27,           // i0 noise
    Shift = 28,            // i0 noise
    OldBlendedNoise = 29,  // i0 blended noise
    Spline = 30,           // i0 spline; coordinate nodes indexPool[i2 .. i2+i3)
    FindTopSurface = 31,   // in0 density, in1 upper bound; i0 lower bound, i1 cell height
    Interpolated = 32,     // in0; i0 / i1 horizontal / vertical cell size, f0 / f1 their inverses
    DistanceToPoint = 33,  // i0 metric; d0, d1, f0 the point's x, y, z
    Slice = 34,            // in0; i0 axis, i1 coordinate
    EndOuterIslands = 35,  // i0 end-islands sampler
};

// The axis bits of DensityNode::axes.
inline constexpr uint8_t kAxisX = 1;
inline constexpr uint8_t kAxisY = 2;
inline constexpr uint8_t kAxisZ = 4;

// One node. Fields an operation does not use hold -1 (inputs) or 0 (parameters): equality of
// nodes is decided on these fields.
struct DensityNode {
    uint8_t op = 0;               // a DensityOp code
    uint8_t axes = 0;             // the block coordinates the value varies with (kAxisX | kAxisY | kAxisZ)
    uint8_t cached = 0;           // 1 when the value is stored for reuse (set when the program is finished)
    uint8_t hasInterpolated = 0;  // 1 for an Interpolated node and for every node above one
    int32_t in0 = -1;
    int32_t in1 = -1;
    int32_t in2 = -1;
    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
    int32_t i3 = 0;
    float f0 = 0;
    float f1 = 0;
    double d0 = 0;
    double d1 = 0;

    DensityOp kind() const { return static_cast<DensityOp>(op); }
};

// One spline: its coordinate node and its points, consecutive in splinePoints.
struct DensitySpline {
    int32_t coordinate = -1;
    int32_t firstPoint = 0;
    int32_t pointCount = 0;
};

struct DensitySplinePoint {
    float location = 0;
    float derivative = 0;
    float value = 0;     // 0 when the point holds a nested spline
    int32_t nested = -1;  // the nested spline, or -1 when `value` is the point's value
};

// How one root is evaluated: the nodes to compute, inputs before users and the root last
// (constants never appear), each node's position in that order, and the interpolated nodes
// among them in the same order.
struct DensityPlan {
    int32_t root = -1;
    std::vector<int32_t> order;
    std::vector<int32_t> slotOfNode;  // one per program node; -1 for nodes outside the plan
    int32_t slotCount = 0;
    std::vector<int32_t> interpolated;
};

struct DensityProgram {
    uint64_t id = 0;  // unique in the process, given when the program is finished (the first is 1)
    std::shared_ptr<const RandomState> randomState;  // owns the noises `noises` points into
    std::vector<DensityNode> nodes;
    std::vector<const Noise*> noises;  // one per distinct noise
    std::vector<BlendedNoise> blendedNoises;  // one per distinct parameter set
    std::vector<SimplexNoise> endIslands;     // one per EndOuterIslands node
    std::vector<DensitySpline> splines;
    std::vector<DensitySplinePoint> splinePoints;
    std::vector<float> thresholds;
    std::vector<int32_t> indexPool;
    std::vector<DensityPlan> plans;     // one per distinct root, in the order the roots were added
    std::vector<int32_t> planOfNode;    // one per node: its plan when it is a root, else -1

    // Appends the nodes `root` needs to plan.order in post-order, marking each in `visited` (one
    // mark per node). Constants are marked and never listed. A node above an interpolated node
    // (other than a noise, a top-surface search or an interpolated node itself) walks its inputs
    // first; every other node is listed without them, since it is computed whole. Interpolated
    // nodes also go to plan.interpolated.
    void collectOrder(int32_t root, std::vector<uint8_t>& visited, DensityPlan& plan) const;

    // The value of a spline at the context's position (density_eval.cpp), and the same with
    // every coordinate read from a batch evaluation's column buffers at the context's row
    // (density_batch.h).
    float evaluateSpline(int32_t spline, DensityContext& context) const;
    float evaluateSplineFromColumns(int32_t spline, const DensityColumnContext& columns) const;
};

// Calls `use` for every node a node reads, by op: in0 and in1 for the two-operand arithmetic and
// the top-surface search; in0, in1, in2 for Lerp and RangeChoice; in0 and then the candidates for
// IntervalSelect; the coordinate list for Spline; the present shifts of a Noise; nothing for the
// leaves (constants, gradients, shifts, blended noise, distance, end islands); in0 otherwise.
template <class Use>
void forEachDensityInput(const DensityProgram& program, const DensityNode& node, Use&& use) {
    const auto pool = [&] {
        for (int32_t k = 0; k < node.i3; ++k) use(program.indexPool[static_cast<size_t>(node.i2 + k)]);
    };
    switch (node.kind()) {
        case DensityOp::Add:
        case DensityOp::Sub:
        case DensityOp::Mul:
        case DensityOp::Div:
        case DensityOp::Min:
        case DensityOp::Max:
        case DensityOp::FindTopSurface:
            use(node.in0);
            use(node.in1);
            return;
        case DensityOp::Lerp:
        case DensityOp::RangeChoice:
            use(node.in0);
            use(node.in1);
            use(node.in2);
            return;
        case DensityOp::IntervalSelect:
            use(node.in0);
            pool();
            return;
        case DensityOp::Noise:
            for (int32_t in : {node.in0, node.in1, node.in2})
                if (in >= 0) use(in);
            return;
        case DensityOp::Spline:
            pool();
            return;
        case DensityOp::Constant:
        case DensityOp::Gradient:
        case DensityOp::ShiftA:
        case DensityOp::ShiftB:
        case DensityOp::Shift:
        case DensityOp::OldBlendedNoise:
        case DensityOp::DistanceToPoint:
        case DensityOp::EndOuterIslands:
            return;
        default:
            use(node.in0);
            return;
    }
}

// The box that owns a finished program. Its address never changes; handles point to it.
struct DensityProgramHolder {
    std::unique_ptr<DensityProgram> program;
};

// One root of a finished program, copied freely; it must not outlive its holder. The empty
// handle {null, -1, -1} means "not built".
// A density function that is one unshifted noise under up to four steps of a constant added or
// multiplied in: its value at (x, y, z) is apply(noise->sample(x * xzScale, y * yScale,
// z * xzScale)), the evaluation's single-precision operations in its order. `noise` is null when
// the function has another shape.
struct DensityNoiseChain {
    struct Step {
        bool add = false;  // value + input, else value * input
        float value = 0;
    };
    const Noise* noise = nullptr;
    double xzScale = 0;
    double yScale = 0;
    Step steps[4] = {};
    int32_t stepCount = 0;

    float apply(float input) const {
        for (int32_t i = 0; i < stepCount; ++i)
            input = steps[i].add ? steps[i].value + input : steps[i].value * input;
        return input;
    }
};

struct DensityHandle {
    const DensityProgramHolder* holder = nullptr;
    int32_t node = -1;
    int32_t plan = -1;

    bool empty() const { return holder == nullptr; }
    // The value at a block, through the calling thread's evaluation context of the program; 0
    // for the empty handle.
    float evaluateAt(int32_t x, int32_t y, int32_t z) const;
    // evaluateAt(x, y, z) > 0, without the second operand of a minimum whose first is not above
    // 0 (nor, then, its noises); false for the empty handle.
    bool positiveAt(int32_t x, int32_t y, int32_t z) const;
    // evaluateAt(x, ys[r], z) into out[r] for r = 0 .. count - 1 (the same bits), a node at a time
    // over the whole list where the node has a column form; 0s for the empty handle.
    void evaluateColumn(int32_t x, int32_t z, const int32_t* ys, size_t count, float* out) const;
    // The same values, with the node's unshifted noises sampled over the whole chunk of (x, z) at
    // once for the span of rows asked for, and kept for the chunk's next columns: for a caller
    // that asks for most columns of a chunk over about the same rows.
    void evaluateColumnByChunk(int32_t x, int32_t z, const int32_t* ys, size_t count, float* out) const;
    // The values at every position of the box, column by column (density_batch.h); nothing for
    // the empty handle or an empty box.
    void evaluateBox(const SampleBox& box, float* out) const;
    // The axis bits of the node; 0 for the empty handle.
    uint8_t axes() const;
    // The function as a chain of steps over one noise when it is one (the noise without shifts);
    // a chain without a noise otherwise and for the empty handle.
    DensityNoiseChain noiseChain() const;
};

// The handle of a root: {holder, node, its plan}; the empty handle for a node that is out of
// range or no root (and for a holder without a program).
DensityHandle densityHandle(const DensityProgramHolder* holder, int32_t node);

}  // namespace drovik::worldgen
