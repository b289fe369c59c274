/*
 * Holds small world-generation rules as JSON text and hands them out with the paths they belong
 * at. The overworld rule refers to the surface and vein rules by id, and these refer on to
 * conditions, tags and density functions. The ids inside the texts must therefore agree with the
 * paths listed in materialKitFiles, and the blocks they place with materialKitBlockNames.
 */
#include "tests/kit/kit_materials.h"

namespace drovik::kit {

namespace {

// Ids appear with and without their namespace ("zuriredev:ore_veins", "surface"), so whatever
// reads these rules must accept both.
const char* const kOverworldRule = R"({"type": "sequence", "sequence": [
  {"type": "condition",
   "if_true": {"type": "vertical_gradient", "random_name": "bedrock_floor",
               "true_at_and_below": {"above_bottom": 0}, "false_at_and_above": {"above_bottom": 5}},
   "then_run": {"type": "block", "result_state": {"Name": "zuriredev:bedrock"}}},
  {"type": "zuriredev:condition", "if_true": "preliminary", "then_run": "surface"},
  "zuriredev:ore_veins"
]}
)";

// The order of the branches matters: snow stands before the unconditional grass block, and sand is
// what remains of the floor when the water condition fails. Block states come as plain strings and
// as objects, and "snowy" is a JSON boolean, not a string.
const char* const kSurfaceRule = R"({"type": "sequence", "sequence": [
  {"type": "condition", "if_true": {"type": "biome", "biome_is": ["#zuriredev:badlands"]},
   "then_run": {"type": "condition",
     "if_true": {"type": "y_above", "anchor": {"absolute": 56}, "surface_depth_multiplier": 0, "add_stone_depth": false},
     "then_run": {"type": "bandlands"}}},
  {"type": "condition", "if_true": "floor", "then_run": {"type": "sequence", "sequence": [
    {"type": "condition",
     "if_true": {"type": "water", "offset": -1, "surface_depth_multiplier": 0, "add_stone_depth": false},
     "then_run": {"type": "sequence", "sequence": [
       {"type": "condition", "if_true": {"type": "temperature"},
        "then_run": {"type": "block", "result_state": "zuriredev:snow_block"}},
       {"type": "block", "result_state": {"Name": "zuriredev:grass_block", "Properties": {"snowy": false}}}]}},
    {"type": "block", "result_state": "zuriredev:sand"}]}},
  {"type": "condition",
   "if_true": {"type": "stone_depth", "offset": 0, "add_surface_depth": true, "secondary_depth_range": 6},
   "then_run": {"type": "condition",
     "if_true": {"type": "not", "invert": {"type": "noise_threshold", "noise": "surface", "min_threshold": 0.2, "max_threshold": 1e9}},
     "then_run": {"type": "block", "result_state": "zuriredev:dirt"}}},
  {"type": "condition", "if_true": "zuriredev:floor", "then_run": {"type": "block", "result_state": "gravel"}}
]}
)";

// The three density ids lead to the files under density_function/vein/ below.
const char* const kOreVeinsRule = R"({"type": "ore_vein", "density": "zuriredev:vein/toggle", "richness": "vein/richness",
  "filler_gap": "vein/gap", "ore_block": "zuriredev:iron_ore", "raw_ore_block": "zuriredev:raw_iron_block",
  "filler_block": "zuriredev:granite", "raw_ore_chance": 0.02}
)";

}  // namespace

std::vector<std::pair<std::string, std::string>> materialKitFiles() {
    // A file's id is its path without the kind's folder and the extension: "vein/gap" is
    // density_function/vein/gap.json. The y function maps each height from -1000 to 1000 to
    // itself, so the toggle compares plain heights: y = 50 gives three times the noise, y = 51
    // gives 0. The line ends are separate literals because \n is no escape inside a raw string.
    return {
        {"material_rule/overworld.json", kOverworldRule},
        {"material_rule/surface.json", kSurfaceRule},
        {"material_rule/ore_veins.json", kOreVeinsRule},
        {"material_condition/floor.json",
         R"({"type": "stone_depth", "offset": 0, "add_surface_depth": false, "secondary_depth_range": 0})" "\n"},
        {"material_condition/preliminary.json", R"({"type": "above_preliminary_surface"})" "\n"},
        {"tags/worldgen/biome/badlands.json",
         R"({"values": ["badlands", {"id": "#zuriredev:eroded", "required": false}]})" "\n"},
        {"tags/worldgen/biome/eroded.json", R"({"values": ["zuriredev:eroded_badlands"]})" "\n"},
        {"density_function/y.json",
         R"({"type": "gradient", "axis": "y", "from_coordinate": -1000, "to_coordinate": 1000, "from_value": -1000, "to_value": 1000})" "\n"},
        {"density_function/vein/toggle.json",
         R"({"type": "range_choice", "input": "y", "min_inclusive": -60, "max_exclusive": 51,
  "when_in_range": {"type": "mul", "left": 3, "right": {"type": "noise", "noise": "surface_secondary", "xz_scale": 4, "y_scale": 4}},
  "when_out_of_range": 0})" "\n"},
        {"density_function/vein/richness.json",
         R"({"type": "add", "left": 0.4, "right": {"type": "noise", "noise": "badlands_surface", "xz_scale": 4, "y_scale": 4}})" "\n"},
        {"density_function/vein/gap.json",
         R"({"type": "noise", "noise": "iceberg_surface", "xz_scale": 4, "y_scale": 4})" "\n"},
    };
}

// Kept by hand: a block newly placed by a rule above must be added here too.
std::vector<std::string> materialKitBlockNames() {
    return {"air", "stone", "water", "lava", "bedrock", "grass_block", "dirt", "sand", "gravel", "granite",
            "snow_block", "packed_ice", "terracotta", "orange_terracotta", "yellow_terracotta", "brown_terracotta",
            "red_terracotta", "white_terracotta", "light_gray_terracotta", "iron_ore", "raw_iron_block"};
}

}  // namespace drovik::kit
