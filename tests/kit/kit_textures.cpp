/*
 * Draws small RGBA pictures in memory and writes them, or raw bytes and metadata text, as texture
 * files below one assets folder. The fixture's write methods get their path from fileOf, so names
 * resolve alike for a picture and the metadata beside it.
 */
#include "tests/kit/kit_textures.h"

#include "tests/kit/kit.h"
#include "tests/kit/kit_fonts.h"

namespace drovik::kit {

namespace fs = std::filesystem;

// Calls the overload that takes width, height and pixels, not itself.
std::string pngBytes(const Image& image) {
    const std::vector<uint8_t> bytes = pngBytes(image.width, image.height, image.pixels);
    return std::string(bytes.begin(), bytes.end());
}

Image solidImage(int width, int height, std::array<uint8_t, 4> rgba) {
    Image image{width, height, {}};
    image.pixels.reserve(size_t(width) * size_t(height) * 4);
    for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

// Frames as wide as the strip can simply be appended: three colours at size 16 give 16 x 48
// pixels, with frame 1 starting at row 16.
Image stripImage(int size, const std::vector<std::array<uint8_t, 4>>& colours) {
    Image strip{size, size * int(colours.size()), {}};
    for (const auto& colour : colours) {
        const Image frame = solidImage(size, size, colour);
        strip.pixels.insert(strip.pixels.end(), frame.pixels.begin(), frame.pixels.end());
    }
    return strip;
}

TextureFixture::TextureFixture(fs::path assetsRoot) : root_(std::move(assetsRoot)) { fs::create_directories(root_); }

fs::path TextureFixture::fileOf(std::string_view name, std::string_view suffix) const {
    std::string ns = "zuriredev";
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        // Must be read before name is cut down to the part after the colon.
        ns = std::string(name.substr(0, colon));
        name = name.substr(colon + 1);
    }
    return root_ / ns / "textures" / (std::string(name) + std::string(suffix));
}

void TextureFixture::texture(std::string_view name, const Image& image) const {
    writeTextFile(fileOf(name, ".png"), pngBytes(image));
}

void TextureFixture::metadata(std::string_view name, std::string_view text) const {
    writeTextFile(fileOf(name, ".png.mcmeta"), std::string(text));
}

// Takes names without a namespace, because the folder is put in front before fileOf looks for a
// colon.
void TextureFixture::colormap(std::string_view name, const Image& image) const {
    texture("colormap/" + std::string(name), image);
}

void TextureFixture::rawTexture(std::string_view name, std::string_view bytes) const {
    writeTextFile(fileOf(name, ".png"), std::string(bytes));
}

}  // namespace drovik::kit
