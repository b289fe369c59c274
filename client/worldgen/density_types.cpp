/*
 * Turns the JSON objects that describe density functions into nodes of one flat program.
 * compileDensityType picks a helper by type name; the helper reads its members, compiles operands
 * into node indices and adds a node that refers to them. Failure travels up as -1, or false for
 * spline values, so callers stop at the first negative index. Variable-length data such as
 * thresholds, spline points and coordinate lists sits in pools of the program shared through the
 * compile state, and nodes hold a start and a count. Operands must be finished before a node takes
 * its pool range, because they can append to the same pools.
 */
#include "client/worldgen/density_types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/worldgen/files.h"
#include "client/worldgen/random_state.h"

namespace drovik::worldgen {

namespace {

// The op is narrowed to one byte here; the other fields keep DensityNode's defaults, so a helper
// sets just the ones its op needs.
DensityNode nodeOf(DensityOp op) {
    DensityNode node;
    node.op = static_cast<uint8_t>(op);
    return node;
}

// "x", "y", "z" as 0, 1, 2; -1 for anything else.
int32_t axisOf(const JsonValue* value) {
    if (!value || !value->isString()) return -1;
    if (value->text == "x") return 0;
    if (value->text == "y") return 1;
    if (value->text == "z") return 2;
    return -1;
}

// Pairs a type name, written without its prefix, with the op it compiles to. Both tables below use
// it, for two operands and for one.
struct BinaryType {
    std::string_view name;
    DensityOp op;
};
// These read "left" and then "right", and go through makeBinaryNode rather than straight to
// addDensityNode.
constexpr BinaryType kBinaryTypes[] = {
    {"add", DensityOp::Add}, {"sub", DensityOp::Sub}, {"mul", DensityOp::Mul},
    {"div", DensityOp::Div}, {"min", DensityOp::Min}, {"max", DensityOp::Max},
};

// These read a single "input", which becomes in0 of the node.
constexpr BinaryType kUnaryTypes[] = {
    {"abs", DensityOp::Abs},
    {"square", DensityOp::Square},
    {"cube", DensityOp::Cube},
    {"half_negative", DensityOp::HalfNegative},
    {"quarter_negative", DensityOp::QuarterNegative},
    {"squeeze", DensityOp::Squeeze},
    {"negate", DensityOp::Negate},
};

// N thresholds separate N + 1 functions, so 2 thresholds need 3 functions, and an empty threshold
// list with a single function is accepted. The input is compiled first, so its error wins over one
// in the lists.
int32_t compileIntervalSelect(DensityCompileState& c, const JsonValue& object) {
    const int32_t input = compileDensityField(c, object, "input", "interval_select");
    if (input < 0) return -1;
    const JsonValue* thresholds = object.find("thresholds");
    const JsonValue* functions = object.find("functions");
    if (!thresholds || !functions || !thresholds->isArray() || !functions->isArray() ||
        functions->elements.size() != thresholds->elements.size() + 1) {
        recordDensityError(c, "interval_select: needs N thresholds and N + 1 functions");
        return -1;
    }
    if (thresholds->elements.size() > kMaxIntervalThresholds) {
        recordDensityError(c, "interval_select: more than " + std::to_string(kMaxIntervalThresholds) + " thresholds");
        return -1;
    }
    // Thresholds are parsed into a local list, so a bad one leaves the program's pool without a
    // half-written range.
    std::vector<float> values;
    for (const JsonValue& threshold : thresholds->elements) {
        float v = 0;
        if (!threshold.getFloat(v)) {
            recordDensityError(c, "interval_select: bad threshold");
            return -1;
        }
        values.push_back(v);
    }
    // Candidates are collected locally because compiling one of them may itself append to
    // indexPool, for instance through a nested interval_select. Writing them straight to the pool
    // would break up this node's run of indices.
    std::vector<int32_t> candidates;
    for (const JsonValue& function : functions->elements) {
        const int32_t index = compileNestedDensity(c, function);
        if (index < 0) return -1;
        candidates.push_back(index);
    }
    DensityProgram& program = *c.program;
    DensityNode node = nodeOf(DensityOp::IntervalSelect);
    node.in0 = input;
    // Starts are taken before the inserts below, so they point at the first new element. With 5
    // thresholds already in the pool and 2 new ones, i0 is 5 and i1 is 2; i2 and i3 describe the
    // candidates in indexPool the same way.
    node.i0 = static_cast<int32_t>(program.thresholds.size());
    node.i1 = static_cast<int32_t>(values.size());
    node.i2 = static_cast<int32_t>(program.indexPool.size());
    node.i3 = static_cast<int32_t>(candidates.size());
    program.thresholds.insert(program.thresholds.end(), values.begin(), values.end());
    program.indexPool.insert(program.indexPool.end(), candidates.begin(), candidates.end());
    return addDensityNode(c, node);
}

// Packs the point into the node's mixed fields: x and y stay doubles in d0 and d1, while z goes
// into f0 as a float, which holds whole numbers exactly up to 2^24.
int32_t compileDistanceToPoint(DensityCompileState& c, const JsonValue& object) {
    const JsonValue* point = object.find("point");
    if (!point || !point->isArray() || point->elements.size() != 3) {
        recordDensityError(c, "distance_to_point: bad 'point'");
        return -1;
    }
    DensityNode node = nodeOf(DensityOp::DistanceToPoint);
    // The metric is optional. Without one, or with a name not listed here, i0 stays at the node's
    // default.
    if (const JsonValue* metric = object.find("metric"); metric && metric->isString()) {
        if (metric->text == "manhattan") node.i0 = 1;
        else if (metric->text == "chebyshev") node.i0 = 2;
        else if (metric->text == "euclidean_squared") node.i0 = 3;
    }
    // All three elements are converted before the node is filled, so a non-numeric coordinate ends
    // the compile with the same message as a list of the wrong length.
    double xyz[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (!point->elements[static_cast<size_t>(k)].getDouble(xyz[k])) {
            recordDensityError(c, "distance_to_point: bad 'point'");
            return -1;
        }
    }
    node.d0 = xyz[0];
    node.d1 = xyz[1];
    node.f0 = static_cast<float>(xyz[2]);
    return addDensityNode(c, node);
}

// Axis and coordinate are checked before the input is compiled, so a bad one is reported first and
// no nodes are added for an input that would go unused.
int32_t compileSlice(DensityCompileState& c, const JsonValue& object) {
    const int32_t axis = axisOf(object.find("axis"));
    if (axis < 0) {
        recordDensityError(c, "slice: bad 'axis'");
        return -1;
    }
    int32_t coordinate = 0;
    const JsonValue* value = object.find("coordinate");
    if (!value || !value->getInt(coordinate)) {
        recordDensityError(c, "slice: bad 'coordinate'");
        return -1;
    }
    const int32_t input = compileDensityField(c, object, "input", "slice");
    if (input < 0) return -1;
    DensityNode node = nodeOf(DensityOp::Slice);
    node.in0 = input;
    node.i0 = axis;
    node.i1 = coordinate;
    return addDensityNode(c, node);
}

// Stores a line as an anchor, a value at the anchor and a slope, plus the sorted coordinate range.
// With from 64, to 0 and values 0 to 1, i1 is 64, i2 and i3 are 0 and 64, and f1 is 1 / -64 =
// -0.015625; from 64 down to 0 that slope adds up to 1.
int32_t compileGradient(DensityCompileState& c, const JsonValue& object) {
    const int32_t axis = axisOf(object.find("axis"));
    if (axis < 0) {
        recordDensityError(c, "gradient: bad 'axis'");
        return -1;
    }
    int32_t from = 0;
    int32_t to = 0;
    float fromValue = 0;
    float toValue = 0;
    // The || chain stops at the first member that fails, so the order of the calls decides which
    // error is recorded.
    if (!readIntField(c, object, "from_coordinate", from, "gradient") ||
        !readIntField(c, object, "to_coordinate", to, "gradient") ||
        !readFloatField(c, object, "from_value", fromValue, "gradient") ||
        !readFloatField(c, object, "to_value", toValue, "gradient"))
        return -1;
    // A missing tiling is accepted and means the same as clamp_to_edge; a value that is not a
    // string is refused like an unknown name.
    if (const JsonValue* tiling = object.find("tiling");
        tiling && !(tiling->isString() && stripZuriredevPrefix(std::string_view(tiling->text)) == "clamp_to_edge")) {
        recordDensityError(c, "gradient: only the clamp_to_edge tiling is supported");
        return -1;
    }
    // Equal coordinates would make the span zero and the slope below a division by zero.
    if (from == to) {
        recordDensityError(c, "gradient: from_coordinate equals to_coordinate");
        return -1;
    }
    DensityNode node = nodeOf(DensityOp::Gradient);
    node.i0 = axis;
    node.i1 = from;
    // i2 and i3 are the lower and upper coordinate whichever way the gradient runs. i1 must stay
    // the unsorted start, since f0 is the value at that end.
    node.i2 = from < to ? from : to;
    node.i3 = from < to ? to : from;
    node.f0 = fromValue;
    // The coordinate difference is taken exactly (it may need 33 bits), then as a float.
    const int64_t span = static_cast<int64_t>(to) - static_cast<int64_t>(from);
    // The span keeps its sign, so a gradient given from high to low gets the matching slope
    // without a separate case.
    node.f1 = (toValue - fromValue) / static_cast<float>(span);
    return addDensityNode(c, node);
}

// Builds a noise node whose i1 tells which shifts apply: 2 for all three axes, 1 for x and z
// alone, and the default when no shift matters. The noise is resolved before the shifts are
// compiled, so an unknown noise is reported ahead of a bad shift.
int32_t compileNoise(DensityCompileState& c, const JsonValue& object) {
    const JsonValue* id = object.find("noise");
    if (!id || !id->isString()) {
        recordDensityError(c, "noise: 'noise' missing");
        return -1;
    }
    double xzScale = 0;
    double yScale = 0;
    if (!readDoubleField(c, object, "xz_scale", xzScale, "noise") ||
        !readDoubleField(c, object, "y_scale", yScale, "noise"))
        return -1;
    const int32_t noise = noiseIndex(c, id->text);
    if (noise < 0) return -1;
    // -1 marks a shift the object doesn't have. A shift that is present but fails to compile also
    // gives -1, which is why the loop returns at once instead of storing it and going on.
    int32_t shifts[3] = {-1, -1, -1};
    const char* names[3] = {"shift_x", "shift_y", "shift_z"};
    for (int k = 0; k < 3; ++k) {
        if (const JsonValue* shift = object.find(names[k])) {
            shifts[k] = compileNestedDensity(c, *shift);
            if (shifts[k] < 0) return -1;
        }
    }
    // Supplies a zero constant for an absent shift, so in0 and in2 hold valid node indices in the
    // shifted forms. It runs only inside the branches below, so an unshifted noise adds no
    // constants here.
    const auto orZero = [&](int32_t shift) { return shift >= 0 ? shift : makeConstantNode(c, 0.0f); };
    DensityNode node = nodeOf(DensityOp::Noise);
    // The y shift is tested first because it needs the full form even if x and z are zero. With
    // real shifts on x and z and a constant 0 on y, the second branch is taken: i1 is 1 and in1 is
    // left unset.
    if (!isZeroConstant(c, shifts[1])) {
        node.i1 = 2;
        node.in0 = orZero(shifts[0]);
        node.in1 = shifts[1];
        node.in2 = orZero(shifts[2]);
    } else if (!isZeroConstant(c, shifts[0]) || !isZeroConstant(c, shifts[2])) {
        node.i1 = 1;
        node.in0 = orZero(shifts[0]);
        node.in2 = orZero(shifts[2]);
    }
    node.i0 = noise;
    node.d0 = xzScale;
    node.d1 = yScale;
    return addDensityNode(c, node);
}

// Shared by shift_a, shift_b and shift, which differ just in the op; the type name is passed along
// for the error text.
int32_t compileShift(DensityCompileState& c, const JsonValue& object, std::string_view type, DensityOp op) {
    const JsonValue* id = object.find("noise");
    if (!id || !id->isString()) {
        recordDensityError(c, std::string(type) + ": 'noise' missing");
        return -1;
    }
    const int32_t noise = noiseIndex(c, id->text);
    if (noise < 0) return -1;
    DensityNode node = nodeOf(op);
    node.i0 = noise;
    return addDensityNode(c, node);
}

// Nodes with equal parameters share one sampler. The map goes from the parameters to a position in
// blendedNoises, and i0 holds that position, so a second identical object adds a node but no
// sampler.
int32_t compileOldBlendedNoise(DensityCompileState& c, const JsonValue& object) {
    OldBlendedNoiseParams params;
    std::string error;
    if (!readOldBlendedNoise(object, params, error)) {
        recordDensityError(c, std::move(error));
        return -1;
    }
    int32_t position = 0;
    if (const auto found = c.blendedNoiseMap.find(params); found != c.blendedNoiseMap.end()) {
        position = found->second;
    } else {
        // The random source is requested by the same name for each new parameter set, so samplers
        // differ by their parameters and not by a separate name.
        const auto source = c.randomState->noiseRandom("zuriredev:terrain");
        auto& samplers = c.program->blendedNoises;
        // The size before emplace_back is the index of the sampler about to be added.
        position = static_cast<int32_t>(samplers.size());
        samplers.emplace_back(params, *source);
        c.blendedNoiseMap.emplace(params, position);
    }
    DensityNode node = nodeOf(DensityOp::OldBlendedNoise);
    node.i0 = position;
    return addDensityNode(c, node);
}

int32_t compileSplineType(DensityCompileState& c, const JsonValue& object) {
    const JsonValue* spline = object.find("spline");
    if (!spline) {
        recordDensityError(c, "spline: 'spline' missing");
        return -1;
    }
    // A bare number needs no spline at all and becomes a constant node. This has to come before
    // compileSpline, which refuses anything but an object.
    if (spline->isNumber()) {
        float value = 0;
        if (!spline->getFloat(value)) {
            recordDensityError(c, "spline: bad constant");
            return -1;
        }
        return makeConstantNode(c, value);
    }
    std::vector<int32_t> coordinates;
    // compileSpline fills the list with the coordinate node of this spline and those of splines
    // nested in its points.
    const int32_t index = compileSpline(c, *spline, coordinates);
    if (index < 0) return -1;
    DensityProgram& program = *c.program;
    DensityNode node = nodeOf(DensityOp::Spline);
    node.i0 = index;
    // The range is taken after compileSpline returns, since compiling the coordinates may have
    // grown indexPool. The spline's index is in i0, and i2 and i3 give the start and length of its
    // coordinate list.
    node.i2 = static_cast<int32_t>(program.indexPool.size());
    node.i3 = static_cast<int32_t>(coordinates.size());
    program.indexPool.insert(program.indexPool.end(), coordinates.begin(), coordinates.end());
    return addDensityNode(c, node);
}

int32_t compileInterpolated(DensityCompileState& c, const JsonValue& object) {
    int32_t xz = 0;
    int32_t y = 0;
    if (!readIntField(c, object, "cell_size_xz", xz, "interpolated") ||
        !readIntField(c, object, "cell_size_y", y, "interpolated"))
        return -1;
    // Sizes below 1 are refused before the input is compiled, which also keeps the two reciprocals
    // below finite.
    if (xz < 1 || y < 1) {
        recordDensityError(c, "interpolated: cell sizes must be positive");
        return -1;
    }
    const int32_t input = compileDensityField(c, object, "input", "interpolated");
    if (input < 0) return -1;
    DensityNode node = nodeOf(DensityOp::Interpolated);
    node.in0 = input;
    node.i0 = xz;
    node.i1 = y;
    // Cell sizes are stored with their reciprocals: 4 gives 0.25 in f0 and 8 gives 0.125 in f1.
    node.f0 = 1.0f / static_cast<float>(xz);
    node.f1 = 1.0f / static_cast<float>(y);
    return addDensityNode(c, node);
}

// The upper bound is a density function and becomes the operand in1, while the lower bound is a
// fixed integer kept in i0. Both functions are compiled before the integers are read, which sets
// the order of errors.
int32_t compileFindTopSurface(DensityCompileState& c, const JsonValue& object) {
    const int32_t density = compileDensityField(c, object, "density", "find_top_surface");
    if (density < 0) return -1;
    const int32_t upper = compileDensityField(c, object, "upper_bound", "find_top_surface");
    if (upper < 0) return -1;
    int32_t lower = 0;
    int32_t cell = 0;
    if (!readIntField(c, object, "lower_bound", lower, "find_top_surface") ||
        !readIntField(c, object, "cell_height", cell, "find_top_surface"))
        return -1;
    if (cell < 1) {
        recordDensityError(c, "find_top_surface: cell_height must be positive");
        return -1;
    }
    DensityNode node = nodeOf(DensityOp::FindTopSurface);
    node.in0 = density;
    node.in1 = upper;
    node.i0 = lower;
    node.i1 = cell;
    return addDensityNode(c, node);
}

// Counts a spline nesting level for the lifetime of a scope.
class SplineLevel {
public:
    // Holds a reference to the caller's counter, so the counter must outlive this object; the
    // destructor takes the level back on every return path.
    explicit SplineLevel(int32_t& depth) : depth_(depth) { ++depth_; }
    ~SplineLevel() { --depth_; }
    // A copy would lower the counter a second time for a level that was counted once.
    SplineLevel(const SplineLevel&) = delete;
    SplineLevel& operator=(const SplineLevel&) = delete;

private:
    int32_t& depth_;
};

}  // namespace

// Tries the two tables first, then the single types. A matched name always returns from its
// branch, so a failed operand never falls through to the "unsupported" error at the end.
int32_t compileDensityType(DensityCompileState& c, const JsonValue& object, std::string_view type) {
    for (const BinaryType& binary : kBinaryTypes) {
        if (type != binary.name) continue;
        const int32_t left = compileDensityField(c, object, "left", type);
        if (left < 0) return -1;
        const int32_t right = compileDensityField(c, object, "right", type);
        if (right < 0) return -1;
        return makeBinaryNode(c, binary.op, left, right);
    }
    for (const BinaryType& unary : kUnaryTypes) {
        if (type != unary.name) continue;
        const int32_t input = compileDensityField(c, object, "input", type);
        if (input < 0) return -1;
        DensityNode node = nodeOf(unary.op);
        node.in0 = input;
        return addDensityNode(c, node);
    }
    if (type == "constant") {
        float value = 0;
        if (!readFloatField(c, object, "argument", value, type)) return -1;
        return makeConstantNode(c, value);
    }
    // Which nodes keep their values is decided from their uses when the program is finished.
    if (type == "cache" || type == "blend_density") return compileDensityField(c, object, "input", type);
    // These types read no members: blend_alpha is a constant 1, blend_offset and beardifier are a
    // constant 0.
    if (type == "blend_alpha") return makeConstantNode(c, 1.0f);
    if (type == "blend_offset" || type == "beardifier") return makeConstantNode(c, 0.0f);
    if (type == "clamp") {
        const int32_t input = compileDensityField(c, object, "input", type);
        if (input < 0) return -1;
        DensityNode node = nodeOf(DensityOp::Clamp);
        node.in0 = input;
        // The bounds are read straight into the node. If either fails, the local node is dropped
        // and nothing is added for the clamp itself.
        if (!readFloatField(c, object, "min", node.f0, type) || !readFloatField(c, object, "max", node.f1, type))
            return -1;
        return addDensityNode(c, node);
    }
    if (type == "lerp") {
        DensityNode node = nodeOf(DensityOp::Lerp);
        // Each index is stored and tested in one step; the order alpha, first, second fixes both
        // the operand slots and which error comes first.
        if ((node.in0 = compileDensityField(c, object, "alpha", type)) < 0) return -1;
        if ((node.in1 = compileDensityField(c, object, "first", type)) < 0) return -1;
        if ((node.in2 = compileDensityField(c, object, "second", type)) < 0) return -1;
        return addDensityNode(c, node);
    }
    if (type == "range_choice") {
        DensityNode node = nodeOf(DensityOp::RangeChoice);
        if ((node.in0 = compileDensityField(c, object, "input", type)) < 0) return -1;
        // The bounds are read between the input and the two branches, so a bad bound is reported
        // before either branch is compiled. The range is half-open by its member names: f0 is the
        // inclusive end, f1 the exclusive one.
        if (!readFloatField(c, object, "min_inclusive", node.f0, type) ||
            !readFloatField(c, object, "max_exclusive", node.f1, type))
            return -1;
        if ((node.in1 = compileDensityField(c, object, "when_in_range", type)) < 0) return -1;
        if ((node.in2 = compileDensityField(c, object, "when_out_of_range", type)) < 0) return -1;
        return addDensityNode(c, node);
    }
    if (type == "interval_select") return compileIntervalSelect(c, object);
    if (type == "distance_to_point") return compileDistanceToPoint(c, object);
    if (type == "slice") return compileSlice(c, object);
    if (type == "end_outer_islands") {
        // Every occurrence has a sampler of its own, from a fresh source of the same seed.
        const auto source = c.randomState->endIslandsRandom();
        auto& samplers = c.program->endIslands;
        DensityNode node = nodeOf(DensityOp::EndOuterIslands);
        // Read before emplace_back, so it is the index of the sampler added on the next line.
        node.i0 = static_cast<int32_t>(samplers.size());
        samplers.emplace_back(*source);
        return addDensityNode(c, node);
    }
    if (type == "gradient") return compileGradient(c, object);
    if (type == "noise") return compileNoise(c, object);
    if (type == "shift_a") return compileShift(c, object, type, DensityOp::ShiftA);
    if (type == "shift_b") return compileShift(c, object, type, DensityOp::ShiftB);
    if (type == "shift") return compileShift(c, object, type, DensityOp::Shift);
    if (type == "old_blended_noise") return compileOldBlendedNoise(c, object);
    if (type == "spline") return compileSplineType(c, object);
    if (type == "interpolated") return compileInterpolated(c, object);
    if (type == "find_top_surface") return compileFindTopSurface(c, object);
    // The type arrives without its prefix, so the message puts it back.
    recordDensityError(c, "unsupported density function type 'zuriredev:" + std::string(type) + "'");
    return -1;
}

// ---- Splines ----

int32_t compileSpline(DensityCompileState& c, const JsonValue& value, std::vector<int32_t>& coordinates) {
    // Numbers don't reach this point from compileSplineType or compileSplineValue, which turn them
    // into constants first.
    if (!value.isObject()) {
        recordDensityError(c, "spline: expected an object or a number");
        return -1;
    }
    // The level is counted before the limit is checked, so this spline is included, and it stays
    // counted while the coordinate and the points are compiled. That bounds the recursion through
    // compileSplineValue.
    const SplineLevel level(c.splineDepth);
    if (c.splineDepth > kMaxSplineNesting) {
        recordDensityError(c, "spline nesting too deep");
        return -1;
    }
    const int32_t coordinate = compileDensityField(c, value, "coordinate", "spline");
    if (coordinate < 0) return -1;
    // Added before the points are visited, which puts the outer coordinate ahead of the nested
    // ones. An outer coordinate at node 4 with nested ones at 7 and 9 gives 4, 7, 9; repeated
    // nodes are not merged.
    coordinates.push_back(coordinate);
    const JsonValue* points = value.find("points");
    if (!points || !points->isArray() || points->elements.empty()) {
        recordDensityError(c, "spline: 'points' missing or empty");
        return -1;
    }
    // Points are gathered locally because a nested spline appends its own points to splinePoints
    // while this loop runs. Inserting them directly would leave this spline's points scattered.
    std::vector<DensitySplinePoint> local;
    for (const JsonValue& element : points->elements) {
        DensitySplinePoint point;
        if (!readFloatField(c, element, "location", point.location, "spline point") ||
            !readFloatField(c, element, "derivative", point.derivative, "spline point"))
            return -1;
        const JsonValue* pointValue = element.find("value");
        if (!pointValue) {
            recordDensityError(c, "spline point: 'value' missing");
            return -1;
        }
        if (!compileSplineValue(c, *pointValue, point, coordinates)) return -1;
        // Strictly increasing: equal locations, and a NaN after the first point, are refused.
        if (!local.empty() && !(point.location > local.back().location)) {
            recordDensityError(c, "spline: points must be sorted by location");
            return -1;
        }
        local.push_back(point);
    }
    DensityProgram& program = *c.program;
    DensitySpline spline;
    spline.coordinate = coordinate;
    // Taken after nested splines are stored. In an empty program, a nested spline of 3 points gets
    // index 0 and points 0 to 2; if nothing else adds splines, its parent then starts at point 3
    // and gets index 1.
    spline.firstPoint = static_cast<int32_t>(program.splinePoints.size());
    spline.pointCount = static_cast<int32_t>(local.size());
    program.splinePoints.insert(program.splinePoints.end(), local.begin(), local.end());
    program.splines.push_back(spline);
    return static_cast<int32_t>(program.splines.size() - 1);
}

bool compileSplineValue(DensityCompileState& c, const JsonValue& value, DensitySplinePoint& point,
                        std::vector<int32_t>& coordinates) {
    // A point holds either a constant or a nested spline, and nested tells which: -1 for a
    // constant, otherwise an index into splines. The second case calls back into compileSpline
    // with the same coordinate list.
    if (value.isNumber()) {
        if (!value.getFloat(point.value)) {
            recordDensityError(c, "spline: bad constant");
            return false;
        }
        point.nested = -1;
        return true;
    }
    const int32_t nested = compileSpline(c, value, coordinates);
    if (nested < 0) return false;
    // Set to 0 so a nested point has a defined value; the index in nested is what counts.
    point.value = 0;
    point.nested = nested;
    return true;
}

// ---- Old blended noise ----

bool readBoundedDouble(const JsonValue& object, std::string_view member, double lowest, double highest, double& out,
                       std::string& error) {
    const JsonValue* value = object.find(member);
    double v = 0;
    // Both limits are inclusive, and a NaN fails the comparisons and is refused. out is written
    // only on success.
    if (value && value->getDouble(v) && v >= lowest && v <= highest) {
        out = v;
        return true;
    }
    error = "old_blended_noise: " + std::string(member) + " missing or out of range";
    return false;
}

bool readOldBlendedNoise(const JsonValue& object, OldBlendedNoiseParams& out, std::string& error) {
    // && stops at the first bad member, so error names that one. Members read before it are
    // already in out, so a caller must not use out after a false result.
    return readBoundedDouble(object, "xz_scale", 0.001, 1000, out.xz_scale, error) &&
           readBoundedDouble(object, "y_scale", 0.001, 1000, out.y_scale, error) &&
           readBoundedDouble(object, "xz_factor", 0.001, 1000, out.xz_factor, error) &&
           readBoundedDouble(object, "y_factor", 0.001, 1000, out.y_factor, error) &&
           readBoundedDouble(object, "smear_scale_multiplier", 1, 8, out.smear_scale_multiplier, error);
}

}  // namespace drovik::worldgen
