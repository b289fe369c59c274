// The density compiler on any bytes: the text is one density value (an array: several roots),
// compiled over the kit's world-generation tree, so references reach real files, noises and
// cycles. A failure must name its reason; a success must finish into a well-formed program:
// inputs always earlier nodes, pool ranges, spline and sampler indices in range, and each plan a
// list of valid nodes ending with its root.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/json.h"
#include "client/worldgen/random_state.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik::worldgen;

namespace {

// The state is built on the first call and shared by all later inputs, so the data folder is
// written once per process and not once per input. It is const, so one input cannot change what
// the next one compiles against.
const std::shared_ptr<const RandomState>& kitState() {
    static const auto state = std::make_shared<const RandomState>(
        99, drovik::kit::writeWorldgenFolder(drovik::kit::freshFolder("fuzz-density")).worldgenFolder, false);
    return state;
}

// Unlike assert, this stays active in builds that define NDEBUG.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool inRange(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// The order of the passes matters. The first loop proves that inputs point backwards and that pool
// indices are in range; the height pass then relies on both when it indexes without checks of its
// own.
void checkProgram(const DensityProgram& p) {
    const size_t count = p.nodes.size();
    for (size_t i = 0; i < count; ++i) {
        const DensityNode& n = p.nodes[i];
        check(n.op <= static_cast<uint8_t>(DensityOp::EndOuterIslands));
        // -1 stands for no input. Any other input must be smaller than the node's own index, so
        // node 0 can have none and a cycle cannot be expressed.
        for (int32_t in : {n.in0, n.in1, n.in2}) check(in >= -1 && in < static_cast<int32_t>(i));
        const auto op = n.kind();
        if (op == DensityOp::IntervalSelect || op == DensityOp::Spline) {
            // i2 is the first entry in the pool and i3 the number of entries. Both are tested for
            // sign before the casts, and the sum is taken in size_t so that it cannot overflow
            // int32_t.
            check(n.i2 >= 0 && n.i3 >= 0 && static_cast<size_t>(n.i2) + static_cast<size_t>(n.i3) <= p.indexPool.size());
            // The bound is i and not the node count: inputs held in the pool must be earlier nodes
            // too.
            for (int32_t k = 0; k < n.i3; ++k) check(inRange(p.indexPool[static_cast<size_t>(n.i2 + k)], i));
        }
        if (op == DensityOp::IntervalSelect) {
            // Thresholds separate the branches, so there is one branch more than thresholds: i1 =
            // 2 cuts the range into three intervals and needs i3 = 3.
            check(n.i3 == n.i1 + 1 && static_cast<size_t>(n.i0) + static_cast<size_t>(n.i1) <= p.thresholds.size());
        }
        if (op == DensityOp::Spline) check(inRange(n.i0, p.splines.size()));
        // This leans on the order of the enumerators: any operation placed between Noise and Shift
        // must keep a noise index in i0.
        if (op >= DensityOp::Noise && op <= DensityOp::Shift) check(inRange(n.i0, p.noises.size()));
        if (op == DensityOp::OldBlendedNoise) check(inRange(n.i0, p.blendedNoises.size()));
        if (op == DensityOp::EndOuterIslands) check(inRange(n.i0, p.endIslands.size()));
        if (op == DensityOp::Interpolated) check(n.i0 >= 1 && n.i1 >= 1);
        if (op == DensityOp::FindTopSurface) check(n.i1 >= 1);
    }
    for (size_t s = 0; s < p.splines.size(); ++s) {
        const DensitySpline& spline = p.splines[s];
        check(inRange(spline.coordinate, count) && spline.pointCount >= 1);
        check(static_cast<size_t>(spline.firstPoint) + static_cast<size_t>(spline.pointCount) <= p.splinePoints.size());
        for (int32_t k = 0; k < spline.pointCount; ++k) {
            const DensitySplinePoint& point = p.splinePoints[static_cast<size_t>(spline.firstPoint + k)];
            // A nested spline must be an earlier record, which rules out cycles and lets the level
            // count below run forwards.
            check(point.nested == -1 || (point.nested >= 0 && static_cast<size_t>(point.nested) < s));
            // Locations must rise strictly; two equal ones would leave a segment of zero width.
            if (k > 0) check(point.location > p.splinePoints[static_cast<size_t>(spline.firstPoint + k - 1)].location);
        }
    }
    // The chains below each node stay within the bounds evaluation relies on: at most
    // kMaxDensityHeight calls deep (a spline's nested levels counted) and at most
    // kMaxInterpolatedNesting interpolated nodes along any of them.
    std::vector<int32_t> height(count, 0), interpolations(count, 0);
    // One forward pass is enough, because the values of all inputs are final before the node that
    // uses them is reached. A node without inputs has height 1.
    for (size_t i = 0; i < count; ++i) {
        const DensityNode& n = p.nodes[i];
        int32_t below = 0, inner = 0;
        forEachDensityInput(p, n, [&](int32_t in) {
            below = std::max(below, height[static_cast<size_t>(in)]);
            inner = std::max(inner, interpolations[static_cast<size_t>(in)]);
        });
        int32_t own = 1;
        if (n.kind() == DensityOp::Spline) {
            // The levels of the record and its nested records (nested ones always come first).
            std::vector<int32_t> levels(p.splines.size(), 1);
            // Records after n.i0 cannot be nested in it, so the loop stops there. If record 1
            // nests record 0 and record 2 nests record 1, their levels are 1, 2 and 3.
            for (size_t s = 0; s <= static_cast<size_t>(n.i0); ++s) {
                const DensitySpline& spline = p.splines[s];
                for (int32_t k = 0; k < spline.pointCount; ++k) {
                    const int32_t nested = p.splinePoints[static_cast<size_t>(spline.firstPoint + k)].nested;
                    if (nested >= 0) levels[s] = std::max(levels[s], levels[static_cast<size_t>(nested)] + 1);
                }
            }
            own = levels[static_cast<size_t>(n.i0)];
        }
        // A spline of 3 levels whose highest input has height 4 gets height 7, while any other
        // node adds just 1.
        height[i] = below + own;
        interpolations[i] = inner + (n.kind() == DensityOp::Interpolated ? 1 : 0);
        check(height[i] <= kMaxDensityHeight && interpolations[i] <= kMaxInterpolatedNesting);
    }
    check(p.planOfNode.size() == count);
    for (size_t k = 0; k < p.plans.size(); ++k) {
        const DensityPlan& plan = p.plans[k];
        // planOfNode must lead back from the root to this same plan, so two plans cannot share a
        // root.
        check(inRange(plan.root, count) && p.planOfNode[static_cast<size_t>(plan.root)] == static_cast<int32_t>(k));
        check(plan.slotCount == static_cast<int32_t>(plan.order.size()) && plan.slotOfNode.size() == count);
        for (size_t slot = 0; slot < plan.order.size(); ++slot) {
            check(inRange(plan.order[slot], count));
            // order and slotOfNode must undo each other for the listed nodes. A node listed twice
            // would need two slot numbers and fail here.
            check(plan.slotOfNode[static_cast<size_t>(plan.order[slot])] == static_cast<int32_t>(slot));
        }
        if (!plan.order.empty()) check(plan.order.back() == plan.root);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root;
    std::string error;
    if (!parseJson(text, root, error)) return 0;
    const auto compiler = DensityCompiler::create(kitState());
    bool compiled = true;
    // All elements go into one compiler, so the roots share one program. The first failure ends
    // the loop, and an empty array counts as compiled, so finish must give a program even without
    // roots.
    if (root.isArray()) {
        for (const JsonValue& value : root.elements)
            if (addRootValue(*compiler, value) < 0) {
                compiled = false;
                break;
            }
    } else {
        compiled = addRootValue(*compiler, root) >= 0;
    }
    // The recursion counters and the in-progress set must be back to empty after a failure as well
    // as after a success, so an early return that skips its clean-up is caught here.
    check(compiler->depth == 0 && compiler->splineDepth == 0 && compiler->inProgress.empty());
    if (!compiled) {
        check(!compiler->error().empty());
        // A failed compiler must not hand out a partly built program.
        check(compiler->finish() == nullptr);
        return 0;
    }
    check(compiler->error().empty());
    const auto holder = compiler->finish();
    // finish passes the program on to the holder and leaves the compiler without one.
    check(holder != nullptr && compiler->program == nullptr);
    checkProgram(*holder->program);
    return 0;
}
