/*
 * Builds a dimension's terrain generator from JSON settings and turns chunk coordinates into
 * packed chunks. create loads and checks everything once; the const methods then work in a
 * Workspace that belongs to the calling thread. A chunk passes through columns (biomes, density,
 * fluids, surface), the optional columnHook and buildChunk, and each step reads what the one
 * before left in the workspace, so the order is fixed. findSpawn sits on top of this: it picks a
 * place by climate alone, then generates chunks around it until one offers ground to stand on.
 */
#include "client/worldgen/generator.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "client/worldgen/climate_parameters.h"
#include "client/worldgen/density_math.h"
#include "client/worldgen/files.h"
#include "client/worldgen/json.h"

namespace drovik::worldgen {

// The order must match ProfileStage, because profileReport looks names up by stage number.
const std::array<const char*, kStageCount> kProfileStageNames = {
    "biomes", "density", "fill (aquifer)", "surface level", "surface rules", "caves+ores", "chunk build"};

namespace {

// Counting starts at 1 so that a workspace's default id of 0 matches no generator. Ids rather than
// addresses are compared, since a new generator may land at the address of a destroyed one.
std::atomic<uint64_t> nextInstanceId{1};

// Read once at start-up; never reset.
struct ProfileInit {
    // Only the variable's presence is tested, so setting it to 0 switches timing on as well.
    ProfileInit() { generatorProfile().enabled.store(std::getenv("DROVIK_PROFILE_WORLDGEN") != nullptr); }
};
const ProfileInit profileInit;

uint64_t nowNanoseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Times one stage when profiling is on.
class StageTimer {
public:
    // A start_ of 0 marks an untimed run, so the destructor adds nothing even if profiling is
    // switched on while the stage is running.
    explicit StageTimer(int stage, bool timed = true) : stage_(stage) {
        if (timed && generatorProfile().enabled.load(std::memory_order_relaxed)) start_ = nowNanoseconds();
    }
    ~StageTimer() {
        // The span ends with the enclosing block, which is why the callers wrap each stage in
        // braces. Threads add to the same counters, so the sums are time per thread added up, not
        // elapsed time.
        if (start_ != 0)
            generatorProfile().nanoseconds[stage_].fetch_add(nowNanoseconds() - start_, std::memory_order_relaxed);
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    int stage_;
    uint64_t start_ = 0;
};

// The key's part after its last "/" picks the interval; -1 for any other key.
int spawnInterval(std::string_view key) {
    // A key ending in "/continents" gives 2 whatever stands before the slash. Without a slash the
    // whole key is compared, so a bare name with a namespace in front gives -1.
    const size_t slash = key.rfind('/');
    if (slash != std::string_view::npos) key = key.substr(slash + 1);
    if (key == "temperature") return 0;
    // Both names share slot 1; if an element holds both, the later member overwrites the earlier.
    if (key == "vegetation" || key == "humidity") return 1;
    if (key == "continents") return 2;
    if (key == "erosion") return 3;
    if (key == "depth") return 4;
    if (key == "ridges") return 5;
    return -1;
}

// Slots the element does not set keep the range -2 to 2. A single number becomes an interval of
// zero width and a two-element array gives low and high; other shapes are ignored. spawnInterval
// returns at most 5, so the seventh slot always keeps its default.
SpawnTarget readSpawnTarget(const JsonValue& element) {
    SpawnTarget target;
    for (auto& interval : target.intervals) interval = {quantise(-2.0f), quantise(2.0f)};
    if (!element.isObject()) return target;
    for (const JsonMember& member : element.members) {
        const int i = spawnInterval(member.key);
        if (i < 0) continue;
        float a = 0, b = 0;
        if (member.value.isNumber()) {
            if (member.value.getFloat(a)) target.intervals[static_cast<size_t>(i)] = {quantise(a), quantise(a)};
        } else if (member.value.isArray() && member.value.elements.size() == 2 &&
                   member.value.elements[0].getFloat(a) && member.value.elements[1].getFloat(b)) {
            target.intervals[static_cast<size_t>(i)] = {quantise(a), quantise(b)};
        }
    }
    return target;
}

// On failure out keeps its old value and error names the text that could not be parsed.
bool resolveState(const BlockRegistry& registry, const std::string& text, Block& out, std::string& error) {
    const auto state = registry.parseState(text);
    if (!state) {
        error = "the block registry does not know " + text;
        return false;
    }
    out = *state;
    return true;
}

// Converting a double outside the int32 range is undefined, so both ends are clamped before the
// cast and NaN becomes 0. Rounding goes downwards: -0.5 gives -1.
int32_t saturatingFloor(float value) {
    if (std::isnan(value)) return 0;
    const double f = std::floor(static_cast<double>(value));
    if (f <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (f >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(f);
}

}  // namespace

// The function-local static is constructed on first use, so the start-up initialiser above can
// reach it whatever the order in which globals are set up.
GeneratorProfile& generatorProfile() {
    static GeneratorProfile profile;
    return profile;
}

// Averages the stage sums over the chunks: 50,000,000 ns in one stage over 2 chunks prints as
// 25.00. Returning early for 0 chunks also avoids the division by zero.
std::string profileReport(const std::array<uint64_t, kStageCount>& nanoseconds, uint32_t chunks) {
    if (chunks == 0) return {};
    double total = 0;
    for (uint64_t ns : nanoseconds) total += static_cast<double>(ns) / 1e6;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "[worldgen profile] %ld chunks, %.2f ms each:", static_cast<long>(chunks),
                  total / chunks);
    std::string line = buffer;
    for (int i = 0; i < kStageCount; ++i) {
        std::snprintf(buffer, sizeof buffer, " %s %.2f", kProfileStageNames[static_cast<size_t>(i)],
                      static_cast<double>(nanoseconds[static_cast<size_t>(i)]) / 1e6 / chunks);
        line += buffer;
    }
    return line + "\n";
}

// Each value adds the square of its gap to the interval, and nothing when it lies inside. For the
// interval 10 to 20, the value 25 gives 5, 7 gives 3 and 15 gives 0.
int64_t climateDistance(const SpawnTarget& target, const ClimatePoint& point) {
    const std::array<int64_t, 7> values = {point.temperature, point.humidity, point.continentalness, point.erosion,
                                           point.depth,       point.weirdness, 0};
    uint64_t sum = 0;
    for (size_t i = 0; i < 7; ++i) {
        const int64_t v = values[i];
        const int64_t lo = target.intervals[i][0], hi = target.intervals[i][1];
        int64_t d = v - hi;
        if (d <= 0) d = std::max<int64_t>(lo - v, 0);
        // The squares are summed unsigned because signed overflow would be undefined; an oversized
        // sum wraps instead.
        sum += static_cast<uint64_t>(d) * static_cast<uint64_t>(d);
    }
    return static_cast<int64_t>(sum);
}

// The counters are shared by the whole process and are not cleared here, so each report also
// includes the work of other generators up to that moment.
OverworldGenerator::~OverworldGenerator() {
    GeneratorProfile& profile = generatorProfile();
    if (!profile.enabled.load()) return;
    std::array<uint64_t, kStageCount> ns{};
    for (size_t i = 0; i < ns.size(); ++i) ns[i] = profile.nanoseconds[i].load();
    const std::string line = profileReport(ns, profile.chunks.load());
    if (!line.empty()) std::fputs(line.c_str(), stderr);
}

// Returns null with the reason in error at the first step that fails. The order matters: the
// settings file names the material rule, the rule yields the density references the router needs,
// and the biome source and material system then take the finished router.
std::unique_ptr<OverworldGenerator> OverworldGenerator::create(const std::filesystem::path& dataRoot,
                                                               const BlockRegistry& registry, int64_t seed,
                                                               std::string& error,
                                                               const GeneratorSettings& settings) {
    // The budget object lives until create returns, so one limit spans the settings, biome and
    // material files together.
    const JsonValueBudget jsonBudget(kMaxWorldCreationJsonValues);
    std::unique_ptr<OverworldGenerator> g(new OverworldGenerator());
    g->seed = seed;
    g->instanceId = nextInstanceId.fetch_add(1);
    g->settings = settings;
    g->blockRegistry = &registry;
    // The qualification is needed because inside the class the plain name finds the member
    // worldgenFolder and not the function.
    g->worldgenFolder = worldgen::worldgenFolder(dataRoot);

    const std::string settingsFile = noiseSettingsFile(settings.noiseSettings, error);
    if (settingsFile.empty()) return nullptr;
    JsonValue file;
    if (!readJsonFile(g->worldgenFolder / "noise_settings" / settingsFile, file, error)) return nullptr;

    // Checked before the router is built, so an oversized list is refused early; readSpawnTargets
    // itself sets no limit.
    if (const JsonValue* targets = file.find("spawn_target");
        targets && targets->isArray() && targets->elements.size() > kMaxSpawnTargets) {
        error = "noise settings: spawn_target lists more than " + std::to_string(kMaxSpawnTargets) + " targets";
        return nullptr;
    }

    std::string materialRule = "zuriredev:overworld";
    if (const JsonValue* rule = file.find("material_rule"); rule && rule->isString()) materialRule = rule->text;

    std::vector<std::string> densityRefs;
    if (!collectDensityRefs(g->worldgenFolder, materialRule, densityRefs, error)) return nullptr;
    g->router = NoiseRouter::create(g->worldgenFolder, seed, error, settings.noiseSettings, densityRefs);
    if (!g->router) return nullptr;
    // Added in 64 bits, so extreme values from the file cannot overflow before the range check.
    const int64_t top = static_cast<int64_t>(g->router->minY) + g->router->height;
    if (g->router->minY < -64 || top > 320) {
        error = "the noise settings reach outside the world (y -64 to 320)";
        return nullptr;
    }

    g->biomes = loadBiomes(g->worldgenFolder / "biome", error);
    if (!g->biomes) return nullptr;
    // A single biome takes precedence over biomeSource, which is then not looked at.
    if (settings.singleBiome.empty()) {
        if (settings.biomeSource == "zuriredev:nether") {
            g->biomeSource = BiomeSource::nether(g->biomes, g->router.get(), seed, error);
        } else if (settings.biomeSource == "zuriredev:the_end") {
            g->biomeSource = BiomeSource::end(g->biomes, g->router.get(), seed, error);
        } else {
            g->biomeSource = BiomeSource::multiNoise(biomeParameterFile(g->worldgenFolder, settings.biomeSource),
                                                     g->biomes, g->router.get(), seed, error);
            // An empty list reads well but would leave every block of the world without a biome.
            if (g->biomeSource && g->biomeSource->list.points.empty()) {
                error = "the biome parameter list names no biome";
                return nullptr;
            }
        }
    } else {
        const uint16_t id = g->biomes->idOf(settings.singleBiome);
        if (id == kNoBiome) {
            error = "unknown single biome " + settings.singleBiome;
            return nullptr;
        }
        g->biomeSource = BiomeSource::fixed(g->biomes, id, seed);
    }
    if (!g->biomeSource) return nullptr;

    // Must be filled before buildMaterialSystem below, which is handed a pointer to this table.
    g->heightFlags = stateMaterialBits(registry);

    if (!resolveState(registry, g->router->defaultBlock, g->defaultBlock, error)) return nullptr;
    if (!resolveState(registry, g->router->defaultFluid, g->defaultFluid, error)) return nullptr;
    if (!resolveState(registry, "zuriredev:lava", g->lava, error)) return nullptr;
    if (!resolveState(registry, "zuriredev:air", g->air, error)) return nullptr;
    // The text is compared whole, so anything but these three plain ids is refused even when the
    // registry could resolve it. With air as the fluid, places the aquifer calls water stay empty
    // and record no fluid update.
    const std::string& fluid = g->router->defaultFluid;
    if (fluid == "zuriredev:lava") {
        g->defaultFluid = g->lava;
    } else if (fluid == "zuriredev:air") {
        g->defaultFluid = g->air;
    } else if (fluid != "zuriredev:water") {
        error = "unsupported default fluid " + fluid;
        return nullptr;
    }

    // This part is shared by all threads; workspace() makes each thread's own Aquifer from it.
    g->aquifer = makeAquiferShared(*g->router, error);
    if (!g->aquifer) return nullptr;

    MaterialSystemParams params;
    params.worldgenFolder = g->worldgenFolder;
    params.rootRule = materialRule;
    params.router = g->router.get();
    params.biomes = g->biomes;
    params.blockRegistry = &registry;
    params.stateTable = &g->heightFlags;
    g->materials = buildMaterialSystem(params, error);
    if (!g->materials) return nullptr;

    g->spawnTargets = readSpawnTargets(file);
    return g;
}

// An element that is not an object still adds a target, with all its intervals at the defaults.
std::vector<SpawnTarget> readSpawnTargets(const JsonValue& settingsFile) {
    std::vector<SpawnTarget> targets;
    if (const JsonValue* list = settingsFile.find("spawn_target"); list && list->isArray()) {
        for (const JsonValue& element : list->elements) targets.push_back(readSpawnTarget(element));
    }
    return targets;
}

// Counts capacity rather than size, because buffers keep their memory between chunks. What
// biomeSampler points to is left out, as it belongs to the biome source.
int64_t OverworldGenerator::Workspace::bytes() const {
    int64_t total = static_cast<int64_t>(sizeof(Workspace)) +
                    static_cast<int64_t>(blocks.capacity() * sizeof(Block)) +
                    static_cast<int64_t>(fluidUpdates.capacity() * sizeof(int32_t));
    if (aquifer) total += static_cast<int64_t>(sizeof(Aquifer) + aquifer->bytes());
    if (materials.impl) {
        const auto& m = *materials.impl;
        for (const auto& row : m.veinValues) total += static_cast<int64_t>(row.capacity() * sizeof(float));
        total += static_cast<int64_t>(m.biomePossible.capacity() + m.stamps.capacity() * sizeof(int32_t) +
                                      m.noiseValues.capacity() * sizeof(double));
    }
    return total;
}

// Each thread keeps a short list searched by instance id. The entries are held by pointer, so a
// returned reference survives growth of the list, but it dangles once this thread has asked for
// the workspaces of three further generators.
OverworldGenerator::Workspace& OverworldGenerator::workspace() const {
    thread_local std::vector<std::unique_ptr<Workspace>> workspaces;
    for (const auto& ws : workspaces) {
        if (ws->generatorId == instanceId) return *ws;
    }
    // With three entries present the one created first is dropped, however recently it was used,
    // and the new one makes three again.
    if (workspaces.size() > 2) workspaces.erase(workspaces.begin());
    auto ws = std::make_unique<Workspace>();
    ws->generatorId = instanceId;
    // One run of height() blocks for each of the 256 columns; columns and buildChunk both index
    // the buffer this way.
    ws->blocks.assign(static_cast<size_t>(256) * static_cast<size_t>(std::max(height(), 0)), 0);
    ws->aquifer = std::make_unique<Aquifer>(aquifer, settings.recordFluidUpdates);
    workspaces.push_back(std::move(ws));
    return *workspaces.back();
}

void OverworldGenerator::buildColumns(Workspace& ws, int32_t cx, int32_t cz, bool withSurface) const {
    columns(ws, cx, cz, withSurface, true);
}

// Fills the workspace for one chunk. With withSurface false it stops after the fluids, and
// ws.surfaceLevels then still holds values from an earlier call.
void OverworldGenerator::columns(Workspace& ws, int32_t cx, int32_t cz, bool withSurface, bool timed) const {
    const int32_t minY = this->minY();
    const int32_t h = height();
    {
        StageTimer timer(kStageBiomes, timed);
        ws.biomeSampler = &biomeSource->workspace();
        biomeSource->fillChunkBiomes(*ws.biomeSampler, cx, cz, ws.biomes);
        // The surface rules ask this lookup for biomes later on, so it has to be prepared for the
        // same chunk first.
        ws.lookup.chunk.prepare(*biomeSource, *ws.biomeSampler, cx, cz, ws.biomes);
    }
    const float* density = nullptr;
    {
        StageTimer timer(kStageDensity, timed);
        density = router->densityColumnsScratch(cx, cz);
    }
    {
        StageTimer timer(kStageFill, timed);
        ws.aquifer->reset(cx, cz);
        ws.fluidUpdates.clear();
        const bool record = settings.recordFluidUpdates;
        // Multiplying unsigned keeps extreme chunk coordinates from overflowing a signed integer.
        // Negative ones still come out right: chunk -1 gives -16.
        const int32_t baseX = static_cast<int32_t>(static_cast<uint32_t>(cx) * 16u);
        const int32_t baseZ = static_cast<int32_t>(static_cast<uint32_t>(cz) * 16u);
        for (int32_t z = 0; z < 16; ++z) {
            for (int32_t x = 0; x < 16; ++x) {
                const size_t column = static_cast<size_t>(z * 16 + x) * static_cast<size_t>(h);
                int16_t top = static_cast<int16_t>(minY);
                bool found = false;
                // Going from the top down, the first block that is not air fixes the column's
                // height, one above that block: y 70 gives 71. A column of air keeps minY.
                for (int32_t y = minY + h - 1; y >= minY; --y) {
                    const size_t i = column + static_cast<size_t>(y - minY);
                    Block block = defaultBlock;
                    // Written as a negation so that NaN, like zero and negative density, goes to
                    // the aquifer instead of counting as solid.
                    if (!(density[i] > 0)) {
                        const uint8_t substance = ws.aquifer->computeSubstance(baseX + x, y, baseZ + z, density[i]);
                        switch (substance) {
                        case kSubstanceAir: block = air; break;
                        case kSubstanceWater: block = defaultFluid; break;
                        case kSubstanceLava: block = lava; break;
                        default: block = defaultBlock; break;
                        }
                        // shouldScheduleFluidUpdate takes no position and so refers to the
                        // computeSubstance call just made; keep the two together. An entry holds
                        // the column in its low 8 bits and the height above minY from bit 8 up: x
                        // 3, z 2, 10 above the bottom gives 35 + 2560 = 2595.
                        if (record && substance != kSubstanceAir && block != air && ws.aquifer->shouldScheduleFluidUpdate())
                            ws.fluidUpdates.push_back((z * 16 + x) | ((y - minY) << 8));
                    }
                    ws.blocks[i] = block;
                    if (!found && block != air) {
                        top = static_cast<int16_t>(y + 1);
                        found = true;
                    }
                }
                ws.topHeights[static_cast<size_t>(z * 16 + x)] = top;
            }
        }
    }
    if (!withSurface) return;
    {
        StageTimer timer(kStageSurfaceLevel, timed);
        router->surfaceLevels(cx, cz, ws.surfaceLevels.data());
    }
    {
        StageTimer timer(kStageSurfaceRules, timed);
        SurfaceChunk chunk;
        chunk.cx = cx;
        chunk.cz = cz;
        chunk.blocks = ws.blocks;
        chunk.heights = ws.topHeights;
        chunk.surfaceLevels = ws.surfaceLevels;
        chunk.lookup = &ws.lookup;
        materials->apply(ws.materials, chunk);
        // These heights reach callers through generateColumns. buildChunk does not use them and
        // scans the blocks again, because columnHook may have changed the terrain since.
        ws.topHeights = chunk.heights;
    }
}

// Packs ws.blocks into sections and, when extras is given, scans it for heights. The workspace
// must still hold this very chunk, as biomes and fluid updates are copied from it too.
void OverworldGenerator::buildChunk(Workspace& ws, Chunk& chunk, ChunkExtras* extras) const {
    const int32_t minY = this->minY();
    const int32_t h = height();
    const size_t stride = static_cast<size_t>(std::max(h, 0));
    for (int i = 0; i < kSectionsPerChunk; ++i) {
        const int32_t bottom = kWorldMinY + 16 * i;
        // A section only partly inside the generator's range is left null as well. With minY 0 and
        // height 128, the sections with bottoms 0 to 112 are built.
        if (bottom < minY || bottom + 15 > minY + h - 1) {
            chunk.sections[static_cast<size_t>(i)] = nullptr;
            continue;
        }
        const size_t offset = static_cast<size_t>(bottom - minY);
        const Block first = ws.blocks[offset];
        bool uniform = true;
        for (int z = 0; z < 16 && uniform; ++z) {
            for (int x = 0; x < 16 && uniform; ++x) {
                const Block* column = ws.blocks.data() + static_cast<size_t>(z * 16 + x) * stride + offset;
                for (int y = 0; y < 16; ++y) {
                    if (column[y] != first) {
                        uniform = false;
                        break;
                    }
                }
            }
        }
        if (uniform) {
            // A section made up entirely of state 0 is stored as null, just like one outside the
            // range.
            chunk.sections[static_cast<size_t>(i)] = first == 0 ? nullptr : uniformSection(first);
            continue;
        }
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                const Block* column = ws.blocks.data() + static_cast<size_t>(z * 16 + x) * stride + offset;
                // The buffer runs along y within a column, while a section has its own cell order.
                // All 4096 cells are written, so the scratch section needs no clearing.
                for (int y = 0; y < 16; ++y) ws.sectionScratch[static_cast<size_t>(sectionCellIndex(x, y, z))] = column[y];
            }
        }
        chunk.sections[static_cast<size_t>(i)] = DenseSection::pack(ws.sectionScratch);
    }
    if (!extras) return;
    extras->biomes = ws.biomes;
    extras->fluidUpdates = ws.fluidUpdates;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const size_t m = static_cast<size_t>(z * 16 + x);
            // Each height is one above the highest matching block, or minY if there is none. With
            // solid ground up to y 57 under water up to y 62, surface and blocking are 63 and
            // floor is 58.
            int16_t surface = static_cast<int16_t>(minY), floor = surface, blocking = surface;
            bool haveSurface = false, haveFloor = false, haveBlocking = false;
            const Block* column = ws.blocks.data() + m * stride;
            for (int32_t y = minY + h - 1; y >= minY && !(haveSurface && haveFloor && haveBlocking); --y) {
                const uint8_t f = flagsOf(column[y - minY]);
                const auto above = static_cast<int16_t>(y + 1);
                if (!haveSurface && !(f & kFlagAir)) surface = above, haveSurface = true;
                if (!haveFloor && (f & kFlagSolid)) floor = above, haveFloor = true;
                if (!haveBlocking && (f & kFlagSolidOrFluid)) blocking = above, haveBlocking = true;
            }
            extras->surfaceHeight[m] = surface;
            extras->floorHeight[m] = floor;
            extras->blockingHeight[m] = blocking;
        }
    }
}

std::shared_ptr<Chunk> OverworldGenerator::generate(int32_t cx, int32_t cz, ChunkExtras* extras, bool counted) const {
    Workspace& ws = workspace();
    buildColumns(ws, cx, cz, true);
    // The hook runs after the surface rules and before packing, so its changes show up in both the
    // sections and the extras' heights.
    if (columnHook) {
        StageTimer timer(kStageCavesOres);
        columnHook(ws.blocks, cx, cz);
    }
    auto chunk = std::make_shared<Chunk>();
    {
        StageTimer timer(kStageChunkBuild);
        buildChunk(ws, *chunk, extras);
    }
    if (counted) generatorProfile().chunks.fetch_add(1, std::memory_order_relaxed);
    return chunk;
}

std::shared_ptr<Chunk> OverworldGenerator::generateChunk(int32_t cx, int32_t cz, ChunkExtras* extras) const {
    return generate(cx, cz, extras, true);
}

// Repeats the steps of generate and must keep their order, or the two would yield different blocks
// for the same chunk.
std::shared_ptr<Chunk> OverworldGenerator::generateChunkQuiet(int32_t cx, int32_t cz) const {
    Workspace& ws = workspace();
    columns(ws, cx, cz, true, false);
    if (columnHook) columnHook(ws.blocks, cx, cz);
    auto chunk = std::make_shared<Chunk>();
    buildChunk(ws, *chunk, nullptr);
    return chunk;
}

// columnHook is not run, so the record shows the terrain before it. The data is copied because the
// next chunk on this thread overwrites the workspace.
void OverworldGenerator::generateColumns(int32_t cx, int32_t cz, bool withSurface, ColumnRecord& out) const {
    Workspace& ws = workspace();
    columns(ws, cx, cz, withSurface, false);
    out.blocks = ws.blocks;
    out.topHeights = ws.topHeights;
    out.biomes = ws.biomes;
}

// Finds the highest y with positive density without building a chunk, so fluids, surface rules and
// the hook play no part. minY is returned both when that is the highest solid block and when there
// is none.
int32_t OverworldGenerator::surfaceHeight(int32_t x, int32_t z) const {
    const int32_t minY = this->minY();
    int32_t top = minY + height() - 1;
    if (!router->barrier.empty()) {
        const float s = router->surfaceLevel.evaluateAt(x, 0, z);
        const int32_t f = saturatingFloor(s);
        // Starts the scan 24 blocks above the estimated surface instead of at the top: an estimate
        // of 70.6 starts it at y 94. The 64-bit sum keeps a saturated floor from overflowing.
        const int64_t limit = std::max<int64_t>(static_cast<int64_t>(f) + 24, minY);
        top = static_cast<int32_t>(std::min<int64_t>(top, limit));
    }
    for (int32_t y = top; y >= minY; --y) {
        if (router->finalDensity.positiveAt(x, y, z)) return y;
    }
    return minY;
}

std::array<std::array<int32_t, 2>, 121> OverworldGenerator::spawnSpiral() {
    std::array<std::array<int32_t, 2>, 121> out{};
    int32_t dx = 0, dz = 0, dirX = 0, dirZ = -1;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = {dx, dz};
        // These are the corners, where the direction turns by 90 degrees. The last case turns one
        // step late, which moves the walk out to the next ring: (0,0), (1,0), (1,1), (0,1),
        // (-1,1), (-1,0) and so on.
        if (dx == dz || (dx < 0 && dx == -dz) || (dx > 0 && dx == 1 - dz)) {
            const int32_t t = dirX;
            dirX = -dirZ;
            dirZ = t;
        }
        dx += dirX;
        dz += dirZ;
    }
    return out;
}

std::array<double, 3> OverworldGenerator::findSpawn() const {
    int32_t bestX = 0, bestZ = 0;
    // With a fixed biome or no targets the climate cannot tell places apart, so the search stays
    // at the origin.
    if (biomeSource->fixedBiome == kNoBiome && !spawnTargets.empty()) {
        BiomeSource::Workspace& ws = biomeSource->workspace();
        auto fitness = [&](int32_t x, int32_t z) {
            const ClimatePoint point = biomeSource->climateAt(ws, x >> 2, 0, z >> 2);
            int64_t best = std::numeric_limits<int64_t>::max();
            for (const SpawnTarget& target : spawnTargets) best = std::min(best, climateDistance(target, point));
            return best;
        };
        auto score = [&](int32_t x, int32_t z) {
            const int64_t squares = static_cast<int64_t>(x) * x + static_cast<int64_t>(z) * z;
            // The penalty grows with the fourth power of the distance from the origin: 1250 blocks
            // away d is 0.25 and the penalty 6,250,000; at 2500 blocks it is 100,000,000. Lower
            // scores win.
            const double d = static_cast<double>(squares) / 6250000.0;
            const double penalty = d * d * 1e8;
            const int64_t p = penalty >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(penalty);
            const int64_t f = fitness(x, z);
            return static_cast<int64_t>(static_cast<uint64_t>(f) + static_cast<uint64_t>(p));
        };
        // The origin has no distance penalty, so its fitness equals its score. Later places must
        // be strictly better, so ties keep the earlier one.
        int64_t best = fitness(0, 0);
        auto ring = [&](int32_t centreX, int32_t centreZ, float step, float limit) {
            float r = step, a = 0;
            while (true) {
                const int32_t x = centreX + static_cast<int32_t>(std::sin(static_cast<double>(a)) * r);
                const int32_t z = centreZ + static_cast<int32_t>(std::cos(static_cast<double>(a)) * r);
                const int64_t s = score(x, z);
                if (s < best) {
                    best = s;
                    bestX = x;
                    bestZ = z;
                }
                // Turning by step / r keeps neighbouring samples about step blocks apart on every
                // circle. With step 512 the circle of radius 512 gets 7 samples and that of radius
                // 1024 gets 13.
                a = a + step / r;
                if (a > 6.2831855f) {
                    r = r + step;
                    a = 0;
                    if (r > limit) break;
                }
            }
        };
        ring(0, 0, 512.0f, 2048.0f);
        // The centre is passed by value, so it stays put while the finer search moves bestX and
        // bestZ.
        ring(bestX, bestZ, 32.0f, 512.0f);
    }
    const int32_t candidateCx = bestX >> 4, candidateCz = bestZ >> 4;
    const int32_t minY = this->minY();
    for (const auto& [dx, dz] : spawnSpiral()) {
        const int32_t cx = candidateCx + dx, cz = candidateCz + dz;
        ChunkExtras extras;
        auto chunk = generateChunk(cx, cz, &extras);
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                const size_t m = static_cast<size_t>(z * 16 + x);
                const int32_t b = extras.blockingHeight[m], s = extras.surfaceHeight[m], f = extras.floorHeight[m];
                if (b <= minY) continue;
                // Skips columns topped by fluid, where the blocking height reaches the surface but
                // solid ground lies lower, such as surface 63 with floor 58.
                if (b >= s && f < s) continue;
                for (int32_t y = b; y >= minY; --y) {
                    const Block state = chunk->getBlock(x, y, z);
                    if (flagsOf(state) & kFlagFluid) break;
                    // Blocks without full collision are passed over on the way down, while a fluid
                    // ends the column. In chunk -1, x 3 with a full block at y 70 gives the
                    // position x -12.5, y 71.
                    if (blockRegistry->stateInfo(state).flags & BlockStateFlag::FullCollision) {
                        return {static_cast<double>(cx) * 16 + x + 0.5, static_cast<double>(y) + 1,
                                static_cast<double>(cz) * 16 + z + 0.5};
                    }
                }
            }
        }
    }
    // Reached when none of the 121 chunks offers a place. Taking at least the sea level keeps the
    // player from starting below it.
    const int32_t y = std::max(surfaceHeight(bestX, bestZ) + 1, router->seaLevel);
    return {bestX + 0.5, static_cast<double>(y), bestZ + 0.5};
}

// The values follow the field order of GeneratorSettings. The second must match the text create
// compares, or the biomes would be looked up as a multi-noise list.
GeneratorSettings netherSettings() { return {"zuriredev:nether", "zuriredev:nether", "", false}; }
GeneratorSettings endSettings() { return {"zuriredev:end", "zuriredev:the_end", "", false}; }

}  // namespace drovik::worldgen
