/*
 * Turns texture names into decoded pictures and keeps one GL texture for each name. get is the way
 * in: it reads and decodes, and on failure stores the missing pattern and notes the name in
 * standIns_, which find consults right after calling get. put and swapIn take the name out of
 * standIns_ again, so the set and the cache must change together. Cached textures sit behind
 * unique_ptr, so references from get outlive later insertions.
 */
#include "client/render/gl/texture_manager.h"

#include "client/app/core/log.h"
#include "client/resources/resource_manager.h"

namespace drovik {

ResourceLocation textureLocation(const std::string& name) {
    ResourceLocation location = ResourceLocation::parse(name);
    location.path = "textures/" + location.path;
    return location;
}

std::optional<Image> loadTextureImage(const ResourceManager& resources, const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = resources.read(textureLocation(name));
    if (!bytes) return std::nullopt;
    return decodeImage(*bytes);
}

Image missingTexture(int size) {
    Image image;
    if (size <= 0) return image;
    image.width = size;
    image.height = size;
    image.pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u);
    uint8_t* p = image.pixels.data();
    // Doubling before dividing gives each half its index: at size 16, row 7 gives 14 / 16 = 0 and
    // row 8 gives 16 / 16 = 1. Row 3, column 12 sums to 1, which is odd, so black. An odd size
    // gives the first half the extra row.
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c, p += 4) {
            // int64: 2 * r stays exact for any int size.
            bool magenta = ((int64_t{2} * r / size) + (int64_t{2} * c / size)) % 2 == 0;
            p[0] = magenta ? 248 : 0;
            p[1] = 0;
            p[2] = magenta ? 248 : 0;
            p[3] = 255;
        }
    }
    return image;
}

TextureManager::TextureManager(const ResourceManager& resources) : resources_(resources) {}

Texture& TextureManager::get(const std::string& name) {
    // The key is the name as spelled, so a name with and without its default namespace makes two
    // entries.
    auto found = textures_.find(name);
    if (found != textures_.end()) return *found->second;

    ResourceLocation location = textureLocation(name);
    std::optional<Image> image;
    std::optional<std::vector<uint8_t>> bytes = resources_.read(location);
    if (!bytes) {
        log::logMessage("missing texture %s\n", location.toString().c_str());
    } else if (!(image = decodeImage(*bytes))) {
        log::logMessage("cannot decode texture %s\n", location.toString().c_str());
    }
    // A broken pack file must not end the client from a screen's render: the name keeps the
    // missing texture until a reload swaps the real pixels in.
    auto texture = std::make_unique<Texture>(image ? *image : missingTexture(16), false);
    if (!image) standIns_.insert(name);
    return *textures_.emplace(name, std::move(texture)).first->second;
}

const Texture* TextureManager::find(const std::string& name) {
    const Texture& texture = get(name);
    return standIns_.count(name) ? nullptr : &texture;
}

void TextureManager::put(const std::string& name, const Image& image) {
    standIns_.erase(name);
    auto texture = std::make_unique<Texture>(image, false);
    textures_[name] = std::move(texture);
}

std::vector<std::string> TextureManager::loadedNames() const {
    std::vector<std::string> names;
    names.reserve(textures_.size());
    for (const auto& entry : textures_) names.push_back(entry.first);
    return names;
}

bool TextureManager::swapIn(const std::string& name, Texture& texture) {
    auto found = textures_.find(name);
    if (found == textures_.end()) return false;
    // Only the contents change hands, so code holding a reference from get draws the new picture
    // without asking again.
    found->second->swap(texture);
    standIns_.erase(name);
    return true;
}

}  // namespace drovik
