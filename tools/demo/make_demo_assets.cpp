// Writes the demo asset tree: a small assets folder, drawn and written here, that holds what
// the client needs to start without the game's own assets.
//
//   drovik-make-demo <output folder>
//
// makes <output folder>/assets/zuriredev/... Each asset is one entry of the table in main();
// later features add their entries there. Files are written only when their contents changed,
// so running it again is cheap and keeps time stamps.
#include "client/app/core/image.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"
#include "tools/demo/demo_containers.h"
#include "tools/demo/demo_entities.h"
#include "tools/demo/demo_font.h"
#include "tools/demo/demo_options.h"
#include "tools/demo/demo_hud.h"
#include "tools/demo/demo_items.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_language.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_overlays.h"
#include "tools/demo/demo_servers.h"
#include "tools/demo/demo_sky.h"
#include "tools/demo/demo_sounds.h"
#include "tools/demo/demo_textures.h"
#include "tools/demo/demo_title.h"
#include "tools/demo/demo_widgets.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>


namespace fs = std::filesystem;

namespace {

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
    std::string png() const { return drovik::kit::pngBytes(drovik::Image{width, height, pixels}); }
};

// ---- the assets ----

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

std::string englishTexts() {
    static const char* const kEntries[][2] = {
        {"language.name", "English"},
        {"language.region", "United States"},
        {"language.code", "en_us"},
        {"menu.singleplayer", "Singleplayer"},
        {"menu.multiplayer", "Multiplayer"},
        {"menu.options", "Options..."},
        {"menu.quit", "Quit Game"},
        {"menu.online", "Online Play"},
        {"options.on", "ON"},
        {"options.off", "OFF"},
        {"options.generic_value", "%s: %s"},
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
    static const char* const usage =
        "usage: drovik-make-demo <output folder>\n"
        "Writes the demo asset tree into <output folder>/assets and the data tables beside it.\n"
        "A folder whose name starts with \"-\" is given as ./-name.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "drovik-make-demo: unknown option %s\n%s", argv[1], usage);
        return 2;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    const fs::path assets = fs::path(argv[1]) / "assets";
    std::vector<Asset> table = {
        // The menu assets the client checks for before it starts.
        {"zuriredev/lang/en_us.json", englishTexts},
        {"zuriredev/texts/splashes.txt", splashes},
    };
    // The font: the sheet, its definition and the unihex archive of accented letters.
    for (auto& [path, bytes] : drovik::demo::demoFontFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The built-in high contrast pack of the accessibility options.
    for (auto& [path, bytes] : drovik::demo::demoOptionFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The block model chain and a blockstate with its models for every block of the kit.
    for (auto& [path, text] : drovik::demo::demoModelFiles())
        table.push_back({path, [text = std::move(text)] { return text; }});
    // Their textures, the animated water and lava, the grass and foliage colour maps.
    for (auto& [path, bytes] : drovik::demo::demoTextureFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The GUI sprites of every widget state and the tooltip, with their scaling files.
    for (auto& [path, bytes] : drovik::demo::demoWidgetFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The HUD's sprites, the burning, portal and spyglass overlays and the default skins.
    for (auto& [path, bytes] : drovik::demo::demoHudFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The container screens' panel pictures and sprites.
    for (auto& [path, bytes] : drovik::demo::demoContainerFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The server list's status sprites and arrows and the unknown server's icon.
    for (auto& [path, bytes] : drovik::demo::demoServerFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The sun and the eight moon phases of the sky.
    for (auto& [path, bytes] : drovik::demo::demoCelestialFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The clouds, the rain and the ten crack stages of a block being broken.
    for (auto& [path, bytes] : drovik::demo::demoOverlayFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The title screen's logo, badge, icons and panorama overlay, and the now-playing toast.
    for (auto& [path, bytes] : drovik::demo::demoTitleFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The sounds: the click, the music of the menu, the game and creative play, the previews.
    for (auto& [path, bytes] : drovik::demo::demoSoundFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // The entities' skins, the paintings and the item frame's models and textures.
    for (auto& [path, bytes] : drovik::demo::demoEntityFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
    // Every item's definition, its item models and pictures, the chest's and the shield's textures.
    for (auto& [path, bytes] : drovik::demo::demoItemFiles())
        table.push_back({path, [bytes = std::move(bytes)] { return bytes; }});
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
        // The world-generation data of the overworld, the nether and the end (the day data
        // below replaces a few of its biome files with their underwater fog).
        drovik::kit::writeWorldgenFolder(fs::path(argv[1]), {.demoTerrain = true});
        // The entity models.
        if (!writeIfChanged(fs::path(argv[1]) / "entity-models.json", drovik::demo::demoEntityModels())) {
            std::fprintf(stderr, "drovik-make-demo: could not write entity-models.json\n");
            ++failures;
        }
        // The day timeline, the overworld's sky colours and the biomes' underwater fog.
        for (const auto& [path, text] : drovik::demo::demoDayDataFiles()) {
            if (!writeIfChanged(fs::path(argv[1]) / path, text)) {
                std::fprintf(stderr, "drovik-make-demo: could not write %s\n", path.c_str());
                ++failures;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drovik-make-demo: could not write the data tables: %s\n", error.what());
        ++failures;
    }
    std::printf("%s\n", assets.c_str());
    return failures ? 1 : 0;
}
