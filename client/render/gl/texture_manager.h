#pragma once
// The client-wide cache that turns texture names ("gui/container/smoker.png") into GL textures
// on first use, and the missing-texture pattern that stands in for a file that is absent or
// broken. textureLocation, loadTextureImage and missingTexture touch no GL and run on any
// thread; the TextureManager itself is used on the main thread only.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/gl/gl_resources.h"
#include "client/resources/resource_location.h"

namespace drovik {

class ResourceManager;

// The resource of a texture name: split at the first ':' (namespace "zuriredev" without one),
// "textures/" put before the path. No extension is added.
ResourceLocation textureLocation(const std::string& name);

// The texture file of a name, read through the packs and decoded; empty when it is missing or
// cannot be decoded. Never throws for bad data.
std::optional<Image> loadTextureImage(const ResourceManager& resources, const std::string& name);

// A size x size picture of black with the top-left and bottom-right quarters magenta
// (248, 0, 248), all opaque; empty for a size of 0 or less.
Image missingTexture(int size);

class TextureManager {
public:
    explicit TextureManager(const ResourceManager& resources);
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The texture of a name (as the caller spells it), loaded on first use with nearest
    // filtering. A missing or undecodable file logs "missing texture <location>" or "cannot
    // decode texture <location>" once and is stored as the 16 x 16 missing texture, which a
    // reload's swapIn replaces once the file is there.
    Texture& get(const std::string& name);
    // The same, but null while the name holds the missing texture (its file absent or broken):
    // for drawers that leave out what they cannot show.
    const Texture* find(const std::string& name);
    // Makes a texture of the image (nearest filtering) and stores it under the name, destroying
    // any texture stored there before (references to that one are no longer valid).
    void put(const std::string& name, const Image& image);
    // When the name is stored, exchanges the stored texture's id and size with `texture` (the
    // stored object keeps its address) and returns true; the caller then owns the old texture,
    // and the name counts as read (find no longer answers null).
    // Otherwise false, and nothing changes.
    bool swapIn(const std::string& name, Texture& texture);
    // The name of every cached texture (stand-ins included), in the cache's order.
    std::vector<std::string> loadedNames() const;
    // The resources the names are read from.
    const ResourceManager& resources() const { return resources_; }

private:
    const ResourceManager& resources_;
    std::unordered_map<std::string, std::unique_ptr<Texture>> textures_;
    std::unordered_set<std::string> standIns_;  // names holding the missing texture
};

}  // namespace drovik
