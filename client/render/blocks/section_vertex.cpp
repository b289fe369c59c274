/*
 * Packs vertices into fixed-point form and lays the three render layers of a section out in one
 * vertex list for upload. sectionMeshUpload passes a single vertex budget through layers 0 and 1
 * and then layer 2, so an earlier layer can leave less room for a later one. packLayer orders the
 * quads of the first two layers by piece, a slot and a box, so that each piece is one unbroken run
 * of vertices. The slot comes from the quad's facing or from slantedSlot, the box from the caller
 * or from pieceBox.
 */
#include "client/render/blocks/section_vertex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace drovik {
namespace {

// value x 1024 to the nearest integer, halves away from zero, within int16.
int16_t fixed16(double value) {
    // 1.5 becomes 1536. NaN and out-of-range values are dealt with before the cast, which is
    // undefined for them; the largest result, 32767, stands for just under 32.
    const double scaled = value * 1024.0;
    if (!(scaled == scaled)) return 0;  // NaN
    const double rounded = std::round(scaled);
    if (rounded <= -32768.0) return -32768;
    if (rounded >= 32767.0) return 32767;
    return static_cast<int16_t>(rounded);
}

uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

// Positions and texture coordinates share the 1024 scale and saturate, while layer is cast as it
// is. The tint is read as 0xRRGGBB. The face field is left to packLayer, which writes it on its
// copies.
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
    // std::clamp would let NaN through, so it is turned into 0 first. A shade of 0.5 is stored as
    // 128, since lround takes 127.5 away from zero.
    const float s = shade == shade ? std::clamp(shade, 0.0f, 1.0f) : 0.0f;
    out.shade = static_cast<uint8_t>(std::lround(double(s) * 255.0));
    out.sky = clampByte(sky);
    out.block = clampByte(block);
    return out;
}

// Gives a diagonal slot only when every triangle of the quad that has area, (0, 1, 2) and (0, 2,
// 3), faces close to the same horizontal diagonal. All else goes to kRestSlot, including a quad
// with no area at all.
uint8_t slantedSlot(const SectionVertex* q) {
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
        // For a small angle s in radians, cos s is about 1 - s * s / 2, so the slack is an angle.
        // A normal tilted up or down fails too, as its y part adds to the length but not to the
        // sum above.
        if (cosine < 1 - kDiagonalSlack * kDiagonalSlack / 2) return kRestSlot;
        // The signs of x and z number the diagonals: (+, +) is 0, (+, -) 1, (-, +) 2 and (-, -) 3.
        const int d = (n[0] > 0 ? 0 : 2) + (n[2] > 0 ? 0 : 1);
        if (diagonal >= 0 && diagonal != d) return kRestSlot;
        diagonal = d;
    }
    return diagonal < 0 ? kRestSlot : uint8_t(kFirstDiagonalSlot + diagonal);
}

// Sorts a quad by the extent of its four corners on each axis. Quads whose two triangles both lack
// area get box numbers shifted by kNoAreaBoxes, which keeps them in pieces of their own.
uint16_t pieceBox(const SectionVertex* q) {
    bool area = false;
    for (int t = 0; t < 2 && !area; ++t) {
        const SectionVertex &a = q[0], &b = q[1 + t], &c = q[2 + t];
        // 64 bits keep the test exact: differences reach 65535, and the product of two would
        // overflow an int.
        const int64_t u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        area = u[1] * v[2] != u[2] * v[1] || u[2] * v[0] != u[0] * v[2] || u[0] * v[1] != u[1] * v[0];
    }
    uint8_t span[3];
    for (int axis = 0; axis < 3; ++axis) {
        int lo = 65536, hi = -65536;
        for (int k = 0; k < 4; ++k) {
            const int p = axis == 0 ? q[k].x : axis == 1 ? q[k].y : q[k].z;
            lo = std::min(lo, p), hi = std::max(hi, p);
        }
        // 1024 is the number of fixed-point steps in a block, as fixed16 writes them.
        span[axis] = pieceBoxSpan(lo, hi, 1024);
    }
    return uint16_t((area ? 0 : kNoAreaBoxes) + pieceBoxOf(span[0], span[1], span[2]));
}

// A stable counting sort: the first pass gives each kept quad a piece key and counts the keys, the
// counts become start offsets, and the last pass copies each quad to its place. Vertices and
// pieces are appended to what the lists hold, the budget drops by the number of vertices written,
// and that number is returned.
uint32_t packLayer(const SectionVertexList& vertices, const std::vector<uint8_t>& facings, uint32_t& budget,
                   SectionVertexList& out, std::array<uint32_t, kFacingGroups>& groupCounts,
                   std::vector<SectionPiece>* pieces, const std::vector<uint16_t>* boxes) {
    const size_t quads = vertices.size() / 4;
    // A facings list of another length is ignored as a whole, and every quad then counts as having
    // no facing. Boxes of another length are likewise computed anew.
    const bool useFacings = facings.size() == quads;
    const uint16_t* knownBoxes = boxes != nullptr && boxes->size() == quads ? boxes->data() : nullptr;
    auto groupOf = [&](size_t q) -> size_t { return useFacings ? std::min<size_t>(facings[q], kNoFacing) : kNoFacing; };

    // Only the quads that fit are copied: the list is cut after whole groups in group order, a
    // group's quads kept in input order, so what is kept depends on the groups before it alone.
    // When every quad fits (as good as always) the groups are counted in the pass below.
    const size_t n = std::min<size_t>(budget, quads * 4) & ~size_t(3);
    const bool all = n == quads * 4;
    std::array<size_t, kFacingGroups> keep{};
    // No group can hold more than all the quads, so this limit cuts nothing unless it is lowered
    // below.
    keep.fill(quads);
    if (!all) {
        std::array<size_t, kFacingGroups> quadCounts{};
        for (size_t q = 0; q < quads; ++q) ++quadCounts[groupOf(q)];
        // With room for 40 vertices and groups of 6, 3 and 5 quads, the groups keep 6, 3 and 1.
        size_t left = n;
        for (int g = 0; g < kFacingGroups; ++g) {
            keep[size_t(g)] = std::min(quadCounts[size_t(g)], left / 4);
            left -= keep[size_t(g)] * 4;
        }
    }

    // The kept quads' pieces (slot * kPieceBoxes + box), counted; slots follow the group order.
    // Only the pieces met are visited (a mask of them), of the 7,546 there may be.
    constexpr size_t kKeys = size_t(kPieceSlots) * kPieceBoxes;
    thread_local std::vector<uint16_t> keys;
    keys.resize(quads);
    uint64_t used[(kKeys + 63) / 64] = {};
    uint32_t keyCounts[kKeys];  // read only where `used` has the piece
    std::array<size_t, kFacingGroups> seen{};
    for (size_t q = 0; q < quads; ++q) {
        const size_t g = groupOf(q);
        // seen also counts the quads that are dropped, hence the min when groupCounts is filled.
        // kKeys is one past the last real key and marks a dropped quad for the copying pass.
        if (seen[g]++ >= keep[g]) {
            keys[q] = uint16_t(kKeys);
            continue;
        }
        const SectionVertex* quad = &vertices[q * 4];
        const size_t slot = g < kNoFacing ? g : slantedSlot(quad);
        const uint16_t key = uint16_t(slot * kPieceBoxes + (knownBoxes ? knownBoxes[q] : pieceBox(quad)));
        keys[q] = key;
        uint64_t& word = used[key >> 6];
        const uint64_t bit = uint64_t(1) << (key & 63);
        // The count is set to zero on the first quad of a piece, which spares clearing the whole
        // array.
        if (!(word & bit)) {
            word |= bit;
            keyCounts[key] = 0;
        }
        ++keyCounts[key];
    }
    for (int g = 0; g < kFacingGroups; ++g)
        groupCounts[size_t(g)] = static_cast<uint32_t>(std::min(seen[size_t(g)], keep[size_t(g)]) * 4);
    uint32_t next[kKeys];
    uint32_t start = 0;
    if (pieces != nullptr) {
        // Room for every piece at once: an upload's lists are new for every section.
        size_t met = 0;
        for (const uint64_t word : used) met += size_t(std::popcount(word));
        pieces->reserve(pieces->size() + met);
    }
    for (size_t w = 0; w < std::size(used); ++w)
        for (uint64_t m = used[w]; m != 0; m &= m - 1) {
            const size_t k = w * 64 + size_t(std::countr_zero(m));
            next[k] = start;
            start += keyCounts[k] * 4;
            if (pieces != nullptr) pieces->push_back({uint8_t(k / kPieceBoxes), uint16_t(k % kPieceBoxes), uint16_t(keyCounts[k])});
        }
    const size_t base = out.size();
    // The kept quads add up to exactly n vertices, so the copying pass fills every new element.
    out.resize(base + n);
    SectionVertex* to = out.data() + base;
    for (size_t q = 0; q < quads; ++q) {
        if (keys[q] == kKeys) continue;
        const size_t g = groupOf(q);
        const size_t at = next[keys[q]];
        // Moving the piece's offset on by one quad keeps its quads in input order.
        next[keys[q]] += 4;
        // Facing groups are stored as group + 1, leaving 0 for quads without a facing.
        const uint8_t face = g < kNoFacing ? uint8_t(g + 1) : uint8_t(0);
        std::memcpy(static_cast<void*>(to + at), &vertices[q * 4], 4 * sizeof(SectionVertex));
        for (size_t k = 0; k < 4; ++k) to[at + k].face = face;
    }
    budget -= static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

// Clears and refills an upload that may have been used before; its vertex list holds layer 0, then
// 1, then 2, and layerCounts tells where each ends.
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
            packLayer(geometry.vertices[size_t(layer)], geometry.facings[size_t(layer)], budget, upload.vertices,
                      upload.groupCounts[size_t(layer)], &upload.pieces[size_t(layer)], &geometry.boxes[size_t(layer)]);
    }
    const auto& translucent = geometry.vertices[2];
    // Layer 2 takes whole quads from whatever budget is left and keeps their input order; it gets
    // no groups or pieces.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(budget, translucent.size()) & ~size_t(3));
    upload.vertices.insert(upload.vertices.end(), translucent.begin(), translucent.begin() + n);
    upload.layerCounts[2] = n;
}

}  // namespace drovik
