#pragma once
// GUI sprites: the named pictures of the interface (button faces, slider handles, the tooltip's
// background and frame, slots, icons), one PNG each under "textures/gui/sprites/", with an
// optional ".png.mcmeta" beside it that says how the sprite scales: stretched, tiled, or
// nine-sliced with fixed borders. spriteLocation, spriteMetaLocation and loadGuiSprite touch no
// GL and run on any thread; the SpriteManager belongs to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/gl/gl_resources.h"
#include "client/resources/resource_location.h"

namespace drovik {

class ResourceManager;

enum class ScalingKind : uint8_t { Stretch = 0, Tile = 1, NineSlice = 2 };

// How a sprite scales, in pixels of its image. For a tiled sprite width and height are the tile;
// for a nine-sliced one they are the nominal size against which the borders are measured.
struct SpriteScaling {
    ScalingKind kind = ScalingKind::Stretch;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool stretchInner = false;

    bool operator==(const SpriteScaling&) const = default;
};

// A loaded sprite: its scaling and the texture its picture is drawn from (nearest filtering,
// clamped at its edges): its own texture, or a page of the sprite atlas where sprites share
// their draws.
struct GuiSprite : SpriteScaling {
    // Its own texture; empty while the picture lies in an atlas page.
    Texture texture;
    // The atlas page holding the picture (null: the picture is `texture`), the picture's corner
    // in it and its size.
    const Texture* atlasPage = nullptr;
    int atlasX = 0;
    int atlasY = 0;
    int atlasWidth = 0;
    int atlasHeight = 0;

    // The texture drawn from, and the picture's rectangle in it.
    const Texture& source() const { return atlasPage ? *atlasPage : texture; }
    int pictureX() const { return atlasPage ? atlasX : 0; }
    int pictureY() const { return atlasPage ? atlasY : 0; }
    int pictureWidth() const { return atlasPage ? atlasWidth : texture.width(); }
    int pictureHeight() const { return atlasPage ? atlasHeight : texture.height(); }
};

// What the loader gives: the decoded picture and its scaling.
struct GuiSpriteData : SpriteScaling {
    Image image;
};

// "zuriredev:textures/gui/sprites/<name>.png"; the name is never split at ':'.
ResourceLocation spriteLocation(const std::string& name);
// The same with ".png.mcmeta".
ResourceLocation spriteMetaLocation(const std::string& name);

// The sprite's picture and its scaling from the metadata file; empty when the picture is missing,
// cannot be decoded, or holds more than 16 times the pixels of its drawn size across or down (the
// size a tiled or nine-sliced sprite's metadata names, else the base assets' own picture's, else
// 256 x 256), which is refused from its header before decoding. Refusals are logged with the file
// and the reason. Metadata that is missing, not JSON or without a "gui"."scaling" object
// means stretched at the image's size; a member of the wrong JSON type, or a number outside the
// int range, counts as absent. Never throws for bad data.
std::optional<GuiSpriteData> loadGuiSprite(const ResourceManager& resources, const std::string& name);

// The same reading of a metadata text, for the given image size. Text refused by a pack file's
// JSON budget (kPackJsonBudget) reads as missing, and `why` (when given) says why.
SpriteScaling readSpriteScaling(std::string_view metadata, int imageWidth, int imageHeight, std::string* why = nullptr);

class SpriteManager {
public:
    explicit SpriteManager(const ResourceManager& resources);
    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    // The sprite of a name (as the caller spells it), loaded on first use; it keeps its address
    // for the life of the manager. A sprite whose picture is missing logs "missing GUI sprite
    // <location>" once (one refused by loadGuiSprite, its own line) and is stored as the 16 x 16
    // missing-texture pattern, stretched, until a reload's swapIn replaces it.
    const GuiSprite& get(const std::string& name);
    // When the name is loaded, exchanges its texture with `texture` (the caller then owns the old
    // one), takes the new scaling and returns true; otherwise false, and nothing changes. With the
    // atlas on and `picture` given (the pixels of `texture`), a picture that fits an atlas page is
    // written there and drawn from it (its texture is still exchanged); otherwise the sprite draws
    // from its own texture from now on.
    bool swapIn(const std::string& name, Texture& texture, const SpriteScaling& scaling, const Image* picture = nullptr);
    // The name of every loaded sprite (stand-ins included), in the cache's order.
    std::vector<std::string> loadedNames() const;

    // Packing into the sprite atlas on or off (off at the start; the client turns it on): a
    // picture loaded from then on of at most kAtlasMaxPicture pixels across and down goes into a
    // page of kAtlasPageSize squared, framed by one texel copying its edges (so that sampling
    // past its rectangle reads what clamping its own texture would), instead of a texture of
    // its own; so the HUD's and screens' sprites share their GL draws. Sprites loaded before keep
    // their textures. Turning it on makes the first page, whose corner holds a white block.
    void setAtlas(bool on);
    bool atlas() const { return atlas_; }
    static constexpr int kAtlasPageSize = 512;
    static constexpr int kAtlasMaxPicture = 256;
    // The first page and the texture coordinates of the middle of its white block (null with the
    // atlas off): where the GUI renderer's solid rectangles sample their white.
    const Texture* whitePage() const { return pages_.empty() ? nullptr : &pages_.front()->texture; }
    static constexpr float kWhiteU = 2.0f / kAtlasPageSize;
    static constexpr float kWhiteV = 2.0f / kAtlasPageSize;
    // The atlas pages made so far.
    size_t atlasPages() const { return pages_.size(); }
    // A picture the caller made (no file is read), stretched, in an atlas page under a key of its
    // own, so that it shares the sprites' draws: packed on the first call of the key and again
    // when `stamp` differs from the one it was packed with (`make` gives the picture then).
    // Null, without calling `make`, when the atlas is off; null when the picture is empty or too
    // large for a page. The answer keeps its address for the life of the manager.
    const GuiSprite* packedPicture(const std::string& key, uint64_t stamp, const std::function<Image()>& make);

private:
    // One page, filled shelf by shelf from the top left.
    struct AtlasPage {
        Texture texture;
        int shelfX = 0;
        int shelfY = 0;
        int shelfHeight = 0;
    };
    // Writes the picture framed into a page (a new one when none has room) and points the sprite
    // at it; false, and nothing changes, when the atlas is off or the picture is too large.
    bool pack(GuiSprite& sprite, const Image& picture);

    const ResourceManager& resources_;
    std::unordered_map<std::string, std::unique_ptr<GuiSprite>> sprites_;
    bool atlas_ = false;
    std::vector<std::unique_ptr<AtlasPage>> pages_;
    struct Packed {
        uint64_t stamp = 0;
        bool packed = false;
        GuiSprite sprite;
    };
    std::unordered_map<std::string, std::unique_ptr<Packed>> pictures_;
};

}  // namespace drovik
