// The compiler's node store, its value dispatch, references by name, roots, and finishing.
// The type table, splines and blended noises are in density_types.cpp.
#include "client/worldgen/density_compiler.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "client/worldgen/density_math.h"
#include "client/worldgen/files.h"
#include "client/worldgen/random_state.h"
#include "common/archive/zip_archive.h"

namespace drovik::worldgen {

namespace {

constexpr std::string_view kNamespace = "zuriredev:";

std::atomic<uint64_t> nextProgramId{1};

template <class T>
void appendBits(std::string& key, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// The op byte and the exact bits of every input and parameter field.
std::string nodeKey(const DensityNode& node) {
    std::string key;
    key.reserve(1 + 7 * 4 + 2 * 4 + 2 * 8);
    key.push_back(static_cast<char>(node.op));
    for (int32_t v : {node.in0, node.in1, node.in2, node.i0, node.i1, node.i2, node.i3}) appendBits(key, v);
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

// Counts a nesting level for the lifetime of a scope.
class DepthGuard {
public:
    explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int32_t& depth_;
};

}  // namespace

void recordDensityError(DensityCompiler& compiler, std::string message) {
    if (compiler.errorText.empty()) compiler.errorText = std::move(message);
}

// ---- Nodes ----

int32_t addDensityNode(DensityCompiler& compiler, DensityNode node) {
    DensityProgram& program = *compiler.program;
    const auto op = node.kind();
    uint8_t axes = 0;
    uint8_t hasInterpolated = op == DensityOp::Interpolated ? 1 : 0;
    forEachDensityInput(program, node, [&](int32_t input) {
        const DensityNode& in = program.nodes[static_cast<size_t>(input)];
        axes |= in.axes;
        if (!hasInterpolated) hasInterpolated = in.hasInterpolated;
    });
    switch (op) {
        case DensityOp::Gradient:
            axes = static_cast<uint8_t>(1u << (node.i0 & 3));
            break;
        case DensityOp::Noise: {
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
            axes = kAxisX | kAxisY | kAxisZ;
            break;
        case DensityOp::FindTopSurface:
            axes &= static_cast<uint8_t>(~kAxisY);
            break;
        case DensityOp::Slice:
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
        if (const auto found = compiler.nodeMap.find(key); found != compiler.nodeMap.end()) return found->second;
    }
    const auto index = static_cast<int32_t>(program.nodes.size());
    program.nodes.push_back(node);
    if (shared) compiler.nodeMap.emplace(std::move(key), index);
    return index;
}

int32_t makeConstantNode(DensityCompiler& compiler, float value) {
    DensityNode node;
    node.op = static_cast<uint8_t>(DensityOp::Constant);
    node.f0 = value;
    return addDensityNode(compiler, node);
}

int32_t makeBinaryNode(DensityCompiler& compiler, DensityOp op, int32_t left, int32_t right) {
    const auto& nodes = compiler.program->nodes;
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
    node.in0 = rightConstant ? left : right;
    node.f0 = c;
    DensityOp folded = DensityOp::MaxConst;
    switch (op) {
        case DensityOp::Add: folded = DensityOp::AddConst; break;
        case DensityOp::Sub:
            folded = rightConstant ? DensityOp::AddConst : DensityOp::ConstMinus;
            if (rightConstant) node.f0 = -c;
            break;
        case DensityOp::Mul: folded = DensityOp::MulConst; break;
        case DensityOp::Div:
            folded = rightConstant ? DensityOp::MulConst : DensityOp::ConstDiv;
            if (rightConstant) node.f0 = 1.0f / c;
            break;
        case DensityOp::Min: folded = DensityOp::MinConst; break;
        default: break;
    }
    node.op = static_cast<uint8_t>(folded);
    return addDensityNode(compiler, node);
}

bool isZeroConstant(const DensityCompiler& compiler, int32_t index) {
    if (index < 0) return true;
    const DensityNode& node = compiler.program->nodes[static_cast<size_t>(index)];
    return node.kind() == DensityOp::Constant && node.f0 == 0;
}

// ---- Values ----

int32_t compileDensity(DensityCompiler& compiler, const JsonValue& value) {
    const DepthGuard level(compiler.depth);
    if (compiler.depth > kMaxDensityNesting) {
        recordDensityError(compiler, "density function nesting too deep");
        return -1;
    }
    switch (value.kind) {
        case JsonValue::Kind::Number: {
            float constant = 0;
            if (value.getFloat(constant)) return makeConstantNode(compiler, constant);
            recordDensityError(compiler, "density function: bad constant");
            return -1;
        }
        case JsonValue::Kind::String:
            return compileDensityReference(compiler, value.text);
        case JsonValue::Kind::Object: {
            const JsonValue* type = value.find("type");
            if (type && type->isString()) return compileDensityType(compiler, value, stripZuriredevPrefix(std::string_view(type->text)));
            recordDensityError(compiler, "density function: object without a 'type'");
            return -1;
        }
        default:
            recordDensityError(compiler, "density function: expected a number, a reference or an object");
            return -1;
    }
}

int32_t compileDensityField(DensityCompiler& compiler, const JsonValue& object, std::string_view member,
                            std::string_view context) {
    const JsonValue* value = object.find(member);
    if (!value) {
        recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing");
        return -1;
    }
    return compileDensity(compiler, *value);
}

bool readFloatField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, float& out,
                    std::string_view context) {
    const JsonValue* value = object.find(member);
    if (value && value->getFloat(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not a number");
    return false;
}

bool readDoubleField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, double& out,
                     std::string_view context) {
    const JsonValue* value = object.find(member);
    if (value && value->getDouble(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not a number");
    return false;
}

bool readIntField(DensityCompiler& compiler, const JsonValue& object, std::string_view member, int32_t& out,
                  std::string_view context) {
    const JsonValue* value = object.find(member);
    if (value && value->getInt(out)) return true;
    recordDensityError(compiler, std::string(context) + ": '" + std::string(member) + "' missing or not an integer");
    return false;
}

int32_t noiseIndex(DensityCompiler& compiler, std::string_view id) {
    std::string error;
    const Noise* noise = compiler.randomState->noise(id, error);
    if (!noise) {
        recordDensityError(compiler, std::move(error));
        return -1;
    }
    if (const auto found = compiler.noiseMap.find(noise); found != compiler.noiseMap.end()) return found->second;
    auto& noises = compiler.program->noises;
    const auto position = static_cast<int32_t>(noises.size());
    noises.push_back(noise);
    compiler.noiseMap.emplace(noise, position);
    return position;
}

// ---- References and roots ----

int32_t compileDensityReference(DensityCompiler& compiler, std::string_view name) {
    const bool zuriredev = name.substr(0, kNamespace.size()) == kNamespace;
    if (!zuriredev && name.find(':') != std::string_view::npos) {
        recordDensityError(compiler,
                           "density function '" + std::string(name) + "': only the zuriredev namespace is supported");
        return -1;
    }
    const std::string key(stripZuriredevPrefix(name));
    if (const auto found = compiler.referenceMap.find(key); found != compiler.referenceMap.end()) return found->second;
    if (compiler.inProgress.count(key)) {
        recordDensityError(compiler, "density function '" + key + "' refers to itself");
        return -1;
    }
    // Slashes choose subfolders, but a name never leads outside the density-function folder.
    const std::string relative = key + ".json";
    if (!isSafeEntryName(relative)) {
        recordDensityError(compiler, "density function '" + key + "': the name leads outside the density_function folder");
        return -1;
    }
    compiler.inProgress.insert(key);
    int32_t result = -1;
    {
        JsonValue file;
        std::string error;
        if (readJsonFile(compiler.densityFolder / relative, file, error)) result = compileDensity(compiler, file);
        else recordDensityError(compiler, std::move(error));
    }
    compiler.inProgress.erase(key);
    if (result >= 0) compiler.referenceMap.emplace(key, result);
    return result;
}

int32_t addRootValue(DensityCompiler& compiler, const JsonValue& value) {
    if (!compiler.program) return -1;
    const int32_t index = compileDensity(compiler, value);
    if (index < 0) return index;
    compiler.roots.push_back(index);
    return index;
}

bool compileRouterOutput(std::string& loaderError, DensityCompiler& compiler, const JsonValue* value,
                         std::string_view label, int32_t& out) {
    if (!value) {
        loaderError = "noise settings: " + std::string(label) + " missing";
        return false;
    }
    out = addRootValue(compiler, *value);
    if (out >= 0) return true;
    loaderError = std::string(label) + ": " + compiler.error();
    return false;
}

// ---- Lifecycle ----

std::unique_ptr<DensityCompiler> DensityCompiler::create(std::shared_ptr<const RandomState> randomState) {
    if (!randomState) throw std::invalid_argument("A density compiler needs a random state.");
    std::unique_ptr<DensityCompiler> compiler(new DensityCompiler());
    compiler->program = std::make_unique<DensityProgram>();
    compiler->program->randomState = randomState;
    compiler->densityFolder = randomState->worldgenFolder / "density_function";
    compiler->randomState = std::move(randomState);
    return compiler;
}

DensityCompiler::~DensityCompiler() = default;

int32_t DensityCompiler::addRootByName(std::string_view id) {
    if (!program) return -1;
    const int32_t index = compileDensityReference(*this, id);
    if (index < 0) return index;
    roots.push_back(index);
    return index;
}

std::unique_ptr<DensityProgramHolder> DensityCompiler::finish() {
    if (!program || !errorText.empty()) return nullptr;
    DensityProgram& p = *program;
    const size_t count = p.nodes.size();

    std::vector<int32_t> uses(count, 0);
    for (const DensityNode& node : p.nodes) forEachDensityInput(p, node, [&](int32_t input) { ++uses[static_cast<size_t>(input)]; });
    for (int32_t root : roots) ++uses[static_cast<size_t>(root)];
    for (size_t i = 0; i < count; ++i) {
        DensityNode& node = p.nodes[i];
        const auto op = node.kind();
        const bool alwaysCached = op >= DensityOp::Noise && op <= DensityOp::Interpolated;
        node.cached = op != DensityOp::Constant && (uses[i] > 1 || alwaysCached) ? 1 : 0;
    }

    p.planOfNode.assign(count, -1);
    std::vector<uint8_t> visited(count);
    for (int32_t root : roots) {
        if (p.planOfNode[static_cast<size_t>(root)] != -1) continue;
        DensityPlan plan;
        plan.root = root;
        std::fill(visited.begin(), visited.end(), uint8_t{0});
        p.collectOrder(root, visited, plan);
        plan.slotOfNode.assign(count, -1);
        for (size_t slot = 0; slot < plan.order.size(); ++slot)
            plan.slotOfNode[static_cast<size_t>(plan.order[slot])] = static_cast<int32_t>(slot);
        plan.slotCount = static_cast<int32_t>(plan.order.size());
        p.planOfNode[static_cast<size_t>(root)] = static_cast<int32_t>(p.plans.size());
        p.plans.push_back(std::move(plan));
    }

    p.id = nextProgramId.fetch_add(1, std::memory_order_relaxed);
    auto holder = std::make_unique<DensityProgramHolder>();
    holder->program = std::move(program);
    return holder;
}

}  // namespace drovik::worldgen
