// Material conditions as compiled (fields per kind, anchors, biome sets through nested tags, every
// message) and the build of a material system (built-in blocks and noises, band painting).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/worldgen/material_system.h"
#include "client/worldgen/random_state.h"
#include "tests/client/worldgen/material_fixtures.h"

namespace drovik::worldgen {
namespace {

using material_test::MaterialWorld;

std::pair<std::string, std::string> conditionRoot(const std::string& condition) {
    return {"material_rule/r.json",
            R"({"type": "condition", "if_true": )" + condition + R"(, "then_run": {"type": "block", "result_state": "stone"}})"};
}

// Why a random state of the folder cannot build a noise.
std::string noiseFailure(const std::filesystem::path& folder, const std::string& id) {
    // Filled by the failed lookup below. The check is not fatal, so the text is returned either
    // way and the caller's comparison still runs.
    std::string reason;
    // Seed 42 is also what MaterialWorld::failure builds with. Asking a separate random state for
    // the reason keeps the reader's wording out of the expected messages.
    const RandomState probe(42, folder, false);
    EXPECT_EQ(probe.noise(id, reason), nullptr) << id;
    return reason;
}

// The condition the root rule tests.
const MaterialCondition& rootCondition(const MaterialSystem& system) {
    // Two hops: root indexes rules, and field a of a condition rule indexes conditions. This holds
    // only when the root is itself a condition rule, as conditionRoot writes it; for a sequence
    // root the index would mean something else. The result refers into the system, which must
    // outlive it.
    return system.conditions[static_cast<size_t>(system.rules[static_cast<size_t>(system.root)].a)];
}

// One row per condition, each compiled as the root of its own world. The compiled record is
// generic, so the same field carries a different JSON key for each kind, and a change of layout
// has to be followed through all the rows.
TEST(MaterialConditions, FieldsPerKind) {
    // The rows also pin which number spellings pass as integers: 5.0 and -1e0 are accepted as 5
    // and -1.
    const struct {
        const char* condition;
        MaterialConditionKind kind;
        // flagA holds add_surface_depth for stone_depth, add_stone_depth for y_above and water,
        // and is_3d for noise_threshold, where a missing key reads as false. flagB is set only by
        // the exact surface_type "ceiling"; the row with "Ceiling" compiles without an error and
        // leaves it false.
        bool flagA, flagB;
        // Anchors are stored already resolved to a height. The rows imply a world from -64 to 319:
        // below_top 0 gives 319 - 0 = 319, and above_bottom 8 gives -64 + 8 = -56. For stone_depth
        // the pair is offset and secondary range, for y_above and water it is height or offset and
        // then the multiplier, and for vertical_gradient it is the lower and the upper anchor.
        int32_t i1, i2;
    } cases[] = {
        {R"({"type": "stone_depth", "offset": 2, "add_surface_depth": true, "secondary_depth_range": 3})",
         MaterialConditionKind::StoneDepth, true, false, 2, 3},
        {R"({"type": "zuriredev:stone_depth", "surface_type": "ceiling", "offset": -1, "add_surface_depth": false,
            "secondary_depth_range": 0})",
         MaterialConditionKind::StoneDepth, false, true, -1, 0},
        {R"({"type": "stone_depth", "surface_type": "Ceiling", "offset": 0, "add_surface_depth": false, "secondary_depth_range": 0})",
         MaterialConditionKind::StoneDepth, false, false, 0, 0},
        {R"({"type": "y_above", "anchor": {"below_top": 0}, "surface_depth_multiplier": 2, "add_stone_depth": true})",
         MaterialConditionKind::YAbove, true, false, 319, 2},
        {R"({"type": "y_above", "anchor": {"above_bottom": 8}, "surface_depth_multiplier": 0, "add_stone_depth": false})",
         MaterialConditionKind::YAbove, false, false, -56, 0},
        // The first known key wins, in the order absolute, above_bottom, below_top.
        {R"({"type": "y_above", "anchor": {"below_top": 4, "absolute": -3}, "surface_depth_multiplier": -1e0, "add_stone_depth": false})",
         MaterialConditionKind::YAbove, false, false, -3, -1},
        {R"({"type": "water", "offset": 5.0, "surface_depth_multiplier": -1, "add_stone_depth": true})",
         MaterialConditionKind::Water, true, false, 5, -1},
        {R"({"type": "vertical_gradient", "random_name": "zuriredev:deepslate", "true_at_and_below": {"absolute": 0},
            "false_at_and_above": {"absolute": 8}})",
         MaterialConditionKind::VerticalGradient, false, false, 0, 8},
        {R"({"type": "noise_threshold", "noise": "surface", "min_threshold": -0.25, "max_threshold": 1e3})",
         MaterialConditionKind::NoiseThreshold, false, false, 0, 0},
        {R"({"type": "noise_threshold", "noise": "zuriredev:surface", "min_threshold": 0, "max_threshold": 1, "is_3d": true})",
         MaterialConditionKind::NoiseThreshold, true, false, 0, 0},
        {R"({"type": "steep"})", MaterialConditionKind::Steep, false, false, 0, 0},
        {R"({"type": "zuriredev:hole"})", MaterialConditionKind::Hole, false, false, 0, 0},
        {R"({"type": "above_preliminary_surface"})", MaterialConditionKind::AbovePreliminarySurface, false, false, 0, 0},
        {R"({"type": "temperature"})", MaterialConditionKind::Temperature, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        MaterialWorld world("condition-fields", {conditionRoot(c.condition)});
        auto system = world.mustBuild("r");
        // Fatal, because the next line dereferences the system.
        ASSERT_TRUE(system) << c.condition;
        const MaterialCondition& condition = rootCondition(*system);
        EXPECT_EQ(condition.kind, c.kind) << c.condition;
        EXPECT_EQ(condition.flagA, c.flagA) << c.condition;
        EXPECT_EQ(condition.flagB, c.flagB) << c.condition;
        EXPECT_EQ(condition.i1, c.i1) << c.condition;
        EXPECT_EQ(condition.i2, c.i2) << c.condition;
        // -1 means that no other condition is referred to. Index 0 is a valid target, as the "not"
        // case further down shows, so zero could not serve as the marker.
        EXPECT_EQ(condition.inverted, -1) << c.condition;
        // One row writes "surface" and the other "zuriredev:surface". Both must compile to the
        // very noise the random state hands out for the full id, so the short name is completed
        // before the lookup.
        if (c.kind == MaterialConditionKind::NoiseThreshold) {
            std::string error;
            EXPECT_EQ(condition.noise, world.router->randomState->noise("zuriredev:surface", error));
            // flagA tells the two noise rows apart: the 3d row has the range 0 to 1, the other
            // -0.25 to 1e3, which is 1000.
            EXPECT_EQ(condition.maxThreshold, c.flagA ? 1.0 : 1000.0);
            EXPECT_EQ(condition.minThreshold, c.flagA ? 0.0 : -0.25);
        }
        // The gradient's random must be the positional factory the random state derives from the
        // full random_name. Comparing the low seed half is enough to notice a factory derived from
        // another name.
        if (c.kind == MaterialConditionKind::VerticalGradient)
            EXPECT_EQ(condition.random.xoroshiro.seedLo,
                      world.router->randomState->positionalFactory("zuriredev:deepslate").xoroshiro.seedLo);
    }

    // A "not" is appended after what it inverts; named conditions are cached by their text.
    MaterialWorld world("condition-not", {
        {"material_condition/shallow.json", R"({"type": "stone_depth", "offset": 0, "add_surface_depth": false, "secondary_depth_range": 0})"},
        {"material_rule/r.json", R"({"type": "sequence", "sequence": [
          {"type": "condition", "if_true": {"type": "not", "invert": "shallow"}, "then_run": {"type": "bandlands"}},
          {"type": "condition", "if_true": "shallow", "then_run": {"type": "bandlands"}}]})"},
    });
    // The root is a sequence here, so rootCondition does not apply and the tables are read by
    // index.
    auto system = world.mustBuild("r");
    ASSERT_TRUE(system);
    // Two entries, though "shallow" is named twice: one for the stone depth and one for the "not"
    // around it. Without the cache there would be a third.
    ASSERT_EQ(system->conditions.size(), 2u);
    EXPECT_EQ(system->conditions[0].kind, MaterialConditionKind::StoneDepth);
    EXPECT_EQ(system->conditions[1].kind, MaterialConditionKind::Not);
    // An index into the same conditions table. The inverted condition is stored first, so the
    // index points backwards, from entry 1 to entry 0.
    EXPECT_EQ(system->conditions[1].inverted, 0);
    // The 2 depends on the order in which rules are appended, so a change to that order moves this
    // index even if caching still works.
    EXPECT_EQ(system->rules[2].a, 0);  // the second condition rule reuses the cached condition
}

// Checks that the compiled set is the union of names and tags, followed through tags inside tags.
// For "#cold" the set is windswept_hills plus the two oceans of the nested tag, one of which is
// written as an object with an id.
TEST(MaterialConditions, BiomeSetsThroughNestedTags) {
    MaterialWorld world("biome-sets", {
        {"tags/worldgen/biome/cold.json", R"({"values": ["#zuriredev:oceans", "windswept_hills"]})"},
        {"tags/worldgen/biome/oceans.json", R"({"values": ["frozen_ocean", {"id": "zuriredev:deep_frozen_ocean"}]})"},
    });
    const struct {
        // Raw JSON for biome_is, which may be a single string or an array. The empty array is
        // valid and matches no biome, rather than being an error.
        const char* biomeIs;
        // Names without the namespace, to match the shortened names in the loop below. The
        // badlands tag is not among the files above; it comes with the kit's folder.
        std::set<std::string> biomes;
    } cases[] = {
        {R"(["plains", "#zuriredev:badlands"])", {"plains", "badlands", "eroded_badlands"}},
        {R"("#cold")", {"frozen_ocean", "deep_frozen_ocean", "windswept_hills"}},
        {R"("zuriredev:nether_wastes")", {"nether_wastes"}},
        {"[]", {}},
    };
    for (const auto& c : cases) {
        // The world is shared by the rows: only the rule file is replaced, while the tag files and
        // the biome table stay as they are.
        kit::writeTextFile(world.folder / "material_rule/r.json",
                           conditionRoot(std::string(R"({"type": "biome", "biome_is": )") + c.biomeIs + "}").second);
        auto system = world.mustBuild("r");
        ASSERT_TRUE(system) << c.biomeIs;
        const BiomeSet& set = rootCondition(*system).biomes;
        for (size_t id = 0; id < world.biomes->size(); ++id) {
            // Drops "zuriredev:", nine letters and a colon, which is 10 characters.
            const std::string name = world.biomes->biomes[id].name.substr(10);
            // A biome's bit sits in word id / 64 at position id % 64, so id 70 is bit 6 of word 1.
            // Each known biome is checked in both directions, so one too many fails just as one
            // missing does.
            EXPECT_EQ(((set[id >> 6] >> (id & 63)) & 1) != 0, c.biomes.count(name) == 1) << c.biomeIs << " " << name;
        }
        // Ids 0 to 255 fill words 0 to 3. Bits past the last known biome must stay clear, or an id
        // that no biome has would match.
        for (size_t id = world.biomes->size(); id < 256; ++id) EXPECT_EQ((set[id >> 6] >> (id & 63)) & 1, 0u);
    }
}

// Tags that name one another many times are read once each: t8 names t7 ten times, each of those
// t6 ten times and so on down to t0 (a hundred million reads before; t9 is one level too deep). The nesting bound stays as
// it was for a tag met again deeper: u5 reaches t3 (read already, three tags below it) at level
// 5, its deepest tag at 8; u6 would put it at 9.
TEST(MaterialConditions, TagsNamedManyTimesAreReadOnce) {
    // t0 is the only tag that names biomes; every other tag here leads down to it.
    std::vector<std::pair<std::string, std::string>> files = {
        {"tags/worldgen/biome/t0.json", R"({"values": ["plains", "frozen_ocean"]})"}};
    // Tag k is a list of ten copies of "#t" followed by k - 1, so t1 holds "#t0" ten times.
    // Reading each mention anew would multiply the work by ten per level.
    for (int k = 1; k <= 9; ++k) {
        std::string values;
        // The comma goes before every entry but the first, which keeps the list valid JSON.
        for (int i = 0; i < 10; ++i) values += std::string(i ? ", " : "") + "\"#t" + std::to_string(k - 1) + '"';
        files.push_back({"tags/worldgen/biome/t" + std::to_string(k) + ".json", "{\"values\": [" + values + "]}"});
    }
    // The u tags form a plain chain that enters the t tags at t3. It reaches a tag with three
    // levels below it from much deeper than a direct mention would.
    files.push_back({"tags/worldgen/biome/u1.json", R"({"values": ["#t3"]})"});
    for (int k = 2; k <= 6; ++k)
        files.push_back({"tags/worldgen/biome/u" + std::to_string(k) + ".json",
                         "{\"values\": [\"#u" + std::to_string(k - 1) + "\"]}"});
    MaterialWorld world("tag-fan-out", files);
    const struct {
        const char* biomeIs;
        // The rule names a tag at level 0 and each nested tag adds one; level 8 is the last
        // allowed. With u5 at 0, u1 is at 4, t3 at 5 and t0 at 8. The row with t3 before u6 fails
        // only if the depth below an already read tag is still counted; the row with u6 alone
        // reaches the same limit without an earlier read.
        bool ok;
    } cases[] = {{R"("#t8")", true},  // t0 at level 8
                 {R"("#t9")", false},
                 {R"(["#t3", "#u5"])", true},
                 {R"(["#t3", "#u6"])", false},
                 {R"(["#u6"])", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.biomeIs);
        kit::writeTextFile(world.folder / "material_rule/r.json",
                           conditionRoot(std::string(R"({"type": "biome", "biome_is": )") + c.biomeIs + "}").second);
        if (!c.ok) {
            // The message has to be the same whether the limit is met while reading files or
            // through a tag already read.
            EXPECT_EQ(world.failure("r"), "biome tag nesting too deep");
            continue;
        }
        const auto system = world.mustBuild("r");
        ASSERT_TRUE(system);
        const BiomeSet& set = rootCondition(*system).biomes;
        // Collects the whole set by name, so the comparison below shows both missing and surplus
        // biomes.
        std::set<std::string> names;
        for (size_t id = 0; id < world.biomes->size(); ++id)
            if ((set[id >> 6] >> (id & 63)) & 1) names.insert(world.biomes->biomes[id].name.substr(10));
        // Every accepted row ends in t0 and nowhere else, so all of them give the same two biomes.
        EXPECT_EQ(names, (std::set<std::string>{"plains", "frozen_ocean"}));
    }
}

// Each row breaks one thing and expects the full error text, so rewording a message in the
// compiler means changing it here too.
TEST(MaterialConditions, Messages) {
    const std::string tags = "tags/worldgen/biome/";
    // Each tag file has one defect of its own: a tag that names itself, an unknown biome, no
    // values key, an entry object without an id, and JSON that ends too early. The self-reference
    // is caught by the nesting limit, which is why its row expects that message.
    MaterialWorld world("condition-messages", {
        {tags + "self.json", R"({"values": ["#self"]})"},
        {tags + "lost.json", R"({"values": ["plains", "nowhere"]})"},
        {tags + "empty.json", R"({"other": []})"},
        {tags + "odd.json", R"({"values": ["plains", {"name": "plains"}]})"},
        {tags + "broken.json", R"({"values": [)"},
    });
    const struct {
        // Integer fields must be whole and fit 32 bits: 1.5 and 3000000000 are both refused with
        // the same message. An anchor must also fit once resolved: below_top -2147483648 would
        // give 319 + 2147483648 = 2147483967, above the largest value 2147483647.
        std::string condition;
        // A string rather than a literal, because the row for "#none" builds its message from the
        // path of this run's folder.
        std::string message;
    } cases[] = {
        {"3", "material condition is neither a name nor an object"},
        {R"({"invert": "x"})", "material condition without type"},
        {R"({"type": "weather"})", "unsupported material condition type weather"},
        {R"({"type": "biome"})", "biome condition without biome_is"},
        {R"({"type": "biome", "biome_is": 4})", "bad biome_is"},
        {R"({"type": "biome", "biome_is": ["plains", 4]})", "bad biome_is entry"},
        {R"({"type": "biome", "biome_is": "nowhere"})", "unknown biome 'nowhere' in a material rule"},
        {R"({"type": "biome", "biome_is": "#self"})", "biome tag nesting too deep"},
        // The biome inside the tag is named, not the tag.
        {R"({"type": "biome", "biome_is": ["#lost"]})", "unknown biome 'nowhere' in a material rule"},
        {R"({"type": "biome", "biome_is": "#empty"})", "biome tag #empty has no values"},
        {R"({"type": "biome", "biome_is": "#zuriredev:odd"})", "bad entry in biome tag #zuriredev:odd"},
        {R"({"type": "biome", "biome_is": "#none"})",
         "biome tag #none: cannot open " + (world.folder / "tags/worldgen/biome/none.json").string()},
        {R"({"type": "vertical_gradient", "true_at_and_below": {"absolute": 0}, "false_at_and_above": {"absolute": 8}})",
         "bad vertical_gradient condition"},
        {R"({"type": "vertical_gradient", "random_name": "r", "true_at_and_below": 0, "false_at_and_above": {"absolute": 8}})",
         "missing vertical anchor"},
        {R"({"type": "vertical_gradient", "random_name": "r", "true_at_and_below": {"absolute": 0.5}, "false_at_and_above": {}})",
         "bad anchor"},
        {R"({"type": "vertical_gradient", "random_name": "r", "true_at_and_below": {"absolute": 1}, "false_at_and_above": {"top": 2}})",
         "unknown vertical anchor type"},
        {R"({"type": "y_above", "anchor": {"below_top": -2147483648}, "surface_depth_multiplier": 0, "add_stone_depth": false})",
         "bad anchor"},
        {R"({"type": "noise_threshold", "noise": 1, "min_threshold": 0, "max_threshold": 1})", "bad noise_threshold condition"},
        {R"({"type": "noise_threshold", "noise": "surface", "min_threshold": "0", "max_threshold": 1})",
         "bad noise_threshold condition"},
        {R"({"type": "noise_threshold", "noise": "surface", "min_threshold": 0})", "bad noise_threshold condition"},
        {R"({"type": "noise_threshold", "noise": "surface", "min_threshold": 0, "max_threshold": 1, "is_3d": 1})",
         "field is_3d is not a boolean"},
        {R"({"type": "not"})", "not condition without invert"},
        {R"({"type": "not", "invert": {"type": "water", "offset": 0, "add_stone_depth": false}})",
         "missing field surface_depth_multiplier"},
        {R"({"type": "water", "offset": 1.5, "surface_depth_multiplier": 0, "add_stone_depth": false})",
         "field offset is not an integer"},
        {R"({"type": "water", "offset": 3000000000, "surface_depth_multiplier": 0, "add_stone_depth": false})",
         "field offset is not an integer"},
        {R"({"type": "water", "offset": 1, "surface_depth_multiplier": 0, "add_stone_depth": "yes"})",
         "field add_stone_depth is not a boolean"},
        // Keys are read in the order of their row: offset before add_surface_depth.
        {R"({"type": "stone_depth", "add_surface_depth": 1})", "missing field offset"},
        {R"({"type": "stone_depth", "offset": 0, "add_surface_depth": 1})", "field add_surface_depth is not a boolean"},
        {R"({"type": "stone_depth", "offset": 0, "add_surface_depth": false})", "missing field secondary_depth_range"},
    };
    for (const auto& c : cases) {
        // Only the rule changes from row to row. The tag files written above stay in place, so a
        // row can name any of them.
        kit::writeTextFile(world.folder / "material_rule/r.json", conditionRoot(c.condition).second);
        EXPECT_EQ(world.failure("r"), c.message) << c.condition;
    }
    // A broken tag file: the tag, then the reader's message.
    kit::writeTextFile(world.folder / "material_rule/r.json", conditionRoot(R"({"type": "biome", "biome_is": "#broken"})").second);
    const std::string broken = world.failure("r");
    // rfind with position 0 tests for a prefix. The rest of the message is the JSON reader's own
    // wording, which is left open here.
    EXPECT_EQ(broken.rfind("biome tag #broken: " + (world.folder / "tags/worldgen/biome/broken.json").string() + ": ", 0), 0u)
        << broken;
    // A noise the random state cannot build: "noise " + name + ": " + its reason.
    kit::writeTextFile(world.folder / "material_rule/r.json",
                       conditionRoot(R"({"type": "noise_threshold", "noise": "missing", "min_threshold": 0, "max_threshold": 1})").second);
    // The name appears as the rule wrote it, without a namespace, and the same short name goes to
    // noiseFailure so that both reasons describe the same lookup.
    EXPECT_EQ(world.failure("r"), "noise missing: " + noiseFailure(world.folder, "missing"));
}

// Failures of the build itself, outside any rule, begin with "material system: " and name the part
// that could not be resolved.
TEST(MaterialBuild, BuiltInBlocksNoisesAndParameters) {
    MaterialWorld world("build-failures");
    // Starts with text in it, to show that a failing build replaces the message instead of leaving
    // or extending it.
    std::string error = "left over";
    EXPECT_FALSE(buildMaterialSystem({}, error));
    EXPECT_EQ(error, "material system: missing parameters");

    // A registry without one of the built-in blocks, each in the order they are resolved.
    for (const char* name : {"stone", "snow_block", "packed_ice", "orange_terracotta", "light_gray_terracotta"}) {
        // Each round swaps in a registry that lacks one block. Later builds of this world use it
        // until it is replaced again.
        world.registry = material_test::materialRegistry({name});
        EXPECT_EQ(world.failure("overworld"), std::string("material system: unknown block zuriredev:") + name);
    }
    // The default block's whole text, properties and all, names the failure.
    {
        // A second world, because its settings file is rewritten and the outer world goes on being
        // used afterwards.
        MaterialWorld custom("build-default-block");
        const auto settings = custom.folder / "noise_settings" / "overworld.json";
        std::string text = kit::readTextFile(settings);
        const std::string from = R"("default_block": {"Name": "zuriredev:stone"})";
        // Guards the replacement below: with npos as position, std::string::replace would throw
        // instead of failing the test with a clear message.
        ASSERT_NE(text.find(from), std::string::npos);
        // Changes the default block from the object form to a plain string, the form that can
        // carry a property list.
        text.replace(text.find(from), from.size(), R"("default_block": "zuriredev:stone[axis=y]")");
        kit::writeTextFile(settings, text);
        auto withProperty = custom.mustBuild("surface");  // an unknown property is ignored by the parse
        ASSERT_TRUE(withProperty);
        EXPECT_EQ(withProperty->defaultBlock, custom.state("stone"));
        // 23 is the length of "zuriredev:stone[axis=y]": 10 for the namespace, 5 for the name and
        // 8 for the brackets with their content. Both texts must stay in step with this number.
        text.replace(text.find("zuriredev:stone[axis=y]"), 23, "zuriredev:basalt[axis=y]");
        kit::writeTextFile(settings, text);
        EXPECT_EQ(custom.failure("surface"), "material system: unknown block zuriredev:basalt[axis=y]");
    }
    // Without water: no error, no water block.
    world.registry = material_test::materialRegistry({"water"});
    auto dry = world.mustBuild("zuriredev:surface");
    ASSERT_TRUE(dry);
    // -1 marks the absent block, since 0 can be a real index. Code that uses the index has to test
    // for it first.
    EXPECT_EQ(dry->waterBlockIndex, -1);
    // Puts the full registry back, so that the failure below can only come from the noise file.
    world.registry = material_test::materialRegistry();

    // A missing noise file: the noise's id and the reader's message.
    std::filesystem::remove(world.folder / "noise" / "iceberg_pillar_roof.json");
    // The expected reason is taken from the same folder after the removal, so both sides meet the
    // same missing file.
    EXPECT_EQ(world.failure("overworld"),
              "material system: noise zuriredev:iceberg_pillar_roof: " + noiseFailure(world.folder, "zuriredev:iceberg_pillar_roof"));
}

// The bands must depend on the world seed and on nothing else: two separate builds with 42 agree,
// and 43 differs.
TEST(MaterialBuild, ClayBandsFollowTheSeed) {
    MaterialWorld world("bands");
    auto first = world.mustBuild("overworld", 42);
    auto again = world.mustBuild("overworld", 42);
    auto other = world.mustBuild("overworld", 43);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(first->clayBands, again->clayBands);
    EXPECT_NE(first->clayBands, other->clayBands);
    // Every band is one of the seven terracottas; orange, white and at least two runs show.
    std::map<Block, int> counts;
    // A missing key starts at zero, so the table ends up with one entry per block that occurs.
    for (Block b : first->clayBands) ++counts[b];
    std::set<Block> allowed;
    for (const char* name : {"terracotta", "orange_terracotta", "yellow_terracotta", "brown_terracotta", "red_terracotta",
                             "white_terracotta", "light_gray_terracotta"})
        allowed.insert(world.state(name));
    // Runs before the lookups below, which use operator[] and would add a zero entry for an absent
    // block.
    for (const auto& [block, count] : counts) EXPECT_TRUE(allowed.count(block)) << block;
    EXPECT_GE(counts[world.state("white_terracotta")], 1);
    // A lower bound only, since the exact layout depends on the seed; the Java comparison checks
    // the layout itself.
    EXPECT_GE(counts[world.state("orange_terracotta")], 10);
    EXPECT_EQ(first->clayBands[0], world.state("white_terracotta"));  // the white pass starts at 0
}

TEST(MaterialBuild, BandRunsStopAtTheEndOfTheTable) {
    // Find a source whose pass paints a run of width 3 from 190, then check what it wrote.
    for (uint64_t seed = 1; seed < 5000; ++seed) {
        // Plays the part of the painting pass, making its draws in the same order so that the runs
        // are known beforehand.
        XoroshiroRandomSource probe(seed, seed * 7);
        // Between 6 and 15 runs, because nextIntBelow(10) gives 0 to 9.
        const int32_t runs = 6 + probe.nextIntBelow(10);
        std::vector<std::pair<int32_t, int32_t>> painted;
        for (int32_t k = 0; k < runs; ++k) {
            // The width has to be drawn before the start. Swapping the two would read the same
            // stream as different runs.
            const int32_t width = 1 + probe.nextIntBelow(3);
            painted.push_back({width, probe.nextIntBelow(192)});
        }
        // Only the last run will do: no later run can then cover entries 190 and 191 and hide what
        // this one wrote.
        if (painted.back() != std::pair<int32_t, int32_t>{3, 190}) continue;
        std::array<Block, kClayBandCount> bands{};
        // A new source from the same pair, because the probe has already moved past these draws.
        XoroshiroRandomSource random(seed, seed * 7);
        paintBands(random, bands, 1, 9);
        // Begins as all zeros, like the painted table, so an entry that no run covers must still
        // be 0 afterwards and a painted one must be 9.
        std::array<Block, kClayBandCount> expected{};
        // Paints the same runs with the end cut off: width 3 from 190 covers 190 and 191, and the
        // third entry, 192, is dropped and does not wrap round to 0.
        for (const auto& [width, start] : painted)
            for (int32_t y = start; y < start + width && y < 192; ++y) expected[static_cast<size_t>(y)] = 9;
        EXPECT_EQ(bands, expected);
        EXPECT_EQ(bands[190], 9);
        EXPECT_EQ(bands[191], 9);
        // Exactly the draws of the pass were taken.
        EXPECT_EQ(random.nextLong(), probe.nextLong());
        // One matching source is enough; the search is only there to find it.
        return;
    }
    // Without this the test would pass without having checked anything, should the random source
    // ever change so that no pair fits.
    FAIL() << "no source paints its last run at 190";
}

}  // namespace
}  // namespace drovik::worldgen
