#pragma once
// Per-state outline shapes: the boxes the block ray cast tests and the lines drawn around the
// targeted block. Loaded from gameplay-facts.json (kept in outlines.cache), or derived from the
// registry: every state a full cube except air and liquids, which have none.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"

namespace drovik {

struct OutlineBox {
    double minX, minY, minZ, maxX, maxY, maxZ;
};
struct OutlineEdge {
    float x1, y1, z1, x2, y2, z2;
};
struct OutlineShape {
    std::vector<OutlineBox> boxes;
    std::vector<OutlineEdge> edges;
};

struct BlockOutlines {
    std::vector<OutlineShape> shapes;  // shape 0 is the empty shape; at most 65535 shapes
    std::vector<uint16_t> stateShape;  // per state, an index into shapes
    bool loaded = false;

    const OutlineShape& shape(Block state) const;

    static std::shared_ptr<BlockOutlines> fromRegistry(const BlockRegistry& registry);
    static std::shared_ptr<BlockOutlines> loadFromGameData(const std::filesystem::path& dataFolder,
                                                           const std::filesystem::path& cacheFolder,
                                                           const BlockRegistry& registry, std::string& error);
    // A copy for a larger state count: new states get the full cube (appended when the table has none).
    static std::shared_ptr<BlockOutlines> extendedCopy(const BlockOutlines& table, size_t stateCount);
};

// The key of outlines.cache: gameplay-facts.json's size and time, the registry's state and block counts.
struct OutlineCacheKey {
    uint64_t size = 0;
    int64_t time = 0;
    uint32_t states = 0;
    uint32_t blocks = 0;
};
// Reads the bytes of an outlines.cache; empty unless the key matches and every index is sound.
std::shared_ptr<BlockOutlines> readOutlinesCache(const uint8_t* data, size_t size, const OutlineCacheKey& key);

// Twelve edges per box, in box order.
std::vector<OutlineEdge> boxEdges(const std::vector<OutlineBox>& boxes);

// The published table, derived from the registry until one is published. A reader on a thread
// other than the one that republishes the registry holds sharedBlockOutlines() while it reads;
// the reference stays valid only until the table is derived again.
std::shared_ptr<const BlockOutlines> sharedBlockOutlines();
const BlockOutlines& blockOutlines();
void setBlockOutlines(std::shared_ptr<BlockOutlines> table);
bool blockOutlinesLoaded();

}  // namespace drovik
