#include "client/render/hand_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

#include "client/app/core/image.h"
#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/render/blocks/block_models.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/item_icon_raster.h"
#include "client/render/item_icons.h"
#include "client/render/world/model_mesh.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

// The skin of the first-person arm: the fallback skin when it fits the arm's texture layout.
Image handSkin(const ResourceManager& resources) {
    if (const std::optional<std::vector<uint8_t>> bytes =
            resources.read(ResourceLocation{"zuriredev", "textures/entity/player/wide/steve.png"}))
        if (std::optional<Image> image = decodeImageWithin(*bytes, 64, 64); image && image->width == 64 && image->height >= 32)
            return std::move(*image);
    Image flat;
    flat.width = 64;
    flat.height = 64;
    flat.pixels.resize(size_t(64) * 64 * 4);
    for (size_t i = 0; i < flat.pixels.size(); i += 4) {
        flat.pixels[i] = 198;
        flat.pixels[i + 1] = 146;
        flat.pixels[i + 2] = 110;
        flat.pixels[i + 3] = 255;
    }
    return flat;
}

bool emptyStack(const ItemStack& s) { return s.id == 0 || s.count <= 0; }

// Half away from zero.
int16_t fixed1024(float value) { return int16_t(std::lround(value * 1024.0f)); }

DisplayTransform absentTransform() {
    DisplayTransform t;
    t.present = false;
    return t;
}

// The shade of a block model's face number: east and west 0.6, up 1, down 0.5, south and north 0.8.
float faceShadeOf(int face) {
    switch (face) {
        case Face::East:
        case Face::West: return 0.6f;
        case Face::Down: return 0.5f;
        case Face::South:
        case Face::North: return 0.8f;
        default: return 1.0f;
    }
}

constexpr float kBoardFront = 0.53125f, kBoardBack = 0.46875f;
static_assert(BlockModels::kMaxLayers <= kModelLevelZero, "a raised layer is no other layer");
static_assert(kBoardBack * 1024 == kModelBoardBack && kBoardFront * 1024 == kModelBoardFront, "the model program's board");

// The sides of extrudeLayer joined into mesh.joined, along each border line a run of them as one
// quad. A side of one pixel shows one texel: its pixel's, read at the pixel's centre, and each
// layer texel is its picture's pixel scaled by nearest neighbour.
// - When every texel under a pixel's span of the layer is the one at its centre (the layer's size
//   a multiple of the picture's or the other way round, and the pixels' edges on the vertices'
//   1/1024 grid), a run takes any colours: its texture coordinate runs along it over the pixels'
//   texels, sampled at the full-size level (the layer raised by kModelLevelZero), so each pixel
//   shows the texel its own side shows.
// - When each pixel's texels are its own (the layer's size a multiple of the picture's, and the
//   layer `still`, not an animation whose later frames may show other pixels), a run also goes on
//   over clear pixels (alpha below 26, which the alpha cut discards); never over an opaque pixel
//   whose neighbour across the line is opaque too (there is no side there: a side inside the
//   solid would show wherever the front, read from a smaller level, lets the eye through), and
//   it ends at a side. Such a run is drawn as one triangle where it can be, half the driver's work
//   of a quad: the rectangle's corner at one end of the run and two legs along its edges, the one
//   along the run going on past its other end over clear pixels of the run's own column (or row)
//   or off the picture, the other through the board's front or back, as much further as the two
//   together take to hold the rectangle; its last two corners are one vertex. The model program
//   leaves out what lies off the board or the picture (kModelBoardBack), and the alpha cut the
//   clear pixels. A run with neither end so free stays a quad, as does a leg through the board
//   of more than three times its thickness.
// - Otherwise a run is of one colour, at its first pixel's centre texel.
void joinSides(ItemMesh& mesh, const Image& image, uint16_t layer, uint32_t tint, int layerSize, bool still) {
    const int w = image.width, h = image.height;
    const float s = 1.0f / float(w), f = kBoardFront, b = kBoardBack;
    const bool running = w <= 1024 && 1024 % w == 0 && layerSize > 0 && (layerSize % w == 0 || w % layerSize == 0);
    const bool bridging = running && still && layerSize % w == 0;
    auto pixel = [&](int x, int r) { return image.pixels.data() + (size_t(r) * size_t(w) + size_t(x)) * 4; };
    auto opaque = [&](int x, int r) { return pixel(x, r)[3] >= 26; };
    auto same = [&](int x0, int r0, int x1, int r1) { return std::equal(pixel(x0, r0), pixel(x0, r0) + 4, pixel(x1, r1)); };
    using Corners = std::array<std::array<float, 3>, 4>;
    using Uvs = std::array<std::array<float, 2>, 4>;
    // uvs[k] for the corners; one centre for all four without a running coordinate.
    auto add = [&](const Corners& positions, const Uvs& uvs, float shade) {
        if (mesh.joined.size() >= kMaxItemMeshQuads * 4) return;
        ItemMesh one;
        addQuad(one, positions, uvs, running ? uint16_t(layer + kModelLevelZero) : layer, tint, shade);
        mesh.joined.insert(mesh.joined.end(), one.vertices.begin(), one.vertices.end());
    };
    // The rectangle as the triangle from corner k: the leg to corner k + 1 `along` the run
    // (else to corner k - 1) `runTimes` its edge, the other leg as much longer as holding the
    // far corner takes and a 1/1024 block more (the rounding of the corners never cutting it).
    auto addTriangle = [&](const Corners& positions, const Uvs& uvs, float shade, int k, bool along, float runTimes) {
        const size_t o = size_t(k), next = size_t((k + 1) % 4), previous = size_t((k + 3) % 4);
        const size_t run = along ? next : previous, across = along ? previous : next;
        float acrossTimes = runTimes / (runTimes - 1.0f);
        float length = 0;
        for (size_t a = 0; a < 3; ++a) length += std::fabs(positions[across][a] - positions[o][a]);
        acrossTimes += 1.0f / (1024.0f * length);
        auto leg = [&](size_t to, float times, std::array<float, 3>& p, std::array<float, 2>& uv) {
            for (size_t a = 0; a < 3; ++a) p[a] = positions[o][a] + (positions[to][a] - positions[o][a]) * times;
            for (size_t a = 0; a < 2; ++a) uv[a] = uvs[o][a] + (uvs[to][a] - uvs[o][a]) * times;
        };
        Corners p{positions[o], {}, {}, {}};
        Uvs uv{uvs[o], {}, {}, {}};
        leg(next, next == run ? runTimes : acrossTimes, p[1], uv[1]);
        leg(previous, previous == run ? runTimes : acrossTimes, p[2], uv[2]);
        p[3] = p[2], uv[3] = uv[2];
        add(p, uv, shade);
    };
    // A run of `length` pixels drawn from its quad: as a triangle when the pixels past one end,
    // free(i) for the i-th past the end (+1) or the start (-1), give its leg room enough.
    auto addRun = [&](const Corners& positions, const Uvs& uvs, float shade, int length, auto free, int startCorner,
                      bool startAlong, int endCorner, bool endAlong) {
        if (bridging) {
            std::array<int, 2> room{};
            for (int way = 0; way < 2; ++way)
                while (room[size_t(way)] < length && free(way == 0 ? 1 : -1, room[size_t(way)] + 1)) ++room[size_t(way)];
            const int way = room[0] >= room[1] ? 0 : 1, pixels = room[size_t(way)];
            if (pixels * 3 >= length) {  // the leg through the board at most 1 + length / pixels times its thickness
                const float times = 1.0f + float(pixels) / float(length);
                if (way == 0) addTriangle(positions, uvs, shade, startCorner, startAlong, times);
                else addTriangle(positions, uvs, shade, endCorner, endAlong, times);
                return;
            }
        }
        add(positions, uvs, shade);
    };
    auto centre = [&](int x, int r) { return std::array<float, 2>{(float(x) + 0.5f) * s, (float(r) + 0.5f) * s}; };
    // The end of the run of sides from the side at `start`: `side(i)` there is a side at i, `clear(i)`
    // pixel i is clear; n the line's length.
    auto runEnd = [&](int start, int n, auto side, auto clear, auto sameAsStart) {
        int end = start + 1;
        for (int i = start + 1; i < n; ++i) {
            if (side(i) && (running || sameAsStart(i))) end = i + 1;
            else if (!bridging || !clear(i)) break;
        }
        return end;
    };
    // Columns: the left and right sides, runs down the rows (corner 0 at the run's top, 1 at its
    // bottom; the leg from 0 to 1 and from 1 to 0 along it).
    for (int x = 0; x < w; ++x)
        for (int side = 0; side < 2; ++side) {
            const int dx = side == 0 ? -1 : 1;
            auto faces = [&](int r) { return opaque(x, r) && (x + dx < 0 || x + dx >= w || !opaque(x + dx, r)); };
            for (int r = 0; r < h;) {
                if (!faces(r)) {
                    ++r;
                    continue;
                }
                const int end = runEnd(r, h, faces, [&](int i) { return !opaque(x, i); }, [&](int i) { return same(x, r, x, i); });
                const float X = float(x + side) * s, T = 1.0f - float(r) * s, B = 1.0f - float(end) * s;
                const float u = (float(x) + 0.5f) * s, vT = float(r) * s, vB = float(end) * s;
                Uvs uv{{{u, vT}, {u, vB}, {u, vB}, {u, vT}}};
                if (!running) uv.fill(centre(x, r));
                // Row i past the end (+1) or the start (-1): clear in this column, or off the picture.
                auto free = [&](int way, int i) {
                    const int row = way > 0 ? end - 1 + i : r - i;
                    return row < 0 || row >= h || !opaque(x, row);
                };
                if (side == 0) addRun({{{X, T, b}, {X, B, b}, {X, B, f}, {X, T, f}}}, uv, 0.7f, end - r, free, 0, true, 1, false);
                else addRun({{{X, T, f}, {X, B, f}, {X, B, b}, {X, T, b}}}, uv, 0.7f, end - r, free, 0, true, 1, false);
                r = end;
            }
        }
    // Rows: the top and bottom sides, runs along the columns (corner 0 at the run's left, 3 at its
    // right; the leg from 0 to 3 and from 3 to 0 along it).
    for (int r = 0; r < h; ++r)
        for (int side = 0; side < 2; ++side) {
            const int dr = side == 0 ? -1 : 1;
            auto faces = [&](int x) { return opaque(x, r) && (r + dr < 0 || r + dr >= h || !opaque(x, r + dr)); };
            for (int x = 0; x < w;) {
                if (!faces(x)) {
                    ++x;
                    continue;
                }
                const int end = runEnd(x, w, faces, [&](int i) { return !opaque(i, r); }, [&](int i) { return same(x, r, i, r); });
                const float L = float(x) * s, R = float(end) * s, Y = 1.0f - float(r + side) * s;
                const float v = (float(r) + 0.5f) * s;
                Uvs uv{{{L, v}, {L, v}, {R, v}, {R, v}}};
                if (!running) uv.fill(centre(x, r));
                auto free = [&](int way, int i) {
                    const int column = way > 0 ? end - 1 + i : x - i;
                    return column < 0 || column >= w || !opaque(column, r);
                };
                if (side == 0) addRun({{{L, Y, b}, {L, Y, f}, {R, Y, f}, {R, Y, b}}}, uv, 1.0f, end - x, free, 0, false, 3, true);
                else addRun({{{L, Y, f}, {L, Y, b}, {R, Y, b}, {R, Y, f}}}, uv, 0.5f, end - x, free, 0, false, 3, true);
                x = end;
            }
        }
}

// A flat generated layer as a board 1/16 thick: the picture on its front and back, and a side
// face along every border between an opaque pixel (alpha 26 and more) and a clear one or the edge.
void extrudeLayer(ItemMesh& mesh, const Image& image, uint16_t layer, uint32_t tint, int layerSize, bool still) {
    constexpr float kFront = kBoardFront, kBack = kBoardBack;
    const std::array<std::array<float, 2>, 4> whole{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    const size_t faces = mesh.vertices.size();
    addQuad(mesh, {{{0, 1, kFront}, {0, 0, kFront}, {1, 0, kFront}, {1, 1, kFront}}}, whole, layer, tint, 0.9f);
    addQuad(mesh, {{{1, 1, kBack}, {1, 0, kBack}, {0, 0, kBack}, {0, 1, kBack}}}, whole, layer, tint, 0.9f);
    mesh.joined.insert(mesh.joined.end(), mesh.vertices.begin() + ptrdiff_t(faces), mesh.vertices.end());
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0 || image.pixels.size() < size_t(w) * size_t(h) * 4) return;
    const float s = 1.0f / float(w);
    auto opaque = [&](int x, int r) { return image.pixels[(size_t(r) * size_t(w) + size_t(x)) * 4 + 3] >= 26; };
    joinSides(mesh, image, layer, tint, layerSize, still);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, r)) continue;
            const float L = float(x) * s, R = L + s, T = 1.0f - float(r) * s, B = T - s;
            const std::array<float, 2> centre{(float(x) + 0.5f) * s, (float(r) + 0.5f) * s};
            const std::array<std::array<float, 2>, 4> uv{centre, centre, centre, centre};
            if (x == 0 || !opaque(x - 1, r))
                addQuad(mesh, {{{L, T, kBack}, {L, B, kBack}, {L, B, kFront}, {L, T, kFront}}}, uv, layer, tint, 0.7f);
            if (x == w - 1 || !opaque(x + 1, r))
                addQuad(mesh, {{{R, T, kFront}, {R, B, kFront}, {R, B, kBack}, {R, T, kBack}}}, uv, layer, tint, 0.7f);
            if (r == 0 || !opaque(x, r - 1))
                addQuad(mesh, {{{L, T, kBack}, {L, T, kFront}, {R, T, kFront}, {R, T, kBack}}}, uv, layer, tint, 1.0f);
            if (r == h - 1 || !opaque(x, r + 1))
                addQuad(mesh, {{{L, B, kFront}, {L, B, kBack}, {R, B, kBack}, {R, B, kFront}}}, uv, layer, tint, 0.5f);
        }
}

// The picture a generated layer is extruded from, at its own size: the texture file's first
// frame. The layer's own picture (the array's size, or the missing texture) when the file is
// missing, broken or wider than high, as the layer squeezes such a picture. `still` is false for
// a strip of frames at least twice as high as wide, which the layer shows as an animation.
Image layerPicture(const BlockModels& models, const std::string& name, uint16_t layer, bool& still) {
    still = true;
    if (const std::optional<std::vector<uint8_t>> bytes = models.resources().read(assetLocation(name, "textures/", ".png")))
        if (std::optional<Image> image = decodeImage(*bytes);
            image && image->width > 0 && image->height >= image->width &&
            image->pixels.size() >= size_t(image->width) * size_t(image->height) * 4) {
            still = int64_t(image->height) < 2 * int64_t(image->width);
            return firstFrame(*image);
        }
    return models.layerImage(layer);
}

}  // namespace

ItemMesh::ItemMesh()
    : firstPersonRight(absentTransform()),
      firstPersonLeft(absentTransform()),
      ground(absentTransform()),
      thirdPersonRight(absentTransform()),
      thirdPersonLeft(absentTransform()) {}

void addQuad(ItemMesh& mesh, const std::array<std::array<float, 3>, 4>& positions,
             const std::array<std::array<float, 2>, 4>& uvs, uint16_t layer, uint32_t tint, float shade) {
    if (mesh.vertices.size() >= kMaxItemMeshQuads * 4) return;
    const uint8_t shadeByte = uint8_t(std::lround(std::clamp(shade, 0.0f, 1.0f) * 255.0f));  // in 32-bit floats
    for (size_t k = 0; k < 4; ++k) {
        SectionVertex v;
        v.x = fixed1024(positions[k][0]);
        v.y = fixed1024(positions[k][1]);
        v.z = fixed1024(positions[k][2]);
        v.layer = int16_t(layer);
        v.u = fixed1024(uvs[k][0]);
        v.v = fixed1024(uvs[k][1]);
        v.red = uint8_t(tint >> 16);
        v.green = uint8_t(tint >> 8);
        v.blue = uint8_t(tint);
        v.shade = shadeByte;
        mesh.vertices.push_back(v);
    }
}

std::array<double, 16> displayTransformMatrix(const DisplayTransform& t, bool mirrored) {
    const double sign = mirrored ? -1.0 : 1.0;
    const double k = std::numbers::pi / 180.0;
    const double ax = double(t.rotation[0]) * k, ay = sign * double(t.rotation[1]) * k, az = sign * double(t.rotation[2]) * k;
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                 sz = std::sin(az);
    // R = Rx Ry Rz, row-major r[row][column].
    const double r[3][3] = {
        {cy * cz, -cy * sz, sy},
        {sx * sy * cz + cx * sz, -sx * sy * sz + cx * cz, -sx * cy},
        {-cx * sy * cz + sx * sz, cx * sy * sz + sx * cz, cx * cy},
    };
    std::array<double, 16> m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[size_t(c * 4 + row)] = r[row][c] * double(t.scale[c]);
    m[12] = sign * double(t.translation[0]) / 16.0;
    m[13] = double(t.translation[1]) / 16.0;
    m[14] = double(t.translation[2]) / 16.0;
    m[15] = 1.0;
    return m;
}

HandRenderer::HandRenderer(const ResourceManager& resources, BlockModels* models, ItemIcons* icons)
    : models_(models),
      icons_(icons),
      handTexture_(handSkin(resources), false),
      program_("hand", shaderSource("hand", GL_VERTEX_SHADER), shaderSource("hand", GL_FRAGMENT_SHADER)) {
    uProj_ = program_.uniformLocation("uProj");
    uLight_ = program_.uniformLocation("uLight");
    uSkin_ = program_.uniformLocation("uSkin");
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ArmVertex), reinterpret_cast<const void*>(offsetof(ArmVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ArmVertex), reinterpret_cast<const void*>(offsetof(ArmVertex, u)));
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ArmVertex),
                          reinterpret_cast<const void*>(offsetof(ArmVertex, shade)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

HandRenderer::~HandRenderer() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
}

void HandRenderer::setSkin(const Image& skin) { handTexture_ = Texture(skin, false); }

void HandRenderer::tick(const ItemStack& held, float yaw, float pitch) {
    // 1. The first tick starts the eased view where the view is.
    if (!easedSet) {
        easedSet = true;
        handPitch = prevHandPitch = pitch;
        handYaw = prevHandYaw = yaw;
    }
    // 2. The swing's six ticks.
    prevSwing = swingValue;
    if (swinging) {
        if (++swingTick > 5) {
            swingTick = 0;
            swinging = false;
            swingValue = 0;
        } else {
            swingValue = float(swingTick) / 6.0f;
        }
    } else {
        swingTick = 0;
        swingValue = 0;
    }
    // 3. The hand lags half-way behind the view.
    prevHandPitch = handPitch;
    prevHandYaw = handYaw;
    handPitch += (pitch - handPitch) * 0.5f;
    handYaw += (yaw - handYaw) * 0.5f;
    // 4.
    attackTicker += 1;
    prevEquip = equip;
    // 5. How high the hand wants to be: down while the stack changes, rising with the attack
    // cooldown while it stays.
    float target = 0;
    const bool shownEmpty = emptyStack(shownStack), heldEmpty = emptyStack(held);
    std::optional<float> r;
    if (shownEmpty && heldEmpty) {
        r = (float(attackTicker) + 0.5f) / 5.0f;
    } else if (!shownEmpty && !heldEmpty && shownStack.id == held.id) {
        const std::shared_ptr<const ItemRegistry> items = sharedItemRegistry();
        const float bonus = items && !items->items.empty() ? items->get(held.id).attackSpeed : 0.0f;
        r = (float(attackTicker) + 0.5f) / (20.0f / std::max(4.0f + bonus, 0.1f));
    }
    if (r) {
        const float c = std::clamp(*r, 0.0f, 1.0f);
        target = c * c * c;
    }
    // 6, 7. At most 0.4 a tick; the shown stack changes while the hand is down.
    equip += std::clamp(target - equip, -0.4f, 0.4f);
    if (equip < 0.1f) shownStack = held;
}

void HandRenderer::swing() {
    if (swinging && static_cast<uint32_t>(swingTick) <= 2) return;
    swingTick = -1;
    swinging = true;
}

float HandRenderer::swingProgress(float partialTick) const {
    float d = swingValue - prevSwing;
    if (d < 0) d += 1;
    return prevSwing + d * partialTick;
}

void HandRenderer::releaseMeshes() {
    meshCache_.clear();
    tntFlash_.reset();
}

const ItemMesh& HandRenderer::mesh(const ItemStack& stack) {
    const std::string key = iconKey(stack);
    if (const auto found = meshCache_.find(key); found != meshCache_.end()) return found->second;
    return meshCache_.emplace(key, buildMesh(stack)).first->second;
}

ItemMesh HandRenderer::buildMesh(const ItemStack& stack) {
    ItemMesh mesh;
    if (!models_ || !icons_) return mesh;
    const std::shared_ptr<const ItemRegistry> items = sharedItemRegistry();
    if (!items || items->items.empty()) return mesh;
    const std::string modelId = items->get(stack.id).model;
    ItemModelList list;
    {
        const ItemIcons::ModelLock held = icons_->lockModel();
        list = icons_->definition(held, modelId, "firstperson_righthand");
    }
    if (list.empty) return mesh;
    bool first = true;
    for (const ItemModelDef& entry : list.entries) {
        if (!entry.specialType.empty()) continue;
        const ItemModelBake baked = models_->bakeModel(entry.model);
        if (!baked.found) continue;
        std::vector<int32_t> tints = entry.tints;
        if (stack.dyeColor >= 0)
            for (size_t i = 0; i < tints.size(); ++i)
                if (i < entry.dynamicTints.size() && entry.dynamicTints[i]) tints[i] = stack.dyeColor & 0xFFFFFF;
        auto tintOf = [&](int index) {
            return index >= 0 && size_t(index) < tints.size() ? uint32_t(tints[size_t(index)]) & 0xFFFFFFu : 0xFFFFFFu;
        };
        if (first) {
            auto read = [&](const char* name, DisplayTransform& out) {
                if (const auto found = baked.display.find(name); found != baked.display.end()) {
                    out = found->second;
                    out.present = true;
                }
            };
            read("firstperson_righthand", mesh.firstPersonRight);
            read("firstperson_lefthand", mesh.firstPersonLeft);
            read("ground", mesh.ground);
            read("thirdperson_righthand", mesh.thirdPersonRight);
            read("thirdperson_lefthand", mesh.thirdPersonLeft);
            if (!mesh.firstPersonLeft.present) mesh.firstPersonLeft = mesh.firstPersonRight;
            if (!mesh.thirdPersonLeft.present) mesh.thirdPersonLeft = mesh.thirdPersonRight;
        }
        if (baked.generated) {
            for (size_t i = 0; i < baked.layers.size(); ++i) {
                const uint16_t layer = models_->textureLayer(baked.layers[i]);
                bool still = true;
                const Image picture = layerPicture(*models_, baked.layers[i], layer, still);
                extrudeLayer(mesh, picture, layer, tintOf(int(i)), models_->textureSize(), still);
            }
        } else if (baked.quads) {
            for (const ModelQuad& q : *baked.quads) {
                const int face = q.shadeFacing != Face::None ? q.shadeFacing : q.facing;
                const size_t before = mesh.vertices.size();
                addQuad(mesh, {{{q.pos[0][0], q.pos[0][1], q.pos[0][2]}, {q.pos[1][0], q.pos[1][1], q.pos[1][2]},
                                {q.pos[2][0], q.pos[2][1], q.pos[2][2]}, {q.pos[3][0], q.pos[3][1], q.pos[3][2]}}},
                        {{{q.uv[0][0], q.uv[0][1]}, {q.uv[1][0], q.uv[1][1]}, {q.uv[2][0], q.uv[2][1]},
                          {q.uv[3][0], q.uv[3][1]}}},
                        q.layer, tintOf(q.tintIndex), q.shade ? faceShadeOf(face) : 1.0f);
                mesh.joined.insert(mesh.joined.end(), mesh.vertices.begin() + ptrdiff_t(before), mesh.vertices.end());
            }
        }
        first = false;
    }
    bool triangles = false;  // sides drawn as one triangle each
    for (size_t q = 0; q + 4 <= mesh.joined.size() && !triangles; q += 4) triangles = mesh.joined[q + 2] == mesh.joined[q + 3];
    if (mesh.joined.size() >= mesh.vertices.size() && !triangles) mesh.joined.clear();  // nothing joined
    if (!list.entries.empty()) mesh.empty = mesh.vertices.empty();
    return mesh;
}

}  // namespace drovik
