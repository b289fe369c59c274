#pragma once
// The 20-byte vertex of section meshes (and of model quads drawn in the world), the mesher's
// per-layer output, and the packing of that output into the one vertex list a section uploads:
// layers 0 and 1 grouped by facing so the world pass can skip groups that face away, layer 2 in
// the mesher's order, all of it cut to what the shared quad index buffer can draw.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace drovik {

static_assert(std::endian::native == std::endian::little, "section vertices are stored little-endian");

// One vertex as the world program reads it (attributes 0 to 3, stride 20).
struct SectionVertex {
    int16_t x = 0, y = 0, z = 0;  // 1/1024 block from the section's low corner
    int16_t layer = 0;            // block texture array layer
    int16_t u = 0, v = 0;         // 1/1024 of a texture repeat
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t shade = 0;            // directional shade x occlusion factor, 0..255 for 0..1
    uint8_t sky = 0, block = 0;   // light level x 17
    uint8_t face = 0;             // 1 + Face of the quad's facing group, 0 for none
    uint8_t zero = 0;

    friend bool operator==(const SectionVertex&, const SectionVertex&) = default;
};
static_assert(sizeof(SectionVertex) == 20);

// An allocator whose lists grow without writing the new elements: a list of vertices is grown
// ahead and then overwritten a quad at a time, so zeroing it first was wasted work. Only for
// plain records (trivially copied and destroyed), which the storage itself makes.
template <class T>
struct GrowingAllocator : std::allocator<T> {
    GrowingAllocator() = default;
    template <class U>
    GrowingAllocator(const GrowingAllocator<U>&) noexcept {}
    template <class U>
    void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A section's vertex list: resize leaves the new vertices unwritten (the writer fills them).
using SectionVertexList = std::vector<SectionVertex, GrowingAllocator<SectionVertex>>;

// Quads of one section the shared quad index buffer can draw, and so the most a packed section
// holds: 196,608 vertices.
inline constexpr uint32_t kSectionQuadBudget = 49152;
inline constexpr uint32_t kSectionVertexBudget = kSectionQuadBudget * 4;
// Facing groups of layers 0 and 1: the six Face directions, then quads of no facing.
inline constexpr int kFacingGroups = 7;
inline constexpr uint8_t kNoFacing = 6;

// Within its facing group each quad of layers 0 and 1 is packed by slot and box, so that the
// world pass can leave out the pieces turned away from the camera or outside the frustum.
// Slots 0..5 are the facing groups 0..5; group 6 splits into slots 6..9, the quads whose
// triangles all face within 1/32 radian of a horizontal diagonal (+x+z, +x-z, -x+z, -x-z: the
// crossed faces of plants), and slot 10, the rest.
inline constexpr int kPieceSlots = 11;
inline constexpr uint8_t kFirstDiagonalSlot = 6;
inline constexpr uint8_t kRestSlot = 10;
inline constexpr double kDiagonalSlack = 1.0 / 32;
// Boxes: along each axis a quad lies in one quarter of the section (0..4, 4..8, 8..12 or 12..16
// blocks: 0 to 3), else in its low half (0..8, 4) or its high half (8..16, 5), else in neither
// (6: anywhere, also past the section's sides); box = ax + 7 ay + 49 az. Boxes kNoAreaBoxes + b
// hold the quads of no area of box b (every triangle's corners on one line in the packed
// positions): llvmpipe's snapped corners may still make slivers of them that cover a pixel, so
// they are drawn on whichever side of them the camera is.
inline constexpr int kBoxSpans = 7;  // per axis: four quarters, two halves, neither
inline constexpr uint8_t kFirstHalfSpan = 4;
inline constexpr uint8_t kAnySpan = 6;
inline constexpr int kPieceBoxes = 2 * kBoxSpans * kBoxSpans * kBoxSpans;
inline constexpr uint16_t kAnyBox = kAnySpan * (1 + kBoxSpans + kBoxSpans * kBoxSpans);
inline constexpr uint16_t kNoAreaBoxes = kBoxSpans * kBoxSpans * kBoxSpans;
// The span along one axis of a quad reaching from lo to hi, in units of `block` a block (1 for
// whole blocks, 1024 for packed positions).
inline constexpr uint8_t pieceBoxSpan(int lo, int hi, int block) {
    if (lo < 0 || hi > 16 * block) return kAnySpan;
    for (int q = 0; q < 4; ++q)
        if (lo >= 4 * q * block && hi <= 4 * (q + 1) * block) return uint8_t(q);
    if (hi <= 8 * block) return kFirstHalfSpan;
    if (lo >= 8 * block) return kFirstHalfSpan + 1;
    return kAnySpan;
}
// The box of the spans along x, y and z.
inline constexpr uint16_t pieceBoxOf(uint8_t x, uint8_t y, uint8_t z) {
    return uint16_t(x + kBoxSpans * y + kBoxSpans * kBoxSpans * z);
}

// A run of quads of one slot and box, in packed order within its layer.
struct SectionPiece {
    uint8_t slot = kRestSlot;
    uint16_t box = kAnyBox;
    uint16_t quads = 0;

    friend bool operator==(const SectionPiece&, const SectionPiece&) = default;
};

// What the mesher makes of one section (the caller owns it).
struct SectionGeometry {
    // Per render layer (0 solid, 1 cut-out, 2 translucent): four vertices per quad.
    std::array<SectionVertexList, 3> vertices;
    // Per render layer, one byte per quad in the same order: its Face 0..5, or 6 for none.
    std::array<std::vector<uint8_t>, 3> facings;
    // Layers 0 and 1, one byte per quad in the same order: its box, as pieceBox gives it (the
    // mesher knows its cube faces' boxes from whole blocks, so packing need not find them from
    // the vertices). Packing finds the boxes itself for a layer whose list is not one a quad.
    std::array<std::vector<uint16_t>, 2> boxes;
    // A face between two blocks of one leaves block was met: the mesh depends on the leaves
    // option and on the section's distance.
    bool leavesDependent = false;
    // Bit a * 6 + b: section face a sees face b through cells that do not occlude. Numbered
    // west 0, east 1, down 2, up 3, north 4, south 5 (not the Face order).
    uint64_t faceConnectivity = 0x7EFDFBF7EULL;
};

// The packed vertices of a section with their counts: what the section mesh buffer copies in.
struct SectionUpload {
    // Layer 0 by facing group 0..6, then layer 1 the same, then layer 2 in the mesher's order.
    SectionVertexList vertices;
    std::array<uint32_t, 3> layerCounts{};
    // Layers 0 and 1: vertices of each facing group, in group order.
    std::array<std::array<uint32_t, kFacingGroups>, 2> groupCounts{};
    // Layers 0 and 1: the pieces that hold quads, in packed order.
    std::array<std::vector<SectionPiece>, 2> pieces;
};

// One vertex: positions and texture coordinates x 1024, rounded half away from zero and clamped
// to the signed 16-bit range (NaN gives 0); the tint's low 24 bits as red, green, blue; shade
// clamped to 0..1 and scaled to 0..255; sky and block clamped to 0..255; face byte 0.
SectionVertex packVertex(double x, double y, double z, int layer, double u, double v, uint32_t tint, float shade,
                         int sky, int block);

// The slot of a quad (four vertices) of facing group 6, and the box of any quad.
uint8_t slantedSlot(const SectionVertex* quad);
uint16_t pieceBox(const SectionVertex* quad);

// Appends one layer's quads to `out` grouped by facing, with face bytes set, taking at most
// `budget` vertices (whole quads, later groups cut first, a group's quads in input order);
// within a group the kept quads go by slot and box, input order within a piece. Lowers the
// budget, fills the seven group counts and `pieces` (when given) and returns the vertices
// appended. A facing list whose length is not the quad count puts every quad in group 6. The
// quads' boxes are taken from `boxes` (when given) if it holds one a quad, else found by pieceBox.
uint32_t packLayer(const SectionVertexList& vertices, const std::vector<uint8_t>& facings, uint32_t& budget,
                   SectionVertexList& out, std::array<uint32_t, kFacingGroups>& groupCounts,
                   std::vector<SectionPiece>* pieces = nullptr, const std::vector<uint16_t>* boxes = nullptr);

// Replaces `upload` with the packed form of the geometry (at most kSectionVertexBudget vertices:
// layer 2's tail is cut first, then layer 1's last groups, then layer 0's).
void sectionMeshUpload(SectionUpload& upload, const SectionGeometry& geometry);

}  // namespace drovik
