/*
 * Turns one JSON box element of a block model into quads. A corner starts in 1/16 units, is scaled
 * to blocks, goes through the element's own rotation, then the variant's, and is stored as floats.
 * The facing comes from those stored corners, and a locked texture needs that facing, so it is
 * laid afterwards. Directions named in the JSON turn through the same rotateVariant as the points,
 * which keeps them in step with the geometry.
 */
#include "client/render/blocks/model_baking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/render/blocks/model_files.h"

namespace drovik {

using nlohmann::json;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180.0;

// Unit vectors of the directions.
constexpr Point3 kDirectionVectors[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Which corner of an element each quad corner takes, per face and axis: true for "to".
constexpr bool T = true, F = false;
// Each row runs counter-clockwise seen from outside, so the cross product in bakeElement points
// outward for an upright box, and it starts at the texture's top left, then goes to bottom left,
// bottom right and top right.
constexpr bool kCorners[6][4][3] = {
    {{T, T, T}, {T, F, T}, {T, F, F}, {T, T, F}},  // east
    {{F, T, F}, {F, F, F}, {F, F, T}, {F, T, T}},  // west
    {{F, T, F}, {F, T, T}, {T, T, T}, {T, T, F}},  // up
    {{F, F, T}, {F, F, F}, {T, F, F}, {T, F, T}},  // down
    {{F, T, T}, {F, F, T}, {T, F, T}, {T, T, T}},  // south
    {{T, T, F}, {T, F, F}, {F, F, F}, {F, T, F}},  // north
};

// Casting a double beyond float's range is undefined, so such values stop at the largest float;
// NaN fails both comparisons and passes through.
float toFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

// The default uv rectangle of a face, in 1/16 units.
void defaultUv(int face, const double (&f)[3], const double (&t)[3], double (&r)[4]) {
    // r holds left, top, right and bottom. v grows downwards, hence 16 - y on the sides: a south
    // face from y 0 to 6 takes v 10 to 16.
    switch (face) {
    case Face::East: r[0] = 16 - t[2], r[1] = 16 - t[1], r[2] = 16 - f[2], r[3] = 16 - f[1]; break;
    case Face::West: r[0] = f[2], r[1] = 16 - t[1], r[2] = t[2], r[3] = 16 - f[1]; break;
    case Face::Up: r[0] = f[0], r[1] = f[2], r[2] = t[0], r[3] = t[2]; break;
    case Face::Down: r[0] = f[0], r[1] = 16 - t[2], r[2] = t[0], r[3] = 16 - f[2]; break;
    case Face::South: r[0] = f[0], r[1] = 16 - t[1], r[2] = t[0], r[3] = 16 - f[1]; break;
    default: r[0] = 16 - t[0], r[1] = 16 - t[1], r[2] = 16 - f[0], r[3] = 16 - f[1]; break;  // north
    }
}

// The uv a locked texture takes at a position (block units), by the face's final direction.
void lockedUv(int facing, const Point3& p, float (&uv)[2]) {
    const double x = p[0] * 16, y = p[1] * 16, z = p[2] * 16;
    double u, v;
    switch (facing) {
    case Face::East: u = 16 - z, v = 16 - y; break;
    case Face::West: u = z, v = 16 - y; break;
    case Face::Up: u = x, v = z; break;
    case Face::Down: u = x, v = 16 - z; break;
    case Face::South: u = x, v = 16 - y; break;
    default: u = 16 - x, v = 16 - y; break;  // north
    }
    uv[0] = toFloat(u / 16), uv[1] = toFloat(v / 16);
}

struct ElementRotation {
    bool applies = false;
    double origin[3] = {0.5, 0.5, 0.5};  // block units
    int axis = 1;
    double cos = 1, sin = 0;
    bool rescale = false;
};

ElementRotation readRotation(const json& element) {
    ElementRotation rotation;
    const json* object = jsonMember(element, "rotation");
    if (!object || !object->is_object()) return rotation;
    const double angle = jsonNumber(jsonMember(*object, "angle")).value_or(0.0);
    if (angle == 0) return rotation;
    rotation.applies = true;
    // Origin numbers are in 1/16 units, so 8 becomes 0.5; an entry that is no number keeps its
    // default while the others are still taken.
    if (const json* origin = jsonMember(*object, "origin"); origin && origin->is_array() && origin->size() == 3)
        for (size_t i = 0; i < 3; ++i)
            if (auto v = jsonNumber(&(*origin)[i])) rotation.origin[i] = *v / 16.0;
    if (const std::string* axis = jsonString(jsonMember(*object, "axis"))) rotation.axis = *axis == "x" ? 0 : *axis == "z" ? 2 : 1;
    rotation.cos = std::cos(angle * kDegrees);
    rotation.sin = std::sin(angle * kDegrees);
    rotation.rescale = jsonBool(jsonMember(*object, "rescale")).value_or(false);
    return rotation;
}

Point3 rotateElement(Point3 point, const ElementRotation& r) {
    if (!r.applies) return point;
    // The next two axes in cyclic order form the plane of the turn: for y they are z and x. A
    // positive angle turns p towards q, the opposite sense to rotateVariant's.
    const int p = (r.axis + 1) % 3, q = (r.axis + 2) % 3;
    for (int i = 0; i < 3; ++i) point[i] -= r.origin[i];
    double pp = r.cos * point[p] - r.sin * point[q];
    double qq = r.sin * point[p] + r.cos * point[q];
    if (r.rescale) {
        // Stretches only the plane of the turn, by about 1.414 at 45 degrees. The floor of 0.1
        // caps the factor at 10, since the cosine goes to zero near 90.
        const double scale = 1.0 / std::max(std::abs(r.cos), 0.1);
        pp *= scale;
        qq *= scale;
    }
    point[p] = pp;
    point[q] = qq;
    for (int i = 0; i < 3; ++i) point[i] += r.origin[i];
    return point;
}

int directionMember(const json& object, const char* member, int xDegrees, int yDegrees) {
    const std::string* name = jsonString(jsonMember(object, member));
    if (!name) return Face::None;
    const int direction = directionFromName(*name);
    return direction < 0 ? Face::None : rotateDirection(direction, xDegrees, yDegrees);
}

}  // namespace

// With x 90, up becomes north; with y 90, north becomes east. The x turn comes first, and swapping
// the two could change the result when both are set.
Point3 rotateVariant(const Point3& point, int xDegrees, int yDegrees) {
    double x = point[0] - 0.5, y = point[1] - 0.5, z = point[2] - 0.5;
    if (xDegrees != 0) {
        const double c = std::cos(xDegrees * kDegrees), s = std::sin(xDegrees * kDegrees);
        const double ny = y * c + z * s, nz = z * c - y * s;
        y = ny, z = nz;
    }
    if (yDegrees != 0) {
        const double c = std::cos(yDegrees * kDegrees), s = std::sin(yDegrees * kDegrees);
        const double nx = x * c - z * s, nz = x * s + z * c;
        x = nx, z = nz;
    }
    return {x + 0.5, y + 0.5, z + 0.5};
}

// A zero vector, such as the normal of a face without area, gives Up because the comparisons
// accept equality.
int directionOf(const Point3& v) {
    const double ax = std::abs(v[0]), ay = std::abs(v[1]), az = std::abs(v[2]);
    if (ay >= ax && ay >= az) return v[1] >= 0 ? Face::Up : Face::Down;
    if (ax >= az) return v[0] >= 0 ? Face::East : Face::West;
    return v[2] >= 0 ? Face::South : Face::North;
}

int directionFromName(std::string_view name) {
    static constexpr std::string_view kNames[6] = {"east", "west", "up", "down", "south", "north"};
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i]) return i;
    return Face::None;
}

int rotateDirection(int direction, int xDegrees, int yDegrees) {
    if (direction < 0 || direction > 5) return Face::None;
    const Point3& d = kDirectionVectors[direction];
    // rotateVariant turns about the block centre, so the vector is set out from 0.5 and taken back
    // afterwards. directionOf then absorbs the rounding of sine and cosine: east with y 90 gives
    // about (0, 0, 1), South.
    const Point3 moved = rotateVariant({0.5 + d[0], 0.5 + d[1], 0.5 + d[2]}, xDegrees, yDegrees);
    return directionOf({moved[0] - 0.5, moved[1] - 0.5, moved[2] - 0.5});
}

void bakeElement(const json& element, const BlockModelCaches::RawModel& model, int xDegrees, int yDegrees,
                 bool uvlock, const TextureLayerLookup& textureLayer, std::vector<ModelQuad>& out) {
    if (!element.is_object()) return;
    double from[3], to[3];
    if (!jsonNumbers(jsonMember(element, "from"), from, 3) || !jsonNumbers(jsonMember(element, "to"), to, 3)) return;
    const json* faces = jsonMember(element, "faces");
    if (!faces || !faces->is_object()) return;

    const bool shade = jsonBool(jsonMember(element, "shade")).value_or(true);
    const int shadeFacing = directionMember(element, "shade_direction_override", xDegrees, yDegrees);
    const ElementRotation rotation = readRotation(element);
    const bool lockUv = uvlock && (xDegrees != 0 || yDegrees != 0);

    for (const auto& [faceName, face] : faces->items()) {
        const int d = directionFromName(faceName);
        if (d < 0 || !face.is_object()) continue;
        ModelQuad quad;

        // Texture: a leading "~" draws it translucent whatever its pixels; the lookup gets the
        // name without "zuriredev:", as every texture name is kept.
        const std::string* reference = jsonString(jsonMember(face, "texture"));
        std::string texture = resolveTextureRef(model.textures, reference ? *reference : std::string("#missing"));
        const bool translucent = !texture.empty() && texture[0] == '~';
        if (translucent) texture.erase(0, 1);
        texture = stripZuriredevPrefix(std::move(texture));
        if (texture.empty()) texture = "missingno";
        const TextureLayerInfo info = textureLayer(texture);
        quad.layer = info.layer;
        quad.renderLayer = translucent ? 2 : info.transparency;
        const int tint = jsonInt(jsonMember(face, "tintindex")).value_or(-1);
        // The low byte is read as signed: 255 becomes -1 and 200 becomes -56, and the section
        // mesher draws any negative index untinted; 256 becomes 0.
        quad.tintIndex = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(tint) & 0xFFu));
        quad.shade = shade ? 1 : 0;
        quad.shadeFacing = static_cast<int8_t>(shadeFacing);
        quad.ambientOcclusion = model.ambientOcclusion ? 1 : 0;

        double r[4];
        defaultUv(d, from, to, r);
        // Read apart from r because jsonNumbers may write some values before it fails, which would
        // spoil the default rectangle.
        double uv[4];
        if (jsonNumbers(jsonMember(face, "uv"), uv, 4))
            for (int i = 0; i < 4; ++i) r[i] = uv[i];
        // Whole quarter turns modulo four: 450 gives 1, -90 gives 3 and 45 gives 0.
        const int uvRotation = static_cast<int>(static_cast<unsigned>(jsonInt(jsonMember(face, "rotation")).value_or(0) / 90) & 3u);

        Point3 corners[4];
        for (int i = 0; i < 4; ++i) {
            Point3 p;
            for (int a = 0; a < 3; ++a) p[a] = (kCorners[d][i][a] ? to[a] : from[a]) / 16.0;
            corners[i] = rotateVariant(rotateElement(p, rotation), xDegrees, yDegrees);
            for (int a = 0; a < 3; ++a) quad.pos[i][a] = toFloat(corners[i][a]);
            // Each quarter turn moves a corner on to the next one's uv: with 90, corner 0 takes k
            // 1, the rectangle's left and bottom.
            const int k = (i + uvRotation) % 4;
            quad.uv[i][0] = toFloat((k < 2 ? r[0] : r[2]) / 16);
            quad.uv[i][1] = toFloat((k == 0 || k == 3 ? r[1] : r[3]) / 16);
        }

        // The normal from the stored corners.
        Point3 e1, e2;
        for (int a = 0; a < 3; ++a) {
            e1[a] = double(quad.pos[1][a]) - double(quad.pos[0][a]);
            e2[a] = double(quad.pos[2][a]) - double(quad.pos[0][a]);
        }
        const Point3 normal = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // Taken after both rotations, so it can differ from the face's name: up turned by x 90
        // faces north.
        quad.facing = static_cast<uint8_t>(directionOf(normal));
        const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        const double largest = std::max({std::abs(normal[0]), std::abs(normal[1]), std::abs(normal[2])});
        // The ratio passes when the normal is within about a quarter of a degree of an axis. The
        // length test comes first to keep a face without area from dividing by zero.
        quad.axisAligned = length > 1e-12 && largest / length > 0.99999 ? 1 : 0;

        // Overrides both the face's uv and its rotation, using the double corners rather than the
        // stored floats.
        if (lockUv)
            for (int i = 0; i < 4; ++i) lockedUv(quad.facing, corners[i], quad.uv[i]);
        // The culling side follows the variant rotation but not the element's own.
        quad.cullface = static_cast<int8_t>(directionMember(face, "cullface", xDegrees, yDegrees));
        out.push_back(quad);
    }
}

}  // namespace drovik
