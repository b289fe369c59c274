/*
 * Tests how 4096 block states are packed into a compact shared section and read back, and how a
 * world of such sections answers reads and writes. The section tests fill a dense array, pack it,
 * then compare mode, palette and unpacked states. The world tests write by block coordinates,
 * which needs the chunk to exist first, and then look at the section pointers behind it. A null
 * pointer stands for all air and a uniform section is one shared object, so several checks compare
 * addresses, not contents.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "client/world/chunk_cache.h"
#include "client/world/section.h"
#include "client/world/world.h"

namespace drovik {
namespace {

// Cell i gets 1 + i % distinct, so air does not occur and states first appear in rising order: 3
// gives 1, 2, 3, 1 and so on. Pass 1 to 4096, as 0 would divide by zero and a larger number cannot
// fit.
DenseSection withDistinct(int distinct) {
    DenseSection d;
    for (int i = 0; i < kSectionVolume; ++i) d[i] = static_cast<Block>(1 + i % distinct);
    return d;
}

TEST(Section, AllAirPacksToEmptyAndUniformToTheInternedObject) {
    DenseSection air;
    EXPECT_EQ(DenseSection::pack(air), nullptr);
    DenseSection stone;
    stone.blocks.fill(7);
    SectionPtr a = DenseSection::pack(stone);
    SectionPtr b = DenseSection::pack(stone);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), uniformSection(7).get());
    EXPECT_EQ(a->mode, SectionData::Single);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(uniformSection(0), nullptr);
}

// The counts sit on both sides of each limit: a 4-bit index can name 16 states and an 8-bit one
// 256, so the 17th and the 257th state force the next mode.
TEST(Section, PaletteModeFollowsTheNumberOfDistinctStates) {
    struct Case {
        int distinct;
        uint8_t mode;
    } cases[] = {{2, SectionData::Index4},   {16, SectionData::Index4}, {17, SectionData::Index8},
                 {256, SectionData::Index8}, {257, SectionData::Direct}, {4096, SectionData::Direct}};
    for (const Case& c : cases) {
        DenseSection d = withDistinct(c.distinct);
        SectionPtr s = DenseSection::pack(d);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mode, c.mode) << c.distinct;
        if (c.mode == SectionData::Direct) {
            EXPECT_TRUE(s->palette.empty());
            EXPECT_EQ(s->value, 0);
        } else {
            EXPECT_EQ(s->palette.size(), size_t(c.distinct));
            EXPECT_EQ(s->value, s->palette[0]);
        }
        DenseSection back;
        s->unpack(back.data());
        EXPECT_EQ(back.blocks, d.blocks) << c.distinct;
        // 97 is odd, so the sampled cells alternate between even and odd indexes and cover both
        // nibbles of a 4-bit section.
        for (int i = 0; i < kSectionVolume; i += 97) EXPECT_EQ(s->get(i), d[i]);
    }
}

TEST(Section, PaletteIsInOrderOfFirstAppearance) {
    DenseSection d;
    d.blocks.fill(3);  // "dirt" everywhere after the first entry
    d[0] = 9;          // "stone" first
    // Once another state is present, air takes a palette entry like any other, here the last
    // because it is met in the final cell.
    d[4095] = 0;
    SectionPtr s = DenseSection::pack(d);
    ASSERT_EQ(s->mode, SectionData::Index4);
    EXPECT_EQ(s->palette, (std::vector<Block>{9, 3, 0}));
    EXPECT_EQ(s->value, 9);
    EXPECT_EQ(s->data[0], 0x10);  // entries 0 and 1: indexes 0 and 1, odd one in the high nibble
}

TEST(Section, SlotTableIsClearedBetweenPacks) {
    // A direct section leaves no slot behind that would corrupt the next palette.
    SectionPtr direct = DenseSection::pack(withDistinct(300));
    ASSERT_EQ(direct->mode, SectionData::Direct);
    DenseSection d = withDistinct(3);
    // These three states also occur in the direct section packed above, so a slot left over from
    // it could give them a wrong index.
    for (int i = 0; i < kSectionVolume; ++i) d[i] = static_cast<Block>(300 - i % 3);
    SectionPtr s = DenseSection::pack(d);
    EXPECT_EQ(s->palette, (std::vector<Block>{300, 299, 298}));
    DenseSection back;
    s->unpack(back.data());
    EXPECT_EQ(back.blocks, d.blocks);
}

TEST(Section, ReadRunAndLayers) {
    DenseSection d;
    // The end layer is excluded and the range is cut to 0..15, so an equal start and end fills
    // nothing.
    fillSectionLayers(d, -3, 2, 5);   // layers 0 and 1
    fillSectionLayers(d, 15, 40, 6);  // layer 15
    fillSectionLayers(d, 8, 8, 7);    // nothing
    EXPECT_EQ(d[sectionCellIndex(3, 1, 4)], 5);
    EXPECT_EQ(d[sectionCellIndex(3, 2, 4)], 0);
    EXPECT_EQ(d[sectionCellIndex(0, 15, 0)], 6);
    EXPECT_EQ(d[sectionCellIndex(0, 8, 0)], 0);
    // Last cell of layer 1, index 1 * 256 + 15 * 16 + 15 = 511. The run below covers 510 to 512,
    // and 512 is the first cell of layer 2, still air.
    d[sectionCellIndex(15, 1, 15)] = 2;
    SectionPtr s = DenseSection::pack(d);
    Block run[3] = {9, 9, 9};
    s->readRun(14, 1, 15, 3, run);  // crosses from layer 1 into layer 2
    EXPECT_EQ(run[0], 5);
    EXPECT_EQ(run[1], 2);
    EXPECT_EQ(run[2], 0);
    Block none = 9;
    s->readRun(0, 0, 0, 0, &none);
    EXPECT_EQ(none, 9);
}

TEST(ChunkPos, HashPutsXInTheHighHalf) {
    ChunkPosHash h;
    EXPECT_EQ(h({1, 2}), (uint64_t(1) << 32) + 2);
    // An x of -1 fills the high half with ones and a z of 0 leaves the low half clear:
    // 0xFFFFFFFF00000000.
    EXPECT_EQ(h({-1, 0}), ~uint64_t(0) - ((uint64_t(1) << 32) - 1));
    EXPECT_EQ(ChunkPos::fromPacked(ChunkPos{-7, 123}.packed()), (ChunkPos{-7, 123}));
    // Block to chunk must round down: -1 belongs to chunk -1, where plain integer division by 16
    // would give 0.
    EXPECT_EQ(ChunkPos::ofBlock(-1, 16), (ChunkPos{-1, 1}));
}

struct WorldFixture : ::testing::Test {
    World world;
    // Creates the chunk on first use and returns the same one afterwards. The map owns it, so the
    // raw pointer is good only while its entry stays in world.chunks.
    Chunk* chunk(int cx, int cz) {
        auto& slot = world.chunks[{cx, cz}];
        if (!slot) slot = std::make_shared<Chunk>();
        return slot.get();
    }
};

TEST_F(WorldFixture, HeightBoundsAndNegativeCoordinates) {
    chunk(0, 0);
    chunk(-1, -1);
    // Lowest, middle and highest valid heights. Sections start at -64, so 319 lands in section
    // (319 + 64) / 16 = 23, layer 15.
    for (int y : {-64, 0, 319}) {
        EXPECT_TRUE(world.setBlock(3, y, 4, 11)) << y;
        EXPECT_EQ(world.getBlock(3, y, 4), 11) << y;
    }
    EXPECT_FALSE(world.setBlock(3, 320, 4, 11));
    EXPECT_FALSE(world.setBlock(3, -65, 4, 11));
    EXPECT_EQ(world.getBlock(3, 320, 4), 0);
    EXPECT_EQ(world.getBlock(3, -65, 4), 0);
    EXPECT_EQ(world.findChunk({0, 0})->sections[23]->get(3, 15, 4), 11);

    EXPECT_TRUE(world.setBlock(-1, 70, -1, 12));
    const Chunk* c = world.findChunk({-1, -1});
    EXPECT_EQ(c->getBlock(15, 70, 15), 12);
    EXPECT_EQ(world.getBlock(-1, 70, -1), 12);
    EXPECT_EQ(world.getBlock(-17, 70, -1), 0);  // chunk (-2, -1) is not loaded
    EXPECT_FALSE(world.setBlock(-17, 70, -1, 12));
    EXPECT_FALSE(world.hasChunkAt(-17, -1));
    // Block -16 is the lowest edge of chunk -1, so one step further, to -17, falls in chunk -2.
    EXPECT_TRUE(world.hasChunkAt(-16, -16));
    EXPECT_FALSE(world.hasChunkAt(-16, -17));
}

TEST_F(WorldFixture, WritesCopyTheSectionAndSnapshotsKeepTheOldOne) {
    Chunk* c = chunk(2, 3);
    ASSERT_TRUE(world.setBlock(32, 5, 48, 4));
    // Copying the pointer is the whole snapshot. It holds only because a write replaces the
    // chunk's section instead of changing the shared one.
    SectionPtr snapshot = c->sections[sectionIndexOf(5)];
    ASSERT_TRUE(world.setBlock(32, 5, 48, 8));
    EXPECT_EQ(snapshot->get(0, 5, 0), 4);
    EXPECT_EQ(world.getBlock(32, 5, 48), 8);
    EXPECT_NE(snapshot.get(), c->sections[sectionIndexOf(5)].get());
    SectionPtr uniformBefore = c->sections[sectionIndexOf(5)];
    ASSERT_TRUE(world.setBlock(32, 5, 48, 8));  // same state: still a new pack (interned here)
    EXPECT_EQ(world.getBlock(32, 5, 48), 8);

    // The only non-air block set to air empties the section.
    ASSERT_TRUE(world.setBlock(32, 5, 48, 0));
    EXPECT_EQ(c->sections[sectionIndexOf(5)], nullptr);

    // Every block of a section set to one state makes it the interned section.
    for (int i = 0; i < kSectionVolume; ++i) world.setBlock(32 + (i & 15), 16 + (i >> 8), 48 + ((i >> 4) & 15), 3);
    EXPECT_EQ(c->sections[sectionIndexOf(16)].get(), uniformSection(3).get());
}

TEST_F(WorldFixture, AWriteBatchEndsWithTheSectionsOfWritingBlockByBlock) {
    // The same random writes with and without a batch: the same states at once, and after the
    // batch is published the same packed sections, air ones empty and uniform ones interned.
    World plain;
    for (int cx = 0; cx < 2; ++cx) {
        chunk(cx, 0);
        plain.chunks[{cx, 0}] = std::make_shared<Chunk>();
    }
    // A fixed seed repeats the same writes on each run. It must not be zero, since the xor and
    // shift steps below would then yield zero forever.
    uint64_t seed = 99;
    auto next = [&] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 4; ++round) {
        world.beginWrites();
        EXPECT_TRUE(world.inWriteBatch());
        for (int k = 0; k < 3000; ++k) {
            const uint64_t r = next();
            // x covers both chunks and y runs from -8 to 31, so the writes touch sections on both
            // sides of height 0.
            const int x = int(r % 32), y = int((r >> 8) % 40) - 8, z = int((r >> 16) % 16);
            // Few states, so that some sections end uniform; the last round sets all to air.
            const Block b = round == 3 ? 0 : Block((r >> 32) % (round + 2));
            ASSERT_TRUE(world.setBlock(x, y, z, b));
            ASSERT_TRUE(plain.setBlock(x, y, z, b));
            ASSERT_EQ(world.getBlock(x, y, z), b);
        }
        // Heights 32 to 47 of chunk 1 are out of reach of the random writes, so this section is
        // still uniform in the last round. The comma joins both writes into one loop body.
        if (round == 2)  // one section filled whole with one state inside the batch
            for (int i = 0; i < kSectionVolume; ++i)
                world.setBlock(16 + (i & 15), 32 + (i >> 8), (i >> 4) & 15, 5),
                    plain.setBlock(16 + (i & 15), 32 + (i >> 8), (i >> 4) & 15, 5);
        world.publishWrites();
        EXPECT_FALSE(world.inWriteBatch());
        for (int cx = 0; cx < 2; ++cx) {
            const Chunk& a = *world.findChunk({cx, 0});
            const Chunk& b = *plain.findChunk({cx, 0});
            EXPECT_EQ(ChunkCache::encodeRaw(a), ChunkCache::encodeRaw(b)) << round << " " << cx;
            for (int s = 0; s < kSectionsPerChunk; ++s) {
                // Checked apart from the encoded bytes: an air section must be a null pointer, and
                // a uniform one the very same object in both worlds.
                EXPECT_EQ(a.sections[s] == nullptr, b.sections[s] == nullptr) << round << " " << s;
                if (a.sections[s] && a.sections[s]->mode == SectionData::Single)
                    EXPECT_EQ(a.sections[s].get(), b.sections[s].get());
            }
        }
    }
}

TEST_F(WorldFixture, ASectionCopiedDuringABatchIsNeverWrittenAgain) {
    Chunk* c = chunk(0, 0);
    ASSERT_TRUE(world.setBlock(1, 1, 1, 7));
    const SectionPtr before = c->sections[sectionIndexOf(1)];
    world.beginWrites();
    ASSERT_TRUE(world.setBlock(1, 1, 1, 8));
    EXPECT_EQ(before->get(1, 1, 1), 7);  // taken before the batch: the batch copied it
    const SectionPtr during = c->sections[sectionIndexOf(1)];
    // The pointer held in during makes this write copy the section first; writing in place would
    // change that snapshot.
    ASSERT_TRUE(world.setBlock(1, 1, 1, 9));
    ASSERT_TRUE(world.setBlock(2, 1, 1, 9));
    EXPECT_EQ(during->get(1, 1, 1), 8);  // a snapshot of the writable form stays as it was
    EXPECT_EQ(during->get(2, 1, 1), 0);
    EXPECT_NE(during.get(), c->sections[sectionIndexOf(1)].get());
    EXPECT_EQ(world.getBlock(1, 1, 1), 9);
    world.publishWrites();
    EXPECT_EQ(during->get(1, 1, 1), 8);
    EXPECT_EQ(world.getBlock(2, 1, 1), 9);
    EXPECT_EQ(c->sections[sectionIndexOf(1)]->mode, SectionData::Index4);
}

TEST_F(WorldFixture, MemoryFigures) {
    Chunk* c = chunk(0, 0);
    EXPECT_EQ(c->memoryBytes(), 416u);
    for (auto& s : c->sections) s = uniformSection(1);
    EXPECT_EQ(c->memoryBytes(), 416u);
    c->sections[0] = DenseSection::pack(withDistinct(2));     // Index4, 2 palette slots
    c->sections[1] = DenseSection::pack(withDistinct(100));   // Index8, 100 slots
    c->sections[2] = DenseSection::pack(withDistinct(1000));  // Direct
    // Beyond the 40 bytes of a section, 4096 cells take 2048 bytes at 4 bits, 4096 at 8 bits and
    // 8192 as 2-byte states. Palettes count by capacity, not size, at 2 bytes a slot. The other
    // sections are shared uniform ones and add nothing to the chunk.
    uint64_t expected = 416 + (2088 + c->sections[0]->palette.capacity() * 2) +
                        (4136 + c->sections[1]->palette.capacity() * 2) + 8232;
    EXPECT_EQ(c->sections[0]->palette.capacity(), 2u);
    EXPECT_EQ(c->memoryBytes(), expected);
    EXPECT_EQ(uniformSection(1)->memoryBytes(), 40u);
    chunk(5, 5);
    EXPECT_EQ(world.memoryBytes(), expected + 416);
}

}  // namespace
}  // namespace drovik
