/*
 * Builds the render record of a block state when it is first asked for. Tint and culling flags
 * come from the block's name, fluids are finished from two textures, and other states from the
 * model lists their blockstate definition selects. Those lists are baked through caches_, which
 * can call back into textureLayerInfo to find texture layers. A model of six plain faces is then
 * reduced to a per-face cube record. Finished records are owned by ownedInfos_ and published
 * through an array of atomic pointers, which stateQuads also reads through renderInfo.
 */
#include "client/render/blocks/block_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "client/render/blocks/blockstate_definition.h"
#include "client/render/blocks/mipmaps.h"
#include "client/render/gl/texture_manager.h"

namespace drovik {

namespace {

// Slack for comparing corners and texture coordinates: 0.99995 still counts as 1, while 0.999 does
// not.
constexpr float kCornerTolerance = 1e-4f;

// A NaN value compares false here, so a quad containing one is not taken for a cube face.
bool near(float value, float target) { return std::fabs(value - target) <= kCornerTolerance; }

// A quad that is exactly one face of the unit cube, culled by that face, shaded and occluded
// normally, with the whole texture in the default orientation.
bool isCubeFace(const ModelQuad& q) {
    // A cube record keeps just a layer and a tint per face, so a quad that differs in shading,
    // culling or occlusion would lose that if it passed. Passing also bounds facing to 0..5, which
    // buildRenderInfo relies on when it indexes its arrays of six.
    if (q.facing > 5 || q.cullface != int(q.facing) || q.shade != 1 || q.shadeFacing != Face::None || q.ambientOcclusion != 1)
        return false;
    const int axis = q.facing / 2;                    // east/west x, up/down y, south/north z
    // Facing 3 (down) gives axis 1 and plane 0: all four corners must have y near 0, while x and z
    // may be 0 or 1.
    const float plane = q.facing % 2 == 0 ? 1.0f : 0.0f;  // east, up and south lie on the far side
    // The order matters. A texture turned by 90 degrees has the same four pairs starting at
    // another corner and is refused, because a cube record has no place for a rotation.
    static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int a = 0; a < 3; ++a) {
            const float v = q.pos[corner][a];
            if (a == axis ? !near(v, plane) : !(near(v, 0.0f) || near(v, 1.0f))) return false;
        }
        if (!near(q.uv[corner][0], kUv[corner][0]) || !near(q.uv[corner][1], kUv[corner][1])) return false;
    }
    return true;
}

// The stand-in of a model that cannot be resolved: the full cube in the missing texture (layer
// 0), culled by its neighbours like any full block.
const SharedQuads& missingCubeQuads() {
    // Built on first use; the language makes this initialisation thread-safe, and later calls
    // share the one vector.
    static const SharedQuads quads = [] {
        // Indexed by facing, so the planes run x = 1, x = 0, y = 1, y = 0, z = 1, z = 0. Corner k
        // of a face takes kUv[k], so the two tables must keep the same corner order.
        static constexpr float kCorners[6][4][3] = {
            {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
            {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
            {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
        };
        static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        auto cube = std::make_shared<std::vector<ModelQuad>>();
        for (int f = 0; f < 6; ++f) {
            ModelQuad q;
            for (int k = 0; k < 4; ++k) {
                std::copy(kCorners[f][k], kCorners[f][k] + 3, q.pos[k]);
                std::copy(kUv[k], kUv[k] + 2, q.uv[k]);
            }
            q.layer = 0;
            q.cullface = int8_t(f);
            q.facing = uint8_t(f);
            q.axisAligned = 1;
            cube->push_back(q);
        }
        return SharedQuads(std::move(cube));
    }();
    return quads;
}

// The redstone wire's colour at a power level (single precision, truncated).
uint32_t wireColour(int power) {
    const float f = float(power) / 15.0f;
    // Clamped before the conversion because green and blue go below zero at low powers, and
    // converting such a float to an unsigned integer is undefined.
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    // Power 0 has the lower base 0.3 and gives 0x4C0000; power 15 gives red 255, green 50 (50.99
    // truncated) and blue 0, so 0xFF3200.
    const uint32_t red = channel(f * 0.6f + (f > 0.0f ? 0.4f : 0.3f));
    const uint32_t green = channel(f * f * 0.7f - 0.5f);
    const uint32_t blue = channel(f * f * 0.6f - 0.7f);
    return red << 16 | green << 8 | blue;
}

// The whole text must be a number: "7" gives 7, while "7x", an empty text or a value too large for
// int gives 0.
int parsePower(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

// caches_ gets this object's own resource copy, which is declared before it and so already exists.
// The callback reaches texture members that are constructed after caches_, so it must not run
// while caches_ itself is being constructed.
BlockModels::BlockModels(const ResourceManager& resources, const BlockRegistry& registry, BlockModelLimits limits)
    : resources_(resources),
      registry_(&registry),
      animationBytesLeft_(limits.animationFrameBytes),
      caches_(resources_, [this](const std::string& name) { return textureLayerInfo(name); }) {
    // At least one slot, so that slot 0, where renderInfo sends ids out of range, exists even for
    // an empty registry.
    stateCount_ = std::max<size_t>(registry.states.size(), 1);
    renderInfos_ = std::make_unique<std::atomic<const StateRenderInfo*>[]>(stateCount_);
    for (size_t i = 0; i < stateCount_; ++i) renderInfos_[i].store(nullptr, std::memory_order_relaxed);

    // The layer size must be settled before the first layer is made below, since layers are scaled
    // to it. Without a readable stone picture the default 16 stays; a picture 512 wide gives 256.
    if (auto bytes = resources_.read(ResourceLocation{"zuriredev", "textures/block/stone.png"}))
        if (auto stone = decodeImage(*bytes); stone && stone->width > 0)
            textureSize_ = std::min(stone->width, kMaxTextureSize);

    grassMap_ = loadColormap("grass");
    foliageMap_ = loadColormap("foliage");
    dryFoliageMap_ = loadColormap("dry_foliage");

    std::lock_guard lock(texturesMutex_);
    // This has to be the first layer added: index 0 is what textureLayerInfo returns when no more
    // layers can be made and what missingCubeQuads draws.
    addLayerLocked(generateMipmaps(missingTexture(textureSize_), kMipLevels, MipmapStrategy::Mean, 0.0f), 0);
    textureLayers_.emplace("missingno", 0);
}

BlockModels::~BlockModels() = default;

const StateRenderInfo& BlockModels::renderInfo(uint16_t state) {
    const size_t s = state < stateCount_ ? state : 0;
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // record behind it.
    if (const StateRenderInfo* info = renderInfos_[s].load(std::memory_order_acquire)) return *info;
    auto lock = caches_.lockModels();
    // Another thread may have built the record while this one waited. The mutex already orders the
    // two, so a relaxed load is enough.
    if (const StateRenderInfo* info = renderInfos_[s].load(std::memory_order_relaxed)) return *info;
    std::unique_ptr<StateRenderInfo> built = buildRenderInfo(lock, uint16_t(s));
    const StateRenderInfo* info = built.get();
    // Ownership is taken before the pointer is published, so a failing push_back leaves no pointer
    // to a freed record. Growth of the vector moves the owners, not the records, so references
    // handed out earlier stay valid.
    ownedInfos_.push_back(std::move(built));
    renderInfos_[s].store(info, std::memory_order_release);
    return *info;
}

size_t BlockModels::builtRecordCount() const {
    auto lock = caches_.lockModels();
    return ownedInfos_.size();
}

std::unique_ptr<StateRenderInfo> BlockModels::buildRenderInfo(const BlockModelCaches::ModelsLock& held, uint16_t state) {
    auto info = std::make_unique<StateRenderInfo>();
    StateRenderInfo& r = *info;
    if (registry_->states.empty()) return info;
    const uint16_t flags = registry_->stateInfo(state).flags;
    const std::string& name = registry_->blockOf(state).name;

    r.tintKind = tintKindOfBlock(name);
    // These names must match the Fixed list in tintKindOfBlock; a name added only there would keep
    // the default white.
    if (name == "birch_leaves") r.fixedColour = 0x80A755;
    else if (name == "spruce_leaves") r.fixedColour = 0x619961;
    else if (name == "lily_pad") r.fixedColour = 0x208030;
    // The wire's colour depends on the state and not just on the name, so its tint kind is set
    // here.
    if (name == "redstone_wire") {
        r.tintKind = TintKind::Fixed;
        r.fixedColour = wireColour(parsePower(registry_->propertyValue(state, "power")));
    }
    // The suffix has 7 characters, so a block named just "_leaves" is not counted.
    r.isLeaves = name.size() > 7 && name.ends_with("_leaves") ? 1 : 0;
    // "red_stained_glass" culls against itself; "red_stained_glass_pane" contains both words and
    // does not.
    const bool glassLike = name.find("glass") != std::string::npos && name.find("pane") == std::string::npos;
    r.cullSame = glassLike || name == "ice" || name == "blue_ice" || name == "frosted_ice" || name == "slime_block" ||
                         name == "honey_block" || r.isLeaves
                     ? 1
                     : 0;

    if ((flags & BlockStateFlag::Liquid) && (name == "water" || name == "lava")) {
        const bool lava = name == "lava";
        r.kind = RenderKind::Fluid;
        r.isLava = lava ? 1 : 0;
        r.fluidStill = textureLayer(lava ? "block/lava_still" : "block/water_still");
        r.fluidFlow = textureLayer(lava ? "block/lava_flow" : "block/water_flow");
        r.renderLayer = lava ? 0 : 2;
        r.fluidTint = lava ? -1 : 0;
        r.tintKind = lava ? TintKind::None : TintKind::Water;
        return info;
    }
    // These states keep kind None, though the tint and culling fields set above remain filled in.
    if (!(flags & BlockStateFlag::ModelShape) || (flags & BlockStateFlag::Air)) return info;

    const BlockStateDefinition& definition = caches_.blockStateDefinition(held, name);
    std::vector<const std::vector<ModelVariant>*> lists;
    // In a multipart definition all matching cases are drawn together, and a case without a
    // condition always matches. Otherwise the first matching variant entry wins, so the order of
    // the entries decides.
    if (definition.multipart) {
        for (const MultipartCase& c : definition.cases)
            if (!c.when || conditionMatches(*c.when, *registry_, state)) lists.push_back(&c.apply);
    } else {
        for (const VariantEntry& entry : definition.variants)
            if (variantMatches(entry, *registry_, state)) {
                lists.push_back(&entry.list);
                break;
            }
    }
    for (const std::vector<ModelVariant>* list : lists) {
        if (list->empty()) continue;
        RenderPart part;
        for (const ModelVariant& v : *list) {
            // A zero or negative weight counts as 1, which keeps the part's total positive.
            const int weight = std::max(1, v.weight);
            SharedQuads quads = caches_.bakeQuads(held, v.model, v.x, v.y, v.uvlock);
            // A model that cannot be resolved draws the missing-texture cube rather than nothing,
            // which would leave a hole where the block hides its neighbours' faces.
            if (quads->empty() && caches_.modelUnresolved(held, v.model)) quads = missingCubeQuads();
            part.choices.push_back({std::move(quads), weight});
            // Saturates instead of overflowing: a total of 2147483640 plus a weight of 10 becomes
            // 2147483647.
            part.totalWeight = part.totalWeight > std::numeric_limits<int>::max() - weight ? std::numeric_limits<int>::max()
                                                                                           : part.totalWeight + weight;
        }
        r.parts.push_back(std::move(part));
    }
    if (r.parts.empty()) return info;
    r.kind = RenderKind::Model;

    // With several parts or choices the look can depend on position, which one layer per face
    // cannot express, so the record stays a Model.
    if (r.parts.size() != 1 || r.parts[0].choices.size() != 1) return info;
    const SharedQuads& quads = r.parts[0].choices[0].quads;
    if (!quads || quads->size() != 6) return info;
    // Six quads with no facing repeated must cover all six faces. Any early return in this loop
    // leaves the kind at Model.
    bool seen[6] = {};
    for (const ModelQuad& q : *quads) {
        if (!isCubeFace(q) || seen[q.facing]) return info;
        seen[q.facing] = true;
    }
    // The parts are kept beside the per-face data, so stateQuads can still return the cube's
    // quads.
    r.kind = RenderKind::Cube;
    for (const ModelQuad& q : *quads) {
        r.faceLayer[q.facing] = q.layer;
        r.faceTint[q.facing] = q.tintIndex;
        r.renderLayer = std::max(r.renderLayer, q.renderLayer);
    }
    return info;
}

uint32_t BlockModels::defaultTint(const StateRenderInfo& info) const {
    switch (info.tintKind) {
    case TintKind::Grass: return grassColour(0.8f, 0.4f);
    case TintKind::Foliage: return foliageColour(0.8f, 0.4f);
    case TintKind::Water: return 0x3F76E4;
    case TintKind::DryFoliage: {
        const Image& map = dryFoliageMap_;
        if (map.width <= 0 || map.height <= 0) return 0xAE9F57;
        // A 256 x 256 map is read at x = 51, y = 85.
        const int x = std::min(map.width - 1, map.width / 5), y = std::min(map.height - 1, map.height / 3);
        const uint8_t* p = &map.pixels[(size_t(y) * size_t(map.width) + size_t(x)) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    case TintKind::Fixed: return info.fixedColour;
    default: return 0xFFFFFF;
    }
}

// Returns copies, so a caller may change them without touching the shared baked quads. A state of
// kind None has no parts and gives an empty list.
std::vector<ModelQuad> BlockModels::stateQuads(uint16_t state) {
    const StateRenderInfo& info = renderInfo(state);
    std::vector<ModelQuad> quads;
    if (info.kind == RenderKind::Fluid) {
        ModelQuad top;
        static constexpr float kPos[4][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
        static constexpr float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            for (int a = 0; a < 3; ++a) top.pos[i][a] = kPos[i][a];
            top.uv[i][0] = kUv[i][0];
            top.uv[i][1] = kUv[i][1];
        }
        top.layer = info.fluidStill;
        top.cullface = Face::None;
        top.tintIndex = info.fluidTint;
        top.facing = Face::Up;
        top.shade = 1;
        top.shadeFacing = Face::None;
        top.axisAligned = 0;
        top.ambientOcclusion = 1;
        top.renderLayer = info.renderLayer;
        quads.push_back(top);
        return quads;
    }
    for (const RenderPart& part : info.parts)
        if (!part.choices.empty() && part.choices[0].quads)
            quads.insert(quads.end(), part.choices[0].quads->begin(), part.choices[0].quads->end());
    return quads;
}

SharedQuads BlockModels::bakeQuadsLocked(std::string name, int xDegrees, int yDegrees, bool uvlock) {
    return caches_.bakeQuadsLocked(std::move(name), xDegrees, yDegrees, uvlock);
}

ItemModelBake BlockModels::bakeModel(std::string name) { return caches_.bakeModel(std::move(name)); }

}  // namespace drovik
