#pragma once
// The world comparison tool: reads a world the game saved (its region files and chunk NBT),
// regenerates the 16 x 16 chunks around the origin with our own generator and decorator, and
// prints how far the two agree, block by block and by the height of the natural surface.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/app/core/nbt.h"
#include "client/data/block_registry.h"

namespace drovik::worldgen {

// Region files are read whole, once, and kept; larger files than this are treated as unreadable.
inline constexpr size_t kRegionFileLimit = size_t{256} << 20;
// The most a chunk's compressed payload may unpack to.
inline constexpr size_t kChunkInflateLimit = size_t{64} << 20;
// The most the chunks of one run may unpack to in all (the 256 chunks of a comparison unpack to
// a few dozen MB).
inline constexpr uint64_t kRunInflateLimit = uint64_t{1} << 30;

// A buffer that zlib payloads are unpacked into, kept from chunk to chunk: it grows to the
// largest buffer tried (at most kChunkInflateLimit) and is never cleared, so the pages of a
// run's attempts are fresh only once.
struct UnpackBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // At least `n` bytes; the content is left as it was.
    uint8_t* atLeast(size_t n) {
        if (size < n) {
            bytes.reset();
            bytes = std::make_unique_for_overwrite<uint8_t[]>(n);
            size = n;
        }
        return bytes.get();
    }
};

class RegionFiles {
public:
    explicit RegionFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The bytes of "r.<rx>.<rz>.mca"; empty when it cannot be read (and not tried again).
    const std::vector<uint8_t>& fileBytes(int32_t rx, int32_t rz);

    // Chunk (cx, cz), as readRegionChunkBytes reads it, within what is left of the run's
    // unpacking limit. A payload that unpacks past its limit is said to be damaged, once, and
    // every other entry pointing at it is refused without unpacking it again.
    std::optional<NbtTag> chunk(int32_t cx, int32_t cz);
    // The bytes unpacked so far, failed attempts included.
    uint64_t inflatedBytes() const { return inflated_; }

private:
    std::filesystem::path folder_;
    std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> files_;
    std::set<std::tuple<int32_t, int32_t, uint64_t>> refused_;  // region x, z and payload offset
    uint64_t inflated_ = 0;
    bool runLimitSaid_ = false;
    UnpackBuffer unpack_;
};

// Chunk (cx, cz) out of a region file's bytes: empty when absent or unreadable. A compression
// method other than gzip (1), zlib (2) or none (3) prints a line saying so.
std::optional<NbtTag> readRegionChunkBytes(const std::vector<uint8_t>& file, int32_t cx, int32_t cz);
std::optional<NbtTag> readRegionChunk(RegionFiles& files, int32_t cx, int32_t cz);

struct DecodedChunk {
    std::array<std::array<Block, 4096>, 24> sections{};
    std::array<bool, 24> present{};
    std::unordered_map<std::string, int> unknown;
};

// The state text of a palette entry (a string, or a compound with a name and properties).
std::string paletteEntryText(const NbtTag& entry);
// False when the root has no "sections".
bool decodeChunkSections(const NbtTag& root, const BlockRegistry& registry, DecodedChunk& out);

struct BlockDifference {
    uint64_t count = 0;
    int32_t lowY = 0, highY = 0;
};

struct BlockComparison {
    uint64_t compared = 0;
    uint64_t same = 0;
    std::map<std::pair<std::string, std::string>, BlockDifference> differences;
    void add(const BlockRegistry& registry, Block game, Block client, int32_t y);
};

void printBlockComparison(const char* title, const BlockComparison& c);

// The run mode: 0 after a finished report, 1 when it cannot start.
int compareVanillaWorld(const std::filesystem::path& dataFolder, const std::filesystem::path& cacheFolder,
                        const std::filesystem::path& worldFolder);

}  // namespace drovik::worldgen
