// The section mesh buffer of the world renderer: allocation, reuse, growth, compaction, shrinking,
// the upload of finished meshes and the section vertex format.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

#include "client/app/core/log.h"
#include "client/render/lod/lod_renderer.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

namespace {

uint64_t roundUpToStep(uint64_t vertices) {
    return (vertices + kMeshCapacityStep - 1) / kMeshCapacityStep * kMeshCapacityStep;
}

const void* byteOffset(size_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

uint64_t grownMeshCapacity(uint64_t top, uint64_t capacity, uint64_t needed) {
    return roundUpToStep(std::max(top + needed, capacity + capacity / 4));
}

uint64_t meshShrinkTarget(uint64_t capacity, uint64_t top, uint64_t holes) {
    if (capacity <= kInitialMeshCapacity || top < holes) return 0;
    uint64_t used = top - holes;
    if (capacity < 2 * used) return 0;
    uint64_t target = std::max(roundUpToStep(used + used / 4), kInitialMeshCapacity);
    return target < capacity ? target : 0;
}

bool keepsMeshAllocation(uint32_t capacity, uint32_t count) {
    if (capacity < count) return false;
    return !(capacity > kMeshKeepCapacity && uint64_t(count) + count / 2 < capacity);
}

size_t sectionSlot(int x, int z, int section) {
    // The AND works on the two's-complement value, so negative coordinates wrap onto the torus.
    size_t column = size_t(uint32_t(z) & 127u) * kSlotColumns + size_t(uint32_t(x) & 127u);
    return column * kSlotSections + size_t(section);
}

void bindSectionVertexFormat(GLuint vertexArray, GLuint vertexBuffer, GLuint indexBuffer, GLuint instanceBuffer) {
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    const GLsizei stride = GLsizei(kSectionVertexBytes);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, stride, byteOffset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_SHORT, GL_FALSE, stride, byteOffset(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, byteOffset(12));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, byteOffset(16));
    if (instanceBuffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, 12, byteOffset(0));
        glVertexAttribDivisor(4, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool directUploadRequested() {
    static const bool requested = std::getenv("DROVIK_DIRECT_UPLOAD") != nullptr;
    return requested;
}

// ---- Construction ----

WorldRenderer::WorldRenderer(NoObjects)
    : slotMeshes(kSlotCount, nullptr), slotConnectivity(kSlotCount, kUnmeshedConnectivity), slotVisits(kSlotCount, 0) {
    directUpload = directUploadRequested();
}

WorldRenderer::WorldRenderer() : WorldRenderer(NoObjects{}) {
    createMeshStorage();
    createMultiDrawArrays();
}

void WorldRenderer::createMeshStorage() {
    std::vector<uint32_t> indices(size_t(kQuadIndexQuads) * 6);
    for (uint32_t q = 0; q < kQuadIndexQuads; ++q) {
        uint32_t* out = &indices[size_t(q) * 6];
        out[0] = 4 * q;
        out[1] = 4 * q + 1;
        out[2] = 4 * q + 2;
        out[3] = 4 * q;
        out[4] = 4 * q + 2;
        out[5] = 4 * q + 3;
    }
    glGenBuffers(1, &quadIndexBuffer);
    // Filled through the copy target: binding the element target would change whatever vertex
    // array is bound.
    glBindBuffer(GL_COPY_WRITE_BUFFER, quadIndexBuffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);

    meshBuffer = makeMeshBuffer(meshCapacity);
    glGenVertexArrays(1, &sectionVao);
    bindSectionVertexFormat(sectionVao, meshBuffer, quadIndexBuffer);
}

void WorldRenderer::createMultiDrawArrays() {
    multiDraw = multiDrawIndirectAvailable();
    if (!multiDraw) return;
    glGenVertexArrays(1, &instancedVao);
    glGenBuffers(1, &instanceBuffer);
    bindSectionVertexFormat(instancedVao, meshBuffer, quadIndexBuffer, instanceBuffer);
}

// The destructor is with the world pass's construction (world_frame.cpp): it gives the pass's
// objects and this storage back in one order.

int WorldRenderer::versionOf(ChunkPos pos) const {
    auto it = chunkVersions.find(pos);
    return it == chunkVersions.end() ? 0 : it->second;
}

// ---- Applying a finished mesh ----

void WorldRenderer::applyMeshResult(MeshResult result) {
    const SectionKey key = result.key;
    // A result is stale when its chunk left, the section was forgotten, a newer request for it is
    // out, or a block of the chunk changed since the request; the old mesh stays.
    const ChunkPos pos{key.x, key.z};
    if (world.findChunk(pos) == nullptr) return;
    if (knownSections.count(key) == 0) return;
    if (auto stamp = meshStamps.find(key); stamp != meshStamps.end() && stamp->second != result.stamp) return;
    if (result.chunkVersion != versionOf(pos)) {
        // The edit re-meshed only the sections it touched, each with a newer stamp. This one is
        // still waiting for its mesh: asked for again, or it would stay unmeshed for good.
        requestSectionMesh(key, float(distance2(key.x, key.z)));
        return;
    }

    pendingMeshes.erase(key);

    if (result.vertices.empty()) {
        if (auto it = meshes.find(key); it != meshes.end()) {
            freeMesh(it->second);
            meshes.erase(it);
        }
        setSlot(key, nullptr, result.faceConnectivity);
        return;
    }

    SectionMesh& mesh = meshes[key];
    setSlot(key, &mesh, result.faceConnectivity);

    uint32_t old = mesh.vertexCount();
    meshBytes -= uint64_t(old) * kSectionVertexBytes;
    meshQuads -= old / 4;

    const uint32_t n = uint32_t(result.vertices.size());
    if (!keepsMeshAllocation(mesh.capacity, n)) {
        // The old allocation becomes a hole before the new one is made, so that a compaction on
        // the way no longer carries it.
        meshHoles += mesh.capacity;
        mesh.capacity = 0;
        mesh.firstVertex = 0;
        uint32_t first = allocateVertices(n);
        mesh.firstVertex = first;
        mesh.capacity = n;
    }

    uploadVertices(mesh.firstVertex, result.vertices.data(), size_t(n) * kSectionVertexBytes);

    mesh.layerCounts = result.layerCounts;
    mesh.groupCounts = result.groupCounts;
    mesh.far = result.far;
    mesh.leavesDependent = result.leavesDependent;
    meshBytes += uint64_t(n) * kSectionVertexBytes;
    meshQuads += n / 4;
}

void WorldRenderer::uploadVertices(uint32_t firstVertex, const void* data, size_t bytes) {
    const GLintptr offset = GLintptr(uint64_t(firstVertex) * kSectionVertexBytes);
    if (directUpload) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, offset, GLsizeiptr(bytes), data);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        return;
    }
    if (stagingBuffer == 0) glGenBuffers(1, &stagingBuffer);
    // A fresh store for every upload: the driver need not wait for a copy still reading the last.
    glBindBuffer(GL_COPY_READ_BUFFER, stagingBuffer);
    glBufferData(GL_COPY_READ_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, offset, GLsizeiptr(bytes));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// ---- Allocation ----

uint32_t WorldRenderer::allocateVertices(uint32_t count) {
    if (meshTop + count > meshCapacity) {
        if (meshHoles * 3 > meshCapacity) rebuildMeshBuffer(0);
        if (meshTop + count > meshCapacity) growMeshBuffer(count);
    }
    uint32_t first = uint32_t(meshTop);
    meshTop += count;
    return first;
}

void WorldRenderer::freeMesh(SectionMesh& mesh) {
    if (mesh.capacity > 0) meshHoles += mesh.capacity;
    uint32_t count = mesh.vertexCount();
    meshBytes -= uint64_t(count) * kSectionVertexBytes;
    meshQuads -= count / 4;
    mesh = SectionMesh{};
}

GLuint WorldRenderer::makeMeshBuffer(uint64_t vertices) const {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(vertices * kSectionVertexBytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return buffer;
}

void WorldRenderer::replaceMeshBuffer(GLuint buffer, uint64_t capacity) {
    glDeleteBuffers(1, &meshBuffer);
    meshBuffer = buffer;
    meshCapacity = capacity;
    bindSectionVertexFormat(sectionVao, meshBuffer, quadIndexBuffer);
    if (instancedVao != 0) bindSectionVertexFormat(instancedVao, meshBuffer, quadIndexBuffer, instanceBuffer);
}

void WorldRenderer::growMeshBuffer(uint64_t count) {
    uint64_t capacity = grownMeshCapacity(meshTop, meshCapacity, count);
    GLuint buffer = makeMeshBuffer(capacity);
    if (meshTop > 0) {
        glBindBuffer(GL_COPY_READ_BUFFER, meshBuffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(meshTop * kSectionVertexBytes));
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    replaceMeshBuffer(buffer, capacity);
}

void WorldRenderer::rebuildMeshBuffer(uint64_t capacity) {
    if (capacity == 0) capacity = meshCapacity;
    std::vector<SectionMesh*> live;
    uint64_t total = 0;
    for (auto& [key, mesh] : meshes) {
        if (mesh.capacity == 0) continue;
        live.push_back(&mesh);
        total += mesh.capacity;
    }
    if (total > capacity) throw std::logic_error("mesh buffer rebuilt smaller than its meshes");
    std::sort(live.begin(), live.end(), [](const SectionMesh* a, const SectionMesh* b) { return a->firstVertex < b->firstVertex; });

    GLuint buffer = makeMeshBuffer(capacity);
    glBindBuffer(GL_COPY_READ_BUFFER, meshBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    uint64_t next = 0;
    for (SectionMesh* mesh : live) {
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(uint64_t(mesh->firstVertex) * kSectionVertexBytes),
                            GLintptr(next * kSectionVertexBytes), GLsizeiptr(uint64_t(mesh->capacity) * kSectionVertexBytes));
        mesh->firstVertex = uint32_t(next);
        next += mesh->capacity;
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    meshHoles = 0;
    meshTop = next;
    replaceMeshBuffer(buffer, capacity);
}

void WorldRenderer::shrinkMeshBuffer() {
    uint64_t target = meshShrinkTarget(meshCapacity, meshTop, meshHoles);
    if (target == 0) return;
    uint64_t used = meshTop - meshHoles;
    log::logMessage("mesh buffer shrunk from %zu MB to %zu MB (%zu MB of meshes in use)\n",
                    size_t((meshCapacity * kSectionVertexBytes) >> 20), size_t((target * kSectionVertexBytes) >> 20),
                    size_t((used * kSectionVertexBytes) >> 20));
    rebuildMeshBuffer(target);
}

// ---- Slots ----

void WorldRenderer::setSlot(const SectionKey& key, SectionMesh* mesh, uint64_t connectivity) {
    if (key.section < 0 || key.section >= kSlotSections) return;
    size_t slot = sectionSlot(key.x, key.z, key.section);
    slotMeshes[slot] = mesh;
    slotConnectivity[slot] = connectivity;
}

}  // namespace drovik
