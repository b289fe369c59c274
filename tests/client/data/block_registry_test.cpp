/*
 * Tests the block registry from construction to use: the built-in set, publication to the whole
 * process, extension with mod blocks, and loading from four JSON files or a binary cache. A
 * registry is two linked tables: a block owns a run of consecutive state ids and a state record
 * holds its block's index, so the literal ids expected here follow from block order. The loading
 * tests go through load(), which uses the cache when its key and structure hold and otherwise
 * parses the JSON files and writes the cache again. The publication test changes shared state and
 * ends by publishing the built-in registry.
 */
#include "client/app/core/json_budget.h"
#include "client/data/block_registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/data/blocks_cache.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The ids come from adding up the state counts in block order. Water has 16 states (9 to 24) and
// lava 16 (25 to 40), so deepslate starts at 41 and its default is the middle one of three, 42.
// Inserting a block or adding a property value moves every later id and the numbers below with it.
TEST(BuiltInBlocks, IdsFlagsAndDefaults) {
    auto r = makeBuiltInBlockRegistry();
    ASSERT_EQ(r->blocks.size(), 18u);
    ASSERT_EQ(r->states.size(), 53u);
    EXPECT_FALSE(r->fromGameData);
    EXPECT_EQ(r->stateInfo(0).flags, BlockStateFlag::Air | BlockStateFlag::Replaceable | BlockStateFlag::SkylightDown);
    EXPECT_EQ(*r->defaultState("oak_log"), 46);
    EXPECT_EQ(*r->defaultState("grass_block"), 4);
    EXPECT_EQ(*r->defaultState("deepslate"), 42);
    EXPECT_EQ(*r->defaultState("torch"), 52);
    EXPECT_EQ(r->stateInfo(52).emission, 14);
    EXPECT_EQ(r->stateInfo(51).emission, 15);
    EXPECT_EQ(r->stateInfo(1).hardness, 1.5f);
    EXPECT_EQ(r->stateInfo(1).dampening, 15);
    EXPECT_EQ(r->stateInfo(52).dampening, 0);
    // Water and lava: flags and levels from finishStates.
    for (int level = 0; level < 16; ++level) {
        // Block is an integer type, so the sum, which is an int, needs the cast back. The fluid
        // level equals the offset from the block's first state: state 12 is water with level 3,
        // state 28 is lava with level 3.
        EXPECT_EQ(r->stateInfo(static_cast<Block>(9 + level)).fluidLevel, level);
        EXPECT_TRUE(r->stateInfo(static_cast<Block>(9 + level)).flags & BlockStateFlag::Water);
        EXPECT_TRUE(r->stateInfo(static_cast<Block>(25 + level)).flags & BlockStateFlag::Lava);
        EXPECT_EQ(r->stateInfo(static_cast<Block>(25 + level)).fluidLevel, level);
    }
    // Compares all the remaining bits at once, so a flag that water gains or loses fails here even
    // when no other line names it.
    EXPECT_EQ(r->stateInfo(9).flags & ~BlockStateFlag::Water, 0x012C);
    // Snowy on the default grass state gives the state just before it.
    const Block snowy = r->withProperty(4, "snowy", "true");
    // "true" comes before "false" in the value list of this property, so setting it moves from
    // state 4 down to state 3.
    EXPECT_EQ(snowy, 3);
    EXPECT_EQ(r->propertyValue(snowy, "snowy"), "true");
    // The position in this array is the block index. It has to keep the order in which the
    // built-in blocks are added, because the loop checks each name against its index in both
    // directions.
    const char* names[] = {"air", "stone", "dirt", "grass_block", "bedrock", "sand", "gravel", "cobblestone", "water",
                           "lava", "deepslate", "oak_planks", "oak_log", "bricks", "stone_bricks", "sandstone",
                           "glowstone", "torch"};
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(r->blocks[i].name, names[i]);
        EXPECT_EQ(*r->findBlock(names[i]), static_cast<int>(i));
        EXPECT_EQ(r->blocks[i].itemName, names[i]);
        EXPECT_EQ(r->blocks[i].soundType, "stone");
    }
}

// Parsing is strict about the block name and lenient about the properties. An unknown name,
// including one in the wrong case or with a foreign prefix, gives nullopt. A property part that
// can't be used is passed over and leaves the default value, so a damaged property list still
// yields a state of the right block.
TEST(BuiltInBlocks, ParseStateForms) {
    auto r = makeBuiltInBlockRegistry();
    const Block logX = 45, logY = 46;
    // The water rows show how pieces between commas are treated. Empty pieces are skipped, so
    // "water[level=3,,]" gives 9 + 3 = 12 and "water[,level=5]" gives 14, while "level" without a
    // value changes nothing and leaves 9. Spaces aren't trimmed, so " axis" is an unknown
    // property.
    struct Case {
        const char* text;
        std::optional<Block> expected;
    } cases[] = {
        {"oak_log[axis=x]", logX},     {"zuriredev:oak_log[axis=x]", logX}, {"oak_log", logY},
        {"oak_log[", logY},            {"oak_log[]", logY},                 {"oak_log[axis=x", logX},
        {"oak_log[axis=q]", logY},     {"oak_log[colour=red]", logY},       {"oak_log[ axis=x]", logY},
        {"Oak_Log", std::nullopt},     {"Oak_Log[axis=x]", std::nullopt},   {"no_such_block", std::nullopt},
        {"water[level=3,,]", 12},      {"water[,level=5]", 14},             {"water[level]", 9},
        {"zuriredev:", std::nullopt},  {"other:stone", std::nullopt},       {"stone", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(r->parseState(c.text), c.expected) << c.text;
    EXPECT_EQ(r->stateToString(logX), "oak_log[axis=x]");
    EXPECT_EQ(r->stateToString(1), "stone");
    // The last id is 52, so 53 is the first one out of range. Queries on such ids answer as air,
    // with an empty property value, and withProperty hands the id back unchanged.
    EXPECT_EQ(r->stateToString(53), "air");
    EXPECT_EQ(r->stateToString(60000), "air");
    EXPECT_EQ(r->propertyValue(53, "axis"), "");
    // Compares addresses: the fallback is the registry's own first block and not a copy, which is
    // why block 0 has to be air.
    EXPECT_EQ(&r->blockOf(9999), &r->blocks[0]);
    EXPECT_EQ(r->withProperty(9999, "axis", "x"), 9999);
    // Text and id must be exact inverses for each state. This fails if two states of a block print
    // the same text or if a printed property can't be parsed back.
    for (Block s = 0; s < r->states.size(); ++s) EXPECT_EQ(r->parseState(r->stateToString(s)), s);
}

TEST(BuiltInBlocks, EmptyRegistryQueriesStayInBounds) {
    // With both tables empty there is no block 0 to fall back on, yet blockOf must return a
    // reference to something named air. Only checkStructure reports the empty registry as a fault;
    // the queries just give neutral answers.
    BlockRegistry empty;
    EXPECT_EQ(empty.stateInfo(0).flags, 0);
    EXPECT_EQ(empty.blockOf(5).name, "air");
    EXPECT_EQ(empty.stateToString(3), "air");
    EXPECT_FALSE(empty.parseState("stone"));
    EXPECT_FALSE(empty.checkStructure().empty());
}

// commonBlocks() is derived from the published registry, so each setBlockRegistry call has to
// refresh it. The steps publish a full registry, one lacking a block, and null. An id that can't
// be found becomes 0, the id of air.
TEST(Publication, CommonBlocksFollowThePublishedRegistry) {
    const BlockRegistry& first = blockRegistry();
    EXPECT_EQ(&first, &blockRegistry());
    auto r = makeBuiltInBlockRegistry();
    setBlockRegistry(r);
    EXPECT_EQ(commonBlocks().oakLog, 46);
    EXPECT_EQ(commonBlocks().grassBlock, 4);
    EXPECT_EQ(commonBlocks().water, 9);
    // Works on a copy, since r is already published and a change to it would show through
    // blockRegistry() at once.
    auto without = std::make_shared<BlockRegistry>(*r);
    // Index 10 is deepslate. The name is changed directly in the table, which leaves the name
    // index with the old entry until rebuildNameIndex runs; without that call the lookup would
    // still find deepslate.
    without->blocks[10].name = "not_deepslate";
    without->rebuildNameIndex();
    setBlockRegistry(without);
    EXPECT_EQ(commonBlocks().deepslate, 0);
    EXPECT_EQ(commonBlocks().stone, 1);
    EXPECT_EQ(&blockRegistry(), without.get());
    EXPECT_EQ(sharedBlockRegistry(), without);
    setBlockRegistry(nullptr);
    EXPECT_EQ(commonBlocks().stone, 0);
    EXPECT_EQ(commonBlocks().oakLog, 0);
    // The published registry belongs to the process, so null must not stay behind for tests that
    // run later.
    setBlockRegistry(makeBuiltInBlockRegistry());
}

// Builds a tiny registry by hand to check what finishStates derives from names and properties
// alone. The ids are air 0, slab 1 and 2, kelp 3 to 5, water 6 to 8 and cave_air 9.
TEST(FinishStates, WaterloggedKelpAndLevels) {
    BlockRegistry r;
    auto add = [&](const std::string& name, std::vector<BlockProperty> props) {
        BlockType b;
        b.name = name;
        // Must be read before the table grows: the current size is the id that the block's first
        // new state will get.
        b.firstState = b.defaultState = static_cast<uint16_t>(r.states.size());
        // The state count is the product of the value counts, starting from 1 so that a block
        // without properties still owns one state. The slab has one property with two values,
        // hence 1 * 2 = 2.
        uint32_t n = 1;
        for (auto& p : props) n *= static_cast<uint32_t>(p.values.size());
        b.stateCount = static_cast<uint16_t>(n);
        b.properties = std::move(props);
        r.states.resize(r.states.size() + n);
        r.addBlock(std::move(b));
    };
    add("air", {});
    add("slab", {{"waterlogged", {"true", "false"}}});
    add("kelp", {{"age", {"0", "1", "2"}}});
    add("water", {{"level", {"0", "7", "15"}}});
    add("cave_air", {});
    r.finishStates();
    // The first slab state is waterlogged=true, as "true" is listed first. Kelp has no such
    // property, yet all its ages count as water.
    EXPECT_TRUE(r.states[1].flags & BlockStateFlag::Water);
    EXPECT_FALSE(r.states[2].flags & BlockStateFlag::Water);
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(r.states[i].flags & BlockStateFlag::Water);
    // The level is taken from the value's text and not from its position: state 7 is the second
    // water state, but its value is "7".
    EXPECT_EQ(r.states[7].fluidLevel, 7);
    EXPECT_EQ(r.states[8].fluidLevel, 15);
    EXPECT_TRUE(r.states[9].flags & BlockStateFlag::Air);
    EXPECT_EQ(r.states[8].block, 3);
    EXPECT_TRUE(r.checkStructure().empty()) << r.checkStructure();
}

// The list holds four definitions, but only two are added. "stone" already exists in the base and
// the second ruby repeats a name added just before. The new blocks get indexes 18 and 19 and
// states 53 and 54, and the base registry is left as it was.
TEST(ModBlocks, AddedOnceWithinTheStateLimit) {
    auto base = makeBuiltInBlockRegistry();
    // The fourth value is the emission, which is limited to 0 to 15: the 20 given here becomes 15,
    // and the -4 of the next definition becomes 0.
    ModBlockDef ruby{"ruby_block", 3.0f, 6.0f, 20, true, false, "metal"};
    ModBlockDef pane{"crystal", 0.3f, 0.3f, -4, false, true, "glass"};
    ModBlockDef taken{"stone", 1.0f, 1.0f, 0, false, false, "stone"};
    auto ext = BlockRegistry::withModBlocks(*base, {ruby, pane, taken, ruby});
    EXPECT_EQ(base->states.size(), 53u);
    ASSERT_EQ(ext->states.size(), 55u);
    EXPECT_EQ(ext->states[53].flags, 0x0233);
    EXPECT_EQ(ext->states[53].emission, 15);
    EXPECT_EQ(ext->states[53].dampening, 15);
    EXPECT_EQ(ext->states[53].block, 18);
    EXPECT_EQ(ext->states[54].flags, 0x0130);
    EXPECT_EQ(ext->states[54].emission, 0);
    EXPECT_EQ(ext->states[54].dampening, 0);
    EXPECT_EQ(ext->blocks[19].soundType, "glass");
    EXPECT_EQ(*ext->defaultState("crystal"), 54);
    EXPECT_TRUE(ext->checkStructure().empty());

    // Fills the state table up to the limit. The last block, torch, starts at 52 and is stretched
    // to 65535 - 52 = 65483 states, so the extra records still belong to a block. With 65535
    // states in use, the definition is dropped without an error and the result has the old size.
    BlockRegistry full = *base;
    full.states.resize(65535);
    full.blocks.back().stateCount = static_cast<uint16_t>(65535 - full.blocks.back().firstState);
    auto none = BlockRegistry::withModBlocks(full, {ruby});
    EXPECT_EQ(none->states.size(), 65535u);
    EXPECT_FALSE(none->findBlock("ruby_block"));
}

// --- Loading from the data files -------------------------------------------------------------

struct Loaded {
    // Null when loading failed; the reason is then in error.
    std::shared_ptr<BlockRegistry> registry;
    std::string error;
};

// Calling this twice with the same folders takes both routes: the first call parses the JSON files
// and writes blocks.cache, the second can read that cache. Tests that need the JSON route start
// with a fresh cache folder.
Loaded load(const fs::path& data, const fs::path& cache) {
    Loaded l;
    l.registry = BlockRegistry::loadFromGameData(data, cache, l.error);
    return l;
}

TEST(LoadBlocks, KitFolderLoadsAndMatchesItsCache) {
    const fs::path root = kit::freshFolder("blocks-load");
    const auto summary = kit::writeDataFolder(root / "data");
    auto a = load(root / "data", root / "cache");
    ASSERT_TRUE(a.registry) << a.error;
    EXPECT_TRUE(a.registry->fromGameData);
    EXPECT_EQ(a.registry->blocks.size(), summary.blockCount);
    EXPECT_EQ(a.registry->states.size(), summary.stateCount);
    ASSERT_TRUE(fs::exists(root / "cache" / "blocks.cache"));
    // The temporary name must be gone once the load returns; only the finished cache may remain.
    EXPECT_FALSE(fs::exists(root / "cache" / "blocks.cache.tmp"));

    const BlockRegistry& r = *a.registry;
    EXPECT_EQ(r.blocks[0].name, "air");
    EXPECT_EQ(r.blocks[0].itemName, "air");
    EXPECT_EQ(r.blocks[r.findBlock("water").value()].itemName, "");  // the item text is zuriredev:air
    EXPECT_EQ(r.blocks[r.findBlock("oak_planks").value()].soundType, "wood");
    EXPECT_EQ(r.blocks[r.findBlock("dirt").value()].soundType, "gravel");
    EXPECT_EQ(r.stateToString(*r.defaultState("oak_log")), "oak_log[axis=y]");
    EXPECT_EQ(r.stateToString(*r.defaultState("oak_door")),
              "oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
    const Block water7 = *r.parseState("water[level=7]");
    EXPECT_EQ(r.stateInfo(water7).fluidLevel, 7);
    EXPECT_TRUE(r.stateInfo(water7).flags & BlockStateFlag::Liquid);
    EXPECT_TRUE(r.stateInfo(*r.parseState("oak_slab[waterlogged=true]")).flags & BlockStateFlag::Water);
    EXPECT_FALSE(r.stateInfo(*r.parseState("oak_slab[waterlogged=false]")).flags & BlockStateFlag::Water);
    EXPECT_TRUE(r.stateInfo(*r.defaultState("kelp")).flags & BlockStateFlag::Water);
    // Only the masked bits are required to be set. Other flags of stone may change without failing
    // this line.
    EXPECT_EQ(r.stateInfo(*r.defaultState("stone")).flags & 0x0033, 0x0033);
    EXPECT_EQ(r.stateInfo(*r.defaultState("torch")).emission, 14);
    EXPECT_EQ(r.stateInfo(*r.defaultState("oak_door")).pushReaction, 1);
    EXPECT_FLOAT_EQ(r.stateInfo(*r.defaultState("ice")).friction, 0.98f);
    EXPECT_EQ(r.propertyValue(*r.parseState("water[level=12]"), "level"), "12");  // numbers become texts
    // ASSERT stops at the first mismatch, as one wrong offset would otherwise report nearly every
    // later state.
    for (Block s = 0; s < r.states.size(); ++s) ASSERT_EQ(r.parseState(r.stateToString(s)), s);

    // The second load reads the cache and answers every query the same way.
    auto b = load(root / "data", root / "cache");
    ASSERT_TRUE(b.registry);
    EXPECT_NE(a.registry, b.registry);
    EXPECT_TRUE(b.registry->fromGameData);
    ASSERT_EQ(b.registry->states.size(), r.states.size());
    // Compares the raw records, so the floats must come back from the cache bit for bit and not
    // merely close.
    EXPECT_EQ(std::memcmp(b.registry->states.data(), r.states.data(), r.states.size() * sizeof(BlockStateInfo)), 0);
    for (size_t i = 0; i < r.blocks.size(); ++i) {
        const BlockType &x = r.blocks[i], &y = b.registry->blocks[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.itemName, y.itemName);
        EXPECT_EQ(x.soundType, y.soundType);
        EXPECT_EQ(x.firstState, y.firstState);
        EXPECT_EQ(x.stateCount, y.stateCount);
        EXPECT_EQ(x.defaultState, y.defaultState);
        ASSERT_EQ(x.properties.size(), y.properties.size());
        for (size_t p = 0; p < x.properties.size(); ++p) {
            EXPECT_EQ(x.properties[p].name, y.properties[p].name);
            EXPECT_EQ(x.properties[p].values, y.properties[p].values);
        }
    }
    // The name index isn't stored in the cache, as the layout test shows, so this checks that it
    // is rebuilt with the same content.
    EXPECT_EQ(b.registry->blockIndex, r.blockIndex);
}

std::vector<uint8_t> readBytes(const fs::path& p) {
    const std::string s = kit::readTextFile(p);
    return {s.begin(), s.end()};
}

// Builds the expected cache by hand from the loaded registry and compares whole files. A change of
// field order, width or padding fails here, and it needs a new magic so that caches in the old
// layout are refused.
TEST(LoadBlocks, CacheLayoutByteForByte) {
    const fs::path root = kit::freshFolder("blocks-layout");
    kit::writeDataFolder(root / "data");
    auto a = load(root / "data", root / "cache");
    ASSERT_TRUE(a.registry);
    const auto bytes = readBytes(root / "cache" / "blocks.cache");
    // Only its validity is checked. The sizes and times below are read from the file system
    // directly, so the expected bytes don't depend on the function that makes the key.
    const BlockDataKey key = blockDataKey(root / "data");
    ASSERT_TRUE(key.valid);
    // The fixed header is 76 bytes: magic at 0, four file sizes at 4, four file times at 36, block
    // count at 68 and state count at 72. The first block follows at 76. The corruption test relies
    // on these offsets.
    std::vector<uint8_t> expected{'D', 'B', 'R', '4'};
    auto put = [&](const void* p, size_t n) {
        expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    auto u8 = [&](uint8_t v) { expected.push_back(v); };
    // Numbers are written low byte first whatever the host's byte order: 0x012C becomes 2C 01. The
    // wider helpers are built on this one.
    auto u16 = [&](uint16_t v) { u8(v & 0xFF), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto u64 = [&](uint64_t v) { u32(static_cast<uint32_t>(v)), u32(static_cast<uint32_t>(v >> 32)); };
    // A string is a 16-bit length followed by its bytes, with no terminator: "air" takes 2 + 3 = 5
    // bytes.
    auto str = [&](const std::string& s) { u16(static_cast<uint16_t>(s.size())), put(s.data(), s.size()); };
    auto f32 = [&](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        u32(b);
    };
    const fs::path d = root / "data";
    // All four sizes come first, then all four times, both in this file order.
    for (const char* f : {"registries.json", "model-states.json", "gameplay-facts.json", "facts.json"})
        u64(fs::file_size(d / f));
    for (const char* f : {"registries.json", "model-states.json", "gameplay-facts.json", "facts.json"})
        u64(static_cast<uint64_t>(fs::last_write_time(d / f).time_since_epoch().count()));
    const BlockRegistry& r = *a.registry;
    u32(static_cast<uint32_t>(r.blocks.size()));
    u32(static_cast<uint32_t>(r.states.size()));
    for (const BlockType& b : r.blocks) {
        str(b.name), str(b.itemName), str(b.soundType), f32(b.soundVolume), f32(b.soundPitch);
        u16(b.firstState), u16(b.stateCount), u16(b.defaultState);
        u8(static_cast<uint8_t>(b.properties.size()));
        for (const auto& p : b.properties) {
            str(p.name);
            u8(static_cast<uint8_t>(p.values.size()));
            for (const auto& v : p.values) str(v);
        }
    }
    // A state record takes 2 + 2 + 4 * 1 + 5 * 4 = 28 bytes. The corruption test uses this number
    // to find the start of the state table from the end of the file.
    for (const BlockStateInfo& s : r.states) {
        u16(s.flags), u16(s.block), u8(s.emission), u8(s.dampening), u8(s.pushReaction), u8(s.fluidLevel);
        f32(s.hardness), f32(s.explosionResistance), f32(s.friction), f32(s.speedFactor), f32(s.jumpFactor);
    }
    EXPECT_EQ(bytes, expected);
}

// Patches single fields of a good cache and checks that the loader turns to the JSON files. A load
// that succeeds doesn't tell which source was used, so a marker in the cached name makes the two
// distinguishable.
TEST(LoadBlocks, CacheRejectedOnKeyChangeAndCorruption) {
    const fs::path root = kit::freshFolder("blocks-reject");
    kit::writeDataFolder(root / "data");
    auto base = load(root / "data", root / "cache");
    ASSERT_TRUE(base.registry);
    const fs::path cache = root / "cache" / "blocks.cache";
    const auto good = readBytes(cache);
    // A marker in the cache shows whether it was used: rename the first block through the cache.
    auto marked = [&](std::vector<uint8_t> bytes) {
        bytes[78] = 'A';  // first byte of "air" (length at 76..77)
        return bytes;
    };
    // Returns true when the load took its blocks from the given bytes: "Air" can only come from
    // the marked cache, since the JSON files say "air". A refused cache must still lead to a
    // registry.
    auto usesCache = [&](const std::vector<uint8_t>& bytes) {
        kit::writeTextFile(cache, std::string(bytes.begin(), bytes.end()));
        auto l = load(root / "data", root / "cache");
        EXPECT_TRUE(l.registry) << l.error;
        return l.registry && l.registry->blocks[0].name == "Air";
    };
    // Shows first that the marker alone is accepted. Without this, the corruption cases could fail
    // to load the cache because of the marker and prove nothing.
    EXPECT_TRUE(usesCache(marked(good)));
    // Extra bytes after the state records are ignored.
    auto longer = marked(good);
    longer.push_back(7);
    EXPECT_TRUE(usesCache(longer));

    struct Corruption {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    auto setU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto setU16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
    // The state records end the file, so their start is found by counting back. Within a record
    // the block index is at 2, emission at 4, dampening at 5 and push reaction at 6.
    const size_t firstStateRecord = good.size() - base.registry->states.size() * 28;
    // In the rows for air, the sum walks over the first block: name 2 + 3, item name 2 + 3, a
    // five-letter sound type 2 + 5, volume and pitch 8. That gives 76 + 25 = 101 for the first
    // state, 103 for the state count and 105 for the default.
    std::vector<Corruption> corruptions = {
        {"magic", [](auto& b) { b[3] = '5'; }},
        {"key", [](auto& b) { b[4] ^= 1; }},
        {"time key", [](auto& b) { b[60] ^= 1; }},
        {"block count 100000", [&](auto& b) { setU32(b, 68, 100000); }},
        {"state count 65537", [&](auto& b) { setU32(b, 72, 65537); }},
        {"block count 0", [&](auto& b) { setU32(b, 68, 0); }},
        {"state count one less", [&](auto& b) { setU32(b, 72, static_cast<uint32_t>(base.registry->states.size() - 1)); }},
        {"cut in the states", [&](auto& b) { b.resize(b.size() - 10); }},
        {"first state of air", [&](auto& b) { setU16(b, 76 + 2 + 3 + 2 + 3 + 2 + 5 + 8, 9); }},
        {"state count of air 0", [&](auto& b) { setU16(b, 76 + 2 + 3 + 2 + 3 + 2 + 5 + 8 + 2, 0); }},
        {"default of air", [&](auto& b) { setU16(b, 76 + 2 + 3 + 2 + 3 + 2 + 5 + 8 + 4, 60000); }},
        {"block index of state 0", [&](auto& b) { setU16(b, firstStateRecord + 2, 9999); }},
        {"emission of state 0 above 15", [&](auto& b) { b[firstStateRecord + 4] = 16; }},
        {"dampening of state 0 above 15", [&](auto& b) { b[firstStateRecord + 5] = 200; }},
        {"push reaction of state 0 above 4", [&](auto& b) { b[firstStateRecord + 6] = 5; }},
    };
    for (const auto& c : corruptions) {
        // Starts from an undamaged copy each time, so exactly one fault is present per case.
        auto bytes = marked(good);
        c.apply(bytes);
        EXPECT_FALSE(usesCache(bytes)) << c.what;
        // Rejected caches are written again from the JSON files.
        EXPECT_EQ(readBytes(cache), good) << c.what;
    }

    // Any change of a data file's size or time makes the cache stale.
    for (const char* f : {"registries.json", "model-states.json", "gameplay-facts.json", "facts.json"}) {
        const auto m = marked(good);
        kit::writeTextFile(cache, std::string(m.begin(), m.end()));
        const auto t = fs::last_write_time(root / "data" / f);
        fs::last_write_time(root / "data" / f, t + std::chrono::seconds(5));
        auto l = load(root / "data", root / "cache");
        ASSERT_TRUE(l.registry);
        EXPECT_EQ(l.registry->blocks[0].name, "air") << f;
        EXPECT_NE(readBytes(cache), good) << f;  // rewritten with the new key
    }
}

// Each case writes a valid data folder, damages one thing through the kit's options or by
// overwriting a file, and expects a null registry with a readable message. The wording is part of
// what is checked, including the JSON library's own exception texts.
TEST(LoadBlocks, ErrorSentences) {
    struct Case {
        const char* what;
        kit::KitOptions options;
        std::function<void(const fs::path&)> edit;
        std::string error;  // expected text, or its start when it ends in "..."
    };
    auto options = [](auto f) {
        kit::KitOptions o;
        f(o);
        return o;
    };
    // Put before errors found while reading. The case with a missing file has its own sentence
    // without it, as reading never starts.
    const std::string prefix = "reading the block data failed: ";
    std::vector<Case> cases = {
        {"no facts.json", options([](auto& o) { o.omitFiles = {"facts.json"}; }), nullptr,
         "the game's data files (registries.json, model-states.json, gameplay-facts.json, facts.json) are not in "},
        {"wrong order", options([](auto& o) { o.modelStatesWrongOrder = true; }), nullptr,
         prefix + "block oak_log: states are not in property order"},
        {"short list", options([](auto& o) { o.modelStatesShortList = true; }), nullptr,
         prefix + "block oak_log: state list is not a full property product"},
        {"one state fewer", options([](auto& o) { o.gameplayFactsDropLastState = true; }), nullptr,
         prefix + "gameplay-facts.json has "},
        {"facts parse", {}, [](const fs::path& d) { kit::writeTextFile(d / "facts.json", "{\"a\": {"); },
         prefix + "facts.json: [json.exception.parse_error"},
        {"gameplay parse", {}, [](const fs::path& d) { kit::writeTextFile(d / "gameplay-facts.json", "[1,"); },
         prefix + "gameplay-facts.json: [json.exception.parse_error"},
        {"no block registry", {}, [](const fs::path& d) { kit::writeTextFile(d / "registries.json", "{}"); },
         prefix + "[json.exception.out_of_range.403] key 'zuriredev:block' not found"},
        {"entries not an object", {},
         [](const fs::path& d) { kit::writeTextFile(d / "registries.json", R"({"zuriredev:block":{"entries":[1]}})"); },
         prefix + "[json.exception.invalid_iterator.207] cannot use key() for non-object iterators"},
        {"protocol id a string", {},
         [](const fs::path& d) {
             kit::writeTextFile(d / "registries.json",
                                R"({"zuriredev:block":{"entries":{"zuriredev:air":{"protocol_id":"0"}}}})");
         },
         prefix + "[json.exception.type_error.302] type must be number, but is string"},
        {"no blocks", {},
         [](const fs::path& d) { kit::writeTextFile(d / "registries.json", R"({"zuriredev:block":{"entries":null}})"); },
         prefix + "registries.json lists no blocks"},
        {"a block with no states", {},
         [](const fs::path& d) {
             // A property with an empty value list makes the product of value counts 0, which is
             // how a block ends up with no states.
             kit::writeTextFile(d / "model-states.json", R"({"zuriredev:stone":{"schema":{"axis":[]},"states":[]}})");
         },
         prefix + "block stone has no states"},
        {"too many states", {},
         [](const fs::path& d) {
             // 256 * 256 = 65536 states use up every 16-bit id with stone alone, and the other
             // blocks need ids as well.
             nlohmann::json values = nlohmann::json::array();
             for (int i = 0; i < 256; ++i) values.push_back(i);
             nlohmann::json states = nlohmann::json::array();
             for (int a = 0; a < 256; ++a)
                 for (int b = 0; b < 256; ++b) states.push_back({{"a", a}, {"b", b}});
             kit::writeTextFile(d / "model-states.json",
                                nlohmann::json{{"zuriredev:stone", {{"schema", {{"a", values}, {"b", values}}}, {"states", states}}}}.dump());
         },
         prefix + "more block states than a 16-bit id holds"},
        // 8 MB of "0,": refused where the budget ends, not built into a tree of 4 million values.
        {"model states past the table budget", {},
         [](const fs::path& d) {
             // The closing "0]" keeps the text valid JSON, so the number of values is the only
             // reason to refuse it.
             std::string text = "[";
             for (uint64_t i = 0; i < kDataTableJsonBudget.values; ++i) text += "0,";
             kit::writeTextFile(d / "model-states.json", text + "0]");
         },
         prefix + "model-states.json holds more than 4194304 values"},
    };
    for (const auto& c : cases) {
        const fs::path root = kit::freshFolder("blocks-error");
        kit::writeDataFolder(root / "data", c.options);
        // Cases that rely on the options alone pass nullptr, which makes an empty std::function;
        // calling that would throw.
        if (c.edit) c.edit(root / "data");
        auto l = load(root / "data", root / "cache");
        EXPECT_FALSE(l.registry) << c.what;
        // Compares just as many characters as the case lists, so each expected text acts as a
        // prefix and may leave out paths and parser details.
        EXPECT_EQ(l.error.substr(0, c.error.size()), c.error) << c.what << ": " << l.error;
        // A failed load must not leave a cache, or the next start could take it for a good one.
        EXPECT_FALSE(fs::exists(root / "cache" / "blocks.cache")) << c.what;
    }
    // The count message in full.
    const fs::path root = kit::freshFolder("blocks-count");
    const auto s = kit::writeDataFolder(root / "data", options([](auto& o) { o.gameplayFactsDropLastState = true; }));
    auto l = load(root / "data", root / "cache");
    EXPECT_EQ(l.error, prefix + "gameplay-facts.json has " + std::to_string(s.stateCount - 1) + " states, expected " +
                           std::to_string(s.stateCount));
}

TEST(LoadBlocks, EdgeCasesOfTheDataFiles) {
    const fs::path root = kit::freshFolder("blocks-edges");
    const fs::path d = root / "data";
    kit::writeDataFolder(d);
    // A block missing from model-states.json gets one state; repeated values are stored once;
    // a default state outside the block's range or missing gives its first state.
    kit::writeTextFile(d / "registries.json", R"({"zuriredev:block":{"entries":{
        "zuriredev:air":{"protocol_id":0},"zuriredev:b_block":{"protocol_id":2},"zuriredev:a_block":{"protocol_id":2},
        "zuriredev:lamp":{"protocol_id":true},"zuriredev:column":{"protocol_id":3.9}}}})");
    kit::writeTextFile(d / "model-states.json", R"({"zuriredev:column":{"schema":{"height":[1,2,2,3]},
        "states":[{"height":1},{"height":2},{"height":3}]}})");
    kit::writeTextFile(d / "facts.json", R"({"x":{"zuriredev:column":9,"zuriredev:b_block":2,"zuriredev:air":0}})");
    auto state = [](int id, const char* extra) {
        return "{\"id\":" + std::to_string(id) + extra + "}";
    };
    // Ids 2 and 5 are listed twice, 3 and 6 not at all, and 77 lies past the last state, yet the
    // load succeeds. State 1 also uses 1 and 0 in place of booleans and an emission of 99, which
    // is cut to 15.
    kit::writeTextFile(d / "gameplay-facts.json",
                       "{\"states\":[" + state(0, R"(,"item":"zuriredev:air","sound":{"step":{"id":"zuriredev:block.wood.step"}})") + "," +
                           state(1, R"(,"item":"zuriredev:air","sound":{"volume":0.5,"pitch":2,"step":{"id":"block.grass.step"}},"emission":99,"solid_render":1,"liquid":0,"push":"PUSH_ONLY","render_shape":"MODEL")") +
                           "," + state(2, R"(,"item":"zuriredev:b_item","sound":{"step":{"id":"zuriredev:block.stone.step"}})") + "," +
                           state(2, "") + "," + state(4, R"(,"hardness":2.5,"sound":{"step":{"id":"custom.step"}})") + "," + state(5, "") + "," + state(5, "") + "," + state(77, "") +
                           "]} trailing text is left to the outline reader");
    auto l = load(d, root / "cache");
    ASSERT_TRUE(l.registry) << l.error;
    const BlockRegistry& r = *l.registry;
    ASSERT_EQ(r.blocks.size(), 5u);
    EXPECT_EQ(r.blocks[1].name, "lamp");      // true counts as 1
    EXPECT_EQ(r.blocks[2].name, "a_block");   // equal ids by name
    EXPECT_EQ(r.blocks[3].name, "b_block");
    EXPECT_EQ(r.blocks[4].name, "column");    // 3.9 truncated
    EXPECT_EQ(r.states.size(), 7u);
    const BlockType& column = r.blocks[4];
    ASSERT_EQ(column.properties.size(), 1u);
    EXPECT_EQ(column.properties[0].values, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column.defaultState, column.firstState);  // 9 is outside its range
    EXPECT_EQ(r.blocks[3].defaultState, 3);            // b_block's state 2 is outside (it owns 3)
    EXPECT_EQ(r.blocks[0].itemName, "air");
    EXPECT_EQ(r.blocks[0].soundType, "wood");
    EXPECT_EQ(r.blocks[1].itemName, "");  // zuriredev:air on another block
    EXPECT_EQ(r.blocks[1].soundType, "grass");
    EXPECT_FLOAT_EQ(r.blocks[1].soundVolume, 0.5f);
    EXPECT_FLOAT_EQ(r.blocks[1].soundPitch, 2.0f);
    // The sound type is the step id without its namespace, a leading "block." and the ending
    // ".step": "custom.step" gives "custom" just as "zuriredev:block.wood.step" gives "wood".
    EXPECT_EQ(r.blocks[4].soundType, "custom");
    // The second listing of state 2 replaces the first one entirely, so the sound given there is
    // lost along with the item.
    EXPECT_EQ(r.blocks[2].soundType, "");
    EXPECT_EQ(r.blocks[2].itemName, "");  // listed twice; the last listing has no item
    EXPECT_EQ(r.stateInfo(1).emission, 15);
    EXPECT_EQ(r.stateInfo(1).flags & 0xFF, BlockStateFlag::SolidRender | BlockStateFlag::ModelShape);
    EXPECT_EQ(r.stateInfo(1).pushReaction, 4);
    EXPECT_FLOAT_EQ(r.stateInfo(4).hardness, 2.5f);
    EXPECT_FLOAT_EQ(r.stateInfo(6).friction, 0.6f);  // state 6 was left out: the default record
    EXPECT_EQ(r.stateInfo(6).block, 4);
}

}  // namespace
}  // namespace drovik
