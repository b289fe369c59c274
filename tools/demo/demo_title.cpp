#include "tools/demo/demo_title.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "tools/demo/demo_canvas.h"
#include "tools/demo/demo_font.h"

namespace drovik::demo {

namespace {

int glyphWidth(char c) {
    if (c == ' ') return 3;
    int width = 0;
    for (const std::string& row : demoGlyphRows(c)) width = std::max(width, int(row.size()));
    return width;
}

int textWidth(std::string_view text, int scale) {
    int width = 0;
    for (char c : text) width += (glyphWidth(c) + 1) * scale;
    return width - scale;
}

// Text at (x, y) in the demo font's letters, every font pixel a scale x scale square.
void drawText(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba colour) {
    for (char c : text) {
        const std::vector<std::string> rows = demoGlyphRows(c);
        for (size_t j = 0; j < rows.size(); ++j)
            for (size_t i = 0; i < rows[j].size(); ++i)
                if (rows[j][i] == '#') canvas.rect(x + int(i) * scale, y + int(j) * scale, scale, scale, colour);
        x += (glyphWidth(c) + 1) * scale;
    }
}

// The logo: the product name in bevelled letters 35 pixels high, all inside the top 44 rows of
// the 256 x 64 image (the title screen shows only those); the rare logo misspells it.
std::string logo(std::string_view name) {
    Canvas c(256, 64);
    const int scale = 5;
    const int x = (256 - textWidth(name, scale)) / 2, y = 3;
    drawText(c, x + 2, y + 3, name, scale, {24, 24, 28, 255});  // shadow
    drawText(c, x - 1, y - 1, name, scale, {60, 62, 70, 255});  // outline
    drawText(c, x + 1, y + 1, name, scale, {60, 62, 70, 255});
    drawText(c, x, y, name, scale, {150, 154, 166, 255});       // face
    for (int j = y; j < y + 3 * scale; ++j)                      // a lighter top on every letter
        for (int i = 0; i < 256; ++i) {
            uint8_t* p = &c.image.pixels[(size_t(j) * 256 + size_t(i)) * 4];
            if (p[3] && p[0] == 150) p[0] = 186, p[1] = 190, p[2] = 200;
        }
    return c.png();
}

// The badge, 512 x 64 (the title screen shows its top 56 rows at 128 x 14): a gold letter block
// with a dark notch, lit along its top and shaded below, then "EDITION" in gold. The client
// re-letters it from these pieces: the block's face and edges, the notch and the eight rows of
// shading under it are where the client samples them.
std::string badge() {
    Canvas c(512, 64);
    const Rgba gold{236, 196, 80, 255};
    c.rect(205, 4, 48, 37, gold);
    c.rect(205, 4, 48, 2, {250, 226, 140, 255});   // the lit top edge
    c.rect(205, 11, 48, 3, {212, 170, 60, 255});   // a band the client takes for the bottom edge
    c.rect(205, 6, 3, 35, {226, 184, 70, 255});    // the left edge
    c.rect(250, 6, 3, 35, {200, 160, 56, 255});    // the right edge
    c.rect(238, 22, 9, 9, {20, 16, 8, 255});       // the notch
    for (int d = 1; d <= 10; ++d)                   // the shading below the block
        c.rect(205, 40 + d, 48, 1, {uint8_t(140 - 9 * d), uint8_t(104 - 7 * d), 30, 255});
    drawText(c, 267, 15, "EDITION", 4, {40, 30, 10, 255});
    drawText(c, 264, 12, "EDITION", 4, gold);
    return c.png();
}

// The panorama's shading: dark at the top and bottom edges, clear in the middle.
std::string overlay() {
    Canvas c(16, 128);
    for (int y = 0; y < 128; ++y) {
        const int edge = std::min(y, 127 - y);  // 0 at the edges, 63 in the middle
        const int alpha = edge >= 32 ? 0 : (32 - edge) * 4;
        c.rect(0, y, 16, 1, {0, 0, 0, uint8_t(alpha)});
    }
    return c.png();
}

// Two figures side by side on a clear ground: the friends icon.
std::string friendsIcon() {
    Canvas c(15, 15);
    const Rgba skin{236, 200, 160, 255}, blue{70, 110, 220, 255}, green{70, 170, 90, 255};
    c.rect(2, 2, 4, 4, skin);
    c.rect(1, 7, 6, 7, blue);
    c.rect(9, 2, 4, 4, skin);
    c.rect(8, 7, 6, 7, green);
    return c.png();
}

// A globe: a blue disc with two white meridian lines.
std::string languageIcon() {
    Canvas c(15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const int dx = x - 7, dy = y - 7;
            if (dx * dx + dy * dy <= 49) c.set(x, y, {60, 120, 220, 255});
        }
    c.rect(7, 1, 1, 13, {240, 240, 240, 255});
    c.rect(1, 7, 13, 1, {240, 240, 240, 255});
    return c.png();
}

// A figure with outstretched arms in a white ring.
std::string accessibilityIcon() {
    Canvas c(15, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            const int dx = x - 7, dy = y - 7, d = dx * dx + dy * dy;
            if (d <= 49 && d >= 30) c.set(x, y, {240, 240, 240, 255});
        }
    const Rgba figure{250, 210, 60, 255};
    c.rect(6, 3, 3, 2, figure);  // head
    c.rect(3, 6, 9, 1, figure);  // arms
    c.rect(6, 6, 3, 4, figure);  // body
    c.rect(5, 10, 2, 2, figure);  // legs
    c.rect(8, 10, 2, 2, figure);
    return c.png();
}

// The toast's frame: a dark face in a lighter border, nine-sliced to any width.
std::string toastFrame() {
    Canvas c(160, 30);
    c.rect(0, 0, 160, 30, {200, 200, 210, 255});
    c.rect(2, 2, 156, 26, {32, 32, 48, 240});
    return c.png();
}

// Eight 16 x 16 frames stacked: two notes whose heads climb one pixel a frame.
std::string musicNotes() {
    Canvas c(16, 128);
    const Rgba white{255, 255, 255, 255};
    for (int frame = 0; frame < 8; ++frame) {
        const int top = frame * 16, lift = frame % 4;
        c.rect(2, top + 10 - lift, 4, 3, white);  // first head
        c.rect(5, top + 3 - lift, 1, 8, white);   // its stem
        c.rect(9, top + 11 - (3 - lift), 4, 3, white);
        c.rect(12, top + 4 - (3 - lift), 1, 8, white);
        c.rect(5, top + 3 - lift, 8, 1, white);   // the beam
    }
    return c.png();
}

std::vector<DemoSprite> sprites() {
    return {
        {"friends/friends", friendsIcon, kStretchScaling},
        {"icon/language", languageIcon, kStretchScaling},
        {"icon/accessibility", accessibilityIcon, kStretchScaling},
        {"toast/now_playing", toastFrame,
         "{\"gui\": {\"scaling\": {\"type\": \"nine_slice\", \"width\": 160, \"height\": 30, \"border\": 4}}}\n"},
        {"icon/music_notes", musicNotes, kStretchScaling},
    };
}

}  // namespace

std::vector<std::string> demoTitleSpriteNames() {
    return spriteNames(sprites());
}

std::vector<std::pair<std::string, std::string>> demoTitleFiles() {
    std::vector<std::pair<std::string, std::string>> files = {
        {"zuriredev/textures/gui/title/zuriredev.png", logo("DROVIK")},
        {"zuriredev/textures/gui/title/minceraft.png", logo("DORVIK")},
        {"zuriredev/textures/gui/title/edition.png", badge()},
        {"zuriredev/textures/gui/title/background/panorama_overlay.png", overlay()},
    };
    addSpriteFiles(files, sprites());
    return files;
}

}  // namespace drovik::demo
