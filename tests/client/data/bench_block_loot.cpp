// Block loot rolls per second on the kit's cached tables (files opened counted: one per name),
// and block tag lookups per second with the memory of the tag tables.
#include <cstdio>
#include <filesystem>

#include "client/data/block_loot.h"
#include "client/data/block_tags.h"
#include "client/data/item_registry.h"
#include "tests/kit/bench_open_count.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;
using namespace drovik;

int main() {
    const fs::path data = kit::freshFolder("bench-loot");
    kit::writeDataFolder(data);
    std::string error;
    auto blocks = BlockRegistry::loadFromGameData(data, data / "cache", error);
    // Items are loaded only if the blocks were, so testing items below covers both steps, and
    // error still holds the message of the one that failed.
    auto items = blocks ? ItemRegistry::loadFromGameData(data, data / "cache", blocks.get(), error) : nullptr;
    if (!items) {
        std::printf("load failed: %s\n", error.c_str());
        return 1;
    }

    BlockLoot loot(data, blocks.get(), items.get());
    const ItemStack pickaxe(*items->findItem("diamond_pickaxe"), 1);
    struct Table {
        const char* state;
        const ItemStack* tool;
    };
    // A default stack stands for the empty hand, so stone is rolled both with and without the
    // tool.
    const ItemStack hand;
    const Table tables[] = {{"stone", &pickaxe}, {"stone", &hand}, {"wheat[age=7]", &hand}, {"oak_leaves", &hand},
                            {"dirt", &pickaxe}, {"gravel", &hand}};
    std::mt19937 random(1);
    for (const Table& t : tables) {
        const Block state = *blocks->parseState(t.state);
        // openCount is a running total, so a difference around the call gives the files this roll
        // opened. Stone comes twice in the list, and its second row finds the table already
        // loaded.
        const long before = kit::openCount;
        loot.rollDrops(state, *t.tool, random);
        const long firstOpens = kit::openCount - before;
        const int n = 200000;
        // Summing the drops uses the result of each roll, so the loop can't be discarded as having
        // no effect. A sum of zero is reported below.
        size_t dropped = 0;
        const long cachedBefore = kit::openCount;
        const double ms = kit::best(3, [&] {
            for (int i = 0; i < n; ++i) dropped += loot.rollDrops(state, *t.tool, random).size();
        });
        std::printf("roll %-14s %9.0f rolls/s (goal 200,000); files opened: %ld on the first roll, %ld after\n", t.state,
                    n / (ms / 1e3), firstOpens, kit::openCount - cachedBefore);
        if (!dropped) std::printf("  (dropped nothing)\n");
    }

    // T tags over B blocks, asked in every spelling.
    BlockTags tags(data / "data" / "zuriredev" / "tags" / "block", blocks.get());
    // The spellings differ on purpose: with and without "#", with and without the namespace,
    // nested, and cyclic.
    const char* names[] = {"#zuriredev:logs", "#mineable/pickaxe", "dirt", "zuriredev:mixed_logs", "#deep/nested", "#cycle_a"};
    for (const char* name : names) tags.contains(name, 0);  // built before timing
    const int blockCount = static_cast<int>(blocks->blocks.size());
    const long long n = 20000000;
    long long hits = 0;
    const double ms = kit::best(3, [&] {
        // The remainders cycle through names and block ids together, so successive lookups hit
        // different tables and rows.
        for (long long i = 0; i < n; ++i) hits += tags.contains(names[i % 6], static_cast<int>(i % blockCount));
    });
    // Must equal the length of names, as must the 6 in the loop above. The memory figure is worked
    // out from it at one byte per block and tag, not measured: 6 tags over 1,000 blocks would be
    // 6,000 bytes.
    const size_t tableCount = 6;
    std::printf("contains %.1f million lookups/s (goal 50), %lld hits; memory: %zu tags x %d blocks = %zu bytes of tables\n",
                n / (ms / 1e3) / 1e6, hits, tableCount, blockCount, tableCount * static_cast<size_t>(blockCount));
    fs::remove_all(data);
    return 0;
}
