#pragma once
// Posing and baking part trees: a pose becomes an affine transform, transforms chain from the
// root down, and every quad becomes two shaded triangles of camera-relative vertices. All the
// arithmetic is in doubles; only the vertices are floats. Renderers pose a copy of a tree and
// bake the copy every frame; nothing is cached.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/render/entity_model.h"

namespace drovik {

// p -> M p + t (column vectors); M row-major.
struct PartTransform {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double t[3] = {0, 0, 0};

    static PartTransform identity() { return {}; }
    static PartTransform translation(double x, double y, double z);
    static PartTransform scaling(double x, double y, double z);
    // Rotations in radians, right-handed: Rx rows (1,0,0),(0,c,-s),(0,s,c); Ry (c,0,s),(0,1,0),
    // (-s,0,c); Rz (c,-s,0),(s,c,0),(0,0,1).
    static PartTransform rotationX(double radians);
    static PartTransform rotationY(double radians);
    static PartTransform rotationZ(double radians);
};

// The transform of a pose: M = Rz Ry Rx S, t = translation / 16 (pixels to blocks).
PartTransform localTransform(const PartPose& pose);
inline PartTransform localTransform(const ModelPartTree& part) { return localTransform(part.pose); }

// b first, then a.
PartTransform composeTransforms(const PartTransform& a, const PartTransform& b);

// The vertex of the "mob" program: position in blocks relative to the camera, texture
// coordinates, and the brightness of its face (0.4 to 1).
struct EntityVertex {
    float x, y, z;
    float u, v;
    float shade;
};
static_assert(sizeof(EntityVertex) == 24);
static_assert(offsetof(EntityVertex, u) == 12 && offsetof(EntityVertex, shade) == 20);

// Which skin layers show. The bake hides a part named "jacket", "left_sleeve", "right_sleeve",
// "left_pants", "right_pants" or "hat" (with its subtree) while its flag is 0; the cape flag is
// the player body's own.
struct SkinLayers {
    uint8_t cape = 1, jacket = 1, leftSleeve = 1, rightSleeve = 1, leftPants = 1, rightPants = 1, hat = 1;
};
static_assert(sizeof(SkinLayers) == 7);

// The shade of a face whose normal (already transformed) is n: 1 for a normal of length up to
// 1e-6, else 0.4 + 0.6 (max(a, 0) + max(b, 0)) capped at 1, a and b its two light directions.
double faceShade(double nx, double ny, double nz);

// Appends the triangles of part and its subtree (vertices 0, 1, 2, 0, 2, 3 of each quad, parts
// in tree order, a part's own quads first). parent: the model-space transform of the part's
// parent (identity for the root); model: model space to camera-relative world space.
void bakeModelPart(const ModelPartTree& part, const PartTransform& parent, const PartTransform& model,
                   const SkinLayers& layers, std::vector<EntityVertex>& out);

}  // namespace drovik
