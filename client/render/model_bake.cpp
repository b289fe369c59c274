/*
 * Turns a posed tree of parts into one flat list of shaded triangles. A part's pose becomes an
 * affine transform, which is chained onto its parent's as the bake walks down the tree. The step
 * from model space to the camera stays out of that chain and is applied when vertices are written.
 * The caller's output vector is the one piece of state carried along, and it is appended to.
 */
#include "client/render/model_bake.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace drovik {

PartTransform PartTransform::translation(double x, double y, double z) {
    PartTransform r;
    r.t[0] = x, r.t[1] = y, r.t[2] = z;
    return r;
}

PartTransform PartTransform::scaling(double x, double y, double z) {
    PartTransform r;
    r.m[0] = x, r.m[4] = y, r.m[8] = z;
    return r;
}

PartTransform PartTransform::rotationX(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    PartTransform r;
    r.m[4] = c, r.m[5] = -s, r.m[7] = s, r.m[8] = c;
    return r;
}

PartTransform PartTransform::rotationY(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    PartTransform r;
    r.m[0] = c, r.m[2] = s, r.m[6] = -s, r.m[8] = c;
    return r;
}

PartTransform PartTransform::rotationZ(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    PartTransform r;
    r.m[0] = c, r.m[1] = -s, r.m[3] = s, r.m[4] = c;
    return r;
}

// The result is built in a local, so a caller may assign it over one of its own arguments. b's
// translation passes through a's matrix: scaling by 2 composed with a translation of 1 moves by 2,
// the other order by 1.
PartTransform composeTransforms(const PartTransform& a, const PartTransform& b) {
    PartTransform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
        r.t[i] = a.m[i * 3] * b.t[0] + a.m[i * 3 + 1] * b.t[1] + a.m[i * 3 + 2] * b.t[2] + a.t[i];
    }
    return r;
}

PartTransform localTransform(const PartPose& pose) {
    PartTransform s = PartTransform::scaling(pose.scale[0], pose.scale[1], pose.scale[2]);
    s = composeTransforms(PartTransform::rotationX(pose.rotation[0]), s);
    s = composeTransforms(PartTransform::rotationY(pose.rotation[1]), s);
    s = composeTransforms(PartTransform::rotationZ(pose.rotation[2]), s);
    // Until here s is purely linear, so writing t directly leaves the pivot offset unscaled and
    // unrotated; 8 pixels become 0.5 block.
    for (int i = 0; i < 3; ++i) s.t[i] = double(pose.translation[size_t(i)]) * 0.0625;
    return s;
}

double faceShade(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length also takes this exit.
    if (!(length > 1e-6)) return 1.0;
    x /= length, y /= length, z /= length;
    const double a = (y + 0.2 * x - 0.7 * z) * 0.7001400448123236;
    const double b = (y - 0.2 * x + 0.7 * z) * 0.9805806783049171;
    // A light behind the face adds nothing rather than darkening it: (0, -1, 0) makes a and b
    // negative and gives the floor of 0.4.
    return std::min(1.0, 0.4 + 0.6 * (std::max(a, 0.0) + std::max(b, 0.0)));
}

namespace {

bool hiddenLayer(std::string_view name, const SkinLayers& layers) {
    if (name == "jacket") return !layers.jacket;
    if (name == "left_sleeve") return !layers.leftSleeve;
    if (name == "right_sleeve") return !layers.rightSleeve;
    if (name == "left_pants") return !layers.leftPants;
    if (name == "right_pants") return !layers.rightPants;
    if (name == "hat") return !layers.hat;
    return false;
}

}  // namespace

void bakeModelPart(const ModelPartTree& part, const PartTransform& parent, const PartTransform& model,
                   const SkinLayers& layers, std::vector<EntityVertex>& out) {
    // Leaving before the recursion is what drops the children as well.
    if (hiddenLayer(part.name, layers)) return;
    const PartTransform world = composeTransforms(parent, localTransform(part.pose));
    const PartTransform placed = composeTransforms(model, world);
    const double* m = placed.m;
    for (const ModelPolygon& polygon : part.polygons) {
        const double nx = polygon.normal[0], ny = polygon.normal[1], nz = polygon.normal[2];
        // Normals take the matrix without the translation. A uniform scale merely changes their
        // length, which faceShade divides out.
        const float shade = float(faceShade(m[0] * nx + m[1] * ny + m[2] * nz, m[3] * nx + m[4] * ny + m[5] * nz,
                                            m[6] * nx + m[7] * ny + m[8] * nz));
        EntityVertex corner[4];
        for (size_t k = 0; k < 4; ++k) {
            const auto& p = polygon.vertices[k];
            const double px = double(p[0]) * 0.0625, py = double(p[1]) * 0.0625, pz = double(p[2]) * 0.0625;
            corner[k] = {float(m[0] * px + m[1] * py + m[2] * pz + placed.t[0]),
                         float(m[3] * px + m[4] * py + m[5] * pz + placed.t[1]),
                         float(m[6] * px + m[7] * py + m[8] * pz + placed.t[2]),
                         p[3],
                         p[4],
                         shade};
        }
        out.insert(out.end(), {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]});
    }
    // Children receive world, not placed; with placed, the model transform would be applied again
    // at each level.
    for (const ModelPartTree& child : part.children) bakeModelPart(child, world, model, layers, out);
}

}  // namespace drovik
