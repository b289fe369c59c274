// Chunk and light payloads against columns encoded by the python encoder (payloads.py), and the
// application of a light patch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/chunk_payload.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::Fixture;

// Decodes chunk columns and light data that the python encoder wrote and compares the results with
// the encoder's own arrays. A test names a fixture; chunkCase finds it in a map that is loaded on
// first use and kept for the whole run, decode runs decodeChunkData over its bytes, and the test
// reads the chunk or the error text from the Decoded it gets back. The container test builds its
// bytes by hand instead, and the light tests call readLightData or apply a patch made in place.
const std::map<std::string, Fixture>& chunkCases() {
    static const std::map<std::string, Fixture> cases = testing::pythonFixtures({"chunks"});
    return cases;
}

// An unknown name records a failure without ending the test and returns an empty static fixture,
// so the reference stays valid for the caller.
const Fixture& chunkCase(const std::string& name) {
    const auto& cases = chunkCases();
    auto it = cases.find(name);
    if (it == cases.end()) {
        ADD_FAILURE() << "no chunk case " << name;
        static const Fixture none;
        return none;
    }
    return it->second;
}

// Server biome i is client biome i + 1 below 64, and 0 from there on (past the map's end).
const std::vector<int16_t>& biomeMap() {
    static const std::vector<int16_t> map = [] {
        std::vector<int16_t> m(64);
        for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<int16_t>(i + 1);
        return m;
    }();
    return map;
}

// Keeps the reader and its source bytes after decoding, so that a test can compare reader.pos with
// bytes.size(). When decoding fails, chunk is null and error holds the text.
struct Decoded {
    std::shared_ptr<Chunk> chunk;
    std::string error;
    Reader reader;
    std::vector<uint8_t> bytes;
};

std::unique_ptr<Decoded> decode(const std::string& name) {
    auto d = std::make_unique<Decoded>();
    const Fixture& c = chunkCase(name);
    d->bytes = c.bytes("hex");
    d->reader = Reader(d->bytes);
    // The fixture's state count is the registry bound: a block state at or above it decodes as
    // air.
    d->chunk = decodeChunkData(d->reader, static_cast<uint32_t>(c.number("states")), biomeMap(), d->error);
    return d;
}

// Every section equals python's block array, and the biome grid python's grid.
void expectColumn(const std::string& name) {
    // The ASSERT checks below leave only this function, so the loop over the names goes on with
    // the next fixture; the trace tells which one failed.
    SCOPED_TRACE(name);
    const Fixture& c = chunkCase(name);
    auto d = decode(name);
    ASSERT_TRUE(d->chunk) << d->error;
    EXPECT_EQ(d->reader.pos, d->bytes.size());
    const auto& sections = c.lists.at("sections");
    ASSERT_EQ(sections.size(), 24u);
    for (size_t s = 0; s < 24; ++s) {
        const SectionPtr& section = d->chunk->sections[s];
        // An all-air section is an empty string in the fixture and a null pointer in the chunk.
        if (sections[s].empty()) {
            EXPECT_FALSE(section) << "section " << s;
            continue;
        }
        ASSERT_TRUE(section) << "section " << s;
        const std::vector<uint8_t> expected = testing::fromHex(sections[s]);
        std::vector<Block> states(4096);
        section->unpack(states.data());
        // This compares the Blocks as they lie in memory, so python's array has to use the width
        // of Block and the byte order of the machine running the test.
        EXPECT_EQ(std::memcmp(states.data(), expected.data(), expected.size()), 0) << "section " << s;
    }
    ASSERT_TRUE(d->chunk->biomes);
    const std::vector<uint8_t> grid = c.bytes("biomes");
    // The length comes from grid alone, so cells must hold at least as many elements.
    EXPECT_TRUE(std::equal(grid.begin(), grid.end(), d->chunk->biomes->cells.begin()));
}

TEST(NetChunk, ColumnsMatchThePythonEncoder) {
    for (const char* name : {"all_air", "uniform", "bits4", "bits4_prefixed", "bits5", "bits8", "direct15", "biome_bits4",
                             "palette_index5", "over_registry", "heightmaps"})
        expectColumn(name);
}

TEST(NetChunk, SectionKinds) {
    {
        auto d = decode("all_air");
        ASSERT_TRUE(d->chunk);
        // A column of nothing but air still gives a chunk; only its section pointers are null.
        for (const SectionPtr& s : d->chunk->sections) EXPECT_FALSE(s);
    }
    {
        // Bits 0 with value 1: one uniform section, the interned one.
        auto d = decode("uniform");
        ASSERT_TRUE(d->chunk);
        ASSERT_TRUE(d->chunk->sections[3]);
        EXPECT_EQ(d->chunk->sections[3]->mode, SectionData::Single);
        // Compared by address: a separate section with equal content would fail here.
        EXPECT_EQ(d->chunk->sections[3].get(), uniformSection(1).get());
    }
    {
        // States at or above the registry's count are air: the single-value section of 25000 is
        // all air and stays empty.
        auto d = decode("over_registry");
        ASSERT_TRUE(d->chunk);
        EXPECT_FALSE(d->chunk->sections[2]);
        // Section 0 still holds a real state, 7 in cell 0, so it exists even though cell 1 reads
        // as air.
        EXPECT_EQ(d->chunk->sections[0]->get(1), 0);
        EXPECT_EQ(d->chunk->sections[0]->get(0), 7);
    }
}

TEST(NetChunk, BothFormsGiveTheSameChunk) {
    // decode gives no hint about the form, so decodeChunkData has to tell from the bytes whether a
    // long count stands before the longs.
    auto plain = decode("bits4");
    auto prefixed = decode("bits4_prefixed");
    ASSERT_TRUE(plain->chunk);
    ASSERT_TRUE(prefixed->chunk) << prefixed->error;
    // Guards against two fixtures of the same form, which would make the comparison below pass
    // without testing anything.
    EXPECT_GT(prefixed->bytes.size(), plain->bytes.size());
    for (size_t s = 0; s < 24; ++s) {
        // Once both are known to be present or absent together, the null check on plain covers
        // prefixed too.
        ASSERT_EQ(bool(plain->chunk->sections[s]), bool(prefixed->chunk->sections[s]));
        if (!plain->chunk->sections[s]) continue;
        std::vector<Block> a(4096), b(4096);
        plain->chunk->sections[s]->unpack(a.data());
        prefixed->chunk->sections[s]->unpack(b.data());
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(plain->chunk->biomes->cells, prefixed->chunk->biomes->cells);
}

TEST(NetChunk, Failures) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"leftover", "the sections of a chunk do not read"},
        {"palette4097", "the sections of a chunk do not read"},
        {"length_missing", "the chunk data is cut short"},
        {"length_negative", "the chunk data is cut short"},
        {"length_long", "the chunk data is cut short"},
    };
    for (const auto& [name, error] : cases) {
        auto d = decode(name);
        EXPECT_FALSE(d->chunk) << name;
        EXPECT_EQ(d->error, error) << name;
    }
}

TEST(NetChunk, ContainerLongCounts) {
    // 4 bits: 16 a long, 256 longs; 5 bits: 12 a long, 342 longs; 15 bits: 4 a long, 1024.
    struct Case {
        int bits;
        int directBits;
        // The longs needed for 4096 values. No value crosses into the next long: twelve 5-bit
        // values use 60 of 64 bits, and 4096 / 12 = 341.3 rounds up to 342.
        size_t longs;
    };
    for (const Case& c : {Case{4, 15, 256}, Case{5, 15, 342}, Case{15, 15, 1024}}) {
        std::vector<uint8_t> data = {static_cast<uint8_t>(c.bits)};
        // Up to 8 bits a palette follows the bits byte, here a count of 2 and the entries 1 and 2.
        // The 15-bit case has none, so its longs or their count come next.
        if (c.bits <= 8) {
            writeVarInt(data, 2);
            writeVarInt(data, 1);
            writeVarInt(data, 2);
        }
        // Copied before the longs are added, so the two forms differ only in the count between
        // header and longs.
        std::vector<uint8_t> withCount = data;
        writeVarInt(withCount, static_cast<uint32_t>(c.longs));
        // Zeroed longs make every value 0, which is valid with a palette and without, so only the
        // lengths matter.
        data.resize(data.size() + c.longs * 8, 0);
        withCount.resize(withCount.size() + c.longs * 8, 0);
        for (bool prefixed : {false, true}) {
            const auto& bytes = prefixed ? withCount : data;
            Reader r(bytes);
            std::vector<uint16_t> out;
            EXPECT_TRUE(readPalettedContainer(r, 4096, 8, c.directBits, prefixed, out)) << c.bits;
            EXPECT_EQ(r.pos, bytes.size()) << c.bits;
            // One long fewer does not read, and leaves `ok` alone.
            Reader shorter(bytes.data(), bytes.size() - 8);
            EXPECT_FALSE(readPalettedContainer(shorter, 4096, 8, c.directBits, prefixed, out)) << c.bits;
            // The return value is the only sign of this failure; a caller that looked at ok alone
            // would miss it.
            EXPECT_TRUE(shorter.ok);
        }
        // A wrong count before the longs fails.
        std::vector<uint8_t> wrong = {static_cast<uint8_t>(c.bits)};
        if (c.bits <= 8) {
            writeVarInt(wrong, 1);
            writeVarInt(wrong, 1);
        }
        // The full number of longs still follows, so it is the count that is refused and not a
        // lack of bytes: 255 against 256 in the 4-bit case.
        writeVarInt(wrong, static_cast<uint32_t>(c.longs - 1));
        wrong.resize(wrong.size() + c.longs * 8, 0);
        Reader r(wrong);
        std::vector<uint16_t> out;
        EXPECT_FALSE(readPalettedContainer(r, 4096, 8, c.directBits, true, out));
    }
    // The width has to fit the highest state, count - 1, and is at least 1: 32768 states end at
    // 32767, which fits 15 bits, while 32769 states end at 32768 and need 16.
    EXPECT_EQ(directBlockBits(20000), 15);
    EXPECT_EQ(directBlockBits(32768), 15);
    EXPECT_EQ(directBlockBits(32769), 16);
    EXPECT_EQ(directBlockBits(1), 1);
    EXPECT_EQ(directBlockBits(2), 1);
    EXPECT_EQ(directBlockBits(3), 2);
}

// Reduces each light fixture to its one hex text, so a test gets from name to bytes in one step.
const std::map<std::string, std::string>& lightCases() {
    static const std::map<std::string, std::string> cases = [] {
        std::map<std::string, std::string> out;
        for (const auto& [name, fixture] : testing::pythonFixtures({"light"})) out[name] = fixture.texts.at("");
        return out;
    }();
    return cases;
}

TEST(NetLight, MasksAndArrays) {
    {
        const std::vector<uint8_t> data = testing::fromHex(lightCases().at("edges"));
        Reader r(data);
        ChunkLightPatch patch;
        ASSERT_TRUE(readLightData(r, patch));
        // Holds only if the arrays of the dropped bits were consumed as well; leaving them unread
        // would shift the ones after them.
        EXPECT_EQ(r.pos, data.size());
        // Bits 0 and 25 were read and dropped; bit 1 is slot 0 and bit 24 slot 23.
        EXPECT_EQ(patch.skyFlags[0], 1);
        ASSERT_TRUE(patch.sky[0]);
        EXPECT_EQ(patch.sky[0]->bytes[0], 1);
        EXPECT_EQ(patch.skyFlags[23], 1);
        ASSERT_TRUE(patch.sky[23]);
        // The bytes checked equal the mask bit, 24 for bit 24 in slot 23 and 2 for block bit 2 in
        // slot 1, so an array put in the wrong slot shows.
        EXPECT_EQ(patch.sky[23]->bytes[2047], 24);
        for (int s = 1; s < 23; ++s) EXPECT_EQ(patch.skyFlags[static_cast<size_t>(s)], 0);
        EXPECT_EQ(patch.blockFlags[1], 1);
        EXPECT_EQ(patch.block[1]->bytes[100], 2);
    }
    {
        const std::vector<uint8_t> data = testing::fromHex(lightCases().at("empty"));
        Reader r(data);
        ChunkLightPatch patch;
        ASSERT_TRUE(readLightData(r, patch));
        // readLightData stops where the light data ends and accepts bytes after it.
        EXPECT_EQ(r.remaining(), 4u);
        // Flag 2 marks a slot declared empty: it carries no array, and applyTo clears the target's
        // slot for it.
        EXPECT_EQ(patch.skyFlags[4], 2);
        EXPECT_FALSE(patch.sky[4]);
        // A bit in both masks takes the array.
        EXPECT_EQ(patch.blockFlags[5], 1);
        EXPECT_EQ(patch.blockFlags[6], 2);
    }
    for (const char* name : {"two_longs", "short_array", "no_masks"}) {
        const std::vector<uint8_t> data = testing::fromHex(lightCases().at(name));
        Reader r(data);
        ChunkLightPatch patch;
        EXPECT_FALSE(readLightData(r, patch)) << name;
    }
    {
        const std::vector<uint8_t> data = testing::fromHex(lightCases().at("short_array"));
        Reader r(data);
        ChunkLightPatch patch;
        readLightData(r, patch);
        // Unlike readPalettedContainer, running out of bytes here clears ok as well.
        EXPECT_FALSE(r.ok);
    }
}

TEST(NetLight, ApplyingAPatch) {
    // The array is const once filled, so a patch and its target can hold the same one without a
    // copy.
    auto array = [](uint8_t fill) {
        auto a = std::make_shared<NibbleArray>();
        a->bytes.fill(fill);
        return std::shared_ptr<const NibbleArray>(a);
    };
    ChunkLightPatch patch;
    patch.sky[0] = array(1);
    patch.skyFlags[0] = 1;
    patch.skyFlags[1] = 2;
    patch.block[5] = array(5);
    patch.blockFlags[5] = 1;
    patch.blockFlags[6] = 2;

    ChunkLightPatch target;
    target.sky[1] = array(9);
    target.sky[2] = array(9);
    target.block[6] = array(9);
    // Sky flags 0 and 1 and block flag 6 start nonzero so that their reset shows; sky flag 2 has
    // to survive, as the patch has 0 there.
    target.skyFlags[0] = 2;
    target.skyFlags[1] = 1;
    target.skyFlags[2] = 1;
    target.blockFlags[6] = 1;
    // Held before applying, to tell an untouched slot from one refilled with an equal array.
    const auto keptSky = target.sky[2];
    patch.applyTo(target);
    // Flag 1 shares the array itself.
    EXPECT_EQ(target.sky[0].get(), patch.sky[0].get());
    EXPECT_EQ(target.block[5].get(), patch.block[5].get());
    // Flag 2 empties the slot.
    EXPECT_FALSE(target.sky[1]);
    EXPECT_FALSE(target.block[6]);
    // Both reset the target's flag; flag 0 leaves slot and flag alone.
    EXPECT_EQ(target.skyFlags[0], 0);
    EXPECT_EQ(target.skyFlags[1], 0);
    EXPECT_EQ(target.blockFlags[5], 0);
    EXPECT_EQ(target.blockFlags[6], 0);
    EXPECT_EQ(target.sky[2].get(), keptSky.get());
    EXPECT_EQ(target.skyFlags[2], 1);
}

}  // namespace
}  // namespace drovik::net
