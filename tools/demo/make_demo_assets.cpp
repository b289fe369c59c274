// Writes the demo asset tree: a small assets folder, drawn and written here, that holds what
// the client needs to start without the game's own assets.
//
//   drovik-make-demo <output folder>
//
// makes <output folder>/assets/zuriredev/... Each asset is one entry of the table in main();
// later features add their entries there. Files are written only when their contents changed,
// so running it again is cheap and keeps time stamps.
#include "tests/kit/kit.h"
#include "tools/demo/demo_language.h"
#include "tools/demo/demo_models.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

#include "tools/demo/demo_font.inc"

// ---- drawing ----

struct Rgba {
    uint8_t r, g, b, a;
};

struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;

    Canvas(int w, int h, Rgba fill = {0, 0, 0, 0}) : width(w), height(h), pixels(size_t(w) * h * 4) {
        rect(0, 0, w, h, fill);
    }
    void set(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    void rect(int x, int y, int w, int h, Rgba c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, c);
    }
    std::string png() const {
        int length = 0;
        unsigned char* data = stbi_write_png_to_mem(pixels.data(), width * 4, width, height, 4, &length);
        std::string out(reinterpret_cast<const char*>(data), size_t(length));
        STBIW_FREE(data);
        return out;
    }
};

// The rows of a glyph, each a string of '#' and '.'.
std::vector<std::string> glyphRows(char c) {
    std::vector<std::string> rows;
    if (c < ' ' || c > '~') return rows;
    std::string_view text = kGlyphs[c - ' '];
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t bar = text.find('|', start);
        rows.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return rows;
}

int glyphWidth(char c) {
    if (c == ' ') return 3;
    int width = 0;
    for (const auto& row : glyphRows(c)) width = std::max(width, int(row.size()));
    return width;
}

// Draws text at (x, y) with every font pixel a scale x scale square; returns the width drawn.
int drawText(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba colour) {
    int start = x;
    for (char c : text) {
        auto rows = glyphRows(c);
        for (size_t j = 0; j < rows.size(); ++j)
            for (size_t i = 0; i < rows[j].size(); ++i)
                if (rows[j][i] == '#') canvas.rect(x + int(i) * scale, y + int(j) * scale, scale, scale, colour);
        x += (glyphWidth(c) + 1) * scale;
    }
    return x - start - scale;
}

int textWidth(std::string_view text, int scale) {
    int width = 0;
    for (char c : text) width += (glyphWidth(c) + 1) * scale;
    return width - scale;
}

// ---- the assets ----

// The font page: 16 x 16 cells of 8 x 8 pixels, white glyphs on transparent, code point
// row * 16 + column.
std::string fontPage() {
    Canvas page(128, 128);
    for (int code = ' ' + 1; code <= '~'; ++code) {
        int cx = (code % 16) * 8, cy = (code / 16) * 8;
        auto rows = glyphRows(char(code));
        for (size_t j = 0; j < rows.size() && j < 8; ++j)
            for (size_t i = 0; i < rows[j].size() && i < 8; ++i)
                if (rows[j][i] == '#') page.set(cx + int(i), cy + int(j), {255, 255, 255, 255});
    }
    return page.png();
}

std::string fontDefinition() {
    std::string json = "{\n  \"providers\": [\n    {\"type\": \"space\", \"advances\": {\" \": 4}},\n";
    json += "    {\n      \"type\": \"bitmap\",\n      \"file\": \"zuriredev:font/ascii.png\",\n";
    json += "      \"ascent\": 7,\n      \"chars\": [\n";
    for (int row = 0; row < 16; ++row) {
        json += "        \"";
        for (int column = 0; column < 16; ++column) {
            int code = row * 16 + column;
            if (code > ' ' && code <= '~' && code != '"' && code != '\\') {
                json += char(code);
            } else if (code == '"' || code == '\\') {
                json += '\\';
                json += char(code);
            } else {
                json += "\\u0000";
            }
        }
        json += row == 15 ? "\"\n" : "\",\n";
    }
    json += "      ]\n    }\n  ]\n}\n";
    return json;
}

// The title: the product name in large bevelled letters.
std::string titleLogo() {
    Canvas logo(512, 128);
    const std::string_view name = "DROVIK";
    const int scale = 12;
    int x = (512 - textWidth(name, scale)) / 2, y = (128 - 7 * scale) / 2;
    drawText(logo, x + 4, y + 5, name, scale, {24, 24, 28, 255});     // shadow
    drawText(logo, x - 2, y - 2, name, scale, {60, 62, 70, 255});     // outline
    drawText(logo, x + 2, y + 2, name, scale, {60, 62, 70, 255});
    drawText(logo, x, y, name, scale, {150, 154, 166, 255});          // face
    // A lighter top half on every letter.
    for (int j = y; j < y + 3 * scale; ++j)
        for (int i = 0; i < 512; ++i) {
            uint8_t* p = &logo.pixels[(size_t(j) * 512 + i) * 4];
            if (p[3] && p[0] == 150) p[0] = 186, p[1] = 190, p[2] = 200;
        }
    return logo.png();
}

std::string editionBadge() {
    Canvas badge(256, 32);
    const std::string_view text = "DEMO EDITION";
    int x = (256 - textWidth(text, 2)) / 2;
    drawText(badge, x + 2, 11, text, 2, {40, 30, 10, 255});
    drawText(badge, x, 9, text, 2, {236, 196, 80, 255});
    return badge.png();
}

// Six cube faces of a simple landscape: four sides with hills, the sky above, the ground below.
std::string panoramaFace(int face) {
    const int size = 256;
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sky{uint8_t(110 + y / 4), uint8_t(160 + y / 5), 235, 255};
            Rgba ground{uint8_t(70 + (x * 7 + y * 3) % 11), uint8_t(120 + (x * 5 + y) % 9), 60, 255};
            if (face == 4) {
                c.set(x, y, {100, 150, 235, 255});
            } else if (face == 5) {
                c.set(x, y, ground);
            } else {
                double phase = face * 1.7;
                int hill = int(150 + 18 * std::sin(x / 23.0 + phase) + 9 * std::sin(x / 9.0 + 2 * phase));
                c.set(x, y, y >= hill ? ground : sky);
            }
        }
    return c.png();
}

// The button: grey face with a light top-left and dark bottom-right edge and a black frame.
std::string button() {
    Canvas b(200, 20, {0, 0, 0, 255});
    b.rect(1, 1, 198, 18, {111, 111, 111, 255});
    b.rect(1, 1, 198, 1, {170, 170, 170, 255});
    b.rect(1, 1, 1, 18, {170, 170, 170, 255});
    b.rect(1, 17, 198, 2, {76, 76, 76, 255});
    b.rect(197, 1, 2, 18, {76, 76, 76, 255});
    return b.png();
}

std::string englishTexts() {
    static const char* const kEntries[][2] = {
        {"language.name", "English"},
        {"language.region", "United States"},
        {"language.code", "en_us"},
        {"menu.singleplayer", "Singleplayer"},
        {"menu.multiplayer", "Multiplayer"},
        {"menu.options", "Options..."},
        {"menu.quit", "Quit Game"},
        {"gui.done", "Done"},
        {"gui.cancel", "Cancel"},
        {"gui.back", "Back"},
        {"gui.yes", "Yes"},
        {"gui.no", "No"},
        {"screenshot.success", "Saved screenshot as %s"},
        {"screenshot.failure", "Couldn't save screenshot: %s"},
        {"connect.failed", "Failed to connect to the server"},
        {"disconnect.lost", "Connection Lost"},
    };
    std::string json = "{\n";
    for (size_t i = 0; i < std::size(kEntries); ++i) {
        json += std::string("  \"") + kEntries[i][0] + "\": \"" + kEntries[i][1] + "\"";
        json += i + 1 < std::size(kEntries) ? ",\n" : "\n";
    }
    return json + "}\n";
}

std::string splashes() {
    return "Made from scratch!\n"
           "Demo assets inside!\n"
           "Now in C++!\n"
           "Every pixel drawn by hand!\n"
           "Runs without the real textures!\n"
           "Square and proud!\n";
}

struct Asset {
    std::string path;  // below the assets folder
    std::function<std::string()> make;
};

bool writeIfChanged(const fs::path& file, const std::string& contents) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::string old{std::istreambuf_iterator<char>(in), {}};
            if (old == contents) return true;
        }
    }
    fs::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), std::streamsize(contents.size()));
        if (!out.flush()) return false;
    }
    fs::rename(tmp, file, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drovik-make-demo <output folder>\n");
        return 2;
    }
    const fs::path assets = fs::path(argv[1]) / "assets";
    std::vector<Asset> table = {
        // The menu assets the client checks for before it starts.
        {"zuriredev/textures/gui/title/zuriredev.png", titleLogo},
        {"zuriredev/textures/gui/title/edition.png", editionBadge},
        {"zuriredev/textures/gui/sprites/widget/button.png", button},
        {"zuriredev/textures/font/ascii.png", fontPage},
        {"zuriredev/font/default.json", fontDefinition},
        {"zuriredev/lang/en_us.json", englishTexts},
        {"zuriredev/texts/splashes.txt", splashes},
    };
    // The block model chain and a blockstate with its models for every block of the kit.
    for (auto& [path, text] : drovik::demo::demoModelFiles())
        table.push_back({path, [text = std::move(text)] { return text; }});
    for (int face = 0; face < 6; ++face)
        table.push_back({"zuriredev/textures/gui/title/background/panorama_" + std::to_string(face) + ".png",
                         [face] { return panoramaFace(face); }});

    int failures = 0;
    for (const Asset& asset : table) {
        if (!writeIfChanged(assets / asset.path, asset.make())) {
            std::fprintf(stderr, "drovik-make-demo: could not write %s\n", (assets / asset.path).c_str());
            ++failures;
        }
    }
    // The pack description, the language list and the translations go over the English texts.
    if (!drovik::demo::writeDemoLanguage(assets)) {
        std::fprintf(stderr, "drovik-make-demo: could not write the language files\n");
        ++failures;
    }
    // The data tables sit beside the assets folder, where the client looks for them by default.
    try {
        drovik::kit::writeDataFolder(fs::path(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drovik-make-demo: could not write the data tables: %s\n", error.what());
        ++failures;
    }
    std::printf("%s\n", assets.c_str());
    return failures ? 1 : 0;
}
