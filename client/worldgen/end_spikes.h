#pragma once
// The ten obsidian spikes of the end: their layout from the world seed, and the blocks they put
// into the chunks they touch (the body, the bedrock and fire on top, the iron-bar cages).
#include <array>
#include <cstdint>

#include "client/data/block_registry.h"

namespace drovik {
struct Chunk;
}

namespace drovik::worldgen {

struct EndSpike {
    int32_t x = 0;  // block coordinates of the centre column
    int32_t z = 0;
    int32_t radius = 0;
    int32_t height = 0;  // y of the top obsidian layer
    bool caged = false;
};

using EndSpikes = std::array<EndSpike, 10>;

// The ten spikes of a world seed (a pure function).
void endSpikes(EndSpikes& out, int64_t seed);

// The states the spikes are built of; a state of 0 writes nothing.
struct EndSpikeStates {
    Block obsidian = 0;
    Block bedrock = 0;
    Block fire = 0;
    Block ironBars = 0;
};

// True when some spike's box (its radius plus 3 around the centre) overlaps the chunk's columns.
bool endSpikesTouch(const EndSpikes& spikes, int32_t cx, int32_t cz);

// Builds the spikes' share of chunk (cx, cz) in place. A chunk no spike box touches is left as it
// was; otherwise only the sections (bottom y 0 ... 176) that received a write are packed again.
void placeEndSpikes(Chunk& chunk, int32_t cx, int32_t cz, const EndSpikes& spikes, const EndSpikeStates& states);

}  // namespace drovik::worldgen
