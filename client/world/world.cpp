#include "client/world/world.h"

namespace drovik {

uint64_t Chunk::memoryBytes() const {
    uint64_t total = 416;
    for (const SectionPtr& s : sections)
        if (s && s->mode != SectionData::Single) total += s->memoryBytes();
    return total;
}

bool World::setBlock(int x, int y, int z, Block state) {
    if (!validWorldY(y)) return false;
    Chunk* c = findChunk(ChunkPos::ofBlock(x, z));
    if (!c) return false;
    SectionPtr& slot = c->sections[sectionIndexOf(y)];
    SectionPtr next = sectionWithBlock(slot, x & 15, y & 15, z & 15, state);
    slot = std::move(next);
    return true;
}

uint64_t World::memoryBytes() const {
    uint64_t total = 0;
    for (const auto& [pos, chunk] : chunks)
        if (chunk) total += chunk->memoryBytes();
    return total;
}

}  // namespace drovik
