/*
 * Makes the texts of a small set of biome files, the end's noise settings and two overworld
 * parameter lists, all as strings without touching the disk. One table of biomes feeds both
 * biomeKitFiles and kitBiomeNames, so files and names stay in step. The two overworld lists come
 * from one builder and differ only in where the continentalness bands meet. The JSON is joined by
 * hand from fragments, so every fragment must already be valid where it is inserted.
 */
#include "tests/kit/kit_biomes.h"

#include <algorithm>

namespace drovik::kit {

namespace {

struct KitBiome {
    const char* name;
    // Holds no outer braces, since biomeKitFiles adds them; a comma at either end would break the
    // JSON.
    const char* body;  // the members of the biome object
};

// Colours are written both ways the files allow ("#rrggbb" and whole numbers).
const KitBiome kBiomes[] = {
    {"plains",
     "\"temperature\": 0.8, \"downfall\": 0.4, \"has_precipitation\": true,\n"
     " \"effects\": {\"water_color\": 4159204, \"grass_color\": \"#91BD59\", \"foliage_color\": \"#77ab2f\"},\n"
     " \"attributes\": {\"zuriredev:visual/sky_color\": 7907327, \"zuriredev:visual/fog_color\": \"#C0D8FF\",\n"
     "  \"zuriredev:visual/water_fog_color\": 329011}"},
    {"badlands",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"effects\": {\"water_color\": 4159204, \"grass_color\": \"#90814D\", \"foliage_color\": \"#9E814D\",\n"
     "  \"dry_foliage_color\": \"#7B5334\"}"},
    {"eroded_badlands",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"effects\": {\"grass_color\": \"#90814D\", \"foliage_color\": \"#9E814D\"}"},
    {"frozen_ocean",
     "\"temperature\": 0.0, \"downfall\": 0.5, \"temperature_modifier\": \"frozen\",\n"
     " \"effects\": {\"water_color\": 3750089}, \"attributes\": {\"zuriredev:visual/water_fog_color\": 329011}"},
    {"deep_frozen_ocean",
     "\"temperature\": 0.5, \"downfall\": 0.5, \"temperature_modifier\": \"frozen\",\n"
     " \"effects\": {\"water_color\": 3750089}"},
    {"windswept_hills", "\"temperature\": 0.2, \"downfall\": 0.3, \"effects\": {\"water_color\": \"#3F76E4\"}"},
    {"nether_wastes",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"attributes\": {\"zuriredev:visual/fog_color\": \"#330808\"}"},
    {"soul_sand_valley",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"attributes\": {\"zuriredev:visual/fog_color\": \"#1B4745\"}"},
    {"crimson_forest",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"attributes\": {\"zuriredev:visual/fog_color\": \"#330303\"}"},
    {"warped_forest",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"attributes\": {\"zuriredev:visual/fog_color\": \"#1A051A\"}"},
    {"basalt_deltas",
     "\"temperature\": 2.0, \"downfall\": 0.0, \"has_precipitation\": false,\n"
     " \"attributes\": {\"zuriredev:visual/fog_color\": \"#685F70\"}"},
    {"the_end", "\"has_precipitation\": false, \"attributes\": {\"zuriredev:visual/sky_color\": 0}"},
    {"end_highlands", "\"has_precipitation\": false, \"attributes\": {\"zuriredev:visual/sky_color\": 0}"},
    {"end_midlands", "\"has_precipitation\": false, \"attributes\": {\"zuriredev:visual/sky_color\": 0}"},
    {"small_end_islands", "\"has_precipitation\": false, \"attributes\": {\"zuriredev:visual/sky_color\": 0}"},
    {"end_barrens", "\"has_precipitation\": false, \"attributes\": {\"zuriredev:visual/sky_color\": 0}"},
};

std::string entry(const char* biome, const std::string& parameters) {
    // Adds the namespace and the braces, so callers pass a bare biome name and only the members of
    // the parameter object.
    return std::string("    {\"biome\": \"zuriredev:") + biome + "\", \"parameters\": {" + parameters + "}}";
}

// The seven parameters, each "[-2, 2]" unless given; depth and offset 0.
std::string parameters(const char* temperature, const char* continentalness, const char* erosion,
                       const char* weirdness) {
    // The arguments are pasted in as JSON text, so each must be a complete value such as "[0.2,
    // 2]". Humidity has the same range in every entry and so never tells two biomes apart.
    return std::string("\"temperature\": ") + temperature + ", \"humidity\": [-2, 2], \"continentalness\": " +
           continentalness + ", \"erosion\": " + erosion + ", \"depth\": 0, \"weirdness\": " + weirdness +
           ", \"offset\": 0";
}

}  // namespace

// Returns pairs of relative path and text; the caller picks the folder and does the writing. The
// 16 biome files come first in table order, then the end's noise settings. Their final density is
// the larger of the islands function and a sum of four times the cave noise and two gradients in
// y. At y 50 the gradients give 0.8 and 0, so 0.8 is added to the noise part there; at y 72 the
// second one reaches -2.
std::vector<std::pair<std::string, std::string>> biomeKitFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const KitBiome& biome : kBiomes) {
        // The row "plains" becomes biome/plains.json. The path has no namespace, unlike the names
        // kitBiomeNames returns.
        files.emplace_back(std::string("biome/") + biome.name + ".json", std::string("{") + biome.body + "}\n");
    }
    // The end: every climate output but erosion is flat; erosion (which the end's biome source
    // reads) and the terrain come from the end-islands function.
    files.emplace_back("noise_settings/end.json",
                       "{\n"
                       "  \"noise\": {\"min_y\": 0, \"height\": 128},\n"
                       "  \"sea_level\": 0,\n"
                       "  \"default_block\": \"zuriredev:end_stone\",\n"
                       "  \"default_fluid\": \"zuriredev:air\",\n"
                       "  \"material_rule\": \"zuriredev:end\",\n"
                       "  \"noise_router\": {\n"
                       "    \"temperature\": 0, \"vegetation\": 0, \"continents\": 0,\n"
                       "    \"erosion\": {\"type\": \"zuriredev:end_outer_islands\"},\n"
                       "    \"depth\": 0, \"ridges\": 0, \"chunk_surface_level\": 0,\n"
                       "    \"final_density\": {\"type\": \"max\", \"left\": {\"type\": \"zuriredev:end_outer_islands\"},\n"
                       "      \"right\": {\"type\": \"add\", \"left\": {\"type\": \"mul\", \"left\": 4,\n"
                       "        \"right\": {\"type\": \"noise\", \"noise\": \"cave/cheese\", \"xz_scale\": 1, \"y_scale\": 1}},\n"
                       "        \"right\": {\"type\": \"add\",\n"
                       "          \"left\": {\"type\": \"gradient\", \"axis\": \"y\", \"from_coordinate\": 20, \"to_coordinate\": 50, \"from_value\": -1.5, \"to_value\": 0.8},\n"
                       "          \"right\": {\"type\": \"gradient\", \"axis\": \"y\", \"from_coordinate\": 50, \"to_coordinate\": 72, \"from_value\": 0, \"to_value\": -2}}}}\n"
                       "  }\n"
                       "}\n");
    return files;
}

namespace {

// The six overworld entries with the given continentalness bands (deep ocean, ocean, land).
std::string parameterList(const char* deepOcean, const char* ocean, const char* land) {
    // Used where a parameter should not decide between entries.
    const char* all = "[-2, 2]";
    // Continentalness separates the two oceans from land. On land, temperature splits at 0.2: the
    // cooler side is divided by weirdness at 0.5, the warmer side by erosion at 0. A land point
    // with temperature 0.5 and erosion -0.3 falls to badlands; one with temperature 0 and
    // weirdness 0.7 falls to windswept_hills. Neighbouring ranges share their end value, so a
    // point exactly on a border lies in both. Each biome named here has a row in kBiomes, and a
    // new one needs a row too if it is to have a file.
    const std::vector<std::string> entries = {
        entry("deep_frozen_ocean", parameters(all, deepOcean, all, all)),
        entry("frozen_ocean", parameters(all, ocean, all, all)),
        entry("plains", parameters("[-2, 0.2]", land, all, "[-2, 0.5]")),
        entry("windswept_hills", parameters("[-2, 0.2]", land, all, "[0.5, 2]")),
        entry("badlands", parameters("[0.2, 2]", land, "[-2, 0]", all)),
        entry("eroded_badlands", parameters("[0.2, 2]", land, "[0, 2]", all)),
    };
    std::string text = "{\n  \"biomes\": [\n";
    // JSON allows no comma after the last element, so the sixth entry, at i = 5, gets only a new
    // line.
    for (size_t i = 0; i < entries.size(); ++i) text += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    return text + "  ]\n}\n";
}

}  // namespace

// The three bands must meet without a gap, or some continentalness values would lie in no entry's
// range.
std::string overworldBiomeParameters() { return parameterList("[-2, -0.5]", "[-0.5, -0.2]", "[-0.2, 2]"); }

std::string demoOverworldBiomeParameters() { return parameterList("[-2, -0.55]", "[-0.55, -0.31]", "[-0.31, 2]"); }

std::vector<std::string> kitBiomeNames() {
    std::vector<std::string> names;
    for (const KitBiome& biome : kBiomes) names.push_back(std::string("zuriredev:") + biome.name);
    // Sorting makes the result independent of the table's order, so a position in this list is not
    // a row of kBiomes. The shared prefix has no effect on the order: badlands comes first and
    // windswept_hills last.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace drovik::kit
