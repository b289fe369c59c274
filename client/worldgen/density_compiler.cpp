// The compiler's value dispatch, references by name, roots, and finishing. The node store and
// the member readers are in density_nodes.cpp, the type table, splines and blended noises in
// density_types.cpp.
#include "client/worldgen/density_compiler.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "client/worldgen/files.h"
#include "client/worldgen/random_state.h"
#include "common/archive/zip_archive.h"

namespace drovik::worldgen {

namespace {

// The colon is part of the prefix, so a name such as "zuriredevs:cave" does not match here and is
// turned down as a foreign namespace.
constexpr std::string_view kNamespace = "zuriredev:";

// Ids start at 1, which leaves 0 for an evaluation context built on a holder without a program.
std::atomic<uint64_t> nextProgramId{1};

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

// ---- Values ----

int32_t compileDensity(DensityCompileState& compiler, const JsonValue& value) {
    // The guard gives the level back on each return path. A reference comes back through this
    // function for the contents of its file, so the limit covers nesting across files as well as
    // inside one.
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

// ---- References and roots ----

int32_t compileDensityReference(DensityCompileState& compiler, std::string_view name) {
    const bool zuriredev = name.substr(0, kNamespace.size()) == kNamespace;
    if (!zuriredev && name.find(':') != std::string_view::npos) {
        recordDensityError(compiler,
                           "density function '" + std::string(name) + "': only the zuriredev namespace is supported");
        return -1;
    }
    // The stripped name is the key of both the finished and the unfinished names, so
    // "zuriredev:cave" and "cave" share one node and one cycle check.
    const std::string key(stripZuriredevPrefix(name));
    if (const auto found = compiler.referenceMap.find(key); found != compiler.referenceMap.end()) return found->second;
    // With a.json naming b and b.json naming a, compiling a puts "a" in the set, then "b", and the
    // second request for "a" stops here instead of recursing.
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
    // The name leaves the set on failure too, and a failed name is not remembered, so asking for
    // it again reads the file again.
    compiler.inProgress.erase(key);
    if (result >= 0) compiler.referenceMap.emplace(key, result);
    return result;
}

int32_t addRootValue(DensityCompiler& compiler, const JsonValue& value) {
    if (!compiler.program) return -1;
    const int32_t index = compileDensity(compiler, value);
    if (index < 0) return index;
    // The same node may be pushed twice. finish counts both entries as uses but builds one plan
    // for them.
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
    // The state is copied into the program and its folder is read before the pointer is moved into
    // the compiler; moving it earlier would leave both lines a null pointer.
    compiler->program->randomState = randomState;
    compiler->densityFolder = randomState->worldgenFolder / "density_function";
    compiler->randomState = std::move(randomState);
    compiler->compileValue = compileDensity;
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

    // Uses count edges rather than distinct users: an input reported twice counts twice, and so
    // does a root added twice. Nodes that no root reaches are walked too, so their inputs also
    // gain uses.
    std::vector<int32_t> uses(count, 0);
    for (const DensityNode& node : p.nodes) forEachDensityInput(p, node, [&](int32_t input) { ++uses[static_cast<size_t>(input)]; });
    for (int32_t root : roots) ++uses[static_cast<size_t>(root)];
    for (size_t i = 0; i < count; ++i) {
        DensityNode& node = p.nodes[i];
        const auto op = node.kind();
        // The test relies on the order of the enumerators from Noise to Interpolated; a kind moved
        // into or out of that range changes whether its nodes are cached. Constants stay uncached
        // because evaluation returns their f0 directly.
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
        // Slots follow the evaluation order: an order of nodes 4, 2, 7 gives node 4 slot 0, node 2
        // slot 1 and node 7 slot 2, while nodes outside the plan keep -1.
        plan.slotOfNode.assign(count, -1);
        for (size_t slot = 0; slot < plan.order.size(); ++slot)
            plan.slotOfNode[static_cast<size_t>(plan.order[slot])] = static_cast<int32_t>(slot);
        plan.slotCount = static_cast<int32_t>(plan.order.size());
        p.planOfNode[static_cast<size_t>(root)] = static_cast<int32_t>(p.plans.size());
        p.plans.push_back(std::move(plan));
    }

    // Relaxed order is enough, since the id has to be unique and publishes no other data.
    p.id = nextProgramId.fetch_add(1, std::memory_order_relaxed);
    auto holder = std::make_unique<DensityProgramHolder>();
    // The move leaves the compiler's program null, which is what makes later calls to
    // addRootValue, addRootByName and finish give up at their first test.
    holder->program = std::move(program);
    return holder;
}

}  // namespace drovik::worldgen
