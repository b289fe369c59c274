#pragma once
// Texture fixtures: PNG files (with ".png.mcmeta" beside them) written below an assets folder,
// and the small pictures the block texture tests and the demo tree draw.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/core/image.h"

namespace drovik::kit {

// The image as PNG bytes (RGBA, 8 bits per channel).
std::string pngBytes(const Image& image);

// A width x height picture of one colour.
Image solidImage(int width, int height, std::array<uint8_t, 4> rgba);
// A vertical strip of square frames of `size` pixels, frame k filled with colours[k].
Image stripImage(int size, const std::vector<std::array<uint8_t, 4>>& colours);

class TextureFixture {
public:
    explicit TextureFixture(std::filesystem::path assetsRoot);

    // "block/stone" writes zuriredev/textures/block/stone.png; "mod:block/x" mod/textures/block/x.png.
    void texture(std::string_view name, const Image& image) const;
    // The ".png.mcmeta" file beside the texture.
    void metadata(std::string_view name, std::string_view text) const;
    // "grass" writes zuriredev/textures/colormap/grass.png.
    void colormap(std::string_view name, const Image& image) const;
    // Exact bytes as a texture file (broken files).
    void rawTexture(std::string_view name, std::string_view bytes) const;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path fileOf(std::string_view name, std::string_view suffix) const;
    std::filesystem::path root_;
};

}  // namespace drovik::kit
