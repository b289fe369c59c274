#pragma once
// The item icon rasteriser: item icons are drawn on the CPU into small square RGBA images, so
// that they can be made on a background thread and drawn by the GUI as plain textured
// rectangles. Model quads are drawn under a display transform with a depth test, directional
// light and tints on a canvas of twice the icon size, then filtered down by 2 x 2.
//
// Everything here is a pure function of its input (textures are read from the block models'
// CPU copies), keeps no state and may run on any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/blocks/model_files.h"
#include "client/render/blocks/model_quad.h"
#include "client/render/entity_model.h"

namespace drovik {

class BlockModels;

// An n x n image of transparent black; n = 0 gives an empty image.
Image blankIcon(int n);
// The top square of a vertical animation strip (0 < width < height), else a copy.
Image firstFrame(const Image& image);
// Draws the source over the destination in place, pixel by pixel over the bytes both have.
void compositeOver(Image& destination, const Image& source);
// The six faces of the unit cube, east, west, up, down, south, north: corner UVs (0,0), (0,1),
// (1,1), (1,0), the given layer, no tint, shaded.
std::vector<ModelQuad> cubeQuads(uint16_t layer);
// Rotation (30, 225, 0), scale 0.625: how a block sits in a slot.
DisplayTransform defaultGuiTransform();
// No rotation or translation, unit scale, not given by a model.
DisplayTransform identityTransform();

// The n x n icon of the quads. Each quad is textured with `texture` when given, else with its
// block texture layer from `models` (a quad whose texture is below 1 x 1 is skipped). With
// `shade` quads whose shade flag is set take the two GUI lights; tints index 0xRRGGBB colours by
// the quads' tint indices. Quads facing away are skipped unless `bothSides` is set.
Image rasterizeIcon(const BlockModels* models, std::span<const ModelQuad> quads, const DisplayTransform& transform,
                    bool shade, std::span<const int32_t> tints, int n, const Image* texture, bool bothSides = false);

// ---- the rasteriser's inner routines ----

// A projected corner: icon pixels (centres at integer + 0.5), depth (larger is nearer) and the
// texture coordinates in 0..1.
struct IconVertex {
    double x = 0, y = 0, depth = 0, u = 0, v = 0;
};

// What the triangles of one quad are filled into: an n x n colour image (RGBA8, row-major) with
// its depth buffer (n x n floats), the quad's texture, its light factor and tint (1 each: none).
struct IconFill {
    int n = 0;
    float* depth = nullptr;
    uint8_t* colour = nullptr;
    const Image* texture = nullptr;
    double light = 1.0;
    double tint[3] = {1.0, 1.0, 1.0};
};

// Fills one triangle (either winding): the nearest surface is kept (a later one within 1e-6 of
// the stored depth wins), texels of alpha 25 or less are cut out. Allocates nothing.
void fillIconTriangle(IconFill& fill, const IconVertex& a, const IconVertex& b, const IconVertex& c);

// Appends the quads of an entity model part and all its descendants in block units: each part's
// pose translation added to the offset of its parent (rotation and scale are not applied), layer
// 0, no tint, facing up, shaded, the other bytes as cubeQuads gives them.
void flattenModelParts(std::vector<ModelQuad>& out, const ModelPartTree& part, float ax, float ay, float az);

// The quads of a whole entity model for the rasteriser (its root at offset 0).
std::vector<ModelQuad> entityPartQuads(const ModelPartTree& tree);

}  // namespace drovik
