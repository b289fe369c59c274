/*
 * Tests the tool that compares a game world with the project's own generated terrain, from the
 * reading of raw region bytes up to the tool's printed report. Small builders turn palettes and
 * indices into sections, sections into chunk NBT, and chunk NBT into region bytes, which the tests
 * hand to the reader directly, damage first, or save into a fresh world folder. The tool reports
 * on stdout, so tests capture that text and compare it line by line. The expected lines therefore
 * fix the report's wording and column widths, and a change of format there has to be repeated
 * here.
 */
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/world/world.h"
#include "client/worldgen/generator.h"
#include "client/worldgen/world_compare.h"
#include "tests/client/worldgen/generator_fixtures.h"

// The comparison tool against region files written here: a small writer of the region format
// (location table, sector-aligned chunks, gzip / zlib / plain payloads) and chunk NBT with
// palettes packed the way the game packs them.
namespace drovik::worldgen {
namespace {

using generator_test::demoDataFolder;
using generator_test::demoRegistry;

// The method numbers are those of the chunk header: 1 is gzip, 2 is zlib, and every other value
// hands the bytes back unpacked. That serves method 3 (plain) and also lets tests store a chunk
// under a number the reader does not support.
std::vector<uint8_t> compress(int method, const std::vector<uint8_t>& raw) {
    if (method != 1 && method != 2) return raw;
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The slack leaves room for headers and for input that does not shrink; libdeflate returns 0
    // when the output does not fit.
    std::vector<uint8_t> out(raw.size() + 1024);
    const size_t n = method == 1 ? libdeflate_gzip_compress(c, raw.data(), raw.size(), out.data(), out.size())
                                 : libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

// Writes big-endian, as the region format stores its numbers, over four bytes that must already
// exist: the vector is not grown.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

// Builds one region file in memory. The first 8192 bytes are the two 4096-byte tables, of which
// only the location table is filled in, so the first chunk lands at sector 2. The size stays a
// multiple of 4096 between calls, which add() needs to express a position as a sector number.
struct RegionWriter {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8192, 0);
    // Appends the chunk at the next sector and points its location entry there.
    void add(int32_t cx, int32_t cz, const NbtTag& root, int method = 2) {
        const auto payload = compress(method, serializeNbt(root, ""));
        const size_t at = bytes.size();
        bytes.resize(at + 5 + payload.size());
        // The stored length counts the method byte as well as the payload, hence the + 1.
        put32(bytes, at, static_cast<uint32_t>(payload.size() + 1));
        bytes[at + 4] = static_cast<uint8_t>(method);
        std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<long>(at + 5));
        // Pads to the next sector border: a chunk ending at byte 8300 grows the file to 12288, so
        // the next one starts at sector 3.
        bytes.resize((bytes.size() + 4095) / 4096 * 4096);
        // The mask wraps negative coordinates into the region: -1 & 31 is 31, so chunk (-1, -1)
        // gets entry 31 * 32 + 31 = 1023, at byte 4092. An entry holds the sector number in its
        // upper 24 bits and a sector count in the low byte, so sector 2 is written as 0x00000201.
        put32(bytes, static_cast<size_t>((cz & 31) * 32 + (cx & 31)) * 4, static_cast<uint32_t>(at / 4096) << 8 | 1);
    }
    // The region coordinates only choose the file name. The caller must pass the ones that match
    // the added chunks, since add() keeps just the low five bits of each coordinate.
    void save(const std::filesystem::path& folder, int32_t rx, int32_t rz) const {
        std::filesystem::create_directories(folder);
        std::ofstream f(folder / ("r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// One section: palette texts and the 4096 palette indices, packed.
NbtTag section(int y, const std::vector<std::string>& palette, const std::vector<uint32_t>& indices) {
    std::vector<NbtTag> entries;
    for (const auto& t : palette) {
        NbtTag e = NbtTag::compound();
        e.put("Name", NbtTag(std::string(t)));
        entries.push_back(std::move(e));
    }
    NbtTag states = NbtTag::compound();
    states.put("palette", NbtTag(std::move(entries)));
    // Empty indices leave out the data array, the form used when a single palette entry fills the
    // whole section. Otherwise there must be 4096 of them, as the loop below reads that many.
    if (!indices.empty()) {
        // Up to 16 palette entries take 4 bits per index. Beyond that the width is the smallest
        // that can number them all, at least 5: 17 entries give 5 bits, 33 give 6.
        uint32_t bits = 4;
        while (palette.size() > 16 && (size_t{1} << std::max(bits, 5u)) < palette.size()) ++bits;
        if (palette.size() > 16) bits = std::max(bits, 5u);
        // An index never straddles two longs; leftover high bits stay unused. At 5 bits a long
        // holds 12 indices and 4 bits are left over.
        const uint32_t per = 64 / bits;
        NbtTag data(NbtType::LongArray, 0);
        data.arrayValues.assign((4096 + per - 1) / per, 0);
        // The first index goes into the lowest bits. The work is done unsigned because the topmost
        // index of a long can reach the sign bit.
        for (uint32_t i = 0; i < 4096; ++i)
            data.arrayValues[i / per] = static_cast<int64_t>(static_cast<uint64_t>(data.arrayValues[i / per]) |
                                                             uint64_t{indices[i]} << ((i % per) * bits));
        states.put("data", std::move(data));
    }
    NbtTag s = NbtTag::compound();
    s.put("Y", NbtTag(NbtType::Byte, y));
    s.put("block_states", std::move(states));
    return s;
}

NbtTag chunkOf(std::vector<NbtTag> sections) {
    NbtTag root = NbtTag::compound();
    root.put("sections", NbtTag(std::move(sections)));
    return root;
}

// The smallest useful chunk: one section at Y 0 whose only palette entry fills it, so no index
// data is stored.
NbtTag stoneChunk() { return chunkOf({section(0, {"stone"}, {})}); }

// Writes level.dat as plain, uncompressed NBT. SpawnX is there so that a test can look for it in
// the tool's output.
void writeLevelDat(const std::filesystem::path& world, int64_t seed) {
    NbtTag data = NbtTag::compound();
    data.put("RandomSeed", NbtTag(NbtType::Long, seed));
    data.put("SpawnX", NbtTag(NbtType::Int, 12));
    NbtTag root = NbtTag::compound();
    root.put("Data", std::move(data));
    std::filesystem::create_directories(world);
    const auto bytes = serializeNbt(root, "");
    std::ofstream(world / "level.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Empty lines in the middle are kept, but a final newline does not add one: "a\n\nb\n" gives "a",
// "" and "b". The exact line counts in the tests rest on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

struct ToolRun {
    int status = 0;
    std::string out;
};

// Runs the whole comparison with the demo data and a cache folder beside it. GoogleTest allows one
// stdout capture at a time, so a caller must have ended its own capture before calling this.
ToolRun runTool(const std::filesystem::path& world) {
    const auto& data = demoDataFolder();
    testing::internal::CaptureStdout();
    ToolRun r;
    r.status = compareVanillaWorld(data, data.parent_path() / "cache", world);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// Matches whole lines, so leading spaces and trailing text count.
bool hasLine(const ToolRun& r, const std::string& line) {
    for (const auto& l : lines(r.out))
        if (l == line) return true;
    return false;
}

TEST(RegionChunks, LocationEntriesAndCompressionMethods) {
    // chunk (0, 0) sits at entry 0, chunk (-1, -1) at entry 1023 of its region.
    for (int method : {1, 2, 3}) {
        RegionWriter w;
        w.add(0, 0, stoneChunk(), method);
        // The different section Y and block let the checks below tell the two chunks apart, so a
        // mixed-up location entry shows.
        w.add(-1, -1, chunkOf({section(3, {"dirt"}, {})}), method);
        // Bytes 4092 to 4094 hold the sector number, high byte first. With sectors this low only
        // the last of the three is non-zero.
        EXPECT_EQ(w.bytes[4092], 0);
        EXPECT_NE(w.bytes[4094], 0);  // sector number of entry 1023
        auto a = readRegionChunkBytes(w.bytes, 0, 0);
        auto b = readRegionChunkBytes(w.bytes, -1, -1);
        ASSERT_TRUE(a && b) << method;
        EXPECT_EQ(paletteEntryText(a->find("sections")->listItems[0].find("block_states")->find("palette")->listItems[0]),
                  "stone");
        EXPECT_EQ(b->find("sections")->listItems[0].getLong("Y", 0), 3);
        EXPECT_FALSE(readRegionChunkBytes(w.bytes, 1, 0));  // entry 0: absent
    }
}

// Each case spoils a copy of one good file and expects no chunk. Only an unsupported compression
// method is announced on stdout; the other kinds of damage must stay silent at this level.
TEST(RegionChunks, DamagedFilesGiveMissingChunks) {
    RegionWriter good;
    good.add(0, 0, stoneChunk());
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The chunk starts at byte 8192: four bytes of length, the method at 8196, the payload from
    // 8197. The zlib case starts flipping at 8199, just behind the two-byte zlib header, so the
    // header still looks right. The NBT case switches to method 3, so that its first payload byte,
    // 0x42, is read as a tag type that does not exist. Method 130 is 128 + 2 and is reported as
    // the whole number.
    const std::vector<Case> cases = {
        {"shorter than the tables", [](auto& b) { b.resize(8000); }, ""},
        {"cut inside the payload", [](auto& b) { b.resize(8192 + 20); }, ""},
        {"sector past the end", [](auto& b) { put32(b, 0, 0x00ffff01); }, ""},
        {"length zero", [](auto& b) { put32(b, 8192, 0); }, ""},
        {"length past the end", [](auto& b) { put32(b, 8192, 0xffffffffu); }, ""},
        {"zlib data broken", [](auto& b) { for (size_t i = 8192 + 7; i < 8192 + 30; ++i) b[i] ^= 0x5a; }, ""},
        {"not NBT", [](auto& b) { b[8196] = 3; b[8197] = 0x42; }, ""},
        {"method 4", [](auto& b) { b[8196] = 4; },
         "[compare] a chunk is compressed with method 4 (only deflate is read: set region-file-compression=deflate)\n"},
        {"external file", [](auto& b) { b[8196] = 130; },
         "[compare] a chunk is compressed with method 130 (only deflate is read: set region-file-compression=deflate)\n"},
    };
    for (const auto& c : cases) {
        auto bytes = good.bytes;
        c.damage(bytes);
        testing::internal::CaptureStdout();
        const auto chunk = readRegionChunkBytes(bytes, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_FALSE(chunk) << c.what;
    }
}

TEST(RegionChunks, ZlibBombIsRefusedWithoutHugeAllocation) {
    // 200 MiB of zeros compress to a few hundred KiB; the reader stops at its limit.
    std::vector<uint8_t> zeros(kChunkInflateLimit + (size_t{1} << 20), 0);  // just past a chunk's limit
    auto packed = compress(2, zeros);
    zeros = {};
    std::vector<uint8_t> file(8192, 0);
    put32(file, 0, 2u << 8 | 1);
    file.resize(8192 + 5);
    // The length covers the entire packed stream, so the chunk passes the bounds checks and does
    // reach the unpacking step.
    put32(file, 8192, static_cast<uint32_t>(packed.size() + 1));
    file[8196] = 2;
    file.insert(file.end(), packed.begin(), packed.end());
    EXPECT_FALSE(readRegionChunkBytes(file, 0, 0));
}

// One bomb that every location entry points at is unpacked once, said to be damaged once, and
// the other entries are refused at once; bombs at many places stop at the run's limit.
TEST(RegionChunks, BombsCostOneUnpackingEachAndTheRunHasALimit) {
    std::vector<uint8_t> zeros(kChunkInflateLimit + (size_t{1} << 20), 0);  // just past a chunk's limit
    const auto packed = compress(2, zeros);
    zeros = {};
    // Appends the packed chunk with its header and returns its sector number. Like
    // RegionWriter::add, it relies on a file size that is a multiple of 4096 and pads the end to
    // keep it so.
    const auto sectorOf = [&](std::vector<uint8_t>& file) {
        const size_t at = file.size();
        file.resize(at + 5);
        put32(file, at, static_cast<uint32_t>(packed.size() + 1));
        file[at + 4] = 2;
        file.insert(file.end(), packed.begin(), packed.end());
        file.resize((file.size() + 4095) / 4096 * 4096);
        return static_cast<uint32_t>(at / 4096);
    };
    const auto folder = kit::freshFolder("compare_bombs");
    {
        std::vector<uint8_t> one(8192, 0);
        const uint32_t sector = sectorOf(one);
        // All 1024 location entries share one sector, so a reader that did not remember the
        // failure would unpack the same data 1024 times.
        for (size_t i = 0; i < 1024; ++i) put32(one, i * 4, sector << 8 | 1);
        RegionWriter w;
        w.bytes = one;
        w.save(folder / "one", 0, 0);
    }
    {
        std::vector<uint8_t> many(8192, 0);
        // Here each of the 40 entries has its own copy. sectorOf may reallocate the vector, which
        // is harmless because put32 takes it by reference and indexes it only after the call has
        // returned.
        for (size_t i = 0; i < 40; ++i) put32(many, i * 4, sectorOf(many) << 8 | 1);
        RegionWriter w;
        w.bytes = many;
        w.save(folder / "many", 0, 0);
    }
    RegionFiles one(folder / "one");
    testing::internal::CaptureStdout();
    for (int32_t cz = 0; cz < 32; ++cz)
        for (int32_t cx = 0; cx < 32; ++cx) EXPECT_FALSE(one.chunk(cx, cz));
    // The exact text proves that one line is printed for 1024 refused chunks, naming the first
    // chunk asked for.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[compare] r.0.0.mca is damaged: chunk 0, 0 unpacks past 64 MiB\n");
    // The buffer doubles up to the limit: the tries add up to less than three limits.
    EXPECT_LE(one.inflatedBytes(), 3 * kChunkInflateLimit);

    RegionFiles many(folder / "many");
    testing::internal::CaptureStdout();
    // Entries 0 to 31 are the row cz = 0 and entries 32 to 39 the start of cz = 1, which together
    // make the 40 stored chunks. At 64 MiB each they would need 2560 MiB, well past the 1024 MiB
    // allowed for a run.
    for (int32_t cx = 0; cx < 32; ++cx) EXPECT_FALSE(many.chunk(cx, 0));
    for (int32_t cx = 0; cx < 8; ++cx) EXPECT_FALSE(many.chunk(cx, 1));
    const std::string said = testing::internal::GetCapturedStdout();
    // The allowance above the run's limit is for the chunk being unpacked when the limit is
    // crossed, whose growing buffers add up to less than three chunk limits.
    EXPECT_LE(many.inflatedBytes(), kRunInflateLimit + 3 * kChunkInflateLimit);
    EXPECT_NE(said.find("[compare] the chunks unpack past 1024 MiB in all: the compressed chunks from "), std::string::npos)
        << said;
    // Far fewer lines than chunks: once the run's limit is hit, the remaining chunks are refused
    // without a line each.
    EXPECT_LT(std::count(said.begin(), said.end(), '\n'), 12) << said;
}

TEST(ChunkSections, PackingWidthsPalettesAndShortData) {
    const BlockRegistry& reg = demoRegistry();
    // A copy of the same registry is installed before commonBlocks() is called, so the air used
    // here and the decoder's blocks come from equal registries.
    setBlockRegistry(std::make_shared<BlockRegistry>(reg));
    const Block stone = *reg.parseState("stone"), dirt = *reg.parseState("dirt"), air = commonBlocks().air;
    // Repeated dirt entries pad the palette to 17. The width follows from the number of entries,
    // not of distinct blocks, so this is the smallest palette that needs 5 bits, and its first 16
    // entries are the largest that still fits 4.
    std::vector<std::string> seventeen = {"air", "stone"};
    while (seventeen.size() < 17) seventeen.push_back("dirt");
    std::vector<uint32_t> alternating(4096);
    for (uint32_t i = 0; i < 4096; ++i) alternating[i] = i % 2;  // air, stone, air, ...

    auto seventeenSection = section(-4, seventeen, alternating);
    // 5 bits, 12 per value: 342 values for 4096 entries.
    EXPECT_EQ(seventeenSection.find("block_states")->find("data")->arrayValues.size(), 342u);
    std::vector<std::string> sixteen(seventeen.begin(), seventeen.begin() + 16);
    auto sixteenSection = section(-3, sixteen, alternating);
    EXPECT_EQ(sixteenSection.find("block_states")->find("data")->arrayValues.size(), 256u);

    auto shortSection = section(-2, {"air", "stone"}, std::vector<uint32_t>(4096, 1));
    shortSection.find("block_states");
    // Cuts 256 longs down to 10. At 16 indices per long the data ends after index 159, and the
    // checks below expect stone at 159 and air from 160.
    const_cast<NbtTag*>(shortSection.find("block_states")->find("data"))->arrayValues.resize(10);  // 160 entries

    // The value 5 fits into the 4-bit field but names no palette entry; such cells are expected to
    // read as air.
    std::vector<uint32_t> pastPalette(4096, 5);  // index 5 of a palette of 2
    auto unknownSection = section(-1, {"dirt", "zuriredev:no_such_block", "stone"}, std::vector<uint32_t>(4096, 1));

    // Decoded sections are numbered from the bottom of the world, slot = Y + 4, so Y -4 is slot 0
    // and Y 1 is slot 5. The section for Y -1 is listed after the one for Y 1, which shows that
    // the slot comes from the Y tag and not from the list order.
    auto root = chunkOf({seventeenSection, sixteenSection, shortSection, section(0, {"air", "stone"}, pastPalette),
                         section(1, {"dirt"}, {}), unknownSection, section(20, {"stone"}, {}),
                         section(-5, {"stone"}, {})});
    DecodedChunk d;
    ASSERT_TRUE(decodeChunkSections(root, reg, d));
    for (size_t s : {0u, 1u}) {
        EXPECT_EQ(d.sections[s][0], air);
        EXPECT_EQ(d.sections[s][1], stone);
        EXPECT_EQ(d.sections[s][4095], stone);
    }
    EXPECT_EQ(d.sections[2][159], stone);
    EXPECT_EQ(d.sections[2][160], air);
    EXPECT_EQ(d.sections[4][7], air);
    EXPECT_EQ(d.sections[5][100], dirt);
    EXPECT_EQ(d.sections[3][0], air);  // the unknown block reads as air
    // The count is 1 although 4096 cells use the block: unknown names are counted per palette
    // entry, not per cell.
    EXPECT_EQ(d.unknown, (std::unordered_map<std::string, int>{{"zuriredev:no_such_block", 1}}));
    std::array<bool, 24> present{};
    for (size_t s : {0u, 1u, 2u, 3u, 4u, 5u}) present[s] = true;
    EXPECT_EQ(d.present, present);  // Y 20 and -5 are outside the world

    // A root without a sections list is the case where decoding itself fails, unlike the faulty
    // sections above.
    EXPECT_FALSE(decodeChunkSections(NbtTag::compound(), reg, d));
}

TEST(ChunkSections, PaletteEntryTexts) {
    NbtTag props = NbtTag::compound();
    props.put("axis", NbtTag(std::string("y")));
    props.put("waterlogged", NbtTag(NbtType::Byte, 1));
    NbtTag log = NbtTag::compound();
    log.put("Name", NbtTag(std::string("oak_log")));
    log.put("Properties", props);
    // A property that is not a string keeps its key but gets no value text, so the byte 1 does not
    // appear.
    EXPECT_EQ(paletteEntryText(log), "oak_log[axis=y,waterlogged=]");
    NbtTag other = NbtTag::compound();
    other.put("count", NbtTag(NbtType::Int, 1));
    other.put("x", NbtTag(std::string("")));
    other.put("block", NbtTag(std::string("dirt")));
    // Without a Name the text is taken from another string member; the integer count is passed
    // over.
    EXPECT_EQ(paletteEntryText(other), "dirt");
    EXPECT_EQ(paletteEntryText(NbtTag(std::string("stone"))), "stone");
}

TEST(BlockComparisonTable, NamesPairsAndTheListOf28) {
    const BlockRegistry& reg = demoRegistry();
    BlockComparison c;
    // Blocks are compared by kind: a differing axis is no difference, and cave_air counts as air.
    // Hence two of the four pairs are the same.
    c.add(reg, *reg.parseState("oak_log[axis=x]"), *reg.parseState("oak_log[axis=y]"), 5);
    c.add(reg, *reg.parseState("cave_air"), *reg.parseState("air"), 6);
    c.add(reg, *reg.parseState("stone"), *reg.parseState("dirt"), 9);
    c.add(reg, *reg.parseState("stone"), *reg.parseState("dirt"), -3);
    EXPECT_EQ(c.compared, 4u);
    EXPECT_EQ(c.same, 2u);
    ASSERT_EQ(c.differences.size(), 1u);
    const auto& d = c.differences.at({"stone", "dirt"});
    // Repeats of a pair share one entry whose height range widens both ways: 9, then -3, gives -3
    // to 9.
    EXPECT_EQ(d.count, 2u);
    EXPECT_EQ(d.lowY, -3);
    EXPECT_EQ(d.highY, 9);

    BlockComparison many;
    many.compared = 1000;
    // Thirty pairs with counts 100 to 129, two more than the list prints. The largest come first,
    // so g29 leads and g1 and g0 drop out.
    for (int i = 0; i < 30; ++i) many.differences[{"g" + std::to_string(i), "c"}] = {uint64_t(100 + i), 0, 1};
    testing::internal::CaptureStdout();
    printBlockComparison("T", many);
    const auto out = lines(testing::internal::GetCapturedStdout());
    // Two title lines, the totals and the list heading come before the 28 pairs, which puts the
    // first pair at index 4.
    ASSERT_EQ(out.size(), 2u + 1u + 1u + 28u);
    // The different total is compared minus same, 1000 - 0, and not the sum of the pair counts,
    // which would be 3435.
    EXPECT_EQ(out[2], "   blocks compared: 1000   same block: 0 (0.00 %)   different: 1000");
    EXPECT_EQ(out[4], "     g29                          -> c                                 129   y 0..1");
    // The space after g2 matters: without it g20 to g29 would match too.
    EXPECT_EQ(out.back().substr(0, 8), "     g2 ");
}

TEST(CompareTool, NoRegionFilesAndTheSeedFromTheGenerationSettings) {
    const auto world = kit::freshFolder("compare_empty");
    writeLevelDat(world, 0);
    // Both the seed in level.dat and the outer one here are 0, and the tool is expected to settle
    // on the nested 4242 and to print the path where it found it.
    NbtTag inner = NbtTag::compound();
    inner.put("seed", NbtTag(NbtType::Long, 0));
    inner.put("other", NbtTag(NbtType::Int, 5));
    NbtTag deeper = NbtTag::compound();
    deeper.put("seed", NbtTag(NbtType::Long, 4242));
    inner.put("dimension", std::move(deeper));
    NbtTag root = NbtTag::compound();
    root.put("data", std::move(inner));
    std::filesystem::create_directories(world / "data" / "zuriredev");
    const auto bytes = serializeNbt(root, "");
    std::ofstream(world / "data" / "zuriredev" / "world_gen_settings.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const ToolRun r = runTool(world);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLine(r, "[compare] seed found at /data/dimension/seed = 4242")) << r.out;
    EXPECT_TRUE(hasLine(r, "[compare] world " + world.string() + ", seed 4242")) << r.out;
    EXPECT_TRUE(hasLine(r, "[compare] the game's level.dat SpawnX: 12")) << r.out;
    const auto all = lines(r.out);
    // With nothing compared, the report must still be complete and its percentages must print as
    // 0.00 instead of a division by zero. Only the end of the output is matched, so the start-up
    // lines may vary.
    const std::vector<std::string> tail = {
        "[compare] 0 chunks compared (256 of the 16 x 16 around the origin were not in the region files)",
        "",
        "== Drovik's generator alone (terrain, aquifers, surface, ore veins) against the game's finished chunks",
        "   blocks compared: 0   same block: 0 (0.00 %)   different: 0",
        "   the biggest differences (the game's block -> Drovik's block, blocks, heights):",
        "",
        "== Drovik's generator plus its own decoration against the game's finished chunks",
        "   blocks compared: 0   same block: 0 (0.00 %)   different: 0",
        "   the biggest differences (the game's block -> Drovik's block, blocks, heights):",
        "",
        "== The natural surface (highest solid block that is not a tree or a plant), 0 columns",
        "   same height: 0 (0.00 %)   within 1: 0.00 %   within 3: 0.00 %",
        "   by how many blocks they differ:",
    };
    // Guards the iterator arithmetic below, which would step before the first line if the output
    // were shorter than the tail.
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(tail.size()), all.end()), tail);
}

TEST(CompareTool, StartFailures) {
    const auto world = kit::freshFolder("compare_nolevel");
    const auto empty = kit::freshFolder("compare_nodata");
    testing::internal::CaptureStdout();
    // This world has no level.dat either, so the single line about block data shows that the data
    // is checked first.
    const int noData = compareVanillaWorld(empty, empty / "cache", world);
    const std::string noDataOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(noData, 1);
    // rfind from position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(noDataOut.rfind("[compare] cannot read the block data: ", 0), 0u) << noDataOut;
    EXPECT_EQ(lines(noDataOut).size(), 1u);
    const ToolRun r = runTool(world);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[compare] " + world.string() + " has no readable level.dat\n");
}

TEST(CompareTool, ChunksDifferingFromTheGenerator) {
    const int64_t seed = 77;
    const BlockRegistry& reg = demoRegistry();
    GeneratorSettings preset;
    std::string error;
    ASSERT_TRUE(loadWorldPreset(demoDataFolder(), "zuriredev:normal", preset, error)) << error;
    auto gen = OverworldGenerator::create(demoDataFolder(), reg, seed, error, preset);
    ASSERT_TRUE(gen) << error;
    // The tool has to generate this same chunk on its own from the seed in level.dat, so every
    // block not altered below must count as equal.
    const auto ours = gen->generateChunkQuiet(0, 0);

    // Chunk (0, 0) as our generator makes it, except that every stone of y -48..-33 is a
    // redstone block; the palette of the top section also names an unknown block.
    std::vector<NbtTag> sections;
    uint64_t stones = 0;
    for (int s = 0; s < 24; ++s) {
        std::vector<std::string> palette;
        std::map<std::string, uint32_t> index;
        std::vector<uint32_t> indices(4096);
        // The unknown name takes index 0 but no cell uses it. It is still reported once, and the
        // comparison totals stay untouched.
        if (s == 23) palette.push_back("zuriredev:mystery"), index["zuriredev:mystery"] = 0;
        for (int i = 0; i < 4096; ++i) {
            // Indices run x fastest, then z, then y. In section s = 1, index 0 lies at y = 0 + 16
            // - 64 = -48 and index 4095 at 15 + 16 - 64 = -33.
            const int y = (i >> 8) + 16 * s - 64;
            std::string text = reg.stateToString(ours->getBlock(i & 15, y, (i >> 4) & 15));
            if (s == 1 && reg.blockOf(*reg.parseState(text)).name == "stone") text = "redstone_block", ++stones;
            // The offered index is the palette's size before the push, so a new text gets the next
            // free slot, while a known text keeps its earlier one.
            auto [it, fresh] = index.try_emplace(text, static_cast<uint32_t>(palette.size()));
            if (fresh) palette.push_back(text);
            indices[static_cast<size_t>(i)] = it->second;
        }
        // The tag holds the game's section number, s - 4. A palette of one entry is stored without
        // indices.
        sections.push_back(section(s - 4, palette, palette.size() == 1 ? std::vector<uint32_t>{} : indices));
    }
    // Without any replaced stone the expected difference line would not exist and the test would
    // prove nothing.
    ASSERT_GT(stones, 0u);
    RegionWriter region;
    region.add(0, 0, chunkOf(std::move(sections)));
    const auto world = kit::freshFolder("compare_one");
    writeLevelDat(world, seed);
    region.save(world / "region", 0, 0);
    RegionWriter bad;  // region (-1, -1): chunk (-1, -1) stored with an unknown method
    // Chunk (-1, -1) lies inside the 16 x 16 area around the origin, so the tool tries it,
    // announces the method and counts it among the 255 missing ones.
    bad.add(-1, -1, stoneChunk(), 4);
    bad.save(world / "region", -1, -1);

    const ToolRun r = runTool(world);
    EXPECT_EQ(r.status, 0);
    const auto all = lines(r.out);
    char buffer[200];
    // Repeats the report's column layout for a pair. The result is copied into a string because
    // the buffer is filled again with the totals line, which the expected list then reads from it.
    std::snprintf(buffer, sizeof buffer, "     %-28s -> %-26s %10llu   y %d..%d", "redstone_block", "stone",
                  static_cast<unsigned long long>(stones), -48, -33);
    const std::string pairLine = buffer;
    std::snprintf(buffer, sizeof buffer, "   blocks compared: %d   same block: %llu (%.2f %%)   different: %llu",
                  24 * 4096, static_cast<unsigned long long>(24 * 4096 - stones),
                  (24 * 4096 - static_cast<double>(stones)) * 100.0 / (24 * 4096),
                  static_cast<unsigned long long>(stones));
    const std::vector<std::string> expected = {
        "[compare] a chunk is compressed with method 4 (only deflate is read: set region-file-compression=deflate)",
        "[compare] 1 chunks compared (255 of the 16 x 16 around the origin were not in the region files)",
        "[compare] block states of the game that Drovik's registry could not read (1 kinds), counted as air:",
        "     zuriredev:mystery  (x1)",
        "",
        "== Drovik's generator alone (terrain, aquifers, surface, ore veins) against the game's finished chunks",
        buffer,
        "   the biggest differences (the game's block -> Drovik's block, blocks, heights):",
        pairLine,
    };
    // The lines before the first expected one are skipped, but from there on the block must follow
    // without gaps.
    auto start = std::find(all.begin(), all.end(), expected[0]);
    ASSERT_NE(start, all.end()) << r.out;
    ASSERT_GE(all.end() - start, static_cast<long>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected) << r.out;
    // The surface stayed where the generator left it; the decorated pass compares the same blocks.
    EXPECT_TRUE(hasLine(r, "   same height: 256 (100.00 %)   within 1: 100.00 %   within 3: 100.00 %")) << r.out;
    // The 256 columns are the 16 x 16 of the one readable chunk, all with a height difference of
    // 0.
    EXPECT_TRUE(hasLine(r, "   by how many blocks they differ:  0:256")) << r.out;
    // Both passes, the generator alone and with its decoration, must compare the full 24 * 4096 =
    // 98304 blocks, so the line start appears exactly twice.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& l) { return l.rfind("   blocks compared: 98304 ", 0) == 0; }),
              2);
}

}  // namespace
}  // namespace drovik::worldgen
