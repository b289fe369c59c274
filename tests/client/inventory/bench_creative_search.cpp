// Microseconds per keystroke of the creative search over the kit's large search tab (about 2,000
// entries): every prefix of a few queries, text and tag ones, searched anew as the screen does.
#include <cstdio>
#include <string>

#include "client/data/item_registry.h"
#include "client/inventory/creative_tabs.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;
using namespace drovik;

int main() {
    const fs::path root = kit::freshFolder("bench-creative");
    kit::KitOptions options;
    options.large = true;
    kit::writeDataFolder(root / "data", options);
    std::string error;
    auto items = ItemRegistry::loadFromGameData(root / "data", root / "cache", nullptr, error);
    const auto tabs = items ? CreativeTabs::loadFromGameData(root / "data", *items, error) : nullptr;
    if (!tabs) {
        std::printf("load failed: %s\n", error.c_str());
        return 1;
    }
    const CreativeTab* search = tabs->find("zuriredev:search");
    std::printf("search tab: %zu entries\n", search ? search->entries.size() : size_t{0});
    for (const char* query : {"filler item 1234", "building item", "#filler_4", "zzz no match"}) {
        const std::string text(query);
        size_t found = 0;
        const double ms = kit::best(5, [&] {
            for (size_t n = 1; n <= text.size(); ++n) found = tabs->search(text.substr(0, n)).size();
        });
        std::printf("\"%s\": %.1f us per keystroke, %zu found at the end\n", query, ms * 1000.0 / double(text.size()), found);
    }
    return 0;
}
