#include "tools/demo/demo_widgets.h"

#include <array>
#include <cstdint>
#include <functional>

#include "client/app/core/image.h"
#include "tests/kit/kit_textures.h"

namespace drovik::demo {

namespace {

using Rgba = std::array<uint8_t, 4>;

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
    // A face inside a one-pixel frame, lit along the top and left, shaded along the bottom and
    // right when `bevel` is set.
    void framedFace(Rgba frame, Rgba face, bool bevel) {
        const int w = image.width, h = image.height;
        rect(0, 0, w, h, frame);
        rect(1, 1, w - 2, h - 2, face);
        if (!bevel) return;
        auto lighter = face, darker = face;
        for (size_t i = 0; i < 3; ++i) {
            lighter[i] = uint8_t(std::min(255, face[i] + 50));
            darker[i] = uint8_t(face[i] * 2 / 3);
        }
        rect(1, 1, w - 2, 1, lighter);
        rect(1, 1, 1, h - 2, lighter);
        rect(1, h - 3, w - 2, 2, darker);
        rect(w - 3, 1, 2, h - 2, darker);
    }
    std::string png() const { return kit::pngBytes(image); }
};

std::string nineSlice(int width, int height, int border) {
    return "{\"gui\": {\"scaling\": {\"type\": \"nine_slice\", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"border\": " + std::to_string(border) + "}}}\n";
}

std::string nineSlice(int width, int height, int left, int top, int right, int bottom, bool stretchInner) {
    return "{\"gui\": {\"scaling\": {\"type\": \"nine_slice\", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"border\": {\"left\": " + std::to_string(left) +
           ", \"top\": " + std::to_string(top) + ", \"right\": " + std::to_string(right) + ", \"bottom\": " +
           std::to_string(bottom) + "}, \"stretch_inner\": " + (stretchInner ? "true" : "false") + "}}}\n";
}

const std::string kStretch = "{\"gui\": {\"scaling\": {\"type\": \"stretch\"}}}\n";

struct Sprite {
    std::string name;
    std::function<std::string()> picture;
    std::string metadata;
};

std::string face(int w, int h, Rgba frame, Rgba faceColour, bool bevel) {
    Canvas c(w, h);
    c.framedFace(frame, faceColour, bevel);
    return c.png();
}

// A check box, with a square tick in the middle when selected.
std::string checkbox(Rgba frame, Rgba faceColour, const Rgba* tick) {
    Canvas c(17, 17);
    c.framedFace(frame, faceColour, false);
    if (tick) c.rect(5, 5, 7, 7, *tick);
    return c.png();
}

// The locked button's left end: a dark face with a padlock in the middle.
std::string lockedEnd() {
    Canvas c(20, 20);
    c.framedFace({20, 20, 20, 255}, {44, 44, 44, 255}, false);
    const Rgba gold{212, 176, 64, 255};
    c.rect(7, 5, 6, 1, gold);  // the shackle
    c.rect(7, 5, 1, 4, gold);
    c.rect(12, 5, 1, 4, gold);
    c.rect(6, 9, 8, 6, gold);  // the body
    return c.png();
}

// The tooltip's background: a nearly opaque dark violet face with a transparent margin of 4.
std::string tooltipBackground() {
    Canvas c(24, 24);
    c.rect(4, 4, 16, 16, {16, 0, 16, 240});
    return c.png();
}

// The tooltip's frame: a violet line 4 pixels in, the rest transparent.
std::string tooltipFrame() {
    Canvas c(24, 24);
    const Rgba line{80, 0, 255, 200};
    c.rect(4, 4, 16, 1, line);
    c.rect(4, 19, 16, 1, line);
    c.rect(4, 4, 1, 16, line);
    c.rect(19, 4, 1, 16, line);
    return c.png();
}

std::vector<Sprite> sprites() {
    const Rgba black{0, 0, 0, 255};
    const Rgba white{255, 255, 255, 255};
    static const Rgba tick{80, 190, 80, 255};
    static const Rgba brightTick{160, 240, 160, 255};
    return {
        {"widget/button", [=] { return face(200, 20, black, {111, 111, 111, 255}, true); }, nineSlice(200, 20, 3)},
        {"widget/button_highlighted", [=] { return face(200, 20, white, {126, 138, 190, 255}, true); }, nineSlice(200, 20, 3)},
        {"widget/button_disabled", [=] { return face(200, 20, {20, 20, 20, 255}, {44, 44, 44, 255}, false); },
         nineSlice(200, 20, 1)},
        {"widget/locked_button_disabled", lockedEnd, kStretch},
        {"widget/checkbox", [=] { return checkbox(black, {70, 70, 70, 255}, nullptr); }, kStretch},
        {"widget/checkbox_highlighted", [=] { return checkbox(white, {70, 70, 110, 255}, nullptr); }, kStretch},
        {"widget/checkbox_selected", [=] { return checkbox(black, {70, 70, 70, 255}, &tick); }, kStretch},
        {"widget/checkbox_selected_highlighted", [=] { return checkbox(white, {70, 70, 110, 255}, &brightTick); }, kStretch},
        {"widget/slider", [=] { return face(200, 20, black, {24, 24, 60, 255}, false); }, nineSlice(200, 20, 2)},
        {"widget/slider_handle", [=] { return face(8, 20, black, {150, 150, 150, 255}, true); }, nineSlice(8, 20, 1)},
        {"widget/slider_handle_highlighted", [=] { return face(8, 20, white, {220, 220, 220, 255}, true); },
         nineSlice(8, 20, 1)},
        {"widget/tab", [=] { return face(130, 24, black, {60, 60, 60, 255}, false); }, nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_highlighted", [=] { return face(130, 24, white, {80, 80, 120, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_selected", [=] { return face(130, 24, black, {100, 100, 100, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/tab_selected_highlighted", [=] { return face(130, 24, white, {120, 120, 170, 255}, false); },
         nineSlice(130, 24, 2, 2, 2, 0, false)},
        {"widget/text_field", [=] { return face(200, 20, {160, 160, 160, 255}, {0, 0, 0, 255}, false); }, nineSlice(200, 20, 1)},
        {"widget/text_field_highlighted", [=] { return face(200, 20, white, {16, 16, 40, 255}, false); },
         nineSlice(200, 20, 1)},
        {"widget/scroller", [=] { return face(6, 32, {90, 90, 90, 255}, {190, 190, 190, 255}, false); }, nineSlice(6, 32, 1)},
        {"widget/scroller_background", [=] { return face(6, 32, {10, 10, 10, 255}, {32, 32, 32, 255}, false); },
         nineSlice(6, 32, 1)},
        {"tooltip/background", tooltipBackground, nineSlice(24, 24, 8, 8, 8, 8, true)},
        {"tooltip/frame", tooltipFrame, nineSlice(24, 24, 8, 8, 8, 8, true)},
    };
}

}  // namespace

std::vector<std::string> demoSpriteNames() {
    std::vector<std::string> names;
    for (const Sprite& s : sprites()) names.push_back(s.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> demoWidgetFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const Sprite& s : sprites()) {
        const std::string path = "zuriredev/textures/gui/sprites/" + s.name + ".png";
        files.emplace_back(path, s.picture());
        files.emplace_back(path + ".mcmeta", s.metadata);
    }
    return files;
}

}  // namespace drovik::demo
