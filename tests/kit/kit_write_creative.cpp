// creative-inventory.json: a category tab, a hotbar, a search tab with lines and tags, the
// survival inventory tab, an item the registry lacks in the middle of a list, and stacks with
// components; the large mode fills the search tab with about 2,000 entries over the filler items.
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

using ojson = nlohmann::ordered_json;

namespace {

std::string stackText(const std::string& item, int count = 1, const std::string& components = "") {
    std::string text = "{\"id\":\"zuriredev:" + item + "\"";
    if (count != 1) text += ",\"count\":" + std::to_string(count);
    if (!components.empty()) text += ",\"components\":" + components;
    return text + "}";
}

}  // namespace

void writeCreativeFiles(const KitWrite& w) {
    if (!w.want("creative-inventory.json")) return;
    const std::string named = R"({"zuriredev:custom_name":"Lucky"})";
    ojson building{{"id", "zuriredev:building_blocks"}, {"type", "CATEGORY"}, {"row", "TOP"}, {"column", 0},
                   {"title", "Building Blocks"}, {"icon", stackText("stone")}};
    building["items"] = {stackText("stone"), stackText("no_such_item"), stackText("dirt"), stackText("oak_log"),
                         stackText("apple", 1, named)};
    ojson combat{{"id", "zuriredev:combat"}, {"row", "TOP"}, {"column", 4}, {"title", "Combat"},
                 {"icon", stackText("iron_sword")}, {"items", {stackText("iron_sword"), stackText("shield")}}};
    ojson hotbar{{"id", "zuriredev:hotbar"}, {"type", "HOTBAR"}, {"row", "TOP"}, {"column", 5}, {"title", "Saved Hotbars"},
                 {"items", {stackText("apple", 1, named)}}};
    ojson search{{"id", "zuriredev:search"}, {"type", "SEARCH"}, {"row", "TOP"}, {"column", 6}, {"title", "Search Items"},
                 {"icon", stackText("stick")}};
    ojson items = ojson::array(), lines = ojson::array(), tags = ojson::array();
    auto add = [&](const std::string& text, ojson itemLines, ojson itemTags) {
        items.push_back(text);
        lines.push_back(std::move(itemLines));
        tags.push_back(std::move(itemTags));
    };
    add(stackText("stone"), {"Stone", "Building Blocks"}, {"zuriredev:stone_ores"});
    add(stackText("no_such_item"), {"Nothing"}, {"zuriredev:nothing"});
    add(stackText("oak_log"), {"Oak Log"}, {"zuriredev:logs", "zuriredev:Logs_That_Burn"});
    add(stackText("apple", 1, named), {"Lucky Apple", "Food"}, ojson::array());
    add(stackText("apple"), {"Apple"}, ojson::array());
    add(stackText("iron_sword"), {"Iron Sword", 7, "Combat"}, {"zuriredev:swords"});
    add(stackText("diamond_pickaxe"), {"Diamond Pickaxe"}, {"zuriredev:pickaxes"});
    if (w.options.large) {
        // Every filler item, then again with components, up to 2,000 entries.
        size_t n = 0;
        for (int pass = 0; pass < 2 && n < 2000; ++pass)
            for (const std::string& item : w.items) {
                if (item.rfind("filler_item_", 0) != 0) continue;
                const std::string number = std::to_string(n);
                add(stackText(item, 1, pass ? "{\"zuriredev:custom_name\":\"Filler " + number + "\"}" : std::string()),
                    {"Filler Item " + number, "Building Blocks"},
                    {"zuriredev:fillers", "zuriredev:filler_" + std::to_string(n % 50)});
                if (++n >= 2000) break;
            }
    }
    search["items"] = items;
    search["lines"] = lines;
    search["tags"] = tags;
    ojson inventory{{"id", "zuriredev:inventory"}, {"type", "INVENTORY"}, {"row", "BOTTOM"}, {"column", 6},
                    {"title", "Survival Inventory"}, {"icon", stackText("chest")}};
    ojson root{{"tabs", {building, combat, hotbar, search, inventory}}};
    writeTextFile(w.folder / "creative-inventory.json", root.dump(1));
}

}  // namespace drovik::kit::detail
