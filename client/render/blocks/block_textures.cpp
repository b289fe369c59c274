// The texture side of the block models provider: texture layers with their mip chains and
// animations, the GL array they are copied into, the colour maps and the biome tint table.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "client/app/core/image_checks.h"
#include "client/app/core/log.h"
#include "client/render/blocks/block_models.h"
#include "client/render/blocks/mipmaps.h"
#include "client/render/blocks/model_files.h"
#include "client/render/blocks/texture_metadata.h"
#include "client/render/gl/texture_manager.h"

namespace drovik {

// Carries a texture from loadTexture, which runs without the textures lock, to textureLayerInfo,
// which moves the pieces into the shared vectors once it holds the lock again.
struct BlockModels::LoadedTexture {
    std::vector<Image> chain;
    uint8_t transparency = 0;
    // Empty for a still picture. Its layer number stays 0 until textureLayerInfo knows which layer
    // the texture gets.
    std::optional<TextureAnimation> animation;
};

namespace {

constexpr uint32_t kGrassFallback = 0x91BD59;
constexpr uint32_t kFoliageFallback = 0x77AB2F;
// BlockModels::defaultTint repeats this colour and the water one as literals, so a change here has
// to be made there too.
constexpr uint32_t kDryFoliageFallback = 0xAE9F57;
constexpr uint32_t kWaterFallback = 0x3F76E4;

// The rows top .. top + height - 1 of an image, scaled to size x size by nearest neighbour.
Image scaleRegion(const Image& source, int top, int height, int size) {
    // The region must lie inside the source and have at least one row and column, since the reads
    // below are unchecked. The sizes are 64-bit so that i * h cannot overflow for a very tall
    // picture.
    const int64_t w = source.width, h = height;
    Image out;
    out.width = out.height = size;
    out.pixels.resize(size_t(size) * size_t(size) * 4u);
    for (int i = 0; i < size; ++i) {
        // Scaling 32 rows to 16 takes every second one (i = 3 reads row 6); scaling 8 rows to 16
        // repeats each (i = 2 and i = 3 both read row 1).
        const int64_t row = top + std::min(h - 1, int64_t(i) * h / size);
        for (int j = 0; j < size; ++j) {
            const int64_t column = std::min(w - 1, int64_t(j) * w / size);
            const uint8_t* p = &source.pixels[(size_t(row) * size_t(w) + size_t(column)) * 4u];
            std::copy(p, p + 4, &out.pixels[(size_t(i) * size_t(size) + size_t(j)) * 4u]);
        }
    }
    return out;
}

// 0 every alpha 255; 1 only 0 and 255, with at least one 0; 2 anything else.
uint8_t transparencyClass(const Image& image) {
    bool transparent = false;
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        const uint8_t a = image.pixels[i];
        // One in-between alpha settles the answer at once, since class 2 outranks the others; a
        // zero alpha has to wait for the rest of the picture.
        if (a == 0) transparent = true;
        else if (a != 255) return 2;
    }
    return transparent ? 1 : 0;
}

// Callers turn results derived from this into int pixel positions, and converting a NaN to int
// would be undefined.
float clampUnit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0

// x and y must lie inside a map that passed hasPixels. Alpha is dropped: bytes 0x91, 0xBD, 0x59
// give 0x91BD59.
uint32_t pixelColour(const Image& map, int x, int y) {
    const uint8_t* p = &map.pixels[(size_t(y) * size_t(map.width) + size_t(x)) * 4u];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The readers above index without checks, so an image must pass this first. The sign tests come
// before the casts, which would turn a negative edge into a huge number.
bool hasPixels(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() >= size_t(image.width) * size_t(image.height) * 4u;
}

}  // namespace

// ---- layers ----

BlockModels::LoadedTexture BlockModels::loadTexture(const std::string& name, int size) const {
    // Several threads may be in here at once for different names. The one member it changes,
    // through claimAnimationFrames, is the atomic animationBytesLeft_.
    LoadedTexture loaded;
    std::optional<Image> image;
    const ResourceLocation file = assetLocation(name, "textures/", ".png");
    std::optional<std::vector<uint8_t>> bytes = resources_.read(file);
    if (bytes) image = decodeImage(*bytes);
    if (!image || image->width < 1 || image->height < 1 || !hasPixels(*image)) {
        // A file that is there but cannot be shown says why.
        if (!bytes) log::logMessage("block texture %s not found\n", name.c_str());
        else log::logMessage("block texture %s cannot be decoded (%s): %s\n", name.c_str(), file.toString().c_str(),
                             imageRefusal(*bytes).c_str());
        // A failed name still returns a full chain, so textureLayerInfo registers a layer for it
        // and later requests neither read the file nor log again.
        loaded.chain = generateMipmaps(missingTexture(size), kMipLevels, MipmapStrategy::Auto, 0.0f);
        return loaded;
    }
    const int w = image->width, h = image->height;
    // A picture higher than wide shows its top square; a wider one is squeezed whole.
    const Image picture = scaleRegion(*image, 0, w < h ? w : h, size);
    // The top square alone decides the class, whatever alpha later frames of a strip hold.
    loaded.transparency = transparencyClass(picture);

    TextureMetadata metadata;
    const ResourceLocation metadataFile = assetLocation(name, "textures/", ".png.mcmeta");
    if (auto text = resources_.readText(metadataFile)) {
        std::string why;
        metadata = readTextureMetadata(*text, &why);
        if (!why.empty())
            log::logMessage("block texture %s: its metadata %s %s, so it is read without it\n", name.c_str(),
                            metadataFile.toString().c_str(), why.c_str());
    }

    // A strip needs at least two full squares: 16 x 32 is one, 16 x 31 is a still picture showing
    // its top square. The 64-bit product keeps 2 * w from overflowing.
    if (int64_t(h) >= 2 * int64_t(w)) {
        // Rows below the last full square are ignored, so 16 x 40 gives 2 frames.
        const int stripFrames = int(std::min<int64_t>(h / w, kMaxAnimationFrames));
        const int frameCount = claimAnimationFrames(stripFrames, size);
        if (frameCount < stripFrames)
            log::logMessage("block texture %s (%s): %d of its %d frames kept, the animations' frames are at their bound\n",
                            name.c_str(), file.toString().c_str(), frameCount, stripFrames);
        if (frameCount < 2) {
            loaded.chain = generateMipmaps(picture, kMipLevels, metadata.mipmapStrategy, metadata.alphaCutoffBias);
            return loaded;
        }
        // Planned from the number of frames kept, not the number in the strip, because
        // animateTextures uses the sequence to index frames without a check.
        AnimationPlan plan = planAnimation(&metadata, frameCount);
        TextureAnimation animation;
        for (int k = 0; k < frameCount; ++k)
            animation.frames.push_back(generateMipmaps(scaleRegion(*image, k * w, w, size), kMipLevels,
                                                       metadata.mipmapStrategy, metadata.alphaCutoffBias));
        animation.sequence = std::move(plan.sequence);
        animation.times = std::move(plan.times);
        animation.totalTime = plan.totalTime;
        // Times 2, 3 and 5 give ends 2, 5 and 10. animateTextures searches these by bisection, so
        // they must not decrease; the sum therefore saturates instead of wrapping.
        int64_t end = 0;
        for (int32_t time : animation.times) {
            end = end > std::numeric_limits<int64_t>::max() - time ? std::numeric_limits<int64_t>::max() : end + time;
            animation.ends.push_back(end);
        }
        // Frame 0 is the layer's own picture: the same square, the same chain.
        loaded.chain = animation.frames[0];
        loaded.animation = std::move(animation);
        return loaded;
    }
    loaded.chain = generateMipmaps(picture, kMipLevels, metadata.mipmapStrategy, metadata.alphaCutoffBias);
    return loaded;
}

int BlockModels::claimAnimationFrames(int frames, int size) const {
    // One frame's mip chain: the layer and each smaller level.
    uint64_t frameBytes = 0;
    // At size 16 the edges 16, 8, 4, 2 and 1 make 341 pixels, or 1364 bytes. The floor of 1
    // matters below size 16, where a shift would reach 0, and frameBytes is never zero for the
    // division below.
    for (int level = 0; level <= kMipLevels; ++level) {
        const uint64_t edge = uint64_t(std::max(1, size >> level));
        frameBytes += edge * edge * 4u;
    }
    uint64_t left = animationBytesLeft_.load(std::memory_order_relaxed);
    // Repeats until the claim is taken from an unchanged counter, so threads loading strips at
    // once cannot together exceed the bound. Relaxed order is enough because the counter guards no
    // other data.
    for (;;) {
        // With 3000 bytes left and 1364 per frame, a strip of 8 keeps 2 and claims 2728. With 2000
        // left just one fits, so it keeps 1 and claims nothing.
        const auto fit = int(std::min<uint64_t>(uint64_t(frames), left / frameBytes));
        // A strip cut to one frame is a still picture and takes nothing from the bound.
        const int kept = fit >= 2 ? fit : std::min(frames, 1);
        const uint64_t claim = kept >= 2 ? uint64_t(kept) * frameBytes : 0;
        // A failed exchange reloads left, and the next pass works out the fit again from it. The
        // claim is at most left, so the subtraction cannot wrap.
        if (claim == 0 || animationBytesLeft_.compare_exchange_weak(left, left - claim, std::memory_order_relaxed))
            return kept;
    }
}

// The caller holds texturesMutex_. Both vectors grow together because a layer number indexes both,
// and the new layer's number is their size before the call. The flag makes the next uploadTextures
// copy it.
void BlockModels::addLayerLocked(std::vector<Image> chain, uint8_t transparency) {
    layerMips_.push_back(std::move(chain));
    transparencyClasses_.push_back(transparency);
    texturesDirty_.store(true, std::memory_order_release);
}

// One thread loads a given name while others asking for it wait, so two requests cannot create two
// layers. The lock is released during the load, which is why the state is checked again
// afterwards.
TextureLayerInfo BlockModels::textureLayerInfo(const std::string& name) {
    // "zuriredev:block/x" and "block/x" are one texture and share a layer.
    const std::string key(stripZuriredevPrefix(std::string_view(name)));
    std::unique_lock lock(texturesMutex_);
    // Everything is checked again after a wait: the wake-up may concern another name, or the load
    // may have failed with an exception, in which case a waiting thread takes it over.
    for (;;) {
        if (auto it = textureLayers_.find(key); it != textureLayers_.end())
            return {it->second, transparencyClasses_[it->second]};
        // Comes after the lookup, so names that already have a layer are still found once the
        // array is full.
        if (layerMips_.size() >= size_t(kMaxLayers)) return {0, transparencyClasses_[0]};
        if (!loadingTextures_.contains(key)) break;
        textureLoaded_.wait(lock);  // another thread reads this name; its layer is ours too
    }
    // Marks the name before unlocking; otherwise a second thread could start the same load in the
    // gap.
    loadingTextures_.insert(key);
    const int size = textureSize_;
    lock.unlock();

    std::optional<LoadedTexture> loaded;
    try {
        loaded = loadTexture(key, size);
    } catch (...) {
        // Without this clean-up the name would stay marked and threads waiting for it would sleep
        // for good.
        lock.lock();
        loadingTextures_.erase(key);
        textureLoaded_.notify_all();
        throw;
    }

    lock.lock();
    loadingTextures_.erase(key);
    // Waking the waiters before the layer is registered does no harm: they need the lock, which is
    // held until this function returns.
    textureLoaded_.notify_all();
    // Other names may have taken the last layers while this one was loading; the loaded picture is
    // then dropped.
    if (layerMips_.size() >= size_t(kMaxLayers)) return {0, transparencyClasses_[0]};
    // Read before addLayerLocked grows the vector. It is below 2048, so it fits 16 bits.
    const auto layer = uint16_t(layerMips_.size());
    const uint8_t transparency = loaded->transparency;
    addLayerLocked(std::move(loaded->chain), transparency);
    if (loaded->animation) {
        loaded->animation->layer = layer;
        animations_.push_back(std::move(*loaded->animation));
    }
    textureLayers_.emplace(key, layer);
    return {layer, transparency};
}

uint16_t BlockModels::textureLayer(const std::string& name) { return textureLayerInfo(name).layer; }

void BlockModels::uploadTextures() {
    // Lets a call with nothing new return without locking. The flag is set and cleared under the
    // mutex, so a layer added during an upload is picked up by the next call.
    if (!texturesDirty_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(texturesMutex_);
    const int count = int(layerMips_.size());
    if (arrayCapacity_ < count) {
        // Doubling from 256 gives 512 for 300 layers, and with at most 2048 layers the capacity
        // stays within 2048.
        int capacity = std::max(arrayCapacity_, 256);
        while (capacity < count) capacity *= 2;
        // The new array starts without the old one's contents, so uploadedLayers_ goes back to 0
        // and all layers are copied again from layerMips_. The pictures therefore have to stay in
        // memory after an upload.
        textureArray_ = TextureArray(textureSize_, capacity);
        arrayCapacity_ = capacity;
        uploadedLayers_ = 0;
        // A new array has neither the mip setting nor the frames shown so far.
        applyMipmapLevelsLocked();
        // The loop below writes frame 0 into animated layers; -1 matches no entry, so
        // animateTextures writes the right frame again.
        for (TextureAnimation& animation : animations_) animation.current = -1;
    }
    for (int layer = uploadedLayers_; layer < count; ++layer) {
        const std::vector<Image>& chain = layerMips_[size_t(layer)];
        textureArray_.setLayer(layer, chain[0]);
        textureArray_.setLayerMips(layer, chain);
    }
    uploadedLayers_ = count;
    texturesDirty_.store(false, std::memory_order_release);
}

void BlockModels::animateTextures(double ticks) {
    std::lock_guard lock(texturesMutex_);
    for (TextureAnimation& animation : animations_) {
        // A layer not yet uploaded may lie beyond the current array. A total of 0 would make fmod
        // return NaN.
        if (animation.layer >= uploadedLayers_ || animation.totalTime <= 0 || animation.ends.empty()) continue;
        // With ends 2, 5 and 10, a time of 12.7 leaves 2.7, so elapsed is 2. Entry 0 has ended by
        // then and entry 1 is shown.
        double remainder = std::fmod(ticks, double(animation.totalTime));
        if (!std::isfinite(remainder)) remainder = 0.0;
        const auto elapsed = int64_t(remainder);
        // The first entry that has not ended at the elapsed time; the last one past the end.
        size_t entry = size_t(std::upper_bound(animation.ends.begin(), animation.ends.end(), elapsed) - animation.ends.begin());
        entry = std::min(entry, animation.ends.size() - 1);
        // Most calls fall within the entry already shown, and this spares them the copy to GL.
        if (int64_t(entry) == animation.current) continue;
        animation.current = int64_t(entry);
        const std::vector<Image>& frame = animation.frames[animation.sequence[entry]];
        textureArray_.setLayer(animation.layer, frame[0]);
        textureArray_.setLayerMips(animation.layer, frame);
    }
}

void BlockModels::setMipmapLevels(int levels) {
    std::lock_guard lock(texturesMutex_);
    // The upper bound 4 equals kMipLevels, the number of smaller levels the chains are made with.
    mipmapLevels_ = std::clamp(levels, 0, 4);
    applyMipmapLevelsLocked();
}

// The caller holds texturesMutex_ and is on the GL thread. Does nothing until both a level and an
// array exist; setMipmapLevels and uploadTextures both call it, so either may come first. It
// leaves the array bound on the active texture unit.
void BlockModels::applyMipmapLevelsLocked() {
    if (mipmapLevels_ < 0 || textureArray_.id() == 0) return;
    glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray_.id());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, mipmapLevels_);
    // At level 0 the filter uses no mip levels. Otherwise it blends the two nearest levels, taking
    // the nearest texel in each so that pixels stay sharp.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, mipmapLevels_ < 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
}

void BlockModels::bindTextureArray(int unit) const {
    std::lock_guard lock(texturesMutex_);
    textureArray_.bind(unit);
}

Image BlockModels::layerImage(uint16_t layer) const {
    std::lock_guard lock(texturesMutex_);
    if (layer >= layerMips_.size()) return missingTexture(textureSize_);
    // Copied under the lock because another thread adding a layer may reallocate the vector. An
    // animated layer gives frame 0, whatever frame GL shows.
    return layerMips_[layer][0];
}

uint8_t BlockModels::layerTransparency(uint16_t layer) const {
    std::lock_guard lock(texturesMutex_);
    return layer < transparencyClasses_.size() ? transparencyClasses_[layer] : 0;
}

int BlockModels::textureLayerCount() const {
    std::lock_guard lock(texturesMutex_);
    return int(layerMips_.size());
}

int BlockModels::textureArrayLayers() const {
    std::lock_guard lock(texturesMutex_);
    return arrayCapacity_;
}

// ---- colours ----

Image BlockModels::loadColormap(const std::string& name) const {
    // A map that is absent, undecodable or short of pixels becomes the same empty image, which
    // mapColour answers with its fallback.
    if (auto bytes = resources_.read(assetLocation(name, "textures/colormap/", ".png")))
        if (auto image = decodeImage(*bytes); image && hasPixels(*image)) return std::move(*image);
    return Image{};
}

uint32_t BlockModels::mapColour(const Image& map, float temperature, float downfall, uint32_t fallback) {
    if (!hasPixels(map)) return fallback;
    const float t = clampUnit(temperature), d = clampUnit(downfall);
    // On a 256 x 256 map, temperature 0.5 and downfall 0.5 read x = 127 and y = 191. Downfall is
    // multiplied by temperature, so on a square map y is never less than x.
    const int x = std::clamp(int((1.0f - t) * float(map.width - 1)), 0, map.width - 1);
    const int y = std::clamp(int((1.0f - d * t) * float(map.height - 1)), 0, map.height - 1);
    return pixelColour(map, x, y);
}

uint32_t BlockModels::grassColour(float temperature, float downfall) const {
    return mapColour(grassMap_, temperature, downfall, kGrassFallback);
}

uint32_t BlockModels::foliageColour(float temperature, float downfall) const {
    return mapColour(foliageMap_, temperature, downfall, kFoliageFallback);
}

void BlockModels::setBiomeTints(const std::vector<BiomeColourRecord>* biomes, BiomeNoiseSampler swampNoise) {
    // The table is filled before it is shared, so readers see the old one or the complete new one.
    auto table = std::make_shared<TintTable>();
    table->swampNoise = std::move(swampNoise);
    if (biomes) {
        for (const BiomeColourRecord& biome : *biomes) {
            const float t = clampUnit(biome.temperature), d = clampUnit(biome.downfall);
            BiomeTint tint;
            // A colour given by the biome wins over the map; the mask drops bits above the 24 of
            // the colour.
            tint.grass = biome.grassColour.present ? biome.grassColour.rgb & 0xFFFFFF : grassColour(t, d);
            tint.foliage = biome.foliageColour.present ? biome.foliageColour.rgb & 0xFFFFFF : foliageColour(t, d);
            if (biome.dryFoliageColour.present) {
                tint.dryFoliage = biome.dryFoliageColour.rgb & 0xFFFFFF;
            } else if (hasPixels(dryFoliageMap_)) {
                const Image& map = dryFoliageMap_;
                // Scaled by 255 whatever the map's size, unlike mapColour. On a map 64 wide, t =
                // 0.5 gives 127, which is held to column 63.
                const int x = std::min(map.width - 1, std::max(0, int((1.0f - t) * 255.0f)));
                const int y = std::min(map.height - 1, std::max(0, int((1.0f - d * t) * 255.0f)));
                tint.dryFoliage = pixelColour(map, x, y);
            } else {
                tint.dryFoliage = kDryFoliageFallback;
            }
            tint.water = biome.waterColour.present ? biome.waterColour.rgb & 0xFFFFFF : kWaterFallback;
            // Values above 2 become 0, so readers of the table meet just the three known
            // modifiers.
            tint.grassModifier = biome.grassColourModifier <= 2 ? biome.grassColourModifier : 0;
            // Records are added in order, so a biome's index in the input is its index in the
            // table.
            table->tints.push_back(tint);
        }
    }
    std::lock_guard lock(tintsMutex_);
    tints_ = std::move(table);
}

std::shared_ptr<const BlockModels::TintTable> BlockModels::tintTable() const {
    // Copying the pointer keeps the table alive for the caller, who can read it without the lock
    // even if setBiomeTints replaces it meanwhile.
    std::lock_guard lock(tintsMutex_);
    return tints_;
}

std::vector<BiomeTint> BlockModels::biomeTints() const {
    auto table = tintTable();
    return table ? table->tints : std::vector<BiomeTint>{};
}

uint8_t BlockModels::tintKindOfBlock(std::string_view name) {
    static constexpr std::string_view kGrass[] = {"grass_block", "short_grass", "tall_grass",  "fern",
                                                  "large_fern",  "sugar_cane",  "potted_fern", "bush",
                                                  "pink_petals_unused"};
    static constexpr std::string_view kWater[] = {"water", "water_cauldron", "bubble_column"};
    static constexpr std::string_view kDry[] = {"short_dry_grass", "tall_dry_grass", "leaf_litter"};
    static constexpr std::string_view kFixed[] = {"birch_leaves", "spruce_leaves", "lily_pad"};
    static constexpr std::string_view kFoliage[] = {"vine",          "oak_leaves",      "jungle_leaves",
                                                    "acacia_leaves", "dark_oak_leaves", "mangrove_leaves"};
    // Compares whole names, so a name with a namespace prefix matches none of the lists.
    auto in = [name](const auto& list) { return std::find(std::begin(list), std::end(list), name) != std::end(list); };
    if (in(kGrass)) return TintKind::Grass;
    if (in(kWater)) return TintKind::Water;
    if (in(kDry)) return TintKind::DryFoliage;
    // Has to come before the suffix test: "birch_leaves" also ends in "_leaves" and would
    // otherwise take the biome's foliage colour.
    if (in(kFixed)) return TintKind::Fixed;
    if (in(kFoliage)) return TintKind::Foliage;
    // Catches leaves not listed above, such as "cherry_leaves"; the length test leaves out the
    // bare suffix, as buildRenderInfo does for isLeaves.
    if (name.size() >= 8 && name.ends_with("_leaves")) return TintKind::Foliage;
    return TintKind::None;
}

}  // namespace drovik
