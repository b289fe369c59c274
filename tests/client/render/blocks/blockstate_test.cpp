// Blockstate files: reading variants and multipart cases, and deciding which apply to a state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/app/core/log.h"
#include "client/app/core/json_budget.h"
#include "client/render/blocks/blockstate_definition.h"
#include "tests/client/render/blocks/model_test_support.h"

namespace drovik {
namespace {

using modeltest::kitRegistry;
using modeltest::kitState;
using modeltest::ModelPack;
using nlohmann::json;

// Keeps the order of the definition, so a comparison with a list checks the order of the keys
// along with their presence.
std::vector<std::string> keysOf(const BlockStateDefinition& definition) {
    std::vector<std::string> keys;
    for (const auto& entry : definition.variants) keys.push_back(entry.key);
    return keys;
}

TEST(BlockstateFiles, VariantsAreHeldInSortedKeyOrder) {
    ModelPack pack;
    // The keys are deliberately out of order here, so the sorted result cannot come from the order
    // in the file.
    pack.files.blockstate("furnace", R"({"variants": {
        "facing=north,lit=false": {"model": "block/furnace"},
        "facing=east": [{"model": "block/furnace_a", "y": 90}, {"model": "block/furnace_b", "y": 90, "weight": 3}],
        "": {"model": "block/furnace_any"},
        "lit=true": []
    }})");
    const BlockStateDefinition& d = pack.definition("furnace");
    EXPECT_FALSE(d.multipart);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"", "facing=east", "facing=north,lit=false", "lit=true"}));
    // The values in braces are model, x, y, weight and uvlock; a weight that is not given is 1.
    EXPECT_EQ(d.variants[1].list, (std::vector<ModelVariant>{{"block/furnace_a", 0, 90, 1, false},
                                                             {"block/furnace_b", 0, 90, 3, false}}));
    // An entry whose list comes out empty stays.
    EXPECT_TRUE(d.variants[3].list.empty());
    // The empty key sorts first and matches every state, so it wins for all of them.
    const BlockRegistry& r = kitRegistry();
    for (const char* state : {"furnace[facing=east]", "furnace[facing=north,lit=false]", "furnace[lit=true]"})
        EXPECT_TRUE(variantMatches(d.variants[0], r, kitState(state))) << state;
    // Cached: the same definition, the file read once.
    EXPECT_EQ(&pack.definition("furnace"), &d);
    // The second request above was answered from the cache, so the file is still read only once.
    EXPECT_EQ(pack.reads("zuriredev:blockstates/furnace.json"), 1);
}

TEST(BlockstateFiles, MultipartCases) {
    ModelPack pack;
    // Five entries go in and three come out: the one without "apply" and the bare number are
    // dropped, while the last keeps its place with an empty list because only its variant was bad.
    pack.files.blockstate("fire", R"({"multipart": [
        {"apply": {"model": "block/fire_floor"}},
        {"when": {"north": "true"}, "apply": [{"model": "block/fire_side"}, {"model": "block/fire_side_alt"}]},
        {"when": {"north": "true"}},
        5,
        {"when": {"up": "true"}, "apply": {"model": 3}}
    ]})");
    // "multipart": [] decides alone, whatever the variants say.
    pack.files.blockstate("stone", R"({"variants": {"": {"model": "block/stone"}}, "multipart": []})");
    // An object in place of the array does not count as multipart, so this block goes by its
    // variants.
    pack.files.blockstate("lever", R"({"variants": {"": {"model": "block/lever"}}, "multipart": {}})");

    const BlockStateDefinition& fire = pack.definition("fire");
    EXPECT_TRUE(fire.multipart);
    // A fatal check, because the lines below index the cases and would read past the end of a
    // shorter list.
    ASSERT_EQ(fire.cases.size(), 3u);
    // A case without "when" holds no condition at all, which is kept apart from a condition that
    // is an empty object.
    EXPECT_FALSE(fire.cases[0].when);
    EXPECT_EQ(fire.cases[0].apply, (std::vector<ModelVariant>{{"block/fire_floor"}}));
    ASSERT_TRUE(fire.cases[1].when);
    // The condition is stored as the JSON it was read from; conditionMatches interprets it later,
    // against a given state.
    EXPECT_EQ(*fire.cases[1].when, json::parse(R"({"north": "true"})"));
    EXPECT_EQ(fire.cases[1].apply.size(), 2u);
    EXPECT_TRUE(fire.cases[2].apply.empty());  // a variant whose "model" is no string is dropped

    const BlockStateDefinition& stone = pack.definition("stone");
    EXPECT_TRUE(stone.multipart);
    EXPECT_TRUE(stone.cases.empty());
    // The variants are read even though the empty multipart list takes precedence over them.
    EXPECT_EQ(keysOf(stone), (std::vector<std::string>{""}));
    // A "multipart" that is no array is skipped.
    EXPECT_FALSE(pack.definition("lever").multipart);
}

// A bad optional member falls back to its default and the variant stays; a bad "model" drops the
// whole variant. Of the 17 entries below, the first 10 survive and the last 7 go.
TEST(BlockstateFiles, VariantMembersOfTheWrongType) {
    ModelPack pack;
    pack.files.blockstate("lever", R"({"variants": {"": [
        {"model": "block/plain"},
        {"model": "block/w0", "weight": 0},
        {"model": "block/w-5", "weight": -5},
        {"model": "block/w3", "weight": 3},
        {"model": "block/wstring", "weight": "3"},
        {"model": "block/wbig", "weight": 3000000000},
        {"model": "zuriredev:block/turned", "x": 90, "y": 270.0, "uvlock": true},
        {"model": "block/huge", "x": 1e30, "y": -3000000000},
        {"model": "block/strings", "x": "90", "y": "180", "uvlock": "true"},
        {"model": "block/objects", "x": {}, "y": [90], "uvlock": 1},
        {"weight": 2},
        {"model": ""},
        {"model": 5},
        {"model": {"name": "block/x"}},
        {"model": ["block/x"]},
        "block/bare",
        7
    ]}})");
    const BlockStateDefinition& d = pack.definition("lever");
    ASSERT_EQ(d.variants.size(), 1u);
    // Weights below 1, strings and 3000000000, which does not fit 32 bits, all become 1. The float
    // 270.0 is taken as an angle, but 1e30 and -3000000000 are out of range and give 0. Text and
    // numbers are not converted to a flag, so "true" and 1 leave uvlock off. The model name keeps
    // its namespace as written.
    EXPECT_EQ(d.variants[0].list, (std::vector<ModelVariant>{
                                      {"block/plain", 0, 0, 1, false},
                                      {"block/w0", 0, 0, 1, false},
                                      {"block/w-5", 0, 0, 1, false},
                                      {"block/w3", 0, 0, 3, false},
                                      {"block/wstring", 0, 0, 1, false},
                                      {"block/wbig", 0, 0, 1, false},
                                      {"zuriredev:block/turned", 90, 270, 1, true},
                                      {"block/huge", 0, 0, 1, false},
                                      {"block/strings", 0, 0, 1, false},
                                      {"block/objects", 0, 0, 1, false},
                                  }));
    // A single object stands for a list of one; other values give nothing.
    EXPECT_EQ(readVariantList(json::parse(R"({"model": "block/one", "weight": 2})")),
              (std::vector<ModelVariant>{{"block/one", 0, 0, 2, false}}));
    // A bare string is no short form for a model name, here as in the list above.
    EXPECT_TRUE(readVariantList(json::parse(R"("block/one")")).empty());
    EXPECT_TRUE(readVariantList(json::parse("null")).empty());
}

TEST(BlockstateFiles, MissingBrokenAndTooDeepFilesGiveEmptyDefinitions) {
    ModelPack pack;
    // Two of the three opened braces are closed, so parsing fails only at the very end, after a
    // usable variant has gone by; nothing of it may remain.
    pack.files.rawFile("zuriredev/blockstates/broken.json", R"({"variants": {"": {"model": "block/x"}})");
    // Valid JSON, but its root is an array where an object is needed.
    pack.files.rawFile("zuriredev/blockstates/list.json", R"([{"variants": {}}])");
    // Both members have the wrong type, and each is skipped without harm to the other.
    pack.files.blockstate("wrong", R"({"variants": [{"model": "block/x"}], "multipart": "no"})");
    // A "when" nested 600 objects deep.
    std::string when;
    for (int i = 0; i < 600; ++i) when += "{\"north\": ";
    when += "\"true\"";
    // As many braces are closed as were opened, so the text is well formed and its depth is the
    // only ground for refusing it.
    when.append(600, '}');
    pack.files.blockstate("deep", R"({"multipart": [{"when": )" + when + R"(, "apply": {"model": "block/x"}}]})");
    for (const char* block : {"missing", "broken", "list", "wrong", "deep"}) {
        SCOPED_TRACE(block);
        const BlockStateDefinition& d = pack.definition(block);
        EXPECT_FALSE(d.multipart);
        EXPECT_TRUE(d.variants.empty());
        EXPECT_TRUE(d.cases.empty());
        // The empty definition is cached like a good one: the same object comes back, and a
        // missing or broken file is not tried again for every state of its block.
        EXPECT_EQ(&pack.definition(block), &d);
        EXPECT_EQ(pack.reads("zuriredev:blockstates/" + std::string(block) + ".json"), 1);
    }
}

// A key is split at its commas and every part with a "=" must match, in any order. Parts without
// "=" are skipped, so "facing=north,bogus" asks only for the facing and ",," asks for nothing. "="
// matches because the property with the empty name is lacking and reads as empty, while "=north"
// fails for the same reason.
TEST(BlockstateFiles, VariantKeys) {
    struct Case {
        const char* key;
        const char* state;
        bool matches;
    } cases[] = {
        {"", "stone", true},
        {"", "lever[facing=east,powered=true]", true},
        {",,", "lever", true},
        {"facing=north", "lever[facing=north]", true},
        {"facing=north", "lever[facing=south]", false},
        {"facing=north,bogus", "lever[facing=north]", true},
        {"facing=north,bogus", "lever[facing=west]", false},
        {"powered=true,facing=north", "lever[facing=north,powered=true]", true},
        {"powered=true,facing=north", "lever[facing=north,powered=false]", false},
        {"powered=true,facing=north", "lever[facing=east,powered=true]", false},
        // A property the block lacks reads as empty.
        {"waterlogged=", "stone", true},
        {"waterlogged=", "oak_stairs[waterlogged=false]", false},
        {"waterlogged=false", "stone", false},
        {"waterlogged", "stone", true},
        {"facing=north=x", "lever[facing=north]", false},
        {"=north", "lever[facing=north]", false},
        {"=", "lever", true},
        {"facing=NORTH", "lever[facing=north]", false},
        {"facing=north,", "lever[facing=north]", true},
    };
    // The entry's model list is left empty because matching looks at the key alone.
    for (const Case& c : cases)
        EXPECT_EQ(variantMatches(VariantEntry{c.key, {}}, kitRegistry(), kitState(c.state)), c.matches)
            << '"' << c.key << "\" on " << c.state;
}

// A text value is split at "|" and one fitting alternative is enough; "!" turns round only the
// alternative it begins. "side|!up" on north=none fails the first, passes the second and so
// matches; on north=up it fails both. "!" alone means not empty, so it matches none but fails for
// a property that the block lacks.
TEST(BlockstateFiles, Conditions) {
    // For values that are no strings the compact JSON text is compared whole: 3 becomes "3" and
    // differs from "13", [3] becomes "[3]" and null becomes "null". "OR" is looked at before
    // "AND", and either one hides the members beside it: an empty "OR" is false even next to an
    // empty "AND", which alone would be true.
    struct Case {
        const char* when;
        const char* state;
        bool matches;
    } cases[] = {
        // Plain members: every one must match.
        {R"({"north": "true"})", "fire[north=true]", true},
        {R"({"north": "true"})", "fire[north=false]", false},
        {R"({"north": "true", "south": "true"})", "fire[north=true,south=false]", false},
        {R"({"north": "true", "south": "true"})", "fire[north=true,south=true]", true},
        {R"({})", "fire", true},
        // Alternatives, each with its own negation.
        {R"({"north": "side|up"})", "redstone_wire[north=side]", true},
        {R"({"north": "side|up"})", "redstone_wire[north=up]", true},
        {R"({"north": "side|up"})", "redstone_wire[north=none]", false},
        {R"({"north": "!none"})", "redstone_wire[north=none]", false},
        {R"({"north": "!none"})", "redstone_wire[north=side]", true},
        {R"({"north": "side|!up"})", "redstone_wire[north=up]", false},
        {R"({"north": "side|!up"})", "redstone_wire[north=none]", true},
        {R"({"north": "side|!up"})", "redstone_wire[north=side]", true},
        {R"({"north": "!"})", "redstone_wire[north=none]", true},
        {R"({"north": ""})", "redstone_wire[north=none]", false},
        {R"({"north": "none|"})", "redstone_wire[north=none]", true},
        // A property the block lacks reads as empty.
        {R"({"bogus": ""})", "stone", true},
        {R"({"bogus": "!x"})", "stone", true},
        {R"({"bogus": "!"})", "stone", false},
        {R"({"bogus": "x|"})", "stone", true},
        // Other JSON values compare as their compact text.
        {R"({"north": true})", "fire[north=true]", true},
        {R"({"north": true})", "fire[north=false]", false},
        {R"({"age": 3})", "fire[age=3]", true},
        {R"({"age": 3})", "fire[age=13]", false},
        {R"({"age": [3]})", "fire[age=3]", false},
        {R"({"north": null})", "fire[north=true]", false},
        // "OR" and "AND" decide alone.
        {R"({"OR": [{"north": "true"}, {"south": "true"}]})", "fire[north=true]", true},
        {R"({"OR": [{"north": "true"}, {"south": "true"}]})", "fire[south=true]", true},
        {R"({"OR": [{"north": "true"}, {"south": "true"}]})", "fire[east=true]", false},
        {R"({"AND": [{"north": "true"}, {"south": "true"}]})", "fire[north=true]", false},
        {R"({"AND": [{"north": "true"}, {"south": "true"}]})", "fire[north=true,south=true]", true},
        {R"({"OR": []})", "fire", false},
        {R"({"AND": []})", "fire", true},
        {R"({"OR": [{"north": "true"}], "south": "true"})", "fire[north=true,south=false]", true},
        {R"({"OR": [], "AND": []})", "fire", false},
        {R"({"OR": [5]})", "fire", true},
        {R"({"OR": [{"AND": [{"north": "true"}, {"up": "true"}]}, {"west": "true"}]})", "fire[north=true,up=true]", true},
        {R"({"OR": [{"AND": [{"north": "true"}, {"up": "true"}]}, {"west": "true"}]})", "fire[north=true]", false},
        // Values that are no objects match.
        {"5", "fire", true},
        {"null", "fire", true},
        {R"(["north"])", "fire", true},
    };
    // The text is parsed anew for each case, and the failure message shows both the condition and
    // the state, since many rows share one of them.
    for (const Case& c : cases)
        EXPECT_EQ(conditionMatches(json::parse(c.when), kitRegistry(), kitState(c.state)), c.matches)
            << c.when << " on " << c.state;
}

TEST(BlockstateFiles, NestedOrStopsSixtyFourLevelsDown) {
    // Each level adds an object and an array around one condition, so nest("OR", 1) is {"OR":
    // [{"north": "true"}]}. With a single entry per list, the innermost condition alone decides
    // the result until the level limit steps in.
    auto nest = [](const char* combine, int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += std::string("{\"") + combine + "\": [";
        text += R"({"north": "true"})";
        for (int i = 0; i < levels; ++i) text += "]}";
        return json::parse(text);
    };
    // This state satisfies the innermost condition, so a false result below can only come from the
    // depth.
    const Block north = kitState("fire[north=true]");
    EXPECT_TRUE(conditionMatches(nest("OR", 64), kitRegistry(), north));
    // One level more than the limit turns the match into a refusal: 64 levels are still followed,
    // the 65th is not.
    EXPECT_FALSE(conditionMatches(nest("OR", 65), kitRegistry(), north));
    EXPECT_FALSE(conditionMatches(nest("OR", 70), kitRegistry(), north));
    EXPECT_TRUE(conditionMatches(nest("AND", 64), kitRegistry(), north));
    // Past the limit "AND" must be false as well; were the deep part merely skipped, it would
    // count as true like an empty "AND".
    EXPECT_FALSE(conditionMatches(nest("AND", 70), kitRegistry(), north));

    // Read from a file, a 70-level nest loads and evaluates as not matching.
    ModelPack pack;
    // The nest is 140 objects and arrays deep, which the file reader still accepts, unlike the 600
    // in the test of broken files. The level limit therefore has to hold in the evaluation too.
    pack.files.blockstate("fire", R"({"multipart": [{"when": )" + nest("OR", 70).dump() +
                                      R"(, "apply": {"model": "block/fire"}}]})");
    const BlockStateDefinition& d = pack.definition("fire");
    // Fatal, because the next line takes the first case and its condition without asking whether
    // they exist.
    ASSERT_EQ(d.cases.size(), 1u);
    EXPECT_FALSE(conditionMatches(*d.cases[0].when, kitRegistry(), north));
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// Finds the text anywhere within a line, so callers may leave out its beginning or end. Only the
// latest RecentLineCount lines are searched, so a check belongs right after the load that should
// have logged. It tells whether a line exists, not how often.
bool logHasLine(const std::string& text) {
    for (const std::string& line : log::recentLines(log::RecentLineCount))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(BlockstateFiles, OversizedFilesAreCutWithALineNamingTheFile) {
    // Three files of a few hundred kilobytes that would give each state of their block thousands
    // of parts or models: the first ones are read, and the file's line says what was left out.
    ModelPack pack;
    std::string cases = R"({"multipart": [)", list = R"({"variants": {"": [)", variants = R"({"variants": {)";
    // Every entry but the first puts a comma before itself, which leaves no trailing comma that
    // would make the JSON invalid. Case k names model block/c followed by k, so a model name tells
    // the position it had in the file.
    for (int k = 0; k < 1500; ++k) cases += std::string(k ? "," : "") + R"({"apply": {"model": "block/c)" + std::to_string(k) + "\"}}";
    for (int k = 0; k < 300; ++k) list += std::string(k ? "," : "") + R"({"model": "block/m)" + std::to_string(k) + "\"}";
    // The keys run from k=0 to k=65539 and must all differ, since a JSON object holds one value
    // per key. The short model name keeps the text small.
    for (int k = 0; k < 65540; ++k) variants += std::string(k ? "," : "") + "\"k=" + std::to_string(k) + R"(":{"model":"m"})";
    pack.files.blockstate("many_cases", cases + "]}");
    pack.files.blockstate("long_list", list + "]}}");
    pack.files.blockstate("many_variants", variants + "}}");

    const BlockStateDefinition& c = pack.definition("many_cases");
    ASSERT_EQ(c.cases.size(), kMaxMultipartCases);
    // Of the positions 0 to 1499 the first 1024 stay, so the last one kept is c1023. This shows
    // that the end was cut off and not the beginning.
    EXPECT_EQ(c.cases.back().apply, (std::vector<ModelVariant>{{"block/c1023"}}));
    EXPECT_TRUE(logHasLine("blockstate zuriredev:blockstates/many_cases.json: only its first 1024 of 1500 multipart cases are read"));

    const BlockStateDefinition& l = pack.definition("long_list");
    ASSERT_EQ(l.variants.size(), 1u);
    ASSERT_EQ(l.variants[0].list.size(), kMaxVariantChoices);
    // Same reasoning as above: 256 models from m0 on end with m255.
    EXPECT_EQ(l.variants[0].list.back().model, "block/m255");
    // Unlike the other two lines, this one gives only the limit and not how many models the list
    // held.
    EXPECT_TRUE(logHasLine("blockstate zuriredev:blockstates/long_list.json: a list of models holds more than 256"));

    const BlockStateDefinition& v = pack.definition("many_variants");
    // Only the number is checked here. Variants are held in the text order of their keys, where
    // "k=10" comes before "k=2", so the last entry says little about where the cut was made.
    EXPECT_EQ(v.variants.size(), kMaxVariantEntries);
    EXPECT_TRUE(logHasLine("blockstate zuriredev:blockstates/many_variants.json: only its first 65536 of 65540 variants are read"));
}

// A file past a pack file's JSON budget is refused whole, before its tree is built, with one line.
TEST(BlockstateFiles, FilesPastTheJsonBudgetAreRefusedWithALineNamingTheFile) {
    ModelPack pack;
    std::string many = R"({"variants": {"": [)";
    // The loop writes as many zeros as the budget allows and the next line adds one more, so the
    // file is over the limit whether or not objects and arrays count as values.
    for (uint64_t k = 0; k < kPackJsonBudget.values; ++k) many += "0,";
    pack.files.blockstate("many_values", many + "0]}}");
    // The long string is a member name, not a value, so names must count towards the budget as
    // well. It fills the limit exactly, and the few other strings in the file take it over.
    pack.files.blockstate("long_names", R"({"variants": {")" + std::string(kPackJsonBudget.stringBytes, 'k') + R"(": {"model": "m"}}})");
    // The limits are spelled out as the log prints them, while the files above are built from
    // kPackJsonBudget; a change of the budget has to be repeated here.
    const std::pair<const char*, const char*> cases[] = {
        {"many_values", "holds more than 1048576 values"},
        {"long_names", "holds more than 16777216 bytes of strings"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        const BlockStateDefinition& d = pack.definition(name);
        // Nothing is kept, in contrast to the cut files of the previous test. The list of zeros
        // would otherwise leave one entry with an empty list, and the long key one with a usable
        // model.
        EXPECT_TRUE(d.variants.empty());
        EXPECT_TRUE(logHasLine("blockstate zuriredev:blockstates/" + std::string(name) + ".json: " + why));
    }
}

}  // namespace
}  // namespace drovik
