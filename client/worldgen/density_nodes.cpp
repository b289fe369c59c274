// The compile state's node store and the readers of a density object's members, which the
// density types build on. Nested density values are compiled through the state's hook.
#include "client/worldgen/density_nodes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "client/worldgen/density_math.h"
#include "client/worldgen/random_state.h"

namespace drovik::worldgen {

namespace {

// Copies the value's bytes in native order, so a key is meaningful only inside the running
// process.
template <class T>
void appendBits(std::string& key, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// The op byte and the exact bits of every input and parameter field.
std::string nodeKey(const DensityNode& node) {
    std::string key;
    // One op byte, seven 32-bit integers, two floats and two doubles: 1 + 28 + 8 + 16 = 53 bytes.
    // The fixed length and field order make equal keys mean equal fields without separators. axes
    // and hasInterpolated stay out, as they follow from the rest.
    key.reserve(1 + 7 * 4 + 2 * 4 + 2 * 8);
    key.push_back(static_cast<char>(node.op));
    for (int32_t v : {node.in0, node.in1, node.in2, node.i0, node.i1, node.i2, node.i3}) appendBits(key, v);
    // Bits, not values: 0 and -0 get different keys, and a NaN matches a NaN of the same payload,
    // which a float comparison would never do.
    appendBits(key, std::bit_cast<uint32_t>(node.f0));
    appendBits(key, std::bit_cast<uint32_t>(node.f1));
    appendBits(key, std::bit_cast<uint64_t>(node.d0));
    appendBits(key, std::bit_cast<uint64_t>(node.d1));
    return key;
}

float fold(DensityOp op, float b, float c) {
    switch (op) {
        case DensityOp::Add: return b + c;
        case DensityOp::Sub: return b - c;
        case DensityOp::Mul: return b * c;
        case DensityOp::Div: return b / c;
        case DensityOp::Min: return ieeeMinimum(b, c);
        default: return ieeeMaximum(b, c);
    }
}

// The levels of a spline record and the splines nested in its points (each at most
// kMaxSplineNesting deep, as the compile refuses deeper ones).
int32_t splineLevels(const DensityProgram& program, int32_t index) {
    const DensitySpline& spline = program.splines[static_cast<size_t>(index)];
    int32_t deepest = 0;
    for (int32_t k = 0; k < spline.pointCount; ++k) {
        const int32_t nested = program.splinePoints[static_cast<size_t>(spline.firstPoint + k)].nested;
        // A plain point (nested = -1) adds no level. A spline without nested splines counts 1, and
        // one holding such a spline counts 2.
        if (nested >= 0) deepest = std::max(deepest, splineLevels(program, nested));
    }
    return deepest + 1;
}

}  // namespace

void recordDensityError(DensityCompileState& compiler, std::string message) {
    if (compiler.errorText.empty()) compiler.errorText = std::move(message);
}

// ---- Nodes ----

int32_t addDensityNode(DensityCompileState& compiler, DensityNode node) {
    DensityProgram& program = *compiler.program;
    const auto op = node.kind();
    uint8_t axes = 0;
    uint8_t hasInterpolated = op == DensityOp::Interpolated ? 1 : 0;
    int32_t below = 0;
    int32_t interpolations = 0;
    // Inputs must be nodes already added, since their axes, height and interpolation count are
    // read here and carried upward.
    forEachDensityInput(program, node, [&](int32_t input) {
        const DensityNode& in = program.nodes[static_cast<size_t>(input)];
        axes |= in.axes;
        if (!hasInterpolated) hasInterpolated = in.hasInterpolated;
        below = std::max(below, compiler.nodeHeights[static_cast<size_t>(input)]);
        interpolations = std::max(interpolations, compiler.nodeInterpolations[static_cast<size_t>(input)]);
    });
    // The short circuit limits the increment to Interpolated nodes. Above inputs that hold 3 the
    // count becomes 4 and passes; above 4 it becomes 5 and the node is refused before anything is
    // stored.
    if (op == DensityOp::Interpolated && ++interpolations > kMaxInterpolatedNesting) {
        recordDensityError(compiler, "interpolated: more than " + std::to_string(kMaxInterpolatedNesting) +
                                         " interpolated functions inside one another");
        return -1;
    }
    // Nested spline levels add to the chain: a spline two levels deep over coordinates of height 3
    // gets 3 + 2 = 5.
    const int32_t height = below + (op == DensityOp::Spline ? splineLevels(program, node.i0) : 1);
    if (height > kMaxDensityHeight) {
        recordDensityError(compiler, "density functions chain more than " + std::to_string(kMaxDensityHeight) +
                                         " levels through their references");
        return -1;
    }
    switch (op) {
        case DensityOp::Gradient:
            // Axis 0, 1 or 2 becomes bit 1, 2 or 4, matching kAxisX, kAxisY and kAxisZ.
            axes = static_cast<uint8_t>(1u << (node.i0 & 3));
            break;
        case DensityOp::Noise: {
            // A zero scale removes the dependence on its coordinates (d1 for y, d0 for x and z).
            // With both zero, only the axes of the shift inputs merged above remain.
            uint8_t own = node.d1 == 0 ? (kAxisX | kAxisZ) : (kAxisX | kAxisY | kAxisZ);
            if (node.d0 == 0) own &= static_cast<uint8_t>(~(kAxisX | kAxisZ));
            axes |= own;
            break;
        }
        case DensityOp::ShiftA:
        case DensityOp::ShiftB:
        case DensityOp::EndOuterIslands:
            axes = kAxisX | kAxisZ;
            break;
        case DensityOp::Shift:
        case DensityOp::OldBlendedNoise:
        case DensityOp::Interpolated:
        case DensityOp::DistanceToPoint:
            // Set in full whatever the input varies with: an Interpolated node over an input of x
            // alone still counts as varying with all three.
            axes = kAxisX | kAxisY | kAxisZ;
            break;
        case DensityOp::FindTopSurface:
            // The result of the search is the same at every y, so inputs with axes 7 leave 5,
            // which is x and z.
            axes &= static_cast<uint8_t>(~kAxisY);
            break;
        case DensityOp::Slice:
            // That coordinate is pinned to i1, so the input's dependence on it ends here while the
            // other bits pass through.
            axes &= static_cast<uint8_t>(~(1u << (node.i0 & 3)));
            break;
        default:
            break;
    }
    node.axes = axes;
    node.hasInterpolated = hasInterpolated;

    const bool shared = op != DensityOp::IntervalSelect && op != DensityOp::Spline;
    std::string key;
    if (shared) {
        key = nodeKey(node);
        // A hit appends nothing. The height and count just computed can be dropped, since the
        // stored node has the same inputs and so the same ones.
        if (const auto found = compiler.nodeMap.find(key); found != compiler.nodeMap.end()) return found->second;
    }
    const auto index = static_cast<int32_t>(program.nodes.size());
    // The node array and the two count vectors grow together, so one index serves all three. It is
    // the old size, hence above every input's index, which keeps inputs at earlier positions.
    program.nodes.push_back(node);
    compiler.nodeHeights.push_back(height);
    compiler.nodeInterpolations.push_back(interpolations);
    if (shared) compiler.nodeMap.emplace(std::move(key), index);
    return index;
}

int32_t makeConstantNode(DensityCompileState& compiler, float value) {
    DensityNode node;
    node.op = static_cast<uint8_t>(DensityOp::Constant);
    node.f0 = value;
    return addDensityNode(compiler, node);
}

int32_t makeBinaryNode(DensityCompileState& compiler, DensityOp op, int32_t left, int32_t right) {
    const auto& nodes = compiler.program->nodes;
    // Both indices must name existing nodes, so a -1 has to be caught before the call. The
    // references point into a vector that addDensityNode may reallocate, so the constants are read
    // before it runs.
    const DensityNode& l = nodes[static_cast<size_t>(left)];
    const DensityNode& r = nodes[static_cast<size_t>(right)];
    const bool leftConstant = l.kind() == DensityOp::Constant;
    const bool rightConstant = r.kind() == DensityOp::Constant;
    if (leftConstant && rightConstant) return makeConstantNode(compiler, fold(op, l.f0, r.f0));

    DensityNode node;
    if (!leftConstant && !rightConstant) {
        node.op = static_cast<uint8_t>(op);
        node.in0 = left;
        node.in1 = right;
        return addDensityNode(compiler, node);
    }
    // One constant operand: the other one is the input, the constant goes to f0.
    const float c = rightConstant ? r.f0 : l.f0;
    // The constant's side is lost here, so Sub and Div, where it matters, test rightConstant again
    // below.
    node.in0 = rightConstant ? left : right;
    node.f0 = c;
    DensityOp folded = DensityOp::MaxConst;
    switch (op) {
        case DensityOp::Add: folded = DensityOp::AddConst; break;
        case DensityOp::Sub:
            folded = rightConstant ? DensityOp::AddConst : DensityOp::ConstMinus;
            // x - 3 becomes x + (-3), the same float; 3 - x keeps f0 = 3 as ConstMinus.
            if (rightConstant) node.f0 = -c;
            break;
        case DensityOp::Mul: folded = DensityOp::MulConst; break;
        case DensityOp::Div:
            folded = rightConstant ? DensityOp::MulConst : DensityOp::ConstDiv;
            // x / 4 becomes x * 0.25. For a divisor such as 3 the reciprocal is rounded, so the
            // product can differ from a true division in the last bit.
            if (rightConstant) node.f0 = 1.0f / c;
            break;
        case DensityOp::Min: folded = DensityOp::MinConst; break;
        default: break;
    }
    node.op = static_cast<uint8_t>(folded);
    return addDensityNode(compiler, node);
}

bool isZeroConstant(const DensityCompileState& compiler, int32_t index) {
    if (index < 0) return true;
    const DensityNode& node = compiler.program->nodes[static_cast<size_t>(index)];
    // Only a Constant node counts: x * 0 is stored as a MulConst node and gives false.
    return node.kind() == DensityOp::Constant && node.f0 == 0;
}

// ---- Members ----

int32_t compileNestedDensity(DensityCompileState& compiler, const JsonValue& value) {
    // The hook starts out null and must be set before any nested value is compiled.
    return compiler.compileValue(compiler, value);
}

int32_t compileDensityField(DensityCompileState& compiler, const JsonValue& object, std::string_view member,
                            std::string_view context) {
    const JsonValue* value = object.find(member);
    if (!value) {
        recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing");
        return -1;
    }
    return compileNestedDensity(compiler, *value);
}

bool readFloatField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, float& out,
                    std::string_view context) {
    const JsonValue* value = object.find(member);
    // An absent member leaves `out` untouched, so callers must check the result before using it.
    if (value && value->getFloat(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not a number");
    return false;
}

bool readDoubleField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, double& out,
                     std::string_view context) {
    const JsonValue* value = object.find(member);
    if (value && value->getDouble(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not a number");
    return false;
}

bool readIntField(DensityCompileState& compiler, const JsonValue& object, std::string_view member, int32_t& out,
                  std::string_view context) {
    const JsonValue* value = object.find(member);
    if (value && value->getInt(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not an integer");
    return false;
}

int32_t noiseIndex(DensityCompileState& compiler, std::string_view id) {
    std::string error;
    const Noise* noise = compiler.randomState->noise(id, error);
    if (!noise) {
        recordDensityError(compiler, std::move(error));
        return -1;
    }
    // Keyed by the noise's address, so two ids that resolve to the same object share one position.
    if (const auto found = compiler.noiseMap.find(noise); found != compiler.noiseMap.end()) return found->second;
    auto& noises = compiler.program->noises;
    const auto position = static_cast<int32_t>(noises.size());
    noises.push_back(noise);
    compiler.noiseMap.emplace(noise, position);
    return position;
}

}  // namespace drovik::worldgen
