#pragma once
// The inventory's player preview: a small figure of the player that turns its head and body
// toward the mouse, rasterised in software into an RGBA image at the GUI's pixel scale (the
// session uploads and draws it). The figure wears the fallback skin on the wide model; the
// skin-layer flags are honoured. 32-bit arithmetic throughout; no GL.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/entity_model.h"
#include "client/render/model_bake.h"

namespace drovik {

class ResourceManager;

struct PlayerPreviewModel {
    ModelPartTree model;  // "zuriredev:player#main"
    Image skin;           // textures/entity/player/wide/steve.png
};

struct PlayerPreviewRequest {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the target rectangle in GUI units
    int32_t pixelScale = 1;                   // image pixels per GUI unit; below 1 counts as 1
    float modelScale = 30;                    // GUI units per block
    float lift = 0.0625f;                     // extra height in blocks
    float mouseX = 0, mouseY = 0;             // GUI units
    double age = 0;                           // ticks
    SkinLayers layers;
};

// p -> M p + t, M row-major: the 32-bit twin of PartTransform.
struct PreviewTransform {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float t[3] = {0, 0, 0};
};
// b first, then a.
PreviewTransform composePreviewTransforms(const PreviewTransform& a, const PreviewTransform& b);

// x of the four vertices, then their y, z, u and v, then the shade. x and y are image pixels,
// z a depth (larger is nearer), u and v fractions of the skin.
struct PreviewQuad {
    float v[20];
    float shade;
};

// Null with `error` set when the model does not load (the loader's message) or the skin is not
// readable ("the default skin (entity/player/wide/steve.png) is not readable").
std::unique_ptr<PlayerPreviewModel> loadPlayerModel(const ResourceManager& resources,
                                                    const std::filesystem::path& dataFolder, std::string& error);

// The head's turn toward the mouse, in degrees: yaw 20 atan((centre x - mouse x) / 40) and pitch
// -20 atan((centre y - mouse y) / 40); the body turns by -yaw.
std::array<float, 2> previewLook(const PlayerPreviewRequest& request);

// The figure in an image of pixelScale x the rectangle (at least one GUI unit each way).
Image renderPlayerPreview(const PlayerPreviewModel& model, const PlayerPreviewRequest& request);

// Appends the quads of a part and its subtree, in image pixels.
void bakePreviewPart(const ModelPartTree& part, const PreviewTransform& parent, const PreviewTransform& placement,
                     const SkinLayers& layers, float originX, float originY, float scale, std::vector<PreviewQuad>& out);

// The triangle of the quad's vertices 0, i and j, depth-tested and textured from the skin
// (texels below alpha 128 are cut out).
void rasterizePreviewTriangle(Image& image, std::vector<float>& depth, const Image& skin, const PreviewQuad& quad, int i,
                              int j);

}  // namespace drovik
