/*
 * Adds ores, glowstone, plants, huge fungi and vines to a nether chunk, or spikes to an End chunk,
 * depending on the dimension number. The constructor resolves block states, spikes and biome roles
 * once; decorate is const and only reads them. The nether pass copies eight sections into a flat
 * volume, runs its features there in a fixed order and packs the sections again. Its random
 * numbers are looked up by index instead of drawn from a stream, so each feature has to advance
 * the index by exactly what it used. Later features see the blocks of earlier ones, so their order
 * matters.
 */
#include "client/worldgen/nether_decorator.h"

#include <memory>
#include <string_view>

#include "client/world/section.h"
#include "client/world/world.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;
constexpr int kVolumeHeight = 128;
constexpr int kFirstSection = 4;  // y 0

}  // namespace

// Either pointer may be null here: without a registry the block slots are not filled in, and
// without biomes roles_ stays empty. Both objects are kept by pointer and must outlive the
// decorator if given.
NetherDecorator::NetherDecorator(const BiomeRegistry* biomes, const BlockRegistry* registry, int64_t seed,
                                 int32_t dimension)
    : biomes_(biomes), registry_(registry), seed_(seed), dimension_(dimension) {
    struct Named {
        Block* slot;
        const char* name;
    };
    const Named named[] = {
        {&netherrack, "netherrack"}, {&glowstone, "glowstone"}, {&netherQuartzOre, "nether_quartz_ore"},
        {&netherGoldOre, "nether_gold_ore"}, {&magmaBlock, "magma_block"}, {&fire, "fire"}, {&soulFire, "soul_fire"},
        {&brownMushroom, "brown_mushroom"}, {&redMushroom, "red_mushroom"}, {&crimsonRoots, "crimson_roots"},
        {&warpedRoots, "warped_roots"}, {&crimsonFungus, "crimson_fungus"}, {&warpedFungus, "warped_fungus"},
        {&netherSprouts, "nether_sprouts"}, {&crimsonStem, "crimson_stem"}, {&warpedStem, "warped_stem"},
        {&netherWartBlock, "nether_wart_block"}, {&warpedWartBlock, "warped_wart_block"},
        {&shroomlight, "shroomlight"}, {&weepingVines, "weeping_vines"}, {&twistingVines, "twisting_vines"},
        {&basalt, "basalt"}, {&crimsonNylium, "crimson_nylium"}, {&warpedNylium, "warped_nylium"},
        {&soulSand, "soul_sand"}, {&soulSoil, "soul_soil"}, {&lava, "lava"}, {&obsidian, "obsidian"},
        {&bedrock, "bedrock"}, {&ironBars, "iron_bars"}, {&endStone, "end_stone"},
    };
    // A slot holding 0 means air, which is why later code tests slots such as netherrack against 0
    // before matching on them.
    if (registry_)
        for (const Named& n : named) *n.slot = defaultStateOrAir(*registry_, n.name);
    endSpikes(spikes_, seed);
    if (biomes_) {
        // roles_ runs parallel to the biome list, so a biome id indexes it directly and no names
        // are compared while decorating.
        for (const Biome& b : biomes_->biomes) {
            const std::string_view name = b.name;
            roles_.push_back(name == "zuriredev:soul_sand_valley" ? kSoulSandValley
                             : name == "zuriredev:nether_wastes"  ? kNetherWastes
                             : name == "zuriredev:basalt_deltas"  ? kBasaltDeltas
                             : name == "zuriredev:crimson_forest" ? kCrimsonForest
                                                                  : kOther);
        }
    }
}

void NetherDecorator::decorate(Chunk& chunk, int32_t cx, int32_t cz,
                               std::span<const uint8_t, kChunkQuartBiomes> biomes) const {
    // Dimensions other than 1 and 2 leave the chunk untouched.
    if (dimension_ == 2) {
        placeEndSpikes(chunk, cx, cz, spikes_, {obsidian, bedrock, fire, ironBars});
        return;
    }
    if (dimension_ == 1) decorateNether(chunk, cx, cz, biomes);
}

// Needs a registry, since registry_ is dereferenced without a test. Coordinates inside are local
// to the chunk, and nothing is written beyond its borders.
void NetherDecorator::decorateNether(Chunk& chunk, int32_t cx, int32_t cz,
                                     std::span<const uint8_t, kChunkQuartBiomes> biomes) const {
    // The work volume, y 0 ... 127, index y * 256 + z * 16 + x.
    auto volume = std::make_unique<Block[]>(16 * 16 * kVolumeHeight);
    {
        DenseSection dense;
        for (int s = 0; s < 8; ++s) {
            // One flat array lets a feature cross section borders with plain y arithmetic. Section
            // s covers y from s * 16 to s * 16 + 15.
            unpackSection(dense, chunk.sections[static_cast<size_t>(kFirstSection + s)]);
            for (int y = 0; y < 16; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x)
                        volume[static_cast<size_t>((s * 16 + y) * 256 + z * 16 + x)] =
                            dense[static_cast<size_t>(sectionCellIndex(x, y, z))];
        }
    }
    const auto inside = [](int64_t x, int64_t y, int64_t z) {
        return x >= 0 && x < 16 && z >= 0 && z < 16 && y >= 0 && y < kVolumeHeight;
    };
    // Does no bounds check, so callers use it only for cells known to be inside.
    const auto at = [&](int64_t x, int64_t y, int64_t z) -> Block& {
        return volume[static_cast<size_t>(y * 256 + z * 16 + x)];
    };
    const BlockRegistry& reg = *registry_;
    const auto isAir = [&](Block b) { return b == 0 || (reg.stateInfo(b).flags & BlockStateFlag::Air); };
    // A cell read that treats the outside of the volume as bedrock (never air).
    const auto read = [&](int64_t x, int64_t y, int64_t z) -> Block {
        return inside(x, y, z) ? at(x, y, z) : bedrock;
    };
    const auto airAt = [&](int64_t x, int64_t y, int64_t z) { return inside(x, y, z) && isAir(at(x, y, z)); };
    const auto role = [&](int64_t x, int64_t y, int64_t z) -> uint8_t {
        // Biomes are stored per 4-block cell, and y 0 lies 16 levels up: y 40 gives 10 + 16 = 26.
        // The clamp keeps the index within the stored levels.
        const int level = std::clamp(static_cast<int>(y >> 2) + 16, 0, kQuartLevels - 1);
        uint32_t id = biomes[chunkQuartIndex(static_cast<int>(z >> 2), static_cast<int>(x >> 2), level)];
        if (roles_.empty()) return kOther;
        // An id beyond the table is treated as biome 0.
        if (id >= roles_.size()) id = 0;
        return roles_[id];
    };

    // Going through uint32_t keeps a negative cz from spreading its sign bits over the half that
    // holds cx.
    const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32 | static_cast<uint32_t>(cz);
    const uint64_t s0 = mix64((key ^ static_cast<uint64_t>(seed_)) + kGolden);
    // Gives the random number at index n. It depends only on the seed, the chunk and n, so calls
    // can come in any order, and reading the same index twice gives the same number.
    const auto v = [s0](uint64_t n) { return mix64(s0 + n * kGolden); };
    const auto mod = [&](uint64_t n, uint64_t m) { return static_cast<int64_t>(v(n) % m); };

    // Ore clusters.
    struct OreRow {
        Block state;
        int clusters, blocks;
        uint64_t first, stride, yMod;
        int64_t yBase;
    };
    // The rows use adjoining index ranges. A quartz cluster takes 3 + 3 * 14 = 45 numbers, its
    // stride, and 16 of them from index 2 end where gold starts, at 722. Gold ends at 1052 and
    // magma at 1352. Changing a count means recalculating the stride and the starts after it.
    const OreRow ores[] = {{netherQuartzOre, 16, 14, 2, 45, 108, 10},
                           {netherGoldOre, 10, 10, 722, 33, 108, 10},
                           {magmaBlock, 4, 24, 1052, 75, 10, 27}};
    for (const OreRow& row : ores) {
        for (int i = 0; i < row.clusters; ++i) {
            const uint64_t p = row.first + row.stride * static_cast<uint64_t>(i);
            // The centre stays 1 to 14 in x and z. Quartz and gold centres lie at y 10 to 117,
            // magma at y 27 to 36.
            const int64_t centreZ = mod(p, 14) + 1, centreY = mod(p + 1, row.yMod) + row.yBase,
                          centreX = mod(p + 2, 14) + 1;
            for (int j = 0; j < row.blocks; ++j) {
                const uint64_t q = p + 3 + 3 * static_cast<uint64_t>(j);
                const int64_t x = centreX + mod(q, 5) - 2, y = centreY + mod(q + 1, 3) - 1, z = centreZ + mod(q + 2, 5) - 2;
                // Offsets reach 2 blocks sideways, so a centre at x 1 can give x -1; such blocks
                // are dropped.
                if (!inside(x, y, z)) continue;
                Block& cell = at(x, y, z);
                // Only netherrack is replaced, so where clusters overlap the earlier one stays.
                // The test against 0 keeps ore out of the air if netherrack has no state.
                if (cell == netherrack && netherrack != 0) cell = row.state;
            }
        }
    }

    // Glowstone blobs hanging from netherrack.
    uint64_t p = 1350;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int64_t x = mod(p + 2, 12) + 2, z = mod(p + 3, 12) + 2, y = mod(p + 4, 94) + 25;
        // The first block needs an air cell directly below netherrack.
        if (!(airAt(x, y, z) && inside(x, y + 1, z) && at(x, y + 1, z) == netherrack && netherrack != 0)) {
            p += 3;
            continue;
        }
        at(x, y, z) = glowstone;
        const uint64_t n = static_cast<uint64_t>(mod(p + 5, 25) + 12);
        // Tries 12 to 36 cells up to 3 blocks sideways and 4 down. Each must touch glowstone at
        // its side or above, so the blob grows from its first block and the order of the tries
        // matters.
        for (uint64_t k = 0; k < n; ++k) {
            const int64_t bx = x + mod(p + 6 + 3 * k, 7) - 3, by = y - mod(p + 7 + 3 * k, 5),
                          bz = z + mod(p + 8 + 3 * k, 7) - 3;
            if (bx < 0 || bx > 15 || bz < 0 || bz > 15 || !airAt(bx, by, bz)) continue;
            const bool touches = read(bx + 1, by, bz) == glowstone || read(bx - 1, by, bz) == glowstone ||
                                 read(bx, by + 1, bz) == glowstone || read(bx, by, bz + 1) == glowstone ||
                                 read(bx, by, bz - 1) == glowstone;
            if (touches && glowstone != 0) at(bx, by, bz) = glowstone;
        }
        // Position and count took 4 numbers and each try 3, including the tries that placed
        // nothing.
        p += 4 + 3 * n;
    }

    // Vegetation, and the huge fungi.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int64_t X = mod(p + 2, 12) + 2, Z = mod(p + 3, 12) + 2, y0 = mod(p + 4, 86) + 33;
        int64_t y = -1;
        // Looks down from y 33 to 118 for the first block that is not air. If the start is already
        // inside rock, the test for two air cells above it decides whether it is a floor.
        for (int64_t k = y0; k >= 2; --k)
            if (!isAir(at(X, k, Z))) {
                y = k;
                break;
            }
        // The test for y < 32 also catches the -1 left when nothing was found.
        if (y < 32 || y > 125 || !airAt(X, y + 1, Z) || !airAt(X, y + 2, Z)) {
            p += 3;
            continue;
        }
        const Block ground = at(X, y, Z);
        // Read ahead for all ground types; paths that make no use of it add only 3 to p, so the
        // next attempt reads that number again.
        const uint64_t c = v(p + 5);
        if (ground != 0 && (ground == netherrack || ground == soulSand || ground == soulSoil)) {
            switch (role(X, y, Z)) {
            case kSoulSandValley:
                if (c % 4 == 0 && (ground == soulSoil || ground == soulSand)) at(X, y + 1, Z) = soulFire;
                p += 4;
                break;
            case kNetherWastes: {
                // Of ten values, 0 to 2 light a fire on netherrack only, 3 and 4 place a mushroom
                // on any of the three grounds, and the rest place nothing.
                const uint64_t r = c % 10;
                if (r <= 2 && ground == netherrack) at(X, y + 1, Z) = fire;
                else if (r == 3) at(X, y + 1, Z) = brownMushroom;
                else if (r == 4) at(X, y + 1, Z) = redMushroom;
                p += 4;
                break;
            }
            case kBasaltDeltas:
                if (c % 3 == 0) {
                    // One attempt in three raises a pillar of 2 to 6 blocks, cut short at the
                    // first cell that is not air. Its height takes one more number, hence 5
                    // instead of 4.
                    const int64_t most = mod(p + 6, 5) + 2;
                    for (int64_t k = 1; k <= most && airAt(X, y + k, Z); ++k) at(X, y + k, Z) = basalt;
                    p += 5;
                } else {
                    p += 4;
                }
                break;
            default: p += 3; break;
            }
            continue;
        }
        const bool crimson = ground != 0 && ground == crimsonNylium;
        const bool warped = ground != 0 && ground == warpedNylium;
        if (!crimson && !warped) {
            p += 3;
            continue;
        }
        const uint64_t r = c % 12;
        // The limit of 113 keeps the 12 cells tested above the ground within the volume. They
        // cover the tallest fungus, which ends at y + 9 + 2. Only the centre column has to be
        // clear.
        if (r == 10 && y <= 113) {
            bool clear = true;
            for (int64_t k = 1; k <= 12; ++k) clear = clear && airAt(X, y + k, Z);
            if (!clear) {
                p += 4;
                continue;
            }
            const Block stem = crimson ? crimsonStem : warpedStem, wart = crimson ? netherWartBlock : warpedWartBlock;
            // The stem is 5 to 9 blocks high. With y = 40 and H = 6 it fills 41 to 46, and the cap
            // spans 45 to 48.
            const int64_t H = mod(p + 6, 5) + 5;
            for (int64_t k = 1; k <= H; ++k) at(X, y + k, Z) = stem;
            uint64_t d = 0;
            for (int64_t L = -1; L <= 2; ++L) {
                const int64_t ly = y + H + L;
                for (int64_t dx = -3; dx <= 3; ++dx) {
                    for (int64_t dz = -3; dz <= 3; ++dz) {
                        // Narrows the cap with distance from L = 0: there the offset (3, 1) still
                        // fits, at L = 1 or -1 the limit is (2, 2), and at L = 2 it is (1, 1).
                        if (dx * dx + dz * dz + 2 * L * L > 10) continue;
                        if (dx == 0 && dz == 0) {
                            // At the centre the two lower layers already hold stem, so wart goes
                            // only above it.
                            if (L >= 1 && airAt(X, ly, Z)) at(X, ly, Z) = wart;
                            continue;
                        }
                        if (!airAt(X + dx, ly, Z + dz)) continue;  // outside the chunk reads as bedrock
                        Block state = wart;
                        if (L == -1) {
                            // About one free cell in five of the lowest layer becomes shroomlight.
                            // Only these cells use a number, and d counts them for the advance of
                            // p below.
                            if (mod(p + 7 + d, 5) == 0) state = shroomlight;
                            ++d;
                        }
                        at(X + dx, ly, Z + dz) = state;
                    }
                }
            }
            // Comes after the cap because it replaces the wart block at its top centre.
            if (crimson) at(X, y + H + 2, Z) = shroomlight;
            p += 5 + d;
            continue;
        }
        Block plant = 0;
        if (crimson) plant = r <= 5 ? crimsonRoots : r <= 7 ? crimsonFungus : r <= 9 ? twistingVines : Block(0);
        else plant = r <= 3 ? warpedRoots : r <= 5 ? warpedFungus : r <= 7 ? netherSprouts : r <= 9 ? twistingVines : Block(0);
        // The cell above the ground was found to be air earlier. A value of 11, or 10 where the
        // ground is too high for a huge fungus, places nothing.
        if (r <= 9) at(X, y + 1, Z) = plant;
        p += 4;
    }

    // Weeping vines under netherrack in the crimson forest.
    for (int attempt = 0; attempt < 24; ++attempt) {
        const int64_t x = mod(p + 2, 14) + 1, z = mod(p + 3, 14) + 1, y = mod(p + 4, 85) + 34;
        // Needs air directly below netherrack. With an empty roles_ table no cell counts as
        // crimson forest, so no vines grow.
        if (!(airAt(x, y, z) && at(x, y + 1, z) == netherrack && netherrack != 0 && role(x, y, z) == kCrimsonForest)) {
            p += 3;
            continue;
        }
        const int64_t most = mod(p + 5, 5) + 1;
        // Hangs 1 to 5 vines downwards from that cell and stops at the first one that is not air.
        for (int64_t k = 0; k < most && airAt(x, y - k, z); ++k) at(x, y - k, z) = weepingVines;
        p += 4;
    }

    // The chunk is changed only here: all eight sections are packed again from the volume, whether
    // or not a feature touched them.
    DenseSection dense;
    for (int s = 0; s < 8; ++s) {
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    dense[static_cast<size_t>(sectionCellIndex(x, y, z))] =
                        volume[static_cast<size_t>((s * 16 + y) * 256 + z * 16 + x)];
        chunk.sections[static_cast<size_t>(kFirstSection + s)] = DenseSection::pack(dense);
    }
}

}  // namespace drovik::worldgen
