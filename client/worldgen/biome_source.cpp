/*
 * Decides which biome lies at a quart cell or block, for a fixed biome, a climate list or the
 * end's island rule. The factories fill a source and finish with setSeed(), after which it is only
 * read; what changes while sampling sits in a per-thread Workspace. A block goes through the zoom,
 * which picks one of eight jittered cells, and then through biomeAtQuart(). fillChunkBiomes()
 * skips the zoom and writes a whole chunk's cells as bytes. ZoomCellMemo gives the same cells as
 * zoomBiomeCell(), since both run the same template and differ only in where the jitter comes
 * from.
 */
#include "client/worldgen/biome_source.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

#include "client/data/block_behaviours.h"
#include "client/worldgen/digest.h"
#include "client/worldgen/files.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {

namespace {

// Starts at 1, so the default id 0 of a source is not handed out.
std::atomic<uint64_t> nextSourceId{1};

// The entries differ only in temperature, humidity and offset; nether() parses the text on each
// call.
constexpr std::string_view kNetherList = R"({"biomes": [
  {"biome": "zuriredev:nether_wastes", "parameters": {"temperature": 0.0, "humidity": 0.0, "continentalness": 0,
   "erosion": 0, "depth": 0, "weirdness": 0, "offset": 0.0}},
  {"biome": "zuriredev:soul_sand_valley", "parameters": {"temperature": 0.0, "humidity": -0.5, "continentalness": 0,
   "erosion": 0, "depth": 0, "weirdness": 0, "offset": 0.0}},
  {"biome": "zuriredev:crimson_forest", "parameters": {"temperature": 0.4, "humidity": 0.0, "continentalness": 0,
   "erosion": 0, "depth": 0, "weirdness": 0, "offset": 0.0}},
  {"biome": "zuriredev:warped_forest", "parameters": {"temperature": 0.0, "humidity": 0.5, "continentalness": 0,
   "erosion": 0, "depth": 0, "weirdness": 0, "offset": 0.375}},
  {"biome": "zuriredev:basalt_deltas", "parameters": {"temperature": -0.5, "humidity": 0.0, "continentalness": 0,
   "erosion": 0, "depth": 0, "weirdness": 0, "offset": 0.175}}
]}
)";

// One step of the zoom's LCG on 64 bits.
uint64_t zoomStep(uint64_t s, uint64_t v) { return s * (s * 6364136223846793005ull + 1442695040888963407ull) + v; }

// Registry ids end at 254 and pass unchanged, while kNoBiome (0xFFFF) becomes 255, the byte for no
// biome.
uint8_t lowByte(uint16_t biome) { return static_cast<uint8_t>(biome & 0xFF); }

// 16 * c + 8 in 32 bits with wrap-around.
int32_t chunkCentre(int32_t c) { return static_cast<int32_t>((static_cast<uint32_t>(c) << 4) + 8u); }

}  // namespace

namespace {

// The jitter of cell (cx, cy, cz): its three 10-bit steps, x in bits 0..9, y in 10..19 and z in
// 20..29.
uint32_t zoomJitter(uint64_t seed, int32_t cellX, int32_t cellY, int32_t cellZ) {
    // The cell numbers enter the hash sign-extended.
    const auto cx = static_cast<uint64_t>(static_cast<int64_t>(cellX));
    const auto cy = static_cast<uint64_t>(static_cast<int64_t>(cellY));
    const auto cz = static_cast<uint64_t>(static_cast<int64_t>(cellZ));
    // The three coordinates are mixed in twice, in this order, with arithmetic modulo 2^64.
    // Another order or width would give other jitter and so move the biome borders of existing
    // seeds.
    uint64_t s = zoomStep(seed, cx);
    s = zoomStep(s, cy);
    s = zoomStep(s, cz);
    s = zoomStep(s, cx);
    s = zoomStep(s, cy);
    s = zoomStep(s, cz);
    const auto stepX = static_cast<uint32_t>((s >> 24) & 1023);
    // One more step, fed with the seed, separates the draws, so each axis reads bits 24 to 33 of a
    // different state.
    s = zoomStep(s, seed);
    const auto stepY = static_cast<uint32_t>((s >> 24) & 1023);
    s = zoomStep(s, seed);
    const auto stepZ = static_cast<uint32_t>((s >> 24) & 1023);
    return stepX | stepY << 10 | stepZ << 20;
}

// Maps a step to an offset in quart cells: 0 gives -0.45, 512 gives 0 and 1023 gives about 0.449.
double zoomOffsetOf(uint32_t step) { return (static_cast<double>(step) / 1024.0 - 0.5) * 0.9; }

// The zoom with each cell's jitter from `jitterOf(cx, cy, cz)`.
template <class JitterOf>
QuartPos zoomWith(int32_t x, int32_t y, int32_t z, JitterOf&& jitterOf) {
    // Two blocks are half a quart cell. The 64-bit type keeps the subtraction from overflowing at
    // the lowest int32 values, and the shift rounds down for negatives: x = 5 gives sx 3, cell 0
    // and fraction 0.75, while x = 0 gives sx -2, cell -1 and fraction 0.5.
    const int64_t sx = int64_t{x} - 2, sy = int64_t{y} - 2, sz = int64_t{z} - 2;
    const int64_t qx = sx >> 2, qy = sy >> 2, qz = sz >> 2;
    const double fx = static_cast<double>(sx & 3) * 0.25;
    const double fy = static_cast<double>(sy & 3) * 0.25;
    const double fz = static_cast<double>(sz & 3) * 0.25;
    double distances[8];
    for (int i = 0; i < 8; ++i) {
        // The corner number holds one bit per axis, so corner 5 is the upper cell in x and z and
        // the lower one in y.
        const bool ox = (i & 4) != 0, oy = (i & 2) != 0, oz = (i & 1) != 0;
        // The cell numbers fit 32 bits.
        const uint32_t jitter = jitterOf(static_cast<int32_t>(ox ? qx + 1 : qx), static_cast<int32_t>(oy ? qy + 1 : qy),
                                         static_cast<int32_t>(oz ? qz + 1 : qz));
        const double offX = zoomOffsetOf(jitter & 1023);
        const double offY = zoomOffsetOf((jitter >> 10) & 1023);
        // No mask is applied here, so a jitter source must leave bits 30 and 31 zero.
        const double offZ = zoomOffsetOf(jitter >> 20);
        // The distance to the upper cell is measured from the other side: a fraction of 0.75 is
        // -0.25 from it before the offset. Squared distances are enough for a comparison.
        const double dx = (ox ? fx - 1.0 : fx) + offX;
        const double dy = (oy ? fy - 1.0 : fy) + offY;
        const double dz = (oz ? fz - 1.0 : fz) + offZ;
        distances[i] = dx * dx + dy * dy + dz * dz;
    }
    // The nearest, the lowest corner number on equal distances; picked without branching (the
    // answer is a coin toss for the processor's predictor).
    int best = 0;
    double bestDistance = distances[0];
    for (int i = 1; i < 8; ++i) {
        const bool nearer = distances[i] < bestDistance;
        best = nearer ? i : best;
        bestDistance = nearer ? distances[i] : bestDistance;
    }
    return {static_cast<int32_t>((best & 4) ? qx + 1 : qx), static_cast<int32_t>((best & 2) ? qy + 1 : qy),
            static_cast<int32_t>((best & 1) ? qz + 1 : qz)};
}

}  // namespace

QuartPos zoomBiomeCell(int64_t zoomSeed, int32_t x, int32_t y, int32_t z) {
    const auto seed = static_cast<uint64_t>(zoomSeed);
    return zoomWith(x, y, z, [seed](int32_t cx, int32_t cy, int32_t cz) { return zoomJitter(seed, cx, cy, cz); });
}

void ZoomCellMemo::reset(int64_t zoomSeed, int32_t quartX0, int32_t quartZ0) {
    // A new window number makes every kept cell stale; after 2^32 windows the table is cleared.
    if (++window_ == (uint64_t{1} << 32)) {
        // Numbers restart at 1 after this, so an old slot stamped with a low number would
        // otherwise pass for a fresh one. Zeroed slots match no window, as window_ is at least 1
        // after a reset.
        jitter_.fill(0);
        window_ = 1;
    }
    zoomSeed_ = zoomSeed;
    quartX0_ = quartX0;
    quartZ0_ = quartZ0;
}

QuartPos ZoomCellMemo::cell(int32_t x, int32_t y, int32_t z) {
    const auto seed = static_cast<uint64_t>(zoomSeed_);
    return zoomWith(x, y, z, [this, seed](int32_t cx, int32_t cy, int32_t cz) {
        // Unsigned differences turn cells before the window into huge numbers, so the single upper
        // bounds below cover both sides. Quart level -17 becomes index 0 and level 80 becomes 97.
        const uint32_t xi = static_cast<uint32_t>(cx) - static_cast<uint32_t>(quartX0_);
        const uint32_t zi = static_cast<uint32_t>(cz) - static_cast<uint32_t>(quartZ0_);
        const uint32_t level = static_cast<uint32_t>(cy) - static_cast<uint32_t>(kLowLevel);
        // Before the first reset, and for cells outside the window, the jitter is computed without
        // being stored.
        if (window_ == 0 || xi >= kColumns || zi >= kColumns || level >= kLevels) return zoomJitter(seed, cx, cy, cz);
        uint64_t& slot = jitter_[(static_cast<size_t>(zi) * kColumns + xi) * kLevels + level];
        // The stamp in the upper half tells whether the slot belongs to this window; the 30 jitter
        // bits below cannot reach it. That is why a reset need not clear the 3528 slots.
        if ((slot >> 32) != window_) slot = window_ << 32 | zoomJitter(seed, cx, cy, cz);
        return static_cast<uint32_t>(slot);
    });
}

fs::path biomeParameterFile(const fs::path& worldgenFolder, std::string_view presetId) {
    const std::string_view stem = stripZuriredevPrefix(presetId);
    // The empty path is what multiNoise() reports as a preset that names no file.
    if (!isSafeResourcePath(stem)) return {};
    const std::string name = std::string(stem) + ".json";
    std::error_code ec;
    // A relative folder could run out of parents in the three steps up, so it is made absolute
    // first; if that fails, the path is used as given.
    fs::path folder = fs::absolute(worldgenFolder, ec).lexically_normal();
    if (ec) folder = worldgenFolder.lexically_normal();
    // With a trailing slash the first parent_path() would remove only the slash and end one folder
    // too low. For "/d/a/b/gen/" this step gives "/d/a/b/gen", whose third parent is "/d". A bare
    // root is left alone.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    const fs::path data = folder.parent_path().parent_path().parent_path();
    const fs::path candidates[] = {data / "biome-parameters" / name, data / "worldgen" / "biome_parameters" / name,
                                   folder / "biome_parameters" / name};
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return candidates[0];
}

// The sampler and hint belong to this one source, so a workspace must not be passed to another
// source's methods.
BiomeSource::Workspace::Workspace(const BiomeSource& source)
    : sourceId(source.id), sampler(source.router != nullptr ? source.router->makeClimateSampler() : nullptr) {}

void BiomeSource::setSeed(int64_t worldSeed) {
    seed = worldSeed;
    zoomSeed = sha256Seed(worldSeed);
    // Relaxed order is enough, because only the uniqueness of the number matters and no other data
    // is published through it.
    id = nextSourceId.fetch_add(1, std::memory_order_relaxed);
}

std::string_view BiomeSource::netherParameterList() { return kNetherList; }

// The biome must be a real id: kNoBiome in fixedBiome is how the other methods recognise a source
// that is not fixed.
std::unique_ptr<BiomeSource> BiomeSource::fixed(std::shared_ptr<const BiomeRegistry> registry, uint16_t biome,
                                                int64_t seed) {
    std::unique_ptr<BiomeSource> source(new BiomeSource());
    source->registry = std::move(registry);
    source->fixedBiome = biome;
    source->setSeed(seed);
    return source;
}

std::unique_ptr<BiomeSource> BiomeSource::fromList(BiomeParameterList list,
                                                   std::shared_ptr<const BiomeRegistry> registry,
                                                   const ClimateRouter* router, int64_t seed) {
    std::unique_ptr<BiomeSource> source(new BiomeSource());
    source->registry = std::move(registry);
    source->router = router;
    // The tree has to be built before the next line moves the list away.
    source->tree = ClimateTree::build(list);
    source->list = std::move(list);
    source->setSeed(seed);
    return source;
}

std::unique_ptr<BiomeSource> BiomeSource::nether(std::shared_ptr<const BiomeRegistry> registry,
                                                 const ClimateRouter* router, int64_t seed, std::string& error) {
    // The registry is dereferenced while the list is read, so null is refused here, and ownership
    // is passed on only after that last use.
    if (!registry) {
        error = "biome source: no biome registry";
        return nullptr;
    }
    JsonValue document;
    if (!parseJson(kNetherList, document, error)) return nullptr;
    BiomeParameterList list;
    if (!readBiomeParameterList(document, *registry, list, error)) return nullptr;
    return fromList(std::move(list), std::move(registry), router, seed);
}

std::unique_ptr<BiomeSource> BiomeSource::multiNoise(const fs::path& parameterFile,
                                                     std::shared_ptr<const BiomeRegistry> registry,
                                                     const ClimateRouter* router, int64_t seed, std::string& error) {
    if (!registry) {
        error = "biome source: no biome registry";
        return nullptr;
    }
    if (parameterFile.empty()) {
        error = "biome parameter list: the preset names no file inside the data folder";
        return nullptr;
    }
    BiomeParameterList list;
    if (!loadBiomeParameterList(parameterFile, *registry, list, error)) return nullptr;
    return fromList(std::move(list), std::move(registry), router, seed);
}

std::unique_ptr<BiomeSource> BiomeSource::end(std::shared_ptr<const BiomeRegistry> registry,
                                              const ClimateRouter* router, int64_t seed, std::string& error) {
    if (!registry) {
        error = "biome source: no biome registry";
        return nullptr;
    }
    std::array<uint16_t, 5> ids{};
    // The names stand in the order of the EndBiome enum, so each id lands at the index
    // biomeAtQuart() reads. A missing name fails here and not later during sampling.
    for (size_t i = 0; i < kEndBiomeNames.size(); ++i) {
        ids[i] = registry->idOf(kEndBiomeNames[i]);
        if (ids[i] == kNoBiome) {
            error = std::string("the biome ") + kEndBiomeNames[i] + " is missing";
            return nullptr;
        }
    }
    std::unique_ptr<BiomeSource> source(new BiomeSource());
    source->registry = std::move(registry);
    source->router = router;
    source->endIslands = true;
    source->endBiomes = ids;
    source->setSeed(seed);
    return source;
}

// Returns a reference into thread-local storage, so it must stay on this thread. The unique_ptr
// keeps it valid while the vector grows or shifts, but not once its own entry is dropped.
BiomeSource::Workspace& BiomeSource::workspace() const {
    // Looked up by the source's id, never its address: a new source at a freed one's address
    // never inherits the old source's state.
    thread_local std::vector<std::unique_ptr<Workspace>> workspaces;
    for (const auto& ws : workspaces) {
        if (ws->sourceId == id) return *ws;
    }
    // The front entry is the one created first, not the one least recently used. A reference to it
    // dangles from here on.
    if (workspaces.size() >= 4) workspaces.erase(workspaces.begin());
    workspaces.push_back(std::make_unique<Workspace>(*this));
    return *workspaces.back();
}

ClimatePoint BiomeSource::climateAt(Workspace& ws, int32_t qx, int32_t qy, int32_t qz) const {
    if (!ws.sampler) return {};
    return ws.sampler->sample(qx, qy, qz);
}

uint16_t BiomeSource::biomeAtQuart(Workspace& ws, int32_t qx, int32_t qy, int32_t qz) const {
    if (fixedBiome != kNoBiome) return fixedBiome;
    if (endIslands) {
        // Quart to chunk numbers, in 64 bits so that the squares cannot overflow. The centre is a
        // disc of radius 64 chunks, edge included: (64, 0) gives 4096 and is inside, (64, 1) gives
        // 4097 and is not.
        const int64_t cx = qx >> 2, cz = qz >> 2;
        if (cx * cx + cz * cz <= 4096) return endBiomes[EndCentre];
        // An end source without a router reads erosion 0, as an empty density handle does.
        const float v = router != nullptr
                            ? router->erosionAt(chunkCentre(static_cast<int32_t>(cx)), quartToBlock(qy),
                                                chunkCentre(static_cast<int32_t>(cz)))
                            : 0.0f;
        // The order of the tests matters: above 0.25 is highlands, down to -0.0625 midlands, below
        // -0.21875 small islands, and the band left between the last two is barrens. An erosion of
        // -0.1 gives barrens, and 0 gives midlands.
        if (v > 0.25f) return endBiomes[EndHighlands];
        if (v >= -0.0625f) return endBiomes[EndMidlands];
        if (v < -0.21875f) return endBiomes[EndSmallIslands];
        return endBiomes[EndBarrens];
    }
    const int32_t y = std::clamp(qy, kQuartMinY, kQuartMaxY);
    const int32_t leaf = tree.search(climateAt(ws, qx, y, qz), ws.hint);
    return leaf < 0 ? kNoBiome : tree.nodes[static_cast<size_t>(leaf)].biome;
}

uint16_t BiomeSource::biomeAt(int32_t x, int32_t y, int32_t z) const {
    Workspace& ws = workspace();
    if (fixedBiome != kNoBiome) return fixedBiome;
    // Eight jitters are worked out on every call here, as no memo is involved.
    const QuartPos cell = zoomBiomeCell(zoomSeed, x, y, z);
    return biomeAtQuart(ws, cell.x, cell.y, cell.z);
}

void BiomeSource::fillChunkBiomes(Workspace& ws, int32_t cx, int32_t cz,
                                  std::span<uint8_t, kChunkQuartBiomes> out) const {
    if (fixedBiome != kNoBiome) {
        std::fill(out.begin(), out.end(), lowByte(fixedBiome));
        return;
    }
    const int32_t qx0 = quartToBlock(cx), qz0 = quartToBlock(cz);
    for (int z = 0; z < 4; ++z) {
        for (int x = 0; x < 4; ++x) {
            const int32_t qx = static_cast<int32_t>(static_cast<uint32_t>(qx0) + static_cast<uint32_t>(x));
            const int32_t qz = static_cast<int32_t>(static_cast<uint32_t>(qz0) + static_cast<uint32_t>(z));
            // Each column is 96 consecutive bytes, bottom level first: z = 1, x = 2 starts at (1 *
            // 4 + 2) * 96 = 576.
            uint8_t* column = out.data() + chunkQuartIndex(z, x, 0);
            if (endIslands) {
                // One sample at quart y 0 stands for the whole column of an end source.
                std::fill(column, column + kQuartLevels, lowByte(biomeAtQuart(ws, qx, 0, qz)));
                continue;
            }
            for (int level = 0; level < kQuartLevels; ++level) {
                // The level already lies within -16 to 79, so the clamp of biomeAtQuart() is not
                // needed here.
                const int32_t leaf = tree.search(climateAt(ws, qx, level + kQuartMinY, qz), ws.hint);
                column[level] = leaf < 0 ? 255 : lowByte(tree.nodes[static_cast<size_t>(leaf)].biome);
            }
        }
    }
}

}  // namespace drovik::worldgen
