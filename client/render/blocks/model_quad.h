#pragma once
// A baked face of a block model, and the direction helpers of world rendering.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace drovik {

// Direction numbers of world rendering: models, render records, section vertices and the world
// program all use them.
namespace Face {
inline constexpr int East = 0;   // +X
inline constexpr int West = 1;   // -X
inline constexpr int Up = 2;     // +Y
inline constexpr int Down = 3;   // -Y
inline constexpr int South = 4;  // +Z
inline constexpr int North = 5;  // -Z
inline constexpr int None = -1;
}  // namespace Face

// One face of a model element after element and variant rotation.
struct ModelQuad {
    float pos[4][3] = {};  // corners in block units (a full block spans 0..1)
    float uv[4][2] = {};   // texture coordinates in 0..1 of the texture
    uint16_t layer = 0;    // texture array layer
    int8_t cullface = Face::None;  // the neighbour that hides this face
    int8_t tintIndex = -1;         // low 8 bits of the face's "tintindex"; -1 none
    uint8_t facing = Face::Up;     // direction of the geometric normal
    uint8_t shade = 1;             // directional shading applies
    int8_t shadeFacing = Face::None;  // direction shaded instead of facing
    uint8_t axisAligned = 0;       // the normal lies along an axis
    uint8_t ambientOcclusion = 1;  // the model's "ambientocclusion"
    uint8_t renderLayer = 0;       // 0 opaque, 1 cut-out, 2 translucent
};

// Baked quads are shared by every state and item that uses the same bake.
using SharedQuads = std::shared_ptr<const std::vector<ModelQuad>>;

using Point3 = std::array<double, 3>;

// A point rotated about the block centre by a variant's x and then y angle (degrees).
Point3 rotateVariant(const Point3& point, int xDegrees, int yDegrees);
// The direction of a vector's dominant axis; ties go to y, then x.
int directionOf(const Point3& vector);
// "east" 0, "west" 1, "up" 2, "down" 3, "south" 4, "north" 5; anything else -1.
int directionFromName(std::string_view name);
// A direction turned by a variant's rotation.
int rotateDirection(int direction, int xDegrees, int yDegrees);

}  // namespace drovik
