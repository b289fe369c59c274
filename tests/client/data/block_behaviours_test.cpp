/*
 * Builds per-block tables from small data folders and checks single entries, looked up by registry
 * index. The same block-behaviours.json is read in two ways: BlockBehaviours parses it as JSON,
 * while the plant kinds of BlockSupport come from a scan of its text, so a text that fails the
 * first loader can still pass the second. Tag masks come from their own JSON files and are checked
 * apart from both. The loaders report a refusal through an empty result and an error string, whose
 * wording several tests compare in full.
 */
#include "client/data/block_behaviours.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

struct KitData {
    fs::path root;
    std::shared_ptr<BlockRegistry> registry;
    fs::path data() const { return root / "data"; }
    // value() throws when the name is unknown, so a misspelt block name ends the test instead of
    // reading some other block's entry.
    int index(const char* name) const { return registry->findBlock(name).value(); }
};

// Makes a folder with the kit's data and a registry read from it. The folder has to be written
// before the loader runs, and the loader's cache folder lies beside the data, not inside it.
KitData kitData(const std::string& name, const kit::KitOptions& options = {}) {
    KitData k{kit::freshFolder(name), nullptr};
    kit::writeDataFolder(k.data(), options);
    std::string error;
    k.registry = BlockRegistry::loadFromGameData(k.data(), k.root / "cache", error);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one. After a failure here the registry stays null.
    EXPECT_TRUE(k.registry) << error;
    return k;
}

TEST(Behaviours, KitTables) {
    auto k = kitData("behaviours-kit");
    std::string error;
    auto b = BlockBehaviours::loadFromGameData(k.data(), *k.registry, error);
    ASSERT_TRUE(b) << error;
    // An ASSERT, since the lines below index flags with registry indices and a shorter table would
    // be read past its end.
    ASSERT_EQ(b->flags.size(), k.registry->blocks.size());
    EXPECT_EQ(b->flags[k.index("sand")], BehaviourFlag::Fallable);
    EXPECT_EQ(b->flags[k.index("gravel")], BehaviourFlag::Fallable);
    // Flags are bits and one block can carry several, so the whole value is compared: a stray
    // extra bit fails the test as much as a missing one. Soul fire, below, gets only the second of
    // these two.
    EXPECT_EQ(b->flags[k.index("fire")], BehaviourFlag::Fire | BehaviourFlag::BaseFire);
    EXPECT_EQ(b->flags[k.index("soul_fire")], BehaviourFlag::BaseFire);
    EXPECT_EQ(b->flags[k.index("tnt")], BehaviourFlag::Tnt);
    EXPECT_EQ(b->flags[k.index("anvil")], BehaviourFlag::Anvil | BehaviourFlag::Fallable);
    EXPECT_EQ(b->flags[k.index("white_concrete_powder")], BehaviourFlag::ConcretePowder | BehaviourFlag::Fallable);
    // concreteBlock holds the registry index of another block. Index 0 can be a real block, so a
    // block without a target holds -1.
    EXPECT_EQ(b->concreteBlock[k.index("white_concrete_powder")], k.index("white_concrete"));
    EXPECT_EQ(b->concreteBlock[k.index("stone")], -1);
    // The odds sit at the blocks the fire names, not at the fire.
    EXPECT_EQ(b->igniteOdds[k.index("oak_planks")], 5);
    EXPECT_EQ(b->burnOdds[k.index("oak_planks")], 20);
    EXPECT_EQ(b->igniteOdds[k.index("tnt")], 15);
    EXPECT_EQ(b->burnOdds[k.index("oak_leaves")], 60);
    // The fire is the block that lists the odds, yet its own entry stays 0.
    EXPECT_EQ(b->igniteOdds[k.index("fire")], 0);
    EXPECT_EQ(b->flags[k.index("stone")], 0);
}

TEST(Behaviours, FileShapes) {
    // The built-in registry needs no data folder, so d has to hold nothing but the one file under
    // test.
    auto r = makeBuiltInBlockRegistry();
    const fs::path d = kit::freshFolder("behaviours-files");
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"[]", false},
        {"{\"states\":[]}", false},
        {"{\"blocks\":{}}", false},
        {"{\"blocks\":[] ", false},  // no closing brace: a syntax error
        {"{\"blocks\":[]}", true},
        {"{\"blocks\":[]} // comment", false},
        {"not json", false},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file in the same folder, so the check also relies on the
        // loader reading the file again on every call.
        kit::writeTextFile(d / "block-behaviours.json", c.text);
        std::string error;
        auto b = BlockBehaviours::loadFromGameData(d, *r, error);
        EXPECT_EQ(static_cast<bool>(b), c.ok) << c.text;
        // A syntax error and a valid document of the wrong shape give the same message. The top
        // level has to be an object with an array named "blocks"; an empty array is enough.
        if (!b) EXPECT_EQ(error, "block-behaviours.json is not what was expected") << c.text;
    }
    // Faulty elements are mixed with good ones here, and the load still succeeds: the number 7,
    // the unknown block and the element with a numeric name are passed over. A name without a
    // namespace, such as "stone", is found as well, both as an element's name and as a key of the
    // odds.
    kit::writeTextFile(d / "block-behaviours.json", R"({"states":[1,2,{"x":[]}],"blocks":[
        {"name":"zuriredev:sand","class":"FallingBlock","interfaces":["Fallable"]},
        7,
        {"name":"stone","class":["TntBlock","Block"]},
        {"name":"zuriredev:torch","class":["BaseFireBlock","FireBlock"],"fields":{
            "igniteOdds":{"zuriredev:oak_planks":5,"zuriredev:oak_log":5.0,"zuriredev:dirt":"5","zuriredev:nope":3,"sand":70000},
            "burnOdds":{"zuriredev:oak_planks":-4}}},
        {"name":"zuriredev:torch","class":["AnvilBlock"],"fields":{"concrete":"zuriredev:stone"}},
        {"name":"zuriredev:unknown","class":["TntBlock"]},
        {"name":5,"class":["TntBlock"]}],"fluids":"dropped","items":{"a":1}})");
    // Preset to a marker, to show that a successful load leaves the caller's string alone.
    std::string error = "unchanged";
    auto b = BlockBehaviours::loadFromGameData(d, *r, error);
    ASSERT_TRUE(b);
    EXPECT_EQ(error, "unchanged");
    const int sand = *r->findBlock("sand"), stone = *r->findBlock("stone"), torch = *r->findBlock("torch");
    EXPECT_EQ(b->flags[sand], BehaviourFlag::Fallable);  // "class" a string: no class bits
    // The "Block" next to "TntBlock" in the list adds no bit.
    EXPECT_EQ(b->flags[stone], BehaviourFlag::Tnt);
    EXPECT_EQ(b->flags[torch], BehaviourFlag::Anvil);  // the later element assigns, not combines
    EXPECT_EQ(b->concreteBlock[torch], stone);
    // Torch's second element replaced its flags, but the odds from its first element stand,
    // because they were written to the blocks they name and not to torch.
    EXPECT_EQ(b->igniteOdds[*r->findBlock("oak_planks")], 5);
    EXPECT_EQ(b->igniteOdds[*r->findBlock("oak_log")], 0);  // 5.0 is no integer
    EXPECT_EQ(b->igniteOdds[*r->findBlock("dirt")], 0);
    // The odds are stored in 16 bits and a larger number keeps its low ones: 70000 - 65536 = 4464.
    EXPECT_EQ(b->igniteOdds[sand], static_cast<int16_t>(70000 & 0xFFFF));
    // A negative number is stored as it is, not raised to 0.
    EXPECT_EQ(b->burnOdds[*r->findBlock("oak_planks")], -4);

    // With the file gone, both loaders fail, each with its own wording: only the one from
    // BlockSupport names the folder.
    fs::remove(d / "block-behaviours.json");
    b = BlockBehaviours::loadFromGameData(d, *r, error);
    EXPECT_FALSE(b);
    EXPECT_EQ(error, "block-behaviours.json is missing");
    auto s = BlockSupport::loadFromGameData(d, *r, error);
    EXPECT_FALSE(s);
    EXPECT_EQ(error, "block-behaviours.json is not in " + d.string());
}

// A hostile file is refused with its reason and builds no table; the large sections the reader
// drops may hold any number of values, and the tables then are the same as without them.
TEST(Behaviours, FilesPastTheBudget) {
    auto r = makeBuiltInBlockRegistry();
    const fs::path d = kit::freshFolder("behaviours-budget");
    // A fragment without the outer braces, so that each case can put other sections before or
    // after it.
    const std::string blocks =
        R"("blocks":[{"name":"zuriredev:sand","interfaces":["Fallable"]},)"
        R"({"name":"zuriredev:torch","class":["BaseFireBlock","FireBlock"],"fields":{"igniteOdds":{"zuriredev:oak_log":5}}}])";
    // Gives one zero more than count, since the last one follows the loop: zeros(2) is "[0,0,0]".
    auto zeros = [](size_t count) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i) text += "0,";
        return text + "0]";
    };
    // 4 << 20 is 4194304, so this array holds 4194305 zeros and passes the limit on values by
    // itself.
    const std::string manyValues = zeros(size_t{4} << 20);
    // The sizes lie just past the limits where that is cheap: the huge string has 67108865 bytes
    // against 67108864. The 600 nested arrays exceed 512 even inside "states", a section whose
    // values are dropped, so depth is counted there too. "blocks2" is not one of the dropped
    // sections, so its values count.
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"deep nesting", "{" + blocks + ",\"fluids\":1,\"more\":" + std::string(600, '[') + std::string(600, ']') + "}",
         "block-behaviours.json nests deeper than 512 arrays and objects"},
        {"deep nesting in a dropped section",
         "{\"states\":" + std::string(600, '[') + std::string(600, ']') + "," + blocks + "}",
         "block-behaviours.json nests deeper than 512 arrays and objects"},
        {"a huge string", "{" + blocks + ",\"note\":\"" + std::string((size_t{64} << 20) + 1, 's') + "\"}",
         "block-behaviours.json holds more than 67108864 bytes of strings"},
        {"millions of values in a kept section", "{" + blocks + ",\"blocks2\":" + manyValues + "}",
         "block-behaviours.json holds more than 4194304 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::writeTextFile(d / "block-behaviours.json", c.text);
        std::string error;
        EXPECT_FALSE(BlockBehaviours::loadFromGameData(d, *r, error));
        EXPECT_EQ(error, c.error);
    }
    {
        // Larger than any table is read: refused before it is read (the file is sparse).
        kit::writeTextFile(d / "block-behaviours.json", "{}");
        // One byte past the limit: 256 << 20 is 268435456. Growing the file this way avoids
        // building a text of that size in memory.
        fs::resize_file(d / "block-behaviours.json", (uint64_t{256} << 20) + 1);
        std::string error;
        EXPECT_FALSE(BlockBehaviours::loadFromGameData(d, *r, error));
        EXPECT_EQ(error, "block-behaviours.json is larger than 268435456 bytes");
    }

    kit::writeTextFile(d / "block-behaviours.json", "{" + blocks + "}");
    std::string error;
    // The tables from the bare fragment are the reference that the padded files below have to
    // match.
    const auto plain = BlockBehaviours::loadFromGameData(d, *r, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->flags[*r->findBlock("sand")], BehaviourFlag::Fallable);
    EXPECT_EQ(plain->igniteOdds[*r->findBlock("oak_log")], 5);
    // Each zeros call gives 1048577 values, so one object holds 2097154. The second text below
    // uses it twice, which makes 4194308 zeros, again more than the 4194304 that a kept section
    // may hold.
    const std::string bigObject = "{\"a\":" + zeros(size_t{1} << 20) + ",\"b\":" + zeros(size_t{1} << 20) + "}";
    // The dropped sections stand once on both sides of the blocks and once after them, as plain
    // arrays, as an object and as an object within an array. The braced list keeps both strings
    // alive until the loop ends.
    for (const std::string& text : {"{\"states\":" + manyValues + "," + blocks + ",\"items\":" + manyValues + "}",
                                    "{" + blocks + ",\"fluids\":" + bigObject + ",\"items\":[" + bigObject + "]}"}) {
        kit::writeTextFile(d / "block-behaviours.json", text);
        const auto big = BlockBehaviours::loadFromGameData(d, *r, error);
        ASSERT_TRUE(big) << error;
        // Whole tables are compared, so a dropped value that leaked into any block's entry would
        // show.
        EXPECT_EQ(big->flags, plain->flags);
        EXPECT_EQ(big->igniteOdds, plain->igniteOdds);
        EXPECT_EQ(big->burnOdds, plain->burnOdds);
        EXPECT_EQ(big->concreteBlock, plain->concreteBlock);
    }
    fs::remove(d / "block-behaviours.json");
}

TEST(Support, KitTables) {
    auto k = kitData("support-kit");
    std::string error;
    auto s = BlockSupport::loadFromGameData(k.data(), *k.registry, error);
    ASSERT_TRUE(s) << error;
    // The result refers to the caller's registry object itself and not to a copy, so the registry
    // has to outlive it.
    EXPECT_EQ(s->registry, k.registry.get());
    // The expected kinds: 2 for the crops, 3 for the dead bush, 1 for the flowers, grasses,
    // sapling and berry bush, and 0 for blocks outside these groups, among them the wither rose.
    struct Plant {
        const char* name;
        int kind;
    } plants[] = {{"wheat", 2},      {"carrots", 2},       {"dead_bush", 3},        {"wither_rose", 0},
                  {"dandelion", 1},  {"poppy", 1},         {"short_grass", 1},      {"tall_grass", 1},
                  {"oak_sapling", 1}, {"sweet_berry_bush", 1}, {"stone", 0},         {"sugar_cane", 0}};
    for (const auto& p : plants) EXPECT_EQ(s->plantKind[k.index(p.name)], p.kind) << p.name;
    // Standing torches are 1 and wall torches 2, with the redstone ones treated alike.
    struct Torch {
        const char* name;
        int kind;
    } torches[] = {{"torch", 1}, {"wall_torch", 2}, {"redstone_torch", 1}, {"redstone_wall_torch", 2}, {"stone", 0}};
    for (const auto& t : torches) EXPECT_EQ(s->torchKind[k.index(t.name)], t.kind) << t.name;
    EXPECT_EQ(s->twoHalf[k.index("oak_door")], 1);
    EXPECT_EQ(s->twoHalf[k.index("tall_grass")], 1);
    EXPECT_EQ(s->twoHalf[k.index("oak_stairs")], 0);  // its "half" is top and bottom
    EXPECT_EQ(s->supportsVegetation[k.index("grass_block")], 1);  // through #zuriredev:dirt
    EXPECT_EQ(s->supportsVegetation[k.index("farmland")], 1);
    EXPECT_EQ(s->supportsVegetation[k.index("sand")], 0);
    EXPECT_EQ(s->supportsCrops[k.index("farmland")], 1);
    EXPECT_EQ(s->supportsCrops[k.index("dirt")], 0);
    // Sand is refused for vegetation above but accepted here, so the masks are independent of each
    // other.
    EXPECT_EQ(s->supportsDryVegetation[k.index("sand")], 1);
    EXPECT_EQ(s->supportsDryVegetation[k.index("podzol")], 1);

    // Pretty-printed: the behaviours still load, the text scan finds no plants; the rest stays.
    kit::KitOptions pretty;
    pretty.behavioursPretty = true;
    auto p = kitData("support-pretty", pretty);
    auto ps = BlockSupport::loadFromGameData(p.data(), *p.registry, error);
    ASSERT_TRUE(ps);
    EXPECT_EQ(ps->plantKind[p.index("wheat")], 0);
    // Torch kinds come from the registry's names and the crop mask from tag files, so the layout
    // of block-behaviours.json touches neither.
    EXPECT_EQ(ps->torchKind[p.index("wall_torch")], 2);
    EXPECT_EQ(ps->supportsCrops[p.index("farmland")], 1);
    auto pb = BlockBehaviours::loadFromGameData(p.data(), *p.registry, error);
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->flags[p.index("sand")], BehaviourFlag::Fallable);
    // Not JSON: the behaviours fail, the support scan succeeds with no plant kinds.
    kit::KitOptions broken;
    broken.behavioursNotJson = true;
    auto n = kitData("support-broken", broken);
    EXPECT_FALSE(BlockBehaviours::loadFromGameData(n.data(), *n.registry, error));
    auto ns = BlockSupport::loadFromGameData(n.data(), *n.registry, error);
    ASSERT_TRUE(ns);
    // Goes over the whole table, because one wrongly matched block would be enough to break the
    // rule.
    for (uint8_t kind : ns->plantKind) EXPECT_EQ(kind, 0);
}

TEST(Support, TextScanRules) {
    auto r = makeBuiltInBlockRegistry();
    const fs::path d = kit::freshFolder("support-scan");
    // Written without line breaks or spaces, since the scan finds no plants in a pretty-printed
    // text.
    kit::writeTextFile(d / "block-behaviours.json",
                       R"({"blocks":[{"name":"zuriredev:stone","class":["WitherRoseBlock","FlowerBlock"]},)"
                       R"({"name":"zuriredev:dirt","class":["FlowerBlock","CropBlock"]},)"
                       R"({"name":"zuriredev:sand","class":["MyFlowerBlockX"]},)"
                       R"({"name":"zuriredev:gravel","interfaces":[]},)"
                       R"({"name":"zuriredev:bricks","class":["FlowerBlock"]}]})");
    std::string error;
    auto s = BlockSupport::loadFromGameData(d, *r, error);
    ASSERT_TRUE(s);
    // Stone lists both a wither rose and a flower class, and the wither rose wins with 0. Dirt
    // lists the flower class first and still gets 2, so the crop class wins whatever the order.
    EXPECT_EQ(s->plantKind[*r->findBlock("stone")], 0);
    EXPECT_EQ(s->plantKind[*r->findBlock("dirt")], 2);
    EXPECT_EQ(s->plantKind[*r->findBlock("sand")], 0);  // the name must stand in quotes
    // gravel has no class list: the scan takes the next one (bricks') for it and goes on from there.
    EXPECT_EQ(s->plantKind[*r->findBlock("gravel")], 1);
    // Its list was used up for gravel, and the scan went on behind it, past the name of bricks.
    EXPECT_EQ(s->plantKind[*r->findBlock("bricks")], 0);
    // A block whose class list is missing from the rest of the text ends the scan.
    kit::writeTextFile(d / "block-behaviours.json",
                       R"({"blocks":[{"name":"zuriredev:stone","interfaces":[]},{"name":"zuriredev:dirt","x":1}]})");
    s = BlockSupport::loadFromGameData(d, *r, error);
    ASSERT_TRUE(s);
    for (uint8_t kind : s->plantKind) EXPECT_EQ(kind, 0);
}

TEST(Support, TorchKindsFromNames) {
    // Built-in blocks renamed, so that the names alone decide.
    auto r = std::make_shared<BlockRegistry>(*makeBuiltInBlockRegistry());
    struct Case {
        const char* oldName;
        const char* name;
        int kind;
    } cases[] = {
        {"stone", "torchflower", 0},        // contains the word without ending in it
        {"dirt", "soul_wall_torch", 2},     {"sand", "soul_torch", 1},
        {"gravel", "wall_torch_x", 0},      {"bedrock", "xtorch", 1},  // any name ending in "torch"
        {"cobblestone", "orch", 0},
    };
    // The renames go through the old name index, which stays as it was until the rebuild below, so
    // every lookup by an old name still works while the names change.
    for (const Case& c : cases) r->blocks[*r->findBlock(c.oldName)].name = c.name;
    // Without the rebuild, findBlock would not know the new names used in the checks.
    r->rebuildNameIndex();
    const fs::path d = kit::freshFolder("support-torches");
    // The loader fails when this file is absent, so an empty list is written although the torch
    // kinds do not depend on it.
    kit::writeTextFile(d / "block-behaviours.json", R"({"blocks":[]})");
    std::string error;
    auto s = BlockSupport::loadFromGameData(d, *r, error);
    ASSERT_TRUE(s) << error;
    // A name ending in "wall_torch" also ends in "torch", so the longer ending has to decide
    // first. "orch" is shorter than the word, so the comparison has to cope with names of fewer
    // letters than the ending.
    for (const Case& c : cases) EXPECT_EQ(s->torchKind[*r->findBlock(c.name)], c.kind) << c.name;
    EXPECT_EQ(s->torchKind[*r->findBlock("torch")], 1);
}

TEST(Support, TagMasksCyclesAndUnsafeNames) {
    auto r = makeBuiltInBlockRegistry();
    const fs::path root = kit::freshFolder("support-tags");
    const fs::path tags = root / "data" / "zuriredev" / "tags" / "block";
    // Tag a names itself and b, and b names a again, so the walk has to remember the tags it has
    // visited or it would not end. An entry may also be an object with an id; the number and the
    // empty string are passed over.
    kit::writeTextFile(tags / "a.json", R"({"values":["zuriredev:stone","#zuriredev:b","#a",{"id":"dirt","required":false},3,""]})");
    kit::writeTextFile(tags / "b.json", R"({"values":["#zuriredev:a","sand","#zuriredev:sub/c","#other:a"]})");
    kit::writeTextFile(tags / "sub" / "c.json", R"({"values":["gravel","unknown_block"]})");
    kit::writeTextFile(tags / "bad.json", R"({"values":"stone"})");
    // A tag file outside the tag folder that a hostile name would reach.
    kit::writeTextFile(root / "data" / "zuriredev" / "tags" / "secret.json", R"({"values":["bedrock"]})");
    // The first two entries and the fourth resolve to the secret file above, the third is an
    // absolute path, and "#Sub/C" would match sub/c.json on a file system that ignores case. A
    // mask without any block set shows that none was followed.
    kit::writeTextFile(tags / "escape.json",
                       R"({"values":["#../secret","#zuriredev:../secret","#/etc/passwd","#sub/../../secret","#Sub/C"]})");
    // The mask has one byte per registry block. Stone and dirt come from a itself, sand from b and
    // gravel from sub/c, reached through b.
    auto mask = blockTagMask(tags, *r, "a");
    std::vector<uint8_t> expected(r->blocks.size(), 0);
    for (const char* n : {"stone", "dirt", "sand", "gravel"}) expected[*r->findBlock(n)] = 1;
    EXPECT_EQ(mask, expected);
    // A faulty, missing or refused tag gives a mask of full length and not an empty one, so
    // callers can index it with any block.
    EXPECT_EQ(blockTagMask(tags, *r, "bad"), std::vector<uint8_t>(r->blocks.size(), 0));
    EXPECT_EQ(blockTagMask(tags, *r, "missing"), std::vector<uint8_t>(r->blocks.size(), 0));
    EXPECT_EQ(blockTagMask(tags, *r, "escape"), std::vector<uint8_t>(r->blocks.size(), 0));
    // The tag name passed in by the caller goes through the same check as the names inside the
    // files.
    EXPECT_EQ(blockTagMask(tags, *r, "../secret"), std::vector<uint8_t>(r->blocks.size(), 0));
    // Accepted are lower-case names with digits, dots, dashes and underscores, in parts split by
    // single slashes. An empty part is refused wherever it stands: at the front, in the middle, at
    // the end or as the whole name.
    struct Name {
        const char* text;
        bool safe;
    } names[] = {{"supports_crops", true}, {"mineable/pickaxe", true}, {"a.b-c_1", true}, {"..", false},
                 {"a/../b", false},         {"/abs", false},           {"a//b", false},   {"a/", false},
                 {"", false},               {"UPPER", false},          {"a:b", false},    {"a\\b", false}};
    for (const auto& n : names) EXPECT_EQ(isSafeResourcePath(n.text), n.safe) << n.text;
}

}  // namespace
}  // namespace drovik
