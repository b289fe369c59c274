/*
 * Hollows rooms and tunnels out of a buffer of chunk columns. The buffer overload of carve checks
 * the size, wraps the buffer in a Target and visits the source chunks; each of them seeds its own
 * random source, and its caves go through carveTunnel to carveEllipsoid, which alone writes
 * blocks. A cave's path depends on the world seed and its source chunk, not on the target, so
 * neighbouring chunks carve matching parts of it. What a carved cell becomes depends only on its
 * height, so overlapping caves can be carved in any order.
 */
#include "client/worldgen/nether_carver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/worldgen/noise.h"

namespace drovik::worldgen {

namespace {

constexpr float kTurn = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;

constexpr std::array<std::string_view, 16> kCarvable = {
    "netherrack", "basalt", "blackstone", "soul_sand", "soul_soil", "crimson_nylium", "warped_nylium",
    "nether_wart_block", "warped_wart_block", "stone", "granite", "diorite", "andesite", "dirt", "coarse_dirt",
    "gravel"};

}  // namespace

// Keeps a reference to the registry, which must outlive the carver. Without a "lava" state the
// lava cells become air. The name list is turned into a table by block index here, so carving
// needs no string comparisons.
NetherCarver::NetherCarver(const BlockRegistry& registry, int64_t seed)
    : registry(registry), seed(seed), lava(registry.parseState("lava").value_or(Block{0})) {
    carvable.assign(registry.blocks.size(), 0);
    for (size_t b = 0; b < registry.blocks.size(); ++b)
        carvable[b] = std::find(kCarvable.begin(), kCarvable.end(), registry.blocks[b].name) != kCarvable.end();
}

void NetherCarver::carve(std::vector<Block>& blocks, int32_t cx, int32_t cz, int32_t minY) const {
    const int32_t height = columnBufferHeight(blocks.size(), minY, kOverworldMinY, kOverworldMinY + kOverworldHeight - 1);
    if (height == 0)
        throw std::invalid_argument("The nether carver needs 16 x 16 columns within y -64 to 320, not " +
                                    std::to_string(blocks.size()) + " blocks from y " + std::to_string(minY) + ".");
    // The multiplication is done unsigned so that extreme chunk coordinates wrap instead of
    // overflowing a signed integer; chunk -2 gives block -32.
    Target target{&blocks, static_cast<int32_t>(static_cast<uint32_t>(cx) * 16u),
                  static_cast<int32_t>(static_cast<uint32_t>(cz) * 16u), minY, height};
    for (int64_t sz = cz - 8; sz <= int64_t{cz} + 8; ++sz)
        for (int64_t sx = cx - 8; sx <= int64_t{cx} + 8; ++sx)
            carve(target, static_cast<int32_t>(sx), static_cast<int32_t>(sz));
}

void NetherCarver::carve(Target& target, int32_t sx, int32_t sz) const {
    LegacyRandomSource random;
    setLargeFeatureSeed(random, seed, sx, sz);
    // About one source chunk in five has caves.
    if (random.nextFloat() > 0.2f) return;
    // Nested draws favour small counts: if the innermost gives 4, the middle one picks 0 to 4, and
    // if that gives 2, the count is 0 to 2. The largest possible count is 9.
    const int32_t count = random.nextInt(random.nextInt(random.nextInt(10) + 1) + 1);
    for (int32_t c = 0; c < count; ++c) {
        const double x = 16.0 * static_cast<double>(sx) + random.nextInt(16);
        const double y = random.nextInt(127);
        const double z = 16.0 * static_cast<double>(sz) + random.nextInt(16);
        int32_t tunnels = 1;
        if (random.nextInt(4) == 0) {
            // A room has a horizontal radius from 2.5 to about 8.5 and half that vertically, and
            // one to four tunnels leave from its centre height.
            const double r = 1.5 + static_cast<double>(random.nextFloat() * 6.0f + 1.0f);
            carveEllipsoid(target, x + 1.0, y, z, r, 0.5 * r);
            tunnels = 1 + random.nextInt(4);
        }
        for (int32_t t = 0; t < tunnels; ++t) {
            const float yaw = random.nextFloat() * kTurn;
            const float pitch = (random.nextFloat() - 0.5f) * 0.25f;
            // Two statements fix the order of the two draws, which a single expression would leave
            // to the compiler. The sum lies between 0 and 6.
            float thickness = random.nextFloat() * 4.0f;
            thickness += random.nextFloat() * 2.0f;
            const int32_t n = 112 - random.nextInt(28);
            // Each tunnel gets a seed of its own, so one that stops early for this target does not
            // shift the draws of the tunnels after it.
            const int64_t tunnelSeed = random.nextLong();
            carveTunnel(target, tunnelSeed, x, y, z, thickness, yaw, pitch, 0, n, 5.0);
        }
    }
}

void NetherCarver::carveTunnel(Target& target, int64_t tunnelSeed, double x, double y, double z, float thickness,
                               float yaw, float pitch, int32_t start, int32_t n, double yScale) const {
    LegacyRandomSource random(tunnelSeed);
    // The split step lies in the middle half of the walk: for n = 100 it is 25 to 74. The test for
    // n >= 2 avoids asking for a number below 0.
    const int32_t split = (n >= 2 ? random.nextInt(n / 2) : 0) + n / 4;
    const float keep = random.nextInt(6) == 0 ? 0.92f : 0.7f;
    float pitchSpeed = 0.0f, yawSpeed = 0.0f;
    for (int32_t i = start; i < n; ++i) {
        // The three offsets form a step of length 1 along yaw and pitch, taken before the
        // direction changes.
        const float c = std::cos(pitch);
        x += static_cast<double>(std::cos(yaw) * c);
        y += static_cast<double>(std::sin(pitch));
        z += static_cast<double>(std::sin(yaw) * c);
        pitch = pitch * keep + pitchSpeed * 0.1f;
        yaw += yawSpeed * 0.1f;
        pitchSpeed = pitchSpeed * 0.9f + random.turnDelta(2.0f);
        yawSpeed = yawSpeed * 0.75f + random.turnDelta(4.0f);
        // The tunnel ends here and two branches carry on from step i, a quarter turn to either
        // side. Their thickness is at most 1, so they fail this test and never split again.
        if (i == split && thickness > 1.0f) {
            for (int b = 0; b < 2; ++b) {
                const int64_t branchSeed = random.nextLong();
                const float branchThickness = random.nextFloat() * 0.5f + 0.5f;
                carveTunnel(target, branchSeed, x, y, z, branchThickness, b == 0 ? yaw - kQuarterTurn : yaw + kQuarterTurn,
                            pitch / 3.0f, i, n, 1.0);
            }
            return;
        }
        if (random.nextInt(4) != 0) {
            // Gives up the rest of this tunnel or branch only; the caller goes on with the next
            // one.
            if (!canReach(target.minX, target.minZ, x, z, i, n, thickness)) return;
            const double h = 1.5 + static_cast<double>(stepSine(i, n) * thickness);
            carveEllipsoid(target, x, y, z, h, yScale * h);
        }
    }
}

void NetherCarver::carveEllipsoid(Target& target, double x, double y, double z, double hr, double vr) const {
    CarveBox box;
    if (!carveBox(target.minX, target.minZ, x, y, z, hr, vr, target.minY, target.minY + target.height - 1, box)) return;
    const int64_t minX = target.minX, minZ = target.minZ;
    for (int64_t lx = box.x0; lx <= box.x1; ++lx) {
        const double dx = (static_cast<double>(minX + lx) + 0.5 - x) / hr;
        for (int64_t lz = box.z0; lz <= box.z1; ++lz) {
            const double dz = (static_cast<double>(minZ + lz) + 0.5 - z) / hr;
            const double flat = dx * dx + dz * dz;
            // Skips columns outside the ellipse; the negated form also rejects a NaN.
            if (!(flat < 1.0)) continue;
            for (int64_t by = box.yHigh; by > box.yLow; --by) {
                const double dy = (static_cast<double>(by) - 0.5 - y) / vr;
                // The cut at -0.7 leaves a flat floor. With y = 50 and vr = 10, height 44 gives
                // -0.65 and is carved, while 43 gives -0.75 and stays.
                if (dy <= -0.7 || flat + dy * dy >= 1.0) continue;
                Block& block = target.at(lx, by, lz);
                const size_t type = registry.stateInfo(block).block;
                if (type >= carvable.size() || !carvable[type]) continue;
                block = by < 32 ? lava : Block{0};
            }
        }
    }
}

ColumnHook NetherCarver::columnHook(std::shared_ptr<const NetherCarver> carver, int32_t minY) {
    // The captured pointer keeps the carver alive as long as the hook, but not the registry it
    // refers to.
    return [carver = std::move(carver), minY](std::vector<Block>& blocks, int32_t cx, int32_t cz) {
        carver->carve(blocks, cx, cz, minY);
    };
}

}  // namespace drovik::worldgen
