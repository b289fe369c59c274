/*
 * Checks the chunk cache's byte codec and its store, using chunks built from fixed seeds. The
 * codec turns a Chunk into a raw layout, or into that layout compressed behind a five-byte header,
 * and decode takes either form and returns null for malformed bytes. In the store an entry is live
 * after put and counts no bytes; compress turns it into bytes that count towards byteTotal, and
 * take or trim removes it. Light is not kept on either way back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "client/world/chunk_cache.h"
#include "client/world/chunk_light.h"

namespace drovik {
namespace {

// Advances the state in place, so a fixed seed repeats the same sequence. A state of 0 would stay
// 0, so seeds must be nonzero.
uint64_t xorshift(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// A chunk with sections of every form and a biome grid.
std::shared_ptr<Chunk> mixedChunk(uint64_t seed) {
    auto c = std::make_shared<Chunk>();
    // Bounds on the different blocks in a section, picked by s % 8, so sections 0, 8 and 16 stay
    // null. 16 is the most a 4-bit palette holds, 17 needs 8-bit indices, and 900 goes past what a
    // byte can index.
    int distinct[] = {0, 1, 5, 16, 17, 200, 256, 900};
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        int n = distinct[s % 8];
        if (n == 0) continue;
        DenseSection d;
        // Values run from 1 to n, so block 0 does not occur. With n of 1 the generator is not
        // called and the cells are all 1.
        for (int i = 0; i < kSectionVolume; ++i) d[i] = static_cast<Block>(1 + (n == 1 ? 0 : xorshift(seed) % n));
        if (n == 900) d[0] = 1, d[1] = 2;
        c->sections[s] = DenseSection::pack(d);
    }
    auto grid = std::make_shared<BiomeGrid>();
    for (size_t i = 0; i < grid->cells.size(); ++i) grid->cells[i] = static_cast<uint8_t>(xorshift(seed));
    c->biomes = grid;
    return c;
}

// Mode and palette order must agree too, not only the blocks. A failed ASSERT leaves just this
// helper, and the calling test carries on.
void expectSameChunk(const Chunk& a, const Chunk& b) {
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        const SectionData* x = a.sections[s].get();
        const SectionData* y = b.sections[s].get();
        ASSERT_EQ(x == nullptr, y == nullptr) << s;
        if (!x) continue;
        EXPECT_EQ(x->mode, y->mode) << s;
        EXPECT_EQ(x->palette, y->palette) << s;
        if (x->mode == SectionData::Single) {
            EXPECT_EQ(x->value, y->value);
            EXPECT_EQ(x, y);  // interned
        } else {
            size_t n = SectionData::dataBytes(x->mode);
            EXPECT_EQ(std::vector<uint8_t>(x->data.get(), x->data.get() + n),
                      std::vector<uint8_t>(y->data.get(), y->data.get() + n)) << s;
        }
    }
    ASSERT_EQ(a.biomes == nullptr, b.biomes == nullptr);
    if (a.biomes) EXPECT_EQ(a.biomes->cells, b.biomes->cells);
}

TEST(ChunkCacheCodec, EmptyChunkIs26RawBytes) {
    Chunk empty;
    std::vector<uint8_t> raw = ChunkCache::encodeRaw(empty);
    // One version byte, 24 zero section tags and one biome byte make 26.
    std::vector<uint8_t> expected(26, 0);
    expected[0] = 1;
    EXPECT_EQ(raw, expected);
    std::vector<uint8_t> packed = ChunkCache::encode(empty);
    ASSERT_EQ(packed[0], 0xD5);
    // Bytes 1 to 4 hold the raw length, lowest byte first.
    EXPECT_EQ(packed[1] | packed[2] << 8 | packed[3] << 16 | packed[4] << 24, 26);
    auto back = ChunkCache::decode(packed);
    ASSERT_NE(back, nullptr);
    for (const auto& s : back->sections) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(back->biomes, nullptr);
    EXPECT_EQ(back->light, nullptr);
}

TEST(ChunkCacheCodec, RoundTripOfEveryForm) {
    auto chunk = mixedChunk(99);
    chunk->light = std::make_shared<const ChunkLight>();
    auto back = ChunkCache::decode(ChunkCache::encode(*chunk));
    ASSERT_NE(back, nullptr);
    expectSameChunk(*chunk, *back);
    EXPECT_EQ(back->light, nullptr);
    auto fromRaw = ChunkCache::decode(ChunkCache::encodeRaw(*chunk));
    ASSERT_NE(fromRaw, nullptr);
    expectSameChunk(*chunk, *fromRaw);
}

TEST(ChunkCacheCodec, MalformedInputsDecodeToNothing) {
    auto raw = ChunkCache::encodeRaw(*mixedChunk(5));
    // Offsets inside the raw form of mixedChunk: section 0 is empty (1 byte), section 1 single
    // (3 bytes), section 2 Index4: tag at 5, palette length at 6..7, palette from 8.
    ASSERT_EQ(raw[5], 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"five bytes starting with D5", {0xD5, 26, 0, 0, 0}});
    cases.push_back({"wrong version", [&] { auto b = raw; b[0] = 2; return b; }()});
    // The cut takes the biome part and reaches back into the data of the last section.
    cases.push_back({"last section cut short", [&] { auto b = raw; b.resize(b.size() - 1538); return b; }()});
    cases.push_back({"no biome byte", [] { std::vector<uint8_t> b(25, 0); b[0] = 1; return b; }()});
    cases.push_back({"biome grid cut short", [&] { auto b = raw; b.pop_back(); return b; }()});
    // Byte 3 is the tag of section 2, since the empty sections 0 and 1 take one byte each.
    cases.push_back({"unknown tag", [] { std::vector<uint8_t> b(26, 0); b[0] = 1; b[3] = 5; return b; }()});
    // Five palette entries of two bytes end at offset 18, the first data byte. Both of its 4-bit
    // indices become 15, while the last valid one is 4.
    cases.push_back({"index past the palette", [&] { auto b = raw; b[8 + 2 * 5] = 0xFF; return b; }()});
    cases.push_back({"Index4 palette of 17", [&] { auto b = raw; b[6] = 17; return b; }()});
    cases.push_back({"Index4 palette of 0", [&] { auto b = raw; b[6] = 0; return b; }()});
    cases.push_back({"huge palette", [&] { auto b = raw; b[6] = 0xFF; b[7] = 0xFF; return b; }()});
    // The header and the zlib start 0x78 0x9C are well formed, but the low bits of 0xFF name a
    // reserved block type, so inflating fails.
    cases.push_back({"bad zlib stream", {0xD5, 26, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF}});
    for (const Case& c : cases) EXPECT_EQ(ChunkCache::decode(c.bytes), nullptr) << c.name;

    // Extra bytes after the biomes are ignored; a biome byte other than 1 means no biomes.
    auto padded = raw;
    padded.push_back(42);
    EXPECT_NE(ChunkCache::decode(padded), nullptr);
    std::vector<uint8_t> noBiomes(26, 0);
    noBiomes[0] = 1;
    noBiomes[25] = 7;
    auto c = ChunkCache::decode(noBiomes);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->biomes, nullptr);
}

TEST(ChunkCacheCodec, Index8PaletteSizesAreChecked) {
    auto chunk = std::make_shared<Chunk>();
    chunk->sections[0] = DenseSection::pack([] {
        DenseSection d;
        for (int i = 0; i < kSectionVolume; ++i) d[i] = static_cast<Block>(1 + i % 20);
        return d;
    }());
    auto raw = ChunkCache::encodeRaw(*chunk);
    ASSERT_EQ(raw[1], 3);
    ASSERT_NE(ChunkCache::decode(raw), nullptr);
    auto small = raw;
    small[2] = 16;  // an 8-bit section must have more than 16 entries
    EXPECT_EQ(ChunkCache::decode(small), nullptr);
    auto indexOut = raw;
    // The tag and length fill bytes 1 to 3 and the 20 entries bytes 4 to 43, so data starts at 44.
    // Valid indices are 0 to 19.
    indexOut[4 + 40 + 7] = 20;  // data byte 7 names entry 20 of 20
    EXPECT_EQ(ChunkCache::decode(indexOut), nullptr);
}

TEST(ChunkCacheCodec, CompressedFormIsAZlibStreamForPython) {
    auto chunk = mixedChunk(7);
    auto raw = ChunkCache::encodeRaw(*chunk);
    auto packed = ChunkCache::encode(*chunk);
    ASSERT_EQ(packed[0], 0xD5);
    auto dir = std::filesystem::temp_directory_path() / ("drovik_cache_zlib_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "packed.bin", out = dir / "raw.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), packed.size());
    // Python skips the five header bytes and inflates the rest on its own, so python3 must be on
    // the path.
    std::string cmd = "python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); "
                      "open(sys.argv[2],'wb').write(zlib.decompress(d[5:]))\" '" +
                      in.string() + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> inflated((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inflated, raw);
    // The cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
    uint32_t stored = packed[1] | packed[2] << 8 | packed[3] << 16 | uint32_t(packed[4]) << 24;
    EXPECT_EQ(stored, raw.size());
    std::filesystem::remove_all(dir);
}

TEST(ChunkCacheStore, PutCompressTakeAndByteTotal) {
    ChunkCache cache;
    auto chunk = mixedChunk(3);
    cache.put({1, 2}, chunk);
    EXPECT_TRUE(cache.contains({1, 2}));
    EXPECT_EQ(cache.byteTotal(), 0u);
    cache.compress({1, 2});
    uint64_t bytes = cache.byteTotal();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes, ChunkCache::encode(*chunk).size());
    cache.compress({1, 2});  // nothing live any more
    EXPECT_EQ(cache.byteTotal(), bytes);
    cache.put({1, 2}, chunk);  // live again: the bytes are dropped
    EXPECT_EQ(cache.byteTotal(), 0u);
    cache.compress({1, 2});
    auto back = cache.take({1, 2});
    ASSERT_NE(back, nullptr);
    expectSameChunk(*chunk, *back);
    EXPECT_EQ(cache.byteTotal(), 0u);
    EXPECT_FALSE(cache.contains({1, 2}));
    EXPECT_EQ(cache.take({1, 2}), nullptr);
}

TEST(ChunkCacheStore, TakeOfALiveChunkSharesSectionsAndDropsLight) {
    ChunkCache cache;
    auto chunk = mixedChunk(4);
    chunk->light = std::make_shared<const ChunkLight>();
    cache.put({0, 0}, chunk);
    auto back = cache.take({0, 0});
    ASSERT_NE(back, nullptr);
    // A new Chunk comes back, though its sections and biome grid are the same objects as in the
    // one put in.
    EXPECT_NE(back.get(), chunk.get());
    for (int s = 0; s < kSectionsPerChunk; ++s) EXPECT_EQ(back->sections[s].get(), chunk->sections[s].get());
    EXPECT_EQ(back->biomes.get(), chunk->biomes.get());
    EXPECT_EQ(back->light, nullptr);
    // The compress job that was queued for it now finds nothing.
    cache.compress({0, 0});
    EXPECT_FALSE(cache.contains({0, 0}));
    EXPECT_EQ(cache.byteTotal(), 0u);
}

TEST(ChunkCacheStore, TrimEvictsTheFarthestSerialisedEntriesFirst) {
    ChunkCache cache;
    auto chunk = mixedChunk(8);
    for (int x = 0; x < 5; ++x) {
        cache.put({x, 0}, chunk);
        cache.compress({x, 0});
    }
    cache.put({9, 9}, std::make_shared<Chunk>());  // live: never evicted
    // The same chunk encodes to the same size five times, so the division is exact and each budget
    // below is a whole number of entries.
    uint64_t each = cache.byteTotal() / 5;
    cache.setBudget(5 * each);
    cache.trim({0, 0});
    EXPECT_EQ(cache.count(), 6u);  // at the budget: nothing removed
    cache.setBudget(3 * each);
    // Two entries must go: x 4 and x 3, the serialised ones farthest from (0, 0). The live chunk
    // at (9, 9) is farther still but is passed over.
    cache.trim({0, 0});
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_FALSE(cache.contains({4, 0}));
    EXPECT_FALSE(cache.contains({3, 0}));
    EXPECT_TRUE(cache.contains({2, 0}));
    EXPECT_TRUE(cache.contains({9, 9}));
    EXPECT_EQ(cache.byteTotal(), 3 * each);
    cache.setBudget(0);
    cache.trim({0, 0});
    EXPECT_EQ(cache.count(), 1u);  // only the live entry stays
    EXPECT_EQ(cache.byteTotal(), 0u);
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
}

}  // namespace
}  // namespace drovik
