#include "client/render/blocks/section_mesher.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#include "client/data/block_registry.h"
#include "client/world/chunk_light.h"
#include "client/world/world.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DROVIK_MESH_SHUFFLES 1
#else
#define DROVIK_MESH_SHUFFLES 0
#endif

namespace drovik {
namespace {

std::atomic<bool> byteShuffles{true};
std::atomic<bool> cornerFans{false};

using Flag = uint16_t;
constexpr Flag kOccludes = BlockStateFlag::SolidRender;
constexpr Flag kFullShape = BlockStateFlag::FullCollision;
constexpr Flag kOffset = BlockStateFlag::RandomOffset;
constexpr Flag kInvisible = BlockStateFlag::Air;
constexpr Flag kWater = BlockStateFlag::Water;
constexpr Flag kLava = BlockStateFlag::Lava;

// The 18 x 18 x 18 window: section-local -1..16 on every axis.
constexpr int kEdge = 18;
constexpr int kCells = kEdge * kEdge * kEdge;
constexpr int kStepX = 1, kStepZ = kEdge, kStepY = kEdge * kEdge;
constexpr int windowIndex(int x, int y, int z) { return (x + 1) + kStepZ * (z + 1) + kStepY * (y + 1); }

// Per Face: the normal, the axes (0 x, 1 y, 2 z) and the directional shade.
struct FaceAxes {
    int normal[3];
    int normalAxis, uAxis, vAxis;
    float shade;
};
constexpr FaceAxes kFaces[6] = {
    {{1, 0, 0}, 0, 2, 1, 0.6f},  {{-1, 0, 0}, 0, 2, 1, 0.6f}, {{0, 1, 0}, 1, 0, 2, 1.0f},
    {{0, -1, 0}, 1, 0, 2, 0.5f}, {{0, 0, 1}, 2, 0, 1, 0.8f},  {{0, 0, -1}, 2, 0, 1, 0.8f},
};
// The four corners of each Face's unit quad in drawing order.
constexpr int kCorners[6][4][3] = {
    {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}},
    {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
    {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
    {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}},
    {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
};

// Window steps: of each Face's normal, and per Face and corner the steps towards the corner's
// own side along u and along v (smooth light's two side cells).
constexpr int kAxisSteps[3] = {kStepX, kStepY, kStepZ};
constexpr int kFaceSteps[6] = {kStepX, -kStepX, kStepY, -kStepY, kStepZ, -kStepZ};
struct CornerSteps {
    int a[6][4], b[6][4];
    constexpr CornerSteps() : a{}, b{} {
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k) {
                a[f][k] = (kCorners[f][k][kFaces[f].uAxis] ? 1 : -1) * kAxisSteps[kFaces[f].uAxis];
                b[f][k] = (kCorners[f][k][kFaces[f].vAxis] ? 1 : -1) * kAxisSteps[kFaces[f].vAxis];
            }
    }
};
constexpr CornerSteps kCornerSteps;

// Per Face, the axis along which its quad's edge from corner k to corner k + 1 runs, and
// whether it runs towards higher coordinates.
struct EdgeAxes {
    int axis[6][4];
    bool up[6][4];
    constexpr EdgeAxes() : axis{}, up{} {
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k) {
                const int* from = kCorners[f][k];
                const int* to = kCorners[f][(k + 1) & 3];
                int a = 0;
                while (a < 3 && from[a] == to[a]) ++a;
                axis[f][k] = a;
                up[f][k] = to[a] > from[a];
            }
    }
};
constexpr EdgeAxes kEdgeAxes;

// A vertex written as three words straight into its place in the output: a vertex built field
// by field on the stack and then copied is read back before its stores have landed, which
// stalls the copy.
void storeVertex(SectionVertex* to, uint64_t low, uint64_t middle, uint32_t high) {
    static_assert(sizeof(SectionVertex) == 20 && std::is_trivially_copyable_v<SectionVertex>);
    auto* bytes = reinterpret_cast<unsigned char*>(to);
    std::memcpy(bytes, &low, 8);
    std::memcpy(bytes + 8, &middle, 8);
    std::memcpy(bytes + 16, &high, 4);
}
// The words' fields: x, y, z and the texture layer; u, v, the tint's red, green and blue and the
// shade; sky and block (the face byte and the last one zero).
constexpr uint64_t lowWord(int x, int y, int z, int layer) {
    return uint64_t(uint16_t(x)) | uint64_t(uint16_t(y)) << 16 | uint64_t(uint16_t(z)) << 32 |
           uint64_t(uint16_t(layer)) << 48;
}
constexpr uint64_t middleWord(int u, int v, uint32_t tint, uint8_t shade) {
    return uint64_t(uint16_t(u)) | uint64_t(uint16_t(v)) << 16 | uint64_t(tint >> 16 & 0xFF) << 32 |
           uint64_t(tint >> 8 & 0xFF) << 40 | uint64_t(tint & 0xFF) << 48 | uint64_t(shade) << 56;
}
constexpr uint32_t highWord(int sky, int block) { return uint32_t(uint8_t(sky)) | uint32_t(uint8_t(block)) << 8; }

// The shade byte of a cube face's vertex with `ao` (0..4) occluding cells at its corner, as
// packVertex makes it.
std::array<std::array<uint8_t, 5>, 6> cubeShades() {
    std::array<std::array<uint8_t, 5>, 6> t{};
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k <= 4; ++k)
            t[size_t(f)][size_t(k)] = packVertex(0, 0, 0, 0, 0, 0, 0, (1.0f - 0.2f * float(k)) * kFaces[f].shade, 0, 0).shade;
    return t;
}
const std::array<std::array<uint8_t, 5>, 6> kCubeShades = cubeShades();

uint8_t cubeShade(int face, int ao) { return kCubeShades[size_t(face)][size_t(ao)]; }

// Clamped to 0..1, NaN (a pack's broken model) to 0.
double unitClamp(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

int windowStep(const int v[3]) { return v[0] * kStepX + v[1] * kStepY + v[2] * kStepZ; }

// Texture coordinates of a cube or fluid face from a position in section blocks (whole blocks
// for a cube's corners, so T is int there).
template <class T>
void faceUv(int face, T x, T y, T z, T& u, T& v) {
    switch (face) {
    case Face::East: u = 16 - z, v = 16 - y; break;
    case Face::West: u = z, v = 16 - y; break;
    case Face::Up: u = x, v = z; break;
    case Face::Down: u = x, v = 16 - z; break;
    case Face::South: u = x, v = 16 - y; break;
    default: u = 16 - x, v = 16 - y; break;
    }
}

struct CornerSample {
    int sky = 0, block = 0, ao = 0;
    friend bool operator==(const CornerSample&, const CornerSample&) = default;
};

// A cube face's corner sample packed as the face's merge key holds it: the occluding cells
// (0..4) in bits 1..3, the sky sum (0..60) in bits 4..9, the block sum in bits 10..15.
using PackedSample = uint16_t;
constexpr int packedAo(PackedSample s) { return s >> 1 & 7; }
constexpr int packedSky(PackedSample s) { return s >> 4 & 63; }
constexpr int packedBlock(PackedSample s) { return s >> 10; }

// Per window cell, what corner samples take from it, laid out so that three cells' words add up
// without carries: bit 0 set when it has the full-block shape, bit 2 when its light is not
// sampled (its light byte is 0 or it occludes: the light cell's is taken instead), else its sky
// level in bits 4..7 and its block level in bits 10..13 (the packed sample's fields).
constexpr uint16_t kSampleShape = 1, kUnsampledLight = 4, kSampleLevels = 0xFFF0;

// A full-cube face or a merged rectangle of them, kept until every corner of the section is known.
struct CubeFace {
    uint64_t key;
    uint8_t face, slice, u, v, width, height;
    PackedSample samples[4];  // a merged rectangle has samples[0] at every corner
};

// A row of the 17 x 17 x 17 corner lattice: lattice points (x, y, z) are bit x of row y * 17 + z.
constexpr int latticeRow(int y, int z) { return y * 17 + z; }
constexpr uint32_t kLatticeRowBits = (1u << 17) - 1;

// A run of open cells of one row of the visibility flood.
struct RowRun {
    uint16_t row, cells;
};

// Scratch memory of one thread, reused by every call on it.
// What the mesher learns of a state, kept for the call in a slot picked by a hash of the state.
constexpr int kStateSlotBits = 10;
constexpr int kStateSlots = 1 << kStateSlotBits;
struct StateSlot {
    uint64_t key;                  // the call's generation << 16 | state; 0 empty
    Flag flags;                    // occluding only if the record draws something
    const StateRenderInfo* info;   // null until asked for
};

// A palette entry's cellBits not yet found in this call.
constexpr uint32_t kUnresolvedBits = ~0u;

struct Scratch {
    StateSlot slots[kStateSlots];
    uint32_t paletteBits[9][256];  // per middle section of the window (3 * dz + dy), by palette entry
    // Per 4-bit middle section whose entries have all been met: its entries' states (low and
    // high bytes), flags (the same) and whether they occlude and are drawn (0x80), by entry.
    alignas(16) uint8_t rowTables[9][6][16];
    uint64_t generation = 0;  // of the call, counted from 1: slots of earlier calls are stale
    Block states[kCells];
    Flag flags[kCells];
    uint8_t light[kCells];  // sky << 4 | block
    uint16_t stack[kSectionVolume];
    uint16_t sampleWords[kCells];  // what corner samples take from each cell (kSampleShape...)
    uint64_t keys[256];
    PackedSample keySamples[256];
    const StateRenderInfo* infos[kSectionVolume];  // set only for the cells kept (cubes, blockCells)
    uint32_t occludingRows[kEdge * kEdge];  // per window row ((y + 1) * 18 + z + 1), bit x + 1
    uint32_t drawnRows[kEdge * kEdge];      // the same for cells that are not invisible, or are water
    uint16_t openRows[256];                 // the flood's open cells not yet reached, per row y * 16 + z
    RowRun runs[kSectionVolume];            // the flood's runs still to spread from
    uint16_t cubeRows[256], sameRows[256];  // full cubes, and those with the same-block rule, by row
    uint16_t faceRows[6][256];              // per Face, the cubes whose face it draws, by row
    uint16_t sideColumns[2][256];           // East and West's by x * 16 + y, bit z
    uint16_t singleRows[6][256];            // opaque faces drawn alone (1 x 1), as faceRows and sideColumns
    uint16_t singleMasks[6][16];            // per Face and row / 16, bit row % 16: singleRows has faces there
    std::vector<uint32_t> mergedFaces;      // the opaque merged rectangles, by their place in faces
    uint16_t sliceFaces[6];                 // per Face, bit s: a face is drawn in slice s along its normal
    uint16_t sliceRows[6][16];              // per Face and slice, bit v: row v of the slice has faces
    uint16_t blockCells[kSectionVolume];  // the cells the per-block pass draws, in index order
    int blockCount = 0;
    SectionTints tints;
    // The cube faces of a section in their drawing order, and per axis the corner points of the
    // faces drawn there or possibly drawn beside it that have an edge along that axis (17 x 17 x
    // 17 lattice points, by lattice rows along x).
    std::vector<CubeFace> faces;
    uint32_t corners[3][17 * 17];
    // Lists of a result given back (recycleSectionGeometry), which the next result fills: grown
    // from empty for every section, they had moved every vertex once more and touched fresh
    // memory of twice the mesh's size.
    std::array<SectionVertexList, 3> vertices;
    std::array<std::vector<uint8_t>, 3> facings;
    std::array<std::vector<uint16_t>, 2> boxes;
};

Scratch& threadScratch() {
    thread_local std::unique_ptr<Scratch> scratch = std::make_unique<Scratch>();
    return *scratch;
}

// The java.util.Random generator: a 48-bit linear congruential state.
class JavaRandom {
public:
    explicit JavaRandom(int64_t seed) : state_((uint64_t(seed) ^ 0x5DEECE66DULL) & kMask) {}
    int32_t nextInt(int32_t bound) {
        int32_t bits = next31();
        if ((bound & (bound - 1)) == 0) return static_cast<int32_t>((int64_t(bound) * bits) >> 31);
        int32_t value = bits % bound;
        while (int64_t(bits) - value + (bound - 1) > INT32_MAX) {
            bits = next31();
            value = bits % bound;
        }
        return value;
    }

private:
    static constexpr uint64_t kMask = (uint64_t(1) << 48) - 1;
    int32_t next31() {
        state_ = (state_ * 0x5DEECE66DULL + 0xBULL) & kMask;
        return static_cast<int32_t>(state_ >> 17);
    }
    uint64_t state_;
};

class Mesher {
public:
    Mesher(const MeshSnapshot& snapshot, BlockRenderProvider& provider, const BlockRegistry& registry, int originX,
           int baseY, int originZ, const MeshOptions& options)
        : snap_(snapshot), provider_(provider), registry_(registry), originX_(originX), baseY_(baseY),
          originZ_(originZ), options_(options), s_(threadScratch()) {}

    SectionGeometry run();

private:
    bool occludes(int w) const { return s_.flags[w] & kOccludes; }
    int skyOf(int w) const { return s_.light[w] >> 4; }
    int blockOf(int w) const { return s_.light[w] & 15; }
    uint16_t blockIndexOf(int w) const { return registry_.stateInfo(s_.states[w]).block; }

    // The state occludes and its record draws something.
    bool hidesNeighbours(Block state) const;
    // The state's slot, filled on first use in the call (or again after another state took it).
    StateSlot& slotOf(Block state) {
        StateSlot& slot = s_.slots[(uint32_t(state) * 2654435761u) >> (32 - kStateSlotBits)];
        const uint64_t key = s_.generation << 16 | state;
        if (slot.key != key) {
            slot.key = key;
            slot.info = nullptr;
            slot.flags = registry_.stateInfo(state).flags;
            // A block that draws nothing (its model could not be made) hides nothing either:
            // otherwise the faces around it are dropped and the sky shows through the ground.
            if (slot.flags & kOccludes) {
                slot.info = &provider_.renderInfo(state);
                if (drawsNothing(*slot.info)) slot.flags &= Flag(~kOccludes);
            }
        }
        return slot;
    }
    uint32_t bitsOf(Block state);
    const StateRenderInfo& infoOf(Block state) {
        StateSlot& slot = slotOf(state);
        if (!slot.info) slot.info = &provider_.renderInfo(state);
        return *slot.info;
    }
    bool earlyEnd(SectionGeometry& out) const;
    void fillWindow();
    void floodConnectivity(SectionGeometry& out);
    bool collectRecords();
    void findCubeFaces();
    void perBlockPass();
    void fullCubePass();

    // The same-block rule: false when the face against neighbour `n` is dropped.
    bool keepAgainstSame(const StateRenderInfo& r, int w, int n);
    uint8_t layerOf(const StateRenderInfo& r, uint8_t layer) const {
        return r.isLeaves && !options_.cutoutLeaves ? uint8_t(0) : std::min<uint8_t>(layer, 2);
    }
    CornerSample cornerLight(int c, const int n[3], const int a[3], const int b[3], const int cc[3]) const;
    // The four corner samples of a face of `Face` f whose light cell is window cell c at
    // section coordinates cc: each corner steps towards its own side along u and v.
    void faceCorners(int f, int c, const int cc[3], CornerSample (&samples)[4]) const {
        const FaceAxes& axes = kFaces[f];
        for (int k = 0; k < 4; ++k) {
            int a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            a[axes.uAxis] = kCorners[f][k][axes.uAxis] ? 1 : -1;
            b[axes.vAxis] = kCorners[f][k][axes.vAxis] ? 1 : -1;
            samples[k] = cornerLight(c, axes.normal, a, b, cc);
        }
    }
    // Whether corner k of a face of Face F with light cell c takes its side cell twice: both
    // cells beyond its two side cells occlude. `edge`: the cube lies on the section's side that
    // F faces, where the cells beyond its neighbour are outside the window (and occlude nothing).
    template <int F>
    unsigned closedCorners(int c, bool edge) const {
        if (edge) return 0;
        unsigned closed = 0;
        for (int k = 0; k < 4; ++k) {
            const int a = kCornerSteps.a[F][k], b = kCornerSteps.b[F][k];
            closed |= unsigned(occludes(c + a + kFaceSteps[F]) && occludes(c + b + kFaceSteps[F])) << k;
        }
        return closed;
    }
    // The four corner samples of a full cube's face of Face F whose light cell c is the cube's
    // neighbour: cornerLight through window steps alone, packed; bit k of `closed` from
    // closedCorners.
    template <int F>
    void cubeCorners(int c, unsigned closed, PackedSample (&samples)[4]) const {
        const uint16_t* words = s_.sampleWords;
        if (!options_.ambientOcclusion) {
            const PackedSample flat = PackedSample((words[c] & kSampleLevels) << 2);
            for (PackedSample& sample : samples) sample = flat;
            return;
        }
        // The light cell does not occlude (the face would not be drawn), so its levels are in its
        // word whenever they are not 0.
        const unsigned own = words[c] & kSampleLevels;
        const unsigned base = (words[c] & kSampleShape) * 2 + own;
        for (int k = 0; k < 4; ++k) {
            const int a = kCornerSteps.a[F][k], b = kCornerSteps.b[F][k];
            const int s1 = c + a, s2 = c + b;
            const int corner = closed >> k & 1 ? s1 : s1 + b;
            // The three other cells at once: their shapes counted in bits 0..1, the cells whose
            // light is not sampled in bits 2..3 (each takes the light cell's), their levels summed.
            const unsigned sum = unsigned(words[s1]) + words[s2] + words[corner];
            samples[k] = PackedSample(base + (sum & 3) * 2 + (sum & kSampleLevels) + (sum >> 2 & 3) * own);
        }
    }
    template <int F>
    void cubeFacesOf(uint16_t (&keyRows)[16]);
    template <int F>
    void emitCubeFace(int slice, int u0, int v0, int width, int height, uint64_t key, const PackedSample* samples);
    uint32_t tintAt(const StateRenderInfo& r, int x, int z);
    // A merged rectangle whose edges pass through other faces' corners, drawn as a fan over
    // all of those points so that no edge meets a corner of its neighbours in its middle.
    bool emitSplitFace(const CubeFace& face);
    void markFaceCorners(int f, const int cell[3], int width, int height);
    void markOutsideCorners();
    // Marks of the opaque faces drawn alone, whose corners markSingleCorners sets by rows.
    template <int F>
    void markSingle(int slice, int u, int v, uint64_t key) {
        if ((key >> 56) != 0) return;
        const int row = F < 4 ? slice * 16 + v : v * 16 + slice;
        s_.singleRows[F][row] = uint16_t(s_.singleRows[F][row] | 1u << u);
        s_.singleMasks[F][row >> 4] = uint16_t(s_.singleMasks[F][row >> 4] | 1u << (row & 15));
    }
    // Marks the corners of the lone faces of Face F and clears their rows.
    template <int F>
    void markSinglesOf();
    void clearSingles();
    void drawModel(const StateRenderInfo& r, int x, int y, int z);
    void drawFluid(const StateRenderInfo& r, int x, int y, int z);
    // Appends a quad unless its layer and facing group already hold the most packing takes.
    bool addQuad(uint8_t layer, uint8_t facing, const SectionVertex* v);
    // The four vertices of a new quad to write, or null when its layer and group are full; `box`
    // is its piece box (pieceBox), kept for packing in layers 0 and 1.
    SectionVertex* quadSlot(uint8_t layer, uint8_t facing, uint16_t box);

    const MeshSnapshot& snap_;
    BlockRenderProvider& provider_;
    const BlockRegistry& registry_;
    const int originX_, baseY_, originZ_;
    const MeshOptions options_;
    Scratch& s_;
    SectionGeometry out_;
    bool tintsFilled_ = false;
    uint32_t kept_[3][kFacingGroups] = {};
    // Quads written per layer: the lists are grown ahead by whole blocks of quads and cut to
    // these at the end (a list grown a quad at a time spent more on its growing than on the quad).
    size_t quads_[3] = {};
};

bool Mesher::hidesNeighbours(Block state) const {
    return (registry_.stateInfo(state).flags & kOccludes) && !drawsNothing(provider_.renderInfo(state));
}

bool Mesher::earlyEnd(SectionGeometry& out) const {
    const SectionData* centre = snap_.sections[13].get();
    if (!centre) return true;
    if (centre->mode != SectionData::Single) return false;
    const Flag f = registry_.stateInfo(centre->value).flags;
    if (f & kInvisible) return true;
    if (!hidesNeighbours(centre->value)) return false;
    for (const SectionPtr& s : snap_.sections)
        if (!s || s->mode != SectionData::Single || !hidesNeighbours(s->value)) return false;
    out.faceConnectivity = 0;
    return true;
}

uint64_t load64(const uint8_t* bytes) {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
}

// Every nibble 1: a level times it fills a word with that level.
constexpr uint64_t kNibbles = 0x1111111111111111ULL;

// The four bytes of v spread to the even bytes of a word.
constexpr uint64_t evenBytes(uint32_t v) {
    uint64_t t = v;
    t = (t | t << 16) & 0x0000FFFF0000FFFFULL;
    return (t | t << 8) & 0x00FF00FF00FF00FFULL;
}

// Sixteen light bytes (sky << 4 | block) of a row from eight bytes of sky and eight of block
// nibbles, two cells a byte (the even one low).
void storeLightRow(uint8_t* to, uint64_t sky, uint64_t block) {
    constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0FULL;
    const uint64_t even = (sky & kLow) << 4 | (block & kLow);
    const uint64_t odd = (sky & ~kLow) | (block >> 4 & kLow);
    const uint64_t first = evenBytes(uint32_t(even)) | evenBytes(uint32_t(odd)) << 8;
    const uint64_t second = evenBytes(uint32_t(even >> 32)) | evenBytes(uint32_t(odd >> 32)) << 8;
    std::memcpy(to, &first, 8);
    std::memcpy(to + 8, &second, 8);
}

// Two rows' light bytes, of `first` and of `second`, from sixteen bytes each of sky and block
// nibbles (the first row's eight, then the second's).
void storeLightRows(uint8_t* first, uint8_t* second, const uint8_t* sky, const uint8_t* block) {
#if DROVIK_MESH_SHUFFLES && defined(__SSE2__)
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sky));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i low = _mm_set1_epi8(0x0F), high = _mm_set1_epi8(char(0xF0));
    const __m128i even = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(s, 4), high), _mm_and_si128(b, low));
    const __m128i odd = _mm_or_si128(_mm_and_si128(s, high), _mm_and_si128(_mm_srli_epi16(b, 4), low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm_unpacklo_epi8(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi8(even, odd));
#else
    storeLightRow(first, load64(sky), load64(block));
    storeLightRow(second, load64(sky + 8), load64(block + 8));
#endif
}

// Whether the first 16 states from `row` on are all `state`.
bool sixteenOf(const Block* row, Block state) {
    uint64_t words[4];
    std::memcpy(words, row, sizeof words);
    const uint64_t pattern = uint64_t(state) * 0x0001000100010001ULL;
    return ((words[0] ^ pattern) | (words[1] ^ pattern) | (words[2] ^ pattern) | (words[3] ^ pattern)) == 0;
}

// Bit x set where cell x of the 16 from `row` on starts a run of one state (x 0, or a state
// other than cell x - 1's; row[-1] is read).
uint32_t runStarts(const Block* row) {
#if DROVIK_MESH_SHUFFLES && defined(__SSE2__)
    const __m128i* here = reinterpret_cast<const __m128i*>(row);
    const __m128i* before = reinterpret_cast<const __m128i*>(row - 1);
    const __m128i same0 = _mm_cmpeq_epi16(_mm_loadu_si128(here), _mm_loadu_si128(before));
    const __m128i same1 = _mm_cmpeq_epi16(_mm_loadu_si128(here + 1), _mm_loadu_si128(before + 1));
    const uint32_t same = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(same0, same1)));
    return (~same & 0xFFFFu) | 1u;
#else
    uint32_t starts = 1;
    for (int x = 1; x < 16; ++x) starts |= uint32_t(row[x] != row[x - 1]) << x;
    return starts;
#endif
}

// A cell's flags with, as bits 16 and 17, whether it occludes and whether it is drawn (not
// invisible, or water): what the window keeps per cell and per row.
constexpr uint32_t kRowOccluding = 1u << 16, kRowDrawn = 1u << 17;
constexpr uint32_t cellBits(Flag f) {
    return f | ((f & kOccludes) ? kRowOccluding : 0u) | ((!(f & kInvisible) || (f & kWater)) ? kRowDrawn : 0u);
}

uint32_t Mesher::bitsOf(Block state) { return cellBits(slotOf(state).flags); }

// The occluding and drawn cells of a window row's middle sixteen, bits 1..16.
struct RowMasks {
    uint32_t occluding, drawn;
};

#if DROVIK_MESH_SHUFFLES
bool shufflesAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

// The middle sixteen cells of a window row from eight bytes of a 4-bit section (two cells a
// byte, the even one low) through byte shuffles of its rowTables.
__attribute__((target("ssse3"))) RowMasks shuffleIndex4Row(const uint8_t (*tables)[16], uint64_t bytes,
                                                           Block* states, Flag* flags) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i v = _mm_cvtsi64_si128(int64_t(bytes));
    const __m128i index = _mm_unpacklo_epi8(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi16(v, 4), low));
    const __m128i* table = reinterpret_cast<const __m128i*>(tables);
    // (The intrinsics stay out of lambdas: a lambda is not compiled for this function's target.)
    const __m128i stateLo = _mm_shuffle_epi8(_mm_load_si128(table), index);
    const __m128i stateHi = _mm_shuffle_epi8(_mm_load_si128(table + 1), index);
    const __m128i flagLo = _mm_shuffle_epi8(_mm_load_si128(table + 2), index);
    const __m128i flagHi = _mm_shuffle_epi8(_mm_load_si128(table + 3), index);
    __m128i* statesTo = reinterpret_cast<__m128i*>(states);
    __m128i* flagsTo = reinterpret_cast<__m128i*>(flags);
    _mm_storeu_si128(statesTo, _mm_unpacklo_epi8(stateLo, stateHi));
    _mm_storeu_si128(statesTo + 1, _mm_unpackhi_epi8(stateLo, stateHi));
    _mm_storeu_si128(flagsTo, _mm_unpacklo_epi8(flagLo, flagHi));
    _mm_storeu_si128(flagsTo + 1, _mm_unpackhi_epi8(flagLo, flagHi));
    return {uint32_t(_mm_movemask_epi8(_mm_shuffle_epi8(_mm_load_si128(table + 4), index))) << 1,
            uint32_t(_mm_movemask_epi8(_mm_shuffle_epi8(_mm_load_si128(table + 5), index))) << 1};
}
#else
bool shufflesAvailable() { return false; }
RowMasks shuffleIndex4Row(const uint8_t (*)[16], uint64_t, Block*, Flag*) { return {0, 0}; }
#endif

void Mesher::fillWindow() {
    // States and flags in one pass in the window's row order (18 cells along x: one from the
    // section to the west, sixteen from the middle one, one from the east). The registry is
    // asked once a state, and whether it hides its neighbours once an occluding state, in that
    // order: the provider numbers texture layers in the order its records are first asked for.
    // The middle sections keep their palette entries' flags, found on first meeting.
    ++s_.generation;
    // A 4-bit middle section's rows go through byte shuffles once all the entries its indices
    // can name have been met (unmet[k] 0): only then does no row of it ask for anything new.
    const bool shuffles = shufflesAvailable() && byteShuffles.load(std::memory_order_relaxed);
    const SectionData* middle[9];
    int unmet[9];
    for (int k = 0; k < 9; ++k) {
        const SectionData* section = snap_.sections[size_t(3 * k + 1)].get();
        middle[k] = section;
        const size_t entries = !section                               ? 1
                               : section->mode == SectionData::Single ? 1
                               : section->mode == SectionData::Direct ? 0
                                                                      : std::min<size_t>(section->palette.size(), 256);
        std::fill_n(s_.paletteBits[k], entries, kUnresolvedBits);
        unmet[k] = shuffles && section && section->mode == SectionData::Index4 ? int(std::min<size_t>(entries, 16)) : -1;
    }
    auto edgeState = [](const SectionData* section, int x, int y, int z) {
        return section ? section->get(x, y, z) : Block(0);
    };
    Block lastEdge = 0;
    uint32_t lastEdgeBits = kUnresolvedBits;
    auto edgeBits = [&](Block state) {
        if (state != lastEdge || lastEdgeBits == kUnresolvedBits) {
            lastEdge = state;
            lastEdgeBits = bitsOf(state);
        }
        return lastEdgeBits;
    };
    for (int wy = -1; wy <= 16; ++wy) {
        const int dy = wy < 0 ? 0 : wy < 16 ? 1 : 2, sy = wy & 15;
        for (int wz = -1; wz <= 16; ++wz) {
            const int dz = wz < 0 ? 0 : wz < 16 ? 1 : 2, sz = wz & 15;
            const int row = (wy + 1) * kEdge + wz + 1, i = row * kEdge;
            const SectionPtr* sections = &snap_.sections[size_t(9 * dz + 3 * dy)];
            Block* states = &s_.states[i];
            Flag* flags = &s_.flags[i];
            uint32_t occluding = 0, drawn = 0;
            auto put = [&](int x, Block state, uint32_t bits) {
                states[x] = state;
                flags[x] = Flag(bits);
                occluding |= (bits >> 16 & 1) << x;
                drawn |= (bits >> 17 & 1) << x;
            };
            {
                const Block state = edgeState(sections[0].get(), 15, sy, sz);
                put(0, state, edgeBits(state));
            }
            const SectionData* section = middle[3 * dz + dy];
            uint32_t* cache = s_.paletteBits[3 * dz + dy];
            int* left = &unmet[3 * dz + dy];
            auto paletteBits = [&](int index, Block state) {
                uint32_t bits = cache[index];
                if (bits == kUnresolvedBits) {
                    bits = cache[index] = bitsOf(state);
                    if (*left > 0) --*left;
                }
                return bits;
            };
            auto fillMiddle = [&](Block state, uint32_t bits) {
                std::fill_n(states + 1, 16, state);
                std::fill_n(flags + 1, 16, Flag(bits));
                if (bits & kRowOccluding) occluding |= 0xFFFFu << 1;
                if (bits & kRowDrawn) drawn |= 0xFFFFu << 1;
            };
            const int start = sectionCellIndex(0, sy, sz);
            if (!section || section->mode == SectionData::Single) {
                const Block state = section ? section->value : Block(0);
                fillMiddle(state, paletteBits(0, state));
            } else if (section->mode == SectionData::Index4) {
                const Block* palette = section->palette.data();
                const uint64_t bytes = load64(section->data.get() + (start >> 1));
                const bool wasUnmet = *left > 0;
                if (bytes == kNibbles * (bytes & 15)) {
                    const int index = int(bytes & 15);
                    fillMiddle(palette[index], paletteBits(index, palette[index]));
                } else if (*left == 0) {
                    const RowMasks masks = shuffleIndex4Row(s_.rowTables[3 * dz + dy], bytes, states + 1, flags + 1);
                    occluding |= masks.occluding;
                    drawn |= masks.drawn;
                } else {
                    for (int x = 0; x < 16; ++x) {
                        const int index = int(bytes >> (4 * x) & 15);
                        put(x + 1, palette[index], paletteBits(index, palette[index]));
                    }
                }
                if (wasUnmet && *left == 0) {
                    // The last entry was just met: the section's tables for its rows still to come.
                    const int entries = int(std::min<size_t>(section->palette.size(), 16));
                    uint8_t (*tables)[16] = s_.rowTables[3 * dz + dy];
                    std::memset(tables, 0, sizeof s_.rowTables[0]);
                    for (int e = 0; e < entries; ++e) {
                        tables[0][e] = uint8_t(palette[e]);
                        tables[1][e] = uint8_t(palette[e] >> 8);
                        tables[2][e] = uint8_t(cache[e]);
                        tables[3][e] = uint8_t(cache[e] >> 8);
                        tables[4][e] = (cache[e] & kRowOccluding) ? 0x80 : 0;
                        tables[5][e] = (cache[e] & kRowDrawn) ? 0x80 : 0;
                    }
                }
            } else if (section->mode == SectionData::Index8) {
                const Block* palette = section->palette.data();
                const uint8_t* data = section->data.get() + start;
                for (int x = 0; x < 16; ++x) put(x + 1, palette[data[x]], paletteBits(data[x], palette[data[x]]));
            } else {
                const uint8_t* data = section->data.get() + 2 * start;
                for (int x = 0; x < 16; ++x) {
                    const Block state = Block(data[2 * x] | data[2 * x + 1] << 8);
                    put(x + 1, state, edgeBits(state));
                }
            }
            {
                const Block state = edgeState(sections[2].get(), 0, sy, sz);
                put(17, state, edgeBits(state));
            }
            s_.occludingRows[row] = occluding;
            s_.drawnRows[row] = drawn;
        }
    }

    static constexpr int kFrom[3] = {15, 0, 0}, kCount[3] = {1, 16, 1}, kTo[3] = {-1, 0, 16};
    // Light by the same boxes, each box's chunk light and nibble arrays found once: every box
    // lies within one section of light.
    for (int dz = 0; dz < 3; ++dz)
        for (int dy = 0; dy < 3; ++dy) {
            const int worldY = baseY_ + kTo[dy];
            for (int dx = 0; dx < 3; ++dx) {
                const int nx = kCount[dx], ny = kCount[dy], nz = kCount[dz];
                uint8_t* box = &s_.light[windowIndex(kTo[dx], kTo[dy], kTo[dz])];
                const ChunkLight* light = snap_.light[size_t(3 * dz + dx)].get();
                const NibbleArray* sky = nullptr;
                const NibbleArray* block = nullptr;
                uint8_t uniform = 15 << 4;  // no light: full sky; above the world the same
                if (light && worldY < kWorldMinY) uniform = 0;
                if (light && worldY >= kWorldMinY && worldY <= kWorldMaxY) {
                    const int section = sectionIndexOf(worldY);
                    sky = light->sky[size_t(section)].get();
                    block = light->block[size_t(section)].get();
                    uniform = uint8_t(light->skyUniform[size_t(section)] << 4 | light->blockUniform[size_t(section)]);
                }
                if (!sky && !block) {
                    for (int y = 0; y < ny; ++y)
                        for (int z = 0; z < nz; ++z) std::memset(box + y * kStepY + z * kStepZ, uniform, size_t(nx));
                    continue;
                }
                const uint8_t skyUniform = uniform >> 4, blockUniform = uniform & 15;
                const int y0 = worldY & 15;
                // Whole rows: eight bytes of each array, two cells a byte (the even one low); one
                // cell a row: x 0 the low half of its byte, 15 the high half.
                const uint8_t* skyBytes = sky ? sky->bytes.data() : nullptr;
                const uint8_t* blockBytes = block ? block->bytes.data() : nullptr;
                if (nx == 1) {
                    const int shift = (kFrom[dx] & 1) * 4;
                    auto column = [&](auto skyLevel, auto blockLevel) {
                        for (int y = 0; y < ny; ++y)
                            for (int z = 0; z < nz; ++z) {
                                const int half = sectionCellIndex(kFrom[dx], y0 + y, kFrom[dz] + z) >> 1;
                                box[y * kStepY + z * kStepZ] = uint8_t(skyLevel(half) << 4 | blockLevel(half));
                            }
                    };
                    auto skyAt = [&](int half) { return unsigned(skyBytes[half] >> shift & 15); };
                    auto blockAt = [&](int half) { return unsigned(blockBytes[half] >> shift & 15); };
                    if (skyBytes && blockBytes) column(skyAt, blockAt);
                    else if (skyBytes) column(skyAt, [&](int) { return unsigned(blockUniform); });
                    else column([&](int) { return unsigned(skyUniform); }, blockAt);
                    continue;
                }
                // A uniform array reads as sixteen bytes of its level in both halves.
                uint8_t skyFill[16], blockFill[16];
                std::memset(skyFill, skyUniform * 0x11, sizeof skyFill);
                std::memset(blockFill, blockUniform * 0x11, sizeof blockFill);
                for (int y = 0; y < ny; ++y) {
                    int z = 0;
                    // Rows z and z + 1 lie one after the other in the arrays: two rows at once.
                    for (; z + 1 < nz; z += 2) {
                        uint8_t* cell = box + y * kStepY + z * kStepZ;
                        const int half = sectionCellIndex(0, y0 + y, kFrom[dz] + z) >> 1;
                        storeLightRows(cell, cell + kStepZ, skyBytes ? skyBytes + half : skyFill,
                                       blockBytes ? blockBytes + half : blockFill);
                    }
                    for (; z < nz; ++z) {
                        uint8_t* cell = box + y * kStepY + z * kStepZ;
                        const int half = sectionCellIndex(0, y0 + y, kFrom[dz] + z) >> 1;
                        storeLightRow(cell, load64(skyBytes ? skyBytes + half : skyFill),
                                      load64(blockBytes ? blockBytes + half : blockFill));
                    }
                }
            }
        }
    const uint8_t* __restrict lights = s_.light;
    const Flag* __restrict cellFlags = s_.flags;
    uint16_t* __restrict words = s_.sampleWords;
    for (int i = 0; i < kCells; ++i) {
        const unsigned light = lights[i];
        const Flag flags = cellFlags[i];
        words[i] = uint16_t(((flags & kFullShape) ? kSampleShape : 0) |
                            (light != 0 && !(flags & kOccludes) ? (light >> 4) << 4 | (light & 15) << 10 : kUnsampledLight));
    }
}

void Mesher::floodConnectivity(SectionGeometry& out) {
    // Runs of open cells along x are flooded at once: a run is the 16-bit mask of its cells in
    // row y * 16 + z, and spreads to the runs it overlaps in the four rows beside it.
    uint16_t* open = s_.openRows;
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            open[y * 16 + z] = uint16_t(~(s_.occludingRows[(y + 1) * kEdge + z + 1] >> 1));
    // The whole run of the set bits of m that holds bit b.
    auto runOf = [](uint32_t m, uint32_t b) {
        const uint32_t up = (m ^ (m + b)) & m;                     // b and the set bits above it
        const uint32_t gaps = ~m & (b - 1);                        // the clear bits below b
        const uint32_t down = gaps ? ~((std::bit_floor(gaps) << 1) - 1) & (b - 1) : b - 1;
        return up | down;
    };
    uint64_t mask = 0;
    for (int startRow = 0; startRow < 256; ++startRow)
        while (open[startRow] != 0) {
            const uint32_t first = open[startRow] & (0u - open[startRow]);
            const uint32_t run = runOf(open[startRow], first);
            open[startRow] = uint16_t(open[startRow] & ~run);
            unsigned touched = 0;
            int top = 0;
            s_.runs[top++] = {uint16_t(startRow), uint16_t(run)};
            while (top > 0) {
                const RowRun r = s_.runs[--top];
                const int y = r.row >> 4, z = r.row & 15;
                if (r.cells & 1) touched |= 1u << unsigned(SectionSide::West);
                if (r.cells & 0x8000) touched |= 1u << unsigned(SectionSide::East);
                if (y == 0) touched |= 1u << unsigned(SectionSide::Down);
                if (y == 15) touched |= 1u << unsigned(SectionSide::Up);
                if (z == 0) touched |= 1u << unsigned(SectionSide::North);
                if (z == 15) touched |= 1u << unsigned(SectionSide::South);
                // Open cells that reach every side connect every pair: nothing left can add to that.
                if (touched == 0x3F) {
                    out.faceConnectivity = kAllSidesConnected;
                    return;
                }
                const int next[4] = {y > 0 ? r.row - 16 : -1, y < 15 ? r.row + 16 : -1, z > 0 ? r.row - 1 : -1,
                                     z < 15 ? r.row + 1 : -1};
                for (const int n : next) {
                    if (n < 0) continue;
                    for (uint32_t meet = open[n] & r.cells; meet != 0;) {
                        const uint32_t found = runOf(open[n], meet & (0u - meet));
                        open[n] = uint16_t(open[n] & ~found);
                        meet &= ~found;
                        s_.runs[top++] = {uint16_t(n), uint16_t(found)};
                    }
                }
            }
            for (unsigned a = 0; a < 6; ++a)
                for (unsigned b = 0; b < 6; ++b)
                    if (a != b && (touched >> a & 1) && (touched >> b & 1)) mask |= uint64_t(1) << (a * 6 + b);
        }
    out.faceConnectivity = mask;
}

bool Mesher::collectRecords() {
    // Each cell's record (asked once a state), the cells the per-block pass draws, and
    // per row (y * 16 + z, bit x) the full cubes, of which those with the same-block rule.
    s_.blockCount = 0;
    Block last = 0;
    const StateRenderInfo* lastInfo = nullptr;
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z) {
            uint32_t cubes = 0, same = 0;
            const int rowStart = (y * 16 + z) * 16;
            const uint32_t drawnRow = (s_.drawnRows[(y + 1) * kEdge + z + 1] >> 1) & 0xFFFF;
            const Block* states = &s_.states[windowIndex(0, y, z)];
            if (drawnRow == 0xFFFF && lastInfo && sixteenOf(states, last)) {
                // A whole row of the last state drawn (the ground): its record, cube and same-block
                // masks at once.
                const StateRenderInfo& r = *lastInfo;
                const Flag f = s_.flags[windowIndex(0, y, z)];
                const bool kept = !(r.kind == RenderKind::None && !(f & kWater));
                if (kept)
                    for (int x = 0; x < 16; ++x) s_.infos[rowStart + x] = &r;
                if (kept && (r.kind != RenderKind::Cube || (f & kWater)))
                    for (int x = 0; x < 16; ++x) s_.blockCells[s_.blockCount++] = uint16_t(rowStart + x);
                const bool cube = kept && r.kind == RenderKind::Cube;
                s_.cubeRows[y * 16 + z] = cube ? 0xFFFF : 0;
                s_.sameRows[y * 16 + z] = cube && r.cullSame ? 0xFFFF : 0;
                continue;
            }
            // The cells that may draw (not invisible, or water), by runs of one state: a cell's
            // flags, and so whether it is drawn, are its state's, so each run is drawn or not as a
            // whole and takes its record, its cells and its mask bits at once. The records are
            // asked in cell order as before (a run's state is never new to the call within it).
            const uint32_t starts = runStarts(states);
            for (uint32_t drawn = drawnRow; drawn != 0;) {
                const int x = std::countr_zero(drawn);
                const uint32_t later = starts & ~((2u << x) - 1);
                const int end = later ? std::countr_zero(later) : 16;
                const uint32_t run = ((1u << end) - 1) & ~((1u << x) - 1);
                drawn &= ~run;
                if (!lastInfo || states[x] != last) {
                    last = states[x];
                    lastInfo = &infoOf(last);
                }
                const StateRenderInfo& r = *lastInfo;
                const Flag f = s_.flags[windowIndex(x, y, z)];
                if (r.kind == RenderKind::None && !(f & kWater)) continue;
                std::fill_n(&s_.infos[rowStart + x], end - x, &r);
                if (r.kind != RenderKind::Cube || (f & kWater))
                    for (int k = x; k < end; ++k) s_.blockCells[s_.blockCount++] = uint16_t(rowStart + k);
                if (r.kind != RenderKind::Cube) continue;
                cubes |= run;
                if (r.cullSame) same |= run;
            }
            s_.cubeRows[y * 16 + z] = uint16_t(cubes);
            s_.sameRows[y * 16 + z] = uint16_t(same);
        }
    return s_.blockCount > 0;
}

void Mesher::findCubeFaces() {
    // A cube's face is drawn unless the cell it faces occludes or the same-block rule drops it:
    // by rows, against the occluding masks of the rows beside (bit x + 1 of a window row is x).
    std::memset(s_.sliceFaces, 0, sizeof s_.sliceFaces);
    std::memset(s_.sliceRows, 0, sizeof s_.sliceRows);
    std::memset(s_.sideColumns, 0, sizeof s_.sideColumns);
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z) {
            const int row = y * 16 + z;
            const uint32_t cubes = s_.cubeRows[row];
            if (!cubes) {
                for (int f = 0; f < 6; ++f) s_.faceRows[f][row] = 0;
                continue;
            }
            const int windowRow = (y + 1) * kEdge + z + 1;
            const uint32_t here = s_.occludingRows[windowRow];
            uint32_t faces[6] = {
                cubes & ~(here >> 2),                                 // East: x + 1
                cubes & ~here,                                        // West: x - 1
                cubes & ~(s_.occludingRows[windowRow + kEdge] >> 1),  // Up
                cubes & ~(s_.occludingRows[windowRow - kEdge] >> 1),  // Down
                cubes & ~(s_.occludingRows[windowRow + 1] >> 1),      // South
                cubes & ~(s_.occludingRows[windowRow - 1] >> 1),      // North
            };
            if (const uint32_t same = s_.sameRows[row])
                for (int f = 0; f < 6; ++f)
                    for (uint32_t m = faces[f] & same; m != 0; m &= m - 1) {
                        const int x = std::countr_zero(m);
                        const int w = windowIndex(x, y, z);
                        if (!keepAgainstSame(*s_.infos[row * 16 + x], w, w + kFaceSteps[f])) faces[f] &= ~(1u << x);
                    }
            for (int f = 0; f < 6; ++f) {
                s_.faceRows[f][row] = uint16_t(faces[f]);
                if (!faces[f]) continue;
                // Slices along the normal: x for East and West, y for Up and Down, z for the rest.
                if (f < 2) {
                    s_.sliceFaces[f] = uint16_t(s_.sliceFaces[f] | faces[f]);
                    for (uint32_t m = faces[f]; m != 0; m &= m - 1) {
                        const int x = std::countr_zero(m);
                        uint16_t& column = s_.sideColumns[f][x * 16 + y];
                        column = uint16_t(column | 1u << z);
                        s_.sliceRows[f][x] = uint16_t(s_.sliceRows[f][x] | 1u << y);
                    }
                } else {
                    const int slice = f < 4 ? y : z, v = f < 4 ? z : y;
                    s_.sliceFaces[f] = uint16_t(s_.sliceFaces[f] | 1u << slice);
                    s_.sliceRows[f][slice] = uint16_t(s_.sliceRows[f][slice] | 1u << v);
                }
            }
        }
}

bool Mesher::keepAgainstSame(const StateRenderInfo& r, int w, int n) {
    if (!r.cullSame || blockIndexOf(n) != blockIndexOf(w)) return true;
    if (r.isLeaves) {
        out_.leavesDependent = true;
        return options_.cutoutLeaves && !options_.far;
    }
    return false;
}

CornerSample Mesher::cornerLight(int c, const int n[3], const int a[3], const int b[3], const int cc[3]) const {
    CornerSample out;
    if (!options_.ambientOcclusion) {
        out.sky = 4 * skyOf(c);
        out.block = 4 * blockOf(c);
        return out;
    }
    const int s1 = c + windowStep(a), s2 = c + windowStep(b);
    // s1 + n and s2 + n may leave the window (a light cell on its edge): outside occludes nothing.
    auto occludesAt = [&](const int* side) {
        int p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = cc[k] + side[k] + n[k];
            if (p[k] < -1 || p[k] > 16) return false;
        }
        return occludes(windowIndex(p[0], p[1], p[2]));
    };
    const int corner = occludesAt(a) && occludesAt(b) ? s1 : s1 + windowStep(b);
    for (int cell : {c, s1, s2, corner}) {
        const int from = s_.light[cell] == 0 || occludes(cell) ? c : cell;
        out.sky += skyOf(from);
        out.block += blockOf(from);
        if (s_.flags[cell] & kFullShape) ++out.ao;
    }
    return out;
}

uint32_t Mesher::tintAt(const StateRenderInfo& r, int x, int z) {
    if (r.tintKind == TintKind::Fixed) return r.fixedColour;
    const auto* table = s_.tints.forKind(r.tintKind);
    if (!table) return 0xFFFFFF;
    if (!tintsFilled_) {
        tintsFilled_ = true;
        if (!provider_.sectionTints(snap_.biomes, originX_, baseY_, originZ_, s_.tints)) {
            static constexpr uint8_t kKinds[4] = {TintKind::Grass, TintKind::Foliage, TintKind::DryFoliage, TintKind::Water};
            static constexpr int kTables[4] = {SectionTints::Grass, SectionTints::Foliage, SectionTints::DryFoliage,
                                               SectionTints::Water};
            for (int k = 0; k < 4; ++k) {
                StateRenderInfo blank;
                blank.tintKind = kKinds[k];
                s_.tints.tables[size_t(kTables[k])].fill(provider_.defaultTint(blank));
            }
        }
    }
    return (*table)[size_t(x + 16 * z)];
}

SectionVertex* Mesher::quadSlot(uint8_t layer, uint8_t facing, uint16_t box) {
    // Layer 2 is packed in its own order, so past its first kSectionQuadBudget quads nothing of it
    // is ever drawn; layers 0 and 1 are packed group by group.
    uint32_t& kept = kept_[layer][layer == 2 ? 0 : std::min<int>(facing, kNoFacing)];
    if (kept >= kSectionQuadBudget) return nullptr;
    ++kept;
    std::vector<uint8_t>& facings = out_.facings[layer];
    const size_t quad = quads_[layer]++;
    if (quad == facings.size()) {
        const size_t grown = quad + std::max<size_t>(64, quad);
        facings.resize(grown);
        out_.vertices[layer].resize(4 * grown);
        if (layer < 2) out_.boxes[layer].resize(grown);
    }
    facings[quad] = facing;
    if (layer < 2) out_.boxes[layer][quad] = box;
    return out_.vertices[layer].data() + 4 * quad;
}

bool Mesher::addQuad(uint8_t layer, uint8_t facing, const SectionVertex* v) {
    SectionVertex* to = quadSlot(layer, facing, layer < 2 ? pieceBox(v) : kAnyBox);
    if (!to) return false;
    std::memcpy(static_cast<void*>(to), v, 4 * sizeof(SectionVertex));
    return true;
}

// The piece box of a cube face of Face F (or a merged rectangle of them) over cells u0.. and
// v0.. of slice `slice`: what pieceBox finds from its vertices, from whole blocks (the face spans
// lo..hi blocks within 0..16 along each axis, and has an area).
template <int F>
uint16_t cubeFaceBox(int slice, int u0, int v0, int width, int height) {
    constexpr FaceAxes axes = kFaces[F];
    const int n = slice + kCorners[F][0][axes.normalAxis];
    uint8_t span[3];
    span[axes.normalAxis] = pieceBoxSpan(n, n, 1);
    span[axes.uAxis] = pieceBoxSpan(u0, u0 + width, 1);
    span[axes.vAxis] = pieceBoxSpan(v0, v0 + height, 1);
    return pieceBoxOf(span[0], span[1], span[2]);
}

template <int F>
void Mesher::emitCubeFace(int slice, int u0, int v0, int width, int height, uint64_t key, const PackedSample* samples) {
    constexpr FaceAxes axes = kFaces[F];
    SectionVertex* quad = quadSlot(uint8_t(key >> 56), uint8_t(F), cubeFaceBox<F>(slice, u0, v0, width, height));
    if (!quad) return;
    const int layer = int(key >> 16 & 0xFFFF);
    const uint32_t tint = uint32_t(key >> 32) & 0xFFFFFF;
    // The corners in table order; the quad starts at corner 1 when its diagonal 1-3 is the
    // less occluded one.
    const int first = packedAo(samples[1]) + packedAo(samples[3]) < packedAo(samples[0]) + packedAo(samples[2]) ? 1 : 0;
    // What packVertex gives for whole-block positions and texture coordinates, without its
    // rounding of doubles. The position and texture words are whole-word sums: those of the
    // corner at (u0, v0) and a step along u (the width) or v (the height) per corner. Every
    // field of a sum lies within its 16 bits, so the borrows of the texture steps that go down
    // cancel out.
    int p[3];
    p[axes.normalAxis] = slice + kCorners[F][0][axes.normalAxis];
    p[axes.uAxis] = u0;
    p[axes.vAxis] = v0;
    int tu, tv;
    faceUv(F, p[0], p[1], p[2], tu, tv);
    const uint64_t low = lowWord(p[0] * 1024, p[1] * 1024, p[2] * 1024, layer);
    const uint64_t middle = middleWord(tu * 1024, tv * 1024, tint, 0);
    constexpr int kFieldShifts[3] = {0, 16, 32};
    // Texture coordinates per block along an axis (faceUv's slopes).
    auto slope = [](int axis) {
        int e[3] = {0, 0, 0}, u = 0, v = 0, u1 = 0, v1 = 0;
        faceUv(F, e[0], e[1], e[2], u, v);
        e[axis] = 1;
        faceUv(F, e[0], e[1], e[2], u1, v1);
        return std::array<int, 2>{u1 - u, v1 - v};
    };
    auto steps = [&](int axis, int count, uint64_t& lowStep, uint64_t& middleStep) {
        const std::array<int, 2> st = slope(axis);
        lowStep = uint64_t(count * 1024) << kFieldShifts[axis];
        middleStep = uint64_t(int64_t(st[0]) * count * 1024) + (uint64_t(int64_t(st[1]) * count * 1024) << 16);
    };
    uint64_t lowU, middleU, lowV, middleV;
    steps(axes.uAxis, width, lowU, middleU);
    steps(axes.vAxis, height, lowV, middleV);
    for (int k = 0; k < 4; ++k) {
        const uint64_t cu = uint64_t(kCorners[F][k][axes.uAxis]), cv = uint64_t(kCorners[F][k][axes.vAxis]);
        const PackedSample sample = samples[k];
        storeVertex(quad + ((k - first) & 3), low + cu * lowU + cv * lowV,
                    middle + cu * middleU + cv * middleV + (uint64_t(cubeShade(F, packedAo(sample))) << 56),
                    highWord(packedSky(sample) * 17 / 4, packedBlock(sample) * 17 / 4));
    }
}

void Mesher::markFaceCorners(int f, const int cell[3], int width, int height) {
    // The four corners are the face's plane (one coordinate along the normal) crossed with both
    // ends of its u and v extents; those outside the 17 x 17 x 17 lattice are left out.
    const FaceAxes& axes = kFaces[f];
    const int n = cell[axes.normalAxis] + kCorners[f][0][axes.normalAxis];
    if (n < 0 || n > 16) return;
    const int us[2] = {cell[axes.uAxis], cell[axes.uAxis] + width};
    const int vs[2] = {cell[axes.vAxis], cell[axes.vAxis] + height};
    uint32_t* alongU = s_.corners[axes.uAxis];
    uint32_t* alongV = s_.corners[axes.vAxis];
    for (const int u : us) {
        if (u < 0 || u > 16) continue;
        for (const int v : vs) {
            if (v < 0 || v > 16) continue;
            int p[3];
            p[axes.normalAxis] = n;
            p[axes.uAxis] = u;
            p[axes.vAxis] = v;
            const int row = latticeRow(p[1], p[2]);
            alongU[row] |= 1u << p[0];
            alongV[row] |= 1u << p[0];
        }
    }
}

template <int F>
void Mesher::markSinglesOf() {
    // A lone face's four corners, the faces of a row at once where the lattice rows run along
    // the same axis as the row (Up, Down, South, North: cell bit x has corners at x and x + 1).
    auto mark = [&](int axisA, int axisB, int y, int z, uint32_t bits) {
        s_.corners[axisA][latticeRow(y, z)] |= bits;
        s_.corners[axisB][latticeRow(y, z)] |= bits;
    };
    auto across = [](uint32_t m) { return m | m << 1; };
    for (int a = 0; a < 16; ++a) {
        for (uint32_t bs = s_.singleMasks[F][a]; bs != 0; bs &= bs - 1) {
            const int b = std::countr_zero(bs);
            const int row = a * 16 + b;
            const uint32_t m = s_.singleRows[F][row];
            s_.singleRows[F][row] = 0;
            if constexpr (F == Face::East || F == Face::West) {
                // x = a (the plane x + 1 or x), y = b, bits z; corners at y, y + 1 and z, z + 1.
                const uint32_t bit = 1u << (a + (F == Face::East ? 1 : 0));
                for (uint32_t zs = m; zs != 0; zs &= zs - 1) {
                    const int z = std::countr_zero(zs);
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dz = 0; dz < 2; ++dz) mark(2, 1, b + dy, z + dz, bit);
                }
            } else if constexpr (F == Face::Up || F == Face::Down) {
                // y = a (the plane y + 1 or y), z = b.
                for (int dz = 0; dz < 2; ++dz) mark(0, 2, a + (F == Face::Up ? 1 : 0), b + dz, across(m));
            } else {
                // y = a, z = b (the plane z + 1 or z).
                for (int dy = 0; dy < 2; ++dy) mark(0, 1, a + dy, b + (F == Face::South ? 1 : 0), across(m));
            }
        }
        s_.singleMasks[F][a] = 0;
    }
}

void Mesher::clearSingles() {
    for (int f = 0; f < 6; ++f)
        for (int a = 0; a < 16; ++a) {
            for (uint32_t bs = s_.singleMasks[f][a]; bs != 0; bs &= bs - 1) s_.singleRows[f][a * 16 + std::countr_zero(bs)] = 0;
            s_.singleMasks[f][a] = 0;
        }
}

void Mesher::markOutsideCorners() {
    // The opaque cubes around the section are meshed with their own sections, merged in ways this
    // one cannot see: each face they may draw is taken as a single face with all four corners.
    // By window rows: a face may be drawn where the cell it faces does not occlude or lies
    // outside the window. A row's faces of one Face mark their corners in lattice rows at once:
    // window bit b is cell x = b - 1, whose faces have corners at lattice x = b - 1 and b.
    auto mark = [&](int axisA, int axisB, int y, int z, uint32_t bits) {
        if (y < 0 || y > 16 || z < 0 || z > 16 || !bits) return;
        s_.corners[axisA][latticeRow(y, z)] |= bits;
        s_.corners[axisB][latticeRow(y, z)] |= bits;
    };
    // The rows inside the section have only two cells outside it, x -1 and x 16: their faces are
    // found by columns, as masks over z per y (bit z), and mark lattice x 0 and 16.
    uint32_t columns[2][kEdge];     // per column, by window y, whether the cell occludes by window z
    uint32_t sideFaces[2][16] = {};  // per column, by y over z: its face towards the section's cells
    for (int wy = 0; wy < kEdge; ++wy) {
        uint32_t west = 0, east = 0, westSide = 0, eastSide = 0;
        for (int wz = 0; wz < kEdge; ++wz) {
            const uint32_t r = s_.occludingRows[wy * kEdge + wz];
            west |= (r & 1) << wz;
            east |= (r >> 17 & 1) << wz;
            westSide |= (r & ~(r >> 1) & 1) << wz;
            eastSide |= (r >> 17 & ~(r >> 16) & 1) << wz;
        }
        columns[0][wy] = west;
        columns[1][wy] = east;
        if (wy >= 1 && wy <= 16) {
            sideFaces[0][wy - 1] = westSide >> 1 & 0xFFFF;
            sideFaces[1][wy - 1] = eastSide >> 1 & 0xFFFF;
        }
    }
    for (int c = 0; c < 2; ++c) {
        uint32_t up[17] = {}, down[17] = {}, south[17] = {}, north[17] = {};  // by y, over z; y 16 none
        uint32_t any = 0;
        for (int y = 0; y < 16; ++y) {
            const uint32_t* column = &columns[c][y + 1];
            const uint32_t here = column[0] >> 1 & 0xFFFF;
            up[y] = here & ~(column[1] >> 1);
            down[y] = here & ~(column[-1] >> 1);
            south[y] = here & ~(column[0] >> 2);
            north[y] = here & ~column[0];
            any |= up[y] | down[y] | south[y] | north[y] | sideFaces[c][y];
        }
        if (!any) continue;
        const uint32_t bit = c == 0 ? 1u : 1u << 16;
        auto spread = [](uint32_t m) { return m | m << 1; };
        for (int ly = 0; ly <= 16; ++ly) {
            const uint32_t below = ly > 0 ? 1 : 0;  // rows ly - 1 and ly; row 16 is none
            const uint32_t sides = (ly < 16 ? sideFaces[c][ly] : 0u) | (below ? sideFaces[c][ly - 1] : 0u);
            const uint32_t flat = spread((below ? up[ly - 1] : 0u) | down[ly]);
            const uint32_t across = (south[ly] | (below ? south[ly - 1] : 0u)) << 1 | north[ly] | (below ? north[ly - 1] : 0u);
            const uint32_t marks[3] = {flat | across, spread(sides) | across, spread(sides) | flat};
            for (int axis = 0; axis < 3; ++axis)
                for (uint32_t m = marks[axis]; m != 0; m &= m - 1)
                    s_.corners[axis][latticeRow(ly, std::countr_zero(m))] |= bit;
        }
    }
    // The window rows outside the section, every cell of them outside it.
    auto outsideRow = [&](int y, int z) {
        const int windowRow = (y + 1) * kEdge + z + 1;
        const uint32_t occluding = s_.occludingRows[windowRow];
        if (!occluding) return;
        const uint32_t here = s_.occludingRows[windowRow];
        const uint32_t east = occluding & ~(here >> 1);
        const uint32_t west = occluding & ~(here << 1);
        const uint32_t up = occluding & ~(y < 16 ? s_.occludingRows[windowRow + kEdge] : 0u);
        const uint32_t down = occluding & ~(y > -1 ? s_.occludingRows[windowRow - kEdge] : 0u);
        const uint32_t south = occluding & ~(z < 16 ? s_.occludingRows[windowRow + 1] : 0u);
        const uint32_t north = occluding & ~(z > -1 ? s_.occludingRows[windowRow - 1] : 0u);
        // East and West: the plane x = b or b - 1, corners at y, y + 1 and z, z + 1 (u z, v y).
        const uint32_t sides = (east & kLatticeRowBits) | (west >> 1);
        // Deep in the ground no face of the row is drawn: one test for its twelve marks.
        if (!(sides | up | down | south | north)) return;
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz) mark(2, 1, y + dy, z + dz, sides);
        // Up and Down: the plane y + 1 or y, corners at x = b - 1, b and z, z + 1 (u x, v z).
        auto across = [](uint32_t m) { return ((m >> 1) | m) & kLatticeRowBits; };
        for (int dz = 0; dz < 2; ++dz) {
            mark(0, 2, y + 1, z + dz, across(up));
            mark(0, 2, y, z + dz, across(down));
        }
        // South and North: the plane z + 1 or z, corners at x = b - 1, b and y, y + 1 (u x, v y).
        for (int dy = 0; dy < 2; ++dy) {
            mark(0, 1, y + dy, z + 1, across(south));
            mark(0, 1, y + dy, z, across(north));
        }
    };
    for (int z = -1; z <= 16; ++z) {
        outsideRow(-1, z);
        outsideRow(16, z);
    }
    for (int y = 0; y < 16; ++y) {
        outsideRow(y, -1);
        outsideRow(y, 16);
    }
}

template <int F>
void Mesher::cubeFacesOf(uint16_t (&keyRows)[16]) {
    static constexpr int kCellSteps[3] = {1, 256, 16};  // section index steps along x, y, z
    constexpr FaceAxes axes = kFaces[F];
    constexpr int step = kFaceSteps[F];
    constexpr int cellN = kCellSteps[axes.normalAxis], cellU = kCellSteps[axes.uAxis], cellV = kCellSteps[axes.vAxis];
    constexpr int windowN = kAxisSteps[axes.normalAxis], windowU = kAxisSteps[axes.uAxis],
                  windowV = kAxisSteps[axes.vAxis];
    constexpr bool positive = F % 2 == 0;
    std::vector<CubeFace>& faces = s_.faces;
    for (int slice = 0; slice < 16; ++slice) {
        if (!(s_.sliceFaces[F] >> slice & 1)) continue;
        const bool edge = slice == (positive ? 15 : 0);
        uint32_t keyed = 0;  // rows with keys to merge
        for (uint32_t rows = s_.sliceRows[F][slice]; rows != 0; rows &= rows - 1) {
            const int v = std::countr_zero(rows);
            // The faces of row v of the slice as a mask over u: for East and West (u along z)
            // the masks by x and y, else one row's mask.
            uint32_t row = F < 2 ? s_.sideColumns[F][slice * 16 + v] : s_.faceRows[F][F < 4 ? slice * 16 + v : v * 16 + slice];
            // The rows along x (all but East and West): each corner's closedCorners bit for the
            // whole row from the occluding masks of the window rows beyond the light cells.
            uint32_t closedRows[4] = {};
            const int w0 = windowIndex(0, 0, 0) + slice * windowN + v * windowV;
            if constexpr (F >= 2) {
                if (!edge && options_.ambientOcclusion) {
                    const int beyond = (w0 + step + step) / kEdge;  // the window row of cell x = -1
                    for (int k = 0; k < 4; ++k) {
                        const int a = kCornerSteps.a[F][k], b = kCornerSteps.b[F][k];
                        const uint32_t sides = s_.occludingRows[beyond] >> (1 + a);   // bit u: u + a beyond
                        const uint32_t across = s_.occludingRows[beyond + b / kEdge] >> 1;  // u beyond, + b
                        closedRows[k] = sides & across;
                    }
                }
            }
            for (; row != 0; row &= row - 1) {
                const int u = std::countr_zero(row);
                const int i = slice * cellN + v * cellV + u * cellU;
                const StateRenderInfo* r = s_.infos[i];
                const int w = w0 + u * windowU;
                unsigned closed;
                if constexpr (F >= 2)
                    closed = (closedRows[0] >> u & 1) | (closedRows[1] >> u & 1) << 1 | (closedRows[2] >> u & 1) << 2 |
                             (closedRows[3] >> u & 1) << 3;
                else
                    closed = options_.ambientOcclusion ? closedCorners<F>(w + step, edge) : 0;
                PackedSample samples[4];
                cubeCorners<F>(w + step, closed, samples);
                int p[3];
                p[axes.normalAxis] = slice;
                p[axes.uAxis] = u;
                p[axes.vAxis] = v;
                const uint32_t tint = r->faceTint[F] < 0 ? 0xFFFFFFu : tintAt(*r, p[0], p[2]);
                const uint64_t key = 1u | uint64_t(samples[0]) | uint64_t(r->faceLayer[F]) << 16 | uint64_t(tint) << 32 |
                                     uint64_t(layerOf(*r, r->renderLayer)) << 56;
                if (samples[0] == samples[1] && samples[0] == samples[2] && samples[0] == samples[3]) {
                    s_.keys[v * 16 + u] = key;
                    keyRows[v] = uint16_t(keyRows[v] | 1u << u);
                    keyed |= 1u << v;
                    s_.keySamples[v * 16 + u] = samples[0];
                } else {
                    faces.push_back({key, uint8_t(F), uint8_t(slice), uint8_t(u), uint8_t(v), 1, 1,
                                     {samples[0], samples[1], samples[2], samples[3]}});
                    markSingle<F>(slice, u, v, key);
                }
            }
        }
        // Rectangles in scan order from each first key left: as wide as the key repeats, then
        // as high as whole rows of that width repeat it.
        for (; keyed != 0; keyed &= keyed - 1)
            for (const int v = std::countr_zero(keyed); keyRows[v] != 0;) {
                const int u = std::countr_zero(uint32_t(keyRows[v]));
                const uint64_t key = s_.keys[v * 16 + u];
                int width = 1;
                while (u + width < 16 && (keyRows[v] >> (u + width) & 1) && s_.keys[v * 16 + u + width] == key) ++width;
                const uint32_t span = ((1u << width) - 1) << u;
                int height = 1;
                for (; v + height < 16; ++height) {
                    if ((keyRows[v + height] & span) != span) break;
                    bool rowEqual = true;
                    for (int k = 0; k < width && rowEqual; ++k) rowEqual = s_.keys[(v + height) * 16 + u + k] == key;
                    if (!rowEqual) break;
                }
                for (int dv = 0; dv < height; ++dv) keyRows[v + dv] = uint16_t(keyRows[v + dv] & ~span);
                const PackedSample sample = s_.keySamples[v * 16 + u];
                if (width == 1 && height == 1) markSingle<F>(slice, u, v, key);
                else if ((key >> 56) == 0) s_.mergedFaces.push_back(uint32_t(faces.size()));
                faces.push_back({key, uint8_t(F), uint8_t(slice), uint8_t(u), uint8_t(v), uint8_t(width),
                                 uint8_t(height), {sample, sample, sample, sample}});
            }
    }
}

void Mesher::fullCubePass() {
    std::vector<CubeFace>& faces = s_.faces;
    faces.clear();
    // The keys of a slice's faces that may merge, with a mask per row of those set: the merge
    // clears the masks, so a key is only read where its row's mask has it.
    uint16_t keyRows[16] = {};
    s_.mergedFaces.clear();
    clearSingles();  // what a section without merged rectangles left (markSinglesOf clears its own)
    cubeFacesOf<Face::East>(keyRows);
    cubeFacesOf<Face::West>(keyRows);
    cubeFacesOf<Face::Up>(keyRows);
    cubeFacesOf<Face::Down>(keyRows);
    cubeFacesOf<Face::South>(keyRows);
    cubeFacesOf<Face::North>(keyRows);
    // Only opaque faces are drawn watertight: the sky through a gap in cut-out leaves or glass
    // is lost among the texture's own holes.
    auto mergedOpaque = [](const CubeFace& face) { return (face.width > 1 || face.height > 1) && (face.key >> 56) == 0; };
    const bool merged = !s_.mergedFaces.empty();
    if (merged) {
        std::memset(s_.corners, 0, sizeof s_.corners);
        for (const uint32_t index : s_.mergedFaces) {  // the lone faces: by rows below
            const CubeFace& face = faces[index];
            const FaceAxes& axes = kFaces[face.face];
            int cell[3];
            cell[axes.normalAxis] = face.slice;
            cell[axes.uAxis] = face.u;
            cell[axes.vAxis] = face.v;
            markFaceCorners(face.face, cell, face.width, face.height);
        }
        markSinglesOf<Face::East>();
        markSinglesOf<Face::West>();
        markSinglesOf<Face::Up>();
        markSinglesOf<Face::Down>();
        markSinglesOf<Face::South>();
        markSinglesOf<Face::North>();
        markOutsideCorners();
    }
    if (faces.empty()) return;
    for (const CubeFace& face : faces) {
        if (merged && mergedOpaque(face) && emitSplitFace(face)) continue;
        switch (face.face) {
        case Face::East: emitCubeFace<Face::East>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        case Face::West: emitCubeFace<Face::West>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        case Face::Up: emitCubeFace<Face::Up>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        case Face::Down: emitCubeFace<Face::Down>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        case Face::South: emitCubeFace<Face::South>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        default: emitCubeFace<Face::North>(face.slice, face.u, face.v, face.width, face.height, face.key, face.samples); break;
        }
    }
}

// The piece box of a quad of a split face over outline points (whole blocks within 0..16)
// `points` of a face of `axes`: what pieceBox finds from its vertices, the span along each axis
// from the points' least and greatest coordinate; a quad of no area (both its triangles' corners
// on one line, as the fans from corner 0 have along its edges) in the boxes of no area. The
// points lie in the face's plane, so only the normal's part of a cross product is not zero.
uint16_t fanQuadBox(const FaceAxes& axes, const int (*outline)[3], const int (&points)[4]) {
    const int ua = axes.uAxis, va = axes.vAxis;
    const int* a = outline[points[0]];
    bool area = false;
    for (int t = 0; t < 2 && !area; ++t) {
        const int *b = outline[points[1 + t]], *c = outline[points[2 + t]];
        area = (b[ua] - a[ua]) * (c[va] - a[va]) != (b[va] - a[va]) * (c[ua] - a[ua]);
    }
    auto span = [&](int axis) {
        int lo = 16, hi = 0;
        for (const int k : points) lo = std::min(lo, outline[k][axis]), hi = std::max(hi, outline[k][axis]);
        return pieceBoxSpan(lo, hi, 1);
    };
    uint8_t spans[3];
    spans[axes.normalAxis] = pieceBoxSpan(a[axes.normalAxis], a[axes.normalAxis], 1);
    spans[ua] = span(ua);
    spans[va] = span(va);
    return uint16_t((area ? 0 : kNoAreaBoxes) + pieceBoxOf(spans[0], spans[1], spans[2]));
}

bool Mesher::emitSplitFace(const CubeFace& face) {
    const int f = face.face;
    const FaceAxes& axes = kFaces[f];
    // The rectangle's outline from corner 0 round in drawing order, with every lattice point on
    // it where another face has a corner and an edge along the same line.
    int corners[4][3];
    for (int k = 0; k < 4; ++k) {
        const int* corner = kCorners[f][k];
        corners[k][axes.normalAxis] = face.slice + corner[axes.normalAxis];
        corners[k][axes.uAxis] = face.u + corner[axes.uAxis] * face.width;
        corners[k][axes.vAxis] = face.v + corner[axes.vAxis] * face.height;
    }
    int outline[64][3];
    int count = 0;
    int cornerPoints[4];
    for (int k = 0; k < 4; ++k) {
        const int* from = corners[k];
        const int* to = corners[(k + 1) & 3];
        const int axis = kEdgeAxes.axis[f][k];
        const int lo = std::min(from[axis], to[axis]), hi = std::max(from[axis], to[axis]);
        cornerPoints[k] = count;
        std::memcpy(outline[count++], from, sizeof(int[3]));
        // The marked points between the ends, as bits by their place along the edge: along x one
        // lattice row's bits, along y or z one bit of each row the edge crosses.
        uint32_t between;
        if (axis == 0) {
            between = s_.corners[0][latticeRow(from[1], from[2])] & ((1u << hi) - 1) & ~((2u << lo) - 1);
        } else {
            const int stride = axis == 1 ? 17 : 1;
            const uint32_t* row = &s_.corners[axis][latticeRow(axis == 1 ? 0 : from[1], axis == 2 ? 0 : from[2])];
            const int x = from[0];
            between = 0;
            for (int c = lo + 1; c < hi; ++c) between |= (row[c * stride] >> x & 1) << c;
        }
        int p[3] = {from[0], from[1], from[2]};
        const bool up = kEdgeAxes.up[f][k];
        for (; between != 0; ++count) {
            const int c = up ? std::countr_zero(between) : 31 - std::countl_zero(between);
            between &= ~(1u << c);
            p[axis] = c;
            std::memcpy(outline[count], p, sizeof(int[3]));
        }
    }
    if (count == 4) return false;

    const int layer = int(face.key >> 16 & 0xFFFF);
    const uint32_t tint = uint32_t(face.key >> 32) & 0xFFFFFF;
    const uint8_t renderLayer = uint8_t(face.key >> 56);
    const PackedSample s = face.samples[0];
    const uint8_t shade = cubeShade(f, packedAo(s));
    const uint32_t high = highWord(packedSky(s) * 17 / 4, packedBlock(s) * 17 / 4);
    uint64_t low[64], middle[64];
    for (int i = 0; i < count; ++i) {
        const int x = outline[i][0], y = outline[i][1], z = outline[i][2];
        int tu, tv;
        faceUv(f, x, y, z, tu, tv);
        low[i] = lowWord(x * 1024, y * 1024, z * 1024, layer);
        middle[i] = middleWord(tu * 1024, tv * 1024, tint, shade);
    }
    uint8_t quads[31][4];
    int quadCount = 0;
    if (cornerFans.load(std::memory_order_relaxed)) {
        // The cut of before: a fan from corner 0, quad (0, i, i + 1, i + 2) its triangles
        // (0, i, i + 1) and (0, i + 1, i + 2); those along corner 0's own edges have no area.
        for (int i = 1; i + 1 < count; i += 2, ++quadCount) {
            quads[quadCount][0] = 0, quads[quadCount][1] = uint8_t(i), quads[quadCount][2] = uint8_t(i + 1);
            quads[quadCount][3] = uint8_t(std::min(i + 2, count - 1));
        }
    } else {
        quadCount = splitFaceQuads(count, cornerPoints, quads);
    }
    for (int q = 0; q < quadCount; ++q) {
        const int points[4] = {quads[q][0], quads[q][1], quads[q][2], quads[q][3]};
        SectionVertex* quad = quadSlot(renderLayer, uint8_t(f), fanQuadBox(axes, outline, points));
        if (!quad) continue;
        for (int k = 0; k < 4; ++k) storeVertex(quad + k, low[points[k]], middle[points[k]], high);
    }
    return true;
}

void Mesher::drawModel(const StateRenderInfo& r, int x, int y, int z) {
    const int w = windowIndex(x, y, z);
    const Flag flags = s_.flags[w];
    const int X = originX_ + x, Y = baseY_ + y, Z = originZ_ + z;
    double dx = 0, dz = 0;
    if (flags & kOffset) {
        const std::array<double, 2> offset = randomBlockOffset(X, Z);
        dx = offset[0];
        dz = offset[1];
    }
    std::optional<JavaRandom> random;
    for (const RenderPart& part : r.parts) {
        if (part.choices.empty()) continue;
        const WeightedQuads* choice = &part.choices.front();
        if (part.choices.size() > 1 && part.totalWeight > 0) {
            if (!random) random.emplace(blockPositionHash(X, Y, Z) >> 16);
            int n = random->nextInt(part.totalWeight);
            for (const WeightedQuads& c : part.choices) {
                n -= c.weight;
                if (n < 0) {
                    choice = &c;
                    break;
                }
            }
        }
        if (!choice->quads) continue;
        for (const ModelQuad& q : *choice->quads) {
            if (q.cullface >= 0 && q.cullface < 6) {
                const int n = w + windowStep(kFaces[q.cullface].normal);
                if (occludes(n) || !keepAgainstSame(r, w, n)) continue;
            }
            const int facing = q.facing < 6 ? q.facing : Face::Up;
            const FaceAxes& axes = kFaces[facing];
            const uint32_t tint = q.tintIndex < 0 ? 0xFFFFFFu : tintAt(r, x, z);
            float shade = 1.0f;
            if (q.shade) shade = kFaces[q.shadeFacing >= 0 && q.shadeFacing < 6 ? q.shadeFacing : facing].shade;
            const uint8_t layer = layerOf(r, q.renderLayer);
            const uint8_t facingByte = q.axisAligned ? uint8_t(facing) : kNoFacing;

            int sky[4], block[4];
            float vertexShade[4];
            if (options_.ambientOcclusion && q.ambientOcclusion) {
                // The light cell: the neighbour for a face on the block's side (or a flat face of a
                // full-shape block), else the block's own cell unless it occludes.
                const int na = axes.normalAxis;
                float lo = q.pos[0][na], hi = q.pos[0][na];
                for (int k = 1; k < 4; ++k) lo = std::min(lo, q.pos[k][na]), hi = std::max(hi, q.pos[k][na]);
                const bool flat = hi - lo < 1e-5f;
                const bool positive = facing % 2 == 0;
                const bool onFace = positive ? hi > 0.9999f : lo < 1e-4f;
                bool neighbour = flat && (onFace || (flags & kFullShape));
                if (!neighbour && occludes(w)) neighbour = true;
                int c[3] = {x, y, z};
                if (neighbour)
                    for (int k = 0; k < 3; ++k) c[k] += axes.normal[k];
                const int lightCell = windowIndex(c[0], c[1], c[2]);
                CornerSample samples[4];
                faceCorners(facing, lightCell, c, samples);
                for (int j = 0; j < 4; ++j) {
                    const double pu = unitClamp(q.pos[j][axes.uAxis]);
                    const double pv = unitClamp(q.pos[j][axes.vAxis]);
                    double s = 0, b = 0, ao = 0;
                    for (int k = 0; k < 4; ++k) {
                        const double weight = (kCorners[facing][k][axes.uAxis] ? pu : 1 - pu) *
                                              (kCorners[facing][k][axes.vAxis] ? pv : 1 - pv);
                        s += weight * samples[k].sky;
                        b += weight * samples[k].block;
                        ao += weight * samples[k].ao;
                    }
                    sky[j] = int(std::lround(s * 17 / 4));
                    block[j] = int(std::lround(b * 17 / 4));
                    vertexShade[j] = shade * float(1 - 0.2 * ao);
                }
            } else {
                int s = skyOf(w), b = blockOf(w);
                if (q.cullface >= 0 && q.cullface < 6) {
                    const int n = w + windowStep(kFaces[q.cullface].normal);
                    s = std::max(s, skyOf(n));
                    b = std::max(b, blockOf(n));
                }
                for (int j = 0; j < 4; ++j) sky[j] = s * 17, block[j] = b * 17, vertexShade[j] = shade;
            }
            SectionVertex v[4];
            for (int j = 0; j < 4; ++j)
                v[j] = packVertex(q.pos[j][0] + x + dx, q.pos[j][1] + y, q.pos[j][2] + z + dz, q.layer, q.uv[j][0],
                                  q.uv[j][1], tint, vertexShade[j], sky[j], block[j]);
            addQuad(layer, facingByte, v);
        }
    }
}

void Mesher::drawFluid(const StateRenderInfo& r, int x, int y, int z) {
    const Flag fluid = r.isLava ? kLava : kWater;
    const int w = windowIndex(x, y, z);
    auto same = [&](int cell) { return (s_.flags[cell] & fluid) != 0; };
    const uint32_t tint = r.fluidTint < 0 ? 0xFFFFFFu : tintAt(r, x, z);
    const int above = w + kStepY;
    const int sky = std::max(skyOf(w), skyOf(above)) * 17;
    const int block = r.isLava ? 255 : std::max(blockOf(w), blockOf(above)) * 17;
    const uint8_t layer = layerOf(r, r.renderLayer);

    // Heights of the corners (x, z), (x, z + 1), (x + 1, z + 1), (x + 1, z).
    double heights[4] = {1, 1, 1, 1};
    const bool top = !same(above);
    if (top) {
        static constexpr int kCornerXZ[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            const int cx = x + kCornerXZ[k][0], cz = z + kCornerXZ[k][1];
            double sum = 0, weight = 0;
            bool full = false;
            for (int ox = cx - 1; ox <= cx && !full; ++ox)
                for (int oz = cz - 1; oz <= cz; ++oz) {
                    const int column = windowIndex(ox, y, oz);
                    if (same(column + kStepY)) {
                        full = true;
                        break;
                    }
                    if (same(column)) {
                        const int level = registry_.stateInfo(s_.states[column]).fluidLevel;
                        const double h = level >= 1 && level <= 7 ? (8 - level) / 9.0 : 8.0 / 9.0;
                        const double wgt = h >= 0.8 ? 10 : 1;
                        sum += h * wgt;
                        weight += wgt;
                    } else if (!occludes(column)) {
                        weight += 1;
                    }
                }
            heights[k] = full ? 1.0 : weight > 0 ? sum / weight : 0.0;
        }
    }
    auto heightAt = [&](int cx, int cz) { return heights[cx == 0 ? (cz == 0 ? 0 : 1) : (cz == 0 ? 3 : 2)]; };

    auto emit = [&](int f, int texture, bool flow) {
        const FaceAxes& axes = kFaces[f];
        SectionVertex v[4];
        for (int k = 0; k < 4; ++k) {
            const int* c = kCorners[f][k];
            const double h = c[1] ? heightAt(c[0], c[2]) : 0.0;
            const double px = x + c[0], py = y + h, pz = z + c[2];
            double tu, tv;
            faceUv(f, px, py, pz, tu, tv);
            if (flow) tv = c[1] ? 1 - h : 1;  // the flowing texture runs down from the surface
            v[k] = packVertex(px, py, pz, texture, tu, tv, tint, axes.shade, sky, block);
        }
        addQuad(layer, kNoFacing, v);
        return std::array<SectionVertex, 4>{v[0], v[1], v[2], v[3]};
    };
    if (top) {
        const auto v = emit(Face::Up, r.fluidStill, false);
        const SectionVertex back[4] = {v[0], v[3], v[2], v[1]};
        addQuad(layer, kNoFacing, back);
    }
    const int below = w - kStepY;
    if (!same(below) && !occludes(below)) emit(Face::Down, r.fluidStill, false);
    for (int f : {Face::East, Face::West, Face::South, Face::North}) {
        const int n = w + windowStep(kFaces[f].normal);
        if (!same(n) && !occludes(n)) emit(f, r.fluidFlow, true);
    }
}

void Mesher::perBlockPass() {
    const StateRenderInfo* water = nullptr;
    for (int k = 0; k < s_.blockCount; ++k) {
        const int i = s_.blockCells[k];
        const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
        const StateRenderInfo* r = s_.infos[i];
        if (r->kind == RenderKind::Model) drawModel(*r, x, y, z);
        if (r->kind == RenderKind::Fluid) drawFluid(*r, x, y, z);
        else if (s_.flags[windowIndex(x, y, z)] & kWater) {
            if (!water) water = &provider_.renderInfo(commonBlocks().water);
            drawFluid(*water, x, y, z);
        }
    }
}

SectionGeometry Mesher::run() {
    if (earlyEnd(out_)) return std::move(out_);
    for (size_t layer = 0; layer < 3; ++layer) {
        out_.vertices[layer] = std::move(s_.vertices[layer]);
        out_.vertices[layer].clear();
        out_.facings[layer] = std::move(s_.facings[layer]);
        out_.facings[layer].clear();
        if (layer < 2) {
            out_.boxes[layer] = std::move(s_.boxes[layer]);
            out_.boxes[layer].clear();
        }
    }
    fillWindow();
    floodConnectivity(out_);
    const bool blocks = collectRecords();
    findCubeFaces();
    if (blocks) perBlockPass();
    fullCubePass();
    for (size_t layer = 0; layer < 3; ++layer) {
        out_.vertices[layer].resize(4 * quads_[layer]);
        out_.facings[layer].resize(quads_[layer]);
        if (layer < 2) out_.boxes[layer].resize(quads_[layer]);
    }
    return std::move(out_);
}

}  // namespace

SectionSide sectionSideOf(int face) {
    switch (face) {
    case Face::East: return SectionSide::East;
    case Face::West: return SectionSide::West;
    case Face::Up: return SectionSide::Up;
    case Face::Down: return SectionSide::Down;
    case Face::South: return SectionSide::South;
    default: return SectionSide::North;
    }
}

int64_t blockPositionHash(int x, int y, int z) {
    const int64_t product = static_cast<int32_t>(static_cast<uint32_t>(x) * 3129871u);
    const uint64_t l = uint64_t(product) ^ (uint64_t(int64_t(z)) * 116129781ULL) ^ uint64_t(int64_t(y));
    return static_cast<int64_t>(l * (l * 42317861ULL + 11ULL));
}

std::array<double, 2> randomBlockOffset(int x, int z) {
    const int64_t h = blockPositionHash(x, 0, z);
    return {std::clamp((double((h >> 16) & 15) / 15.0 - 0.5) * 0.5, -0.25, 0.25),
            std::clamp((double((h >> 24) & 15) / 15.0 - 0.5) * 0.5, -0.25, 0.25)};
}

void setMesherByteShuffles(bool on) { byteShuffles.store(on); }

int splitFaceQuads(int count, const int (&corners)[4], uint8_t (*quads)[4]) {
    auto corner = [&](int k) { return k == 4 ? count : corners[k]; };
    auto bare = [&](int k) { return corner(k + 1) - corners[k] == 1; };  // edge k has no points
    uint8_t triangles[62][3];
    int n = 0;
    int apex = -1;
    for (int c = 0; c < 4 && apex < 0; ++c)
        if (bare(c) && bare((c + 3) & 3)) apex = c;
    if (apex >= 0) {
        // Every triangle (apex, i, i + 1) has its last two points on an edge away from the apex.
        const int s = corners[apex];
        auto at = [&](int i) { return uint8_t((s + i) % count); };
        for (int i = 1; i + 1 < count; ++i) {
            triangles[n][0] = at(0), triangles[n][1] = at(i), triangles[n][2] = at(i + 1);
            ++n;
        }
    } else {
        // A strip from corner 0 to corner 2: side a goes forward over edges 0 and 1, side b back
        // over edges 3 and 2. A triangle takes two points in a row of one side, which lie on an
        // edge, and one of the other side, which lies off that edge's line as long as it is
        // neither end; so the strip starts with (0, a1, b1), takes corner 2 last, and between
        // them steps the side that is less far along its way.
        const int along = corners[2], back = count - corners[2];
        auto a = [](int i) { return uint8_t(i); };
        auto b = [&](int j) { return uint8_t(j == 0 ? 0 : count - j); };
        auto add = [&](uint8_t p, uint8_t q, uint8_t r) {
            triangles[n][0] = p, triangles[n][1] = q, triangles[n][2] = r;
            ++n;
        };
        add(0, a(1), b(1));
        int i = 1, j = 1;
        while (i < along - 1 || j < back - 1) {
            const bool stepA = j == back - 1 || (i < along - 1 && i * back <= j * along);
            if (stepA) {
                add(a(i), a(i + 1), b(j));
                ++i;
            } else {
                add(a(i), b(j + 1), b(j));
                ++j;
            }
        }
        add(a(along - 1), a(along), b(back - 1));
    }
    // Pairs: the first triangle turned so that its edge from its last point back to its first
    // is the one the second shares.
    int out = 0;
    for (int t = 0; t < n; t += 2) {
        uint8_t* quad = quads[out++];
        const uint8_t* first = triangles[t];
        if (t + 1 == n) {
            quad[0] = first[0], quad[1] = first[1], quad[2] = first[2], quad[3] = first[2];
            continue;
        }
        const uint8_t* second = triangles[t + 1];
        for (int r = 0; r < 3; ++r) {
            const uint8_t p = first[r], q = first[(r + 1) % 3], c = first[(r + 2) % 3];
            int k = 0;
            while (k < 3 && !(second[k] == p && second[(k + 1) % 3] == c)) ++k;
            if (k == 3) continue;
            quad[0] = p, quad[1] = q, quad[2] = c, quad[3] = second[(k + 2) % 3];
            break;
        }
    }
    return out;
}

void setMesherCornerFans(bool on) { cornerFans.store(on); }

size_t meshScratchBytes() { return sizeof(Scratch); }

void recycleSectionGeometry(SectionGeometry&& geometry) {
    Scratch& s = threadScratch();
    for (size_t layer = 0; layer < 3; ++layer) {
        if (geometry.vertices[layer].capacity() > s.vertices[layer].capacity())
            s.vertices[layer] = std::move(geometry.vertices[layer]);
        if (geometry.facings[layer].capacity() > s.facings[layer].capacity())
            s.facings[layer] = std::move(geometry.facings[layer]);
        if (layer < 2 && geometry.boxes[layer].capacity() > s.boxes[layer].capacity())
            s.boxes[layer] = std::move(geometry.boxes[layer]);
    }
}

MeshSnapshot snapshotSections(const World& world, int chunkX, int sectionIndex, int chunkZ) {
    MeshSnapshot snap;
    const SectionPtr bedrock = uniformSection(commonBlocks().bedrock);
    for (int dz = 0; dz < 3; ++dz)
        for (int dx = 0; dx < 3; ++dx) {
            const Chunk* chunk = world.findChunk(ChunkPos{chunkX + dx - 1, chunkZ + dz - 1});
            if (chunk) {
                snap.biomes[size_t(3 * dz + dx)] = chunk->biomes;
                snap.light[size_t(3 * dz + dx)] = chunk->light;
            }
            for (int dy = 0; dy < 3; ++dy) {
                const int s = sectionIndex + dy - 1;
                SectionPtr& slot = snap.sections[size_t(9 * dz + 3 * dy + dx)];
                if (s < 0) slot = bedrock;
                else if (chunk && s < kSectionsPerChunk) slot = chunk->sections[size_t(s)];
            }
        }
    return snap;
}

SectionGeometry meshSection(const MeshSnapshot& snapshot, BlockRenderProvider& provider, int originX, int baseY,
                            int originZ, const MeshOptions& options) {
    const std::shared_ptr<BlockRegistry> registry = sharedBlockRegistry();
    return Mesher(snapshot, provider, *registry, originX, baseY, originZ, options).run();
}

}  // namespace drovik
