/*
 * Reads saved chunks, generates the same chunks from the world's seed and counts where the two
 * agree. A chunk travels from the region file's bytes through chunkPayload, which locates it, and
 * readPayload, which unpacks it to NBT, to decodeChunkSections, which turns palettes and packed
 * indices into blocks. RegionFiles holds what lasts across chunks: the file bytes, the unpack
 * buffer, the running total of unpacked bytes and the payloads already refused.
 * compareVanillaWorld drives it all and compares each decoded chunk twice, with the generated
 * terrain before decoration and after it. Setup failures return 1 before any chunk is read, while
 * an unreadable chunk is only counted as missing.
 */
#include "client/worldgen/world_compare.h"

#include <libdeflate.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "client/app/core/text.h"
#include "client/world/level_info.h"
#include "client/world/section.h"
#include "client/world/world.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/decorator.h"
#include "client/worldgen/files.h"
#include "client/worldgen/generator.h"
#include "client/worldgen/nbt_helpers.h"

namespace drovik::worldgen {

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// A zlib stream, unpacked into a buffer that doubles from a small start up to the limit; `spent`
// grows by every buffer tried, `overLimit` is set when the limit was too small. The attempts
// write into `buffer` uncleared (libdeflate writes what it unpacks: clearing fresh buffers up to
// 64 MiB for every bomb was most of the cost of refusing them) and the bytes unpacked are copied
// out.
std::optional<std::vector<uint8_t>> inflateZlib(const uint8_t* data, size_t size, size_t limit, uint64_t& spent,
                                                bool& overLimit, UnpackBuffer& buffer) {
    struct Deleter {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    std::unique_ptr<libdeflate_decompressor, Deleter> d(libdeflate_alloc_decompressor());
    if (!d) return std::nullopt;
    // The first guess is four times the packed size but at least 64 KiB, and the limit caps it.
    // 5,000 packed bytes start at 65,536 and go on to 131,072, while 100,000 start at 400,000.
    size_t capacity = std::min(limit, std::max<size_t>(size * 4, 64 * 1024));
    for (;;) {
        uint8_t* out = buffer.atLeast(capacity);
        size_t actual = 0;
        const libdeflate_result r = libdeflate_zlib_decompress(d.get(), data, size, out, capacity, &actual);
        // A failed attempt is charged its whole capacity, because `actual` only counts on success.
        // The total can therefore grow by more than the chunk's final size when several sizes were
        // tried.
        spent += r == LIBDEFLATE_SUCCESS ? actual : capacity;
        if (r == LIBDEFLATE_SUCCESS) return std::vector<uint8_t>(out, out + actual);
        // Only a lack of space is worth a larger buffer. Any other result means the stream itself
        // is bad, so it ends here with `overLimit` untouched and the payload is not remembered as
        // refused.
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
        if (capacity >= limit) {
            overLimit = true;
            return std::nullopt;
        }
        capacity = std::min(limit, capacity * 2);
    }
}

// Where a chunk's payload lies in a region file.
struct ChunkPayload {
    uint64_t offset = 0;
    uint8_t method = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Looks up the chunk's 4-byte entry in the table at the start of the file, then reads the 5-byte
// header (length and method) at the place it names. Files shorter than the 8,192-byte header, zero
// entries and payloads that run past the end of the file all give nothing.
std::optional<ChunkPayload> chunkPayload(const std::vector<uint8_t>& file, int32_t cx, int32_t cz) {
    if (file.size() < 8192) return std::nullopt;
    // Masking with 31 also maps negative coordinates into the 32 x 32 table. Chunk (-1, 2) gives 2
    // * 32 + 31 = 95, so its entry starts at byte 380.
    const size_t entryIndex = static_cast<size_t>((cz & 31) * 32 + (cx & 31));
    const uint32_t entry = be32(file.data() + entryIndex * 4);
    if (entry == 0) return std::nullopt;
    // The upper 24 bits count 4,096-byte sectors from the start of the file, and the low byte, the
    // sector count, is dropped by the shift. An entry of 0x00000201 gives sector 2, byte 8,192.
    const uint64_t offset = uint64_t{entry >> 8} * 4096;
    if (offset + 5 > file.size()) return std::nullopt;
    const uint32_t length = be32(file.data() + offset);
    // The length includes the method byte, hence the `- 1`. Zero must be refused first, or the
    // subtraction would wrap to a huge size. The check on `offset + 5` above keeps the right-hand
    // side from wrapping too.
    if (length == 0 || length - 1 > file.size() - offset - 5) return std::nullopt;
    return ChunkPayload{offset, file[offset + 4], file.data() + offset + 5, length - 1};
}

// The chunk of a payload, unpacking at most `limit` bytes.
std::optional<NbtTag> readPayload(const ChunkPayload& p, size_t limit, uint64_t& spent, bool& overLimit,
                                  UnpackBuffer& buffer) {
    switch (p.method) {
        case 1: {  // gzip: the member's own size claim is checked before anything is unpacked
            auto inflated = gunzip(p.data, p.size, limit);
            if (!inflated) {
                const uint8_t* size = p.data + p.size - 4;  // the member's size, little-endian
                // gunzip reports only failure, so the size in the trailer decides whether the
                // limit was the cause. 18 bytes is the smallest gzip member, a 10-byte header and
                // an 8-byte trailer; anything shorter has no size to read.
                overLimit = p.size >= 18 && (uint32_t{size[0]} | uint32_t{size[1]} << 8 | uint32_t{size[2]} << 16 |
                                             uint32_t{size[3]} << 24) > limit;
                return std::nullopt;
            }
            spent += inflated->size();
            return readNbtFile(*inflated, limit);
        }
        case 2: {
            auto inflated = inflateZlib(p.data, p.size, limit, spent, overLimit, buffer);
            if (!inflated) return std::nullopt;
            return readNbtFile(*inflated, limit);
        }
        case 3:  // nothing to unpack
            // Stored chunks add nothing to `spent` and are held to the fixed chunk limit instead
            // of `limit`. They can still be read once the run's unpacking allowance is used up.
            return readNbtFile(std::vector<uint8_t>(p.data, p.data + p.size), kChunkInflateLimit);
        default:
            std::printf("[compare] a chunk is compressed with method %u (only deflate is read: set "
                        "region-file-compression=deflate)\n",
                        unsigned{p.method});
            return std::nullopt;
    }
}

}  // namespace

const std::vector<uint8_t>& RegionFiles::fileBytes(int32_t rx, int32_t rz) {
    const auto key = std::make_pair(rx, rz);
    auto it = files_.find(key);
    // An empty vector is a valid cached answer: it marks a file that was missing or unreadable,
    // and chunkPayload refuses it for being too short. References handed out stay good as more
    // files are added, since a std::map does not move its elements.
    if (it != files_.end()) return it->second;
    const auto path = folder_ / ("r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca");
    std::error_code ec;
    std::vector<uint8_t> bytes;
    if (std::filesystem::is_regular_file(path, ec)) {
        if (auto read = readFileBytes(path, kRegionFileLimit)) bytes = std::move(*read);
    }
    return files_.emplace(key, std::move(bytes)).first->second;
}

std::optional<NbtTag> RegionFiles::chunk(int32_t cx, int32_t cz) {
    // The arithmetic shift rounds down, so chunks -32 to -1 belong to region -1 and chunks 0 to 31
    // to region 0. Division by 32 would put -1 into region 0.
    const int32_t rx = cx >> 5, rz = cz >> 5;
    const std::optional<ChunkPayload> payload = chunkPayload(fileBytes(rx, rz), cx, cz);
    if (!payload) return std::nullopt;
    // The key holds the payload's offset instead of the chunk's coordinates, so two table entries
    // that share one payload also share its refusal.
    const auto key = std::make_tuple(rx, rz, payload->offset);
    if (refused_.count(key)) return std::nullopt;
    // `inflated_` can pass the run limit, because one chunk may be charged for several attempts.
    // The inner min keeps the subtraction from wrapping. With 1,000 MiB spent, 24 MiB are left and
    // become this chunk's limit in place of 64 MiB.
    const uint64_t left = kRunInflateLimit - std::min(inflated_, kRunInflateLimit);
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(kChunkInflateLimit, left));
    bool overLimit = false;
    std::optional<NbtTag> root = readPayload(*payload, limit, inflated_, overLimit, unpack_);
    if (overLimit) {
        refused_.insert(key);
        // A full chunk limit means that this payload alone is too large, which is reported for
        // each such payload. A smaller one means that the run's allowance cut it short, which is
        // reported once for the whole run.
        if (limit == kChunkInflateLimit) {
            std::printf("[compare] r.%d.%d.mca is damaged: chunk %d, %d unpacks past %zu MiB\n", rx, rz, cx, cz,
                        kChunkInflateLimit >> 20);
        } else if (!runLimitSaid_) {
            runLimitSaid_ = true;
            std::printf("[compare] the chunks unpack past %llu MiB in all: the compressed chunks from %d, %d on are "
                        "left out\n",
                        static_cast<unsigned long long>(kRunInflateLimit >> 20), cx, cz);
        }
    }
    return root;
}

std::optional<NbtTag> readRegionChunkBytes(const std::vector<uint8_t>& file, int32_t cx, int32_t cz) {
    const std::optional<ChunkPayload> payload = chunkPayload(file, cx, cz);
    if (!payload) return std::nullopt;
    // These counters are local and dropped afterwards, so this path has no run-wide allowance and
    // remembers no refusals.
    uint64_t spent = 0;
    bool overLimit = false;
    UnpackBuffer buffer;
    return readPayload(*payload, kChunkInflateLimit, spent, overLimit, buffer);
}

std::optional<NbtTag> readRegionChunk(RegionFiles& files, int32_t cx, int32_t cz) { return files.chunk(cx, cz); }

// Builds the text that parseState reads. A compound with Name "oak_log" and a property axis of "y"
// becomes "oak_log[axis=y]", with properties in their stored order. A property that is not a
// string leaves nothing after its '=', and an entry that is neither string nor compound gives an
// empty text.
std::string paletteEntryText(const NbtTag& entry) {
    if (entry.type == NbtType::String) return entry.stringValue;
    if (entry.type != NbtType::Compound) return {};
    std::string name;
    if (const NbtTag* id = entry.find("id"); id && id->type == NbtType::String) {
        name = id->stringValue;
    } else if (const NbtTag* n = entry.find("Name"); n && n->type == NbtType::String) {
        name = n->stringValue;
    } else {
        // With neither name key present, the first non-empty string in the compound serves as the
        // name.
        for (const auto& e : entry.compoundEntries)
            if (e.value.type == NbtType::String && !e.value.stringValue.empty()) {
                name = e.value.stringValue;
                break;
            }
    }
    const NbtTag* props = entry.find("properties");
    if (!props || props->type != NbtType::Compound) props = entry.find("Properties");
    if (props && props->type == NbtType::Compound && !props->compoundEntries.empty()) {
        name += '[';
        bool first = true;
        for (const auto& e : props->compoundEntries) {
            if (!first) name += ',';
            first = false;
            name += e.name;
            name += '=';
            if (e.value.type == NbtType::String) name += e.value.stringValue;
        }
        name += ']';
    }
    return name;
}

bool decodeChunkSections(const NbtTag& root, const BlockRegistry& registry, DecodedChunk& out) {
    // `out` is reused from chunk to chunk, so everything is reset before the first return. Blocks
    // left over from the last chunk would otherwise show up in sections that this one lacks.
    const Block air = commonBlocks().air;
    for (auto& s : out.sections) s.fill(air);
    out.present.fill(false);
    out.unknown.clear();
    const NbtTag* sections = root.find("sections");
    if (!sections) return false;
    if (sections->type != NbtType::List) return true;
    std::vector<Block> palette;
    for (const NbtTag& section : sections->listItems) {
        if (section.type != NbtType::Compound) continue;
        const NbtTag* yTag = section.find("Y");
        const int64_t y = yTag && yTag->type >= NbtType::Byte && yTag->type <= NbtType::Long ? yTag->intValue : 0;
        // Sections -4 to 19 map to indices 0 to 23, which is y -64 to 319. Others would index
        // outside the arrays. A section without an integer Y counts as 0 and lands at index 4.
        if (y < -4 || y > 19) continue;
        const NbtTag* states = section.find("block_states");
        if (!states || states->type != NbtType::Compound) continue;
        const NbtTag* pal = states->find("palette");
        if (!pal || pal->type != NbtType::List || pal->listItems.empty()) continue;
        palette.clear();
        for (const NbtTag& e : pal->listItems) {
            const std::string text = paletteEntryText(e);
            if (auto state = registry.parseState(text)) {
                palette.push_back(*state);
            } else {
                // Counts palette entries, not blocks: a state found in three sections' palettes
                // adds 3, however many cells use it. Air still takes the slot, because the packed
                // indices refer to palette positions.
                ++out.unknown[text];
                palette.push_back(air);
            }
        }
        const size_t index = static_cast<size_t>(y + 4);
        out.present[index] = true;
        auto& blocks = out.sections[index];
        const NbtTag* data = states->find("data");
        const bool packed = data && data->type == NbtType::LongArray && !data->arrayValues.empty();
        if (palette.size() == 1 || !packed) {
            blocks.fill(palette[0]);
            continue;
        }
        // The index width is the smallest that can number the palette, but no less than 4 bits. 16
        // entries use 4 bits, 17 use 5 and 33 use 6.
        uint32_t bits = 4;
        if (palette.size() > 16) {
            bits = 5;
            while ((size_t{1} << bits) < palette.size()) ++bits;
        }
        // Indices do not cross from one long to the next. At 5 bits a long holds 12 and its top 4
        // bits go unused, so cell 13 is in long 1, shifted by 5. The cast to unsigned below keeps
        // the sign bit from being dragged along by the shift.
        const uint32_t perValue = 64 / bits;
        const uint64_t mask = (uint64_t{1} << bits) - 1;
        const auto& values = data->arrayValues;
        for (uint32_t i = 0; i < 4096; ++i) {
            const size_t v = i / perValue;
            // When the data ends early, the remaining cells keep what they held, which is air from
            // the reset unless an earlier section had the same Y.
            if (v >= values.size()) break;
            const uint64_t field = (static_cast<uint64_t>(values[v]) >> ((i % perValue) * bits)) & mask;
            blocks[i] = field < palette.size() ? palette[field] : air;
        }
    }
    return true;
}

// Compares block names, not states, so two orientations of one block count as the same. All states
// with the air flag share the name "air" and match each other.
void BlockComparison::add(const BlockRegistry& registry, Block game, Block client, int32_t y) {
    ++compared;
    auto nameOf = [&](Block state) -> std::string {
        if (registry.stateInfo(state).flags & BlockStateFlag::Air) return "air";
        return registry.blockOf(state).name;
    };
    std::string g = nameOf(game), c = nameOf(client);
    if (g == c) {
        ++same;
        return;
    }
    auto [it, fresh] = differences.try_emplace({std::move(g), std::move(c)});
    BlockDifference& d = it->second;
    // The first sighting sets both ends of the height range; starting from the default 0 would
    // pull it towards y 0. Sightings at 12 and then 40 give 12..40.
    if (fresh) {
        d.lowY = d.highY = y;
    } else {
        d.lowY = std::min(d.lowY, y);
        d.highY = std::max(d.highY, y);
    }
    ++d.count;
}

void printBlockComparison(const char* title, const BlockComparison& c) {
    std::printf("\n== %s\n", title);
    const double share = c.compared ? static_cast<double>(c.same) * 100.0 / static_cast<double>(c.compared) : 0.0;
    std::printf("   blocks compared: %llu   same block: %llu (%.2f %%)   different: %llu\n",
                static_cast<unsigned long long>(c.compared), static_cast<unsigned long long>(c.same), share,
                static_cast<unsigned long long>(c.compared - c.same));
    // The list points into the map of `c`, which is not changed here, so no names are copied.
    // Equal counts keep the map's order by name pair, because the sort is stable.
    std::vector<std::pair<const std::pair<std::string, std::string>*, const BlockDifference*>> list;
    for (const auto& [key, d] : c.differences) list.emplace_back(&key, &d);
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second->count > b.second->count; });
    std::printf("   the biggest differences (the game's block -> Drovik's block, blocks, heights):\n");
    for (size_t i = 0; i < list.size() && i < 28; ++i)
        std::printf("     %-28s -> %-26s %10llu   y %d..%d\n", list[i].first->first.c_str(), list[i].first->second.c_str(),
                    static_cast<unsigned long long>(list[i].second->count), list[i].second->lowY,
                    list[i].second->highY);
}

namespace {

// Relies on the numeric types lying next to each other in NbtType, from Byte to Double.
bool isNumber(const NbtTag& t) { return t.type >= NbtType::Byte && t.type <= NbtType::Double; }
long long numberValue(const NbtTag& t) {
    if (t.type == NbtType::Float || t.type == NbtType::Double) {
        const double v = t.realValue;
        // Converting a double that does not fit into a long long is undefined, so the range is
        // tested first. The test is written as a negation because NaN fails both comparisons.
        if (!(v > -9.2e18 && v < 9.2e18)) return 0;  // NaN and values past the range of a long
        return static_cast<long long>(v);
    }
    return static_cast<long long>(t.intValue);
}

void printSpawnEntries(const std::filesystem::path& worldFolder) {
    auto bytes = readFileBytes(worldFolder / "level.dat");
    if (!bytes) return;
    auto root = readNbtFile(*bytes);
    if (!root) return;
    const NbtTag* data = root->find("Data");
    if (!data || data->type != NbtType::Compound) return;
    for (const auto& e : data->compoundEntries) {
        // Leaving out the first letter matches both "Spawn" and "spawn" in a name.
        if (e.name.find("pawn") == std::string::npos) continue;
        std::printf("[compare] the game's level.dat %s:", e.name.c_str());
        if (e.value.type == NbtType::Compound) {
            for (const auto& f : e.value.compoundEntries) {
                if (f.value.type == NbtType::IntArray) {
                    std::printf(" %s=[", f.name.c_str());
                    for (int64_t v : f.value.arrayValues) std::printf("%lld ", static_cast<long long>(v));
                    std::printf("]");
                } else if (isNumber(f.value)) {
                    std::printf(" %s=%lld", f.name.c_str(), numberValue(f.value));
                } else if (f.value.type == NbtType::String && !f.value.stringValue.empty()) {
                    std::printf(" %s=%s", f.name.c_str(), f.value.stringValue.c_str());
                }
            }
        } else if (isNumber(e.value)) {
            std::printf(" %lld", numberValue(e.value));
        }
        std::printf("\n");
    }
}

void dumpChunkZero(RegionFiles& files, const std::filesystem::path& worldFolder) {
    if (auto chunk = readRegionChunk(files, 0, 0)) dumpNbt(*chunk, "chunk(0,0)", 0, 5);
    // RegionFiles keeps file bytes but not parsed chunks, so this second read unpacks the payload
    // again, and its bytes count towards the run's allowance.
    if (auto chunk = readRegionChunk(files, 0, 0)) {
        const NbtTag* sections = chunk->find("sections");
        if (sections && sections->type == NbtType::List) {
            for (const NbtTag& s : sections->listItems) {
                const NbtTag* states = s.find("block_states");
                const NbtTag* pal = states ? states->find("palette") : nullptr;
                if (!pal) continue;
                const NbtTag* y = s.find("Y");
                std::printf("[dump] section Y=%d palette:", y ? static_cast<int>(y->intValue) : 0);
                for (const NbtTag& e : pal->listItems) {
                    if (e.type == NbtType::String) {
                        std::printf(" '%s'", e.stringValue.c_str());
                        continue;
                    }
                    std::printf(" {");
                    for (const auto& f : e.compoundEntries)
                        std::printf("%s:%s%s ", f.name.c_str(),
                                    f.value.type == NbtType::String ? f.value.stringValue.c_str() : "<tag>", "");
                    std::printf("}");
                }
                std::printf("\n");
            }
        }
    }
    if (auto bytes = readFileBytes(worldFolder / "level.dat"))
        if (auto root = readNbtFile(*bytes)) dumpNbt(*root, "level.dat", 0, 3);
}

// Decides which blocks count as ground for the surface heights. The search for a column's top
// passes through air, blocks without full collision, and anything with leaves, _log or _wood in
// its name, so a tree does not raise the surface.
bool qualifies(const BlockRegistry& registry, Block state) {
    const uint16_t flags = registry.stateInfo(state).flags;
    if ((flags & BlockStateFlag::Air) || !(flags & BlockStateFlag::FullCollision)) return false;
    const std::string& name = registry.blockOf(state).name;
    return name.find("leaves") == std::string::npos && name.find("_log") == std::string::npos &&
           name.find("_wood") == std::string::npos;
}

}  // namespace

int compareVanillaWorld(const std::filesystem::path& dataFolder, const std::filesystem::path& cacheFolder,
                        const std::filesystem::path& worldFolder) {
    std::string error;
    std::shared_ptr<BlockRegistry> registryPtr = BlockRegistry::loadFromGameData(dataFolder, cacheFolder, error);
    if (!registryPtr) {
        std::printf("[compare] cannot read the block data: %s\n", error.c_str());
        return 1;
    }
    setBlockRegistry(registryPtr);
    const BlockRegistry& registry = *registryPtr;

    const auto info = readLevelInfo(worldFolder);
    if (!info) {
        std::printf("[compare] %s has no readable level.dat\n", worldFolder.string().c_str());
        return 1;
    }
    int64_t seed = info->seed;
    // Zero is taken to mean that level.dat gave no seed, and the separate settings file is
    // searched. If that file cannot be read, the run goes on with seed 0.
    if (seed == 0) {
        if (auto bytes = readFileBytes(worldFolder / "data" / "zuriredev" / "world_gen_settings.dat"))
            if (auto root = readNbtFile(*bytes)) findSeedInNbt(seed, *root, "");
    }
    std::printf("[compare] world %s, seed %lld\n", worldFolder.string().c_str(), static_cast<long long>(seed));

    GeneratorSettings preset;  // starts with the overworld noise settings and biome preset
    // The preset is always that of world type 1; the type stored in the world's own level.dat is
    // not consulted here.
    if (!loadWorldPreset(dataFolder, worldTypeName(1), preset, error)) {
        std::printf("[compare] world preset: %s\n", error.c_str());
        return 1;
    }
    auto generator = OverworldGenerator::create(dataFolder, registry, seed, error, preset);
    if (!generator) {
        std::printf("[compare] generator: %s\n", error.c_str());
        return 1;
    }
    // The terrain adapter gets a raw pointer to the generator and the decorator gets the adapter's
    // address. The three must be declared in this order, so that they are destroyed in reverse and
    // neither pointer outlives its target.
    GeneratorDecorationTerrain terrain(generator.get());
    auto decorator = std::make_unique<Decorator>(*generator->biomes, &registry, seed, &terrain);
    const auto spawn = generator->findSpawn();
    std::printf("[compare] Drovik's spawn: %.1f %.1f %.1f\n", spawn[0], spawn[1], spawn[2]);
    printSpawnEntries(worldFolder);

    std::error_code ec;
    const auto dimensionRegion = worldFolder / "dimensions" / "zuriredev" / "overworld" / "region";
    // A world without the dimensions folder falls back to the region folder directly under the
    // world.
    RegionFiles files(std::filesystem::exists(dimensionRegion, ec) ? dimensionRegion : worldFolder / "region");

    if (std::getenv("DROVIK_DUMP_NBT")) dumpChunkZero(files, worldFolder);
    const bool dumpTops = std::getenv("DROVIK_DUMP_TOPS") != nullptr;

    auto decoded = std::make_unique<DecodedChunk>();
    BlockComparison alone, decorated;
    uint64_t columns = 0, sameHeight = 0, within1 = 0, within3 = 0;
    std::map<int, uint64_t> histogram;
    std::map<std::string, int> unknown;
    int compared = 0, missing = 0;
    for (int32_t cz = -8; cz < 8; ++cz) {
        for (int32_t cx = -8; cx < 8; ++cx) {
            auto root = readRegionChunk(files, cx, cz);
            // `missing` counts absent and unreadable chunks as well as those whose root has no
            // "sections".
            if (!root || !decodeChunkSections(*root, registry, *decoded)) {
                ++missing;
                continue;
            }
            // The extras are filled by generateChunk and then feed decorationColumns, so they must
            // come from this same chunk. Below, `a` is read as the result before decoration and
            // `b` as the one after it.
            ChunkExtras extras{};
            std::shared_ptr<Chunk> a = generator->generateChunk(cx, cz, &extras);
            Chunk b;
            b.sections = a->sections;
            b.biomes = a->biomes;
            b.light = a->light;
            decorator->decorate(b, cx, cz, decorationColumns(extras));
            ++compared;
            for (const auto& [text, count] : decoded->unknown) unknown[text] += count;

            std::array<int32_t, 256> gameTop{}, clientTop{};
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    // -65 lies one below the lowest block and means "not found yet". It stays as
                    // the height when nothing in the column qualifies, so two such columns count
                    // as equally high.
                    int32_t g = -65, c = -65;
                    for (int32_t y = 319; y >= -64 && (g == -65 || c == -65); --y) {
                        // Turns a height into a section index and a row within it. For y 70, (70 +
                        // 64) >> 4 is 8 and 70 & 15 is 6; for y -1 they are 3 and 15.
                        const size_t s = static_cast<size_t>((y + 64) >> 4);
                        if (g == -65 && decoded->present[s] &&
                            qualifies(registry, decoded->sections[s][static_cast<size_t>(sectionCellIndex(x, y & 15, z))]))
                            g = y;
                        if (c == -65 && qualifies(registry, a->getBlock(x, y, z))) c = y;
                    }
                    gameTop[static_cast<size_t>(z * 16 + x)] = g;
                    clientTop[static_cast<size_t>(z * 16 + x)] = c;
                }
            }
            if (dumpTops && cx == 0 && cz == 0) {
                std::printf("[compare] chunk 0,0 natural surface: Drovik top / game's top per column (rows z, columns x)\n");
                for (int z = 0; z < 16; ++z) {
                    for (int x = 0; x < 16; ++x)
                        std::printf(" %3d/%-3d", clientTop[static_cast<size_t>(z * 16 + x)],
                                    gameTop[static_cast<size_t>(z * 16 + x)]);
                    std::printf("\n");
                }
            }
            for (size_t i = 0; i < 256; ++i) {
                const int32_t d = std::abs(gameTop[i] - clientTop[i]);
                ++columns;
                if (d == 0) ++sameHeight;
                if (d <= 1) ++within1;
                if (d <= 3) ++within3;
                // Differences of 20 or more share the last bucket, which is printed as "20+".
                ++histogram[std::min(d, 20)];
            }
            for (size_t s = 0; s < 24; ++s) {
                // Sections that the saved chunk lacks are left out of both tallies instead of
                // being compared as air.
                if (!decoded->present[s]) continue;
                for (int i = 0; i < 4096; ++i) {
                    // Undoes the cell order of x first, then z, then y. Cell 1234 of section 8 is
                    // x 2, z 13 and row 4, which gives y = 4 + 128 - 64 = 68.
                    const int x = i & 15, z = (i >> 4) & 15;
                    const int32_t y = (i >> 8) + 16 * static_cast<int32_t>(s) - 64;
                    const Block game = decoded->sections[s][static_cast<size_t>(i)];
                    alone.add(registry, game, a->getBlock(x, y, z), y);
                    decorated.add(registry, game, b.getBlock(x, y, z), y);
                }
            }
        }
    }

    std::printf("[compare] %d chunks compared (%d of the 16 x 16 around the origin were not in the region files)\n",
                compared, missing);
    if (!unknown.empty()) {
        std::printf("[compare] block states of the game that Drovik's registry could not read (%zu kinds), counted as "
                    "air:\n",
                    unknown.size());
        int shown = 0;
        for (const auto& [text, count] : unknown) {
            if (shown++ == 12) break;
            std::printf("     %s  (x%d)\n", text.c_str(), count);
        }
    }
    printBlockComparison("Drovik's generator alone (terrain, aquifers, surface, ore veins) against the game's finished chunks",
                         alone);
    printBlockComparison("Drovik's generator plus its own decoration against the game's finished chunks", decorated);
    // With no chunk compared, the sums below are all 0, and dividing by 1 prints 0 % instead of
    // NaN.
    const double denominator = columns ? static_cast<double>(columns) : 1.0;
    std::printf("\n== The natural surface (highest solid block that is not a tree or a plant), %llu columns\n",
                static_cast<unsigned long long>(columns));
    std::printf("   same height: %llu (%.2f %%)   within 1: %.2f %%   within 3: %.2f %%\n",
                static_cast<unsigned long long>(sameHeight), static_cast<double>(sameHeight) * 100.0 / denominator,
                static_cast<double>(within1) * 100.0 / denominator, static_cast<double>(within3) * 100.0 / denominator);
    std::printf("   by how many blocks they differ:");
    for (const auto& [d, count] : histogram)
        std::printf("  %d%s:%llu", d, d == 20 ? "+" : "", static_cast<unsigned long long>(count));
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace drovik::worldgen
