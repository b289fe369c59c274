// The painter over 20000 draw commands of every kind (fills, 10-row gradients, text, sprites,
// textures, items, clips) onto a canvas that only counts what it is asked to draw: the painter's
// own cost per pass, apart from the GUI renderer's (goal under 2 ms); then a HUD of 16 texts of
// 1 MiB each (no shadow) onto a canvas that lays out a quad per glyph as the GUI renderer does: the time a
// pass and the quads' peak memory with the text cut to a 427 x 240 screen, and without a screen
// to cut to (every glyph laid out, as the painter did before it cut text), with their ratio.
//   bench_mod_painter [passes, default 200]
#include "client/jvm/screens/mod_painter.h"
#include "tests/client/jvm/screens/text_canvas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace drovik::jvm;

namespace {

class CountingCanvas final : public ModCanvas {
public:
    size_t calls = 0;
    void fill(int, int, int, int, uint32_t) override { ++calls; }
    void text(std::string_view, float, float, uint32_t, bool) override { ++calls; }
    int textWidth(const std::string& text) override { return int(text.size() * 6); }
    int advance(char32_t) override { return 6; }
    void sprite(const std::string&, int, int, int, int) override { ++calls; }
    bool texture(const std::string&, int, int, int, int, float, float, int, int, int, int, bool) override {
        ++calls;
        return true;
    }
    void item(const std::string&, int, int) override { ++calls; }
    void setScissor(int, int, int, int) override { ++calls; }
    void clearScissor() override { ++calls; }
};

// A quad per glyph (and its shadow's), 6 wide, kept in a list as the GUI renderer keeps its
// vertices until the frame's end; `screen` says whether it has a screen to cut to.
class LayoutCanvas final : public testing::TextCanvas {
public:
    struct Quad {
        float x0, y0, x1, y1, u0, v0, u1, v1;
        uint32_t argb;
    };
    std::vector<Quad> quads;
    size_t peakBytes = 0;
    void text(std::string_view text, float x, float y, uint32_t argb, bool shadow) override {
        for (int pass = shadow ? 0 : 1; pass < 2; ++pass)
            for (size_t i = 0; i < text.size(); ++i) {
                float left = x + float(i) * 6 + float(1 - pass);
                quads.push_back({left, y, left + 5, y + 8, 0, 0, 1, 1, argb});
            }
        peakBytes = std::max(peakBytes, quads.capacity() * sizeof(Quad));
    }
};

// The microseconds a pass of the 16 texts, and the quads' peak bytes, with or without a screen.
std::pair<double, size_t> paintBigTexts(std::vector<DrawCommand> const& texts, bool screen, int passes) {
    LayoutCanvas canvas;
    canvas.screen = screen;
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p) {
        canvas.quads.clear();
        paintDrawCommands(texts, canvas, PaintRules{600, true});
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / passes;
    return {us, canvas.peakBytes};
}

}  // namespace

int main(int argc, char** argv) {
    int passes = argc > 1 ? std::atoi(argv[1]) : 200;
    std::vector<DrawCommand> commands;
    for (int i = 0; commands.size() < 20000; ++i) {
        DrawCommand c;
        c.x0 = float(i % 400) + 0.5f;
        c.y0 = float(i % 200);
        c.x1 = c.x0 + 10;
        c.y1 = c.y0 + 10;
        c.color = 0xFF000000u | uint32_t(i);
        c.color2 = 0xFFFFFFFFu;
        switch (i % 8) {
            case 0: c.kind = DrawKind::Fill; break;
            case 1: c.kind = DrawKind::Gradient; break;
            case 2: c.kind = DrawKind::Text; c.text = "score " + std::to_string(i); c.centered = 1; break;
            case 3: c.kind = DrawKind::Texture; c.text = "sprite:zuriredev:hud/heart"; break;
            case 4: c.kind = DrawKind::Texture; c.text = "benchmod:textures/gui/panel.png"; break;
            case 5: c.kind = DrawKind::Item; c.text = "zuriredev:apple"; break;
            case 6: c.kind = DrawKind::ScissorOn; break;
            default: c.kind = DrawKind::ScissorOff; break;
        }
        commands.push_back(std::move(c));
    }
    CountingCanvas canvas;
    auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p) paintDrawCommands(commands, canvas, PaintRules{600, true});
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / passes;
    std::printf("%zu commands: %.1f us a pass (goal under 2 ms), %zu canvas calls a pass\n", commands.size(), us,
                canvas.calls / size_t(passes));

    // The HUD mod inside the draw limits: 16 texts of 1 MiB a frame, one a line down the screen.
    std::vector<DrawCommand> texts;
    for (int i = 0; i < 16; ++i) {
        DrawCommand c;
        c.kind = DrawKind::Text;
        c.x0 = 4;
        c.y0 = float(4 + 12 * i);
        c.shadow = 0;
        c.text.assign(size_t{1} << 20, char('a' + i));
        texts.push_back(std::move(c));
    }
    auto [cutUs, cutBytes] = paintBigTexts(texts, true, passes);
    int wholePasses = std::max(passes / 50, 2);
    auto [wholeUs, wholeBytes] = paintBigTexts(texts, false, wholePasses);
    std::printf("16 texts of 1 MiB: cut to the screen %.1f us a pass (goal under 2 ms), quads' peak %.1f KiB; every glyph "
                "laid out %.1f us a pass, quads' peak %.1f MiB; %.0f times the time, %.0f times the memory\n",
                cutUs, double(cutBytes) / 1024, wholeUs, double(wholeBytes) / (1 << 20), wholeUs / cutUs,
                double(wholeBytes) / double(std::max<size_t>(cutBytes, 1)));

    // The same 16 texts centred on the screen's middle, each measured by the painter from the
    // advances (once, the text being the same), beside measuring each one whole through the
    // canvas first, as the painter did before; then 16 different texts.
    for (auto& c : texts) {
        c.x0 = 213;
        c.centered = 1;
        c.text.assign(size_t{1} << 20, 'a');
    }
    auto [centredUs, centredBytes] = paintBigTexts(texts, true, passes);
    LayoutCanvas measuring;
    int widthSum = 0;
    auto measured = std::chrono::steady_clock::now();
    for (int p = 0; p < wholePasses; ++p)
        for (auto const& c : texts) widthSum += measuring.textWidth(c.text);
    double measuredUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - measured).count() / wholePasses;
    for (size_t i = 0; i < texts.size(); ++i) texts[i].text.assign(size_t{1} << 20, char('a' + i));
    auto [differentUs, differentBytes] = paintBigTexts(texts, true, std::max(passes / 10, 2));
    std::printf("16 centred texts of 1 MiB: %.1f us a pass (goal under 2 ms), quads' peak %.1f KiB; measured whole by the "
                "canvas first, as before, %.1f us more a pass (%.0f times); 16 different ones %.1f us a pass, quads' peak %.1f KiB%s\n",
                centredUs, double(centredBytes) / 1024, measuredUs, (centredUs + measuredUs) / centredUs, differentUs,
                double(differentBytes) / 1024, widthSum == 0 ? " " : "");
    return 0;
}
