// Block loot: the random draws against a Python MT19937 of the test's own, the edge cases of the
// tables as one table of small loot tables, the kit's tables, a committed drop list for a fixed
// seed, the caches, and the budget that ends rolls of runaway tables.
#include "client/data/block_loot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "client/data/item_registry.h"
#include "client/data/json_file.h"
#include "client/data/loot_random.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The kit's blocks with two mod blocks (one needing a tool), and its items with theirs.
struct LootKit {
    // Folder that holds the kit's data files; BlockLoot takes it as its base, so the tables lie
    // under its "data" subfolder.
    fs::path data;
    std::shared_ptr<BlockRegistry> blocks;
    std::shared_ptr<ItemRegistry> items;
};
// Built on the first call and shared by the tests after that, so they must not change its files or
// registries. It lives until the program ends, which lets each BlockLoot work with plain pointers
// into it.
const LootKit& lootKit() {
    static const LootKit k = [] {
        LootKit kit;
        kit.data = kit::freshFolder("loot-data");
        kit::writeDataFolder(kit.data);
        std::string error;
        auto base = BlockRegistry::loadFromGameData(kit.data, kit::freshFolder("loot-block-cache"), error);
        // Throws, because the lambda has to return a value and no ASSERT can be used in it. A
        // static whose initialiser throws is built anew on the next call, so each test that needs
        // the kit reports the failure.
        if (!base) throw std::runtime_error(error);
        // The fifth field is what sets the two apart in the cases below: ruby_block, with true,
        // drops itself only for a hand that holds something, and soft_block drops for an empty
        // hand too.
        kit.blocks = BlockRegistry::withModBlocks(
            *base, {{"lootmod:ruby_block", 3, 3, 0, true, false, "stone"}, {"lootmod:soft_block", 1, 1, 0, false, false, "wool"}});
        kit.items = ItemRegistry::loadFromGameData(kit.data, kit::freshFolder("loot-item-cache"), kit.blocks.get(), error);
        if (!kit.items) throw std::runtime_error(error);
        // The item registry is read from the kit's files, which do not know the mod blocks, so
        // their items are added by hand under the same names.
        for (const char* name : {"lootmod:ruby_block", "lootmod:soft_block"}) {
            ItemInfo info;
            info.name = name;
            kit.items->addItem(info);
        }
        // Comes after the last addItem, so that the mod items are there when items and blocks are
        // linked.
        kit.items->linkBlocks(*kit.blocks);
        return kit;
    }();
    return k;
}

// Takes a name with optional properties, such as "wheat[age=7]", and throws on a text the registry
// cannot parse, so a typo is not mistaken for a block without drops.
Block state(const char* text) {
    auto s = lootKit().blocks->parseState(text);
    if (!s) throw std::runtime_error(std::string("no state ") + text);
    return *s;
}

// An empty name stands for the empty hand. Any other name has to exist in the kit, as the lookup
// is dereferenced unchecked.
ItemStack tool(const char* name) {
    if (!*name) return ItemStack();
    return ItemStack(*lootKit().items->findItem(name), 1);
}

// "name xcount" per drop, in order.
std::string describe(const std::vector<ItemStack>& drops) {
    // No drops give an empty string. Equal items are not merged, so "stick x1, stick x1" tells two
    // rolls apart from one roll with a count of 2.
    std::string out;
    for (const ItemStack& s : drops) {
        if (!out.empty()) out += ", ";
        out += lootKit().items->get(s.id).name + " x" + std::to_string(s.count);
    }
    return out;
}

// ---- the draws ----

TEST(LootRandom, EngineAndPythonOracleAgree) {
    // The C++ standard fixes the 10000th output of an engine with the default seed, so 9999 are
    // thrown away first. This ties the library's engine down before it is compared with the
    // script's.
    std::mt19937 standard;
    for (int i = 0; i < 9999; ++i) standard();
    EXPECT_EQ(standard(), 4123659995u);

    // 5489 is the engine's default seed, and 4294967295 the largest that fits in 32 bits.
    const std::vector<uint32_t> seeds = {5489, 1, 42, 20261215, 4294967295u};
    // Needs python3 on the path. The script and output paths are put in single quotes so that
    // spaces in them do not split the command.
    std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/data/loot_random_oracle.py'";
    for (uint32_t s : seeds) command += " " + std::to_string(s);
    const fs::path out = kit::freshFolder("loot-oracle") / "draws.json";
    command += " > '" + out.string() + "'";
    // Any exit status but 0 stops the test here, before a missing or half-written result is read.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto oracle = readJsonFile(out);
    ASSERT_TRUE(oracle);
    // The position in this array is the index into the script's "uniform" lists, so the order has
    // to match the script. The third range has 2^31 + 1 values, the fourth covers all 2^32, and
    // the last has exactly 2^30.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 5},           {-3, 3},  {-(1 << 30), 1 << 30},
                                                  {INT32_MIN, INT32_MAX}, {10, 11}, {0, (1 << 30) - 1}};
    // Matched by position with the script's "bernoulli" lists, like the ranges.
    const float probabilities[] = {0.5f, 0.25f, 0.999f, 0.0f};
    size_t redrawn = 0;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        const json& o = (*oracle)[std::to_string(seed)];
        // One engine runs through all sections in the order of the script. A draw too many or too
        // few anywhere shifts everything after it, up to the final comparison with "after".
        std::mt19937 random(seed);
        for (const json& raw : o["raw"]) EXPECT_EQ(random(), raw.get<uint32_t>());
        for (const json& bits : o["floats"]) {
            const float f = lootrandom::canonicalFloat(random);
            uint32_t mine = 0;
            // The bits are compared and not the values within a tolerance, so a difference in the
            // last place of the rounding shows.
            std::memcpy(&mine, &f, 4);
            EXPECT_EQ(mine, bits.get<uint32_t>());
            EXPECT_LT(f, 1.0f);
        }
        for (size_t r = 0; r < std::size(ranges); ++r) {
            // A copy from before the draws, used below to count how many outputs they took.
            const std::mt19937 before = random;
            for (const json& v : o["uniform"][r]) {
                const int32_t got = lootrandom::uniformInt(random, ranges[r].first, ranges[r].second);
                EXPECT_EQ(got, v.get<int32_t>()) << "range " << r;
                EXPECT_GE(got, ranges[r].first);
                EXPECT_LE(got, ranges[r].second);
            }
            // Outputs taken beyond one per draw are redraws; the range of 2^31 + 1 values forces some.
            std::mt19937 walk = before;
            // The copy is stepped until its state equals that of the used engine, and the steps
            // are the outputs taken. The cap of 1000 ends the loop if the states never meet.
            size_t taken = 0;
            while (!(walk == random) && taken < 1000) walk(), ++taken;
            // With 20 draws in the range, 20 outputs are the least possible and the rest are
            // redraws. Only one whole copy of 2^31 + 1 values fits into 2^32 outputs, so nearly
            // half of the outputs have to be drawn again.
            if (r == 2) redrawn += taken - 20;
        }
        for (size_t p = 0; p < std::size(probabilities); ++p)
            for (const json& v : o["bernoulli"][p]) EXPECT_EQ(lootrandom::bernoulli(random, probabilities[p]), v.get<bool>());
        EXPECT_EQ(random(), o["after"].get<uint32_t>());
    }
    // Summed over all seeds. At 0 the redraw path would not have run, and the agreement above
    // would say nothing about it.
    EXPECT_GT(redrawn, 0u);
}

TEST(LootRandom, CanonicalFloatNeverReachesOne) {
    // Output 8198 of seed 293 is at least 2^32 - 128, which rounds to 2^32 in single precision.
    std::mt19937 random(293);
    // Skips 8197 outputs, so the next one is number 8198.
    random.discard(8197);
    // A copy looks at the output, so the engine under test still has it to come.
    std::mt19937 peek = random;
    // 0xFFFFFF80 is 2^32 - 128. This confirms that the draw is in the range that rounds up,
    // without which the next check would prove little.
    ASSERT_GE(peek(), 0xFFFFFF80u);
    // The largest float below 1. Dividing the rounded value by 2^32 would give exactly 1.0, so the
    // result has to be held down.
    EXPECT_EQ(lootrandom::canonicalFloat(random), 0x1.fffffep-1f);
    // peek has taken one output, so equal states mean that the float took one as well.
    EXPECT_TRUE(random == peek);
    // Not even a probability of 0.99999994 passes that draw: it must be greater than the float.
    random.seed(293);
    random.discard(8197);
    EXPECT_FALSE(lootrandom::bernoulli(random, 0x1.fffffep-1f));
}

// ---- the tables ----

// A base folder holding one table (by default for granite, which the kit gives none) and its
// predicates.
struct Fixture {
    // The folder to hand to BlockLoot as its base.
    fs::path base;
    explicit Fixture(const std::string& table, const std::vector<std::pair<std::string, std::string>>& predicates = {},
                     const std::string& block = "granite") {
        // Every Fixture asks for the same folder name, so use one up before building the next:
        // BlockLoot reads its files when a roll needs them, not only when it is built.
        base = kit::freshFolder("loot-case");
        // An empty text writes no file, which is how a case asks for a block without a table.
        if (!table.empty()) kit::writeTextFile(base / "data" / "zuriredev" / "loot_table" / "blocks" / (block + ".json"), table);
        for (const auto& [name, text] : predicates)
            kit::writeTextFile(base / "data" / "zuriredev" / "predicate" / (name + ".json"), text);
    }
};

// Both arguments are pasted in as JSON text. The entries bring their own brackets, so a case can
// also pass something that is not an array.
std::string onePool(const std::string& rolls, const std::string& entries) {
    return R"({"pools": [{"rolls": )" + rolls + R"(, "entries": )" + entries + "}]}";
}
// extra is pasted in before the closing brace and has to start with its own comma. item("coal",
// when("X")) gives an object with type, name and a condition of X.
std::string item(const char* name, const std::string& extra = "") {
    return std::string(R"({"type": "zuriredev:item", "name": "zuriredev:)") + name + "\"" + extra + "}";
}
std::string when(const std::string& condition) { return R"(, "condition": )" + condition; }

struct LootCase {
    const char* what;
    std::string table;
    std::string drops;     // describe() of the drops
    // Checked apart from the drops, because a roll can give the right items and still take one
    // output too many, which would shift every later roll from the same engine.
    int draws = -1;        // outputs the roll takes from the engine; -1: not checked
    const char* toolName = "";
    // May carry properties, such as "wheat[age=6]"; these choose the state, and the part before
    // the bracket names the table file.
    const char* block = "granite";
    // Name and text of each predicate file to write next to the table.
    std::vector<std::pair<std::string, std::string>> predicates = {};
};

// Each case is a small table with its exact drops for seed 7. Many of them pin what happens to
// input that is incomplete: an unknown modifier is skipped, an unknown condition or missing
// predicate holds, and an unknown item or entry type drops nothing.
TEST(BlockLoot, EdgeCases) {
    const std::string stick = item("stick");
    // A format string for snprintf: the %s takes the item name or tag. The finished text has to
    // fit in the 200 bytes of the buffer below, or it would be cut and no longer be JSON.
    const std::string matchTool = R"({"type": "zuriredev:match_tool", "predicate": {"items": "%s"}})";
    auto toolCondition = [&](const char* items) {
        char text[200];
        std::snprintf(text, sizeof text, matchTool.c_str(), items);
        return item("diamond", when(text));
    };
    // Fractions of rolls are cut towards zero, so 1.9 gives one roll and -1.9 none. A uniform
    // range of 3..1 gives its min without a draw. A pool draws only when more than one candidate
    // is left, so a single entry of weight 0 still drops, and two of weight 0 cost one draw.
    // Counts stop at the 32-bit limit: 1e12 becomes 2147483647, and adding 5 leaves it there.
    // random_chance takes an output even when its chance is 1 or 0, while table_bonus without
    // chances takes none.
    const std::vector<LootCase> cases = {
        {"uniform rolls 2..2", onePool(R"({"type": "uniform", "min": 2, "max": 2})", "[" + stick + "]"), "stick x1, stick x1", 0},
        {"uniform rolls 3..1", onePool(R"({"type": "zuriredev:uniform", "min": 3, "max": 1})", "[" + stick + "]"),
         "stick x1, stick x1, stick x1", 0},
        {"rolls 1.9", onePool("1.9", "[" + stick + "]"), "stick x1", 0},
        {"rolls -1.9", onePool("-1.9", "[" + stick + "]"), "", 0},
        {"rolls 0", onePool("0", "[" + stick + "]"), "", 0},
        {"rolls -1", onePool("-1", "[" + stick + "]"), "", 0},
        {"rolls a text counts 1", onePool(R"("two")", "[" + stick + "]"), "stick x1", 0},
        {"rolls absent", R"({"pools": [{"entries": [)" + stick + "]}]}", "stick x1", 0},
        {"one entry of weight 0", onePool("1", "[" + item("stick", R"(, "weight": 0)") + "]"), "stick x1", 0},
        {"weights 0 and 0: one draw", onePool("1", "[" + item("stick", R"(, "weight": 0)") + "," + item("coal", R"(, "weight": 0)") + "]"),
         "stick x1", 1},  // seed 7's first draw from 0..1 is 0 (the oracle's)
        {"only one candidate holds", onePool("1", "[" + item("coal", when(R"({"type": "inverted"})")) + "," + stick + "]"), "stick x1", 0},
        {"weights 1 and 3", onePool("4", "[" + item("stick", R"(, "weight": 1)") + "," + item("coal", R"(, "weight": 3)") + "]"),
         "stick x1, stick x1, coal x1, coal x1", 4},  // the oracle's draws from 0..3: 0, 0, 3, 1
        {"no entries", onePool("2", "[]"), "", 0},
        {"entries not an array", onePool("1", stick), "", 0},
        {"unknown item", onePool("1", "[" + item("nothing") + "]"), "", 0},
        {"air", onePool("1", "[" + item("air") + "]"), "", 0},
        {"set_count 0", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": 0}])") + "]"), "", 0},
        {"set_count add -1", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": -1, "add": true}])") + "]"), "", 0},
        {"set_count add 2", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": 2, "add": true}])") + "]"),
         "stick x3", 0},
        {"set_count past 32 bits", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": 1e12}, {"type": "set_count", "count": 5, "add": true}])") + "]"),
         "stick x2147483647", 0},
        {"limit_count min 2", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "limit_count", "limit": {"min": 2}}])") + "]"),
         "stick x2", 0},
        {"limit_count max 1", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": 3}, {"type": "limit_count", "limit": {"max": 1}}])") + "]"),
         "stick x1", 0},
        {"modifier not an array", onePool("1", "[" + item("stick", R"(, "modifier": {"type": "set_count", "count": 3})") + "]"), "stick x1", 0},
        {"unknown modifier", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "explosion_decay"}, 5])") + "]"), "stick x1", 0},
        {"missing predicate holds", onePool("1", "[" + item("stick", when(R"("zuriredev:no_such_predicate")")) + "]"), "stick x1", 0},
        {"self-referring predicate holds", onePool("1", "[" + item("stick", when(R"("loop")")) + "]"), "stick x1", 0, "", "granite",
         {{"loop", R"("zuriredev:loop")"}}},
        {"predicate that fails", onePool("1", "[" + item("stick", when(R"("zuriredev:never")")) + "]"), "", 0, "", "granite",
         {{"never", R"({"type": "zuriredev:any_of", "terms": []})"}}},
        {"any_of []", onePool("1", "[" + item("stick", when(R"({"type": "any_of", "terms": []})")) + "]"), "", 0},
        {"all_of []", onePool("1", "[" + item("stick", when(R"({"type": "all_of", "terms": []})")) + "]"), "stick x1", 0},
        {"any_of without terms", onePool("1", "[" + item("stick", when(R"({"type": "any_of"})")) + "]"), "stick x1", 0},
        {"inverted without term", onePool("1", "[" + item("stick", when(R"({"type": "inverted"})")) + "]"), "", 0},
        {"inverted any_of []", onePool("1", "[" + item("stick", when(R"({"type": "inverted", "term": {"type": "any_of", "terms": []}})")) + "]"),
         "stick x1", 0},
        {"an empty array of conditions", onePool("1", "[" + item("stick", when("[]")) + "]"), "stick x1", 0},
        {"an unknown condition", onePool("1", "[" + item("stick", when(R"({"type": "survives_explosion"})")) + "]"), "stick x1", 0},
        {"enchantment_active_check", onePool("1", "[" + item("stick", when(R"({"type": "enchantment_active_check"})")) + "]"), "", 0},
        {"random_chance 1 draws", onePool("1", "[" + item("stick", when(R"({"type": "random_chance"})")) + "]"), "stick x1", 1},
        {"random_chance 0", onePool("1", "[" + item("stick", when(R"({"type": "random_chance", "chance": 0})")) + "]"), "", 1},
        {"random_chance as a provider", onePool("1", "[" + item("stick", when(R"({"type": "random_chance", "chance": {"type": "constant", "value": 1}})")) + "]"),
         "stick x1", 1},
        {"table_bonus without chances", onePool("1", "[" + item("stick", when(R"({"type": "table_bonus", "chances": []})")) + "]"), "stick x1", 0},
        {"pool condition", R"({"pools": [{"condition": {"type": "inverted"}, "entries": [)" + stick + "]}, 7, " +
                               R"({"entries": [)" + item("coal") + "]}]}",
         "coal x1", 0},
        {"match_tool #pickaxes, diamond pickaxe", onePool("1", "[" + toolCondition("#pickaxes") + "]"), "diamond x1", 0, "diamond_pickaxe"},
        {"match_tool #zuriredev:pickaxes, diamond pickaxe", onePool("1", "[" + toolCondition("#zuriredev:pickaxes") + "]"), "diamond x1", 0,
         "diamond_pickaxe"},
        {"match_tool #pickaxes, diamond axe", onePool("1", "[" + toolCondition("#pickaxes") + "]"), "", 0, "diamond_axe"},
        {"match_tool #axes, diamond axe", onePool("1", "[" + toolCondition("#axes") + "]"), "diamond x1", 0, "diamond_axe"},
        {"match_tool #axes, diamond pickaxe", onePool("1", "[" + toolCondition("#axes") + "]"), "", 0, "diamond_pickaxe"},
        {"match_tool #logs", onePool("1", "[" + toolCondition("#logs") + "]"), "", 0, "oak_log"},
        {"match_tool #pickaxes, empty hand", onePool("1", "[" + toolCondition("#pickaxes") + "]"), "", 0, ""},
        {"match_tool by name", onePool("1", "[" + toolCondition("zuriredev:diamond_axe") + "]"), "diamond x1", 0, "diamond_axe"},
        {"match_tool items list", onePool("1", "[" + item("diamond", when(R"({"type": "match_tool", "predicate": {"items": [5, "stick", "#swords"]}})")) + "]"),
         "diamond x1", 0, "stick"},
        {"match_tool without items", onePool("1", "[" + item("diamond", when(R"({"type": "match_tool", "predicate": {}})")) + "]"), "diamond x1",
         0, "stick"},
        {"match_tool without items, empty hand", onePool("1", "[" + item("diamond", when(R"({"type": "match_tool", "predicate": {}})")) + "]"),
         "", 0, ""},
        {"match_tool with component tests", onePool("1", "[" + item("diamond", when(R"({"type": "match_tool", "predicate": {"predicates": {}}})")) + "]"),
         "", 0, "diamond_pickaxe"},
        {"match_block age 7", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "blocks": "zuriredev:wheat", "state": {"age": {"min": 7}}})")) + "]"),
         "bread x1", 0, "", "wheat[age=7]"},
        {"match_block age 6", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "state": {"age": {"min": 7}}})")) + "]"), "", 0, "",
         "wheat[age=6]"},
        {"match_block age text", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "state": {"age": "6", "missing": ""}})")) + "]"),
         "bread x1", 0, "", "wheat[age=6]"},
        {"match_block missing property", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "state": {"missing": "x"}})")) + "]"),
         "", 0, "", "wheat[age=6]"},
        {"match_block missing property as a number", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "state": {"missing": {"max": 0}}})")) + "]"),
         "bread x1", 0, "", "wheat[age=6]"},
        {"match_block boolean", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "state": {"unstable": true}})")) + "]"),
         "bread x1", 0, "", "tnt[unstable=true]"},
        {"match_block other block", onePool("1", "[" + item("bread", when(R"({"type": "match_block", "blocks": ["carrots", "stone"]})")) + "]"),
         "", 0, "", "wheat[age=6]"},
        // Groups, alternatives and sequences.
        {"alternatives", onePool("1", R"([{"type": "alternatives", "children": [5, )" + item("coal", when(R"({"type": "inverted"})")) + "," +
                                          stick + "," + item("diamond") + "]}]"),
         "stick x1", 0},
        {"group", onePool("1", R"([{"type": "group", "children": [)" + item("coal", when(R"({"type": "inverted"})")) + "," + stick + "," +
                                   item("diamond") + "]}]"),
         "stick x1, diamond x1", 0},
        {"sequence", onePool("1", R"([{"type": "sequence", "children": [)" + stick + "," + item("coal", when(R"({"type": "inverted"})")) +
                                      "," + item("diamond") + "]}]"),
         "stick x1", 0},
        {"entry of unknown type", onePool("1", R"([{"type": "tag", "name": "zuriredev:planks"}])"), "", 0},
        // Blocks without a table.
        {"other namespace, tool needed, with a tool", "", "lootmod:ruby_block x1", 0, "stick", "lootmod:ruby_block"},
        {"other namespace, tool needed, empty hand", "", "", 0, "", "lootmod:ruby_block"},
        {"other namespace, no tool needed", "", "lootmod:soft_block x1", 0, "", "lootmod:soft_block"},
        {"zuriredev block without a table", "", "", 0, "diamond_pickaxe", "granite"},
        {"a table that is no object", "[1, 2]", "", 0},
        {"a table that is no JSON", "{\"pools\": [", "", 0},
    };
    for (const LootCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string block(c.block);
        // Cuts "wheat[age=6]" to "wheat". Without a bracket, find returns npos and substr keeps
        // the whole name.
        Fixture f(c.table, c.predicates, block.substr(0, block.find('[')));
        // A new object for each case, since BlockLoot keeps the documents it has read and would
        // answer with the table of the case before.
        BlockLoot loot(f.base, lootKit().blocks.get(), lootKit().items.get());
        // The same seed for every case; the expected drops and counts of draws hold for 7 only.
        std::mt19937 random(7);
        const ItemStack hand = tool(c.toolName);
        EXPECT_EQ(describe(loot.rollDrops(state(c.block), hand, random)), c.drops);
        if (c.draws >= 0) {
            // A second engine with the same seed is moved on by the expected number of outputs.
            // The two states are equal only if the roll took exactly that many.
            std::mt19937 fresh(7);
            fresh.discard(static_cast<unsigned long long>(c.draws));
            EXPECT_TRUE(fresh == random) << "draws";
        }
    }
}

TEST(BlockLoot, KitTables) {
    // One object serves all the rolls below, so the later ones also run on documents it has
    // already read.
    BlockLoot loot(lootKit().data, lootKit().blocks.get(), lootKit().items.get());
    struct Roll {
        const char* block;
        const char* toolName;
        const char* drops;
    };
    // Stone drops itself for the pickaxe alone; the axe gets cobblestone, like the bare hand.
    // Granite has no table in the kit and belongs to the game's own namespace, so it drops nothing
    // even for a pickaxe.
    const Roll rolls[] = {
        {"stone", "diamond_pickaxe", "stone x1"},
        {"stone", "", "cobblestone x1"},
        {"stone", "diamond_axe", "cobblestone x1"},
        {"wheat[age=6]", "", "wheat_seeds x1"},
        {"grass_block", "", "dirt x1"},
        {"dirt", "", "dirt x1"},  // the self-referring predicate holds
        {"dirt", "diamond_pickaxe", "dirt x1, diamond x1"},
        {"granite", "diamond_pickaxe", ""},
    };
    for (const Roll& r : rolls) {
        // A fresh engine per row, so that adding or moving a row does not change the draws of the
        // others.
        std::mt19937 random(3);
        EXPECT_EQ(describe(loot.rollDrops(state(r.block), tool(r.toolName), random)), r.drops) << r.block << " " << r.toolName;
    }
    // Ripe wheat: bread, then seeds with three bonus trials; gravel between one and two; leaves
    // always end with the sequence's sapling and stick.
    for (uint32_t seed = 0; seed < 40; ++seed) {
        // The three rolls below share this engine, so the seed also varies where the gravel and
        // the leaves start in the sequence.
        std::mt19937 random(seed);
        const auto wheat = loot.rollDrops(state("wheat[age=7]"), ItemStack(), random);
        // The checks below read both elements, so a wrong size has to end the test here.
        ASSERT_EQ(wheat.size(), 2u);
        EXPECT_EQ(wheat[0].id, *lootKit().items->findItem("bread"));
        EXPECT_GE(wheat[1].count, 1);
        // One seed for certain and three trials that add at most one each: 1 + 3 = 4.
        EXPECT_LE(wheat[1].count, 4);
        const auto gravel = loot.rollDrops(state("gravel"), ItemStack(), random);
        ASSERT_EQ(gravel.size(), 1u);
        EXPECT_GE(gravel[0].count, 1);
        EXPECT_LE(gravel[0].count, 2);
        const std::string leaves = describe(loot.rollDrops(state("oak_leaves"), ItemStack(), random));
        const std::string tail = "oak_sapling x1, stick x1";
        // The size is tested first: for a shorter text the subtraction would wrap to a huge
        // position and compare would throw. Other drops may stand before the two, so only the end
        // is fixed.
        EXPECT_TRUE(leaves.size() >= tail.size() && leaves.compare(leaves.size() - tail.size(), tail.size(), tail) == 0) << leaves;
    }
}

// Every kind of draw in one table; the drops of seed 175 derived by hand from the Python
// oracle's draws: rolls 3 (uniform 1..3); roll 1: chance 0.418 < 0.5 so coal is a candidate,
// total 6, choice 1 -> coal; roll 2: chance 0.653 fails, total 4, choice 2 -> apple, bonus
// trials fail twice -> apple x1; roll 3: chance 0.610 fails, choice 0 -> stick, binomial 2 of 4
// -> stick x2; second pool: table bonus 0.168 < 0.3 -> diamond.
TEST(BlockLoot, FixedSeedDropList) {
    // The weights are 1, 2 and 3. With coal in play the total is 6, and choice 0 is stick, 1 and 2
    // coal, 3 to 5 apple. Without coal it is 4, and choices 1 to 3 are apple. So the condition of
    // coal has to be drawn before the choice, on every roll.
    const std::string table = R"({"pools": [
        {"rolls": {"type": "uniform", "min": 1, "max": 3}, "entries": [
            {"type": "item", "name": "stick", "weight": 1,
             "modifier": [{"type": "set_count", "count": {"type": "binomial", "n": 4, "p": 0.5}}]},
            {"type": "item", "name": "coal", "weight": 2, "condition": {"type": "random_chance", "chance": 0.5}},
            {"type": "item", "name": "apple", "weight": 3,
             "modifier": [{"type": "apply_bonus", "formula": "zuriredev:binomial_with_bonus_count",
                           "parameters": {"extra": 2, "probability": 0.6}}]}]},
        {"entries": [{"type": "item", "name": "diamond", "condition": {"type": "table_bonus", "chances": [0.3, 0.5]}}]}]})";
    Fixture f(table);
    BlockLoot loot(f.base, lootKit().blocks.get(), lootKit().items.get());
    std::mt19937 random(175);
    // Drops come in the order of the rolls, pool after pool, which is why the stick of the last
    // roll stands behind the apple.
    EXPECT_EQ(describe(loot.rollDrops(state("granite"), ItemStack(), random)), "coal x1, apple x1, stick x2, diamond x1");
    EXPECT_EQ(random(), 1295588892u);  // the oracle's next output: no draw more or less
}

TEST(BlockLoot, DocumentsAreReadOnce) {
    const fs::path base = kit::freshFolder("loot-cached");
    // Works on a copy, as the test deletes files and the kit's own folder is shared with other
    // tests.
    fs::copy(lootKit().data / "data", base / "data", fs::copy_options::recursive);
    BlockLoot loot(base, lootKit().blocks.get(), lootKit().items.get());
    // Rolls each block with its own engine of seed 11, so two calls can differ only through the
    // documents and not through the draws.
    auto rollAll = [&] {
        std::string all;
        for (const char* b : {"stone", "dirt", "wheat[age=7]", "granite"}) {
            std::mt19937 random(11);
            all += describe(loot.rollDrops(state(b), tool("diamond_pickaxe"), random)) + "; ";
        }
        return all;
    };
    // This first pass makes loot read the tables and predicates; the passes below have to live on
    // what it kept.
    const std::string first = rollAll();
    // With tables and predicates gone from the disk, the same drops can only come from memory.
    // Granite is among the blocks, so the missing table was looked up too.
    fs::remove_all(base / "data" / "zuriredev" / "loot_table");
    fs::remove_all(base / "data" / "zuriredev" / "predicate");
    EXPECT_EQ(rollAll(), first);
    // A table written after a missing one was looked up stays unseen.
    kit::writeTextFile(base / "data" / "zuriredev" / "loot_table" / "blocks" / "granite.json",
                       onePool("1", "[" + item("stick") + "]"));
    // Granite would drop a stick now if its file were looked up again.
    EXPECT_EQ(rollAll(), first);
}

TEST(BlockLoot, NamesThatAreNoPathFindNothing) {
    // A predicate outside the predicate folder that would fail the condition: read, it would
    // drop nothing; a name that is no path reads no file, so the condition holds.
    const fs::path base = kit::freshFolder("loot-escape");
    // An inverted condition without a term fails, so a file that was read would show as an empty
    // drop. The three copies lie where the names below would lead if they were joined to the
    // predicate folder as they stand.
    kit::writeTextFile(base / "data" / "zuriredev" / "outside.json", R"({"type": "inverted"})");
    kit::writeTextFile(base / "outside.json", R"({"type": "inverted"})");
    kit::writeTextFile(base / "data" / "zuriredev" / "predicate" / "inside.json", R"({"type": "inverted"})");
    // Without the extension, like the other names, because predicates are named without it.
    const std::string absolute = (base / "outside").string();
    const std::vector<std::string> names = {"../outside", "a/../../outside", absolute, "zuriredev:../outside", "..\\outside",
                                            "sub//inside", "./inside"};
    for (const std::string& name : names) {
        // dump() puts the name in quotes and escapes it, which the backslash in one of the names
        // needs to be valid JSON.
        kit::writeTextFile(base / "data" / "zuriredev" / "loot_table" / "blocks" / "granite.json",
                           onePool("1", "[" + item("stick", when(json(name).dump())) + "]"));
        // A new object for each name, since the table of the round before would otherwise be kept
        // and the new name never looked up.
        BlockLoot loot(base, lootKit().blocks.get(), lootKit().items.get());
        std::mt19937 random(1);
        EXPECT_EQ(describe(loot.rollDrops(state("granite"), ItemStack(), random)), "stick x1") << name;
    }
    // The same file by a plain name is read.
    kit::writeTextFile(base / "data" / "zuriredev" / "loot_table" / "blocks" / "granite.json",
                       onePool("1", "[" + item("stick", when(R"("zuriredev:inside")")) + "]"));
    // Shows that the checks above mean something: read through a proper name, the same condition
    // fails and the stick does not drop.
    BlockLoot loot(base, lootKit().blocks.get(), lootKit().items.get());
    std::mt19937 random(1);
    EXPECT_EQ(describe(loot.rollDrops(state("granite"), ItemStack(), random)), "");
}

TEST(BlockLoot, RunawayTablesEndPromptly) {
    // Written as text by loops, 100,000 groups each inside the last, with one item in the middle.
    // A reader or roller that calls itself once per level could run out of stack on it.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += R"({"type": "group", "children": [)";
    deep += item("stick");
    for (int i = 0; i < 100000; ++i) deep += "]}";
    // A list of 100 references to the predicate that holds it. Followed without a limit, each
    // level would multiply the work by 100.
    std::string selfList = "[";
    for (int i = 0; i < 100; ++i) selfList += std::string(i ? "," : "") + "\"self\"";
    selfList += "]";
    struct Runaway {
        const char* what;
        std::string table;
        std::vector<std::pair<std::string, std::string>> predicates;
    };
    // The cases grow in different ways: depth, repeated references, rolls and the trials of one
    // count. The test pins no drops for them, only that the roll returns and that the list stays
    // short.
    const std::vector<Runaway> cases = {
        {"100,000-deep entries", onePool("1", "[" + deep + "]"), {}},
        {"a predicate listing itself 100 times", onePool("1", "[" + item("stick", when(R"("self")")) + "]"), {{"self", selfList}}},
        {"rolls of 2147483647", onePool("2147483647", "[" + item("stick") + "," + item("coal") + "]"), {}},
        {"rolls of 1e15", onePool("1e15", "[" + item("stick") + "]"), {}},
        {"binomial n of 2147483647", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "set_count", "count": {"type": "binomial", "n": 2147483647}}])") + "]"), {}},
        {"bonus extra of 2147483647", onePool("1", "[" + item("stick", R"(, "modifier": [{"type": "apply_bonus", "formula": "binomial_with_bonus_count", "parameters": {"extra": 2147483647}}])") + "]"), {}},
    };
    for (const Runaway& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew per case, so the predicate of one case is not left in reach of the next
        // object.
        Fixture f(c.table, c.predicates);
        BlockLoot loot(f.base, lootKit().blocks.get(), lootKit().items.get());
        std::mt19937 random(5);
        // The budget ends the roll: far fewer drops than the table asks for.
        const auto drops = loot.rollDrops(state("granite"), ItemStack(), random);
        // The cast also turns the constant into a temporary. EXPECT_LT takes its arguments by
        // reference, and a static member bound that way could need a definition of its own.
        EXPECT_LT(drops.size(), static_cast<size_t>(BlockLoot::kWorkBudget));
    }
}

}  // namespace
}  // namespace drovik
