#pragma once
// The block models provider: the one object through which everything that draws blocks learns
// what a block state looks like. It builds each state's render record on first request (from
// the blockstate file, its models and their baked quads), keeps every block texture in one GL
// texture array (a layer per texture name, loaded on first request on whichever thread asks,
// copied to GL later on the main thread, animated strips swapped as time passes), and holds the
// colour maps and the per-biome tint table.
//
// Threads: renderInfo, stateQuads, textureLayer, layerImage, layerTransparency, bakeQuadsLocked,
// bakeModel, grassColour, foliageColour and sectionTints may be called from any thread.
// uploadTextures, animateTextures, setMipmapLevels, bindTextureArray and the destructor touch GL
// and belong to the thread with the context; setBiomeTints runs before the meshes of a world.
//
// Locks: the models mutex guards every build and the model caches; the textures mutex guards
// the texture side. Builds take the textures mutex while holding the models mutex, never the
// other way round. A texture file is read and its mip chains made outside both locks, so GL
// uploads on the main thread never wait for a decode.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/app/core/image.h"
#include "client/data/block_registry.h"
#include "client/render/blocks/block_model_caches.h"
#include "client/render/blocks/block_render_provider.h"
#include "client/render/gl/gl_resources.h"
#include "client/resources/resource_manager.h"

namespace drovik {

// A colour of a biome file that may be absent.
struct BiomeColour {
    uint32_t rgb = 0;  // 0xRRGGBB
    bool present = false;
};

// What the tint table reads of one biome of world generation's biome files.
struct BiomeColourRecord {
    float temperature = 0.5f;
    float downfall = 0.5f;
    BiomeColour waterColour, foliageColour, dryFoliageColour, grassColour;  // "effects"
    uint8_t grassColourModifier = 0;  // "grass_color_modifier": 0 none, 1 "dark_forest", 2 "swamp"
};

// The biome information noise at a point (block coordinates x 0.0225); swamp grass is darker
// where it is below -0.1. Called from pool threads at once.
using BiomeNoiseSampler = std::function<double(double x, double z)>;

// The colours of one biome as the tint tables use them.
struct BiomeTint {
    uint32_t grass = 0, foliage = 0, dryFoliage = 0, water = 0;  // 0xRRGGBB
    uint8_t grassModifier = 0;                                    // 0 none, 1 dark forest, 2 swamp
};

// What the provider keeps of a pack's animated textures.
struct BlockModelLimits {
    // The bytes every animation's frames hold together (each frame a full mip chain at the layer
    // size): a strip of a few bytes scaled up to 256 x 256 per frame would otherwise take 350 MiB
    // a texture. A strip whose frames do not all fit keeps the first ones that do.
    uint64_t animationFrameBytes = uint64_t{256} << 20;
};

class BlockModels : public BlockRenderProvider {
public:
    // Texture layers beyond this count are not made (GL guarantees 2048 array layers); later
    // names get layer 0, the missing texture.
    static constexpr int kMaxLayers = 2048;
    // The edge of every layer is the width of "block/stone", at most this.
    static constexpr int kMaxTextureSize = 256;
    // Smaller levels of every layer's mip chain.
    static constexpr int kMipLevels = 4;

    // Copies the resource manager (later pack changes do not reach this object) and keeps the
    // registry, which must outlive it. Reads only "block/stone" (for the layer size) and the
    // colour maps; makes layer 0, the missing texture "missingno". Touches no GL.
    BlockModels(const ResourceManager& resources, const BlockRegistry& registry, BlockModelLimits limits = {});
    // Deletes the GL array, if one was made: on the thread with the context.
    ~BlockModels() override;
    BlockModels(const BlockModels&) = delete;
    BlockModels& operator=(const BlockModels&) = delete;

    // ---- render records ----

    // Lock-free once the record is built; the first request builds it under the models mutex.
    const StateRenderInfo& renderInfo(uint16_t state) override;
    uint32_t defaultTint(const StateRenderInfo& info) const override;
    bool sectionTints(const BiomeNeighbourhood& biomes, int x0, int y0, int z0, SectionTints& out) const override;
    // The quads a state shows without a position: the first choice of every part, or the full
    // top face of a fluid.
    std::vector<ModelQuad> stateQuads(uint16_t state);
    // How many render records were built so far.
    size_t builtRecordCount() const;

    // The model caches' bakes, under the models mutex.
    SharedQuads bakeQuadsLocked(std::string name, int xDegrees, int yDegrees, bool uvlock);
    ItemModelBake bakeModel(std::string name);

    // ---- textures ----

    // The layer of a texture name ("block/stone", "zuriredev:block/stone" and "mod:block/x"
    // as well), loaded on first request: its picture scaled to the layer size, its mip chain,
    // its transparency class and, for a vertical strip, its animation. A missing or broken file
    // logs "block texture <name> not found" once and gets a layer with the missing texture.
    uint16_t textureLayer(const std::string& name);
    // The layer and its transparency class (0 opaque, 1 cut-out, 2 translucent) in one lookup.
    TextureLayerInfo textureLayerInfo(const std::string& name);
    // Copies new layers into the GL array, making a larger array (256 layers, doubling) when they
    // do not fit. GL thread.
    void uploadTextures();
    // Writes the frame of each animated layer at a time in ticks when it changed. GL thread.
    void animateTextures(double ticks);
    // The mip levels sampled (clamped to 0..4; 0 samples level 0 only). Kept and applied to every
    // array made later. GL thread.
    void setMipmapLevels(int levels);
    // Binds the array to GL_TEXTURE_2D_ARRAY on texture unit `unit`. GL thread.
    void bindTextureArray(int unit) const;
    // A copy of a layer's level-0 picture; a fresh missing texture beyond the layer count.
    Image layerImage(uint16_t layer) const;
    // A layer's transparency class; 0 beyond the layer count.
    uint8_t layerTransparency(uint16_t layer) const;
    int textureLayerCount() const;
    int textureSize() const { return textureSize_; }
    // Layers of the GL array (0 before the first upload that found layers).
    int textureArrayLayers() const;

    // ---- colours ----

    // Rebuilds the per-biome tint table from the biome records (none: an empty table, and no
    // section tints). The sampler serves the swamp rule; without one the noise reads as 0.
    void setBiomeTints(const std::vector<BiomeColourRecord>* biomes, BiomeNoiseSampler swampNoise = {});
    // The table set last (empty before).
    std::vector<BiomeTint> biomeTints() const;
    // The colour maps at a temperature and downfall (each clamped to 0..1): 0xRRGGBB, or the
    // fixed grass 0x91BD59 and foliage 0x77AB2F without a map.
    uint32_t grassColour(float temperature, float downfall) const;
    uint32_t foliageColour(float temperature, float downfall) const;
    // "textures/colormap/<name>.png" decoded; an empty image when missing or broken.
    Image loadColormap(const std::string& name) const;
    // The tint kind of a block by its name.
    static uint8_t tintKindOfBlock(std::string_view blockName);

    const ResourceManager& resources() const { return resources_; }
    const BlockRegistry& registry() const { return *registry_; }

private:
    struct TextureAnimation {
        uint16_t layer = 0;
        std::vector<std::vector<Image>> frames;  // each frame's mip chain, level 0 first
        std::vector<uint16_t> sequence;          // frame of each entry, in play order
        std::vector<int32_t> times;              // ticks of each entry
        std::vector<int64_t> ends;               // the running sum of times, per entry
        int64_t totalTime = 0;
        int64_t current = -1;                    // the entry now in the layer
    };
    struct LoadedTexture;
    struct TintTable {
        std::vector<BiomeTint> tints;
        BiomeNoiseSampler swampNoise;
    };

    std::unique_ptr<StateRenderInfo> buildRenderInfo(const BlockModelCaches::ModelsLock& held, uint16_t state);
    LoadedTexture loadTexture(const std::string& name, int size) const;
    // How many of a strip's frames its animation keeps within what is left of the frames' bound,
    // which is charged for them (below 2: the strip stays still and is charged nothing).
    int claimAnimationFrames(int frames, int size) const;
    void addLayerLocked(std::vector<Image> chain, uint8_t transparency);
    void applyMipmapLevelsLocked();
    static uint32_t mapColour(const Image& map, float temperature, float downfall, uint32_t fallback);
    std::shared_ptr<const TintTable> tintTable() const;

    ResourceManager resources_;
    const BlockRegistry* registry_;
    int textureSize_ = 16;
    // What the animations' frames may still take; claimed by each strip before its frames are made.
    mutable std::atomic<uint64_t> animationBytesLeft_;

    // Model side: the caches (with the models mutex) and the render records.
    BlockModelCaches caches_;
    size_t stateCount_ = 1;
    std::unique_ptr<std::atomic<const StateRenderInfo*>[]> renderInfos_;
    std::vector<std::unique_ptr<StateRenderInfo>> ownedInfos_;  // under the models mutex

    // Texture side, under texturesMutex_.
    mutable std::mutex texturesMutex_;
    std::condition_variable textureLoaded_;      // a name left loadingTextures_
    std::unordered_map<std::string, uint16_t> textureLayers_;
    std::unordered_set<std::string> loadingTextures_;  // names being read outside the lock
    std::vector<std::vector<Image>> layerMips_;
    std::vector<uint8_t> transparencyClasses_;
    std::vector<TextureAnimation> animations_;
    int uploadedLayers_ = 0;
    int arrayCapacity_ = 0;
    int mipmapLevels_ = -1;  // none set yet
    std::atomic<bool> texturesDirty_{false};
    TextureArray textureArray_;

    // Colour maps: set by the constructor, read-only afterwards.
    Image grassMap_, foliageMap_, dryFoliageMap_;

    mutable std::mutex tintsMutex_;  // guards the pointer only; the table is immutable
    std::shared_ptr<const TintTable> tints_;
};

}  // namespace drovik
