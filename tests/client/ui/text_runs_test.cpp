// Cached text runs on Mesa: every scene drawn glyph by glyph and again through the runs reads back
// the same pixels, over a translucent background, with and without batch reordering, where text
// overlaps text and fills, under a scissor and at GUI scales 1 to 3; strings the runs cannot
// draw exactly (translucent bold, underlined, off whole units, a scaled pose, a sheet with grey
// texels) fall back to their glyphs. The cache's invalidation: a changed string or colour makes
// a new run, the same one is found again, a font change drops every run, a run not drawn for a
// few frames goes with its page, and a page a flush may have drawn is never written again.
#include "client/ui/text_runs.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "tests/client/ui/ui_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using uitest::DrawTarget;
using uitest::GuiHarness;

class TextRunsTest : public gltest::GlTest {};

constexpr int kGuiW = 160, kGuiH = 80;

// A background that blending shows through: translucent bands of three colours.
void background(GuiGraphics& g) {
    g.renderer.fillRect(0, 0, kGuiW, kGuiH, 0x80203040u);
    for (int i = 0; i < 8; ++i) g.renderer.fillRect(float(i * 20), 0, float(i * 20 + 9), kGuiH, 0xC0A01060u);
    g.renderer.fillRect(0, 30, kGuiW, 45, 0x6040E020u);
}

struct Scene {
    const char* name;
    int scale;
    bool reorder;
    bool runs;  // whether the runs draw any of it
    std::function<void(GuiGraphics&)> draw;
};

// The scene's pixels with the runs off and on; the quads each drew.
struct Drawn {
    std::vector<uint8_t> glyphs, runs;
    size_t glyphQuads = 0, runQuads = 0;
};

Drawn drawBoth(GuiHarness& h, const Scene& scene) {
    Drawn out;
    for (bool on : {false, true}) {
        DrawTarget target(kGuiW * scene.scale, kGuiH * scene.scale);
        gltest::GlSpy spy;
        uitest::QuadRecorder record(spy);
        h.beginFrame(kGuiW, kGuiH);
        h.g().setCachedTextRuns(on);
        {
            const bool was = h.renderer().setBatchReordering(scene.reorder);
            background(h.g());
            scene.draw(h.g());
            h.renderer().endFrame();
            h.renderer().setBatchReordering(was);
        }
        h.g().setCachedTextRuns(false);
        (on ? out.runs : out.glyphs) = target.pixels();
        (on ? out.runQuads : out.glyphQuads) = record.quads().size();
    }
    return out;
}

TEST_F(TextRunsTest, RunsDrawTheGlyphsPixelsOrFallBack) {
    const std::vector<Scene> scenes = {
        {"a string with its shadow", 2, false, true, [](GuiGraphics& g) { g.drawString("Hello, Runs!", 4, 4, 0xFFE0E0E0u, true); }},
        {"without a shadow", 2, false, true, [](GuiGraphics& g) { g.drawString("Plain text 0123", 4, 20, 0xFF55FF55u, false); }},
        {"bold, its copy over its glyphs", 2, false, true,
         [](GuiGraphics& g) { g.drawString("Bold WW", 3, 10, 0xFFFFAA00u, true, false, true); }},
        {"scale 1", 1, false, true, [](GuiGraphics& g) { g.drawString("Scale one: gjpqy", 2, 2, 0xFFFFFFFFu, true); }},
        {"scale 3", 3, false, true, [](GuiGraphics& g) { g.drawString("Scale three", 2, 2, 0xFF8080FFu, true); }},
        {"text over text over a fill, in order, without reordering", 2, false, true,
         [](GuiGraphics& g) {
             g.drawString("Underneath", 10, 30, 0xFFFF0000u, true);
             g.renderer.fillRect(14, 31, 40, 36, 0xA00000FFu);
             g.drawString("On top", 12, 32, 0xFF00FFFFu, true);
             g.drawString("Underneath", 10, 50, 0xFFFF0000u, true);  // the same run again
         }},
        {"the same with reordering", 2, true, true,
         [](GuiGraphics& g) {
             g.drawString("Underneath", 10, 30, 0xFFFF0000u, true);
             g.renderer.fillRect(14, 31, 40, 36, 0xA00000FFu);
             g.drawString("On top", 12, 32, 0xFF00FFFFu, true);
             g.renderer.fillRect(60, 30, 70, 60, 0xFF000000u);
             g.drawString("Apart", 80, 60, 0xFFFFFFFFu, true);
             g.drawString("Underneath", 10, 50, 0xFFFF0000u, true);
         }},
        {"under a scissor", 2, true, true,
         [](GuiGraphics& g) {
             g.pushScissor(10, 5, 47, 12);
             g.drawString("Clipped by the scissor", 6, 4, 0xFFFFFFFFu, true);
             g.popScissor();
         }},
        {"under a pose that moves by whole units", 2, true, true,
         [](GuiGraphics& g) {
             g.renderer.pushPose();
             g.renderer.pose.translate(7, 3);
             g.drawString("Moved", 10, 10, 0xFFFFFFFFu, true);
             g.renderer.popPose();
         }},
        {"translucent text over its shadow's layer", 2, false, true,
         [](GuiGraphics& g) {
             g.drawString("Faded text", 4, 4, 0x80FFFFFFu, true);
             g.drawString("Faded text", 5, 5, 0x91FFAA00u, true);  // over the first
             g.drawString("No shadow", 4, 20, 0x40FFFFFFu, false);
             g.drawString("Below the cutoff", 4, 40, 0x10FFFFFFu, true);
         }},
        {"translucent bold text falls back: its copy covers its glyphs", 2, false, false,
         [](GuiGraphics& g) { g.drawString("Bold", 4, 4, 0x80FFFFFFu, true, false, true); }},
        {"underlined text falls back", 2, false, false,
         [](GuiGraphics& g) { g.drawString("Underlined", 4, 4, 0xFFFFFFFFu, true, true); }},
        {"a position off whole units falls back", 2, false, false,
         [](GuiGraphics& g) { g.drawString("Half", 4.5f, 4, 0xFFFFFFFFu, true); }},
        {"a pose off whole units falls back", 2, false, false,
         [](GuiGraphics& g) {
             g.renderer.pushPose();
             g.renderer.pose.translate(0.25f, 0);
             g.drawString("Quarter", 4, 4, 0xFFFFFFFFu, true);
             g.renderer.popPose();
         }},
        {"a scaled pose falls back", 2, false, false,
         [](GuiGraphics& g) {
             g.renderer.pushPose();
             g.renderer.pose.scale(2);
             g.drawString("Big", 4, 4, 0xFFFFFFFFu, true);
             g.renderer.popPose();
         }},
    };
    for (const Scene& scene : scenes) {
        GuiHarness h(kGuiW, kGuiH, scene.scale, true);
        const Drawn drawn = drawBoth(h, scene);
        ASSERT_EQ(drawn.glyphs.size(), drawn.runs.size()) << scene.name;
        size_t differing = 0;
        for (size_t i = 0; i < drawn.glyphs.size(); i += 4)
            differing += std::memcmp(&drawn.glyphs[i], &drawn.runs[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << scene.name;
        if (scene.runs) {
            EXPECT_LT(drawn.runQuads, drawn.glyphQuads) << scene.name;
            EXPECT_GT(h.g().textRuns().runs(), 0u) << scene.name;
        } else {
            EXPECT_EQ(drawn.runQuads, drawn.glyphQuads) << scene.name;
            EXPECT_EQ(h.g().textRuns().runs(), 0u) << scene.name;
        }
    }
}

TEST_F(TextRunsTest, ASheetWithGreyTexelsFallsBack) {
    GuiHarness h(kGuiW, kGuiH, 2, true);
    FontData data = uitest::fixedFontData(true);
    data.pages[0].pixels[4 * 3 + 0] = 128;  // one grey texel
    h.font() = Font(std::move(data));
    const Drawn drawn = drawBoth(h, {"grey", 2, false, false, [](GuiGraphics& g) { g.drawString("AB", 4, 4, 0xFFFFFFFFu, true); }});
    EXPECT_EQ(drawn.glyphs, drawn.runs);
    EXPECT_EQ(drawn.runQuads, drawn.glyphQuads);
    EXPECT_EQ(h.g().textRuns().runs(), 0u);
}

TEST_F(TextRunsTest, RunsAreFoundAgainAndDroppedExactly) {
    GuiHarness h(kGuiW, kGuiH, 2, true);
    GuiGraphics& g = h.g();
    TextRunCache& cache = g.textRuns();
    g.setCachedTextRuns(true);
    const auto frame = [&](const std::function<void()>& draw) {
        h.beginFrame(kGuiW, kGuiH);
        draw();
        h.renderer().endFrame();
    };
    frame([&] { g.drawString("Line one", 2, 2, 0xFFFFFFFFu, true); });
    EXPECT_EQ(cache.made(), 1u);
    frame([&] { g.drawString("Line one", 40, 30, 0xFFFFFFFFu, true); });
    EXPECT_EQ(cache.made(), 1u) << "found again, wherever it is drawn";
    // Another text, colour, shadow or boldness is another run.
    frame([&] {
        g.drawString("Line two", 2, 2, 0xFFFFFFFFu, true);
        g.drawString("Line one", 2, 12, 0xFFFF0000u, true);
        g.drawString("Line one", 2, 22, 0xFFFFFFFFu, false);
        g.drawString("Line one", 2, 32, 0xFFFFFFFFu, true, false, true);
    });
    EXPECT_EQ(cache.made(), 5u);
    EXPECT_EQ(cache.runs(), 5u);

    // A new font drops every run: the same string is made again from the new glyphs.
    h.font() = Font(uitest::fixedFontData(true));
    DrawTarget target(kGuiW * 2, kGuiH * 2);
    frame([&] { g.drawString("Line one", 2, 2, 0xFFFFFFFFu, false); });
    EXPECT_EQ(cache.runs(), 1u);
    EXPECT_EQ(cache.made(), 6u);
    // The fixed font's glyphs are solid 5 x 8 blocks: the first one's pixels are white.
    const std::vector<uint8_t> pixels = target.pixels();
    EXPECT_EQ(DrawTarget::rgba(pixels, kGuiW * 2, 2 * 2 + 1, 2 * 2 + 1), 0xFFFFFFFFu);
    EXPECT_EQ(DrawTarget::rgba(pixels, kGuiW * 2, 2 * 7 + 1, 2 * 2 + 1), 0x00000000u) << "the gap after it";

    // Not drawn for kKeepFrames frames, a run and then its page go; one drawn each frame stays.
    for (uint64_t i = 0; i <= TextRunCache::kKeepFrames; ++i) frame([&] { g.drawString("Kept", 2, 40, 0xFFFFFFFFu, true); });
    EXPECT_EQ(cache.runs(), 1u);
    EXPECT_EQ(cache.pages(), 1u);
    for (uint64_t i = 0; i <= TextRunCache::kKeepFrames + 1; ++i) frame([] {});
    EXPECT_EQ(cache.runs(), 0u);
    EXPECT_EQ(cache.pages(), 0u);
}

TEST_F(TextRunsTest, APageAFlushMayHaveDrawnIsNotWrittenAgain) {
    GuiHarness h(kGuiW, kGuiH, 2, true);
    GuiGraphics& g = h.g();
    g.setCachedTextRuns(true);
    TextRunCache& cache = g.textRuns();
    h.beginFrame(kGuiW, kGuiH);
    const TextRunCache::Run* first = cache.run(g.font, g.renderer, "First", 0xFFFFFFFFu, true, false);
    const TextRunCache::Run* second = cache.run(g.font, g.renderer, "Second", 0xFFFFFFFFu, true, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->page, second->page) << "nothing drawn in between: one page";
    g.drawString("First", 2, 2, 0xFFFFFFFFu, true);
    h.renderer().flush();
    const TextRunCache::Run* third = cache.run(g.font, g.renderer, "Third", 0xFFFFFFFFu, true, false);
    ASSERT_TRUE(third);
    EXPECT_NE(third->page, first->page) << "the flush may have drawn the first page";
    EXPECT_EQ(cache.pages(), 2u);
    // A flush that drew nothing seals nothing.
    h.renderer().flush();
    const TextRunCache::Run* fourth = cache.run(g.font, g.renderer, "Fourth", 0xFFFFFFFFu, true, false);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->page, third->page);
    h.renderer().endFrame();
}

}  // namespace
}  // namespace drovik
