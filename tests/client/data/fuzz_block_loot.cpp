// One loot table and one predicate: the bytes up to the first NUL are the table of the block
// "stone", the rest the predicate "p"; the table is rolled with a fixed seed over the built-in
// blocks and items, with and without a tool.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/block_loot.h"
#include "client/data/item_registry.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    static const std::shared_ptr<BlockRegistry> blocks = makeBuiltInBlockRegistry();
    static const std::shared_ptr<ItemRegistry> items = makeBuiltInItemRegistry(blocks.get());
    static const fs::path base = [] {
        const fs::path p = fs::temp_directory_path() / ("drovik-fuzz-loot-" + std::to_string(::getpid()));
        fs::create_directories(p / "data" / "zuriredev" / "loot_table" / "blocks");
        fs::create_directories(p / "data" / "zuriredev" / "predicate");
        return p;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    auto write = [](const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    };
    write(base / "data" / "zuriredev" / "loot_table" / "blocks" / "stone.json", bytes.substr(0, split));
    write(base / "data" / "zuriredev" / "predicate" / "p.json", split == std::string::npos ? "" : bytes.substr(split + 1));

    const auto stone = blocks->defaultState("stone");
    if (!stone) return 0;
    BlockLoot loot(base, blocks.get(), items.get());
    for (const ItemStack& tool : {ItemStack(), ItemStack(*items->findItem("diamond_pickaxe"), 1)}) {
        std::mt19937 random(12345);
        for (const ItemStack& drop : loot.rollDrops(*stone, tool, random))
            if (drop.count <= 0 || drop.id == 0 || drop.id >= items->items.size()) __builtin_trap();
    }
    return 0;
}
