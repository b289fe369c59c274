// The material rule and condition compiler and its pre-scan: the compiled tables, the caches,
// ore-vein ranges, nesting bounds and every message, on rule files of our own beside the kit's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/worldgen/material_system.h"
#include "tests/client/worldgen/material_fixtures.h"

namespace drovik::worldgen {
namespace {

using material_test::MaterialWorld;

// A named rule file of one block.
std::pair<std::string, std::string> blockRule(const std::string& name, const std::string& block) {
    return {"material_rule/" + name + ".json", R"({"type": "block", "result_state": ")" + block + "\"}"};
}

// A root rule that runs one condition before a block.
std::pair<std::string, std::string> conditionRoot(const std::string& name, const std::string& condition) {
    return {"material_rule/" + name + ".json",
            R"({"type": "condition", "if_true": )" + condition + R"(, "then_run": {"type": "block", "result_state": "stone"}})"};
}

TEST(MaterialCompiler, KitRulesCompileIntoConsistentTables) {
    MaterialWorld world("kit");
    auto system = world.mustBuild("zuriredev:overworld");
    ASSERT_TRUE(system);
    // Ore-vein functions come out of the pre-scan in order of first appearance, as written.
    EXPECT_EQ(world.densityRefs, (std::vector<std::string>{"zuriredev:vein/toggle", "vein/richness", "vein/gap"}));
    ASSERT_GE(system->root, 0);
    EXPECT_EQ(system->root, static_cast<int32_t>(system->rules.size()) - 1);
    // Every operand refers to an earlier rule.
    for (size_t r = 0; r < system->rules.size(); ++r) {
        const MaterialRuleNode& node = system->rules[r];
        if (node.kind == MaterialRuleKind::Sequence)
            for (int32_t k = 0; k < node.b; ++k) EXPECT_LT(system->children[static_cast<size_t>(node.a + k)], static_cast<int32_t>(r));
        if (node.kind == MaterialRuleKind::Condition) EXPECT_LT(node.b, static_cast<int32_t>(r));
    }
    // The root sequence: gradient, the preliminary-surface condition, the named vein rule.
    const MaterialRuleNode& root = system->rules[static_cast<size_t>(system->root)];
    ASSERT_EQ(root.kind, MaterialRuleKind::Sequence);
    ASSERT_EQ(root.b, 3);
    const MaterialRuleNode& bedrock = system->rules[static_cast<size_t>(system->children[static_cast<size_t>(root.a)])];
    ASSERT_EQ(bedrock.kind, MaterialRuleKind::Condition);
    const MaterialCondition& gradient = system->conditions[static_cast<size_t>(bedrock.a)];
    EXPECT_EQ(gradient.kind, MaterialConditionKind::VerticalGradient);
    EXPECT_EQ(gradient.i1, -64);
    EXPECT_EQ(gradient.i2, -59);
    // The random of a gradient is the world's factory for the qualified name.
    const auto expected = world.router->randomState->positionalFactory("zuriredev:bedrock_floor");
    EXPECT_EQ(gradient.random.xoroshiro.seedLo, expected.xoroshiro.seedLo);
    EXPECT_EQ(gradient.random.xoroshiro.seedHi, expected.xoroshiro.seedHi);
    EXPECT_EQ(system->rules[static_cast<size_t>(bedrock.b)].state, world.state("bedrock"));

    // The iron vein: the toggle's range choice narrows it to -60..50; both its functions get
    // one use over that range, rounded down to -64.
    ASSERT_EQ(system->oreVeins.size(), 1u);
    const OreVeinRule& vein = system->oreVeins[0];
    EXPECT_EQ(vein.lowY, -60);
    EXPECT_EQ(vein.highY, 50);
    EXPECT_EQ(vein.oreBlock, world.state("iron_ore"));
    EXPECT_EQ(vein.rawOreBlock, world.state("raw_iron_block"));
    EXPECT_EQ(vein.fillerBlock, world.state("granite"));
    EXPECT_EQ(vein.rawOreChance, 0.02f);
    ASSERT_EQ(system->densityUses.size(), 2u);
    for (const DensityUse& use : system->densityUses) {
        EXPECT_EQ(use.lowY, -60);
        EXPECT_EQ(use.highY, 50);
        EXPECT_EQ(use.startY, -64);
        EXPECT_EQ(use.count, 115);
    }
    EXPECT_EQ(system->densityUses[static_cast<size_t>(vein.densityUse)].handle.node,
              world.router->densityByName("zuriredev:vein/toggle").node);
    EXPECT_EQ(vein.fillerGap.node, world.router->densityByName("vein/gap").node);
    EXPECT_EQ(system->veinBytes(), 2 * 115 * 1024);

    // The built-in blocks, biomes and the rest.
    EXPECT_EQ(system->defaultBlock, world.state("stone"));
    EXPECT_EQ(system->snowBlock, world.state("snow_block"));
    EXPECT_EQ(system->packedIce, world.state("packed_ice"));
    EXPECT_EQ(system->defaultBlockIndex, *world.registry->findBlock("stone"));
    EXPECT_EQ(system->waterBlockIndex, *world.registry->findBlock("water"));
    EXPECT_EQ(system->erodedBadlands, world.biomes->idOf("eroded_badlands"));
    EXPECT_EQ(system->frozenOcean, world.biomes->idOf("frozen_ocean"));
    EXPECT_EQ(system->deepFrozenOcean, world.biomes->idOf("deep_frozen_ocean"));
    for (size_t k = 0; k < kMaterialNoiseNames.size(); ++k) {
        std::string error;
        EXPECT_EQ(system->noises[k], world.router->randomState->noise(kMaterialNoiseNames[k], error)) << k;
    }
    EXPECT_EQ(system->plainFactory.seedLo, world.router->randomState->plainFactory.seedLo);
    EXPECT_EQ(system->dualFactory.xoroshiro.seedHi, world.router->randomState->dualFactory.xoroshiro.seedHi);
    // Every build takes a new serial.
    auto again = world.mustBuild("overworld");
    ASSERT_TRUE(again);
    EXPECT_NE(again->serial, system->serial);
}

TEST(MaterialCompiler, NamedRulesAreCompiledOncePerReferenceText) {
    MaterialWorld world("cache", {
        blockRule("shared", "sand"),
        {"material_rule/twice.json", R"({"type": "sequence", "sequence": ["shared", "shared", "zuriredev:shared"]})"},
        {"material_rule/prefixed.json", R"({"type": "zuriredev:sequence", "sequence": [{"type": "zuriredev:bandlands"}]})"},
    });
    auto system = world.mustBuild("twice");
    ASSERT_TRUE(system);
    const MaterialRuleNode& root = system->rules[static_cast<size_t>(system->root)];
    ASSERT_EQ(root.b, 3);
    const int32_t first = system->children[static_cast<size_t>(root.a)];
    EXPECT_EQ(system->children[static_cast<size_t>(root.a + 1)], first);
    // The prefixed reference names the same file but is its own cache entry.
    const int32_t third = system->children[static_cast<size_t>(root.a + 2)];
    EXPECT_NE(third, first);
    EXPECT_EQ(system->rules[static_cast<size_t>(third)].state, system->rules[static_cast<size_t>(first)].state);
    EXPECT_EQ(system->rules.size(), 3u);

    auto prefixed = world.mustBuild("prefixed");
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->rules[0].kind, MaterialRuleKind::Bandlands);
    EXPECT_EQ(prefixed->rules[1].kind, MaterialRuleKind::Sequence);
}

TEST(MaterialCompiler, BlockStatesFromTextsAndObjects) {
    MaterialWorld world("states", {
        {"material_rule/snowy.json", R"({"type": "block", "result_state": {"Name": "grass_block", "Properties": {"snowy": true}}})"},
        {"material_rule/plain.json", R"({"type": "block", "result_state": {"Name": "zuriredev:grass_block", "Properties": {}}})"},
        {"material_rule/text.json", R"({"type": "block", "result_state": "grass_block[snowy=true]"})"},
    });
    const Block snowy = world.registry->blocks[static_cast<size_t>(*world.registry->findBlock("grass_block"))].firstState;
    for (const char* name : {"snowy", "text"}) {
        auto system = world.mustBuild(name);
        ASSERT_TRUE(system);
        EXPECT_EQ(system->rules[static_cast<size_t>(system->root)].state, snowy) << name;
    }
    auto plain = world.mustBuild("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->rules[static_cast<size_t>(plain->root)].state, world.state("grass_block"));
    EXPECT_NE(world.state("grass_block"), snowy);

    // The text made from an object shows in the message for an unknown block.
    const struct {
        const char* state;
        const char* message;
    } cases[] = {
        {R"({"Name": "zuriredev:log", "Properties": {"axis": "y"}})", "unknown block state 'zuriredev:log[axis=y]'"},
        {R"({"Name": "log"})", "unknown block state 'log'"},
        {R"({"Name": "log", "Properties": {"a": 5, "b": false, "c": null, "d": [1]}})",
         "unknown block state 'log[a=5,b=false,c=,d=]'"},
        {R"({"Properties": {"axis": "y"}})", "block state without Name"},
        {"7", "bad block state"},
        {"\"nothing\"", "unknown block state 'nothing'"},
    };
    for (const auto& c : cases) {
        MaterialWorld bad("states-bad", {{"material_rule/r.json", std::string(R"({"type": "block", "result_state": )") + c.state + "}"}});
        EXPECT_EQ(bad.failure("r"), c.message) << c.state;
    }
}

TEST(MaterialCompiler, RuleMessages) {
    const struct {
        const char* rule;
        const char* message;
    } cases[] = {
        {"[1]", "material rule is neither a name nor an object"},
        {R"({"sequence": []})", "material rule without type"},
        {R"({"type": 3})", "material rule without type"},
        {R"({"type": "zuriredev:paint"})", "unsupported material rule type zuriredev:paint"},
        {R"({"type": "sequence"})", "sequence rule without sequence"},
        {R"({"type": "sequence", "sequence": {}})", "sequence rule without sequence"},
        {R"({"type": "condition", "if_true": "steep"})", "condition rule needs if_true and then_run"},
        {R"({"type": "condition", "then_run": {"type": "bandlands"}})", "condition rule needs if_true and then_run"},
        {R"({"type": "block"})", "missing block state"},
        // The first failure is the one reported: an inner message wins over the parent's.
        {R"({"type": "sequence", "sequence": [{"type": "block"}, {"type": "nothing"}]})", "missing block state"},
        {R"({"type": "condition", "if_true": {"type": "hole"}, "then_run": [2]})",
         "material rule is neither a name nor an object"},
        {R"({"type": "ore_vein", "density": 3, "richness": 3})", "ore_vein without density"},
        {R"({"type": "ore_vein", "density": "vein/toggle", "richness": "vein/richness", "filler_gap": "vein/gap",
            "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite"})",
         "ore_vein without raw_ore_chance"},
        {R"({"type": "ore_vein", "density": "vein/toggle", "richness": "vein/richness", "filler_gap": "vein/gap",
            "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": "x"})",
         "ore_vein without raw_ore_chance"},
        {R"({"type": "ore_vein", "density": "vein/toggle", "richness": "vein/richness", "filler_gap": "vein/gap",
            "ore_block": "iron_ore", "filler_block": "granite", "raw_ore_chance": 1})",
         "missing block state"},
    };
    for (const auto& c : cases) {
        MaterialWorld world("rule-messages", {{"material_rule/r.json", c.rule}});
        EXPECT_EQ(world.failure("r"), c.message) << c.rule;
    }
}

TEST(MaterialCompiler, VeinFunctionsMustBeBuiltIntoTheRouter) {
    MaterialWorld world("vein-refs");
    const std::string notBuilt =
        "density function zuriredev:vein/toggle was not built into the router (pass collectDensityRefs() to "
        "NoiseRouter::create)";
    EXPECT_EQ(world.failure("ore_veins", false), notBuilt);
    // A function that exists on disk but was not asked for is not built either.
    MaterialWorld other("vein-refs-other", {{"material_rule/r.json",
                                             R"({"type": "sequence", "sequence": ["ore_veins", {"type": "ore_vein",
        "density": {"name": "vein/toggle"}, "richness": "vein/richness", "filler_gap": "y"}]})"}});
    EXPECT_EQ(other.failure("r"), "ore_vein without density");
}

TEST(MaterialCompiler, SharedVeinFunctionsWidenOneUse) {
    MaterialWorld world("vein-shared", {
        {"density_function/vein/high.json", R"({"type": "range_choice", "input": "zuriredev:y", "min_inclusive": 3,
          "max_exclusive": 100.5, "when_in_range": 1, "when_out_of_range": -0.5})"},
        {"density_function/vein/above.json", R"({"type": "range_choice", "input": "y", "min_inclusive": 400,
          "max_exclusive": 500, "when_in_range": 1, "when_out_of_range": 0})"},
        // Not a range choice on y with a non-positive outside value: no narrowing.
        {"density_function/vein/positive.json", R"({"type": "range_choice", "input": "y", "min_inclusive": 0,
          "max_exclusive": 10, "when_in_range": 1, "when_out_of_range": 0.5})"},
        {"density_function/vein/on_x.json", R"({"type": "range_choice", "input": "ops/x", "min_inclusive": 0,
          "max_exclusive": 10, "when_in_range": 1, "when_out_of_range": 0})"},
        {"material_rule/r.json", R"({"type": "sequence", "sequence": [
          "ore_veins",
          {"type": "ore_vein", "density": "vein/high", "richness": "vein/richness", "filler_gap": "vein/gap",
           "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": 0},
          {"type": "ore_vein", "density": "vein/above", "richness": "vein/above", "filler_gap": "vein/gap",
           "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": 0},
          {"type": "ore_vein", "density": "vein/positive", "richness": "vein/on_x", "filler_gap": "vein/gap",
           "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": 0},
          {"type": "ore_vein", "density": "vein/on_x", "richness": "vein/on_x", "filler_gap": "vein/gap",
           "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": 0}
        ]})"},
    });
    auto system = world.mustBuild("r");
    ASSERT_TRUE(system);
    ASSERT_EQ(system->oreVeins.size(), 5u);
    EXPECT_EQ(system->oreVeins[1].lowY, 3);
    EXPECT_EQ(system->oreVeins[1].highY, 100);  // ceil(100.5) - 1
    EXPECT_EQ(system->oreVeins[2].lowY, 400);
    EXPECT_EQ(system->oreVeins[2].highY, 319);
    EXPECT_EQ(system->oreVeins[3].lowY, -64);
    EXPECT_EQ(system->oreVeins[3].highY, 319);
    const struct {
        const char* name;
        int32_t lowY, highY, startY, count;
    } uses[] = {
        {"zuriredev:vein/toggle", -60, 50, -64, 115},
        {"vein/richness", -60, 100, -64, 165},  // shared by the first two veins
        {"vein/high", 3, 100, 0, 101},
        {"vein/above", 400, 319, 400, 0},  // wholly above the world's top
        {"vein/positive", -64, 319, -64, 384},
        {"vein/on_x", -64, 319, -64, 384},
    };
    ASSERT_EQ(system->densityUses.size(), std::size(uses));
    for (size_t k = 0; k < std::size(uses); ++k) {
        const DensityUse& use = system->densityUses[k];
        EXPECT_EQ(use.handle.node, world.router->densityByName(uses[k].name).node) << uses[k].name;
        EXPECT_EQ(use.lowY, uses[k].lowY) << uses[k].name;
        EXPECT_EQ(use.highY, uses[k].highY) << uses[k].name;
        EXPECT_EQ(use.startY, uses[k].startY) << uses[k].name;
        EXPECT_EQ(use.count, uses[k].count) << uses[k].name;
    }
}

// A chain of named rules: chain/0 names chain/1 ... and the last holds a block.
std::vector<std::pair<std::string, std::string>> chain(int files) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int k = 0; k + 1 < files; ++k)
        out.push_back({"material_rule/chain/" + std::to_string(k) + ".json", "\"chain/" + std::to_string(k + 1) + "\""});
    out.push_back(blockRule("chain/" + std::to_string(files - 1), "sand"));
    return out;
}

TEST(MaterialCompiler, RulesNestAtMost64Deep) {
    // With the root name at depth 0 and its file's value at 1, the 64th file's value is at 64.
    {
        MaterialWorld world("depth-64", chain(64));
        auto system = world.mustBuild("chain/0");
        ASSERT_TRUE(system);
        EXPECT_EQ(system->rules[static_cast<size_t>(system->root)].state, world.state("sand"));
    }
    {
        MaterialWorld world("depth-65", chain(65));
        std::vector<std::string> names;
        std::string error = "earlier text";
        EXPECT_FALSE(collectDensityRefs(world.folder, "chain/0", names, error));
        EXPECT_EQ(error, "material rules nest too deeply");
    }
    // Sequences count too: 62 nested sequences below a root file reach depth 64 at the block.
    const auto nested = [](int levels) {
        std::string text = R"({"type": "block", "result_state": "sand"})";
        for (int k = 0; k < levels; ++k) text = R"({"type": "sequence", "sequence": [)" + text + "]}";
        return text;
    };
    MaterialWorld world("depth-nested", {{"material_rule/ok.json", nested(63)}, {"material_rule/deep.json", nested(64)}});
    EXPECT_TRUE(world.mustBuild("ok"));
    EXPECT_EQ(world.failure("deep"), "material rules nest too deeply");
}

TEST(MaterialCompiler, SelfReferencesAreRefused) {
    MaterialWorld world("cycles", {
        {"material_rule/loop/a.json", R"({"type": "sequence", "sequence": ["loop/b"]})"},
        {"material_rule/loop/b.json", R"({"type": "sequence", "sequence": ["zuriredev:loop/a"]})"},
        conditionRoot("not_loop", R"("loop/c")"),
        {"material_condition/loop/c.json", R"({"type": "not", "invert": "loop/c"})"},
    });
    // The pre-scan visits each name once and passes.
    std::vector<std::string> names;
    std::string error;
    EXPECT_TRUE(collectDensityRefs(world.folder, "loop/a", names, error)) << error;
    EXPECT_EQ(world.failure("loop/a"), "material rule 'zuriredev:loop/a' refers to itself");
    EXPECT_EQ(world.failure("not_loop"), "material condition 'loop/c' refers to itself");
    // A chain of "not" deeper than 64 is refused.
    std::string deep = R"({"type": "hole"})";
    for (int k = 0; k < 65; ++k) deep = R"({"type": "not", "invert": )" + deep + "}";
    MaterialWorld nots("deep-not", {conditionRoot("r", deep)});
    EXPECT_EQ(nots.failure("r"), "material conditions nest too deeply");
}

// A named rule or condition is compiled once and shared by every later reference at any depth, so
// the nesting bounds do not bound the chain the surface pass goes down: files that each wrap the
// one before in 50 sequences (or invert it 60 times), each reached first from the root's sequence,
// chained without end (a thousand of them overflowed the stack at the first chunk). Past 1,024
// levels the build is refused.
TEST(MaterialCompiler, SharedReferencesChainAtMost1024Levels) {
    const auto rules = [](int files) {
        std::vector<std::pair<std::string, std::string>> out = {blockRule("chain/r0", "sand")};
        std::string root = R"({"type": "sequence", "sequence": [)";
        for (int k = 1; k <= files; ++k) {
            std::string text = '"' + std::string("chain/r") + std::to_string(k - 1) + '"';
            for (int i = 0; i < 50; ++i) text = R"({"type": "sequence", "sequence": [)" + text + "]}";
            out.push_back({"material_rule/chain/r" + std::to_string(k) + ".json", text});
            // Never true, so that only the last file is walked down.
            root += R"({"type": "condition", "if_true": {"type": "y_above", "anchor": {"absolute": 1000},
                        "surface_depth_multiplier": 0, "add_stone_depth": false}, "then_run": "chain/r)" +
                    std::to_string(k) + "\"},";
        }
        out.push_back({"material_rule/root.json", root + "\"chain/r" + std::to_string(files) + "\"]}"});
        return out;
    };
    const auto conditions = [](int files) {
        std::vector<std::pair<std::string, std::string>> out = {
            {"material_condition/chain/c0.json", R"({"type": "above_preliminary_surface"})"}};
        std::string root = R"({"type": "sequence", "sequence": [)";
        for (int k = 1; k <= files; ++k) {
            std::string text = '"' + std::string("chain/c") + std::to_string(k - 1) + '"';
            for (int i = 0; i < 60; ++i) text = R"({"type": "not", "invert": )" + text + "}";
            out.push_back({"material_condition/chain/c" + std::to_string(k) + ".json", text});
            root += std::string(k > 1 ? "," : "") + R"({"type": "condition", "if_true": "chain/c)" + std::to_string(k) +
                    R"(", "then_run": {"type": "block", "result_state": "sand"}})";
        }
        out.push_back({"material_rule/root.json", root + "]}"});
        return out;
    };
    const std::string rulesTooLong = "material rules chain more than 1024 levels through their references";
    const std::string conditionsTooLong = "material conditions chain more than 1024 levels through their references";
    const struct {
        bool conditions;
        int files;
        const std::string* message;  // null: built (rules: 2 + 50 files levels; conditions: 1 + 60 files)
    } cases[] = {{false, 20, nullptr},        {false, 21, &rulesTooLong},        {false, 1000, &rulesTooLong},
                 {true, 17, nullptr}, {true, 18, &conditionsTooLong}, {true, 1000, &conditionsTooLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.conditions ? "conditions" : "rules") + " x " + std::to_string(c.files));
        MaterialWorld world(std::string("chain-") + (c.conditions ? "c" : "r") + std::to_string(c.files),
                            c.conditions ? conditions(c.files) : rules(c.files));
        if (c.message) EXPECT_EQ(world.failure("root"), *c.message);
        else EXPECT_TRUE(world.mustBuild("root"));
    }
}

// The surface pass may walk every rule of the tree at a block, and a shared name counts at each
// of its uses: a hundred uses of a rule of a hundred uses of a block are 10,101 rules, a hundred
// of those would be a million (five such levels were ten billion a block). Past 16,384 the build
// is refused, however few rules the files hold.
TEST(MaterialCompiler, RuleTreesCountSharedNamesAtEveryUse) {
    const auto uses = [](const std::string& name, int count) {
        std::string text = R"({"type": "sequence", "sequence": [)";
        for (int i = 0; i < count; ++i) text += (i ? ", \"" : "\"") + name + '"';
        return text + "]}";
    };
    const std::string tooMany = "material rules hold more than 16384 rules counted at every use of their names";
    MaterialWorld world("rule-tree", {
        blockRule("tree/block", "sand"),
        {"material_rule/tree/hundred.json", uses("tree/block", 100)},
        {"material_rule/tree/ten_thousand.json", uses("tree/hundred", 100)},
        {"material_rule/tree/million.json", uses("tree/ten_thousand", 100)},
        {"material_rule/tree/flat_ok.json", uses("tree/block", 16383)},
        {"material_rule/tree/flat_over.json", uses("tree/block", 16384)},
        {"material_rule/tree/two.json", uses("tree/ten_thousand", 2)},
    });
    EXPECT_TRUE(world.mustBuild("tree/ten_thousand"));
    EXPECT_TRUE(world.mustBuild("tree/flat_ok"));
    for (const char* root : {"tree/million", "tree/flat_over", "tree/two"}) EXPECT_EQ(world.failure(root), tooMany) << root;
}

TEST(MaterialCompiler, FileFailuresNameTheFolderAndTheReference) {
    MaterialWorld world("files", {
        {"material_rule/broken.json", R"({"type": "sequence",)"},
        {"material_rule/uses_broken.json", R"({"type": "sequence", "sequence": ["zuriredev:broken"]})"},
        conditionRoot("no_condition", R"("absent")"),
    });
    // In the generator's order the pre-scan meets a missing root first, with the reader's message.
    const std::string missing = world.failure("zuriredev:nothing");
    EXPECT_EQ(missing, "cannot open " + (world.folder / "material_rule" / "nothing.json").string());
    // The pre-scan reports the reader's message alone; the compiler adds folder and reference.
    std::string scan;
    std::vector<std::string> names;
    EXPECT_FALSE(collectDensityRefs(world.folder, "uses_broken", names, scan));
    EXPECT_EQ(scan.rfind((world.folder / "material_rule" / "broken.json").string() + ": ", 0), 0u) << scan;

    MaterialSystemParams params;
    std::string error;
    // Straight to the build, so that the compiler's own message shows.
    world.densityRefs.clear();
    world.router = NoiseRouter::create(world.folder, 42, error, "overworld", {});
    ASSERT_TRUE(world.router) << error;
    world.biomes = loadBiomes(world.folder / "biome", error);
    world.stateTable = stateMaterialBits(*world.registry);
    params = {world.folder, "uses_broken", world.router.get(), world.biomes, world.registry.get(), &world.stateTable};
    EXPECT_FALSE(buildMaterialSystem(params, error));
    EXPECT_EQ(error.rfind("material_rule 'zuriredev:broken': " + (world.folder / "material_rule" / "broken.json").string() + ": ", 0), 0u)
        << error;
    params.rootRule = "no_condition";
    EXPECT_FALSE(buildMaterialSystem(params, error));
    EXPECT_EQ(error, "material_condition 'absent': cannot open " + (world.folder / "material_condition" / "absent.json").string());
    params.rootRule = "../noise/surface";
    EXPECT_FALSE(buildMaterialSystem(params, error));
    EXPECT_EQ(error, "material_rule '../noise/surface': the name leads outside the material_rule folder");
    params.rootRule = "absent";
    EXPECT_FALSE(buildMaterialSystem(params, error));
    EXPECT_EQ(error, "material_rule 'absent': cannot open " + (world.folder / "material_rule" / "absent.json").string());
}

}  // namespace
}  // namespace drovik::worldgen
