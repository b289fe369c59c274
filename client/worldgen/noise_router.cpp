/*
 * Builds a dimension's router from its noise settings and answers density, surface and climate
 * queries from it. Creation reads the plain settings, compiles the named functions as roots of a
 * single program, and turns the root indices into handles once that program is finished. The
 * queries then evaluate those handles, either over a box of blocks or at one position. Handles and
 * samplers point into the router's program, so the router has to outlive their use.
 */
#include "client/worldgen/noise_router.h"

#include <array>
#include <utility>

#include "client/worldgen/density_batch.h"
#include "client/worldgen/density_compiler.h"
#include "client/worldgen/density_eval.h"
#include "client/worldgen/density_math.h"
#include "client/worldgen/files.h"
#include "client/worldgen/random_state.h"
#include "common/archive/zip_archive.h"

namespace drovik::worldgen {

namespace {

// Ties a JSON key to the router member that receives its handle, so one loop can compile a whole
// table and a second one can assign it.
struct Output {
    const char* key;
    DensityHandle NoiseRouter::*handle;
};

// The row number also indexes routerRoots, which links each compiled root to its member. The row
// order is therefore free to the two loops, but both must walk the same table.
constexpr Output kRouterOutputs[] = {
    {"temperature", &NoiseRouter::temperature},
    {"vegetation", &NoiseRouter::vegetation},
    {"continents", &NoiseRouter::continents},
    {"erosion", &NoiseRouter::erosion},
    {"depth", &NoiseRouter::depth},
    {"ridges", &NoiseRouter::ridges},
    {"chunk_surface_level", &NoiseRouter::chunkSurfaceLevel},
    {"final_density", &NoiseRouter::finalDensity},
};

constexpr Output kAquiferOutputs[] = {
    {"barrier", &NoiseRouter::barrier},
    {"fluid_level_floodedness", &NoiseRouter::fluidLevelFloodedness},
    {"fluid_level_spread", &NoiseRouter::fluidLevelSpread},
    {"lava", &NoiseRouter::lava},
    {"exclusion", &NoiseRouter::exclusion},
    {"surface_level", &NoiseRouter::surfaceLevel},
};

// The six climate outputs through one context made for the router's program. The destructor
// reads nothing of the router.
class RouterClimateSampler final : public ClimateSampler {
public:
    // Needs a router whose program is already finished, because the context is made from it here.
    explicit RouterClimateSampler(const NoiseRouter& router) : router_(&router), context_(*router.program) {}

    std::array<float, 6> valuesAt(int32_t x, int32_t y, int32_t z) override {
        // One position serves all six evaluations. It is state of the context, so two threads must
        // not share a sampler.
        context_.setPosition(x, y, z);
        return {context_.evaluateHandle(router_->temperature), context_.evaluateHandle(router_->vegetation),
                context_.evaluateHandle(router_->continents),  context_.evaluateHandle(router_->erosion),
                context_.evaluateHandle(router_->depth),       context_.evaluateHandle(router_->ridges)};
    }

private:
    const NoiseRouter* router_;
    DensityContext context_;
};

// One buffer per thread, shared by every router that thread uses.
std::vector<float>& threadDensityScratch() {
    thread_local std::vector<float> scratch;
    return scratch;
}

}  // namespace

void readBlockName(const JsonValue* node, std::string& out) {
    if (!node) return;
    if (node->isString()) {
        out = node->text;
        return;
    }
    if (const JsonValue* name = node->find("Name"); name && name->isString()) out = name->text;
}

std::string noiseSettingsFile(std::string_view name, std::string& error) {
    // The suffix goes on before the check, so the check sees the very path that is later joined to
    // the folder.
    std::string relative = std::string(stripZuriredevPrefix(name)) + ".json";
    if (isSafeEntryName(relative)) return relative;
    error = "noise settings '" + std::string(name) + "': the name leads outside the noise_settings folder";
    return {};
}

// Any failing step returns null, and the unique_ptr frees the half-built router. Handles are
// assigned only after everything has compiled, so no caller sees a router with some outputs
// missing through an error.
std::unique_ptr<NoiseRouter> NoiseRouter::create(const std::filesystem::path& worldgenFolder, int64_t seed,
                                                 std::string& error, std::string_view settingsName,
                                                 const std::vector<std::string>& extraDensities) {
    const std::string relative = noiseSettingsFile(settingsName, error);
    if (relative.empty()) return nullptr;
    JsonValue root;
    if (!loadJsonFile(worldgenFolder / "noise_settings" / relative, root, error)) return nullptr;
    if (!root.isObject()) {
        error = "noise settings: not an object";
        return nullptr;
    }

    auto router = std::make_unique<NoiseRouter>();
    if (const JsonValue* noise = root.find("noise"); noise && noise->isObject()) {
        // An absent key keeps the struct's default, -64 here and 384 for the height.
        if (const JsonValue* minY = noise->find("min_y")) minY->getInt(router->minY);
        if (const JsonValue* height = noise->find("height")) height->getInt(router->height);
    }
    // A negative min_y such as -64 passes, since -64 % 16 is 0 in C++. Heights 1 to 15 pass the
    // first test but fail the remainder, so the smallest height is 16.
    if (router->height < 1 || router->minY % 16 != 0 || router->height % 16 != 0) {
        error = "noise settings: noise.min_y / noise.height must be positive multiples of 16";
        return nullptr;
    }
    if (const JsonValue* seaLevel = root.find("sea_level")) seaLevel->getInt(router->seaLevel);
    readBlockName(root.find("default_block"), router->defaultBlock);
    readBlockName(root.find("default_fluid"), router->defaultFluid);
    if (const JsonValue* legacy = root.find("legacy_random_source"); legacy && legacy->isBool())
        router->legacyRandomSource = legacy->boolean != 0;

    const JsonValue* outputs = root.find("noise_router");
    if (!outputs || !outputs->isObject()) {
        error = "noise settings: noise_router missing";
        return nullptr;
    }

    // Comes after legacy_random_source has been read, because that flag is passed in here. The
    // compiler works on this same random state.
    router->randomState = std::make_shared<const RandomState>(seed, worldgenFolder, router->legacyRandomSource);
    const auto compiler = DensityCompiler::create(router->randomState);

    // Only indices can be kept at this stage: a handle needs the program holder, which exists
    // after finish().
    int32_t routerRoots[std::size(kRouterOutputs)];
    for (size_t k = 0; k < std::size(kRouterOutputs); ++k) {
        routerRoots[k] = -1;
        const std::string label = std::string("noise_router.") + kRouterOutputs[k].key;
        if (!compileRouterOutput(error, *compiler, outputs->find(kRouterOutputs[k].key), label, routerRoots[k]))
            return nullptr;
    }
    const JsonValue* aquifers = root.find("aquifers");
    // Without an "aquifers" object the loop below compiles nothing, and the aquifer handles keep
    // their empty default.
    const bool withAquifers = aquifers && aquifers->isObject();
    int32_t aquiferRoots[std::size(kAquiferOutputs)];
    for (size_t k = 0; k < std::size(kAquiferOutputs); ++k) {
        aquiferRoots[k] = -1;
        if (!withAquifers) continue;
        const std::string label = std::string("aquifers.") + kAquiferOutputs[k].key;
        if (!compileRouterOutput(error, *compiler, aquifers->find(kAquiferOutputs[k].key), label, aquiferRoots[k]))
            return nullptr;
    }
    std::vector<int32_t> extraRoots;
    for (const std::string& id : extraDensities) {
        // The extra functions go into the same program as the router outputs. A negative index
        // means failure, and the message then starts with the id.
        const int32_t index = compiler->addRootByName(id);
        if (index < 0) {
            error = id + ": " + compiler->error();
            return nullptr;
        }
        // Pushed in the order of extraDensities; the last loop pairs the two lists by position.
        extraRoots.push_back(index);
    }

    // Must follow the last added root. The router owns the holder, and the handles made below
    // carry only a plain pointer to it.
    router->program = compiler->finish();
    if (!router->program) {
        error = compiler->error();
        return nullptr;
    }
    const DensityProgramHolder* holder = router->program.get();
    for (size_t k = 0; k < std::size(kRouterOutputs); ++k)
        router.get()->*kRouterOutputs[k].handle = densityHandle(holder, routerRoots[k]);
    if (withAquifers) {
        for (size_t k = 0; k < std::size(kAquiferOutputs); ++k)
            router.get()->*kAquiferOutputs[k].handle = densityHandle(holder, aquiferRoots[k]);
    }
    // emplace keeps the first entry, so an id asked for twice is compiled as a root twice but
    // stored once.
    for (size_t k = 0; k < extraDensities.size(); ++k)
        router->densities.emplace(extraDensities[k], densityHandle(holder, extraRoots[k]));
    return router;
}

DensityHandle NoiseRouter::densityByName(std::string_view id) const {
    // The map's transparent comparison lets the string_view be looked up without building a
    // std::string.
    const auto found = densities.find(id);
    return found == densities.end() ? DensityHandle{} : found->second;
}

}  // namespace drovik::worldgen

namespace drovik::worldgen {

void NoiseRouter::fillDensityColumns(int32_t chunkX, int32_t chunkZ, float* out) const {
    // `out` needs room for height * 256 floats, which is 98304 at the default height of 384.
    finalDensity.evaluateBox(chunkColumnBox(minY, height, chunkX, chunkZ), out);
}

float* NoiseRouter::densityColumnsScratch(int32_t chunkX, int32_t chunkZ) const {
    std::vector<float>& scratch = threadDensityScratch();
    const size_t size = static_cast<size_t>(height) * 256;
    // The buffer grows but does not shrink, so after a taller dimension only its front part
    // belongs to the current result. A call on another router overwrites it as well.
    if (scratch.size() < size) scratch.resize(size);
    fillDensityColumns(chunkX, chunkZ, scratch.data());
    return scratch.data();
}

std::vector<float> NoiseRouter::densityColumns(int32_t chunkX, int32_t chunkZ) const {
    // A vector of its own, for results that must outlast the thread's next scratch call.
    std::vector<float> out(static_cast<size_t>(height) * 256);
    fillDensityColumns(chunkX, chunkZ, out.data());
    return out;
}

void NoiseRouter::surfaceLevels(int32_t chunkX, int32_t chunkZ, float* out) const {
    // A single layer of 16 by 16 columns that begins at the chunk's first block: chunk 3 begins at
    // block 48.
    const SampleBox box{16, 1, 16, wrapMul(chunkX, 16), 0, wrapMul(chunkZ, 16), 1, 1, 1};
    chunkSurfaceLevel.evaluateBox(box, out);
}

std::unique_ptr<ClimateSampler> NoiseRouter::makeClimateSampler() const {
    // The sampler keeps a pointer to this router and must not be used after the router is gone.
    return std::make_unique<RouterClimateSampler>(*this);
}

float NoiseRouter::erosionAt(int32_t x, int32_t y, int32_t z) const { return erosion.evaluateAt(x, y, z); }

}  // namespace drovik::worldgen
