/*
 * Unpacks the bit-packed block states and biomes of a chunk column, and the light arrays that come
 * with chunks. decodeChunkData does not know which of two layouts it was given, so it tries both:
 * a cheap walk over the lengths must end exactly on the last byte before a layout is unpacked. The
 * states land in a scratch column kept per thread, and sections flagged as holding something are
 * then packed into the Chunk. The light readers share none of that state and fill per-section
 * slots and flags.
 */
#include "client/net/chunk_payload.h"

#include <cstring>

namespace drovik::net {

namespace {

constexpr int kMaxPalette = 4096;
constexpr int kBlockEntries = 4096;
constexpr int kBiomeEntries = 64;
// Up to this many bits, entries are indices into a palette sent with the container; above it they
// are values, read at the caller's direct width.
constexpr int kBlockIndirectLimit = 8;
constexpr int kBiomeIndirectLimit = 3;
constexpr int kBiomeDirectBits = 7;

// Whether the section's 4096 states hold anything but air.
bool anyBlock(const uint16_t* states) {
    // State 0 is air, so the section is empty exactly when the OR of its states is 0. Four 16-bit
    // states are taken at a time, and memcpy keeps the 64-bit read legal on an array of smaller
    // integers.
    uint64_t any = 0;
    for (int i = 0; i < kBlockEntries; i += 4) {
        uint64_t v;
        std::memcpy(&v, states + i, sizeof v);
        any |= v;
    }
    return any != 0;
}

}  // namespace

// A count of 4096 gives 12 bits and 4097 gives 13; counts of 0 and 1 still give 1, so the width
// can be divided by. The 64-bit shift keeps the comparison right up to 32 bits.
int directBlockBits(uint32_t stateCount) {
    int b = 1;
    while (b < 32 && (uint64_t{1} << b) < stateCount) ++b;
    return b;
}

bool readPalettedContainer(Reader& r, int entries, int indirectLimit, int directBits, bool prefixed, uint16_t* out,
                           uint32_t valueLimit) {
    const int bits = r.readByte();
    // Width 0 means one value for the whole container. The prefixed form still sends a length for
    // its data array, which has to be read to stay in step. A failed read of the width byte also
    // ends up here, and the returned r.ok reports it.
    if (!r.ok || bits == 0) {
        uint32_t value = r.readVarInt();
        if (prefixed) r.readVarInt();
        if (value >= valueLimit) value = 0;
        std::fill(out, out + entries, static_cast<uint16_t>(value));
        return r.ok;
    }
    // The palette: at most 4096 entries, each checked against the limit once.
    uint16_t palette[kMaxPalette];
    // Stays 0 in the direct form, and that is how the unpacking loop below tells values from
    // indices.
    int paletteSize = 0;
    int b = bits;
    if (bits <= indirectLimit) {
        const uint32_t length = r.readVarInt();
        if (length > kMaxPalette) return false;
        paletteSize = static_cast<int>(length);
        for (int i = 0; i < paletteSize; ++i) {
            const uint32_t v = r.readVarInt();
            palette[i] = v >= valueLimit ? 0 : static_cast<uint16_t>(v);
        }
    } else {
        // The wire's width merely selects the direct form; the entries themselves are read at the
        // width worked out from the caller's tables.
        b = directBits;
    }
    // Entries do not straddle two words, so the top bits of a word may go unused. At 5 bits a word
    // holds 12 entries, and 4096 of them take (4096 + 11) / 12 = 342 words.
    const int per = 64 / b;
    const uint64_t longs = (static_cast<uint64_t>(entries) + per - 1) / static_cast<uint64_t>(per);
    if (prefixed && r.readVarInt() != longs) return false;
    // The loop below reads through a raw pointer without further checks, so the whole array must
    // be there first.
    if (r.remaining() < longs * 8) return false;
    const uint64_t mask = b >= 64 ? ~uint64_t{0} : (uint64_t{1} << b) - 1;
    const uint8_t* p = r.data + r.pos;
    r.pos += longs * 8;
    int i = 0;
    for (uint64_t l = 0; l < longs; ++l, p += 8) {
        // Words arrive with the high byte first, while their entries are taken from the low bits
        // upwards.
        uint64_t word = 0;
        for (int k = 0; k < 8; ++k) word = word << 8 | p[k];
        // The last word may be partly filled: 4096 entries at 12 a word leave 4 for word 342.
        // Without this bound the loop would write past the end of the array.
        const int n = std::min(per, entries - i);
        if (paletteSize > 0) {
            for (int j = 0; j < n; ++j, word >>= b) {
                const uint64_t index = word & mask;
                out[i++] = index < static_cast<uint64_t>(paletteSize) ? palette[index] : 0;
            }
        } else {
            // Direct values, or indices of an empty palette taken as values.
            for (int j = 0; j < n; ++j, word >>= b) {
                const uint64_t v = word & mask;
                out[i++] = v >= valueLimit ? 0 : static_cast<uint16_t>(v);
            }
        }
    }
    return r.ok;
}

bool readPalettedContainer(Reader& r, int entries, int indirectLimit, int directBits, bool prefixed,
                           std::vector<uint16_t>& out, uint32_t valueLimit) {
    // The array form writes through a bare pointer, so the vector has to reach its full size
    // first.
    out.assign(static_cast<size_t>(entries), 0);
    return readPalettedContainer(r, entries, indirectLimit, directBits, prefixed, out.data(), valueLimit);
}

namespace {

// The states of a column's 24 sections before they are packed.
struct ColumnScratch {
    std::array<DenseSection, kSectionsPerChunk> sections;
    uint32_t nonEmpty = 0;  // bit s: section s holds anything but air
};

// One column is allocated per thread and reused, so threads need no lock between them. The next
// decode on the same thread overwrites it, so nothing may keep a reference to its sections.
ColumnScratch& columnScratch() {
    thread_local std::unique_ptr<ColumnScratch> scratch = std::make_unique<ColumnScratch>();
    return *scratch;
}

// Reads the 24 sections' states and biomes; nothing is packed yet, so an attempt in the wrong form
// costs only the reading.
bool readColumn(Reader& r, uint32_t stateCount, bool prefixed, const std::vector<int16_t>& biomeMap,
                ColumnScratch& column, BiomeGrid& grid) {
    const int blockBits = directBlockBits(stateCount);
    uint16_t biomes[kBiomeEntries];
    column.nonEmpty = 0;
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        // These four bytes are not used: whether a section is empty is judged from its unpacked
        // states below.
        r.skip(4);
        DenseSection& dense = column.sections[static_cast<size_t>(s)];
        if (!readPalettedContainer(r, kBlockEntries, kBlockIndirectLimit, blockBits, prefixed, dense.data(), stateCount))
            return false;
        if (!readPalettedContainer(r, kBiomeEntries, kBiomeIndirectLimit, kBiomeDirectBits, prefixed, biomes)) return false;
        for (int i = 0; i < kBiomeEntries; ++i) {
            // Cells arrive with x running fastest, then z, then y, while the grid keeps 16 upright
            // columns of 96 cells. For i = 27 in section 2, x is 3, z is 2 and y is 1, so the cell
            // is (2 * 4 + 3) * 96 + 9 = 1065.
            const int x = i & 3, z = (i >> 2) & 3, y = i >> 4;
            const uint16_t id = biomes[i];
            grid.cells[static_cast<size_t>((z * 4 + x) * 96 + (s * 4 + y))] =
                id < biomeMap.size() ? static_cast<uint8_t>(biomeMap[id]) : 0;
        }
        if (anyBlock(dense.data())) column.nonEmpty |= 1u << s;
    }
    return r.ok;
}

// Steps over one container as readPalettedContainer reads it, without unpacking: whether it reads
// depends only on its lengths, never on the values.
bool walkContainer(Reader& r, int entries, int indirectLimit, int directBits, bool prefixed) {
    // The layout rules here must stay the same as those of readPalettedContainer. If one changes
    // alone, the walk accepts or refuses columns that the unpacking would treat differently.
    const int bits = r.readByte();
    if (!r.ok || bits == 0) {
        r.readVarInt();
        if (prefixed) r.readVarInt();
        return r.ok;
    }
    int b = directBits;
    if (bits <= indirectLimit) {
        const uint32_t length = r.readVarInt();
        if (length > kMaxPalette) return false;
        // Palette entries vary in length, so they have to be read one by one to find where the
        // data array starts.
        for (uint32_t i = 0; i < length; ++i) r.readVarInt();
        b = bits;
    }
    const int per = 64 / b;
    const uint64_t longs = (static_cast<uint64_t>(entries) + per - 1) / static_cast<uint64_t>(per);
    if (prefixed && r.readVarInt() != longs) return false;
    if (r.remaining() < longs * 8) return false;
    r.pos += longs * 8;
    return r.ok;
}

// Whether the column reads in this form, ending where the reader's data ends.
bool columnReads(Reader r, uint32_t stateCount, bool prefixed) {
    // The reader came by value, so the walk leaves the caller's position where it was.
    const int blockBits = directBlockBits(stateCount);
    for (int s = 0; s < kSectionsPerChunk; ++s) {
        r.skip(4);
        if (!walkContainer(r, kBlockEntries, kBlockIndirectLimit, blockBits, prefixed) ||
            !walkContainer(r, kBiomeEntries, kBiomeIndirectLimit, kBiomeDirectBits, prefixed))
            return false;
    }
    // Bytes left over mean the wrong form happened to parse, so stopping early counts as failure.
    return r.ok && r.pos == r.size;
}

// A section without its bit is left as the chunk has it; the scratch itself is not cleared between
// columns.
void packColumn(const ColumnScratch& column, Chunk& chunk) {
    for (int s = 0; s < kSectionsPerChunk; ++s)
        if (column.nonEmpty & (1u << s))
            chunk.sections[static_cast<size_t>(s)] = DenseSection::pack(column.sections[static_cast<size_t>(s)]);
}

}  // namespace

// Here the caller names the form, and bytes after the last section are accepted. The chunk is not
// touched until the whole column has been read.
bool readChunkSections(Reader& r, uint32_t stateCount, bool prefixed, const std::vector<int16_t>& biomeMap, Chunk& chunk) {
    auto grid = std::make_shared<BiomeGrid>();
    ColumnScratch& column = columnScratch();
    if (!readColumn(r, stateCount, prefixed, biomeMap, column, *grid)) return false;
    packColumn(column, chunk);
    chunk.biomes = std::move(grid);
    return true;
}

std::shared_ptr<Chunk> decodeChunkData(Reader& r, uint32_t stateCount, const std::vector<int16_t>& biomeMap,
                                       std::string& error) {
    // Heightmaps: skipped.
    const uint32_t heightmaps = r.readVarInt();
    // The count is a claim from the wire; the test of r.ok ends the loop once the data runs out.
    for (uint32_t i = 0; i < heightmaps && r.ok; ++i) {
        r.readVarInt();
        const int32_t longs = static_cast<int32_t>(r.readVarInt());
        // Cast to unsigned, a negative length would become an enormous skip.
        if (longs < 0) {
            r.ok = false;
            break;
        }
        r.skip(static_cast<uint64_t>(longs) * 8);
    }
    const int32_t length = static_cast<int32_t>(r.readVarInt());
    if (!r.ok || length < 0 || static_cast<uint64_t>(length) > r.remaining()) {
        error = "the chunk data is cut short";
        return nullptr;
    }
    ColumnScratch& column = columnScratch();
    for (bool prefixed : {false, true}) {
        // The window covers just the sections' bytes, which is what lets columnReads compare the
        // end of its walk with the end of the data.
        Reader sections(r.data + r.pos, static_cast<size_t>(length));
        // A quick walk over the lengths tells whether this form reads; only then is it unpacked.
        if (!columnReads(sections, stateCount, prefixed)) continue;
        auto grid = std::make_shared<BiomeGrid>();
        if (readColumn(sections, stateCount, prefixed, biomeMap, column, *grid) && sections.pos == static_cast<uint64_t>(length)) {
            // Only the form that read is packed.
            auto chunk = std::make_shared<Chunk>();
            packColumn(column, *chunk);
            chunk->biomes = std::move(grid);
            // The caller's reader moves on success alone, past the sections to whatever follows
            // them.
            r.pos += static_cast<uint64_t>(length);
            return chunk;
        }
    }
    error = "the sections of a chunk do not read";
    return nullptr;
}

bool readLightMask(Reader& r, uint32_t& mask) {
    mask = 0;
    const uint32_t count = r.readVarInt();
    // A mask is sent as a count of 64-bit words. Its 26 bits fit in one, so a count of 0 means an
    // empty mask and more than 1 is refused.
    if (!r.ok || count > 1 || r.remaining() < uint64_t{count} * 8) return false;
    if (count == 1) mask = static_cast<uint32_t>(r.readLong() & ((uint64_t{1} << kLightMaskBits) - 1));
    return r.ok;
}

// Arrays follow one another in bit order with nothing to name them, so those for bits 0 and 25
// must be stepped over although they have no slot. With bits 0 and 5 set, the first 2048 bytes are
// passed and the next go to slot 4. Flag 1 marks an array and 2 an empty section; a section in
// neither mask keeps its slot and flag.
bool readLightArrays(Reader& r, uint32_t mask, uint32_t emptyMask,
                     std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk>& slots,
                     std::array<uint8_t, kSectionsPerChunk>& flags) {
    for (int a = 0; a < kLightMaskBits; ++a) {
        if (mask & (1u << a)) {
            if (r.remaining() < 2048) {
                r.ok = false;
                return false;
            }
            if (!r.ok) return false;
            if (a >= 1 && a <= kSectionsPerChunk) {
                auto array = std::make_shared<NibbleArray>();
                std::memcpy(array->bytes.data(), r.data + r.pos, 2048);
                slots[static_cast<size_t>(a - 1)] = std::move(array);
                flags[static_cast<size_t>(a - 1)] = 1;
            }
            r.pos += 2048;
        } else if ((emptyMask & (1u << a)) && a >= 1 && a <= kSectionsPerChunk) {
            flags[static_cast<size_t>(a - 1)] = 2;
        }
    }
    return r.ok;
}

// All four masks come before the first array, so they are read together, in this order. A failure
// later on can leave the patch partly filled.
bool readLightData(Reader& r, ChunkLightPatch& out) {
    uint32_t sky = 0, block = 0, emptySky = 0, emptyBlock = 0;
    if (!readLightMask(r, sky) || !readLightMask(r, block) || !readLightMask(r, emptySky) || !readLightMask(r, emptyBlock))
        return false;
    return readLightArrays(r, sky, emptySky, out.sky, out.skyFlags) &&
           readLightArrays(r, block, emptyBlock, out.block, out.blockFlags);
}

}  // namespace drovik::net
