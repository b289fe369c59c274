// The painter of the mods' draw commands over a recording canvas: fills and gradient rows (600 on
// the HUD, 800 in a mod screen), truncated channels, text centred on x0, the sprite and texture
// naming rules, a missing texture looked up once, items only where the rules allow them, the
// scissor depth with its closing clears, unknown kinds, and the failed set's cap.
#include "client/jvm/screens/mod_painter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

// Every call as a line; texture names in `present` draw, others fail.
class RecordingCanvas final : public ModCanvas {
public:
    std::vector<std::string> calls;
    std::set<std::string> present;
    int width = 51;
    bool clipOn = false;

    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override {
        char line[96];
        std::snprintf(line, sizeof line, "fill %d %d %d %d %08X", x0, y0, x1, y1, unsigned(argb));
        calls.push_back(line);
    }
    void text(const std::string& text, float x, float y, uint32_t argb, bool shadow) override {
        char line[128];
        std::snprintf(line, sizeof line, "text %s %g %g %08X %d", text.c_str(), double(x), double(y), unsigned(argb), int(shadow));
        calls.push_back(line);
    }
    int textWidth(const std::string&) override { return width; }
    void sprite(const std::string& name, int x, int y, int w, int h) override {
        calls.push_back("sprite '" + name + "' " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                        std::to_string(h));
    }
    bool texture(const std::string& name, int x, int y, int w, int h, float u, float v, int rw, int rh, int tw, int th,
                 bool mayLoad) override {
        char line[192];
        std::snprintf(line, sizeof line, "texture %s %d %d %d %d %g %g %d %d %d %d %d", name.c_str(), x, y, w, h, double(u),
                      double(v), rw, rh, tw, th, int(mayLoad));
        calls.push_back(line);
        return present.count(name) != 0;
    }
    void item(const std::string& id, int x, int y) override {
        calls.push_back("item " + id + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void setScissor(int x0, int y0, int x1, int y1) override {
        clipOn = true;
        calls.push_back("scissor " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                        std::to_string(y1));
    }
    void clearScissor() override {
        clipOn = false;
        calls.push_back("clear");
    }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

DrawCommand command(DrawKind kind, float x0, float y0, float x1 = 0, float y1 = 0, std::string text = {}) {
    DrawCommand c;
    c.kind = kind;
    c.x0 = x0;
    c.y0 = y0;
    c.x1 = x1;
    c.y1 = y1;
    c.text = std::move(text);
    return c;
}

constexpr PaintRules kHud{600, true};
constexpr PaintRules kScreen{800, false};

TEST(ModPainter, GradientsAndFills) {
    struct Case {
        const char* what;
        float y0, y1;
        PaintRules rules;
        size_t rows;
    };
    const Case cases[] = {
        {"HUD 0 to 1000", 0, 1000, kHud, 600},
        {"screen 0 to 1000", 0, 1000, kScreen, 800},
        {"y1 = y0", 5, 5, kHud, 0},
        {"upside down", 9, 2, kHud, 0},
        {"halves away from zero", -0.5f, 2.5f, kHud, 4},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        paintDrawCommands({command(DrawKind::Gradient, 0, c.y0, 4, c.y1)}, canvas, c.rules);
        EXPECT_EQ(canvas.calls.size(), c.rows) << c.what;
    }
    // Each channel truncated: 0 to 255 (alpha) and 0 to 10 (blue) over three rows.
    DrawCommand g = command(DrawKind::Gradient, 1.5f, 0, 3.4f, 3);
    g.color = 0x00000000;
    g.color2 = 0xFF00000A;
    RecordingCanvas canvas;
    paintDrawCommands({g, command(DrawKind::Fill, -1.5f, 2.49f, 2.5f, 3.5f)}, canvas, kHud);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"fill 2 0 3 1 00000000", "fill 2 1 3 2 55000003",
                                                      "fill 2 2 3 3 AA000006", "fill -2 2 3 4 FFFFFFFF"}));
}

TEST(ModPainter, TextSpritesAndTextures) {
    RecordingCanvas canvas;
    canvas.present = {"gui/bg.png", "mymod:gui/bg.png", "x.png"};
    DrawCommand centred = command(DrawKind::Text, 100, 7.25f, 0, 0, "Score");
    centred.centered = 1;
    centred.shadow = 0;
    centred.color = 0xFF102030;
    std::vector<DrawCommand> commands = {
        centred,
        command(DrawKind::Text, 3, 4, 0, 0, "plain"),
        command(DrawKind::Texture, 1, 2, 11, 12, "sprite:zuriredev:icon/ping"),
        command(DrawKind::Texture, 1, 2, 11, 12, "sprite:icon/ping"),
        command(DrawKind::Texture, 1, 2, 11, 12, "sprite:mymod:thing"),
        command(DrawKind::Texture, 0, 0, 1, 1, "sprite:"),
        command(DrawKind::Texture, 0, 0, 16, 16, "zuriredev:textures/gui/bg.png"),
        command(DrawKind::Texture, 0, 0, 16, 16, "mymod:textures/gui/bg.png"),
        command(DrawKind::Texture, 0, 0, 16, 16, "gui/bg.png"),
        command(DrawKind::Texture, 0, 0, 16, 16, "textures/x.png"),
    };
    commands[6].u = 2.5f;
    commands[6].regionWidth = 8.9f;
    commands[6].regionHeight = 4.2f;
    commands[6].textureWidth = 64;
    commands[6].textureHeight = 32;
    paintDrawCommands(commands, canvas, kHud);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                                "text Score 74.5 7.25 FF102030 0",
                                "text plain 3 4 FFFFFFFF 1",
                                "sprite 'icon/ping' 1 2 10 10",
                                "sprite 'icon/ping' 1 2 10 10",
                                "sprite 'mymod:thing' 1 2 10 10",
                                "sprite '' 0 0 1 1",
                                "texture gui/bg.png 0 0 16 16 2.5 0 8 4 64 32 1",
                                "texture mymod:gui/bg.png 0 0 16 16 0 0 0 0 256 256 1",
                                "texture gui/bg.png 0 0 16 16 0 0 0 0 256 256 1",
                                "texture x.png 0 0 16 16 0 0 0 0 256 256 1",
                            }));
}

TEST(ModPainter, AMissingTextureIsLookedUpOnce) {
    RecordingCanvas canvas;
    const DrawCommand missing = command(DrawKind::Texture, 0, 0, 4, 4, "paintertest:missing_once.png");
    paintDrawCommands({missing, missing}, canvas, kHud);
    paintDrawCommands({missing}, canvas, kScreen);
    EXPECT_EQ(canvas.count("texture"), 1u);
    EXPECT_TRUE(isFailedModTexture("paintertest:missing_once.png"));
}

TEST(ModPainter, ItemsOnlyOnTheHudAndUnknownKindsSkipped) {
    const std::vector<DrawCommand> commands = {command(DrawKind::Item, 4.5f, -2.5f, 0, 0, "kitmod:ruby"),
                                               command(DrawKind(9), 0, 0, 1, 1), command(DrawKind(200), 0, 0, 1, 1)};
    RecordingCanvas hud, screen;
    paintDrawCommands(commands, hud, kHud);
    paintDrawCommands(commands, screen, kScreen);
    EXPECT_EQ(hud.calls, std::vector<std::string>{"item kitmod:ruby 5 -3"});
    EXPECT_TRUE(screen.calls.empty());
}

TEST(ModPainter, ScissorDepth) {
    const DrawCommand on = command(DrawKind::ScissorOn, 1.5f, 2, 30, 40);
    const DrawCommand off = command(DrawKind::ScissorOff, 0, 0);
    struct Case {
        const char* what;
        std::vector<DrawCommand> commands;
        size_t clears;
        size_t clearsBeforeEnd;
    };
    const Case cases[] = {
        {"two on, one off", {on, on, off}, 2, 1},
        {"three on, one off", {on, on, on, off}, 3, 1},
        {"off at depth 0", {off}, 0, 0},
        {"balanced", {on, off}, 1, 1},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        paintDrawCommands(c.commands, canvas, kScreen);
        EXPECT_EQ(canvas.count("clear"), c.clears) << c.what;
        EXPECT_FALSE(canvas.clipOn) << c.what;
        size_t before = 0;
        for (size_t i = 0; i < canvas.calls.size() && i < c.commands.size(); ++i) before += canvas.calls[i] == "clear";
        EXPECT_EQ(before, c.clearsBeforeEnd) << c.what;
    }
    RecordingCanvas canvas;
    paintDrawCommands({on}, canvas, kHud);
    EXPECT_EQ(canvas.calls.front(), "scissor 2 2 30 40");
}

TEST(ModPainter, TheFailedSetStopsAtItsCap) {
    RecordingCanvas canvas;
    std::vector<DrawCommand> commands;
    for (size_t i = failedModTextureCount(); i < kMaxFailedNames; ++i)
        commands.push_back(command(DrawKind::Texture, 0, 0, 1, 1, "paintertest:fill_" + std::to_string(i)));
    paintDrawCommands(commands, canvas, kHud);
    EXPECT_EQ(failedModTextureCount(), kMaxFailedNames);
    canvas.calls.clear();
    canvas.present = {"paintertest:loaded"};
    paintDrawCommands({command(DrawKind::Texture, 0, 0, 1, 1, "paintertest:new"),
                       command(DrawKind::Texture, 0, 0, 1, 1, "paintertest:new")},
                      canvas, kHud);
    // Past the cap: asked only for an already loaded texture, twice, and not remembered.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"texture paintertest:new 0 0 1 1 0 0 0 0 256 256 0",
                                                      "texture paintertest:new 0 0 1 1 0 0 0 0 256 256 0"}));
    EXPECT_EQ(failedModTextureCount(), kMaxFailedNames);
}

}  // namespace
}  // namespace drovik::jvm
