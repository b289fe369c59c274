// The section mesh buffer of the world renderer: allocation, reuse, growth, compaction, shrinking
// (at once when an allocation needs it, and ahead of need in steps a frame), the upload of
// finished meshes and the section vertex format.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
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

// GL_AMD_pinned_memory's target: a buffer specified through it keeps the caller's memory as its store.
constexpr GLenum kExternalVirtualMemoryBuffer = 0x9160;

bool ownedStoresWanted() {
    // On llvmpipe, where every buffer lives in the process's memory anyway: a growth then waits for
    // no zero-fill of a whole new store (about 150 ms a frame for 200 MB). Its multi-draw can be
    // slower over such stores; one draw per section is not, and the world pass's start-up trial
    // of the draw paths keeps the cheaper. DROVIK_MESH_OWNED_STORES=0 turns them off.
    const char* wanted = std::getenv("DROVIK_MESH_OWNED_STORES");
    if (wanted != nullptr && std::strcmp(wanted, "0") == 0) return false;
    if (glGetBufferParameteri64v == nullptr || !glHasExtension("GL_AMD_pinned_memory")) return false;
    const GLubyte* renderer = glGetString(GL_RENDERER);
    return renderer != nullptr && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe") != nullptr;
}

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
    ownedStores = ownedStoresWanted();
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
    baseInstance = baseInstanceAvailable();
    if (!multiDraw && !baseInstance) return;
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
        requestSectionMesh(key);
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
    mesh.pieces = result.pieces;
    mesh.far = result.far;
    mesh.leavesDependent = result.leavesDependent;
    meshBytes += uint64_t(n) * kSectionVertexBytes;
    meshQuads += n / 4;
}

void WorldRenderer::uploadVertices(uint32_t firstVertex, const void* data, size_t bytes) {
    const GLintptr offset = GLintptr(uint64_t(firstVertex) * kSectionVertexBytes);
    // A resize under way has copied everything below its cursor already: what changes there is
    // written to the new buffer too. Above it, the copy still to come carries it over.
    const bool both = meshMove == MeshMove::Resizing && firstVertex < moveCursor;
    if (directUpload) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, offset, GLsizeiptr(bytes), data);
        if (both) {
            glBindBuffer(GL_COPY_WRITE_BUFFER, movedBuffer);
            glBufferSubData(GL_COPY_WRITE_BUFFER, offset, GLsizeiptr(bytes), data);
        }
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        return;
    }
    if (stagingBuffer == 0) glGenBuffers(1, &stagingBuffer);
    // A fresh store for every upload: the driver need not wait for a copy still reading the last.
    glBindBuffer(GL_COPY_READ_BUFFER, stagingBuffer);
    glBufferData(GL_COPY_READ_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, offset, GLsizeiptr(bytes));
    if (both) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, movedBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, offset, GLsizeiptr(bytes));
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// ---- Allocation ----

uint32_t WorldRenderer::allocateVertices(uint32_t count) {
    if (meshMove == MeshMove::Resizing && meshTop + count > std::min(meshCapacity, movedCapacity)) {
        if (movedCapacity > meshCapacity && meshTop + count <= movedCapacity) {
            ++meshStalls;
            finishMeshMove();
        } else {
            cancelMeshMove();
        }
    }
    if (meshTop + count > meshCapacity) {
        ++meshStalls;
        cancelMeshMove();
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

GLuint WorldRenderer::makeMeshBuffer(uint64_t vertices) {
    GLuint buffer = 0;
    const size_t bytes = size_t(vertices * kSectionVertexBytes);
    if (ownedStores && bytes > 0) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t mapped = (bytes + page - 1) / page * page;
        void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory != MAP_FAILED) {
            glGenBuffers(1, &buffer);
            glBindBuffer(kExternalVirtualMemoryBuffer, buffer);
            glBufferData(kExternalVirtualMemoryBuffer, GLsizeiptr(bytes), memory, GL_DYNAMIC_DRAW);
            GLint64 size = 0;
            glGetBufferParameteri64v(kExternalVirtualMemoryBuffer, GL_BUFFER_SIZE, &size);
            glBindBuffer(kExternalVirtualMemoryBuffer, 0);
            if (size == GLint64(bytes)) {
                ownedStoreList.push_back({buffer, static_cast<char*>(memory), mapped, nullptr});
                return buffer;
            }
            // Refused: an ordinary store from here on.
            glDeleteBuffers(1, &buffer);
            munmap(memory, mapped);
            ownedStores = false;
        }
    }
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(vertices * kSectionVertexBytes), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return buffer;
}

void WorldRenderer::releaseMeshBuffer(GLuint& buffer) {
    if (buffer == 0) return;
    glDeleteBuffers(1, &buffer);
    for (OwnedStore& store : ownedStoreList)
        if (store.buffer == buffer) {
            // The draws and copies already sent may still read the memory: it stays until they are done.
            store.buffer = 0;
            store.done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            break;
        }
    buffer = 0;
}

void WorldRenderer::releaseRetiredStores(uint64_t maxBytes, bool wait) {
    uint64_t released = 0;
    for (auto it = ownedStoreList.begin(); it != ownedStoreList.end() && released < maxBytes;) {
        OwnedStore& store = *it;
        if (store.buffer != 0) {
            ++it;
            continue;
        }
        if (store.done != nullptr) {
            GLenum state = glClientWaitSync(store.done, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
            while (wait && state == GL_TIMEOUT_EXPIRED) state = glClientWaitSync(store.done, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000);
            if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
                // Not done yet; a failed wait leaves the memory mapped for good rather than
                // pull it from under the driver.
                ++it;
                continue;
            }
            glDeleteSync(store.done);
            store.done = nullptr;
        }
        const size_t slice = size_t(std::min<uint64_t>(store.bytes, maxBytes - released));
        munmap(store.memory, slice);
        store.memory += slice;
        store.bytes -= slice;
        released += slice;
        if (store.bytes == 0) it = ownedStoreList.erase(it);
        else ++it;
    }
}

uint64_t WorldRenderer::retiredStoreBytes() const {
    uint64_t bytes = 0;
    for (const OwnedStore& store : ownedStoreList)
        if (store.buffer == 0) bytes += store.bytes;
    return bytes;
}

void WorldRenderer::replaceMeshBuffer(GLuint buffer, uint64_t capacity) {
    releaseMeshBuffer(meshBuffer);
    meshBuffer = buffer;
    meshCapacity = capacity;
    bindSectionVertexFormat(sectionVao, meshBuffer, quadIndexBuffer);
    if (instancedVao != 0) bindSectionVertexFormat(instancedVao, meshBuffer, quadIndexBuffer, instanceBuffer);
}

void WorldRenderer::growMeshBuffer(uint64_t count) {
    cancelMeshMove();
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
    cancelMeshMove();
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

// ---- The upkeep in steps ----

uint64_t WorldRenderer::stepMeshBuffer(uint64_t maxBytes) {
    if (meshMove == MeshMove::None && meshTop + meshCapacity / 4 > meshCapacity) {
        // Compacting needs no new buffer; an eighth of the capacity in holes takes the top back
        // below the mark.
        if (meshHoles * 8 > meshCapacity) startMeshCompaction(false);
        else startMeshResize(grownMeshCapacity(meshTop, meshCapacity, 0));
    }
    const uint64_t maxVertices = std::max<uint64_t>(maxBytes / kSectionVertexBytes, 1);
    uint64_t moved = 0;
    if (meshMove == MeshMove::Resizing) moved = resizeStep(maxVertices);
    else if (meshMove == MeshMove::Compacting) moved = compactionStep(maxVertices);
    return moved * kSectionVertexBytes;
}

void WorldRenderer::startMeshShrink() {
    if (meshMove != MeshMove::None) return;
    if (meshShrinkTarget(meshCapacity, meshTop, meshHoles) == 0) return;
    if (meshHoles == 0) startMeshResize(meshShrinkTarget(meshCapacity, meshTop, meshHoles));
    else startMeshCompaction(true);
}

void WorldRenderer::startMeshResize(uint64_t capacity) {
    if (capacity <= meshTop) return;
    movedBuffer = makeMeshBuffer(capacity);
    movedCapacity = capacity;
    moveCursor = 0;
    meshMove = MeshMove::Resizing;
}

void WorldRenderer::startMeshCompaction(bool thenShrink) {
    meshMove = MeshMove::Compacting;
    shrinkAfterCompaction = thenShrink;
    moveCursor = 0;
    movePlan_.clear();
    movePlanNext_ = 0;
}

uint64_t WorldRenderer::resizeStep(uint64_t maxVertices) {
    const uint64_t end = std::min(meshTop, moveCursor + maxVertices);
    const uint64_t copied = end > moveCursor ? end - moveCursor : 0;
    if (copied > 0) {
        glBindBuffer(GL_COPY_READ_BUFFER, meshBuffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, movedBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(moveCursor * kSectionVertexBytes),
                            GLintptr(moveCursor * kSectionVertexBytes), GLsizeiptr(copied * kSectionVertexBytes));
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        moveCursor = end;
    }
    if (moveCursor >= meshTop) {
        if (movedCapacity < meshCapacity)
            log::logMessage("mesh buffer shrunk from %zu MB to %zu MB (%zu MB of meshes in use)\n",
                            size_t((meshCapacity * kSectionVertexBytes) >> 20), size_t((movedCapacity * kSectionVertexBytes) >> 20),
                            size_t(((meshTop - meshHoles) * kSectionVertexBytes) >> 20));
        const GLuint buffer = movedBuffer;
        movedBuffer = 0;
        meshMove = MeshMove::None;
        replaceMeshBuffer(buffer, movedCapacity);
        movedCapacity = 0;
        moveCursor = 0;
    }
    return copied;
}

uint64_t WorldRenderer::compactionStep(uint64_t maxVertices) {
    uint64_t moved = 0;
    for (;;) {
        if (movePlanNext_ == movePlan_.size()) {
            // Everything of the last plan is packed or gone; what was allocated meanwhile lies on
            // the top, above the prefix, and is planned next.
            movePlan_.clear();
            movePlanNext_ = 0;
            for (const auto& [key, mesh] : meshes)
                if (mesh.capacity > 0 && mesh.firstVertex >= moveCursor) movePlan_.push_back({key, mesh.firstVertex, mesh.capacity});
            if (movePlan_.empty()) {
                endMeshCompaction();
                return moved;
            }
            std::sort(movePlan_.begin(), movePlan_.end(),
                      [](const MovePlanEntry& a, const MovePlanEntry& b) { return a.firstVertex < b.firstVertex; });
        }
        const MovePlanEntry& entry = movePlan_[movePlanNext_];
        auto it = meshes.find(entry.key);
        if (it == meshes.end() || it->second.firstVertex != entry.firstVertex || it->second.capacity != entry.capacity) {
            ++movePlanNext_;  // freed or moved to the top since: its old place is a hole now
            continue;
        }
        if (entry.firstVertex > moveCursor) {
            const bool overlaps = entry.firstVertex - moveCursor < entry.capacity;
            const uint64_t cost = overlaps ? 2 * uint64_t(entry.capacity) : entry.capacity;
            if (moved > 0 && moved + cost > maxVertices) return moved;
            moved += slideVertices(entry.firstVertex, moveCursor, entry.capacity);
            it->second.firstVertex = uint32_t(moveCursor);
        }
        moveCursor += entry.capacity;
        ++movePlanNext_;
    }
}

uint64_t WorldRenderer::slideVertices(uint64_t from, uint64_t to, uint64_t count) {
    const auto bytes = [](uint64_t vertices) { return vertices * kSectionVertexBytes; };
    if (from - to >= count) {
        glBindBuffer(GL_COPY_READ_BUFFER, meshBuffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(bytes(from)), GLintptr(bytes(to)),
                            GLsizeiptr(bytes(count)));
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        return count;
    }
    // The ranges overlap: piece by piece from the bottom through the scratch buffer. A piece's
    // destination ends below the next piece's source, so nothing is overwritten before it is read.
    if (scratchBuffer == 0) scratchBuffer = makeMeshBuffer(kMeshScratchVertices);
    for (uint64_t done = 0; done < count; done += kMeshScratchVertices) {
        const uint64_t piece = std::min(kMeshScratchVertices, count - done);
        glBindBuffer(GL_COPY_READ_BUFFER, meshBuffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, scratchBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(bytes(from + done)), 0, GLsizeiptr(bytes(piece)));
        glBindBuffer(GL_COPY_READ_BUFFER, scratchBuffer);
        glBindBuffer(GL_COPY_WRITE_BUFFER, meshBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, GLintptr(bytes(to + done)), GLsizeiptr(bytes(piece)));
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return 2 * count;
}

void WorldRenderer::endMeshCompaction() {
    // Every live allocation now lies below the prefix's end: the rest up to the top is holes.
    meshHoles -= meshTop - moveCursor;
    meshTop = moveCursor;
    meshMove = MeshMove::None;
    moveCursor = 0;
    movePlan_.clear();
    movePlanNext_ = 0;
    const bool shrink = shrinkAfterCompaction;
    shrinkAfterCompaction = false;
    if (!shrink) return;
    const uint64_t target = meshShrinkTarget(meshCapacity, meshTop, meshHoles);
    if (target > meshTop) startMeshResize(target);
}

void WorldRenderer::finishMeshMove() {
    while (meshMove == MeshMove::Resizing) resizeStep(UINT64_MAX / 2);
    while (meshMove == MeshMove::Compacting) compactionStep(UINT64_MAX / 2);
}

void WorldRenderer::cancelMeshMove() {
    releaseMeshBuffer(movedBuffer);
    movedCapacity = 0;
    meshMove = MeshMove::None;
    moveCursor = 0;
    shrinkAfterCompaction = false;
    movePlan_.clear();
    movePlanNext_ = 0;
}

bool WorldRenderer::waitsForMeshMove(const MeshResult& result) const {
    if (meshMove == MeshMove::None || result.vertices.empty()) return false;
    const uint32_t n = uint32_t(result.vertices.size());
    if (auto it = meshes.find(result.key); it != meshes.end() && keepsMeshAllocation(it->second.capacity, n)) return false;
    // A shrink that the allocation does not fit is given up instead (allocateVertices).
    if (meshMove == MeshMove::Resizing && movedCapacity < meshCapacity) return false;
    return meshTop + n > meshCapacity;
}

// ---- Slots ----

void WorldRenderer::setSlot(const SectionKey& key, SectionMesh* mesh, uint64_t connectivity) {
    if (key.section < 0 || key.section >= kSlotSections) return;
    size_t slot = sectionSlot(key.x, key.z, key.section);
    slotMeshes[slot] = mesh;
    slotConnectivity[slot] = connectivity;
}

}  // namespace drovik
