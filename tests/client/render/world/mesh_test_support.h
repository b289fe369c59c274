#pragma once
// Helpers of the mesh buffer tests: mesh results of recognisable bytes, the bookkeeping a mesh
// job's request would have left, the buffer's invariant and its contents read back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/world/world_renderer.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik::meshtest {

// n vertices (a multiple of 4) of bytes drawn from `seed`, split over the three layers, the first
// two over a few facing groups.
inline MeshResult result(WorldRenderer::SectionKey key, uint32_t n, uint32_t seed) {
    MeshResult r;
    r.key = key;
    r.vertices.resize(n);
    uint32_t state = seed * 2654435761u + 12345u;
    auto* bytes = reinterpret_cast<uint8_t*>(r.vertices.data());
    for (size_t i = 0; i < size_t(n) * sizeof(SectionVertex); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = uint8_t(state >> 24);
    }
    uint32_t quads = n / 4;
    r.layerCounts = {quads / 2 * 4, quads / 4 * 4, 0};
    r.layerCounts[2] = n - r.layerCounts[0] - r.layerCounts[1];
    r.groupCounts[0][0] = r.layerCounts[0];
    r.groupCounts[1][6] = r.layerCounts[1];
    r.far = uint8_t(seed & 1);
    r.leavesDependent = uint8_t((seed >> 1) & 1);
    r.faceConnectivity = 0x1000u + seed;
    return r;
}

inline std::vector<uint8_t> bytesOf(const MeshResult& r) {
    std::vector<uint8_t> out(r.vertices.size() * sizeof(SectionVertex));
    if (!out.empty()) std::memcpy(out.data(), r.vertices.data(), out.size());
    return out;
}

// What requesting a mesh job leaves: the chunk loaded, the section known and pending.
inline void request(WorldRenderer& renderer, WorldRenderer::SectionKey key) {
    ChunkPos pos{key.x, key.z};
    if (renderer.world.findChunk(pos) == nullptr) renderer.world.chunks[pos] = std::make_shared<Chunk>();
    renderer.knownSections.insert(key);
    renderer.pendingMeshes.insert(key);
}

// The vertices a record's layer counts cover, read back from the mesh buffer.
inline std::vector<uint8_t> contents(const WorldRenderer& renderer, const SectionMesh& mesh) {
    return gltest::readBuffer(renderer.meshBuffer, size_t(mesh.firstVertex) * sizeof(SectionVertex),
                              size_t(mesh.vertexCount()) * sizeof(SectionVertex));
}

// Capacities + holes = top <= capacity; bytes and quads equal the live counts; every record's
// allocation lies below the top, holds its counts and overlaps no other.
inline ::testing::AssertionResult bookkeepingHolds(const WorldRenderer& r) {
    uint64_t capacities = 0, bytes = 0, quads = 0;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const auto& [key, mesh] : r.meshes) {
        capacities += mesh.capacity;
        bytes += uint64_t(mesh.vertexCount()) * 20;
        quads += mesh.vertexCount() / 4;
        if (mesh.vertexCount() > mesh.capacity)
            return ::testing::AssertionFailure() << "counts above the capacity at " << mesh.firstVertex;
        if (mesh.capacity > 0) ranges.emplace_back(mesh.firstVertex, uint64_t(mesh.firstVertex) + mesh.capacity);
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].second > r.meshTop) return ::testing::AssertionFailure() << "allocation past the top";
        if (i > 0 && ranges[i].first < ranges[i - 1].second) return ::testing::AssertionFailure() << "allocations overlap";
    }
    std::ostringstream books;
    books << "capacities " << capacities << " holes " << r.meshHoles << " top " << r.meshTop << " capacity "
          << r.meshCapacity << " bytes " << r.meshBytes << "/" << bytes << " quads " << r.meshQuads << "/" << quads;
    if (capacities + r.meshHoles != r.meshTop || r.meshTop > r.meshCapacity || r.meshBytes != bytes || r.meshQuads != quads)
        return ::testing::AssertionFailure() << books.str();
    return ::testing::AssertionSuccess();
}

}  // namespace drovik::meshtest
