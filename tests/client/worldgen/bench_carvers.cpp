// Figures for the carvers: overworld chunks carved per second with a cold plan cache (every plan
// made) and a warm one (every plan a cache hit), planning alone, ore placement alone (the nine
// origin chunks of a chunk), and nether chunks carved per second (no plans: every walk repeated).
#include <cstdio>
#include <memory>
#include <vector>

#include "client/worldgen/biome_source.h"
#include "client/worldgen/nether_carver.h"
#include "client/worldgen/underground.h"
#include "tests/client/worldgen/carver_fixtures.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::worldgen;
using kit::best;

namespace {

// Results are stored here because a volatile write has to happen, which keeps the compiler from
// dropping the timed work that produced the value.
volatile size_t sink;

constexpr int kSide = 6;  // chunks per side of the carved square
constexpr int kChunks = kSide * kSide;

}  // namespace

int main() {
    const auto registry = fixtures::carverRegistry();
    const Block stone = fixtures::stateOf(*registry, "stone");
    const Block rack = fixtures::stateOf(*registry, "netherrack");
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"windswept_hills"}), 0, 20261215);
    const std::vector<Block> fresh = fixtures::overworldColumns(stone, 100);
    std::vector<Block> blocks;

    // The carving edits the block vector in place, so each chunk starts from a copy of the fresh
    // columns; without it a later chunk would meet the holes of an earlier one. The copy falls
    // inside the timed span, so both overworld figures include it.
    const auto carveSquare = [&](const Underground& underground) {
        size_t air = 0;
        for (int cz = 0; cz < kSide; ++cz)
            for (int cx = 0; cx < kSide; ++cx) {
                blocks = fresh;
                underground.carveChunk(blocks, cx, cz, *biomes);
                // The comparison adds 1 when the sampled block has state 0 and nothing otherwise,
                // so the total depends on every chunk of the square.
                air += blocks[overworldIndex(8, 40, 8)] == 0;
            }
        sink = air;
    };
    // Starts above any real time, so the first run always replaces it.
    double cold = 1e300;
    for (int run = 0; run < 3; ++run) {
        // A new object for each run begins with no plans cached; one object kept for all three
        // would turn the later runs into warm ones. It is built outside the timed lambda, and its
        // seed moves on by one each run.
        const Underground underground(*registry, 20261215 + run);
        cold = std::min(cold, kit::millis([&] { carveSquare(underground); }));
    }
    const Underground warm(*registry, 20261215);
    // This untimed pass fills the plan cache with what the same 36 chunks need, so even the first
    // timed pass below finds its plans made.
    carveSquare(warm);
    const double hot = best(3, [&] { carveSquare(warm); });
    // Times are in milliseconds for the whole square: 90 ms for 36 chunks would print 400 chunks/s
    // and 2.50 ms a chunk.
    std::printf("overworld carveChunk, cold plan cache: %8.1f chunks/s (%.2f ms a chunk)\n", kChunks * 1000.0 / cold,
                cold / kChunks);
    std::printf("overworld carveChunk, warm plan cache: %8.1f chunks/s (%.2f ms a chunk), %.1fx the cold rate\n",
                kChunks * 1000.0 / hot, hot / kChunks, cold / hot);

    const int planSide = 40;
    const double planning = best(3, [&] {
        size_t caves = 0;
        for (int sz = 0; sz < planSide; ++sz)
            for (int sx = 0; sx < planSide; ++sx) caves += warm.makePlan(sx, sz)->caves.size();
        sink = caves;
    });
    std::printf("makePlan:                              %8.0f plans/s\n", planSide * planSide * 1000.0 / planning);

    const double ores = best(3, [&] {
        for (int cz = 0; cz < kSide; ++cz)
            for (int cx = 0; cx < kSide; ++cx) {
                // Ores go into uncarved columns here, so the figure has no carving in it, though
                // it does include this copy.
                blocks = fresh;
                Underground::Context ctx;
                ctx.blocks = &blocks;
                ctx.minX = cx * 16;
                ctx.minZ = cz * 16;
                // The context stays on the target chunk while the origin moves over it and its
                // eight neighbours. For chunk 0 the origins run from -1 to 1, so negative chunk
                // coordinates are passed too.
                for (int oz = cz - 1; oz <= cz + 1; ++oz)
                    for (int ox = cx - 1; ox <= cx + 1; ++ox) warm.placeOres(ctx, ox, oz, *biomes);
            }
        sink = blocks[overworldIndex(3, 20, 3)];
    });
    std::printf("ore placement (nine origins a chunk):  %8.1f chunks/s (%.2f ms a chunk)\n", kChunks * 1000.0 / ores,
                ores / kChunks);

    const NetherCarver nether(*registry, 20261215);
    const std::vector<Block> netherFresh(kNetherChunkBlocks, rack);
    std::vector<Block> netherBlocks;
    const double netherTime = best(3, [&] {
        for (int cz = 0; cz < kSide; ++cz)
            for (int cx = 0; cx < kSide; ++cx) {
                // Put back to solid netherrack before each carve, for the same reason as the
                // overworld columns.
                netherBlocks = netherFresh;
                nether.carve(netherBlocks, cx, cz);
            }
        sink = netherBlocks[netherIndex(8, 40, 8)];
    });
    std::printf("nether carve:                          %8.1f chunks/s (%.2f ms a chunk)\n", kChunks * 1000.0 / netherTime,
                netherTime / kChunks);
    return 0;
}
