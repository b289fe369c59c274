// The painter over 20000 draw commands of every kind (fills, 10-row gradients, text, sprites,
// textures, items, clips) onto a canvas that only counts what it is asked to draw: the painter's
// own cost per pass, apart from the GUI renderer's (goal under 2 ms).
//   bench_mod_painter [passes, default 200]
#include "client/jvm/screens/mod_painter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace drovik::jvm;

namespace {

class CountingCanvas final : public ModCanvas {
public:
    size_t calls = 0;
    void fill(int, int, int, int, uint32_t) override { ++calls; }
    void text(const std::string&, float, float, uint32_t, bool) override { ++calls; }
    int textWidth(const std::string& text) override { return int(text.size() * 6); }
    void sprite(const std::string&, int, int, int, int) override { ++calls; }
    bool texture(const std::string&, int, int, int, int, float, float, int, int, int, int, bool) override {
        ++calls;
        return true;
    }
    void item(const std::string&, int, int) override { ++calls; }
    void setScissor(int, int, int, int) override { ++calls; }
    void clearScissor() override { ++calls; }
};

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
    return 0;
}
