#pragma once
// GUI sprites: the named pictures of the interface (button faces, slider handles, the tooltip's
// background and frame, slots, icons), one PNG each under "textures/gui/sprites/", with an
// optional ".png.mcmeta" beside it that says how the sprite scales: stretched, tiled, or
// nine-sliced with fixed borders. spriteLocation, spriteMetaLocation and loadGuiSprite touch no
// GL and run on any thread; the SpriteManager belongs to the main thread.
#include <cstdint>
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

// A loaded sprite: its texture (nearest filtering) and its scaling.
struct GuiSprite : SpriteScaling {
    Texture texture;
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

// The same reading of a metadata text, for the given image size.
SpriteScaling readSpriteScaling(std::string_view metadata, int imageWidth, int imageHeight);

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
    // one), takes the new scaling and returns true; otherwise false, and nothing changes.
    bool swapIn(const std::string& name, Texture& texture, const SpriteScaling& scaling);
    // The name of every loaded sprite (stand-ins included), in the cache's order.
    std::vector<std::string> loadedNames() const;

private:
    const ResourceManager& resources_;
    std::unordered_map<std::string, std::unique_ptr<GuiSprite>> sprites_;
};

}  // namespace drovik
