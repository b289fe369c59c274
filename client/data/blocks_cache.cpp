/*
 * Saves a block registry as one binary image and restores it while four data files keep the same
 * sizes and times. The image holds the magic, the key, the two counts, the block entries and then
 * the raw state array; reader and writer must walk these fields in the same order and widths.
 * Reading gives up with a null pointer at the first mismatch, and a registry is returned only
 * after its contents have passed the checks.
 */
#include "client/data/blocks_cache.h"

#include "client/data/data_cache.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {
// States are stored as raw memory, so a change to the layout of BlockStateInfo or of a block entry
// needs a different magic; otherwise an old file could be read with the wrong layout.
constexpr char kMagic[4] = {'D', 'B', 'R', '4'};
constexpr uint32_t kMaxBlocks = 99999;
constexpr uint32_t kMaxStates = 65536;
// The smallest block entry: three empty strings, two floats, three u16 and a property count.
constexpr uint64_t kMinBlockEntry = 3 * 2 + 2 * 4 + 3 * 2 + 1;
// A cache larger than this cannot be a registry of at most 65536 states and 99999 blocks of sane size.
constexpr uint64_t kMaxCacheBytes = uint64_t{512} << 20;
}  // namespace

// The key is usable only when valid is true. If the third file has no stamp, the first two slots
// are already filled but valid stays false. The order of the names fixes which slot belongs to
// which file.
BlockDataKey blockDataKey(const fs::path& dataFolder) {
    BlockDataKey key;
    const char* files[4] = {"registries.json", "model-states.json", "gameplay-facts.json", "facts.json"};
    for (int i = 0; i < 4; ++i) {
        auto stamp = datacache::fileStamp(dataFolder / files[i]);
        if (!stamp) return key;
        key.sizes[i] = stamp->size;
        key.times[i] = stamp->time;
    }
    key.valid = true;
    return key;
}

std::shared_ptr<BlockRegistry> readBlocksCache(const fs::path& cacheFile, const BlockDataKey& key) {
    auto bytes = datacache::readWholeFile(cacheFile, kMaxCacheBytes);
    if (!bytes) return nullptr;
    return readBlocksCacheBytes(bytes->data(), bytes->size(), key);
}

std::shared_ptr<BlockRegistry> readBlocksCacheBytes(const uint8_t* data, size_t size, const BlockDataKey& key) {
    datacache::Reader in(data, size);
    char magic[4];
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return nullptr;
    for (uint64_t size : key.sizes)
        if (in.get<uint64_t>() != size || !in.ok()) return nullptr;
    // Times are compared for equality, not order, so a data file replaced by an older one also
    // makes the cache stale.
    for (int64_t time : key.times)
        if (in.get<int64_t>() != time || !in.ok()) return nullptr;
    const uint32_t blockCount = in.get<uint32_t>();
    const uint32_t stateCount = in.get<uint32_t>();
    if (!in.ok() || blockCount > kMaxBlocks || stateCount > kMaxStates) return nullptr;
    // At 21 bytes for the smallest entry, a claim of 1000 blocks needs at least 21000 bytes still
    // unread.
    if (!in.has(blockCount, kMinBlockEntry)) return nullptr;

    auto registry = std::make_shared<BlockRegistry>();
    // Entries are added as they are read: the counts are only claims of the file.
    for (uint32_t i = 0; i < blockCount; ++i) {
        BlockType b;
        b.name = in.string();
        b.itemName = in.string();
        b.soundType = in.string();
        b.soundVolume = in.get<float>();
        b.soundPitch = in.get<float>();
        b.firstState = in.get<uint16_t>();
        b.stateCount = in.get<uint16_t>();
        b.defaultState = in.get<uint16_t>();
        const uint8_t propertyCount = in.get<uint8_t>();
        // A property takes at least three bytes, two for the length of an empty name and one for
        // its value count; a value takes at least two.
        if (!in.has(propertyCount, 3)) return nullptr;
        for (uint8_t k = 0; k < propertyCount && in.ok(); ++k) {
            BlockProperty p;
            p.name = in.string();
            const uint8_t valueCount = in.get<uint8_t>();
            if (!in.has(valueCount, 2)) return nullptr;
            for (uint8_t v = 0; v < valueCount && in.ok(); ++v) p.values.push_back(in.string());
            b.properties.push_back(std::move(p));
        }
        if (!in.ok()) return nullptr;
        registry->blocks.push_back(std::move(b));
    }
    if (!in.has(stateCount, sizeof(BlockStateInfo))) return nullptr;
    registry->states.resize(stateCount);
    if (!in.bytes(registry->states.data(), sizeof(BlockStateInfo) * stateCount)) return nullptr;
    // A key that matches does not make the contents sound: every range and index is checked
    // before any query may rely on it.
    if (!registry->checkStructure().empty()) return nullptr;
    // Light levels and push reactions index fixed ranges in the world code.
    for (const BlockStateInfo& s : registry->states)
        if (s.emission > 15 || s.dampening > 15 || s.pushReaction > 4) return nullptr;
    // The file holds no name index, so it is derived from the blocks just read.
    registry->rebuildNameIndex();
    registry->fromGameData = true;
    return registry;
}

void writeBlocksCache(const fs::path& cacheFolder, const BlockDataKey& key, const BlockRegistry& registry) {
    datacache::Writer out;
    out.bytes(kMagic, 4);
    for (uint64_t size : key.sizes) out.put<uint64_t>(size);
    for (int64_t time : key.times) out.put<int64_t>(time);
    out.put<uint32_t>(static_cast<uint32_t>(registry.blocks.size()));
    out.put<uint32_t>(static_cast<uint32_t>(registry.states.size()));
    for (const BlockType& b : registry.blocks) {
        // Giving up here leaves an earlier cache file as it was, because replaceFile is reached
        // only with the whole image built in memory.
        if (!out.string(b.name) || !out.string(b.itemName) || !out.string(b.soundType)) return;
        out.put<float>(b.soundVolume);
        out.put<float>(b.soundPitch);
        out.put<uint16_t>(b.firstState);
        out.put<uint16_t>(b.stateCount);
        out.put<uint16_t>(b.defaultState);
        // The count is stored in one byte: 256 properties would be written as 0 and the reader
        // would take their bytes for the next block.
        if (b.properties.size() > 255) return;
        out.put<uint8_t>(static_cast<uint8_t>(b.properties.size()));
        for (const BlockProperty& p : b.properties) {
            if (!out.string(p.name) || p.values.size() > 255) return;
            out.put<uint8_t>(static_cast<uint8_t>(p.values.size()));
            for (const std::string& v : p.values)
                if (!out.string(v)) return;
        }
    }
    out.bytes(registry.states.data(), registry.states.size() * sizeof(BlockStateInfo));
    datacache::replaceFile(cacheFolder, "blocks.cache", out.out);
}

}  // namespace drovik
