// The recipe folder: a small set of every recipe type (and files the loader passes over), or in
// the large mode about 1,500 recipes over the filler items.
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

// Leaves the count out when it is 1, so results appear both bare and counted: "torch" with 4 gives
// an id and a count of 4, "iron_ingot" gives the id alone.
ojson result(const std::string& item, int count = 1) {
    ojson r{{"id", "zuriredev:" + item}};
    if (count != 1) r["count"] = count;
    return r;
}

// The JSON type is ordered, so members come out in the order they are assigned here. A null group
// leaves the member out altogether. Pattern and key are not compared, so the caller has to supply
// a key entry for each letter it uses; a space is an empty cell and needs none.
ojson shaped(const std::vector<std::string>& pattern, const ojson& key, const ojson& res, const char* group = nullptr) {
    ojson r{{"type", "zuriredev:crafting_shaped"}, {"category", "misc"}};
    if (group) r["group"] = group;
    r["pattern"] = pattern;
    r["key"] = key;
    r["result"] = res;
    return r;
}

// Expects the ingredients as a ready JSON array, one entry per item used, so an item needed twice
// has to be listed twice.
ojson shapeless(const ojson& ingredients, const ojson& res, const char* group = nullptr) {
    ojson r{{"type", "zuriredev:crafting_shapeless"}, {"category", "misc"}};
    if (group) r["group"] = group;
    r["ingredients"] = ingredients;
    r["result"] = res;
    return r;
}

// The ingredient is stored as given, so a caller may pass a plain name or an array of names. A
// time of 0 means "write no cookingtime", not a time of zero.
ojson cooking(const char* type, const ojson& ingredient, const ojson& res, double experience, int time) {
    ojson r{{"type", std::string("zuriredev:") + type}, {"category", "misc"}, {"ingredient", ingredient},
            {"result", res}, {"experience", experience}};
    if (time) r["cookingtime"] = time;
    return r;
}

void writeSmallSet(const fs::path& dir, bool cookingOnly) {
    auto put = [&](const std::string& name, const ojson& recipe) { writeTextFile(dir / (name + ".json"), recipe.dump()); };
    // Cooking: every type; the stone recipe gives no cooking time (200 ticks).
    put("iron_ingot_from_smelting_iron_ore",
        cooking("smelting", "zuriredev:iron_ore", result("iron_ingot"), 0.7, 200));
    // The same ingot as above, but with its ingredient as an array of one name instead of a bare
    // string, so a reader has to accept both forms.
    put("iron_ingot_from_blasting_iron_ore",
        cooking("blasting", ojson::array({"zuriredev:iron_ore"}), result("iron_ingot"), 0.7, 100));
    // The ingredient has no namespace here, so a reader must fill in the default one before
    // comparing it with item names.
    put("stone", cooking("smelting", "cobblestone", result("stone"), 0.1, 0));
    put("bread_from_smoking", cooking("smoking", "zuriredev:porkchop", result("bread"), 0.35, 100));
    // Stops after the four cooking recipes, so this mode leaves a folder without a crafting recipe
    // and without the files that are to be passed over.
    if (cookingOnly) return;

    // A capitalised name sorts before every lower-case one.
    put("Torch", shaped({"C", "S"}, {{"C", "zuriredev:coal"}, {"S", "zuriredev:stick"}}, result("torch", 4)));
    // A "#" tag ingredient.
    put("oak_planks", shapeless(ojson::array({"#zuriredev:logs"}), result("oak_planks", 4), "planks"));
    // The "#" in the pattern and as the key's name is just a letter; the "#" that begins the value
    // is what marks a tag.
    put("stick", shaped({"#", "#"}, {{"#", "#zuriredev:planks"}}, result("stick", 4), "sticks"));
    // 2 x 2 and 3 x 3.
    put("crafting_table", shaped({"##", "##"}, {{"#", "zuriredev:oak_planks"}}, result("crafting_table")));
    // The space in the middle row is an empty centre cell, so this takes eight planks, not nine.
    put("chest", shaped({"###", "# #", "###"}, {{"#", "#zuriredev:planks"}}, result("chest")));
    put("furnace", shaped({"###", "# #", "###"}, {{"#", "zuriredev:cobblestone"}}, result("furnace")));
    put("wooden_pickaxe", shaped({"XXX", " # ", " # "}, {{"X", "#zuriredev:planks"}, {"#", "zuriredev:stick"}},
                                 result("wooden_pickaxe")));
    put("bucket", shaped({"I I", " I "}, {{"I", "zuriredev:iron_ingot"}}, result("bucket")));
    // Not symmetric: matches as written and mirrored.
    put("flint_and_steel", shaped({"I ", " F"}, {{"I", "zuriredev:iron_ingot"}, {"F", "zuriredev:coal"}},
                                  result("flint_and_steel")));
    // The nugget is listed twice because two are needed; a reader that folded the list into a set
    // would ask for one.
    put("golden_apple", shapeless(ojson::array({"zuriredev:apple", "zuriredev:gold_nugget", "zuriredev:gold_nugget"}),
                                  result("golden_apple")));
    // Keeps the helmet's name and components.
    put("iron_helmet_to_chestplate", ojson{{"type", "zuriredev:crafting_transmute"},
                                           {"input", "zuriredev:iron_helmet"},
                                           {"material", "zuriredev:iron_ingot"},
                                           {"result", result("iron_chestplate", 4)}});
    // Passed over: other types, another namespace, no JSON, other extensions, a subfolder.
    put("shield_decoration", ojson{{"type", "zuriredev:crafting_special_shielddecoration"}});
    put("iron_sword_smithing", ojson{{"type", "zuriredev:smithing_transform"},
                                     {"base", "zuriredev:iron_sword"}, {"result", result("diamond")}});
    // Built as a complete shaped recipe and then given a foreign type, so the namespace is the one
    // reason to pass it over. The passed-over recipes that have a result all name diamond, which
    // no other recipe of this set makes, so a diamond among the loaded results shows that one
    // slipped in.
    ojson otherNamespace = shaped({"#"}, {{"#", "zuriredev:dirt"}}, result("diamond"));
    otherNamespace["type"] = "mod:crafting_shaped";
    put("other_namespace", otherNamespace);
    // Written as raw text because put dumps a JSON value and so could not produce a file that
    // breaks off after a comma.
    writeTextFile(dir / "broken.json", "{\"type\": \"zuriredev:crafting_shapeless\", ");
    writeTextFile(dir / "diamond.JSON", shapeless(ojson::array({"zuriredev:dirt"}), result("diamond")).dump());
    writeTextFile(dir / "notes.txt", "recipes\n");
    writeTextFile(dir / "nested" / "diamond.json", shapeless(ojson::array({"zuriredev:dirt"}), result("diamond")).dump());
}

// About 1,500 recipes: shaped ones of every size, shapeless, transmute and cooking ones, over the
// filler items (a few naming tags).
void writeLargeSet(const fs::path& dir, const std::vector<std::string>& items) {
    std::vector<std::string> fillers;
    for (const std::string& item : items)
        if (item.rfind("filler_item_", 0) == 0) fillers.push_back(item);
    // With too few fillers nothing is written and no error is raised. The check also keeps the
    // remainders below from dividing by zero, and makes neighbouring indices name different items.
    if (fillers.size() < 16) return;
    // Wraps round at the end of the list, so callers may pass an index of any size.
    auto item = [&](size_t i) { return "zuriredev:" + fillers[i % fillers.size()]; };
    char name[40];
    for (size_t i = 0; i < 1000; ++i) {
        // The width changes fastest, and the nine sizes from 1 x 1 to 3 x 3 repeat every nine
        // recipes. For i = 5 the width is 1 + 2 = 3 and the height 1 + 1 = 2.
        const size_t w = 1 + i % 3, h = 1 + (i / 3) % 3;
        std::vector<std::string> pattern(h, std::string(w, 'A'));
        pattern[0][0] = 'B';  // not symmetric unless one column wide
        // Full-size patterns come at i = 8, 17, 26 and so on; the odd ones among them get an empty
        // centre, so 8 is solid and 17 is a ring.
        if (w == 3 && h == 3 && i % 2) pattern[1][1] = ' ';
        // A is a single item, or the planks tag for every seventeenth recipe; B is a choice
        // between the next two fillers.
        ojson key{{"A", i % 17 == 0 ? ojson("#zuriredev:planks") : ojson(item(i))},
                  {"B", ojson::array({item(i + 1), item(i + 2)})}};
        // Zero padding makes the file names sort in the order of i.
        std::snprintf(name, sizeof name, "filler_shaped_%04zu", i);
        writeTextFile(dir / (std::string(name) + ".json"), shaped(pattern, key, result(fillers[(i * 7) % fillers.size()])).dump());
    }
    for (size_t i = 0; i < 300; ++i) {
        ojson list = ojson::array();
        // Two to five ingredients in a row from the list: i = 3 gives five, with indices 9 to 13.
        // They are all different, as there are at least 16 fillers.
        for (size_t k = 0; k < 2 + i % 4; ++k) list.push_back(item(i * 3 + k));
        std::snprintf(name, sizeof name, "filler_shapeless_%04zu", i);
        writeTextFile(dir / (std::string(name) + ".json"), shapeless(list, result(fillers[(i * 11) % fillers.size()])).dump());
    }
    for (size_t i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "filler_transmute_%04zu", i);
        writeTextFile(dir / (std::string(name) + ".json"),
                      ojson{{"type", "zuriredev:crafting_transmute"}, {"input", item(i * 5)},
                            {"material", item(i * 5 + 1)}, {"result", result(fillers[(i * 13) % fillers.size()])}}
                          .dump());
    }
    static const char* const kinds[3] = {"smelting", "blasting", "smoking"};
    // Fifty recipes of each kind, with experience from 0 to 0.4 and times from 100 to 249. The
    // time is never 0, so cookingtime is present in each.
    for (size_t i = 0; i < 150; ++i) {
        std::snprintf(name, sizeof name, "filler_cooking_%04zu", i);
        writeTextFile(dir / (std::string(name) + ".json"),
                      cooking(kinds[i % 3], item(i * 2), result(fillers[(i * 3) % fillers.size()]), 0.1 * (i % 5),
                              static_cast<int>(100 + i))
                          .dump());
    }
}

}  // namespace

void writeRecipeFiles(const KitWrite& w) {
    if (!w.want("recipes")) return;
    const fs::path dir = w.folder / "data" / "zuriredev" / "recipe";
    writeSmallSet(dir, w.options.recipesCookingOnly);
    // The cooking-only option wins over the large one. The large set adds to the small one, and
    // its names all begin with "filler_", so it overwrites none of those files.
    if (w.options.large && !w.options.recipesCookingOnly) writeLargeSet(dir, w.items);
}

}  // namespace drovik::kit::detail
