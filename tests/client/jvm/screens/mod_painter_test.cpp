// The painter of the mods' draw commands over a recording canvas: fills and gradient rows (600 on
// the HUD, 800 in a mod screen), truncated channels, text centred on x0, the sprite and texture
// naming rules, a missing texture looked up once, items only where the rules allow them, the
// scissor depth with its closing clears, unknown kinds, and the failed set's cap.
#include "client/jvm/screens/mod_painter.h"
#include "tests/client/jvm/screens/text_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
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
    void text(std::string_view text, float x, float y, uint32_t argb, bool shadow) override {
        char line[128];
        std::snprintf(line, sizeof line, "text %.*s %g %g %08X %d", int(std::min<size_t>(text.size(), 64)), text.data(), double(x),
                      double(y), unsigned(argb), int(shadow));
        calls.push_back(line);
        textBytes += text.size();
    }
    int textWidth(const std::string&) override { return width; }
    // Every code point 6 wide, a '|' 0 wide; a screen when `screen` is set.
    int advance(char32_t codePoint) override { return codePoint == '|' ? 0 : 6; }
    bool screenSize(int& w, int& h) override {
        if (!screen) return false;
        w = screenWidth;
        h = screenHeight;
        return true;
    }
    bool screen = false;
    int screenWidth = 320, screenHeight = 240;
    size_t textBytes = 0;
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

// Text is laid out only where it can show on a 320 x 240 screen (glyphs 6 wide, '|' 0 wide),
// inside the open clip, with 16 pixels to spare on each side: a 1 MiB line costs its visible part.
TEST(ModPainter, TextIsCutToWhatShows) {
    const std::string mib(1 << 20, 'a');
    const DrawCommand on = command(DrawKind::ScissorOn, 100, 100, 150, 120);
    const DrawCommand off = command(DrawKind::ScissorOff, 0, 0);
    struct Case {
        const char* what;
        std::vector<DrawCommand> commands;
        bool screen;
        size_t calls;
        size_t bytes;    // drawn in all
        float firstX;    // of the first text drawn
    };
    const Case cases[] = {
        {"short, on screen", {command(DrawKind::Text, 10, 10, 0, 0, "abc")}, true, 1, 3, 10},
        {"1 MiB from x 10: to the right edge and one glyph past its reach", {command(DrawKind::Text, 10, 10, 0, 0, mib)}, true, 1, 55, 10},
        {"1 MiB without a screen: all of it", {command(DrawKind::Text, 10, 10, 0, 0, mib)}, false, 1, mib.size(), 10},
        {"below the screen", {command(DrawKind::Text, 10, 257, 0, 0, mib)}, true, 0, 0, 0},
        {"above the screen", {command(DrawKind::Text, 10, -26, 0, 0, mib)}, true, 0, 0, 0},
        {"just above, its glyphs may reach in", {command(DrawKind::Text, 10, -24, 0, 0, "abc")}, true, 1, 3, 10},
        {"right of the screen", {command(DrawKind::Text, 336, 10, 0, 0, mib)}, true, 0, 0, 0},
        {"from far left: from the first glyph that reaches in", {command(DrawKind::Text, -600, 10, 0, 0, mib)}, true, 1, 59, -18},
        {"left of the screen entirely", {command(DrawKind::Text, -600, 10, 0, 0, std::string(97, 'a'))}, true, 0, 0, 0},
        {"glyphs that do not advance: two a pixel of the width", {command(DrawKind::Text, 10, 10, 0, 0, std::string(1 << 20, '|'))},
         true, 1, 704, 10},
        {"inside a clip", {on, command(DrawKind::Text, 0, 105, 0, 0, mib)}, true, 1, 14, 84},
        {"outside a clip", {on, command(DrawKind::Text, 0, 10, 0, 0, mib)}, true, 0, 0, 0},
        {"after the clip closed", {on, off, command(DrawKind::Text, 0, 10, 0, 0, mib)}, true, 1, 56, 0},
        {"a clip without a screen", {on, command(DrawKind::Text, 0, 105, 0, 0, mib)}, false, 1, 14, 84},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        canvas.screen = c.screen;
        paintDrawCommands(c.commands, canvas, kHud);
        EXPECT_EQ(canvas.count("text"), c.calls) << c.what;
        EXPECT_EQ(canvas.textBytes, c.bytes) << c.what;
        for (const std::string& call : canvas.calls)
            if (call.rfind("text", 0) == 0) {
                char x[32];
                std::snprintf(x, sizeof x, " %g ", double(c.firstX));
                EXPECT_NE(call.find(x), std::string::npos) << c.what << ": " << call;
                break;
            }
    }
}

// Glyphs of five widths and a multi-byte 'é' 9 wide; the width of a text is the sum of its code
// points' advances, as the GUI's font gives it, and the bytes measured are counted.
class MeasuringCanvas final : public testing::TextCanvas {
public:
    struct Drawn {
        const char* data;
        size_t size;
        float x, y;
    };
    std::vector<Drawn> texts;
    size_t measuredBytes = 0;

    void text(std::string_view text, float x, float y, uint32_t, bool) override { texts.push_back({text.data(), text.size(), x, y}); }
    int textWidth(const std::string& text) override {
        measuredBytes += text.size();
        int width = 0;
        for (unsigned char b : text)
            if (b < 0x80 || b >= 0xC0) width += b < 0x80 ? advance(b) : 9;
        return width;
    }
    int advance(char32_t c) override { return c >= 128 ? 9 : 4 + int(c % 5) + extra; }
    int extra = 0;  // more for each ASCII glyph: another font
    bool screenSize(int& w, int& h) override {
        w = 320;
        h = 240;
        return true;
    }

    // Each text drawn as its command's index, the offset and size of its part, and its place.
    std::vector<std::string> lines(const std::vector<DrawCommand>& commands) const {
        std::vector<std::string> out;
        for (const Drawn& d : texts)
            for (size_t k = 0; k < commands.size(); ++k) {
                const std::string& t = commands[k].text;
                if (d.data < t.data() || d.data > t.data() + t.size()) continue;
                char line[128];
                std::snprintf(line, sizeof line, "%zu: %zu bytes from %zu at %.9g %g", k, d.size, size_t(d.data - t.data()),
                              double(d.x), double(d.y));
                out.push_back(line);
                break;
            }
        return out;
    }
};

// A long centred line costs what its visible part does: the painter measures it from the advances
// in one read (the canvas measures nothing of it), and what shows is what the same line drawn
// from x0 less half its width shows, its position summed exactly.
TEST(ModPainter, ALongCentredLineIsNotMeasuredWhole) {
    std::string mixed;
    for (size_t i = 0; mixed.size() < (size_t{1} << 20); ++i) mixed += i % 97 == 0 ? "\xC3\xA9" : std::string(1, char('a' + i % 26));
    const std::string shortText = "Score: 120";
    struct Case {
        const char* what;
        const std::string* text;
        float x0, y0;
        bool clip;
        int times;
    };
    const Case cases[] = {
        {"1 MiB centred mid-screen", &mixed, 160.25f, 20, false, 1},
        {"1 MiB centred near the left edge", &mixed, 3.5f, 40, false, 1},
        {"1 MiB centred inside a clip", &mixed, 160, 105, true, 1},
        {"1 MiB centred 16 times a frame", &mixed, 160, 20, false, 16},
        {"a short centred text", &shortText, 160, 20, false, 1},
    };
    for (const Case& c : cases) {
        MeasuringCanvas canvas;
        const int width = canvas.textWidth(*c.text);
        std::vector<DrawCommand> centred, fromLeft;
        for (auto* commands : {&centred, &fromLeft})
            if (c.clip) commands->push_back(command(DrawKind::ScissorOn, 100, 100, 150, 120));
        for (int i = 0; i < c.times; ++i) {
            DrawCommand line = command(DrawKind::Text, c.x0, c.y0, 0, 0, *c.text);
            line.centered = 1;
            centred.push_back(line);
            line.centered = 0;
            line.x0 = c.x0 - float(width) / 2.0f;
            fromLeft.push_back(std::move(line));
        }
        paintDrawCommands(fromLeft, canvas, kHud);
        const std::vector<std::string> expected = canvas.lines(fromLeft);
        canvas.texts.clear();
        canvas.measuredBytes = 0;
        paintDrawCommands(centred, canvas, kHud);
        const bool longLine = c.text->size() > 4096;
        EXPECT_EQ(canvas.measuredBytes, longLine ? 0u : c.text->size() * size_t(c.times)) << c.what;
        EXPECT_EQ(canvas.lines(centred), expected) << c.what;
        EXPECT_EQ(expected.size(), size_t(c.times)) << c.what;
    }
}

// A long centred line drawn from a String carries the String's measures: each frame's command
// (its text a fresh copy elsewhere) finds them, so only the first paint in a font reads the line,
// and the lines land where glyph-by-glyph puts them. Two Strings of one length but other glyphs
// keep their own widths, a canvas of another font (another stamp) its own, a canvas naming no
// font keeps none, and measures made for a text of another size are not used.
TEST(ModPainter, ALongLinesMeasuresAreKeptWithItsString) {
    std::string narrow, wide;
    for (size_t i = 0; narrow.size() < (size_t{1} << 20); ++i) narrow += i % 97 == 0 ? "\xC3\xA9" : std::string(1, char('a' + i % 26));
    for (size_t i = 0; wide.size() < narrow.size(); ++i) wide += char('c' + i % 2 * 5);  // 'c' and 'h': the widest
    wide.resize(narrow.size());
    ASSERT_EQ(narrow.size(), wide.size());
    auto narrowMeasures = std::make_shared<TextMeasures>(), wideMeasures = std::make_shared<TextMeasures>();
    narrowMeasures->bytes = wideMeasures->bytes = narrow.size();
    auto misfit = std::make_shared<TextMeasures>();
    misfit->bytes = 12;
    // A frame as the host makes it: a command per line, the measures shared with the String.
    auto frame = [&](std::vector<DrawCommand>& centred, std::vector<DrawCommand>& fromLeft, MeasuringCanvas& canvas) {
        centred.clear();
        fromLeft.clear();
        const std::pair<const std::string*, std::shared_ptr<TextMeasures>> lines[] = {
            {&narrow, narrowMeasures}, {&wide, wideMeasures}, {&narrow, narrowMeasures}, {&wide, misfit}};
        float y = 10;
        for (const auto& [text, measures] : lines) {
            DrawCommand line = command(DrawKind::Text, 160.5f, y += 20, 0, 0, *text);
            line.centered = 1;
            line.measures = measures;
            centred.push_back(line);
            line.centered = 0;
            line.measures = nullptr;
            line.x0 = 160.5f - float(canvas.textWidth(*text)) / 2.0f;
            fromLeft.push_back(std::move(line));
        }
    };
    MeasuringCanvas font1, font2, unnamed;
    font1.stamp = 11;
    font2.stamp = 12;
    font2.extra = 3;
    struct Paint {
        const char* what;
        MeasuringCanvas* canvas;
        size_t bytesRead;  // of the long lines, measured or compared
    };
    const size_t mib = narrow.size();
    const Paint paints[] = {
        {"the first paint in a font", &font1, 3 * mib},  // both Strings, and the misfit measured
        {"the next frame", &font1, mib},                 // only the misfit
        {"another font", &font2, 3 * mib},
        {"the first font again", &font1, mib},
        {"a canvas naming no font", &unnamed, 4 * mib},  // each measured (the last one's compared first)
    };
    for (const Paint& p : paints) {
        std::vector<DrawCommand> centred, fromLeft;
        frame(centred, fromLeft, *p.canvas);
        p.canvas->texts.clear();
        paintDrawCommands(fromLeft, *p.canvas, kHud);
        const std::vector<std::string> expected = p.canvas->lines(fromLeft);
        p.canvas->texts.clear();
        p.canvas->measuredBytes = 0;
        const size_t before = longTextBytesMeasured();
        paintDrawCommands(centred, *p.canvas, kHud);
        EXPECT_EQ(longTextBytesMeasured() - before, p.bytesRead) << p.what;
        EXPECT_EQ(p.canvas->measuredBytes, 0u) << p.what;
        EXPECT_EQ(p.canvas->lines(centred), expected) << p.what;
        EXPECT_EQ(expected.size(), 4u) << p.what;
    }
    // Each String's measures: one per font, a mark each 4 KiB.
    ASSERT_EQ(narrowMeasures->fonts.size(), 2u);
    EXPECT_NE(narrowMeasures->fonts[0].width, wideMeasures->fonts[0].width);
    EXPECT_NE(narrowMeasures->fonts[0].width, narrowMeasures->fonts[1].width);
    EXPECT_LE(narrowMeasures->fonts[0].marks.size(), mib / 4096);
    EXPECT_TRUE(misfit->fonts.empty());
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
