#include "client/render/blocks/section_vertex.h"

#include <algorithm>
#include <cmath>

namespace drovik {
namespace {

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

}  // namespace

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

uint32_t packLayer(const std::vector<SectionVertex>& vertices, const std::vector<uint8_t>& facings, uint32_t& budget,
                   std::vector<SectionVertex>& out, std::array<uint32_t, kFacingGroups>& groupCounts) {
    const size_t quads = vertices.size() / 4;
    const bool useFacings = facings.size() == quads;
    auto groupOf = [&](size_t q) -> size_t { return useFacings ? std::min<size_t>(facings[q], kNoFacing) : kNoFacing; };

    std::array<size_t, kFacingGroups> quadCounts{};
    for (size_t q = 0; q < quads; ++q) ++quadCounts[groupOf(q)];

    // Only the quads that fit are copied: the list is cut after whole groups in group order, so a
    // group's place depends on the groups before it alone.
    const size_t n = std::min<size_t>(budget, quads * 4) & ~size_t(3);
    std::array<size_t, kFacingGroups> next{};
    size_t start = 0;
    for (int g = 0; g < kFacingGroups; ++g) {
        next[size_t(g)] = start;
        start += quadCounts[size_t(g)] * 4;
    }
    const size_t base = out.size();
    out.resize(base + n);
    for (size_t q = 0; q < quads; ++q) {
        const size_t g = groupOf(q);
        const size_t at = next[g];
        next[g] += 4;
        if (at >= n) continue;
        const uint8_t face = g < kNoFacing ? uint8_t(g + 1) : uint8_t(0);
        for (size_t k = 0; k < 4; ++k) {
            SectionVertex v = vertices[q * 4 + k];
            v.face = face;
            out[base + at + k] = v;
        }
    }

    size_t left = n;
    for (int g = 0; g < kFacingGroups; ++g) {
        const size_t count = std::min(quadCounts[size_t(g)] * 4, left);
        groupCounts[size_t(g)] = static_cast<uint32_t>(count);
        left -= count;
    }
    budget -= static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

void sectionMeshUpload(SectionUpload& upload, const SectionGeometry& geometry) {
    uint32_t budget = kSectionVertexBudget;
    upload.vertices.clear();
    size_t total = 0;
    for (const auto& layer : geometry.vertices) total += layer.size() & ~size_t(3);
    upload.vertices.reserve(std::min<size_t>(total, kSectionVertexBudget));
    upload.layerCounts = {};
    upload.groupCounts = {};
    for (int layer = 0; layer < 2; ++layer)
        upload.layerCounts[size_t(layer)] = packLayer(geometry.vertices[size_t(layer)], geometry.facings[size_t(layer)],
                                                      budget, upload.vertices, upload.groupCounts[size_t(layer)]);
    const auto& translucent = geometry.vertices[2];
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(budget, translucent.size()) & ~size_t(3));
    upload.vertices.insert(upload.vertices.end(), translucent.begin(), translucent.begin() + n);
    upload.layerCounts[2] = n;
}

}  // namespace drovik
