#pragma once
// The chunk and light payloads of play packets: the 24 sections of a column (paletted block
// states and biomes, in the form without or with a length before each data array) into a new
// shared Chunk, and light masks with their 2048-byte arrays into a ChunkLightPatch.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/net/reader.h"
#include "client/world/chunk_light.h"
#include "client/world/world.h"

namespace drovik::net {

// A light mask: bit 0 the section below the world, bits 1 to 24 sections 0 to 23, bit 25 the
// section above.
inline constexpr int kLightMaskBits = 26;

// The chunk data of a chunk packet from its heightmaps on (the reader stands after the chunk's
// coordinates): heightmaps skipped, then the sections. Block states at or above `stateCount`
// read as air; biome ids go through `biomeMap` (the low byte of the entry; 0 past its end). On
// failure the result is empty and `error` says why; the reader then stands where it failed.
std::shared_ptr<Chunk> decodeChunkData(Reader& reader, uint32_t stateCount, const std::vector<int16_t>& biomeMap,
                                       std::string& error);
// The 24 sections into `chunk` (its slots are assumed empty).
bool readChunkSections(Reader& sections, uint32_t stateCount, bool prefixed, const std::vector<int16_t>& biomeMap,
                       Chunk& chunk);
// One paletted container of `entries` values. Values at or above `valueLimit` (palette entries
// and direct values) become 0.
bool readPalettedContainer(Reader& reader, int entries, int indirectLimit, int directBits, bool prefixed,
                           std::vector<uint16_t>& out, uint32_t valueLimit = UINT32_MAX);
// The same into a caller's array of `entries` values.
bool readPalettedContainer(Reader& reader, int entries, int indirectLimit, int directBits, bool prefixed,
                           uint16_t* out, uint32_t valueLimit = UINT32_MAX);
// The smallest b of at least 1 with 2^b not below the count.
int directBlockBits(uint32_t stateCount);

bool readLightMask(Reader& reader, uint32_t& mask);
bool readLightData(Reader& reader, ChunkLightPatch& out);
bool readLightArrays(Reader& reader, uint32_t mask, uint32_t emptyMask,
                     std::array<std::shared_ptr<const NibbleArray>, kSectionsPerChunk>& slots,
                     std::array<uint8_t, kSectionsPerChunk>& flags);

}  // namespace drovik::net
