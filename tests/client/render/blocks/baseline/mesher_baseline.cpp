// The section mesher and its packing as main had them on 2026-12-28 (commit 80568e93), before
// the inner work was redone once more for speed: kept beside the new code so that
// bench_section_mesher times the old against the new in one run. Nothing else calls it.
#include "tests/client/render/blocks/baseline/mesher_baseline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "client/data/block_registry.h"
#include "client/render/blocks/section_mesher.h"
#include "client/world/chunk_light.h"
#include "client/world/world.h"

namespace drovik::baseline {
namespace {

// The packing of the same day (the mesher draws through its packVertex).
// value x 1024 to the nearest integer, halves away from zero, within int16.
int16_t fixed16(double value) {
    const double scaled = value * 1024.0;
    if (!(scaled == scaled)) return 0;  // NaN
    const double rounded = std::round(scaled);
    if (rounded <= -32768.0) return -32768;
    if (rounded >= 32767.0) return 32767;
    return static_cast<int16_t>(rounded);
}

uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }


SectionVertex packVertex(double x, double y, double z, int layer, double u, double v, uint32_t tint, float shade,
                         int sky, int block) {
    SectionVertex out;
    out.x = fixed16(x);
    out.y = fixed16(y);
    out.z = fixed16(z);
    out.layer = static_cast<int16_t>(layer);
    out.u = fixed16(u);
    out.v = fixed16(v);
    out.red = static_cast<uint8_t>(tint >> 16);
    out.green = static_cast<uint8_t>(tint >> 8);
    out.blue = static_cast<uint8_t>(tint);
    const float s = shade == shade ? std::clamp(shade, 0.0f, 1.0f) : 0.0f;
    out.shade = static_cast<uint8_t>(std::lround(double(s) * 255.0));
    out.sky = clampByte(sky);
    out.block = clampByte(block);
    return out;
}

uint8_t oldSlantedSlot(const SectionVertex* q) {
    int diagonal = -1;
    for (int t = 0; t < 2; ++t) {
        const SectionVertex &a = q[0], &b = q[1 + t], &c = q[2 + t];
        const double u[3] = {double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
        const double v[3] = {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length == 0) continue;  // draws nothing
        if (n[0] == 0 || n[2] == 0) return kRestSlot;
        // The cosine to the diagonal on the normal's side, against that of kDiagonalSlack.
        const double cosine = (std::fabs(n[0]) + std::fabs(n[2])) / (std::sqrt(2.0) * length);
        if (cosine < 1 - kDiagonalSlack * kDiagonalSlack / 2) return kRestSlot;
        const int d = (n[0] > 0 ? 0 : 2) + (n[2] > 0 ? 0 : 1);
        if (diagonal >= 0 && diagonal != d) return kRestSlot;
        diagonal = d;
    }
    return diagonal < 0 ? kRestSlot : uint8_t(kFirstDiagonalSlot + diagonal);
}

// The boxes are today's (this copy is kept for its speed, and its upload is compared with
// today's).
uint16_t oldPieceBox(const SectionVertex* q) { return drovik::pieceBox(q); }

uint32_t oldPackLayer(const SectionVertexList& vertices, const std::vector<uint8_t>& facings, uint32_t& budget,
                   SectionVertexList& out, std::array<uint32_t, kFacingGroups>& groupCounts,
                   std::vector<SectionPiece>* pieces) {
    const size_t quads = vertices.size() / 4;
    const bool useFacings = facings.size() == quads;
    auto groupOf = [&](size_t q) -> size_t { return useFacings ? std::min<size_t>(facings[q], kNoFacing) : kNoFacing; };

    std::array<size_t, kFacingGroups> quadCounts{};
    for (size_t q = 0; q < quads; ++q) ++quadCounts[groupOf(q)];

    // Only the quads that fit are copied: the list is cut after whole groups in group order, a
    // group's quads kept in input order, so what is kept depends on the groups before it alone.
    const size_t n = std::min<size_t>(budget, quads * 4) & ~size_t(3);
    std::array<size_t, kFacingGroups> keep{};
    size_t left = n;
    for (int g = 0; g < kFacingGroups; ++g) {
        keep[size_t(g)] = std::min(quadCounts[size_t(g)], left / 4);
        left -= keep[size_t(g)] * 4;
        groupCounts[size_t(g)] = static_cast<uint32_t>(keep[size_t(g)] * 4);
    }

    // The kept quads' pieces (slot * kPieceBoxes + box), counted; slots follow the group order.
    constexpr size_t kKeys = size_t(kPieceSlots) * kPieceBoxes;
    std::vector<uint16_t> keys(quads, uint16_t(kKeys));
    std::array<size_t, kKeys> keyCounts{};
    std::array<size_t, kFacingGroups> seen{};
    for (size_t q = 0; q < quads; ++q) {
        const size_t g = groupOf(q);
        if (seen[g]++ >= keep[g]) continue;
        const SectionVertex* quad = &vertices[q * 4];
        const size_t slot = g < kNoFacing ? g : oldSlantedSlot(quad);
        keys[q] = uint16_t(slot * kPieceBoxes + oldPieceBox(quad));
        ++keyCounts[keys[q]];
    }
    std::array<size_t, kKeys> next{};
    size_t start = 0;
    for (size_t k = 0; k < kKeys; ++k) {
        next[k] = start;
        start += keyCounts[k] * 4;
        if (pieces != nullptr && keyCounts[k] != 0)
            pieces->push_back({uint8_t(k / kPieceBoxes), uint16_t(k % kPieceBoxes), uint16_t(keyCounts[k])});
    }
    const size_t base = out.size();
    out.resize(base + n);
    for (size_t q = 0; q < quads; ++q) {
        if (keys[q] == kKeys) continue;
        const size_t g = groupOf(q);
        const size_t at = next[keys[q]];
        next[keys[q]] += 4;
        const uint8_t face = g < kNoFacing ? uint8_t(g + 1) : uint8_t(0);
        for (size_t k = 0; k < 4; ++k) {
            SectionVertex v = vertices[q * 4 + k];
            v.face = face;
            out[base + at + k] = v;
        }
    }
    budget -= static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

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

// One vertex of a full-cube face, whose position and texture coordinates are whole blocks (0..16):
// what packVertex gives for them, without its rounding of doubles.
SectionVertex cubeVertex(int x, int y, int z, int layer, int u, int v, uint32_t tint, uint8_t shade, int sky,
                         int block) {
    SectionVertex out;
    out.x = int16_t(x * 1024);
    out.y = int16_t(y * 1024);
    out.z = int16_t(z * 1024);
    out.layer = int16_t(layer);
    out.u = int16_t(u * 1024);
    out.v = int16_t(v * 1024);
    out.red = uint8_t(tint >> 16);
    out.green = uint8_t(tint >> 8);
    out.blue = uint8_t(tint);
    out.shade = shade;
    out.sky = uint8_t(std::clamp(sky, 0, 255));
    out.block = uint8_t(std::clamp(block, 0, 255));
    return out;
}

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

// A full-cube face or a merged rectangle of them, kept until every corner of the section is known.
struct CubeFace {
    uint64_t key;
    uint8_t face, slice, u, v, width, height;
    CornerSample samples[4];  // a merged rectangle has samples[0] at every corner
};

constexpr int latticeIndex(int x, int y, int z) { return (x * 17 + y) * 17 + z; }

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

struct Scratch {
    StateSlot slots[kStateSlots];
    uint64_t generation = 0;  // of the call, counted from 1: slots of earlier calls are stale
    Block states[kCells];
    Flag flags[kCells];
    uint8_t light[kCells];  // sky << 4 | block
    uint16_t stack[kSectionVolume];
    uint64_t keys[256];
    CornerSample keySamples[256];
    const StateRenderInfo* infos[kSectionVolume];
    uint32_t occludingRows[kEdge * kEdge];  // per window row ((y + 1) * 18 + z + 1), bit x + 1
    uint32_t drawnRows[kEdge * kEdge];      // the same for cells that are not invisible, or are water
    uint16_t openRows[256];                 // the flood's open cells not yet reached, per row y * 16 + z
    RowRun runs[kSectionVolume];            // the flood's runs still to spread from
    uint16_t cubeRows[256], sameRows[256];  // full cubes, and those with the same-block rule, by row
    uint16_t faceRows[6][256];              // per Face, the cubes whose face it draws, by row
    uint16_t sideColumns[2][256];           // East and West's by x * 16 + y, bit z
    uint16_t sliceFaces[6];                 // per Face, bit s: a face is drawn in slice s along its normal
    uint16_t blockCells[kSectionVolume];  // the cells the per-block pass draws, in index order
    int blockCount = 0;
    SectionTints tints;
    // The cube faces of a section in their drawing order, and per axis the corner points of the
    // faces drawn there or possibly drawn beside it that have an edge along that axis (17 x 17 x
    // 17 lattice points).
    std::vector<CubeFace> faces;
    uint64_t corners[3][(17 * 17 * 17 + 63) / 64];
    // Lists of a result given back (recycleSectionGeometry), which the next result fills: grown
    // from empty for every section, they had moved every vertex once more and touched fresh
    // memory of twice the mesh's size.
    std::array<SectionVertexList, 3> vertices;
    std::array<std::vector<uint8_t>, 3> facings;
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
    // faceCorners for a full cube's face of Face f, whose light cell c is the cube's neighbour:
    // the same samples through window steps alone. `edge`: the cube lies on the section's side
    // that f faces, where the cells beyond its neighbour are outside the window.
    void cubeCorners(int f, int c, bool edge, CornerSample (&samples)[4]) const {
        if (!options_.ambientOcclusion) {
            CornerSample flat;
            flat.sky = 4 * skyOf(c);
            flat.block = 4 * blockOf(c);
            for (CornerSample& sample : samples) sample = flat;
            return;
        }
        const int stepN = kFaceSteps[f];
        for (int k = 0; k < 4; ++k) {
            const int a = kCornerSteps.a[f][k], b = kCornerSteps.b[f][k];
            const int s1 = c + a, s2 = c + b;
            const int corner = !edge && occludes(s1 + stepN) && occludes(s2 + stepN) ? s1 : s1 + b;
            CornerSample out;
            for (int cell : {c, s1, s2, corner}) {
                const int from = s_.light[cell] == 0 || occludes(cell) ? c : cell;
                out.sky += skyOf(from);
                out.block += blockOf(from);
                if (s_.flags[cell] & kFullShape) ++out.ao;
            }
            samples[k] = out;
        }
    }
    uint32_t tintAt(const StateRenderInfo& r, int x, int z);
    void emitCubeFace(int f, int slice, int u0, int v0, int width, int height, uint64_t key, const CornerSample* samples);
    // A merged rectangle whose edges pass through other faces' corners, drawn as a fan over
    // all of those points so that no edge meets a corner of its neighbours in its middle.
    bool emitSplitFace(const CubeFace& face);
    bool cornerAt(const int p[3], int axis) const {
        const int i = latticeIndex(p[0], p[1], p[2]);
        return s_.corners[axis][i >> 6] >> (i & 63) & 1;
    }
    void markFaceCorners(int f, const int cell[3], int width, int height);
    void markOutsideCorners();
    void drawModel(const StateRenderInfo& r, int x, int y, int z);
    void drawFluid(const StateRenderInfo& r, int x, int y, int z);
    // Appends a quad unless its layer and facing group already hold the most packing takes.
    bool addQuad(uint8_t layer, uint8_t facing, const SectionVertex (&v)[4]);

    const MeshSnapshot& snap_;
    BlockRenderProvider& provider_;
    const BlockRegistry& registry_;
    const int originX_, baseY_, originZ_;
    const MeshOptions options_;
    Scratch& s_;
    SectionGeometry out_;
    bool tintsFilled_ = false;
    uint32_t kept_[3][kFacingGroups] = {};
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

void Mesher::fillWindow() {
    // Along each axis, offset -1 gives its coordinate 15, 0 all sixteen, +1 its coordinate 0.
    static constexpr int kFrom[3] = {15, 0, 0}, kCount[3] = {1, 16, 1}, kTo[3] = {-1, 0, 16};
    for (int dz = 0; dz < 3; ++dz)
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) {
                const SectionData* section = snap_.sections[size_t(9 * dz + 3 * dy + dx)].get();
                for (int y = 0; y < kCount[dy]; ++y)
                    for (int z = 0; z < kCount[dz]; ++z) {
                        Block* row = &s_.states[windowIndex(kTo[dx], kTo[dy] + y, kTo[dz] + z)];
                        if (section) section->readRun(kFrom[dx], kFrom[dy] + y, kFrom[dz] + z, kCount[dx], row);
                        else std::fill(row, row + kCount[dx], Block(0));
                    }
            }
    // Flags from the section's state slots: the registry is asked once a state, and whether it
    // hides its neighbours once an occluding state.
    ++s_.generation;
    // Row by row (18 cells along x), with each row's occluding cells as a mask.
    // Runs of one state (air, stone) take the run's flags without looking at the slots.
    Block last = s_.states[0];
    Flag flags = slotOf(last).flags;
    for (int row = 0, i = 0; row < kEdge * kEdge; ++row) {
        // A whole row of the last state (the ground, the open air) at once.
        bool uniform = true;
        for (int x = 0; x < kEdge; ++x) uniform &= s_.states[i + x] == last;
        if (uniform) {
            std::fill(s_.flags + i, s_.flags + i + kEdge, flags);
            s_.occludingRows[row] = (flags & kOccludes) ? 0x3FFFFu : 0u;
            s_.drawnRows[row] = (!(flags & kInvisible) || (flags & kWater)) ? 0x3FFFFu : 0u;
            i += kEdge;
            continue;
        }
        uint32_t occluding = 0, drawn = 0;
        for (int x = 0; x < kEdge; ++x, ++i) {
            if (s_.states[i] != last) {
                last = s_.states[i];
                flags = slotOf(last).flags;
            }
            s_.flags[i] = flags;
            occluding |= uint32_t((flags & kOccludes) != 0) << x;
            drawn |= uint32_t(!(flags & kInvisible) || (flags & kWater)) << x;
        }
        s_.occludingRows[row] = occluding;
        s_.drawnRows[row] = drawn;
    }

    // Light by row (along x) and by the three chunk columns and three sections a row's cells
    // lie in: each part's nibble arrays or uniform levels found once, not once a cell.
    for (int y = -1; y <= 16; ++y) {
        const int worldY = baseY_ + y;
        for (int z = -1; z <= 16; ++z) {
            uint8_t* row = &s_.light[windowIndex(-1, y, z)];
            const int columnZ = 3 * (z < 0 ? 0 : z > 15 ? 2 : 1);
            static constexpr int kFromX[3] = {15, 0, 0}, kCountX[3] = {1, 16, 1};
            for (int dx = 0; dx < 3; ++dx) {
                uint8_t* cell = row + (dx == 0 ? 0 : dx == 1 ? 1 : 17);
                const int count = kCountX[dx];
                const ChunkLight* light = snap_.light[size_t(columnZ + dx)].get();
                if (!light || worldY > kWorldMaxY || worldY < kWorldMinY) {
                    std::memset(cell, !light || worldY > kWorldMaxY ? 15 << 4 : 0, size_t(count));
                    continue;
                }
                const int section = sectionIndexOf(worldY);
                const NibbleArray* sky = light->sky[size_t(section)].get();
                const NibbleArray* block = light->block[size_t(section)].get();
                const int first = sectionCellIndex(kFromX[dx], worldY & 15, z & 15);
                if (!sky && !block) {
                    std::memset(cell, uint8_t(light->skyUniform[size_t(section)] << 4 | light->blockUniform[size_t(section)]),
                                size_t(count));
                    continue;
                }
                const uint8_t skyUniform = light->skyUniform[size_t(section)];
                const uint8_t blockUniform = light->blockUniform[size_t(section)];
                if (count == 16) {
                    // A whole row: eight bytes of each array, two cells a byte (the even one low).
                    const uint8_t* skyBytes = sky ? sky->bytes.data() + (first >> 1) : nullptr;
                    const uint8_t* blockBytes = block ? block->bytes.data() + (first >> 1) : nullptr;
                    if (skyBytes && blockBytes) {
                        for (int k = 0; k < 8; ++k) {
                            cell[2 * k] = uint8_t((skyBytes[k] & 15) << 4 | (blockBytes[k] & 15));
                            cell[2 * k + 1] = uint8_t((skyBytes[k] & 0xF0) | blockBytes[k] >> 4);
                        }
                    } else if (skyBytes) {
                        for (int k = 0; k < 8; ++k) {
                            cell[2 * k] = uint8_t((skyBytes[k] & 15) << 4 | blockUniform);
                            cell[2 * k + 1] = uint8_t((skyBytes[k] >> 4) << 4 | blockUniform);
                        }
                    } else {
                        for (int k = 0; k < 8; ++k) {
                            cell[2 * k] = uint8_t(skyUniform << 4 | (blockBytes[k] & 15));
                            cell[2 * k + 1] = uint8_t(skyUniform << 4 | blockBytes[k] >> 4);
                        }
                    }
                    continue;
                }
                for (int x = 0; x < count; ++x) {
                    const int i = first + x;
                    const uint8_t skyLevel = sky ? sky->get(i) : skyUniform;
                    const uint8_t blockLevel = block ? block->get(i) : blockUniform;
                    cell[x] = uint8_t(skyLevel << 4 | blockLevel);
                }
            }
        }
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
            bool uniform = drawnRow == 0xFFFF && lastInfo;
            for (int x = 0; x < 16; ++x) uniform &= states[x] == last;
            if (uniform) {
                // A whole row of the last state drawn (the ground): its record, cube and same-block
                // masks at once.
                const StateRenderInfo& r = *lastInfo;
                const Flag f = s_.flags[windowIndex(0, y, z)];
                const bool kept = !(r.kind == RenderKind::None && !(f & kWater));
                std::fill(s_.infos + rowStart, s_.infos + rowStart + 16, kept ? &r : nullptr);
                if (kept && (r.kind != RenderKind::Cube || (f & kWater)))
                    for (int x = 0; x < 16; ++x) s_.blockCells[s_.blockCount++] = uint16_t(rowStart + x);
                const bool cube = kept && r.kind == RenderKind::Cube;
                s_.cubeRows[y * 16 + z] = cube ? 0xFFFF : 0;
                s_.sameRows[y * 16 + z] = cube && r.cullSame ? 0xFFFF : 0;
                continue;
            }
            std::fill(s_.infos + rowStart, s_.infos + rowStart + 16, nullptr);
            // The cells that may draw: not invisible, or water.
            for (uint32_t drawn = drawnRow; drawn != 0; drawn &= drawn - 1) {
                const int x = std::countr_zero(drawn);
                const int i = rowStart + x;
                const int w = windowIndex(x, y, z);
                const Flag f = s_.flags[w];
                if (!lastInfo || s_.states[w] != last) {
                    last = s_.states[w];
                    lastInfo = &infoOf(last);
                }
                const StateRenderInfo& r = *lastInfo;
                if (r.kind == RenderKind::None && !(f & kWater)) continue;
                s_.infos[i] = &r;
                if (r.kind != RenderKind::Cube || (f & kWater)) s_.blockCells[s_.blockCount++] = uint16_t(i);
                if (r.kind != RenderKind::Cube) continue;
                cubes |= 1u << x;
                if (r.cullSame) same |= 1u << x;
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
                        uint16_t& column = s_.sideColumns[f][std::countr_zero(m) * 16 + y];
                        column = uint16_t(column | 1u << z);
                    }
                }
                else s_.sliceFaces[f] = uint16_t(s_.sliceFaces[f] | 1u << (f < 4 ? y : z));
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

bool Mesher::addQuad(uint8_t layer, uint8_t facing, const SectionVertex (&v)[4]) {
    // Layer 2 is packed in its own order, so past its first kSectionQuadBudget quads nothing of it
    // is ever drawn; layers 0 and 1 are packed group by group.
    uint32_t& kept = kept_[layer][layer == 2 ? 0 : std::min<int>(facing, kNoFacing)];
    if (kept >= kSectionQuadBudget) return false;
    ++kept;
    SectionVertexList& vertices = out_.vertices[layer];
    for (const SectionVertex& vertex : v) vertices.push_back(vertex);
    out_.facings[layer].push_back(facing);
    return true;
}

void Mesher::emitCubeFace(int f, int slice, int u0, int v0, int width, int height, uint64_t key,
                          const CornerSample* samples) {
    const FaceAxes& axes = kFaces[f];
    const int layer = int(key >> 16 & 0xFFFF);
    const uint32_t tint = uint32_t(key >> 32) & 0xFFFFFF;
    const uint8_t renderLayer = uint8_t(key >> 56);
    const int first = samples[1].ao + samples[3].ao < samples[0].ao + samples[2].ao ? 1 : 0;
    SectionVertex v[4];
    for (int j = 0; j < 4; ++j) {
        const int k = (first + j) & 3;
        const int* corner = kCorners[f][k];
        int p[3];
        p[axes.normalAxis] = slice + corner[axes.normalAxis];
        p[axes.uAxis] = u0 + corner[axes.uAxis] * width;
        p[axes.vAxis] = v0 + corner[axes.vAxis] * height;
        int tu, tv;
        faceUv(f, p[0], p[1], p[2], tu, tv);
        const CornerSample& s = samples[k];
        v[j] = cubeVertex(p[0], p[1], p[2], layer, tu, tv, tint, cubeShade(f, s.ao), s.sky * 17 / 4, s.block * 17 / 4);
    }
    addQuad(renderLayer, uint8_t(f), v);
}

void Mesher::markFaceCorners(int f, const int cell[3], int width, int height) {
    // The four corners are the face's plane (one coordinate along the normal) crossed with both
    // ends of its u and v extents; those outside the 17 x 17 x 17 lattice are left out.
    static constexpr int kLatticeSteps[3] = {17 * 17, 17, 1};
    const FaceAxes& axes = kFaces[f];
    const int n = cell[axes.normalAxis] + kCorners[f][0][axes.normalAxis];
    if (n < 0 || n > 16) return;
    const int us[2] = {cell[axes.uAxis], cell[axes.uAxis] + width};
    const int vs[2] = {cell[axes.vAxis], cell[axes.vAxis] + height};
    uint64_t* alongU = s_.corners[axes.uAxis];
    uint64_t* alongV = s_.corners[axes.vAxis];
    for (const int u : us) {
        if (u < 0 || u > 16) continue;
        for (const int v : vs) {
            if (v < 0 || v > 16) continue;
            const int i = n * kLatticeSteps[axes.normalAxis] + u * kLatticeSteps[axes.uAxis] + v * kLatticeSteps[axes.vAxis];
            alongU[i >> 6] |= uint64_t(1) << (i & 63);
            alongV[i >> 6] |= uint64_t(1) << (i & 63);
        }
    }
}

void Mesher::markOutsideCorners() {
    // The opaque cubes around the section are meshed with their own sections, merged in ways this
    // one cannot see: each face they may draw is taken as a single face with all four corners.
    // By window rows: a face may be drawn where the cell it faces does not occlude or lies
    // outside the window.
    for (int y = -1; y <= 16; ++y)
        for (int z = -1; z <= 16; ++z) {
            const int windowRow = (y + 1) * kEdge + z + 1;
            const bool insideRow = y >= 0 && y <= 15 && z >= 0 && z <= 15;
            const uint32_t occluding = s_.occludingRows[windowRow] & (insideRow ? (1u | 1u << 17) : 0x3FFFFu);
            if (!occluding) continue;
            const uint32_t here = s_.occludingRows[windowRow];
            const uint32_t exposed[6] = {
                occluding & ~(here >> 1),                                                // East
                occluding & ~(here << 1),                                                // West
                occluding & ~(y < 16 ? s_.occludingRows[windowRow + kEdge] : 0u),        // Up
                occluding & ~(y > -1 ? s_.occludingRows[windowRow - kEdge] : 0u),        // Down
                occluding & ~(z < 16 ? s_.occludingRows[windowRow + 1] : 0u),            // South
                occluding & ~(z > -1 ? s_.occludingRows[windowRow - 1] : 0u),            // North
            };
            for (int f = 0; f < 6; ++f)
                for (uint32_t m = exposed[f]; m != 0; m &= m - 1) {
                    const int cell[3] = {std::countr_zero(m) - 1, y, z};
                    markFaceCorners(f, cell, 1, 1);
                }
        }
}

void Mesher::fullCubePass() {
    std::vector<CubeFace>& faces = s_.faces;
    faces.clear();
    // The keys of a slice's faces that may merge, with a mask per row of those set: the merge
    // clears the masks, so a key is only read where its row's mask has it.
    uint16_t keyRows[16] = {};
    static constexpr int kCellSteps[3] = {1, 256, 16};  // section index steps along x, y, z
    for (int f = 0; f < 6; ++f) {
        const FaceAxes& axes = kFaces[f];
        const int step = kFaceSteps[f];
        const int cellN = kCellSteps[axes.normalAxis], cellU = kCellSteps[axes.uAxis], cellV = kCellSteps[axes.vAxis];
        const int windowN = kAxisSteps[axes.normalAxis], windowU = kAxisSteps[axes.uAxis],
                  windowV = kAxisSteps[axes.vAxis];
        const bool positive = f % 2 == 0;
        for (int slice = 0; slice < 16; ++slice) {
            if (!(s_.sliceFaces[f] >> slice & 1)) continue;
            const bool edge = slice == (positive ? 15 : 0);
            for (int v = 0; v < 16; ++v) {
                // The faces of row v of the slice as a mask over u: for East and West (u along z)
                // the masks by x and y, else one row's mask.
                uint32_t row = f < 2 ? s_.sideColumns[f][slice * 16 + v] : s_.faceRows[f][f < 4 ? slice * 16 + v : v * 16 + slice];
                for (; row != 0; row &= row - 1) {
                    const int u = std::countr_zero(row);
                    const int i = slice * cellN + v * cellV + u * cellU;
                    const StateRenderInfo* r = s_.infos[i];
                    const int w = windowIndex(0, 0, 0) + slice * windowN + v * windowV + u * windowU;
                    CornerSample samples[4];
                    cubeCorners(f, w + step, edge, samples);
                    int p[3];
                    p[axes.normalAxis] = slice;
                    p[axes.uAxis] = u;
                    p[axes.vAxis] = v;
                    const uint32_t tint = r->faceTint[f] < 0 ? 0xFFFFFFu : tintAt(*r, p[0], p[2]);
                    const uint64_t key = 1u | uint64_t(samples[0].ao) << 1 | uint64_t(samples[0].sky) << 4 |
                                         uint64_t(samples[0].block) << 10 | uint64_t(r->faceLayer[f]) << 16 |
                                         uint64_t(tint) << 32 | uint64_t(layerOf(*r, r->renderLayer)) << 56;
                    if (samples[0] == samples[1] && samples[0] == samples[2] && samples[0] == samples[3]) {
                        s_.keys[v * 16 + u] = key;
                        keyRows[v] = uint16_t(keyRows[v] | 1u << u);
                        s_.keySamples[v * 16 + u] = samples[0];
                    } else {
                        faces.push_back({key, uint8_t(f), uint8_t(slice), uint8_t(u), uint8_t(v), 1, 1,
                                         {samples[0], samples[1], samples[2], samples[3]}});
                    }
                }
            }
            // Rectangles in scan order from each first key left: as wide as the key repeats, then
            // as high as whole rows of that width repeat it.
            for (int v = 0; v < 16; ++v)
                while (keyRows[v] != 0) {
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
                    const CornerSample sample = s_.keySamples[v * 16 + u];
                    faces.push_back({key, uint8_t(f), uint8_t(slice), uint8_t(u), uint8_t(v), uint8_t(width),
                                     uint8_t(height), {sample, sample, sample, sample}});
                }
        }
    }
    if (faces.empty()) return;

    // Only opaque faces are drawn watertight: the sky through a gap in cut-out leaves or glass
    // is lost among the texture's own holes.
    auto opaque = [](const CubeFace& face) { return (face.key >> 56) == 0; };
    auto mergedOpaque = [&](const CubeFace& face) { return (face.width > 1 || face.height > 1) && opaque(face); };
    bool merged = false;
    for (const CubeFace& face : faces) merged |= mergedOpaque(face);
    if (merged) {
        std::memset(s_.corners, 0, sizeof s_.corners);
        for (const CubeFace& face : faces) {
            if (!opaque(face)) continue;
            const FaceAxes& axes = kFaces[face.face];
            int cell[3];
            cell[axes.normalAxis] = face.slice;
            cell[axes.uAxis] = face.u;
            cell[axes.vAxis] = face.v;
            markFaceCorners(face.face, cell, face.width, face.height);
        }
        markOutsideCorners();
    }
    for (const CubeFace& face : faces) {
        if (merged && mergedOpaque(face) && emitSplitFace(face)) continue;
        emitCubeFace(face.face, face.slice, face.u, face.v, face.width, face.height, face.key, face.samples);
    }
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
        int axis = 0;
        while (axis < 3 && from[axis] == to[axis]) ++axis;
        const int dir = to[axis] > from[axis] ? 1 : -1;
        cornerPoints[k] = count;
        std::memcpy(outline[count++], from, sizeof(int[3]));
        int p[3] = {from[0], from[1], from[2]};
        for (p[axis] += dir; p[axis] != to[axis]; p[axis] += dir)
            if (cornerAt(p, axis)) std::memcpy(outline[count++], p, sizeof(int[3]));
    }
    if (count == 4) return false;

    const int layer = int(face.key >> 16 & 0xFFFF);
    const uint32_t tint = uint32_t(face.key >> 32) & 0xFFFFFF;
    const uint8_t renderLayer = uint8_t(face.key >> 56);
    const CornerSample& s = face.samples[0];
    const uint8_t shade = cubeShade(f, s.ao);
    SectionVertex points[64];
    for (int i = 0; i < count; ++i) {
        const int x = outline[i][0], y = outline[i][1], z = outline[i][2];
        int tu, tv;
        faceUv(f, x, y, z, tu, tv);
        points[i] = cubeVertex(x, y, z, layer, tu, tv, tint, shade, s.sky * 17 / 4, s.block * 17 / 4);
    }
    // The face's cut is the mesher's of today (this copy is kept for its speed, and its output
    // is compared with today's).
    uint8_t quads[31][4];
    const int quadCount = drovik::splitFaceQuads(count, cornerPoints, quads);
    for (int q = 0; q < quadCount; ++q) {
        const SectionVertex quad[4] = {points[quads[q][0]], points[quads[q][1]], points[quads[q][2]], points[quads[q][3]]};
        addQuad(renderLayer, uint8_t(f), quad);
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
    }
    fillWindow();
    floodConnectivity(out_);
    const bool blocks = collectRecords();
    findCubeFaces();
    if (blocks) perBlockPass();
    fullCubePass();
    return std::move(out_);
}

}  // namespace

size_t meshScratchBytes() { return sizeof(Scratch); }

void recycleSectionGeometry(SectionGeometry&& geometry) {
    Scratch& s = threadScratch();
    for (size_t layer = 0; layer < 3; ++layer) {
        if (geometry.vertices[layer].capacity() > s.vertices[layer].capacity())
            s.vertices[layer] = std::move(geometry.vertices[layer]);
        if (geometry.facings[layer].capacity() > s.facings[layer].capacity())
            s.facings[layer] = std::move(geometry.facings[layer]);
    }
}

SectionGeometry meshSection(const MeshSnapshot& snapshot, BlockRenderProvider& provider, int originX, int baseY,
                            int originZ, const MeshOptions& options) {
    const std::shared_ptr<BlockRegistry> registry = sharedBlockRegistry();
    return Mesher(snapshot, provider, *registry, originX, baseY, originZ, options).run();
}

void sectionMeshUpload(SectionUpload& upload, const SectionGeometry& geometry) {
    uint32_t budget = kSectionVertexBudget;
    upload.vertices.clear();
    size_t total = 0;
    for (const auto& layer : geometry.vertices) total += layer.size() & ~size_t(3);
    upload.vertices.reserve(std::min<size_t>(total, kSectionVertexBudget));
    upload.layerCounts = {};
    upload.groupCounts = {};
    for (int layer = 0; layer < 2; ++layer) {
        upload.pieces[size_t(layer)].clear();
        upload.layerCounts[size_t(layer)] =
            oldPackLayer(geometry.vertices[size_t(layer)], geometry.facings[size_t(layer)], budget, upload.vertices,
                      upload.groupCounts[size_t(layer)], &upload.pieces[size_t(layer)]);
    }
    const auto& translucent = geometry.vertices[2];
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(budget, translucent.size()) & ~size_t(3));
    upload.vertices.insert(upload.vertices.end(), translucent.begin(), translucent.begin() + n);
    upload.layerCounts[2] = n;
}

}  // namespace drovik::baseline
