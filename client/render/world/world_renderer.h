#pragma once
// The world renderer: the client's model of the world that is drawn. So far it holds the loaded
// chunks with the job bookkeeping that decides whether a mesh result is still wanted, and the
// section mesh storage: one GL vertex buffer of 20-byte section vertices shared by every section,
// handed out in allocations that are reused, grown, compacted and shrunk, the quad index buffer,
// the vertex arrays of the section vertex format and the per-slot arrays of the occlusion walk.
// Growth, compaction and shrinking run ahead of need in bounded steps, one a frame.
//
// Everything here runs on the main thread with the GL context current. Mesh jobs never touch the
// buffer: they hand their MeshResult over and applyMeshResult uploads it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/render/blocks/section_vertex.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/lod/lod_options.h"
#include "client/world/world.h"
// ---- world, jobs and queries: includes ----
#include "client/app/core/task_pool.h"
#include "client/render/blocks/section_mesher.h"
#include "client/render/world/draw_path_trial.h"
#include "client/render/world/fallback_terrain.h"
#include "client/world/chunk_cache.h"
#include "client/world/chunk_light.h"
#include "client/world/world_edits.h"
// ---- end of world, jobs and queries: includes ----

namespace drovik::worldgen {
class OverworldGenerator;
class ChunkPopulator;
struct ChunkExtras;
}  // namespace drovik::worldgen

namespace drovik {

class LodRenderer;
class ModelMesh;
struct Camera;
struct ModelMeshDraw;
struct Image;
struct Matrix4f;

// One shape a mod asked to draw in the world this frame.
struct ModShape {
    std::vector<float> vertices;  // nine floats a vertex: x, y, z relative to the camera, r, g, b, a, two unread
    int mode = 0;                 // 0 lines, 2 quads, any other value triangles
    int flags = 0;                // bit 0: hidden by the world (depth-tested); 0x10: the lines form a strip
    float width = 1;              // pixels, lines only
};

// Quads of the shared index buffer: exactly the most a section's packed mesh holds.
inline constexpr uint32_t kQuadIndexQuads = 49152;
inline constexpr size_t kSectionVertexBytes = sizeof(SectionVertex);
// Vertices of the mesh buffer at construction (160 MiB), and the least it shrinks to.
inline constexpr uint64_t kInitialMeshCapacity = 8388608;
// The buffer grows and shrinks in steps of this many vertices.
inline constexpr uint64_t kMeshCapacityStep = 2097152;
// Allocations up to this size are kept however much smaller the new mesh is.
inline constexpr uint32_t kMeshKeepCapacity = 256;
// The most one frame's upkeep of the buffer copies (growing, compacting, shrinking): 8 MiB of
// vertices; an allocation larger than that still moves whole.
inline constexpr uint64_t kMeshMoveStepBytes = uint64_t(8) << 20;
// The most of deleted owned stores (see WorldRenderer::ownedStores) unmapped a frame.
inline constexpr uint64_t kStoreReleaseBytes = uint64_t(16) << 20;
// The most vertex bytes one frame's uploads take (a result larger than that still goes whole,
// alone): what does not fit waits for the next frame.
inline constexpr uint64_t kMeshUploadStepBytes = uint64_t(8) << 20;
// The chunk radius around the viewer whose mesh results go within update's near budget.
inline constexpr int kNearUploadRadius = 8;
// The pieces update copies it in, until half its budget is spent.
inline constexpr uint64_t kMeshMovePieceBytes = uint64_t(1) << 20;
// Vertices of the buffer an allocation goes through when it slides down over part of itself.
inline constexpr uint64_t kMeshScratchVertices = 65536;
// The slot torus: 128 x 128 chunk columns times 24 sections; chunks 128 apart share a slot.
inline constexpr int kSlotColumns = 128;
inline constexpr int kSlotSections = 24;
inline constexpr size_t kSlotCount = size_t(kSlotColumns) * kSlotColumns * kSlotSections;

// The connectivity of a section without a mesh: every face sees every other face.
inline constexpr uint64_t kUnmeshedConnectivity = 0x7EFDFBF7EULL;

// A section of a loaded chunk: chunk coordinates and the section index 0..23 (section s covers
// block heights -64 + 16 s to -49 + 16 s).
struct SectionKey {
    int x = 0;
    int z = 0;
    int section = 0;

    friend bool operator==(const SectionKey&, const SectionKey&) = default;
};

struct SectionKeyHash {
    size_t operator()(const SectionKey& k) const {
        int64_t h = (int64_t(k.x) * 73856093) ^ (int64_t(k.z) * 19349663) ^ (int64_t(k.section) * 83492791);
        return size_t(h);
    }
};

// A finished mesh job: the packed vertices and counts (sectionMeshUpload fills those) and what
// tells whether it is still wanted when it arrives.
struct MeshResult : SectionUpload {
    SectionKey key;
    int chunkVersion = 0;  // the chunk's version when the job was requested
    int stamp = 0;         // the section's mesh stamp when the job was requested
    uint8_t far = 0;       // built for a section more than 6 chunks from the centre chunk
    uint8_t leavesDependent = 0;
    uint64_t faceConnectivity = kUnmeshedConnectivity;  // bit 6a + b: face a sees face b
};

// Where one section's vertices are in the mesh buffer, and the world pass's state of it.
struct SectionMesh {
    uint32_t firstVertex = 0;
    uint32_t capacity = 0;  // vertices reserved from firstVertex on; 0: no allocation
    std::array<uint32_t, 3> layerCounts{};  // opaque, cutout, translucent, back to back
    std::array<std::array<uint32_t, 7>, 2> groupCounts{};  // opaque and cutout: six facings, then none
    // Opaque and cutout: the pieces by slot and box in packed order (none: each facing group whole).
    std::array<std::vector<SectionPiece>, 2> pieces;
    bool fadeStarted = false;
    float fade = 1.0f;
    uint8_t far = 0;
    uint8_t leavesDependent = 0;

    uint32_t vertexCount() const { return layerCounts[0] + layerCounts[1] + layerCounts[2]; }
};

// ---- The rules of the buffer, apart from GL ----

// The capacity after growing for `needed` more vertices: max(top + needed, capacity * 5 / 4),
// rounded up to a whole number of steps.
uint64_t grownMeshCapacity(uint64_t top, uint64_t capacity, uint64_t needed);
// The capacity a shrink check moves to, or 0 when it keeps the buffer: only above the initial
// capacity, and only when at most half of it is in use; then the live size and a quarter more,
// rounded up to whole steps, never below the initial capacity.
uint64_t meshShrinkTarget(uint64_t capacity, uint64_t top, uint64_t holes);
// Whether a mesh of `count` vertices stays in an allocation of `capacity` vertices: it must fit,
// and a large allocation is given up when the mesh and half of it again fit in less.
bool keepsMeshAllocation(uint32_t capacity, uint32_t count);
// The slot of a section: ((z & 127) * 128 + (x & 127)) * 24 + section (section in 0..23).
size_t sectionSlot(int x, int z, int section);

// Records the section vertex format in a vertex array: `vertexBuffer` as the vertex source,
// `indexBuffer` as its index buffer, attributes 0 (x, y, z, layer: four shorts as floats),
// 1 (u, v: two shorts), 2 (tint and shade: four normalised bytes) and 3 (sky, block, face, zero:
// four normalised bytes), stride 20; with an `instanceBuffer` also attribute 4 (three floats,
// stride 12, once per instance). Leaves no vertex array bound.
void bindSectionVertexFormat(GLuint vertexArray, GLuint vertexBuffer, GLuint indexBuffer, GLuint instanceBuffer = 0);

// DROVIK_DIRECT_UPLOAD is set (read once per process): meshes are written straight into the
// vertex buffer instead of going through the staging buffer.
bool directUploadRequested();

// ---- world, jobs and queries: shared types ----
class BlockModels;

// One entry of the chunk order table: an offset from the centre chunk and its squared length.
struct ChunkOffset {
    int dx = 0;
    int dz = 0;
    int distance2 = 0;
};
// Every offset within 48 chunks, by squared length ascending; built once per process.
const std::vector<ChunkOffset>& chunkOrderTable();
// Whether the chunk at (dx, dz) from the centre is one the chunks within `radius` need before
// they are drawn: a chunk is meshed once the chunks around it are lit, and a chunk is lit once
// the chunks around it are there, so each needs every chunk within two on either axis.
bool firstAreaNeeds(int dx, int dz, int radius);

// Puts the mesh results waiting for the upload nearest first, by the squared distance in chunks
// of their sections from (centreX, centreZ) (saturated at INT32_MAX), those of one distance in
// the order they had: what std::stable_sort by that distance gives. The results in order at the
// front (those of earlier frames while the centre stays) are left where they are, and only the
// part after them is sorted and merged in, so a long queue with a few new results costs little.
void orderNearestFirst(std::deque<MeshResult>& results, int centreX, int centreZ);


// What update publishes once a frame for the debug overlay and the log.
struct FrameStats {
    struct Timing {
        double milliseconds = 0;
        int jobs = 0;
    };
    int loadedChunks = 0;
    int meshCount = 0;
    uint64_t meshQuads = 0;
    uint64_t meshBytes = 0;
    uint64_t blockDataBytes = 0;  // every 20th frame
    uint64_t cachedChunks = 0;    // every 20th frame
    uint64_t cacheBytes = 0;      // every 20th frame
    uint64_t textureBytes = 0;
    // terrain, decoration, light, mesh building, mesh packing
    std::array<Timing, 5> timings{};
    int jobsWaiting = 0;
    int jobsInFlight = 0;
    int meshesUploaded = 0;
    double uploadMilliseconds = 0;  // the upload step of the last update
    uint64_t uploadedBytes = 0;     // vertex bytes it uploaded
    uint64_t movedBytes = 0;        // vertex bytes the mesh buffer's upkeep copied in it
};

// The kinds of job timing.
enum JobTiming : int { kTimingTerrain = 0, kTimingDecoration = 1, kTimingLight = 2, kTimingMeshBuild = 3, kTimingMeshPack = 4 };

// Fills a light job's input from the 3 x 3 chunks around (chunkX, chunkZ): the record is reset,
// the sky flag set, and each loaded chunk's 24 section pointers copied into its slot.
void snapshotLightInput(LightInput& input, const World& world, int chunkX, int chunkZ);

// The sections a block change at (x, y, z) re-meshes, in this order: its own; the one across the
// x face it touches (x & 15 of 15 or 0); across the z face; across the y face. Neighbours across
// an edge or a corner are not included; a section index of -1 or 24 stays in the list.
struct TouchedSections {
    std::array<SectionKey, 4> keys{};
    int count = 0;
    const SectionKey* begin() const { return keys.data(); }
    const SectionKey* end() const { return keys.data() + count; }
};
TouchedSections touchedSections(int x, int y, int z);

// The estimate of a block texture array of `layers` layers of size x size: the sum over its
// min(floor(log2 size) + 1, 5) mip levels of max(size >> i, 1)^2 x 4 per layer.
uint64_t textureArrayBytes(int layers, int size);
// ---- end of world, jobs and queries: shared types ----

class WorldRenderer {
public:
    using SectionKey = drovik::SectionKey;
    using SectionKeyHash = drovik::SectionKeyHash;

    // The section mesh storage alone, without programs, pool or block models. Needs a current GL
    // context: fills the quad index buffer, makes the mesh buffer with room for the initial
    // capacity and its vertex arrays, and empties the slots.
    WorldRenderer();
    // Needs the same context. In this order: the light map, the multi-draw buffers and vertex
    // array and the held-light texture are deleted; queued jobs are discarded; every mesh is
    // freed; the mesh, staging and index buffers, the section vertex array and the timer queries
    // are deleted; the pool is stopped (a running job finishes first); then the rest goes.
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Accepts or drops one finished mesh (see the source for the rules).
    void applyMeshResult(MeshResult result);
    // The first vertex of a new allocation of `count` vertices; compacts or grows the buffer when
    // it is full. While the buffer is growing and the allocation would lie past the old buffer,
    // the growth is finished first; while it is being shrunk and the allocation would lie past
    // the smaller one, the shrink is given up; a compaction under way that leaves no room gives
    // way to a whole one (rebuildMeshBuffer). Each of those copies at once counts a stall.
    uint32_t allocateVertices(uint32_t count);
    // Releases the record's allocation into the holes, takes its counts off the totals and resets
    // it to a new record. The caller erases it from `meshes`.
    void freeMesh(SectionMesh& mesh);
    // Packs every live allocation, whole, into a new buffer of `capacity` vertices (0: the current
    // capacity) in the order of their first vertices. Throws std::logic_error "mesh buffer rebuilt
    // smaller than its meshes" when they would not fit.
    void rebuildMeshBuffer(uint64_t capacity);
    // Replaces the buffer with a larger one (grownMeshCapacity) holding the same first meshTop
    // vertices; offsets stay.
    void growMeshBuffer(uint64_t count);
    // Rebuilds a mostly empty large buffer smaller at once and logs it (startMeshShrink is the
    // stepped form update runs).
    void shrinkMeshBuffer();

    // ---- The buffer's upkeep in steps ----
    // What the buffer is in the middle of. Resizing: `movedBuffer` of `movedCapacity` vertices
    // is filled from the bottom while the world is still drawn from meshBuffer; uploads below
    // `moveCursor` are written to both; it takes over once it holds everything below the top.
    // Compacting: live allocations slide down, each one whole, onto the end of the packed prefix
    // at `moveCursor`, so that every frame draws from offsets that hold their vertices; new
    // allocations still go on the top; the top comes down once nothing is above the prefix.
    enum class MeshMove { None, Resizing, Compacting };
    MeshMove meshMove = MeshMove::None;
    GLuint movedBuffer = 0;
    uint64_t movedCapacity = 0;
    uint64_t moveCursor = 0;
    bool shrinkAfterCompaction = false;  // the shrink check's compaction: a smaller buffer follows
    GLuint scratchBuffer = 0;            // made on the first slide of an allocation over itself
    uint64_t meshStalls = 0;             // upkeep an allocation could not wait for (see allocateVertices)
    // Mesh buffers whose store is this process's own memory, handed to the driver through
    // GL_AMD_pinned_memory; chosen at construction on llvmpipe unless DROVIK_MESH_OWNED_STORES is
    // "0" (llvmpipe's buffers live in process memory anyway, and its own stores are zero-filled
    // whole when made, about half a millisecond a megabyte; its multi-draw can be slower over
    // them, and the draw-path trial keeps the cheaper path). Pages are then touched by the copies
    // that fill them, step by step, and a store given back is unmapped in slices once a fence
    // says the driver is done with it.
    bool ownedStores = false;
    struct OwnedStore {
        GLuint buffer = 0;      // 0 once deleted: waiting for `done`, then unmapped in slices
        char* memory = nullptr;
        size_t bytes = 0;       // still mapped, a whole number of pages
        GLsync done = nullptr;  // set when the buffer was deleted
    };
    std::vector<OwnedStore> ownedStoreList;
    // Bytes of deleted stores still mapped.
    uint64_t retiredStoreBytes() const;
    // The upkeep of one frame (update runs it before the uploads). With nothing under way it
    // starts what the buffer needs once less than a quarter of it is free above the top: a
    // compaction when more than an eighth of the capacity is holes, otherwise a growth to
    // grownMeshCapacity(top, capacity, 0). Then copies at most `maxBytes` of it (one allocation
    // larger than that moves whole) and returns the bytes copied.
    uint64_t stepMeshBuffer(uint64_t maxBytes = kMeshMoveStepBytes);
    // The check run every 90th frame, in steps: a mostly empty large buffer (meshShrinkTarget)
    // is compacted, then copied into a buffer of the shrink target, and the log line is written
    // when that one takes over. Nothing starts while other upkeep is under way.
    void startMeshShrink();
    // Copies what is left of a resize at once and lets the new buffer take over; a compaction
    // runs to its end.
    void finishMeshMove();
    // Drops the upkeep under way: a buffer being filled is deleted; the slides done so far stand.
    void cancelMeshMove();
    // Whether taking `result` now would need room that the upkeep under way has not made yet
    // (past the old buffer while growing, past the top while compacting): update leaves it
    // queued for a later frame.
    bool waitsForMeshMove(const MeshResult& result) const;
    // Writes the section's slot; a section outside 0..23 is ignored.
    void setSlot(const SectionKey& key, SectionMesh* mesh, uint64_t connectivity);
    // The chunk's version (chunkVersions), 0 when it has none.
    int versionOf(ChunkPos pos) const;

    // ---- World and job bookkeeping (filled by the jobs; read here to drop stale meshes) ----
    World world;
    std::unordered_map<ChunkPos, int, ChunkPosHash> chunkVersions;
    std::unordered_set<SectionKey, SectionKeyHash> knownSections;  // ever asked to be meshed
    std::unordered_set<SectionKey, SectionKeyHash> pendingMeshes;  // a mesh job in flight
    std::unordered_map<SectionKey, int, SectionKeyHash> meshStamps;  // raised by every request

    // ---- Section mesh storage ----
    GLuint quadIndexBuffer = 0;
    GLuint meshBuffer = 0;
    GLuint stagingBuffer = 0;  // made on the first staged upload
    GLuint sectionVao = 0;
    // With multi-draw-indirect the world pass draws through a second vertex array that adds the
    // per-instance section offsets of `instanceBuffer`.
    bool multiDraw = false;
    // Started at construction when multi-draw is there: the first frames with many sections in
    // view try both paths, and `multiDraw` keeps the cheaper one (logged).
    DrawPathTrial drawPathTrial;
    GLuint instancedVao = 0;
    GLuint instanceBuffer = 0;
    // One draw per section reads the section corners from `instanceBuffer` through `instancedVao`,
    // each draw at its section's base instance, instead of a uniform set before each draw; from
    // baseInstanceAvailable at construction (the vertex array and buffer are made for it too).
    bool baseInstance = false;
    // Uploads go straight into meshBuffer instead of through stagingBuffer; taken from
    // directUploadRequested at construction.
    bool directUpload = false;

    uint64_t meshCapacity = kInitialMeshCapacity;  // vertices the buffer holds
    uint64_t meshTop = 0;                          // the next vertex never handed out
    uint64_t meshHoles = 0;                        // vertices below meshTop of no live allocation
    uint64_t meshBytes = 0;                        // bytes of all live layer counts
    uint64_t meshQuads = 0;                        // quads of all live layer counts
    // Node-based: the slots point at the records.
    std::unordered_map<SectionKey, SectionMesh, SectionKeyHash> meshes;

    std::vector<SectionMesh*> slotMeshes;     // kSlotCount, null: no mesh
    std::vector<uint64_t> slotConnectivity;   // kSlotCount, kUnmeshedConnectivity: no mesh
    std::vector<uint32_t> slotVisits;         // kSlotCount, the occlusion walk's marks

    // ---- world, jobs and queries ----

    struct ChunkResult {
        ChunkPos pos;
        std::shared_ptr<Chunk> chunk;  // empty: the job made nothing
        bool failed = false;           // its generation threw
    };
    struct LightResult {
        ChunkPos pos;
        int stamp = 0;
        std::shared_ptr<const ChunkLight> light;
    };
    // The zoom cone's change key.
    struct ZoomKey {
        bool active = false;
        int centerX = 0;
        int centerZ = 0;
        int direction = 0;
        int reach = 0;
        int halfAngle = 0;
        friend bool operator==(const ZoomKey&, const ZoomKey&) = default;
    };
    struct ZoomChunk {
        ChunkPos pos;
        int distance2 = 0;
    };
    using ChunkSet = std::unordered_set<ChunkPos, ChunkPosHash>;
    using JobSink = std::function<void(float priority, std::function<void()> job)>;

    // The world of a local or remote session: chunk jobs over `models` (which must outlive the
    // renderer), the fallback terrain of `seed` and `terrainKind`, the dimension's `generator`
    // with its population (setGenerator; none: the fallback terrain), a chunk pool of `workers`
    // workers, the mesh storage above and the world pass, whose sun and moon pictures are read
    // through the resource manager of `models`. Needs a current GL context. Throws what the
    // programs throw; nothing made is left behind then.
    WorldRenderer(BlockModels& models, uint64_t seed, int terrainKind, unsigned workers,
                  std::shared_ptr<const worldgen::OverworldGenerator> generator = {});

    // The frame's update: results in, load and unload passes when the centre, view distance or
    // zoom cone changed, the shrink check every 90th frame, then within `budgetMs` the mesh
    // buffer's upkeep (pieces of kMeshMovePieceBytes while under half the budget, at most
    // kMeshMoveStepBytes) and mesh uploads (at least one, unless the first
    // waits for the upkeep: waitsForMeshMove; then none that would pass kMeshUploadStepBytes or,
    // by the frames' own rate so far, end beyond the budget), then statistics. Results of sections
    // within kNearUploadRadius chunks of the viewer go within the larger of budgetMs and
    // nearBudgetMs instead (the same byte cap), so a backlog of far ones never holds them back.
    void update(double x, double z, int viewDistance, double budgetMs, double nearBudgetMs = 0);
    // The milliseconds a byte of vertices has taken to apply, a running mean over the uploads
    // (0 before the first).
    double uploadMsPerByte = 0;

    // Server events, any thread: appended under remoteMutex, taken by the next update.
    void queueRemoteChunk(ChunkPos pos, std::shared_ptr<Chunk> chunk);
    void queueRemoteLight(ChunkPos pos, const ChunkLightPatch& patch);
    void queueRemoteClear();
    void queueChunkUnload(ChunkPos pos);

    // Far terrain options: in a local world with a generator whose dimension allows it, `lods`
    // is made (over the generator, the decorator's trees, the pool and the models) or given the
    // options; otherwise an existing one is switched off and kept.
    void configureLods(const LodOptions& options);
    // Clamped to 0..4; applied to the block texture array when it differs from the last value.
    void setMipmapLevels(int levels);

    // Jobs.
    // By the chunk's distance to the viewer, or at a priority of its own.
    void requestChunk(ChunkPos pos);
    void requestChunk(ChunkPos pos, float priority);
    void installChunk(ChunkPos pos, std::shared_ptr<Chunk> chunk);
    void requestLight(ChunkPos pos, bool urgent);
    void applyLightResult(LightResult result);
    void applyRemoteLight(ChunkPos pos, const ChunkLightPatch& patch);
    void meshChunk(ChunkPos pos);
    // By the section's distance to the viewer, or ahead of it at a priority of its own.
    void requestSectionMesh(const SectionKey& key);
    void requestSectionMesh(const SectionKey& key, float priority);
    void dropChunkRenderState(ChunkPos pos);
    // The chunk and its eight neighbours are loaded and lit.
    bool isChunkLit(ChunkPos pos) const;
    // The chunk may be meshed: it is lit with its neighbours, or on a server each neighbour is
    // loaded and lit or, not sent, lies outside the view distance.
    bool chunkMeshable(ChunkPos pos) const;
    // A server's chunk meshed while a neighbour was missing, once that neighbour came: every
    // known section again.
    void remeshEdgeChunk(ChunkPos pos);

    // Block changes. setBlock writes the block, records it in `worldEdits`, raises the version of
    // each touched section's chunk and re-meshes those sections at once, then asks for urgent light
    // around the block; while `editBatchDepth` is above 0 the sections and light wait in the batch
    // lists for flushBlockEdits. False, changing nothing, outside -64..319, in an unloaded chunk,
    // or when the block already has that state.
    bool setBlock(int x, int y, int z, Block state);
    // Ends one level of batching; the last re-meshes the batched sections in order and asks for
    // urgent light at the batched chunks. Without a batch it flushes what is there.
    void flushBlockEdits();
    // Meshes the section on this thread and applies the result, when its chunk and the eight
    // around are loaded and lit; a mesh job still running for it becomes stale.
    void remeshSectionNow(const SectionKey& key);

    // What the renderer takes over when the player changes dimension.
    struct DimensionData {
        std::shared_ptr<const worldgen::OverworldGenerator> generator;
        std::shared_ptr<const worldgen::ChunkPopulator> decorator;
        std::function<void(Chunk&, int, int, const worldgen::ChunkExtras&)> decorateHook;
        std::shared_ptr<WorldEdits> worldEdits;
        bool skyLight = true;
        bool lodAllowed = true;
    };
    // A generator with the decoration its chunk jobs run, made once: the overworld's decorator, or
    // the nether's and the end's population through the hook (none of them without a generator).
    static DimensionData decorationOf(std::shared_ptr<const worldgen::OverworldGenerator> generator);
    // Empties the renderer for another dimension: queued jobs are discarded and running ones
    // waited for, their results dropped; every chunk, mesh, stamp, version, batch and cache entry
    // goes; the data's generator, population, edits and flags take over, and the next update loads
    // around the camera. Far terrain goes too (its queued builds were among the discarded jobs):
    // the next configureLods makes it anew for the new generator when the dimension allows it.
    // Jobs handed to a `jobSink` are the sink's to drop.
    void changeDimension(DimensionData&& data);

    // The light the player carries: floods `level` (at most 15) from the block through the 32^3
    // volume around it and uploads it, unless the same light was flooded since the last block
    // change less than 30 calls ago. Level 0 or below switches it off, keeping the texture.
    void updateDynamicLight(int x, int y, int z, int level);

    // Options read by mesh jobs; changing one re-meshes every known section.
    void setAmbientOcclusion(bool on);
    void setCutoutLeaves(bool on);
    void remeshAll();
    // While cutout leaves are on: leaf meshes rebuilt when they cross 6 (to near) or 8 (to far)
    // chunks from the centre.
    void checkLeafDistance();

    // Zoom cone.
    void setViewer(double x, double z, float dirX, float dirZ, float halfAngleDegrees, int reachChunks);
    bool updateZoomCone(int centerX, int centerZ, int viewDistance);
    // Any thread.
    bool inZoomSet(ChunkPos pos, bool keep) const;

    // Queries (main thread).
    bool hasChunk(int x, int z) const;
    bool hasChunkAt(int blockX, int blockZ) const { return hasChunk(blockX >> 4, blockZ >> 4); }
    int chunkState(ChunkPos pos) const;
    float loadedFraction(int radius) const;
    // On a server: the share of the chunks within radius of the viewer's chunk that the server
    // sent which are meshed or may be (chunkMeshable); 0 while it has sent none of them.
    float sentFraction(int radius) const;
    // The share of the same positions whose chunk is loaded and lit and every section of which
    // that has blocks is meshed and uploaded (or known to draw nothing): what a frame draws.
    float drawnFraction(int radius) const;
    // Where the same positions wait: not loaded (generated or taken from the cache), loaded but
    // not lit with their neighbours, lit but not every section meshed and uploaded; and the
    // sections meshed whose results wait for the upload step (of all distances).
    struct NearStages {
        int chunks = 0, notLoaded = 0, notLit = 0, notMeshed = 0;
        int resultsWaiting = 0;
    };
    NearStages nearStages(int radius) const;
    bool isChunkMeshed(ChunkPos pos) const;
    int readyRadius(int radius);
    bool columnDrawable(int x, int z) const;
    bool isSectionMeshed(int blockX, int blockY, int blockZ) const;
    bool isFarSection(const SectionKey& key) const;
    bool isChunkVisible(int x, int z) const;
    void storedLight(int x, int y, int z, int& sky, int& block) const;
    void lightAt(int x, int y, int z, int& sky, int& block) const;
    int surfaceHeight(int blockX, int blockZ) const;
    std::array<double, 3> spawnPoint() const;

    // World and content.
    BlockModels* models = nullptr;  // null only for the mesh storage alone (the default constructor)
    FallbackTerrain fallbackTerrain{0, kFallbackNormal};
    // The dimension's generator; empty when it has none (the fallback terrain is used then).
    std::shared_ptr<const worldgen::OverworldGenerator> generator;
    // The overworld decorator of `generator`; empty without one.
    std::shared_ptr<const worldgen::ChunkPopulator> decorator;
    // When set, chunk jobs call it instead of the decorator (the nether's and the end's population).
    std::function<void(Chunk&, int, int, const worldgen::ChunkExtras&)> decorateHook;
    // Sets `generator` and its population: the decorator for the overworld, the decorate hook
    // with the nether decorator for the nether and the end (chosen by its noise settings); the
    // chunks the last generator failed on may be asked for again.
    void setGenerator(std::shared_ptr<const worldgen::OverworldGenerator> g);
    std::shared_ptr<WorldEdits> worldEdits;
    bool skyLight = true;
    bool lodAllowed = true;
    ChunkCache chunkCache;
    // Far terrain beyond the loaded chunks; absent until configureLods makes it.
    std::unique_ptr<LodRenderer> lods;
    LodOptions lodSettings;
    bool remote = false;
    // A server world's chunks are kept only near the player once the server has placed them
    // (set by the session each frame): a chunk farther than kRemoteKeepDistance chunks from the
    // centre on either axis is dropped when it comes and when the centre moves. That is the
    // farthest view distance (32) and three more, so nothing that can be drawn is ever dropped.
    // Placed or not, at most kRemoteChunkCap chunks are kept: past it the farthest go.
    bool remoteCentreKnown = false;
    // While a world loads (set by the session each frame, -1 once it plays): the radius of the
    // spawn area the first frame waits for. The load pass then asks only for the chunks that
    // area needs to be drawn, nearest first (firstAreaNeeds); the next update after it goes
    // back to -1 asks for the rest of the load radius.
    int firstAreaRadius = -1;
    bool lastRemoteCentreKnown = false;  // as the last update saw it: chunks that came before the
                                         // player was placed are looked at once it is
    static constexpr int kRemoteKeepDistance = 35;
    static constexpr size_t kRemoteChunkCap = 6144;
    uint64_t remoteChunksDropped = 0;  // far chunks dropped so far (the first drop is logged)

    // Options. Atomic: pool threads read them while the main thread sets them.
    std::atomic<bool> ambientOcclusion{true};
    std::atomic<bool> cutoutLeaves{true};
    int mipmapLevels = -1;
    float lightBrightness = 0.5f;

    // Job bookkeeping (main thread).
    ChunkSet pendingChunks;
    // Chunks whose generation threw (logged once): left ungenerated, never asked for again from
    // this generator.
    ChunkSet failedChunks;
    ChunkSet pendingLight;
    std::unordered_map<ChunkPos, int, ChunkPosHash> lightStamps;
    // A server's chunks meshed while a neighbour was missing (air drawn in its place).
    ChunkSet edgeChunks;

    // Shared with the pool threads.
    std::atomic<int> centerChunkX{0};
    std::atomic<int> centerChunkZ{0};
    std::atomic<int> viewDistance{0};
    std::atomic<int> chunkJobsInFlight{0};
    std::atomic<int> meshJobsInFlight{0};
    std::atomic<int> lightJobsInFlight{0};
    std::array<std::atomic<int64_t>, 5> timingNanos{};
    std::array<std::atomic<int>, 5> timingJobs{};
    mutable std::mutex resultMutex;
    std::vector<ChunkResult> chunkResults;
    std::vector<LightResult> lightResults;
    std::deque<MeshResult> meshResults;
    // Main thread: the upload step orders the results here, outside resultMutex (orderNearestFirst).
    std::deque<MeshResult> meshOrderScratch;
    std::mutex remoteMutex;
    std::vector<ChunkResult> remoteChunks;  // an empty chunk asks to clear the whole world
    std::vector<std::pair<ChunkPos, ChunkLightPatch>> remoteLight;
    std::vector<ChunkPos> remoteUnloads;
    std::unique_ptr<PriorityPool> pool;
    // When set, jobs go here instead of the pool (tests record them and run them on demand).
    JobSink jobSink;
    // The chunk, light and mesh jobs that go by distance take it from the pool's centre, which
    // follows the viewer, so the nearest chunks go first however long ago they were queued, and
    // the mesh results waiting for the upload step go nearest first. Set (DROVIK_QUEUED_ORDER=1
    // in the environment, for comparing in a benchmark), a job keeps the distance of the frame
    // that queued it and the results are uploaded in the order they came.
    bool queuedOrder = std::getenv("DROVIK_QUEUED_ORDER") != nullptr;
    // Set (DROVIK_FLAT_UPLOAD_BUDGET=1, for comparing in a benchmark), the near results keep to
    // update's budgetMs like the rest.
    bool flatUploadBudget = std::getenv("DROVIK_FLAT_UPLOAD_BUDGET") != nullptr;

    // Load-pass change detection.
    int lastCenterX = 1073741824;
    int lastCenterZ = 1073741824;
    int lastViewDistance = -1;
    int lastFirstAreaRadius = -1;

    // Viewer and zoom cone.
    double viewerX = 0;
    double viewerZ = 0;
    std::array<float, 2> viewDir{0.0f, 1.0f};
    float zoomHalfAngle = 0;
    int zoomReach = 0;
    int zoomActiveReach = 0;
    ZoomKey zoomKey;
    std::vector<ZoomChunk> zoomChunks;
    mutable std::mutex zoomMutex;
    std::shared_ptr<const ChunkSet> zoomCone;
    std::shared_ptr<const ChunkSet> zoomKeep;

    // What the world pass leaves of the last frame for isChunkVisible: the columns it drew, the
    // camera position and the six frustum planes (a x + b y + c z + d >= 0 inside, relative to
    // the camera).
    ChunkSet visibleColumns;
    std::array<double, 3> cameraPos{};
    std::array<std::array<float, 4>, 6> frustum{};
    bool frustumSet = false;
    // Edit batching: the depth of nested batches, the sections (without duplicates, in the order
    // first touched) and chunks waiting for the last flush, and the count of block changes.
    int editBatchDepth = 0;
    std::vector<SectionKey> batchedSections;
    ChunkSet batchedLight;
    int blockChangeCount = 0;

    // The dynamic light volume (32 x 32 x 32 levels x 17 around its origin, index x + 32 y + 1024 z)
    // lightAt reads while its level is above 0; the block change count at its last flood and the
    // calls answered from it since.
    int dynamicLightLevel = 0;
    std::array<int, 3> dynamicLightOrigin{};
    std::vector<uint8_t> dynamicLightVolume;
    int dynamicLightChangeStamp = 0;
    int dynamicLightReuses = 0;

    // Statistics.
    int frameCount = 0;
    FrameStats stats;

    // ---- world pass: drawing state and GL objects ----
    // The GL objects of the world pass (programs, celestial texture, light volume, light map,
    // timer queries, command buffers): made by the constructor with block models; absent from
    // the mesh storage alone until createWorldPass.
    std::shared_ptr<struct WorldPassGl> pass;
    // Gives the mesh storage alone (the default constructor) a world pass over `celestialPixels`,
    // for drawing textures of its own, and logs "world drawing: ...". The constructor with block
    // models does this itself; a second pass throws std::logic_error "world pass made twice".
    // Throws what the programs and textures throw; nothing made here is left behind then.
    void createWorldPass(const struct Image& celestialPixels);
    // One frame of the world: sky, then the sections in three layers (see world_frame.cpp).
    // Returns the quads drawn. Needs the world pass.
    uint64_t render(const struct Camera& camera, int width, int height, int renderDistance);
    // After the rest of the world is drawn: depth test, culling and blending off, depth writes
    // on, no vertex array bound, and the GPU timer ended.
    void resetGlState();
    // The smoothed GPU time of the world drawing in milliseconds (render to resetGlState, while
    // `gpuTiming` is set); 0 until the first result.
    double gpuMilliseconds() const;
    // ---- Overlays, after render and before resetGlState (world_overlays.cpp) ----
    // A coloured line in the world; wider than one pixel it is a band that keeps its width in
    // pixels along its length.
    struct DebugLine {
        double ax = 0, ay = 0, az = 0;  // world blocks
        double bx = 0, by = 0, bz = 0;
        float r = 1, g = 1, b = 1, a = 1;
        float width = 1;  // pixels
        bool throughWalls = false;  // drawn without the depth test
    };
    // The edges of the block's outline, 0.003 off its faces, darkening what is behind (black at
    // 0.6); a state without edges draws nothing and changes no GL state.
    void drawBlockOutline(const Camera& camera, int width, int height, int x, int y, int z);
    // Crack stage `stage` over the block's outline boxes, multiplied into the picture twice (grey
    // 128 leaves it as it is); nothing for a stage without a picture or a state without boxes.
    void drawBlockCracks(const Camera& camera, int width, int height, int x, int y, int z, int stage);
    void drawDebugLines(const Camera& camera, int width, int height, const std::vector<DebugLine>& lines);
    // The camera matrix of what is drawn after the world pass (the overlays, the entities): it
    // maps camera-relative positions to clip space.
    Matrix4f overlayViewProjection(const Camera& camera, int width, int height) const;
    // Mods' quads and triangles (depth-tested or through walls by flag bit 0) and their lines,
    // which go through drawDebugLines.
    void drawModShapes(const Camera& camera, int width, int height, const std::vector<ModShape>& shapes);
    // Whole quads of section vertices (held blocks, block-shaped items) with the world program and
    // no fog or held light, at most the index buffer's 49,152 quads; fewer than four vertices
    // draw nothing. Depth test, culling and blending are the caller's.
    void drawModelQuads(const Matrix4f& viewProj, const std::vector<SectionVertex>& vertices);
    // The same quads kept in GPU memory (at most 49,152 of them; nothing is made without the
    // world pass or below four vertices), drawn by drawModelMeshes: each draw with its matrix and
    // its light levels in place of the vertices' light bytes, the program set once for all. With
    // instanced draws (the model program) the draws of a mesh go out together, without those out
    // of view and, when the caller culls back faces, without the quads turned away; without
    // them one draw each. With instanced draws the quads are laid out twice over where that
    // makes each copy's groups one range (one draw a batch of copies; planModelMeshSlots), unless
    // `twiceOver` is false.
    std::unique_ptr<ModelMesh> makeModelMesh(const std::vector<SectionVertex>& vertices, bool twiceOver = true);
    void drawModelMeshes(const std::vector<ModelMeshDraw>& draws, bool backFacesCulled = false);
    // Whether drawModelMeshes draws with the model program (instanced), the one that reads the
    // layers raised by kModelLevelZero; the world program does not.
    bool drawsModelInstances() const;
    // Replaces the crack stage pictures (each old texture deleted once); an empty image leaves
    // its stage without a picture.
    void setBreakingTextures(const std::vector<Image>& images);
    std::vector<Texture> breakTextures;

    // `count` particles of the block's picture ("block/" + name) from the particle generator; at
    // most kParticleLimit live, a spawn beyond them is dropped (the generator still moves on).
    void spawnBlockParticles(int x, int y, int z, const std::string& blockName, int count);
    // The steady clock in seconds as the world pass reads it (fade, particles, clouds, rain);
    // tests set their own.
    std::function<double()> frameClock;

    // The sky, sun, moon and star switches of the sky pass; kept until the pass exists.
    void setSkyOptions(bool sky, bool sun, bool moon, bool stars);
    std::array<bool, 4> skySwitches{true, true, true, true};  // sky, sun, moon, stars
    std::array<float, 2> envFogRange{1e9f, 2e9f};
    bool underWater = false;
    std::array<float, 3> waterFogColour{};
    std::array<float, 2> waterFogRange{1e9f, 2e9f};
    std::array<float, 25> skyState{};  // the day cycle's SkyState, copied each frame
    float chunkFadeSeconds = 0;
    double lastFrameTime = 0;
    bool occlusionCulling = true;
    // Every piece of every visible section is drawn, as with DROVIK_NO_FACING_CULL (the picture
    // is the same: the tests compare it).
    bool everyPiece = false;
    // The sky drawn first in every frame, as under clouds or far terrain, instead of after the
    // sections' opaque and cut-out layers (the picture is the same; the benchmark compares the cost).
    bool skyFirst = false;
    // Far terrain's horizon walk started on its worker at the frame's start, while this thread
    // does the frame's work up to far terrain (off: walked within far terrain's render, for the
    // benchmark to compare; the picture is the same).
    bool earlyHorizon = true;
    bool gpuTiming = false;
    std::array<float, 16> viewProj{};
    // "textures/environment/clouds.png" and ".../rain.png" (namespace "zuriredev") read through
    // the resource manager of `models` at construction; each stays without a GL name when its
    // picture is missing, undecodable or empty.
    Texture cloudsTexture;
    Texture rainTexture;
    // The clouds, mob shadows, block particles and rain (world_sprites.h draws them).
    struct Particle {
        float x = 0, y = 0, z = 0;     // world position
        float vx = 0, vy = 0, vz = 0;  // blocks per second
        float life = 0, maxLife = 0;   // seconds
        float size = 0;                // half the quad's edge at full size
        float uMin = 0, vMin = 0;      // the quarter of the block picture shown
        float layer = 0;               // block texture layer
        float r = 1, g = 1, b = 1;
    };
    struct ShadowSpot {
        double x = 0, y = 0, z = 0, radius = 0;
    };
    bool clouds = false;
    bool fancyClouds = false;
    int cloudChunks = 0;
    bool raining = false;
    int rainRadius = 0;
    uint32_t particleSeed = 12345;
    std::vector<Particle> particles;
    std::vector<ShadowSpot> shadows;  // appended by the session while it draws mobs
    struct PassStats {
        int visibleSections = 0;
        uint64_t quadsDrawn = 0;
        int drawCalls = 0;
        int drawCommandCount = 0;
        bool occlusionUsed = false;
        bool multiDrawUsed = false;
    } passStats;
    // ---- end of world pass ----

    // ---- world pass: upload figures ----
    // What the last render uploaded besides meshes (update's uploads are in `stats`): the command
    // and offset buffers of the multi-draw path, and the block texture layers.
    struct PassUploads {
        uint64_t drawBufferBytes = 0;       // commands and offsets written; 0 on the per-section path
        double drawBufferMilliseconds = 0;  // re-specifying and filling both buffers
        int textureLayers = 0;              // layers copied into the texture array (all of them when it grew)
        uint64_t textureBytes = 0;          // their bytes with mip levels, by textureArrayBytes
        double textureMilliseconds = 0;     // the animation frames written and the layer copies
    } passUploads;
    // The models' layer count at this renderer's last texture upload (at createWorldPass: the
    // count already in a GL array).
    int texturesSeen = 0;
    // ---- end of world pass: upload figures ----

private:
    // The world program as model quads take it (no fog, no held light, the light map on unit 2),
    // all but the matrix.
    void useModelQuadProgram();
    // The model program's state (as useModelQuadProgram's); false without instanced draws.
    bool useModelInstanceProgram();
    // The light map, kept current, on unit 2 for the bound program's sampler `uniform`.
    void bindModelLightMap(GLint uniform);
    void submitJob(float priority, std::function<void()> job);
    // A job that goes by chunk pos's squared distance to the viewer, plus offset.
    void submitJobAt(float offset, ChunkPos pos, std::function<void()> job);
    // Queues the chunk's or the section's job, by distance without a priority.
    void queueChunk(ChunkPos pos, std::optional<float> priority);
    void queueSectionMesh(const SectionKey& key, std::optional<float> priority);
    void chunkJob(ChunkPos pos);
    // The chunk of a job: cached, generated and decorated, or the fallback terrain's, with the
    // world edits over it. May throw whatever the generator throws.
    std::shared_ptr<Chunk> makeChunk(ChunkPos pos);
    void meshJob(SectionKey key, int stamp, int version, const MeshSnapshot& snapshot);
    // The world pass's last step: shadows, particles and rain, then the particles move.
    void drawAfterSections(const Camera& camera, const Matrix4f& viewProj, double now);
    // Meshes the snapshot's middle section and packs it into `result` with its flags; job
    // timings are counted when `timed`.
    void buildSectionMesh(MeshResult& result, const MeshSnapshot& snapshot, const SectionKey& key, bool far, bool timed);
    bool withinLoadRadius(ChunkPos pos) const;  // pool threads: the atomics and the keep set
    void unloadChunk(ChunkPos pos, bool cache);
    int distance2(int x, int z) const;  // squared chunk distance from the centre chunk

    struct ReadyCache {
        int centerX = 1073741824;
        int centerZ = 1073741824;
        int radius = -1;
        int uses = 0;
        int value = 0;
    } readyCache_;
    std::unordered_set<SectionKey, SectionKeyHash> batchedSectionSet_;  // the keys of batchedSections
    // ---- end of world, jobs and queries ----

private:
    // The target of the other constructors: the slot arrays and the defaults, no GL object yet,
    // so that a throw in a constructor's body runs the destructor.
    struct NoObjects {};
    explicit WorldRenderer(NoObjects);
    // The quad index buffer, the mesh buffer and the section vertex array.
    void createMeshStorage();
    // Asks for multi-draw-indirect; with it, the instanced vertex array and its offset buffer.
    void createMultiDrawArrays();
    // The "world drawing: ..." line.
    void logWorldDrawing() const;
    GLuint makeMeshBuffer(uint64_t vertices);
    // Deletes a buffer made by makeMeshBuffer (an owned store waits for its fence) and zeroes the name.
    void releaseMeshBuffer(GLuint& buffer);
    // Unmaps up to `maxBytes` of deleted owned stores whose fence has passed; `wait`: every one,
    // after waiting for its fence (the destructor).
    void releaseRetiredStores(uint64_t maxBytes, bool wait);
    void replaceMeshBuffer(GLuint buffer, uint64_t capacity);
    void uploadVertices(uint32_t firstVertex, const void* data, size_t bytes);
    // The steps of the upkeep: start one, copy up to a count of vertices, end it.
    void startMeshResize(uint64_t capacity);
    void startMeshCompaction(bool thenShrink);
    uint64_t resizeStep(uint64_t maxVertices);
    uint64_t compactionStep(uint64_t maxVertices);
    void endMeshCompaction();
    // Moves `count` vertices from `from` down to `to` within the mesh buffer, through the scratch
    // buffer where the two ranges overlap; returns the vertices copied.
    uint64_t slideVertices(uint64_t from, uint64_t to, uint64_t count);
    // The live allocations at or above the packed prefix's end by first vertex, checked against
    // the records when their turn comes (a record freed or moved since is passed over).
    struct MovePlanEntry {
        SectionKey key;
        uint32_t firstVertex = 0;
        uint32_t capacity = 0;
    };
    std::vector<MovePlanEntry> movePlan_;
    size_t movePlanNext_ = 0;
};

}  // namespace drovik
