#include "client/ui/gui_sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/app/core/image_checks.h"
#include "client/app/core/json_budget.h"
#include "client/app/core/log.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"

namespace drovik {
namespace {

using json = nlohmann::json;

constexpr int kPlaceholderSize = 16;

// A JSON number as an int: integers in the int range as they are, fractions truncated when the
// result fits. Anything else (another type, a value outside the range) is no value.
std::optional<int> intValue(const json& value) {
    constexpr int64_t low = std::numeric_limits<int>::min();
    constexpr int64_t high = std::numeric_limits<int>::max();
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        if (u <= static_cast<uint64_t>(high)) return static_cast<int>(u);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        int64_t i = value.get<int64_t>();
        if (i >= low && i <= high) return static_cast<int>(i);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (std::isfinite(d) && d >= static_cast<double>(low) && d <= static_cast<double>(high)) return static_cast<int>(d);
    }
    return std::nullopt;
}

int intMember(const json& object, const char* key, int fallback) {
    auto found = object.find(key);
    if (found == object.end()) return fallback;
    return intValue(*found).value_or(fallback);
}

}  // namespace

ResourceLocation spriteLocation(const std::string& name) {
    return {"zuriredev", "textures/gui/sprites/" + name + ".png"};
}

ResourceLocation spriteMetaLocation(const std::string& name) {
    return {"zuriredev", "textures/gui/sprites/" + name + ".png.mcmeta"};
}

SpriteScaling readSpriteScaling(std::string_view metadata, int imageWidth, int imageHeight, std::string* why) {
    SpriteScaling scaling;
    scaling.width = imageWidth;
    scaling.height = imageHeight;
    const std::optional<json> parsed = parseJsonWithin(metadata, kPackJsonBudget, why);
    if (!parsed || !parsed->is_object()) return scaling;
    const json& root = *parsed;
    auto gui = root.find("gui");
    if (gui == root.end() || !gui->is_object()) return scaling;
    auto found = gui->find("scaling");
    if (found == gui->end() || !found->is_object()) return scaling;
    const json& s = *found;

    // Members of the wrong type count as absent: a pack's typo must not end the client.
    if (auto type = s.find("type"); type != s.end() && type->is_string()) {
        const std::string& text = type->get_ref<const std::string&>();
        if (text == "tile") scaling.kind = ScalingKind::Tile;
        else if (text == "nine_slice") scaling.kind = ScalingKind::NineSlice;
    }
    scaling.width = intMember(s, "width", scaling.width);
    scaling.height = intMember(s, "height", scaling.height);
    if (auto inner = s.find("stretch_inner"); inner != s.end() && inner->is_boolean())
        scaling.stretchInner = inner->get<bool>();
    if (auto border = s.find("border"); border != s.end()) {
        if (border->is_number_integer()) {
            int all = intValue(*border).value_or(0);
            scaling.left = scaling.top = scaling.right = scaling.bottom = all;
        } else if (border->is_object()) {
            scaling.left = intMember(*border, "left", 0);
            scaling.top = intMember(*border, "top", 0);
            scaling.right = intMember(*border, "right", 0);
            scaling.bottom = intMember(*border, "bottom", 0);
        }
    }
    return scaling;
}

namespace {

// A sprite's picture holds at most this many times the pixels of its drawn size across and down:
// what the largest GUI scale can show of it.
constexpr int64_t kSpriteDetail = 16;
// The drawn size of a sprite that neither its metadata nor the base assets size.
constexpr int32_t kSpriteSizeUnknown = 256;

// The size the base assets' own picture of a sprite declares, read from its header alone.
std::optional<std::pair<int32_t, int32_t>> baseSpriteSize(const ResourceManager& resources, const std::string& name) {
    std::ifstream in(resources.basePath(spriteLocation(name)), std::ios::binary);
    std::vector<uint8_t> header(33);
    if (!in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()))) return std::nullopt;
    return pngSize(header);
}

std::pair<int32_t, int32_t> spriteDrawnSize(const ResourceManager& resources, const std::string& name,
                                            const std::optional<std::string>& metadata) {
    if (metadata) {
        // A tiled or nine-sliced sprite's metadata names the size it is drawn at.
        const SpriteScaling declared = readSpriteScaling(*metadata, 0, 0);
        if (declared.kind != ScalingKind::Stretch && declared.width > 0 && declared.height > 0)
            return {declared.width, declared.height};
    }
    if (std::optional<std::pair<int32_t, int32_t>> base = baseSpriteSize(resources, name);
        base && base->first > 0 && base->second > 0)
        return *base;
    return {kSpriteSizeUnknown, kSpriteSizeUnknown};
}

}  // namespace

std::optional<GuiSpriteData> loadGuiSprite(const ResourceManager& resources, const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = resources.read(spriteLocation(name));
    if (!bytes) return std::nullopt;
    const std::string file = spriteLocation(name).toString();
    std::optional<std::string> metadata = resources.readText(spriteMetaLocation(name));
    // A picture is refused before it is decoded when it holds far more than the sprite can show.
    if (std::optional<std::pair<int32_t, int32_t>> size = pngSize(*bytes)) {
        const auto [drawnWidth, drawnHeight] = spriteDrawnSize(resources, name, metadata);
        if (int64_t{size->first} > kSpriteDetail * drawnWidth || int64_t{size->second} > kSpriteDetail * drawnHeight) {
            log::logTagged(log::Warn, "sprites", "GUI sprite %s refused: %d x %d pixels, more than %lld times the %d x %d it is drawn at",
                           file.c_str(), size->first, size->second, static_cast<long long>(kSpriteDetail), drawnWidth,
                           drawnHeight);
            return std::nullopt;
        }
    }
    std::optional<Image> image = decodeImage(*bytes);
    if (!image) {
        log::logTagged(log::Warn, "sprites", "GUI sprite %s cannot be decoded: %s", file.c_str(), imageRefusal(*bytes).c_str());
        return std::nullopt;
    }
    GuiSpriteData data;
    std::string why;
    static_cast<SpriteScaling&>(data) = metadata ? readSpriteScaling(*metadata, image->width, image->height, &why)
                                                 : SpriteScaling{ScalingKind::Stretch, image->width, image->height};
    // Metadata that is not JSON stays unsaid, as it always has; one past the budget is named.
    if (!why.empty() && why != "is not JSON")
        log::logTagged(log::Warn, "sprites", "GUI sprite %s: its metadata %s %s, so it is stretched", file.c_str(),
                       spriteMetaLocation(name).toString().c_str(), why.c_str());
    data.image = std::move(*image);
    return data;
}

SpriteManager::SpriteManager(const ResourceManager& resources) : resources_(resources) {}

const GuiSprite& SpriteManager::get(const std::string& name) {
    auto found = sprites_.find(name);
    if (found != sprites_.end()) return *found->second;

    auto sprite = std::make_unique<GuiSprite>();
    std::optional<GuiSpriteData> data = loadGuiSprite(resources_, name);
    if (data) {
        static_cast<SpriteScaling&>(*sprite) = *data;
        if (!pack(*sprite, data->image)) sprite->texture = Texture(data->image, false);
    } else {
        // A broken pack must not end the client from a screen's render, nor be read again every
        // frame: the name keeps the missing-texture pattern until a reload swaps the real one in.
        // (The loader names a file it refused and why.)
        if (!resources_.exists(spriteLocation(name)))
            log::logMessage("missing GUI sprite %s\n", spriteLocation(name).toString().c_str());
        const Image standIn = missingTexture(kPlaceholderSize);
        sprite->width = kPlaceholderSize;
        sprite->height = kPlaceholderSize;
        if (!pack(*sprite, standIn)) sprite->texture = Texture(standIn, false);
    }
    return *sprites_.emplace(name, std::move(sprite)).first->second;
}

std::vector<std::string> SpriteManager::loadedNames() const {
    std::vector<std::string> names;
    names.reserve(sprites_.size());
    for (const auto& entry : sprites_) names.push_back(entry.first);
    return names;
}

bool SpriteManager::swapIn(const std::string& name, Texture& texture, const SpriteScaling& scaling,
                           const Image* picture) {
    auto found = sprites_.find(name);
    if (found == sprites_.end()) return false;
    GuiSprite& sprite = *found->second;
    sprite.texture.swap(texture);
    static_cast<SpriteScaling&>(sprite) = scaling;
    // The old picture's place in its page is left unused; a reload's handful of new pictures is
    // small beside a page.
    sprite.atlasPage = nullptr;
    if (picture && picture->width == sprite.texture.width() && picture->height == sprite.texture.height())
        pack(sprite, *picture);
    return true;
}

const GuiSprite* SpriteManager::packedPicture(const std::string& key, uint64_t stamp, const std::function<Image()>& make) {
    if (!atlas_) return nullptr;
    std::unique_ptr<Packed>& entry = pictures_[key];
    if (!entry) {
        entry = std::make_unique<Packed>();
    } else if (entry->stamp == stamp) {
        return entry->packed ? &entry->sprite : nullptr;
    }
    entry->stamp = stamp;
    const Image picture = make();
    entry->sprite = GuiSprite{};
    entry->sprite.width = picture.width;
    entry->sprite.height = picture.height;
    entry->packed = pack(entry->sprite, picture);
    return entry->packed ? &entry->sprite : nullptr;
}

void SpriteManager::setAtlas(bool on) {
    atlas_ = on;
    if (!on || !pages_.empty()) return;
    auto page = std::make_unique<AtlasPage>();
    page->texture = Texture(kAtlasPageSize, kAtlasPageSize, false);
    Image white;
    white.width = 4;
    white.height = 4;
    white.pixels.assign(size_t{4} * 4 * 4, 0xFF);
    page->texture.upload(0, 0, white);
    page->shelfX = 4;
    page->shelfHeight = 4;
    pages_.push_back(std::move(page));
}

bool SpriteManager::pack(GuiSprite& sprite, const Image& picture) {
    if (!atlas_ || picture.width < 1 || picture.height < 1 || picture.width > kAtlasMaxPicture ||
        picture.height > kAtlasMaxPicture ||
        picture.pixels.size() < size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    // A tile or slices measured past the picture read its clamped edges in a texture of its own.
    if (sprite.kind != ScalingKind::Stretch && (sprite.width > picture.width || sprite.height > picture.height))
        return false;
    const int w = picture.width + 2, h = picture.height + 2;
    AtlasPage* page = pages_.empty() ? nullptr : pages_.back().get();
    if (page && page->shelfX + w > kAtlasPageSize) {
        page->shelfY += page->shelfHeight;
        page->shelfX = 0;
        page->shelfHeight = 0;
    }
    if (!page || page->shelfY + h > kAtlasPageSize) {
        pages_.push_back(std::make_unique<AtlasPage>());
        page = pages_.back().get();
        page->texture = Texture(kAtlasPageSize, kAtlasPageSize, false);
    }
    // The picture with a frame of its own edge texels.
    Image framed;
    framed.width = w;
    framed.height = h;
    framed.pixels.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const int sy = std::clamp(y - 1, 0, picture.height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - 1, 0, picture.width - 1);
            const size_t from = (size_t(sy) * size_t(picture.width) + size_t(sx)) * 4;
            std::copy_n(picture.pixels.begin() + std::ptrdiff_t(from), 4,
                        framed.pixels.begin() + std::ptrdiff_t((size_t(y) * size_t(w) + size_t(x)) * 4));
        }
    }
    page->texture.upload(page->shelfX, page->shelfY, framed);
    sprite.texture = Texture();
    sprite.atlasPage = &page->texture;
    sprite.atlasX = page->shelfX + 1;
    sprite.atlasY = page->shelfY + 1;
    sprite.atlasWidth = picture.width;
    sprite.atlasHeight = picture.height;
    page->shelfX += w;
    page->shelfHeight = std::max(page->shelfHeight, h);
    return true;
}

}  // namespace drovik
