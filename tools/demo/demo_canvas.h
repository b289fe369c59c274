#pragma once
// The picture the demo tree's GUI drawings are made on: RGBA pixels, clear at first, with
// single pixels and filled rectangles (both clipped to the picture), written out as PNG bytes;
// and the GUI sprites drawn on it with their scaling files.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/image.h"
#include "tests/kit/kit_textures.h"

namespace drovik::demo {

using Rgba = std::array<uint8_t, 4>;

// One pixel of an RGBA picture (unchecked: the caller stays inside it).
inline void put(Image& image, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &image.pixels[size_t(y * image.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

struct Canvas {
    Image image;
    Canvas(int w, int h) {
        image.width = w;
        image.height = h;
        image.pixels.assign(size_t(w) * size_t(h) * 4, 0);
    }
    void set(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        for (size_t i = 0; i < 4; ++i) p[i] = c[i];
    }
    void rect(int x, int y, int w, int h, Rgba c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, c);
    }
    std::string png() const { return kit::pngBytes(image); }
};

// One GUI sprite: its name, its picture's PNG bytes and its ".png.mcmeta".
struct DemoSprite {
    std::string name;
    std::function<std::string()> picture;
    std::string metadata;
};

inline const std::string kStretchScaling = "{\"gui\": {\"scaling\": {\"type\": \"stretch\"}}}\n";

inline std::vector<std::string> spriteNames(const std::vector<DemoSprite>& sprites) {
    std::vector<std::string> names;
    for (const DemoSprite& s : sprites) names.push_back(s.name);
    return names;
}

// Each sprite's "zuriredev/textures/gui/sprites/<name>.png" and its ".png.mcmeta", appended.
inline void addSpriteFiles(std::vector<std::pair<std::string, std::string>>& files,
                           const std::vector<DemoSprite>& sprites) {
    for (const DemoSprite& s : sprites) {
        const std::string path = "zuriredev/textures/gui/sprites/" + s.name + ".png";
        files.emplace_back(path, s.picture());
        files.emplace_back(path + ".mcmeta", s.metadata);
    }
}

}  // namespace drovik::demo
