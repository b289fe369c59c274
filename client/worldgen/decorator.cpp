/*
 * Adds surface details to a generated overworld chunk: ice, snow, water plants, patches of plants
 * and trees. The constructor resolves block states and gives each biome a profile; after that a
 * decorate call reads only shared constant data and its own working state. Three passes read the
 * untouched chunk and queue placements, which are then applied section by section. Randomness
 * comes from the seed and world positions, and features that cross a chunk border are worked out
 * again in each chunk they touch, which keeps only its own cells. The number and order of random
 * draws therefore belong to the result.
 */
#include "client/worldgen/decorator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

#include "client/world/section.h"
#include "client/world/world.h"
#include "client/worldgen/random.h"

#include "client/app/core/text.h"

namespace drovik::worldgen {

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// The upper 53 bits fill a double's precision exactly, which gives a value from 0 up to but not
// including 1.
double uniform(uint64_t v) { return static_cast<double>(v >> 11) * 0x1.0p-53; }
// Leaves 31 bits, so the value also fits a signed 32-bit integer.
uint64_t high(uint64_t v) { return v >> 33; }

// A running chain of mixed values.
struct Chain {
    // Each step replaces the state, so adding, dropping or reordering a draw changes every later
    // value of the chain.
    uint64_t c;
    uint64_t step() { return c = mix64(c + kGolden); }
};

bool contains(std::string_view name, std::string_view text) { return name.find(text) != std::string_view::npos; }

// Quart layers count from the bottom of the world: y = -64 gives 0 and y = 63 gives 31. Heights
// outside the range use the nearest layer.
int quartLevel(int32_t y) { return std::clamp((y >> 2) + 16, 0, kQuartLevels - 1); }

bool inChunk(int64_t x, int64_t z, int32_t cx, int32_t cz) {
    // The shift rounds down for negative coordinates too, so x = -1 belongs to chunk -1, where a
    // division would give 0.
    return (x >> 4) == cx && (z >> 4) == cz;
}

}  // namespace

int32_t minimumTrunkHeight(uint8_t kind) {
    // After the leading 0, the entries equal the smallest trunk heights in placeTree, in the order
    // of its cases there. A change to those heights needs the same change here.
    static constexpr int32_t kHeights[8] = {0, 4, 5, 6, 5, 8, 5, 6};
    return kind < 8 ? kHeights[kind] : 0;
}

// Picks a flower as a lower and an upper state; an upper of 0 means a flower one block high. A
// group name that is not listed uses the plains flowers.
std::pair<Block, Block> flowerOf(const Decorator::BlockPalette& palette, std::string_view group, uint32_t r) {
    const std::vector<Block>& list = group == "forest"   ? palette.forestFlowers
                                     : group == "meadow" ? palette.meadowFlowers
                                     : group == "flower" ? palette.flowerForestFlowers
                                     : group == "swamp"  ? palette.swampFlowers
                                                         : palette.plainsFlowers;
    if (list.empty()) return {0, 0};
    // patches passes r from 0 to 1023, so 70 of 1024 rolls, about 7 percent, give one of three
    // tall bushes in this group.
    if (group == "flower" && r < 70) {
        switch (r % 3) {
        case 0: return {palette.lilacLower, palette.lilacUpper};
        case 1: return {palette.roseBushLower, palette.roseBushUpper};
        default: return {palette.peonyLower, palette.peonyUpper};
        }
    }
    return {list[r % list.size()], 0};
}

// Far trees show just the first of the three kinds. trees() also treats a first kind of 0 as a
// biome without trees.
LodTrees lodTreesOf(const Decorator::BiomeProfile& profile) {
    return {profile.trees, profile.treeKinds[0], minimumTrunkHeight(profile.treeKinds[0])};
}

Block Decorator::stateFromText(std::string_view text) const {
    if (!registry_) return 0;
    // Text that cannot be resolved becomes 0, which the placing code treats like air, so the plant
    // is left out.
    return registry_->parseState(text).value_or(Block(0));
}

Decorator::Decorator(const BiomeRegistry& biomes, const BlockRegistry* registry, int64_t seed,
                     const DecorationTerrain* terrain)
    : registry_(registry), terrain_(terrain), seed_(seed) {
    BlockPalette& p = palette_;
    struct Named {
        Block* slot;
        const char* text;
    };
    const Named named[] = {
        {&p.oakLog, "oak_log[axis=y]"}, {&p.oakLeaves, "oak_leaves[persistent=true]"},
        {&p.birchLog, "birch_log[axis=y]"}, {&p.birchLeaves, "birch_leaves[persistent=true]"},
        {&p.spruceLog, "spruce_log[axis=y]"}, {&p.spruceLeaves, "spruce_leaves[persistent=true]"},
        {&p.acaciaLog, "acacia_log[axis=y]"}, {&p.acaciaLeaves, "acacia_leaves[persistent=true]"},
        {&p.jungleLog, "jungle_log[axis=y]"}, {&p.jungleLeaves, "jungle_leaves[persistent=true]"},
        {&p.cherryLog, "cherry_log[axis=y]"}, {&p.cherryLeaves, "cherry_leaves[persistent=true]"},
        {&p.darkOakLog, "dark_oak_log[axis=y]"}, {&p.darkOakLeaves, "dark_oak_leaves[persistent=true]"},
        {&p.shortGrass, "short_grass"}, {&p.tallGrassLower, "tall_grass[half=lower]"},
        {&p.tallGrassUpper, "tall_grass[half=upper]"}, {&p.fern, "fern"}, {&p.deadBush, "dead_bush"},
        {&p.cactus, "cactus"}, {&p.snowLayer, "snow[layers=1]"}, {&p.ice, "ice"}, {&p.packedIce, "packed_ice"},
        {&p.snowBlock, "snow_block"}, {&p.seagrass, "seagrass"}, {&p.kelp, "kelp"}, {&p.kelpPlant, "kelp_plant"},
        {&p.sugarCane, "sugar_cane"}, {&p.grassBlock, "grass_block"}, {&p.dirt, "dirt"}, {&p.podzol, "podzol"},
        {&p.sand, "sand"}, {&p.redSand, "red_sand"}, {&p.water, "water"}, {&p.mossBlock, "moss_block"},
        {&p.lilyPad, "lily_pad"},
        {&p.sunflowerLower, "sunflower[half=lower]"}, {&p.sunflowerUpper, "sunflower[half=upper]"},
        {&p.roseBushLower, "rose_bush[half=lower]"}, {&p.roseBushUpper, "rose_bush[half=upper]"},
        {&p.lilacLower, "lilac[half=lower]"}, {&p.lilacUpper, "lilac[half=upper]"},
        {&p.peonyLower, "peony[half=lower]"}, {&p.peonyUpper, "peony[half=upper]"},
    };
    for (const Named& n : named) *n.slot = stateFromText(n.text);
    // Flower lists leave out names that are unknown or name an air block.
    auto statesOfNames = [&](std::initializer_list<const char*> names) {
        std::vector<Block> out;
        for (const char* name : names) {
            const Block b = stateFromText(name);
            // State 0 is what an unknown name resolves to, so it is dropped along with air.
            if (registry_ && !(registry_->stateInfo(b).flags & BlockStateFlag::Air) && b != 0) out.push_back(b);
        }
        return out;
    };
    p.plainsFlowers = statesOfNames({"poppy", "dandelion", "azure_bluet", "oxeye_daisy", "red_tulip", "orange_tulip",
                                     "white_tulip", "pink_tulip", "cornflower"});
    p.forestFlowers = statesOfNames({"poppy", "dandelion", "lily_of_the_valley", "allium"});
    p.meadowFlowers = statesOfNames({"dandelion", "azure_bluet", "oxeye_daisy", "cornflower", "allium", "poppy"});
    p.flowerForestFlowers = statesOfNames({"poppy", "dandelion", "allium", "azure_bluet", "red_tulip", "orange_tulip",
                                           "white_tulip", "pink_tulip", "oxeye_daisy", "cornflower",
                                           "lily_of_the_valley"});
    p.swampFlowers = statesOfNames({"blue_orchid"});

    profiles_.resize(biomes.size());
    for (size_t i = 0; i < biomes.size(); ++i) {
        profiles_[i] = profileForBiome(biomes.biomes[i]);
        // Set here and not in profileForBiome, which returns early for water and beaches, so
        // frozen oceans are covered too. A temperature of exactly 0.15 is not snowy.
        profiles_[i].snowy = biomes.biomes[i].temperature < 0.15f;
    }

    if (registry_) {
        for (const char* name :
             {"terracotta", "white_terracotta", "orange_terracotta", "magenta_terracotta", "light_blue_terracotta",
              "yellow_terracotta", "lime_terracotta", "pink_terracotta", "gray_terracotta", "light_gray_terracotta",
              "cyan_terracotta", "purple_terracotta", "blue_terracotta", "brown_terracotta", "green_terracotta",
              "red_terracotta", "black_terracotta", "dirt", "coarse_dirt", "rooted_dirt", "podzol", "grass_block",
              "mycelium", "moss_block", "mud", "farmland"}) {
            const Block b = stateFromText(name);
            if (b == 0 || (registry_->stateInfo(b).flags & BlockStateFlag::Air)) continue;
            soilKinds_.push_back(registry_->stateInfo(b).block);
        }
        // patches looks soils up with a binary search, which needs this order.
        std::sort(soilKinds_.begin(), soilKinds_.end());
        // The -1 marks a block whose state was not resolved.
        auto kindOf = [&](Block b) { return b == 0 ? -1 : static_cast<int32_t>(registry_->stateInfo(b).block); };
        grassKind_ = kindOf(p.grassBlock);
        podzolKind_ = kindOf(p.podzol);
        sandKind_ = kindOf(p.sand);
        redSandKind_ = kindOf(p.redSand);
        mossKind_ = kindOf(p.mossBlock);
    }
}

// Sorts a biome into a profile by its name. The first match wins, so order matters:
// "windswept_savanna" is caught by the savanna test before the windswept one, and "snowy_beach"
// returns at the beach test with no plants.
Decorator::BiomeProfile Decorator::profileForBiome(const Biome& biome) const {
    const std::string_view name = stripZuriredevPrefix(std::string_view(biome.name));
    BiomeProfile p;
    if (contains(name, "ocean") || contains(name, "river")) {
        // Water biomes get no patches or trees; the flag turns on the seagrass and kelp in
        // surface().
        p.watery = true;
        return p;
    }
    if (contains(name, "beach") || contains(name, "shore")) return p;
    // The counts are average patches per chunk and may be fractions. The three kinds are drawn
    // with equal chance, so {1, 1, 2} gives kind 1 twice as often as kind 2, and a 0 among them
    // thins the trees.
    auto row = [&](float trees, std::array<uint8_t, 3> kinds, std::array<float, kPatchKinds> counts, const char* group) {
        p.trees = trees;
        p.treeKinds = kinds;
        p.counts = counts;
        p.flowerGroup = group;
        return p;
    };
    if (name == "plains") return row(0.05f, {1, 0, 0}, {4, 0, 0.2f, 0.3f, 0, 0, 0}, "plains");
    if (name == "forest") return row(9, {1, 1, 2}, {2, 0, 0, 0.12f, 0, 0, 0}, "forest");
    if (name == "sunflower_plains") return row(0.05f, {1, 0, 0}, {4, 0, 0.2f, 0.3f, 0.33f, 0, 0}, "plains");
    if (name == "flower_forest") return row(6, {1, 2, 2}, {2, 0, 0, 3, 0, 0, 0}, "flower");
    if (contains(name, "birch_forest")) return row(9, {2, 2, 2}, {2, 0, 0.15f, 0.12f, 0, 0, 0}, "forest");
    if (name == "dark_forest" || name == "pale_garden") return row(14, {7, 7, 1}, {1, 0, 0, 0.1f, 0, 0, 0}, "forest");
    if (contains(name, "taiga")) return row(10, {3, 3, 3}, {1, 2, 0, 0.08f, 0, 0, 0}, "forest");
    if (name == "snowy_plains" || name == "ice_spikes") return row(0.3f, {3, 0, 0}, {0.3f, 0, 0, 0, 0, 0, 0}, "plains");
    if (contains(name, "jungle")) {
        const bool sparse = contains(name, "sparse");
        return row(sparse ? 3.0f : 18.0f, {5, 5, 1}, {sparse ? 6.0f : 10.0f, 3, 1, 0, 0, 0, 0}, "forest");
    }
    if (contains(name, "savanna")) return row(1.2f, {4, 4, 1}, {6, 0, 0.5f, 0, 0, 0, 0}, "plains");
    if (name == "desert") return row(0, {0, 0, 0}, {0, 0, 0, 0, 0, 1.0f / 6.0f, 2}, "plains");
    if (contains(name, "badlands"))
        return row(contains(name, "wooded") ? 3.0f : 0.0f, {1, 1, 1}, {0, 0, 0, 0, 0, 1.0f / 13.0f, 20}, "plains");
    if (name == "swamp" || name == "mangrove_swamp") return row(2.5f, {1, 1, 1}, {2, 0, 0, 0.15f, 0, 0, 0}, "swamp");
    if (name == "meadow") return row(0.05f, {1, 0, 0}, {4, 0, 0, 2, 0, 0, 0}, "meadow");
    if (name == "cherry_grove") return row(5, {6, 6, 6}, {3, 0, 0, 1, 0, 0, 0}, "meadow");
    if (name == "grove") return row(5, {3, 3, 3}, {0, 0, 0, 0, 0, 0, 0}, "plains");
    if (contains(name, "windswept")) return row(1.5f, {3, 1, 3}, {1, 0, 0, 0, 0, 0, 0}, "plains");
    return p;
}

const Decorator::BiomeProfile& Decorator::profileOf(uint32_t id) const {
    static const BiomeProfile kNone;
    if (profiles_.empty()) return kNone;
    // An id beyond the table borrows the profile of biome 0, so the reference returned is valid
    // for any id.
    return id < profiles_.size() ? profiles_[id] : profiles_[0];
}

// The working state of one decorate call.
struct Decorator::Work {
    // The chunk is read-only during the passes: what one pass queues is not visible to the block
    // reads of the next.
    const Chunk& chunk;
    int32_t cx, cz;
    const DecorationColumns& columns;
    // The queue order matters, because placements in the same section are applied in it.
    std::vector<Placement> placements;
    // World columns of the cacti queued so far. The chunk does not hold them yet, so the spacing
    // test has to look here.
    std::vector<std::pair<int32_t, int32_t>> cacti;

    Block block(int x, int y, int z) const { return chunk.getBlock(x, y, z); }
    uint32_t biome(int x, int y, int z) const {
        return columns.biomes[chunkQuartIndex(z >> 2, x >> 2, quartLevel(y))];
    }
    // The stored height is the first cell above the top block, so callers read the ground at this
    // value minus 1.
    int32_t surface(int x, int z) const { return columns.surfaceHeight[static_cast<size_t>(z * 16 + x)]; }
    void place(int x, int32_t y, int z, Block state, uint8_t onlyIntoAir) {
        // Checked before the height is narrowed to 16 bits.
        if (!validWorldY(y)) return;
        placements.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(z), static_cast<int16_t>(y), state, onlyIntoAir});
    }
};

// Handles each column once by its top block: water may get ice, water plants or a lily pad, and
// cold solid ground gets a snow layer.
void Decorator::surface(Work& w) const {
    const BlockRegistry& reg = *registry_;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const int32_t s = w.surface(x, z);
            // Keeps both top = s - 1 and the cell s above it between -64 and 319.
            if (s < -63 || s > 319) continue;
            const int32_t top = s - 1;
            const int32_t X = w.cx * 16 + x, Z = w.cz * 16 + z;
            const Block t = w.block(x, top, z);
            const uint16_t flags = reg.stateInfo(t).flags;
            const BiomeProfile& profile = profileOf(w.biome(x, top, z));
            if (flags & BlockStateFlag::Liquid) {
                if (!(flags & BlockStateFlag::Water)) continue;
                if (profile.snowy) {
                    w.place(x, top, z, palette_.ice, 0);
                    continue;
                }
                // The roll depends on the seed, the world column and the salt, so it is the same
                // each time the chunk is made.
                const double u = uniform(positionSeed(seed_, X, Z, 17));
                if (profile.watery) {
                    const int32_t f = w.columns.floorHeight[static_cast<size_t>(z * 16 + x)];
                    // f is the lowest water cell, so f - 1 is the floor block and s - f the depth
                    // of the water.
                    if (f - 1 < -64 || s - f < 1) continue;
                    const uint16_t below = reg.stateInfo(w.block(x, f - 1, z)).flags;
                    if (below & (BlockStateFlag::Air | BlockStateFlag::Liquid)) continue;
                    if (u < 0.08) {
                        // Mode 2 writes into water only, while the ice above uses mode 0 and
                        // replaces the water.
                        w.place(x, f, z, palette_.seagrass, 2);
                    } else if (s - f > 3 && u < 0.105) {
                        // A depth of 10 gives 0 to 6 from the roll and so a length of 2 to 8. The
                        // length is at most the depth minus 2, so the tip is reached before the
                        // loop's height limit.
                        const auto length = static_cast<int32_t>(uniform(positionSeed(seed_, X, Z, 34)) *
                                                                 static_cast<double>(s - f - 3)) + 2;
                        for (int32_t k = 1; k <= length && f + k - 1 < top; ++k)
                            w.place(x, f + k - 1, z, k == length ? palette_.kelp : palette_.kelpPlant, 2);
                    }
                } else if (std::strcmp(profile.flowerGroup, "swamp") == 0 && u < 0.04 && top == 62) {
                    // The water's top block is at 62 here, so 63 is the cell resting on it.
                    w.place(x, 63, z, palette_.lilyPad, 1);
                }
                continue;
            }
            if (flags & BlockStateFlag::Air) continue;
            // Snow needs a full block below it, so a column topped by a plant or another partial
            // block gets none.
            if (!profile.snowy || !(flags & BlockStateFlag::FullCollision)) continue;
            if (!(reg.stateInfo(w.block(x, s, z)).flags & BlockStateFlag::Air) && w.block(x, s, z) != 0) continue;
            const int32_t kind = reg.stateInfo(t).block;
            // The ground turns to its snowy state together with the layer above; both are queued
            // only after the cell above was found empty.
            if (kind == grassKind_ || kind == podzolKind_) w.place(x, top, z, reg.withProperty(t, "snowy", "true"), 0);
            w.place(x, s, z, palette_.snowLayer, 1);
        }
    }
}

// Scatters plants around random centres. A centre lies within its chunk and an attempt lands at
// most 7 blocks away, so this chunk and its eight neighbours cover the patches that can reach it.
// Each of the nine is replayed with the same draws, and attempts that land elsewhere are dropped.
void Decorator::patches(Work& w) const {
    const BlockRegistry& reg = *registry_;
    struct Feature {
        int tries, spread;
        uint64_t salt;
    };
    static constexpr Feature kFeatures[kPatchKinds] = {{32, 7, 81}, {32, 7, 82}, {48, 7, 83}, {48, 6, 84},
                                                       {48, 7, 85}, {10, 7, 86}, {4, 7, 87}};
    const auto isAir = [&](Block b) { return b == 0 || (reg.stateInfo(b).flags & BlockStateFlag::Air); };
    for (int32_t nz = w.cz - 1; nz <= w.cz + 1; ++nz) {
        for (int32_t nx = w.cx - 1; nx <= w.cx + 1; ++nx) {
            for (int kind = 0; kind < kPatchKinds; ++kind) {
                const Feature& feature = kFeatures[kind];
                // The count comes from the biome at the chunk's middle, asked from the terrain
                // source even for this chunk, so neighbours replaying the patch get the same
                // number.
                const uint16_t patchBiome = terrain_ ? terrain_->biomeAt(nx * 16 + 8, 63, nz * 16 + 8) : uint16_t{0};
                const float c = profileOf(patchBiome).counts[static_cast<size_t>(kind)];
                // Written as a negation so that NaN is skipped as well.
                if (!(c > 0.0f)) continue;
                const uint64_t s0 = positionSeed(seed_, nx, nz, feature.salt) + kGolden;
                const float whole = std::trunc(c);
                // A count of 2.3 gives two patches and a third in about 30 percent of chunks; 1/6
                // gives one patch in about every sixth chunk.
                const int64_t n = static_cast<int64_t>(whole) +
                                  (static_cast<double>(c - whole) > uniform(mix64(s0)) ? 1 : 0);
                for (int64_t k = 0; k < n; ++k) {
                    // Each patch starts a chain of its own, so its plants do not depend on the
                    // draws of the patches before it.
                    Chain chain{mix64(s0 + static_cast<uint64_t>(k) * kGolden)};
                    const int32_t px = nx * 16 + static_cast<int32_t>(high(chain.step()) & 15);
                    const int32_t pz = nz * 16 + static_cast<int32_t>(high(chain.step()) & 15);
                    const bool vertical = kind == kCacti || kind == kDeadBushes;
                    int32_t centreHeight = 0;
                    if (vertical) {
                        // The probe gives the top block itself, hence the + 1 to match the chunk's
                        // own column heights.
                        centreHeight = inChunk(px, pz, w.cx, w.cz) ? w.surface(px & 15, pz & 15)
                                       : terrain_                  ? terrain_->surfaceHeight(px, pz) + 1
                                                                   : 0;
                    }
                    const uint64_t m = static_cast<uint64_t>(feature.spread) + 1;
                    for (int attempt = 0; attempt < feature.tries; ++attempt) {
                        const uint64_t a = high(chain.step()), b = high(chain.step());
                        // With a spread of 7 this is the sum of two values from 0 to 7, less 7: -7
                        // to 7, with offsets near 0 the most likely.
                        const int32_t dx = static_cast<int32_t>(a % m + b % m) - feature.spread;
                        const uint64_t a2 = high(chain.step()), b2 = high(chain.step());
                        const int32_t dz = static_cast<int32_t>(a2 % m + b2 % m) - feature.spread;
                        int32_t dy = 0;
                        if (vertical) {
                            const uint64_t d1 = high(chain.step()), d2 = high(chain.step());
                            // Two values from 0 to 3, less 3, give -3 to 3.
                            dy = static_cast<int32_t>((d1 & 3) + (d2 & 3)) - 3;
                        }
                        // Drawn before any attempt is rejected. Each attempt then uses up the same
                        // number of draws in every chunk that replays the patch, and the later
                        // attempts stay aligned.
                        const uint32_t r = static_cast<uint32_t>(high(chain.step()) & 1023);
                        const int32_t tx = px + dx, tz = pz + dz;
                        if (!inChunk(tx, tz, w.cx, w.cz)) continue;
                        const int x = tx & 15, z = tz & 15;
                        const int32_t h = w.surface(x, z);
                        // The limit of 318 leaves room for the upper half of a tall plant at 319.
                        if (h < -63 || h > 318) continue;
                        const BiomeProfile& profile = profileOf(w.biome(x, h - 1, z));
                        // The target column's own biome must want this kind too, so a patch stops
                        // at a biome border even though its centre lies in another biome.
                        if (!(profile.counts[static_cast<size_t>(kind)] > 0.0f) || profile.snowy) continue;
                        // Cacti and dead bushes need an exact height: with the centre at 70 and dy
                        // = -2, only a column of height 68 takes the plant. The other kinds follow
                        // the ground.
                        if (vertical && h != centreHeight + dy) continue;
                        const Block ground = w.block(x, h - 1, z);
                        const uint16_t gf = reg.stateInfo(ground).flags;
                        if (!(gf & BlockStateFlag::FullCollision) || (gf & BlockStateFlag::Liquid)) continue;
                        if (!isAir(w.block(x, h, z))) continue;
                        const int32_t gk = reg.stateInfo(ground).block;
                        bool soil;
                        // Cacti take sand only, dead bushes also the sorted soil list, and the
                        // remaining kinds need grass, podzol or moss.
                        if (kind == kCacti) soil = gk == sandKind_ || gk == redSandKind_;
                        else if (kind == kDeadBushes)
                            soil = gk == sandKind_ || gk == redSandKind_ ||
                                   std::binary_search(soilKinds_.begin(), soilKinds_.end(), static_cast<uint16_t>(gk));
                        else soil = gk == grassKind_ || gk == podzolKind_ || gk == mossKind_;
                        if (!soil) continue;
                        Block lower = 0, upper = 0;
                        switch (kind) {
                        case kGrass: lower = palette_.shortGrass; break;
                        case kFerns: lower = palette_.fern; break;
                        case kTallGrass:
                            lower = palette_.tallGrassLower;
                            upper = palette_.tallGrassUpper;
                            break;
                        case kSunflowers:
                            lower = palette_.sunflowerLower;
                            upper = palette_.sunflowerUpper;
                            break;
                        case kCacti: lower = palette_.cactus; break;
                        case kDeadBushes: lower = palette_.deadBush; break;
                        case kFlowers: std::tie(lower, upper) = flowerOf(palette_, profile.flowerGroup, r); break;
                        default: break;
                        }
                        // A palette state that was not resolved ends the attempt here.
                        if (isAir(lower)) continue;
                        const bool twoHigh = !isAir(upper);
                        // A tall plant is queued with both halves or not at all.
                        if (twoHigh && !isAir(w.block(x, h + 1, z))) continue;
                        if (kind == kCacti) {
                            bool blocked = false;
                            static constexpr int kSides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                            for (const auto& side : kSides) {
                                const int32_t sx = tx + side[0], sz = tz + side[1];
                                // Blocks are read only inside this chunk, since the neighbour's
                                // blocks are not at hand.
                                if (inChunk(sx, sz, w.cx, w.cz) &&
                                    (reg.stateInfo(w.block(sx & 15, h, sz & 15)).flags & BlockStateFlag::FullCollision))
                                    blocked = true;
                                for (const auto& [ox, oz] : w.cacti)
                                    if (ox == sx && oz == sz) blocked = true;
                            }
                            if (blocked) continue;
                            // Recorded before the blocks are queued, so later attempts in this
                            // call keep their distance.
                            w.cacti.emplace_back(tx, tz);
                            // The height is 1 to 3. For r = 344, 86 % 3 + 1 is 3 and 10 % 3 is 1,
                            // so the cactus is 2 high.
                            const int32_t count = static_cast<int32_t>((r >> 5) % ((r >> 2) % 3 + 1)) + 1;
                            for (int32_t k = 0; k < count && h + k < 320; ++k) w.place(x, h + k, z, lower, 1);
                            continue;
                        }
                        w.place(x, h, z, lower, 1);
                        if (twoHigh) w.place(x, h + 1, z, upper, 1);
                    }
                }
            }
        }
    }
}

// Finds tree positions by giving each world column a fixed roll and keeping the lowest ones. The
// scan goes 3 blocks past the chunk on each side, so trees rooted just outside can reach in with
// their leaves.
void Decorator::trees(Work& w) const {
    const BlockRegistry& reg = *registry_;
    for (int32_t Z = w.cz * 16 - 3; Z <= w.cz * 16 + 18; ++Z) {
        for (int32_t X = w.cx * 16 - 3; X <= w.cx * 16 + 18; ++X) {
            const double t = uniform(positionSeed(seed_, X, Z, 51));
            // Rejects most columns before the costly neighbour test, and also caps the density: 18
            // trees would give a limit of 0.12 below, but no roll above 0.09 gets there.
            if (t >= 0.09) continue;
            bool spaced = true;
            for (int dz = -2; dz <= 2 && spaced; ++dz)
                for (int dx = -2; dx <= 2 && spaced; ++dx)
                    if ((dx || dz) && t > uniform(positionSeed(seed_, X + dx, Z + dz, 51))) spaced = false;
            if (!spaced) continue;
            int32_t y;
            uint32_t biome;
            if (inChunk(X, Z, w.cx, w.cz)) {
                const int x = X & 15, z = Z & 15;
                // Minus 1 gives the top block, the same meaning as the height probe used for
                // columns outside.
                y = w.surface(x, z) - 1;
                biome = w.biome(x, y, z);
                const uint16_t flags = reg.stateInfo(w.block(x, y, z)).flags;
                // Only columns of this chunk have blocks to check; outside it the probe's height
                // is taken as it is.
                if (!(flags & BlockStateFlag::FullCollision) || (flags & BlockStateFlag::Liquid)) continue;
            } else {
                if (!terrain_) continue;
                y = terrain_->surfaceHeight(X, Z);
                biome = terrain_->biomeAt(X, y, Z);
            }
            if (y < 63 || y > 199) continue;
            const BiomeProfile& profile = profileOf(biome);
            // For trees = 9 the limit is 9 / 256 * 1.7, about 0.06. It applies to the same roll as
            // the spacing test, so a denser biome only adds trees to those a thinner one would
            // have.
            if (t >= (static_cast<double>(profile.trees) * (1.0 / 256.0)) * 1.7 || profile.treeKinds[0] == 0) continue;
            // A fresh seed is needed because t is known to be small by now. It picks the kind and
            // also drives the tree's shape, so each chunk the tree touches builds the same one.
            const uint64_t g = positionSeed(seed_, X, Z, 68);
            const uint8_t kind = profile.treeKinds[static_cast<size_t>((g >> 40) % 3)];
            // Kinds of {1, 0, 0} leave about a third of the accepted positions with a tree.
            if (kind == 0) continue;
            placeTree(w.placements, kind, w.cx, w.cz, X, y, Z, g);
        }
    }
}

// Builds the whole tree around the ground block (x, y, z) and queues the part inside chunk (cx,
// cz). Clipping happens only in put, after the draws, so neighbouring chunks agree on the shape.
void Decorator::placeTree(std::vector<Placement>& out, uint8_t kind, int32_t cx, int32_t cz, int32_t x, int32_t y,
                          int32_t z, uint64_t g) const {
    Block log = 0, leaves = 0;
    switch (kind) {
    case kOak: log = palette_.oakLog, leaves = palette_.oakLeaves; break;
    case kBirch: log = palette_.birchLog, leaves = palette_.birchLeaves; break;
    case kSpruce: log = palette_.spruceLog, leaves = palette_.spruceLeaves; break;
    case kAcacia: log = palette_.acaciaLog, leaves = palette_.acaciaLeaves; break;
    case kJungle: log = palette_.jungleLog, leaves = palette_.jungleLeaves; break;
    case kCherry: log = palette_.cherryLog, leaves = palette_.cherryLeaves; break;
    case kDarkOak: log = palette_.darkOakLog, leaves = palette_.darkOakLeaves; break;
    default: return;
    }
    // Takes 64-bit coordinates, so offsets near the edge of the 32-bit range do not overflow.
    auto put = [&](int64_t bx, int64_t by, int64_t bz, Block state, uint8_t onlyIntoAir) {
        if (!inChunk(bx, bz, cx, cz) || by < kWorldMinY || by > kWorldMaxY) return;
        out.push_back({static_cast<uint8_t>(bx & 15), static_cast<uint8_t>(bz & 15), static_cast<int16_t>(by), state,
                       onlyIntoAir});
    };
    Chain chain{g};
    chain.step();
    // Only the oak uses this value; the other kinds draw again for their height. The draw still
    // happens for each kind and shifts the chain.
    const uint64_t r0 = chain.step();
    int64_t top = y;
    uint64_t r2 = 0, r3 = 0;
    switch (kind) {
    // The trunk fills y + 1 to top, so an oak has 4 to 6 logs.
    case kOak: top = int64_t{y} + 4 + static_cast<int64_t>(high(r0) % 3); break;
    case kBirch: top = int64_t{y} + 5 + static_cast<int64_t>(high(chain.step()) % 3); break;
    case kSpruce: top = int64_t{y} + 6 + static_cast<int64_t>(high(chain.step()) & 3); break;
    case kAcacia: {
        const uint64_t r1 = chain.step();
        r2 = chain.step();
        r3 = chain.step();
        top = int64_t{y} + 5 + static_cast<int64_t>(high(r1) % 3);
        break;
    }
    case kJungle: top = int64_t{y} + 8 + static_cast<int64_t>(high(chain.step()) % 6); break;
    case kCherry: top = int64_t{y} + 5 + static_cast<int64_t>(high(chain.step()) & 1); break;
    case kDarkOak: top = int64_t{y} + 6 + static_cast<int64_t>(high(chain.step()) % 3); break;
    default: break;
    }
    int64_t X = x, Z = z;
    // The largest value means the trunk does not bend, as for every kind except the acacia.
    int64_t bendX = 0, bendZ = 0, bend = INT64_MAX;
    if (kind == kAcacia) {
        static constexpr int kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        const auto d = static_cast<size_t>(high(r2) & 3);
        bendX = kDirections[d][0];
        bendZ = kDirections[d][1];
        bend = int64_t{y} + 3 + static_cast<int64_t>(high(r3) & 1);
    }
    for (int64_t ly = int64_t{y} + 1; ly <= top; ++ly) {
        // Above the bend each log moves one more block sideways. With the bend at y + 3 and the
        // top at y + 7 the crown sits 4 blocks from the root, because X and Z keep their last
        // value for the leaves.
        if (ly > bend) {
            X += bendX;
            Z += bendZ;
        }
        put(X, ly, Z, log, 0);
    }
    auto leafLayer = [&](int64_t ly, int r) {
        for (int dz = -r; dz <= r; ++dz) {
            for (int dx = -r; dx <= r; ++dx) {
                // Corners of the square are special: with radius 1 they are dropped, leaving a
                // plus of 5 cells, and with a larger radius each one stays on a coin flip.
                if (std::abs(dx) == r && std::abs(dz) == r) {
                    if (r == 1) continue;
                    if (!((chain.step() >> 33) & 1)) continue;
                }
                put(X + dx, ly, Z + dz, leaves, 1);
            }
        }
    };
    switch (kind) {
    case kOak:
    case kBirch:
        // The layers share one chain, so their order decides which corners survive. The logs are
        // queued already, and leaves only go into open cells, so the trunk stays whole.
        leafLayer(top - 2, 2), leafLayer(top - 1, 2), leafLayer(top, 1), leafLayer(top + 1, 1);
        break;
    case kJungle:
        leafLayer(top - 2, 2), leafLayer(top - 1, 3), leafLayer(top, 3), leafLayer(top + 1, 2), leafLayer(top + 2, 1);
        break;
    case kCherry:
    case kDarkOak:
        leafLayer(top - 2, 2), leafLayer(top - 1, 3), leafLayer(top, 3), leafLayer(top + 1, 2);
        break;
    case kSpruce:
        // Works down from the tip: one cell, two layers of 5 cells, two of 21, then layers of 37.
        // It stops at y + 3, so the two lowest logs stay bare.
        for (int64_t ly = top + 1; ly >= int64_t{y} + 3; --ly) {
            const int64_t i = top + 1 - ly;
            const int reach = i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 2 : 3;
            const int limit = i == 0 ? 0 : i <= 2 ? 1 : i <= 4 ? 3 : 4;
            for (int dz = -reach; dz <= reach; ++dz)
                for (int dx = -reach; dx <= reach; ++dx)
                    if (std::abs(dx) + std::abs(dz) <= limit) put(X + dx, ly, Z + dz, leaves, 1);
        }
        break;
    case kAcacia:
        // A flat crown: 37 cells level with the last log, then a 5 by 5 square without its corners
        // above. It takes no draws from the chain.
        for (int dz = -3; dz <= 3; ++dz)
            for (int dx = -3; dx <= 3; ++dx)
                if (std::abs(dx) + std::abs(dz) <= 4) put(X + dx, top, Z + dz, leaves, 1);
        for (int dz = -2; dz <= 2; ++dz)
            for (int dx = -2; dx <= 2; ++dx)
                if (std::abs(dx) != 2 || std::abs(dz) != 2) put(X + dx, top + 1, Z + dz, leaves, 1);
        break;
    default: break;
    }
}

// Runs the three passes and then writes the queue into the chunk. Without a registry the chunk is
// left as it is.
void Decorator::decorate(Chunk& chunk, int32_t cx, int32_t cz, const DecorationColumns& columns) const {
    if (!registry_) return;
    Work w{chunk, cx, cz, columns, {}, {}};
    w.placements.reserve(512);
    // The order of the passes decides conflicts: snow and water plants go in first, then patches,
    // then trees, whose logs replace what is there.
    surface(w);
    patches(w);
    trees(w);
    const BlockRegistry& reg = *registry_;
    // Grouping by section means each touched section is unpacked and packed once. The sort must be
    // stable to keep the order of the passes within a section; y = 63 falls into section 127 >> 4
    // = 7.
    std::stable_sort(w.placements.begin(), w.placements.end(), [](const Placement& a, const Placement& b) {
        return ((a.y + 64) >> 4) < ((b.y + 64) >> 4);
    });
    DenseSection dense;
    for (size_t i = 0; i < w.placements.size();) {
        const int section = (w.placements[i].y + 64) >> 4;
        SectionPtr& slot = chunk.sections[static_cast<size_t>(section)];
        unpackSection(dense, slot);
        for (; i < w.placements.size() && ((w.placements[i].y + 64) >> 4) == section; ++i) {
            const Placement& p = w.placements[i];
            Block& cell = dense[static_cast<size_t>(sectionCellIndex(p.x, p.y & 15, p.z))];
            // Read from the unpacked cells, so unlike the passes this test sees the placements
            // already applied.
            const uint16_t flags = reg.stateInfo(cell).flags;
            // Mode 0 skips both tests and overwrites whatever is in the cell.
            if (p.onlyIntoAir == 1) {
                // Replaceable blocks count as open, but liquids do not, so leaves and plants do
                // not displace water.
                const bool open = cell == 0 || (flags & BlockStateFlag::Air) ||
                                  ((flags & BlockStateFlag::Replaceable) && !(flags & BlockStateFlag::Liquid));
                if (!open) continue;
            } else if (p.onlyIntoAir == 2) {
                if (!(flags & BlockStateFlag::Liquid) || !(flags & BlockStateFlag::Water)) continue;
            }
            cell = p.state;
        }
        // Packed only after the section's last placement, which the sort has brought together in
        // one run.
        slot = DenseSection::pack(dense);
    }
}

}  // namespace drovik::worldgen
