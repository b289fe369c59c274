// GUI drawing costs on the machine's GL (Mesa under Xvfb here):
// - a frame of 20 shadowed text lines in the demo font and 40 sprites from four textures, drawn
//   as a screen of buttons would be: the draw calls it takes, and its CPU milliseconds (the
//   calling thread's CPU time, and the wall time up until the GPU is done);
// - a frame of a screen's scrolling list of 20 rows, each a button and a slider, under the mouse
//   with a tooltip, drawn through the drawing context with the demo tree's sprites and font: its
//   draw calls and CPU milliseconds;
// - the first use of 200 unihex glyphs from an archive of 4000: indexing the archive, then
//   rasterising and packing each glyph;
// - a long button label: truncateWithEllipsis of 1,000, 16,000 and 200,000 code points into a
//   button's width, and a frame that draws a button with the 200,000-character label (the label
//   is shortened once for its width and font, then taken from the drawing context's cache).
//
// - a chat message of 2,000 characters without a space (a word wider than the chat) and one of
//   2,000 characters in words, wrapped into the chat's 320 pixels by wrapStyledText, against the
//   former way of breaking a long word, which measured every start of a line again with each
//   code point added (kept here for the ratio).
//
//   bench_gui [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/app/core/text.h"
#include "client/resources/resource_manager.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/gui_sprites.h"
#include "client/ui/scroll_list.h"
#include "client/ui/text_layout.h"
#include "client/ui/value_widgets.h"
#include "client/render/gl/texture_manager.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_fonts.h"
#include "tools/demo/demo_font.h"
#include "tools/demo/demo_widgets.h"

namespace {

using namespace drovik;

void drawGlyphs(GuiRenderer& renderer, const Font& font, std::string_view text, float x, float y, uint32_t argb) {
    for (char32_t c : decodeUtf8(text)) {
        const Glyph& g = font.glyph(c);
        if (g.texture)
            renderer.addQuad(*g.texture, x + g.left, y + g.top, x + g.right, y + g.bottom, g.uMin, g.vMin, g.uMax, g.vMax, argb);
        x += static_cast<float>(g.advance);
    }
}

// One screen: 20 rows, each two button faces (sprites) and a shadowed label between them.
void drawFrame(GuiRenderer& renderer, const Font& font, std::vector<const GuiSprite*> const& sprites) {
    renderer.beginFrame(1280, 720, 2);
    for (int row = 0; row < 20; ++row) {
        const float y = 10.0f + static_cast<float>(row) * 17.0f;
        for (int i = 0; i < 2; ++i) {
            const GuiSprite& sprite = *sprites[static_cast<size_t>((row * 2 + i) % 4)];
            renderer.addQuad(sprite.texture, 20.0f + static_cast<float>(i) * 220.0f, y, 220.0f + static_cast<float>(i) * 220.0f,
                             y + 16, 0, 0, 1, 1, 0xFFFFFFFF);
        }
        const std::string label = "Line " + std::to_string(row) + ": The quick brown fox jumps";
        renderer.setCutoff(true);
        drawGlyphs(renderer, font, label, 31, y + 5, shadowColor(0xFFE0E0E0));
        drawGlyphs(renderer, font, label, 30, y + 4, 0xFFE0E0E0);
        renderer.setCutoff(false);
    }
    renderer.endFrame();
}

// A list screen's frame: the list of 20 rows of a button and a slider, the mouse over the button of
// the second row, its tooltip drawn last.
void drawListFrame(GuiRenderer& renderer, GuiGraphics& g, ScrollList& list) {
    renderer.beginFrame(1280, 720, 2);
    g.beginFrame(640, 360, 1280, 720);
    list.renderWidget(g, 200, 80);
    g.renderTooltip();
    renderer.endFrame();
}

// Prints the draw calls of one frame, then its mean CPU time on this thread and its time until
// the GPU is done over `frames` frames.
void measureFrames(const char* what, int frames, const std::function<void()>& drawOne) {
    size_t draws = 0;
    {
        gltest::GlSpy spy;
        spy.wrap<glDrawElements>();
        drawOne();
        draws = spy.count("glDrawElements");
    }
    gltest::finishGpu();
    double cpu = 0, wall = 0;
    for (int f = 0; f < frames; ++f) {
        const double cpu0 = kit::threadCpuMs();
        wall += kit::millis([&] {
            drawOne();
            gltest::finishGpu();
        });
        cpu += kit::threadCpuMs() - cpu0;
    }
    std::printf("%s: %zu draw calls; %.3f ms CPU, %.3f ms until the GPU is done (mean of %d)\n", what, draws, cpu / frames,
                wall / frames, frames);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::optional<gltest::GlContext> context;
    try {
        context.emplace(64, 64);
    } catch (const std::exception& error) {
        std::printf("bench_gui: no GL context (%s)\n", error.what());
        return 1;
    }
    std::printf("GL renderer: %s\n", context->renderer().c_str());

    const auto folder = kit::freshFolder("bench-gui");
    for (const auto& [path, bytes] : demo::demoFontFiles()) kit::writeTextFile(folder / path, bytes);
    for (const auto& [path, bytes] : demo::demoWidgetFiles()) kit::writeTextFile(folder / path, bytes);
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> pixels(200 * 20 * 4, static_cast<uint8_t>(60 + i * 40));
        const std::vector<uint8_t> png = kit::pngBytes(200, 20, pixels);
        kit::writeTextFile(folder / "zuriredev/textures/gui/sprites/bench" / (std::to_string(i) + ".png"),
                           std::string(png.begin(), png.end()));
    }
    // 4000 glyphs of 16 x 16 for the unihex part.
    std::string hex;
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint32_t> rows(16);
        for (int r = 0; r < 16; ++r) rows[static_cast<size_t>(r)] = (0x9E3779B9u * static_cast<uint32_t>(i * 16 + r + 1)) >> 16;
        hex += kit::unihexLine(0x4E00 + static_cast<char32_t>(i), rows, 2) + "\n";
    }
    kit::FontFixture(folder).unihexArchive("bench:font/cjk.zip", {{"cjk.hex", hex}}, true);
    kit::FontFixture(folder).definition("bench", kit::fontDefinition({kit::unihexProvider("bench:font/cjk.zip")}));
    ResourceManager resources(folder, {});

    {
        Font font(resources, "default");
        SpriteManager spriteManager(resources);
        std::vector<const GuiSprite*> sprites;
        for (int i = 0; i < 4; ++i) sprites.push_back(&spriteManager.get("bench/" + std::to_string(i)));
        GuiRenderer renderer;
        RenderTarget target;
        target.resize(1280, 720);
        target.bind();

        measureFrames("frame of 20 text lines and 40 sprites", frames, [&] { drawFrame(renderer, font, sprites); });
    }

    {
        Font font(resources, "default");
        SpriteManager spriteManager(resources);
        TextureManager textures(resources);
        GuiRenderer renderer;
        GuiGraphics g(renderer, spriteManager, textures, font);
        RenderTarget target;
        target.resize(1280, 720);
        target.bind();
        ScrollList list(20, 32, 600, 300, 25, 310, 0, true, true);
        for (int row = 0; row < 20; ++row) {
            ListRow& r = list.addRow(640);
            auto& button = r.add(std::make_unique<Button>("Option " + std::to_string(row), 0, 0, 150, 20));
            button.tooltip = "What option " + std::to_string(row) + " does, in a sentence long enough to wrap once.";
            r.add(std::make_unique<SliderWidget>(0, 0, 150, 20, row / 20.0, [](double v) {
                return "Volume: " + std::to_string(static_cast<int>(v * 100)) + "%";
            }));
        }
        measureFrames("frame of a 20-row list of buttons and sliders with a tooltip", frames,
                      [&] { drawListFrame(renderer, g, list); });
    }

    {
        Font font(resources, "default");
        // The former break of a word too wide for a line: each candidate measured from the
        // line's start (the same lines, as a count of them).
        const auto formerBreak = [&font](std::string_view word, int maxWidth) {
            size_t lines = 1, chunkStart = 0;
            for (size_t i = 0; i < word.size(); ++i) {
                if (font.width(word.substr(chunkStart, i + 1 - chunkStart)) > maxWidth && i > chunkStart) {
                    ++lines;
                    chunkStart = i;
                }
            }
            return lines;
        };
        std::string solid, words;
        for (int i = 0; solid.size() < 2000; ++i) solid += "burst" + std::to_string(i % 10) + "-";
        solid.resize(2000);
        for (int i = 0; words.size() < 2000; ++i) words += "chat" + std::to_string(i % 100) + " ";
        words.resize(2000);
        const int runs = 200;
        size_t lines = 0, formerLines = 0;
        for (const auto& [what, text] : {std::pair{"without a space", &solid}, std::pair{"in words", &words}}) {
            TextSpan span;
            span.text = *text;
            const double ms = kit::millis([&] {
                for (int i = 0; i < runs; ++i) lines = wrapStyledText(font, {span}, 320, 100).size();
            });
            std::printf("wrapStyledText of a 2,000-character chat message %s into 320 pixels: %.1f us a call (%zu lines)\n",
                        what, ms * 1000.0 / runs, lines);
            if (text == &solid) {
                const double former = kit::millis([&] {
                    for (int i = 0; i < runs; ++i) formerLines = formerBreak(solid, 320);
                });
                std::printf("  the former break of that word alone: %.1f us a call (%zu lines), %.1f times as long\n",
                            former * 1000.0 / runs, formerLines, former / ms);
            }
        }
    }

    {
        Font font(resources, "default");
        for (size_t length : {size_t(1000), size_t(16000), size_t(200000)}) {
            std::string label;
            while (label.size() < length) label += "Singleplayer ";
            label.resize(length);
            std::string shortened;
            const int runs = length > 20000 ? 20 : 50;
            const double ms = kit::millis([&] {
                for (int i = 0; i < runs; ++i) shortened = truncateWithEllipsis(font, label, 196);
            });
            std::printf("truncateWithEllipsis of %zu code points into 196 pixels: %.3f ms a call (%zu bytes kept)\n", length,
                        ms / runs, shortened.size());
        }
        SpriteManager spriteManager(resources);
        TextureManager textures(resources);
        GuiRenderer renderer;
        GuiGraphics g(renderer, spriteManager, textures, font);
        RenderTarget target;
        target.resize(1280, 720);
        target.bind();
        std::string label;
        while (label.size() < 200000) label += "Singleplayer ";
        label.resize(200000);
        Button button(label, 100, 100, 200, 20);
        measureFrames("frame of a button with a 200,000-character label", frames, [&] {
            renderer.beginFrame(1280, 720, 2);
            g.beginFrame(640, 360, 1280, 720);
            button.renderWidget(g, 0, 0);
            renderer.endFrame();
        });
    }

    {
        // The indexing alone (no GL): reading the archive's ".hex" text into the index.
        FontData data = Font::loadData(resources, "bench");
        UnihexGlyphs::Source source;
        source.archive = data.unihexSources.at(0).archive;
        const double indexing = kit::millis([&] { UnihexGlyphs::indexSource(source); });
        std::printf("indexing the unihex archive of %zu glyphs (%zu bytes packed): %.2f ms\n", source.index.size(),
                    source.archive->size(), indexing);
    }
    {
        Font font(resources, "bench");
        double first = kit::millis([&] { font.glyph(0x4E00); });
        double rest = kit::millis([&] {
            for (char32_t c = 0x4E01; c < 0x4E00 + 200; ++c) font.glyph(c);
        });
        double again = kit::millis([&] {
            for (char32_t c = 0x4E00; c < 0x4E00 + 200; ++c) font.glyph(c);
        });
        std::printf("first use of 200 unihex glyphs (archive of 4000): %.2f ms for the first (indexing the archive, the first page), "
                    "%.3f ms for the next 199 (%.1f us each), %.3f ms for all 200 once cached\n",
                    first, rest, rest * 1000.0 / 199, again);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}
