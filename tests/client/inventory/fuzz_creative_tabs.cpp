// One creative-inventory.json: the bytes are the file, loaded over the built-in items; the table
// is searched with a few queries and its variants asked for.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/item_registry.h"
#include "client/inventory/creative_tabs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    static const std::shared_ptr<ItemRegistry> items = makeBuiltInItemRegistry(nullptr);
    static const fs::path folder = [] {
        const fs::path p = fs::temp_directory_path() / ("drovik-fuzz-creative-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    {
        std::ofstream out(folder / "creative-inventory.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    const auto tabs = CreativeTabs::loadFromGameData(folder, *items, error);
    if (!tabs) return 0;
    for (const char* query : {"", "a", "#b c", "stone dirt"}) (void)tabs->search(query);
    for (const CreativeTab& tab : tabs->tabs)
        for (const CreativeTabEntry& e : tab.entries) (void)tabs->searchVariant(e.stack.id, e.stack.components);
    return 0;
}
