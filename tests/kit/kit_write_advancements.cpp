// The advancement folder: every category, a nested subfolder, a file without a display, an
// unknown parent, a hidden advancement, requirements of every shape, and item-tag chains through
// the "item" folder and the older "items" one; the large mode adds about 1,000 advancements.
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// The icon is given without its namespace, which is added here, while the background is written as
// passed and needs its own. Optional keys are left out rather than written as false or null, so
// display("stick") gives just an icon and a title.
ojson display(const std::string& icon, bool hidden = false, const char* frame = nullptr, const char* background = nullptr) {
    ojson d{{"icon", {{"id", "zuriredev:" + icon}}}, {"title", {{"translate", "unused"}}}};
    if (hidden) d["hidden"] = true;
    if (frame) d["frame"] = frame;
    if (background) d["background"] = background;
    return d;
}

// A criterion with exactly one item predicate. The argument goes in unchanged, so it may be an id,
// a "#tag" string or an array: holding("zuriredev:apple") gives the conditions {"items":
// [{"items": "zuriredev:apple"}]}.
ojson holding(const ojson& items) { return {{"trigger", "zuriredev:inventory_changed"}, {"conditions", {{"items", {{{"items", items}}}}}}}; }

}  // namespace

// The item tags belong to the same switch: when "advancements" is not wanted, they are not written
// either.
void writeAdvancementFiles(const KitWrite& w) {
    if (!w.want("advancements")) return;
    const fs::path root = w.folder / "data" / "zuriredev";
    const fs::path dir = root / "advancement";
    // Slashes in the id become subfolders, so "story/a/z" is written to
    // advancement/story/a/z.json.
    auto put = [&](const std::string& id, const ojson& file) { writeTextFile(dir / (id + ".json"), file.dump()); };
    const ojson tick{{"trigger", "zuriredev:tick"}};
    put("story/root", {{"display", display("grass_block", false, nullptr, "zuriredev:gui/advancements/backgrounds/stone")},
                       {"criteria", {{"crafting_table", holding("zuriredev:crafting_table")}}}});
    // The parent has its namespace here and the tag sits in a one-element array; other files below
    // give the parent without a namespace and the items as a bare string, so both spellings occur.
    put("story/mine_stone", {{"parent", "zuriredev:story/root"}, {"display", display("wooden_pickaxe")},
                             {"criteria", {{"get_stone", holding(ojson::array({"#zuriredev:tools/pickaxes"}))}}}});
    put("story/a/z", {{"parent", "story/root"}, {"display", display("stone", false, "goal")},
                      {"criteria", {{"tick", tick}}}});
    put("story/b", {{"parent", "story/mine_stone"}, {"display", display("stick")}, {"criteria", {{"tick", tick}}}});
    put("story/no_display", {{"criteria", {{"tick", tick}}}});
    // No file here defines the parent or the tag no_such_tag. The requirements name only "deep",
    // so the criterion "missing" exists without being part of any group.
    put("story/orphan", {{"parent", "zuriredev:story/nowhere"}, {"display", display("apple")},
                         {"criteria", {{"deep", holding("#zuriredev:chain_1")}, {"missing", holding("#zuriredev:no_such_tag")}}},
                         {"requirements", ojson::array({ojson::array({"deep"})})}});
    // A file without the .json ending among the advancements, for readers that walk the folder.
    writeTextFile(dir / "story" / "notes.txt", "not an advancement");
    put("nether/root", {{"display", display("red_nether_bricks")},
                        {"criteria", {{"entered_nether", {{"trigger", "zuriredev:changed_dimension"},
                                                          {"conditions", {{"to", "zuriredev:the_nether"}}}}}}}});
    // One criterion with two item predicates (both must be held at once), and a dimension change
    // without a destination.
    put("nether/both_items",
        {{"parent", "nether/root"},
         {"display", display("stick")},
         {"criteria", {{"both", {{"trigger", "zuriredev:inventory_changed"},
                                 {"conditions", {{"items", ojson::array({{{"items", "zuriredev:crafting_table"}},
                                                                          {{"items", "zuriredev:stick"}}})}}}}}}}});
    put("nether/anywhere", {{"parent", "nether/root"},
                            {"display", display("stone")},
                            {"criteria", {{"moved", {{"trigger", "zuriredev:changed_dimension"}}}}}});
    // The criteria key is present but holds an empty object, unlike a file that lacks the key.
    put("end/root", {{"display", display("end_stone")}, {"criteria", ojson::object()}});
    put("adventure/kill_a_mob", {{"display", display("iron_sword")},
                                 {"criteria", {{"killed", {{"trigger", "zuriredev:player_killed_entity"}}}}}});
    put("adventure/secret", {{"parent", "adventure/kill_a_mob"}, {"display", display("diamond", true)},
                             {"criteria", {{"tick", tick}}}});
    // Two requirement groups: "a" and "b" share the first, "c" stands alone in the second and
    // depends on the tag that lists itself.
    put("husbandry/root", {{"display", display("apple")},
                           {"criteria", {{"a", holding("zuriredev:apple")}, {"b", holding("zuriredev:bread")},
                                         {"c", holding("#zuriredev:self_listing")}}},
                           {"requirements", ojson::array({ojson::array({"a", "b"}), ojson::array({"c"})})}});
    // The requirements hold one group with nothing in it, which differs from an empty list of
    // groups; the criterion "tick" is therefore named by no group.
    put("husbandry/empty_group", {{"parent", "husbandry/root"}, {"display", display("apple")},
                                  {"criteria", {{"tick", tick}}}, {"requirements", ojson::array({ojson::array()})}});
    put("other/ignored", {{"display", display("stone")}, {"criteria", {{"tick", tick}}}});

    // chain_1 .. chain_8, each naming item link_N and the next tag; the even ones only in "items".
    for (int n = 1; n <= 8; ++n) {
        const fs::path folder = root / "tags" / (n % 2 ? "item" : "items");
        ojson values = ojson::array({"zuriredev:link_" + std::to_string(n)});
        // The next tag is written as an object with an id, while the item before it is a plain
        // string. chain_8 points to chain_9, which is not written, so a full walk yields link_1 to
        // link_8 and then meets a missing tag.
        values.push_back({{"id", "#zuriredev:chain_" + std::to_string(n + 1)}});
        writeTextFile(folder / ("chain_" + std::to_string(n) + ".json"), ojson{{"values", values}}.dump());
    }
    ojson self = ojson::array({"zuriredev:coal"});
    // One real item and 100 references to the tag itself: expanding it without remembering visited
    // tags would never end, and with that memory it comes down to coal.
    for (int i = 0; i < 100; ++i) self.push_back("#zuriredev:self_listing");
    writeTextFile(root / "tags" / "item" / "self_listing.json", ojson{{"values", self}}.dump());

    if (w.options.large)
        for (int n = 0; n < 1000; ++n) {
            const std::string id = "husbandry/large/entry_" + std::to_string(n);
            ojson file{{"display", display("apple")}, {"criteria", {{"hold", holding("#zuriredev:chain_1")}, {"tick", tick}}}};
            // Groups of ten: entry_237 gets entry_230 as its parent, and entry_230 gets none. The
            // 1,000 entries thus form 100 roots with nine children each.
            if (n % 10) file["parent"] = "husbandry/large/entry_" + std::to_string(n - n % 10);
            put(id, file);
        }
}

}  // namespace drovik::kit::detail

namespace drovik::kit {

// The keys follow the advancement ids with only the first slash turned into a dot, so story/a/z
// becomes "advancements.story.a/z.title". Advancements not in the list, such as story/orphan, have
// no title text here.
std::string kitEnglishTexts() {
    nlohmann::ordered_json texts = nlohmann::ordered_json::object();
    for (const char* key : {"story.root", "story.mine_stone", "story.a/z", "story.b", "nether.root", "nether.both_items",
                            "nether.anywhere", "adventure.secret", "husbandry.root"})
        texts[std::string("advancements.") + key + ".title"] = std::string("Title of ") + key;
    // A title key with a single part between prefix and suffix, matching no advancement written
    // above.
    texts["advancements.lonely.title"] = "Lonely";
    texts["chat.type.advancement.task"] = "%s has made the advancement %s";
    return texts.dump(2) + "\n";
}

}  // namespace drovik::kit
