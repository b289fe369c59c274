#pragma once
// Far terrain: simplified land beyond the loaded chunks, out to the LOD distance, worked out from
// the world's seed by the surface sampler, cut into square tiles on a quadtree of detail levels,
// meshed on the chunk pool (lod_mesh.h), kept in a few large vertex buffers and drawn with its own
// projection before the loaded chunks are drawn over it.
//
// The renderer's tile map, pages and GL objects belong to the main thread. Build jobs share only
// the `Shared` record (its result list under the mutex, the rest atomics) and hold it, their
// TileBuild and the sampler by shared pointers, so a job may outlive the renderer. A horizon walk
// started early (startHorizon) runs on the renderer's own thread over the layouts it holds, and
// writes only the horizon, its tiles' masks and its progress until render has waited for it.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/render/gl/gl_functions.h"
#include "client/render/gl/shader_program.h"
#include "client/render/lod/lod_mesh.h"
#include "client/render/lod/lod_options.h"
#include "client/worldgen/lod_surface.h"

namespace drovik {

class BlockModels;
class PriorityPool;
class TaskPool;
struct Matrix4f;

namespace worldgen {
class OverworldGenerator;
}

// Vertices of one page buffer (12 MiB of 12-byte vertices).
inline constexpr uint32_t kLodPageVertices = 1048576;
// The most quads a tile can have: 1,024 tops and 4 x 32 x 32 x 6 wall segments.
inline constexpr uint32_t kLodMaxQuads = 25600;
// Tiles being built beyond which no more are requested.
inline constexpr int kLodInFlightLimit = 1500;
// Candidates beyond which selection splits no more tiles.
inline constexpr size_t kLodCandidateCap = 8000;

// A tile of the quadtree: level 0 is the finest; the children of (L, x, z) are
// (L - 1, 2x + i, 2z + j), its parent (L + 1, x >> 1, z >> 1).
struct LodTileKey {
    int level = 0;
    int x = 0;
    int z = 0;
    friend bool operator==(const LodTileKey&, const LodTileKey&) = default;
    LodTileKey parent() const { return {level + 1, x >> 1, z >> 1}; }
    LodTileKey child(int i, int j) const { return {level - 1, 2 * x + i, 2 * z + j}; }
    // The ancestor at `toLevel` (at least this level).
    LodTileKey ancestor(int toLevel) const { return {toLevel, x >> (toLevel - level), z >> (toLevel - level)}; }
};

struct LodTileKeyHash {
    size_t operator()(const LodTileKey& k) const {
        const uint64_t h = (uint64_t(uint32_t(k.level)) * 83492791u) ^ (uint64_t(uint32_t(k.x)) * 73856093u) ^
                           (uint64_t(uint32_t(k.z)) * 19349663u);
        return size_t(h);
    }
};

// One entry of the tile map: requested (not ready), or ready with its mesh in a page.
struct LodTile {
    LodTileKey key;
    bool ready = false;
    int page = -1;
    uint32_t offset = 0;  // first vertex within the page
    uint32_t vertexCount = 0;
    float minY = 0, maxY = 0;
    int64_t lastUsed = 0;   // the frame it was last wanted
    int64_t lastDrawn = 0;  // the frame it was last put on the draw list
    // The vertices of each facing group (lod_mesh.h), in order; all 0 for a mesh not grouped,
    // which is drawn whole.
    std::array<uint32_t, kLodFacingGroups> groupVertices{};
    // Of a grouped mesh: its blocks (lod_mesh.h), which the horizon walk leaves out when nearer
    // ground hides them.
    std::shared_ptr<const LodBlockLayout> layout;
    // The draw list it was last put on: a tile wanted by several candidates is listed once per
    // list, and every list of a frame (a frame may be drawn more than once) lists it again.
    int64_t listedIn = 0;
};

// The free runs of one page: first free vertex -> length.
using LodFreeRuns = std::map<uint32_t, uint32_t>;

// A page: one GL array buffer of kLodPageVertices vertices and its free runs.
struct LodPage {
    GLuint buffer = 0;
    LodFreeRuns free;
};

// A finished build: the mesh, or nothing when dropped (the camera moved away) or void.
struct LodResult {
    LodTileKey key;
    int generation = 0;
    std::vector<LodVertex> vertices;
    std::array<uint32_t, kLodFacingGroups> groupVertices{};
    std::shared_ptr<const LodBlockLayout> layout;
    float minY = 0, maxY = 0;
    bool dropped = false;
};

// One draw of the last frame: vertices of a page drawn with the tile's offset and cell width.
struct LodDraw {
    int page = -1;
    uint32_t firstVertex = 0, vertexCount = 0;
    std::array<float, 3> offset{};
    float cell = 1;
};

// What the debug text reads.
struct LodStats {
    int tilesDrawn = 0;
    int tilesLoaded = 0;
    int building = 0;
    int64_t triangles = 0;
    int levelsDrawn = 0;
    double vertexMiB = 0;
    double updateMs = 0;
    double renderMs = 0;
    double horizonMs = 0;  // the horizon walk's CPU time (in renderMs unless started early)
    // Of a walk started early (LodRenderer::startHorizon) and used: the wall time render waited
    // for it; -1 when the frame walked it within render.
    double horizonWaitMs = -1;
    int blocksTested = 0, blocksHidden = 0;
    double buildMs = 0;  // average per sampling part
    int buildParts = 0;
    int poolWorkers = 0;
};

// The parameters of a detail: the base cell size b in blocks, the refinement factor f (the
// largest cell size allowed per block of distance) and the exact-sampling threshold e in blocks.
struct LodDetail {
    int baseCell = 1;
    double refine = 0.01;
    int exactCell = 2;
};
// Detail clamped to 0..2: Low (8, 0.025, 0), Medium (1, 0.01, 2), Full (1, 0.005, 2).
LodDetail lodDetail(int detail);
// The top level: the smallest L in 0..14 with (b << L) / f >= radiusChunks * 16; 15 when none is.
int lodLevels(const LodDetail& detail, int radiusChunks);
// The fog range of the loaded chunks while far terrain is shown: (startChunks x 16, lodChunkRadius x 16).
std::array<float, 2> lodFogRange(int lodChunkRadius, int startChunks);

struct LodCandidate {
    LodTileKey key;
    double distance = 0;  // from the camera to the nearest point of the tile, in the x-z plane
};
// What the selection knows of the picture: a cell of width c at horizontal distance d, seen from
// `height` above its ground, comes out about c / d radians wide and, at the grazing angle, c h / d^2
// radians high: c^2 h / d^3 square radians, times pixelsPerRadian^2 in pixels.
struct LodScreenRule {
    double pixelsPerRadian = 0;  // (viewport height / 2) / tan(vertical field of view / 2); 0: no rule
    double height = 0;           // the camera's height above the far ground, in blocks
    double cellPixels = 0;       // the most pixels a cell may cover and not be split; 0: no rule
};
// The pixels a cell of width `cell` covers at horizontal distance `distance` (at least 1 block).
double lodCellPixels(const LodScreenRule& screen, double cell, double distance);
// The far ground's lowest surface as the selection takes it: sea level, where open water lies and
// land rarely goes under (the camera's height above it bounds its height above what it sees).
inline constexpr double kLodGroundLevel = 63;
// The least height the selection takes the camera to be above the far ground: from low down
// the far ground is not thin tops but the land's own steps and ridges standing behind each other,
// whose outlines coarser cells move (measured: a camera 7 blocks above sea level keeps its picture
// with 128, not with 100).
inline constexpr double kLodLeastHeight = 128;

// Tile selection around (cameraX, cameraZ) between the inner radius (blocks; tiles wholly within
// 0.9 of it are left out) and the outer radius (tiles at or beyond it are left out): the top
// level's tiles split while their cells are wider than f times max(0.9 inner, distance) and the
// list holds at most kLodCandidateCap entries. Appends in visiting order, unsorted.
void selectLodTiles(double cameraX, double cameraZ, double innerRadius, double outerRadius, const LodDetail& detail,
                    int levels, std::vector<LodCandidate>& out);
// The same, with a tile split only while its cells also cover more than screen.cellPixels pixels
// at max(0.9 inner, distance) as well (far ground at a grazing angle is drawn with coarser cells
// than the distance rule asks, where each cell comes out under about a pixel).
void selectLodTiles(double cameraX, double cameraZ, double innerRadius, double outerRadius, const LodDetail& detail,
                    int levels, const LodScreenRule& screen, std::vector<LodCandidate>& out);

// First-fit allocation of `count` vertices over the pages' free runs, in page order and ascending
// first vertex; a new page's runs are appended when none fits. False for 0 or more than a page.
bool allocateLodRange(std::vector<LodFreeRuns>& pages, uint32_t count, int& page, uint32_t& first);
// Gives a range back, merged with the runs right after and right before it.
void freeLodRange(LodFreeRuns& runs, uint32_t first, uint32_t count);

// The azimuth bins of the horizon around the camera.
inline constexpr int kLodHorizonBins = 1024;

// One tile as the horizon walk sees it: placed relative to the camera.
struct LodHorizonTile {
    double x0 = 0, z0 = 0;  // the corner of the tile's square relative to the camera, in blocks
    double cell = 1;        // the cell width in blocks
    double y = 0;           // added to the mesh's heights: relative to the camera's, with any lowering
    const LodBlockLayout* layout = nullptr;
    // False where the tile may be cut away under the loaded chunks (or holds the camera): its
    // ground then hides nothing.
    bool occludes = true;
    uint64_t shown = ~uint64_t(0);  // out: bit b for each block b whose box is not hidden
    // Out: bit b of entry g for each block b whose group g is drawn. With LodHorizon::groupBoxes,
    // of the groups the camera can see (lodGroupsShown) each group's quads of a block not hidden
    // whole are tested on their own box; otherwise and for the other groups they follow `shown`.
    std::array<uint64_t, kLodFacingGroups> groups{~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0), ~uint64_t(0)};
};

// What nearer far terrain hides of the farther, walked front to back from the camera. Around the
// camera the azimuth is cut into bins (at the axes, by the direction's diamond angle); each bin
// keeps one range of slopes (height over horizontal distance from the camera) that the ground
// walked so far surely covers. A block's own cells then cover the slopes whose rays enter its tile
// through the side above the edge walls' bottoms (or meet an edge wall) and pass under the
// block's lowest top within the block, or under the lowest top of the cells they pass over in
// one of the block's rows: such a ray crossed the tile's tops or the walls facing it on its way,
// all drawn. A block is left out when, in every bin its quads' box touches, the box's slopes lie
// within the bin's range, the range made only of blocks wholly nearer than the box; a bin where
// they do not (at most kSecondLooks of them) is looked at again for the box's part within it.
// With groupBoxes, where a block is not left out, each group's quads of it the camera can see are
// left out when their own box is hidden.
class LodHorizon {
public:
    explicit LodHorizon(int bins = kLodHorizonBins);
    // How far a walk on another thread has come: once `sorted` is set, tile t's masks are final
    // when `walked` reaches ends[t] (the tests walked, in the walk's order; UINT32_MAX once the
    // walk ends, also by an exception). A waiter puts the count it waits for in `wanted` before
    // it waits on `walked` (std::atomic::wait), and is woken once the walk gets there.
    struct Progress {
        std::vector<uint32_t> ends;
        std::atomic<bool> sorted{false};
        std::atomic<uint32_t> walked{0}, wanted{UINT32_MAX};
        void reset() {
            sorted.store(false), walked.store(0), wanted.store(UINT32_MAX);
        }
        // The walk's end: every tile final.
        void finish() {
            walked.store(UINT32_MAX), sorted.store(true);
            walked.notify_all(), sorted.notify_all();
        }
    };
    // Sets each tile's `shown` (every block of a tile without a layout). `nearest`: the least
    // horizontal distance from the camera at which a tile's ground may hide (nearer, the near
    // plane may cut it away). `progress`, when given, is told how far the walk has come.
    void cull(std::vector<LodHorizonTile>& tiles, double nearest, Progress* progress = nullptr);
    // The same walk done plainly, block by block, each block's summary worked out anew: the
    // `shown` masks cull must give bit for bit (tests and benchmarks compare them).
    void cullPlain(std::vector<LodHorizonTile>& tiles, double nearest);
    // False: the walk as it was before the rows and the second look at a bin (each block under
    // its lowest top, tested on its box alone), for benchmarks to compare.
    bool fine = true;
    // Each group's quads of a block not hidden whole tested on their own box as well (with
    // `fine`). Off: on the benchmark's view it leaves out 0.03 of the triangles more for about
    // twice the walk's time, more time than the triangles it saves take to draw.
    bool groupBoxes = false;
    int tested() const { return tested_; }
    int hidden() const { return hidden_; }
    // The groups' boxes of blocks not hidden whole that were tested, and of them those hidden.
    int groupsTested() const { return groupsTested_; }
    int groupsHidden() const { return groupsHidden_; }

private:
    // A block of a tile, sorted by a distance: the distance's float bits (never negative, so they
    // sort as the numbers do) << 32 | tile << 7 | a slot (a block, or the whole tile).
    using Item = uint64_t;
    static Item item(double distance, uint32_t tile, uint32_t block, bool roundUp);
    // Puts tile t's tests (the tile, then its blocks with quads) and, when it occludes, its
    // blocks as occluders on the lists.
    void listTile(const LodHorizonTile& tile, uint32_t t, bool occludes);
    // What the walk works out once a tile: its nearest horizontal distance, the lowest bottom
    // and highest top of its blocks (and how many have quads), the lowest bottom of its edge walls.
    struct TileSummary {
        double near = 0, bottom = 0, top = 0, lowestEdge = 0;
        int blocks = 0;
        uint8_t seen = 0;  // the groups the camera can see (lodGroupsShown)
    };
    // A tile's block corners (x and z along its rows) and, when each block's far corner is its
    // neighbour's near one, their diamond angles and where their rays meet the planes of the
    // sides facing the camera (west, east, north, south); worked out at its first occluder.
    struct TileGrid {
        bool ready = false, shared = false;
        std::array<double, kLodBlocksPerSide + 1> x{}, z{};
        std::array<double, (kLodBlocksPerSide + 1) * (kLodBlocksPerSide + 1)> diamonds{};
        std::array<std::array<double, (kLodBlocksPerSide + 1) * (kLodBlocksPerSide + 1)>, 4> along{};
    };
    const TileGrid& grid(const LodHorizonTile& tile, size_t t);
    void occlude(const LodHorizonTile& tile, size_t t, int block);
    // The most bins of a tested box whose range does not hold the whole box's slopes that are
    // looked at again (holdsWithin); with more the box is taken as seen.
    static constexpr int kSecondLooks = 2;
    // The cells of a tile under a tested box (first to last along x and z): no quad of the box
    // reaches above their tops.
    struct BoxCells {
        const LodHorizonTile* tile = nullptr;
        int x0 = 0, z0 = 0, x1 = 31, z1 = 31;
    };
    // The cells under a box from (x0, z0) to (x1, z1) in cells: a wall on a line between two
    // cells may stand on either.
    static BoxCells cellsOf(const LodHorizonTile& tile, int x0, int z0, int x1, int z1) {
        return {&tile, std::max(x0 - 1, 0), std::max(z0 - 1, 0), std::min(x1, 31), std::min(z1, 31)};
    }
    bool hiddenBox(double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const;
    // Whether bin `bin`'s range holds the slopes of the box's part within the bin (its nearest and
    // farthest distance there, and the highest top of its cells the bin's rays pass over, rather
    // than the whole box's): both walks' second look at a bin.
    bool holdsWithin(size_t bin, double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const;
    void occludePlain(const LodHorizonTile& tile, int block);
    // The `to` of a bin of an occluder block (both walks): under its lowest top where the bin's
    // rays cross it (entering at enterMax at most, leaving at leaveMin at least), or under the
    // lowest top of the cells they cross in one of its rows.
    // `rows`: the block's rows as the block's earlier bins worked them out.
    struct Rows;
    double raisedTo(const LodHorizonTile& tile, int block, size_t bin, size_t next, double lowest, double enterMax,
                    double leaveMin, Rows& rows) const;
    bool hiddenBoxPlain(double x0, double z0, double x1, double z1, double bottom, double top, const BoxCells& cells) const;

    int bins_;
    std::vector<std::array<double, 2>> edges_;  // 1 / the unit direction's x and z at each bin's first edge
    std::vector<std::array<double, 2>> dirs_;   // the unit direction's x and z there
    std::vector<float> lo_, hi_;
    std::vector<Item> tests_, occluders_, scratch_;
    std::vector<TileSummary> summaries_;
    std::vector<TileGrid> grids_;
    // The number of a layout's blocks holding quads, and the lowest bottom and highest top among
    // them: a tile's quads lie within its square and between the two.
    static int blocksExtent(const LodBlockLayout& layout, double& bottom, double& top);
    // Both walks' tests of a whole tile (its square between bottom and top, `blocks` blocks) and of
    // block b's box, by `hidden` (as hiddenBox): what is hidden is left out and counted; whether it was.
    template <class Hidden>
    bool hideTile(LodHorizonTile& tile, double bottom, double top, int blocks, const Hidden& hidden);
    template <class Hidden>
    bool hideBlock(LodHorizonTile& tile, uint32_t b, const Hidden& hidden);
    // Tests the boxes of block b's groups the camera can see (`seen`, lodGroupsShown's bits) where
    // the block's own box is not hidden; `hidden` tests a box as hiddenBox does.
    template <class Hidden>
    void testGroups(LodHorizonTile& tile, uint32_t b, uint8_t seen, const Hidden& hidden);

    int tested_ = 0, hidden_ = 0, groupsTested_ = 0, groupsHidden_ = 0;
    // hiddenBox: the bin that showed the last box it found seen, and one to look at first.
    mutable size_t failed_ = SIZE_MAX;
    size_t hint_ = SIZE_MAX;
    bool shown(size_t bin) const {
        failed_ = bin;
        return false;
    }
};

class LodRenderer {
public:
    using TileKey = LodTileKey;
    using TileKeyHash = LodTileKeyHash;
    using JobSink = std::function<void(float priority, std::function<void()> job)>;

    struct Shared {
        std::mutex mutex;
        std::vector<LodResult> done;  // under the mutex
        std::atomic<int> generation{0};
        std::atomic<int> inFlight{0};  // tiles requested and not finished
        std::atomic<double> cameraX{0};
        std::atomic<double> cameraZ{0};
        std::atomic<double> buildMs{0};  // total sampling time
        std::atomic<int> buildParts{0};
    };

    // One requested tile, shared by the parts of its build job.
    struct TileBuild {
        TileKey key;
        int generation = 0;
        int cellSize = 1;
        int originX = 0, originZ = 0;
        double tileSize = 32;
        double distance = 0;  // camera to centre at request time
        double centreX = 0, centreZ = 0;
        worldgen::LodTile grid;  // 35 x 35 samples, rows written by disjoint parts
        std::atomic<int> partsLeft{0};
    };

    // The sampler over the generator's terrain (its biome list's surface entries with the grass
    // and foliage colour maps of `models`, and `trees`). GL context current; main thread.
    LodRenderer(std::shared_ptr<const worldgen::OverworldGenerator> generator, std::vector<worldgen::LodTrees> trees,
                PriorityPool& pool, BlockModels& models);
    // Over a sampler of the caller's.
    LodRenderer(std::shared_ptr<const worldgen::LodSurface> surface, PriorityPool& pool, BlockModels& models);
    // Jobs still queued or running find a raised generation and are void; the GL objects go.
    ~LodRenderer();
    LodRenderer(const LodRenderer&) = delete;
    LodRenderer& operator=(const LodRenderer&) = delete;

    // Clamps (radius 64..8192, detail 0..2); a detail change voids every build and drops every
    // tile, switching off drops every tile.
    void configure(const LodOptions& options);
    // Once per frame before drawing: selection, requests, prediction, results applied within
    // budgetMs (at least one), the cache trimmed every 32nd frame.
    void update(double cameraX, double cameraZ, int viewDistance, double budgetMs);
    // Makes sure a tile is being built (nothing when it is in the map).
    void request(const TileKey& key, double priority);
    // Starts the horizon walk of a render with the same view, field of view, aspect, camera,
    // view distance, camera chunk and hole on the renderer's own worker thread, and returns: the
    // caller goes on with other work while it runs, and that render waits for it. Once per frame,
    // after update and before render; the walk reads only the tiles' layouts, which it holds.
    // A render with other arguments, or after a call that changes the tiles or the draw list,
    // walks its own horizon as without this (the masks are the same either way).
    void startHorizon(const Matrix4f& view, float fovDegrees, float aspect, double cameraX, double cameraY,
                      double cameraZ, int viewDistance, int cameraChunkX, int cameraChunkZ, int holeRadius2);
    // Draws the candidates' tiles (or stand-ins) with its own projection; see the source.
    void render(const Matrix4f& view, float fovDegrees, float aspect, double cameraX, double cameraY, double cameraZ,
                int viewDistance, const std::array<float, 3>& fogColor, const std::array<float, 2>& envFog,
                unsigned lightmapTexture, int fogStartChunks, int cameraChunkX, int cameraChunkZ, int holeRadius2);

    // When set, build parts go here instead of the pool (tests record them and run them later).
    JobSink jobSink;
    // Tests and benchmarks: tiles requested from now on get buildTileMesh's mesh, drawn whole
    // (the mesh before the facing groups, for comparisons).
    bool ungroupedMeshes = false;
    // Benchmarks: tiles requested from now on get buildGroupedTileMesh's mesh with unshaded
    // tops merged into rectangles (not the same picture: how many tops a shade worked out per
    // fragment would leave).
    bool unshadedTops = false;
    // Tests and benchmarks: tiles requested from now on get buildGroupedTileMesh's mesh with its
    // tops joined only where their colours are the same (the mesh of before the tolerance).
    bool exactTops = false;
    // Tests and benchmarks: every block of the facing groups shown is drawn, none left out behind
    // nearer ground.
    bool noHorizon = false;
    // Benchmarks: the horizon walked plainly (LodHorizon::cullPlain), the same blocks left out.
    bool plainHorizon = false;
    // The horizon with its rows and second looks (LodHorizon::fine); off, the walk as before (each
    // block under its lowest top, tested on its box alone), for benchmarks and tests to compare.
    bool fineHorizon = true;
    // Benchmarks: the horizon also tests each group's quads of a block on their own box
    // (LodHorizon::groupBoxes).
    bool groupBoxes = false;
    // The selection's screen rule (LodScreenRule): a tile is drawn with coarser cells than the
    // distance rule asks while each of its cells covers at most this many pixels of the picture
    // viewFrom last gave (its vertical field of view, its viewport's height, and the camera's
    // height above or under kLodGroundLevel, at least kLodLeastHeight); 0: the distance rule alone.
    // Until viewFrom there is no picture to go by (nor with a camera height or field of view that
    // is not a number), and the distance rule alone selects.
    static constexpr double kDefaultCellPixels = 1.0;
    double cellPixels = kDefaultCellPixels;
    // The picture the next selections go by: the world renderer gives its frame's before drawing
    // far terrain (the frame after selects by it).
    void viewFrom(float fovDegrees, int viewportHeight, double cameraY);
    // The rule the next selection applies.
    LodScreenRule screenRule() const;
    // The steady clock in nanoseconds as motion prediction reads it; tests set their own.
    std::function<int64_t()> clock;
    // Where the fog reaches its full colour, in chunks: 0, as played, at the LOD distance. A
    // picture from far above sets it apart, to see the ground through a small LOD distance.
    int fogChunks = 0;
    int fogEndChunks() const { return fogChunks > 0 ? fogChunks : lodRadius_; }

    // State, read by tests and the debug text.
    const LodStats& stats() const { return stats_; }
    bool enabled() const { return enabled_; }
    int lodRadius() const { return lodRadius_; }
    int detail() const { return detail_; }
    const LodDetail& parameters() const { return params_; }
    int levels() const { return levels_; }
    int64_t frame() const { return frame_; }
    int generation() const { return shared_->generation.load(); }
    int inFlight() const { return shared_->inFlight.load(); }
    const std::shared_ptr<Shared>& shared() const { return shared_; }
    const std::unordered_map<TileKey, LodTile, TileKeyHash>& tiles() const { return tiles_; }
    std::unordered_map<TileKey, LodTile, TileKeyHash>& tiles() { return tiles_; }
    const std::vector<LodCandidate>& candidates() const { return candidates_; }
    // Every tile the last frame selected is built and placed, and no build is in flight (false
    // before a frame selected any).
    bool selectionBuilt() const;
    struct DrawEntry {
        LodTile* tile = nullptr;
        TileKey key;
        float lowering = 0;
    };
    const std::vector<DrawEntry>& drawList() const { return drawList_; }
    const std::vector<LodPage>& pages() const { return pages_; }
    // The draws of the last render, in order.
    const std::vector<LodDraw>& lastDraws() const { return lastDraws_; }
    // Draws with another far-terrain program of the same uniforms from now on and gives back the
    // one it drew with (a benchmark weighs two programs on one renderer this way).
    ShaderProgram swapProgram(ShaderProgram program);
    // The tiles the last render walked on its horizon (in draw order, their `shown` masks set)
    // and the least distance at which their ground hid anything (not while a walk started by
    // startHorizon waits for its render).
    const std::vector<LodHorizonTile>& lastHorizonTiles() const { return horizonTiles_; }
    double lastHorizonNearest() const { return horizonNearest_; }
    int64_t totalVertices() const { return totalVertices_; }
    const LodMaterials& materials() const { return materials_; }
    // Builds the draw list of this frame from the candidates (steps 3 to 5 of render); render
    // calls it, tests call it alone.
    void buildDrawList();
    // Applies one result as update does.
    void applyResult(LodResult result);
    // The cache trim update runs every 32nd frame.
    void trim();

private:
    // What a frame's horizon walk is worked out from; a walk started early serves the render
    // whose inputs are the same bit for bit.
    struct HorizonInputs {
        std::array<uint32_t, 18> floats{};  // the view, the field of view and the aspect
        std::array<uint64_t, 3> camera{};
        std::array<int, 4> ints{};  // view distance, camera chunk x and z, hole radius squared
        std::array<bool, 4> switches{};  // noHorizon, plainHorizon, fineHorizon, groupBoxes
        int64_t changes = 0;
        friend bool operator==(const HorizonInputs&, const HorizonInputs&) = default;
    };
    HorizonInputs horizonInputs(const Matrix4f& view, float fovDegrees, float aspect, double cameraX, double cameraY,
                                double cameraZ, int viewDistance, int cameraChunkX, int cameraChunkZ, int holeRadius2) const;
    // The frame's projection (near and far planes from the view distance and the LOD distance)
    // and its frustum planes; the near plane.
    float frameProjection(const Matrix4f& view, float fovDegrees, float aspect, int viewDistance, Matrix4f& viewProj,
                          std::array<std::array<float, 4>, 6>& planes) const;
    // The draw list's tiles inside the frustum as the horizon walk takes them, and its nearest
    // distance; `hold`: their layouts kept for a walk on the worker.
    void listHorizonTiles(const std::array<std::array<float, 4>, 6>& planes, float near, float fovDegrees, float aspect,
                          double cameraX, double cameraY, double cameraZ, int cameraChunkX, int cameraChunkZ,
                          int holeRadius2, bool hold);
    void walkHorizon(bool plain);
    // Waits for a walk started early, if any (it may be left unused).
    void waitForHorizon();
    // Waits until a walk started early has finished horizon tile i's masks; the wall ms waited.
    double waitForTile(size_t i);
    void clear();
    void predict(double cameraX, double cameraZ, double innerRadius, double outerRadius);
    void submit(float priority, std::function<void()> job);
    void evict(LodTile& tile);
    unsigned activeWorkers() const;

    std::shared_ptr<const worldgen::LodSurface> surface_;
    PriorityPool& pool_;
    BlockModels& models_;
    std::shared_ptr<Shared> shared_;
    std::vector<LodDraw> lastDraws_;
    LodHorizon horizon_;
    std::vector<LodHorizonTile> horizonTiles_;
    std::vector<size_t> horizonEntries_;  // the draw list's entry of each
    double horizonNearest_ = 0;
    // A walk started early: its inputs and end, its layouts held while it runs and its CPU time
    // there; the calls that change the tiles or the draw list count up `changes_`.
    HorizonInputs walkInputs_;
    std::future<void> walk_;
    bool walkPlain_ = false;
    LodHorizon::Progress walkProgress_;
    std::vector<std::shared_ptr<const LodBlockLayout>> walkLayouts_;
    double walkCpuMs_ = 0, listCpuMs_ = 0;
    int64_t changes_ = 0;
    std::vector<GLsizei> drawCounts_;
    std::vector<const void*> drawOffsets_;
    std::vector<GLint> drawBases_;

    bool enabled_ = false;
    int lodRadius_ = 128;
    int detail_ = 1;
    LodDetail params_;
    int levels_ = 0;
    int64_t frame_ = 0;
    int64_t drawLists_ = 0;  // the draw lists made so far
    // The picture of viewFrom: its field of view, viewport height (0 before one) and camera height.
    float viewFov_ = 70;
    int viewHeight_ = 0;
    double viewY_ = 0;

    LodMaterials materials_{};
    ShaderProgram program_;
    GLint uViewProj_ = -1, uOffset_ = -1, uCell_ = -1, uFogColor_ = -1, uFogRange_ = -1, uEnvFog_ = -1,
          uHoleOrigin_ = -1, uHoleRadius2_ = -1, uTex_ = -1, uLightmap_ = -1;
    std::array<int, 3> uGroundLayers_{-1, -1, -1};
    GLuint vertexArray_ = 0;
    GLuint elementBuffer_ = 0;

    std::vector<LodPage> pages_;
    int64_t totalVertices_ = 0;
    int tilesLoaded_ = 0;
    std::unordered_map<TileKey, LodTile, TileKeyHash> tiles_;
    std::vector<LodCandidate> candidates_;
    std::vector<LodCandidate> predicted_;
    std::vector<DrawEntry> drawList_;
    std::unordered_set<TileKey, TileKeyHash> drawn_;

    // Motion prediction.
    double lastX_ = 0, lastZ_ = 0;
    double velocityX_ = 0, velocityZ_ = 0;
    bool hasSample_ = false;
    int64_t lastSampleNanos_ = 0;

    LodStats stats_;
    // The horizon walk's thread, made at the first startHorizon; last, so that it is joined first.
    std::unique_ptr<TaskPool> walker_;
};

}  // namespace drovik
