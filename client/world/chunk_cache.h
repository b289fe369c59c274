#pragma once
// The in-memory cache of unloaded chunks: live chunk objects first, then (after a background
// compress job) compact compressed byte strings, bounded by a byte budget.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "client/world/world.h"

namespace drovik {

class ChunkCache {
public:
    static constexpr uint64_t kDefaultBudget = 134217728;  // 128 MiB
    static constexpr uint8_t kCompressedMagic = 0xD5;
    static constexpr uint8_t kRawVersion = 1;

    void put(ChunkPos pos, std::shared_ptr<Chunk> chunk);
    void compress(ChunkPos pos);
    std::shared_ptr<Chunk> take(ChunkPos pos);
    void trim(ChunkPos centre);
    void clear();
    size_t count() const;
    uint64_t byteTotal() const;
    bool contains(ChunkPos pos) const;
    void setBudget(uint64_t budget);

    // The raw form (version 1), sections and biomes; the light is not kept.
    static std::vector<uint8_t> encodeRaw(const Chunk& chunk);
    // 0xD5, the raw length (4 bytes, little-endian), the raw form as a zlib stream; the raw form
    // itself when compression fails.
    static std::vector<uint8_t> encode(const Chunk& chunk);
    // Either form; an empty pointer for anything that does not decode to a well-formed chunk.
    static std::shared_ptr<Chunk> decode(const std::vector<uint8_t>& bytes);
    static std::shared_ptr<Chunk> decode(const uint8_t* bytes, size_t size);

private:
    struct Entry {
        std::shared_ptr<Chunk> live;
        std::vector<uint8_t> bytes;
    };
    mutable std::mutex mutex_;
    std::unordered_map<ChunkPos, Entry, ChunkPosHash> entries_;
    uint64_t byteTotal_ = 0;
    uint64_t budget_ = kDefaultBudget;
};

}  // namespace drovik
