/*
 * Checks how recorded block edits are counted, written to NBT, read back and laid over generated
 * sections. The usual path is record, toNbt, fromNbt, and then a look at chunkEntries, the
 * counters and the dirty flag. The builders at the top make saved tags by hand, so a test can hold
 * pairs that record would not produce. Block values come from the kit's registry and not from
 * fixed numbers, and the same registry turns states into palette texts and back.
 */
#include <gtest/gtest.h>

#include "client/world/world_edits.h"
#include "tests/client/world/world_kit.h"

namespace drovik {
namespace {

using worldtest::kitRegistry;
using worldtest::kitState;

// The numbers are held as 64-bit values, so a test can put in 0xFFFFFFFF, which no signed 32-bit
// int holds, as long as the tag goes to fromNbt straight from memory.
NbtTag intArray(std::vector<int64_t> values) {
    NbtTag t;
    t.type = NbtType::IntArray;
    t.arrayValues = std::move(values);
    return t;
}

// The pairs are one flat run of cell index and palette index: {10, 0, 11, 1} puts palette entry 0
// at cell 10 and entry 1 at cell 11. An odd count leaves a last number without a partner.
NbtTag savedChunk(int x, int z, std::vector<int64_t> pairs) {
    NbtTag c = NbtTag::compound();
    c.put("x", NbtTag(NbtType::Int, x));
    c.put("z", NbtTag(NbtType::Int, z));
    c.put("blocks", intArray(std::move(pairs)));
    return c;
}

// The position in the list is the palette index the pairs refer to, so in {"stone",
// "no_such_block", "torch"} torch is 2.
NbtTag stringList(std::vector<std::string> texts) {
    std::vector<NbtTag> items;
    for (auto& t : texts) items.emplace_back(std::move(t));
    return NbtTag(std::move(items));
}

TEST(WorldEdits, NoEditsGiveEmptyLists) {
    WorldEdits edits;
    // Both lists must be written even when empty, because fromNbt refuses a tag without "chunks".
    // The order of the two entries is part of the format checked here.
    NbtTag tag = edits.toNbt(kitRegistry());
    ASSERT_NE(tag.find("palette"), nullptr);
    ASSERT_NE(tag.find("chunks"), nullptr);
    EXPECT_EQ(tag.find("palette")->type, NbtType::List);
    EXPECT_TRUE(tag.find("palette")->listItems.empty());
    EXPECT_TRUE(tag.find("chunks")->listItems.empty());
    EXPECT_EQ(tag.compoundEntries[0].name, "palette");
    EXPECT_EQ(tag.compoundEntries[1].name, "chunks");
}

TEST(WorldEdits, OrderPaletteAndIndexes) {
    WorldEdits edits;
    Block stone = kitState("stone"), log = kitState("oak_log[axis=x]");
    // kitState gives 0 for a text it cannot parse, and 0 is also air, so a failed lookup would
    // otherwise go on unnoticed as an edit to air.
    ASSERT_NE(log, 0);
    edits.record(0, 0, 2 * 16, stone);                 // chunk (0, 2)
    // x is -13 here, which must round down to chunk -1 with local x 3; a division toward zero
    // would give chunk 0.
    edits.record(-16 * 1 + 3, 70, 5 * 16, log);        // chunk (-1, 5)
    edits.record(15, 319, -3 * 16 + 15, stone);        // chunk (0, -3), index 98303
    edits.record(0, -64, -3 * 16, log);                // chunk (0, -3), index 0
    edits.record(0, 320, 0, stone);                    // outside: ignored
    edits.record(0, -65, 0, stone);
    EXPECT_TRUE(edits.isDirty());
    EXPECT_EQ(edits.chunkCount(), 3u);
    EXPECT_EQ(edits.editCount(), 4u);
    // Building the tag counts as saving: it clears the dirty flag that the records above set.
    NbtTag tag = edits.toNbt(kitRegistry());
    EXPECT_FALSE(edits.isDirty());
    const auto& palette = tag.find("palette")->listItems;
    // The palette is numbered by first use along the written chunks. Chunk (-1, 5) is written
    // first and holds the log, so the log is 0 although stone was recorded first.
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0].stringValue, "oak_log[axis=x]");
    EXPECT_EQ(palette[1].stringValue, "stone");
    const auto& chunks = tag.find("chunks")->listItems;
    // Chunks are sorted by x and then by z, whatever the order of recording: (-1, 5), (0, -3), (0,
    // 2).
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].getLong("x", 9), -1);
    EXPECT_EQ(chunks[0].getLong("z", 9), 5);
    EXPECT_EQ(chunks[1].getLong("z", 9), -3);
    EXPECT_EQ(chunks[2].getLong("z", 9), 2);
    // A cell index is x + 16 * z + 256 * (y + 64) with local x and z, here 3 + 0 + 134 * 256 =
    // 34307. The highest cell is 15 + 240 + 383 * 256 = 98303. Pairs are written by rising cell
    // index, so cell 0 comes before 98303 below.
    EXPECT_EQ(chunks[0].find("blocks")->arrayValues, (std::vector<int64_t>{3 | (70 + 64) << 8, 0}));
    EXPECT_EQ(chunks[1].find("blocks")->arrayValues, (std::vector<int64_t>{0, 0, 98303, 1}));
    EXPECT_EQ(chunks[2].find("blocks")->arrayValues, (std::vector<int64_t>{64 << 8, 1}));
    EXPECT_EQ(chunks[1].compoundEntries[2].name, "blocks");
}

TEST(WorldEdits, RoundTripThroughNbtBytes) {
    WorldEdits edits;
    // A fixed seed makes the 500 edits the same in each run, so a failure can be repeated.
    uint64_t s = 42;
    Block kinds[] = {0, kitState("stone"), kitState("torch"), kitState("oak_log[axis=z]"), kitState("water[level=3]")};
    for (int k = 0; k < 500; ++k) {
        s ^= s << 13; s ^= s >> 7; s ^= s << 17;
        // x and z run from -100 to 99, which is chunks -7 to 6 as in the loops below, and y covers
        // -64 to 319, so no edit falls outside. kinds[0] is air, which has to survive as an edit
        // like the others.
        edits.record(int(s % 200) - 100, int((s >> 8) % 384) - 64, int((s >> 20) % 200) - 100, kinds[(s >> 40) % 5]);
    }
    edits.record(5, 5, 5, kinds[1]);
    edits.record(5, 5, 5, kinds[2]);  // replaces
    NbtTag tag = edits.toNbt(kitRegistry());
    auto bytes = serializeNbt(tag, "edits");
    auto back = readNbtFile(bytes);
    ASSERT_TRUE(back);
    WorldEdits loaded;
    // Position 1000 lies in chunk (62, 62), far from the random edits, so a leftover would show up
    // in the check of that chunk.
    loaded.record(1000, 0, 1000, kinds[1]);  // replaced by the load
    ASSERT_TRUE(loaded.fromNbt(*back, kitRegistry()));
    EXPECT_FALSE(loaded.isDirty());
    EXPECT_EQ(loaded.editCount(), edits.editCount());
    EXPECT_EQ(loaded.chunkCount(), edits.chunkCount());
    EXPECT_TRUE(loaded.chunkEntries({62, 62}).empty());
    for (int cx = -7; cx <= 6; ++cx)
        for (int cz = -7; cz <= 6; ++cz) EXPECT_EQ(loaded.chunkEntries({cx, cz}), edits.chunkEntries({cx, cz}));
    EXPECT_EQ(loaded.chunkEntries({0, 0}).at(WorldEdits::columnIndex(5, 5, 5)), kinds[2]);
}

TEST(WorldEdits, BadSavesLoadWhatTheyCan) {
    WorldEdits edits;
    edits.record(1, 1, 1, kitState("stone"));
    NbtTag missing = NbtTag::compound();
    missing.put("palette", stringList({"stone"}));
    EXPECT_FALSE(edits.fromNbt(missing, kitRegistry()));
    NbtTag wrongType = missing;
    wrongType.put("chunks", NbtTag(NbtType::Int, 3));
    // A tag without a usable "chunks" list must be refused before the old record is cleared; the
    // stone from above and its dirty flag have to stay.
    EXPECT_FALSE(edits.fromNbt(wrongType, kitRegistry()));
    EXPECT_EQ(edits.editCount(), 1u);  // untouched
    EXPECT_TRUE(edits.isDirty());

    NbtTag tag = NbtTag::compound();
    tag.put("palette", stringList({"stone", "no_such_block", "torch"}));
    std::vector<NbtTag> chunks;
    // Cells 10, 12 and 98303 load. Cell 11 names the unknown state, 13 and 14 point outside the
    // palette of three, 98304 and 0xFFFFFFFF lie past the last cell, and the final 20 has no
    // partner.
    chunks.push_back(savedChunk(0, 0, {10, 0, 11, 1, 12, 2, 13, 3, 14, -1, 98304, 0, 0xFFFFFFFFll, 2, 98303, 2, 20}));
    chunks.push_back(savedChunk(1, 0, {5, 1}));  // only an unknown state: the chunk disappears
    chunks.push_back(NbtTag(NbtType::Int, 7));  // not a compound
    NbtTag noBlocks = NbtTag::compound();
    noBlocks.put("x", NbtTag(NbtType::Int, 2));
    noBlocks.put("blocks", NbtTag(std::string("x")));
    chunks.push_back(noBlocks);
    // Missing coordinates read as 0, so this chunk's cell 7 joins the entries of chunk (0, 0) and
    // does not replace them.
    NbtTag noCoords = NbtTag::compound();
    noCoords.put("blocks", intArray({7, 2}));
    chunks.push_back(noCoords);
    tag.put("chunks", NbtTag(std::move(chunks)));
    ASSERT_TRUE(edits.fromNbt(tag, kitRegistry()));
    EXPECT_FALSE(edits.isDirty());
    auto c0 = edits.chunkEntries({0, 0});
    EXPECT_EQ(c0.size(), 4u);  // 10, 12, 98303 and 7 from the chunk without coordinates
    EXPECT_EQ(c0.at(10), kitState("stone"));
    EXPECT_EQ(c0.at(12), kitState("torch"));
    EXPECT_EQ(c0.at(98303), kitState("torch"));
    EXPECT_EQ(c0.at(7), kitState("torch"));
    EXPECT_EQ(c0.count(98304), 0u);
    EXPECT_EQ(edits.chunkCount(), 1u);
}

TEST(WorldEdits, ApplyReproducesEveryRecordedBlock) {
    Block stone = kitState("stone"), torch = kitState("torch");
    auto generate = [&] {
        std::array<SectionPtr, kSectionsPerChunk> s;
        // uniformSection hands out the same section for the same block, so these eight are shared
        // with the other arrays. applyTo has to put a new section in the slot and must not write
        // into the shared one.
        for (int i = 0; i < 8; ++i) s[i] = uniformSection(stone);  // y -64..63
        return s;
    };
    WorldEdits edits;
    edits.record(-30, 10, 40, 0);  // air over stone, chunk (-2, 2)
    // y 100 is in section (100 + 64) >> 4 = 10, which generate leaves null, so applyTo has to
    // create it.
    edits.record(-31, 100, 41, torch);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) edits.record(-32 + x, 0, 32 + z, torch);  // a whole layer
    auto sections = generate();
    auto untouched = generate();
    edits.applyTo({5, 5}, untouched);  // no entries: nothing happens
    EXPECT_EQ(untouched[0].get(), uniformSection(stone).get());
    edits.applyTo({-2, 2}, sections);
    World world;
    // The sections are read back through World to check the mapping of world positions too: chunk
    // (-2, 2) spans x -32 to -17 and z 32 to 47, whose far corner is tested below.
    auto chunk = std::make_shared<Chunk>();
    chunk->sections = sections;
    world.chunks[{-2, 2}] = chunk;
    EXPECT_EQ(world.getBlock(-30, 10, 40), 0);
    EXPECT_EQ(world.getBlock(-31, 100, 41), torch);
    EXPECT_EQ(world.getBlock(-32, 0, 32), torch);
    EXPECT_EQ(world.getBlock(-17, 0, 47), torch);
    EXPECT_EQ(world.getBlock(-17, 1, 47), stone);
    EXPECT_EQ(world.getBlock(-30, 11, 40), stone);
    EXPECT_EQ(sections[1].get(), uniformSection(stone).get());  // untouched section stays shared
}

// A removed mod's blocks: not shown, but saved back as they were read, so that putting the mod
// back restores them.
TEST(WorldEdits, EditsOfUnknownStatesAreKeptAndSavedBackUnchanged) {
    const std::string crystal = "somemod:crystal[glow=true]", pipe = "somemod:pipe";
    NbtTag tag = NbtTag::compound();
    std::vector<NbtTag> palette;
    for (const std::string& text : {std::string("stone"), crystal, std::string("torch"), pipe}) palette.emplace_back(std::string(text));
    palette.emplace_back(NbtType::Int, 5);  // no text: dropped
    tag.put("palette", NbtTag(std::move(palette)));
    std::vector<NbtTag> chunks;
    chunks.push_back(savedChunk(0, 0, {10, 0, 11, 1, 12, 3, 13, 2}));
    chunks.push_back(savedChunk(4, -2, {5, 1, 6, 3}));  // unknown states only
    chunks.push_back(savedChunk(1, 0, {7, 4}));         // the palette entry that is no text
    tag.put("chunks", NbtTag(std::move(chunks)));

    WorldEdits edits;
    ASSERT_TRUE(edits.fromNbt(tag, kitRegistry()));
    // What the world shows is the known states only.
    const std::unordered_map<uint32_t, Block> shown{{10, kitState("stone")}, {13, kitState("torch")}};
    EXPECT_EQ(edits.chunkEntries({0, 0}), shown);
    EXPECT_TRUE(edits.chunkEntries({4, -2}).empty());
    EXPECT_EQ(edits.editCount(), 2u);
    EXPECT_EQ(edits.chunkCount(), 1u);
    std::array<SectionPtr, kSectionsPerChunk> sections;
    edits.applyTo({4, -2}, sections);
    EXPECT_EQ(sections[0], nullptr);
    // The four are cells 11 and 12 of chunk (0, 0) and cells 5 and 6 of chunk (4, -2). They are
    // counted apart from editCount and chunkCount, which cover known states only.
    EXPECT_EQ(edits.unknownCount(), 4u);
    EXPECT_EQ(edits.unknownStates(), (std::vector<std::string>{crystal, pipe}));
    EXPECT_FALSE(edits.isDirty());

    // A block placed since replaces the kept entry at its cell (index 12: x 12, y -64, z 0).
    edits.record(12, -64, 0, kitState("torch"));
    EXPECT_EQ(edits.unknownCount(), 3u);
    const NbtTag saved = edits.toNbt(kitRegistry());
    std::vector<std::string> texts;
    for (const NbtTag& t : saved.find("palette")->listItems) texts.push_back(t.stringValue);
    // Known and kept entries are merged by cell index before the palette is numbered: cells 10, 11
    // and 12 bring stone, crystal and torch, and pipe now first appears at cell 6 of the second
    // chunk.
    EXPECT_EQ(texts, (std::vector<std::string>{"stone", crystal, "torch", pipe}));
    const auto& written = saved.find("chunks")->listItems;
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].getLong("x", 9), 0);
    EXPECT_EQ(written[0].find("blocks")->arrayValues, (std::vector<int64_t>{10, 0, 11, 1, 12, 2, 13, 2}));
    EXPECT_EQ(written[1].getLong("x", 9), 4);
    EXPECT_EQ(written[1].getLong("z", 9), -2);
    EXPECT_EQ(written[1].find("blocks")->arrayValues, (std::vector<int64_t>{5, 1, 6, 3}));

    // Loaded and saved again, the record is the same bytes.
    WorldEdits again;
    ASSERT_TRUE(again.fromNbt(saved, kitRegistry()));
    EXPECT_EQ(again.unknownCount(), 3u);
    EXPECT_EQ(serializeNbt(again.toNbt(kitRegistry()), "edits"), serializeNbt(saved, "edits"));
    // A later load replaces the kept entries too.
    ASSERT_TRUE(again.fromNbt(WorldEdits().toNbt(kitRegistry()), kitRegistry()));
    EXPECT_EQ(again.unknownCount(), 0u);
    EXPECT_TRUE(again.toNbt(kitRegistry()).find("chunks")->listItems.empty());
}

}  // namespace
}  // namespace drovik
