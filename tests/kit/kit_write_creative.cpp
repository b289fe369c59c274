// creative-inventory.json: a category tab, a hotbar, a search tab with lines and tags, the
// survival inventory tab, an item the registry lacks in the middle of a list, and stacks with
// components; the large mode fills the search tab with about 2,000 entries over the filler items.
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

using ojson = nlohmann::ordered_json;

namespace {

// Makes the stack as text, because the tabs store stacks as JSON strings and not as nested
// objects. The count is left out when it is 1, and the components are pasted in unescaped, so they
// must already be valid JSON. stackText("dirt", 3) gives {"id":"zuriredev:dirt","count":3}.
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
    // The unknown item sits between valid ones, so a reader that drops it must still keep dirt and
    // the entries after it.
    building["items"] = {stackText("stone"), stackText("no_such_item"), stackText("dirt"), stackText("oak_log"),
                         stackText("apple", 1, named)};
    // The one tab here without a "type" key.
    ojson combat{{"id", "zuriredev:combat"}, {"row", "TOP"}, {"column", 4}, {"title", "Combat"},
                 {"icon", stackText("iron_sword")}, {"items", {stackText("iron_sword"), stackText("shield")}}};
    // This tab has items but no icon.
    ojson hotbar{{"id", "zuriredev:hotbar"}, {"type", "HOTBAR"}, {"row", "TOP"}, {"column", 5}, {"title", "Saved Hotbars"},
                 {"items", {stackText("apple", 1, named)}}};
    ojson search{{"id", "zuriredev:search"}, {"type", "SEARCH"}, {"row", "TOP"}, {"column", 6}, {"title", "Search Items"},
                 {"icon", stackText("stick")}};
    ojson items = ojson::array(), lines = ojson::array(), tags = ojson::array();
    // Keeps the three arrays in step: entry i of lines and of tags belongs to stack i. Adding to
    // one of them alone would shift the texts of the stacks that follow.
    auto add = [&](const std::string& text, ojson itemLines, ojson itemTags) {
        items.push_back(text);
        lines.push_back(std::move(itemLines));
        tags.push_back(std::move(itemTags));
    };
    add(stackText("stone"), {"Stone", "Building Blocks"}, {"zuriredev:stone_ores"});
    add(stackText("no_such_item"), {"Nothing"}, {"zuriredev:nothing"});
    // The second tag contains capital letters, unlike the other tags in this tab.
    add(stackText("oak_log"), {"Oak Log"}, {"zuriredev:logs", "zuriredev:Logs_That_Burn"});
    add(stackText("apple", 1, named), {"Lucky Apple", "Food"}, ojson::array());
    add(stackText("apple"), {"Apple"}, ojson::array());
    // A number stands between the text lines, so the list is not made of strings alone.
    add(stackText("iron_sword"), {"Iron Sword", 7, "Combat"}, {"zuriredev:swords"});
    add(stackText("diamond_pickaxe"), {"Diamond Pickaxe"}, {"zuriredev:pickaxes"});
    if (w.options.large) {
        // Every filler item, then again with components, up to 2,000 entries.
        size_t n = 0;
        // n runs on through both passes and numbers entries, not items. With 1,200 filler items
        // the first pass makes entries 0 to 1199 and the second 1200 to 1999; the break leaves
        // only the inner loop, and the test of n here ends the outer one. With fewer than 1,000
        // filler items the total is twice their number.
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
    // The tabs are copied into root at this point, so search must have its three arrays by now;
    // later changes to a tab would not reach the file.
    ojson root{{"tabs", {building, combat, hotbar, search, inventory}}};
    writeTextFile(w.folder / "creative-inventory.json", root.dump(1));
}

}  // namespace drovik::kit::detail

namespace drovik::kit {

// Returns the table as text instead of writing it. The tabs are cut from the item list by
// position, so a change in the order of kitItemNames changes their contents. The highest starting
// position is 11, so the list needs at least 12 names.
std::string kitCreativeScreenTable(const KitOptions& options) {
    using detail::ojson;
    const std::vector<std::string> names = kitItemNames(options);
    const auto stack = [](const std::string& item) { return "{\"id\":\"zuriredev:" + item + "\"}"; };
    // Takes up to count names from position first, with the first one as the icon too. A start
    // past the end throws through at(), while a range that runs over the end is just cut short.
    const auto category = [&](const char* id, const char* title, bool top, int column, size_t first, size_t count) {
        ojson tab{{"id", id}, {"type", "CATEGORY"}, {"row", top ? "TOP" : "BOTTOM"}, {"column", column}, {"title", title}};
        tab["icon"] = stack(names.at(first));
        tab["items"] = ojson::array();
        for (size_t i = first; i < first + count && i < names.size(); ++i) tab["items"].push_back(stack(names[i]));
        return tab;
    };
    ojson building = category("zuriredev:building_blocks", "Building Blocks", true, 0, 1, 8);
    ojson hotbar{{"id", "zuriredev:hotbar"}, {"type", "HOTBAR"}, {"row", "TOP"}, {"column", 5}, {"title", "Saved Hotbars"}};
    ojson search{{"id", "zuriredev:search"}, {"type", "SEARCH"}, {"row", "TOP"}, {"column", 6}, {"title", "Search Items"},
                 {"icon", stack(names.at(1))}};
    ojson items = ojson::array(), lines = ojson::array(), tags = ojson::array();
    // Starts at 1 like the first category, so names[0] appears in no tab as a listed item. Groups
    // repeat every five positions: names[7] gets "group 2".
    for (size_t i = 1; i < names.size(); ++i) {
        const std::string group = std::to_string(i % 5);
        items.push_back(stack(names[i]));
        // lines is an array, so the two strings go in as one nested array. On a JSON object the
        // same call would add a key and its value.
        lines.push_back({names[i] + " item", "group " + group});
        // The braces make an array with one element, which the push_back on the next line needs; a
        // plain JSON string would make it throw.
        ojson itemTags{"zuriredev:group_" + group};
        if (names[i].find("wool") != std::string::npos) itemTags.push_back("zuriredev:wool");
        tags.push_back(std::move(itemTags));
    }
    search["items"] = items;
    search["lines"] = lines;
    search["tags"] = tags;
    ojson inventory{{"id", "zuriredev:inventory"}, {"type", "INVENTORY"}, {"row", "BOTTOM"}, {"column", 6},
                    {"title", "Survival Inventory"}, {"icon", stack("chest")}};
    // Holds positions 9 and 10, right after the eight of the first category. It is the only tab
    // with a "visible" key.
    ojson hidden = category("zuriredev:hidden", "Hidden", true, 1, 9, 2);
    hidden["visible"] = false;
    // Positions 11 and 12, in the bottom row at column 7, the highest column number used here.
    ojson far = category("zuriredev:far", "Far Tab", false, 7, 11, 2);
    const ojson root{{"tabs", {building, hotbar, search, inventory, hidden, far}}};
    return root.dump(1);
}

}  // namespace drovik::kit
