// The video settings: the model (presets, pending changes, commit and revert), the option table
// (conversions, texts, enabled rows), the screen over a recording canvas (layout, search, rows,
// clicks, drags, the footer, the drawing helpers and the details panel), the Developer page over
// a ring of scripted frames and the Highest FPS Test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/screens/video_settings_model.h"
#include "client/screens/video_settings_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "tests/client/screens/options_test_support.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using optionstest::labelOf;

using Option = VideoSettingsModel::Option;

// Records what the screen draws: rectangles and texts, with the fixed font's widths.
class RecordingCanvas : public VideoCanvas {
public:
    struct Fill {
        int x0, y0, x1, y1;
        uint32_t argb;
    };
    struct Text {
        std::string text;
        float x, y;
        uint32_t argb;
        bool bold;
    };
    std::vector<Fill> fills;
    std::vector<Text> texts;
    int scissors = 0;
    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override { fills.push_back({x0, y0, x1, y1, argb}); }
    void text(const std::string& t, float x, float y, uint32_t argb, bool, bool bold) override {
        texts.push_back({t, x, y, argb, bold});
    }
    int width(const std::string& t, bool bold) override { return font.width(t, bold); }
    void setScissor(int, int, int, int) override { ++scissors; }
    void clearScissor() override {}
    void pushScissor(int, int, int, int) override {}
    void popScissor() override {}
    const Text* find(const std::string& t) const {
        for (const Text& x : texts)
            if (x.text == t) return &x;
        return nullptr;
    }
    Font font{uitest::fixedFontData(false)};
};

class VideoSettings : public optionstest::ScreenFixture {
protected:
    FrameSamples ring;
    bool world = false;

    void SetUp() override {
        GameOptions scratch;
        stopFpsTest(scratch);
        ui.texts = {{"options.off", "OFF"},
                    {"options.on", "ON"},
                    {"options.framerate", "%s fps"},
                    {"options.framerateLimit.max", "Unlimited"},
                    {"options.guiScale.auto", "Auto"},
                    {"options.gamma.default", "Default"},
                    {"options.chunks", "%s chunks"},
                    {"options.graphics.fast", "Quick"},
                    {"options.graphics.fabulous", "options.graphics.fabulous"},
                    {"options.graphics.fancy", "ornate"},
                    {"gui.done", "Done"}};
        services.options = &options;
        services.font = &font;
    }
    void TearDown() override {
        GameOptions scratch;
        stopFpsTest(scratch);
    }
    std::unique_ptr<VideoSettingsScreen> make(int w = 427, int h = 240) {
        auto screen = std::make_unique<VideoSettingsScreen>(navigator, services);
        screen->figures = [this](DeveloperFigures& f) {
            if (!world) return false;
            f.samples = &ring;
            f.cpuMs = 4.25;
            f.gpuMs = 2.5;
            f.processBytes = 3 * 1048576 + 104858;  // 3.1 MB
            return true;
        };
        screen->resize(w, h);
        return screen;
    }
    static Option* find(VideoSettingsModel& m, const std::string& label) {
        for (auto& p : m.pages)
            for (auto& g : p.groups)
                for (auto& o : g)
                    if (o->label == label) return o.get();
        return nullptr;
    }
    RecordingCanvas frame(VideoSettingsScreen& s, int mx = -1, int my = -1, double timeMs = 0, float ticks = 1) {
        RecordingCanvas c;
        s.renderTo(c, mx, my, FrameTime{timeMs, ticks});
        return c;
    }
};

TEST_F(VideoSettings, PresetsAndTheWorkingCopy) {
    GameOptions fast, fancy, fabulous;
    applyPreset(fast, 0);
    applyPreset(fancy, 1);
    applyPreset(fabulous, 2);
    struct Row {
        const char* field;
        double fast, fancy, fabulous;
        double (*read)(const GameOptions&);
    };
    const Row rows[] = {
        {"biomeBlendRadius", 1, 2, 2, [](const GameOptions& o) { return double(o.biomeBlendRadius); }},
        {"renderDistance", 8, 16, 32, [](const GameOptions& o) { return double(o.renderDistance); }},
        {"simulationDistance", 6, 12, 12, [](const GameOptions& o) { return double(o.simulationDistance); }},
        {"ao", 0, 1, 1, [](const GameOptions& o) { return double(o.ao); }},
        {"renderClouds", 1, 2, 2, [](const GameOptions& o) { return double(o.renderClouds); }},
        {"particles", 1, 0, 0, [](const GameOptions& o) { return double(o.particles); }},
        {"mipmapLevels", 2, 4, 4, [](const GameOptions& o) { return double(o.mipmapLevels); }},
        {"entityShadows", 0, 1, 1, [](const GameOptions& o) { return double(o.entityShadows); }},
        {"entityDistanceScaling", 0.75, 1.0, 1.25, [](const GameOptions& o) { return o.entityDistanceScaling; }},
        {"menuBackgroundBlurriness", 2, 5, 5, [](const GameOptions& o) { return double(o.menuBackgroundBlurriness); }},
        {"cloudRange", 32, 64, 128, [](const GameOptions& o) { return double(o.cloudRange); }},
        {"cutoutLeaves", 0, 1, 1, [](const GameOptions& o) { return double(o.cutoutLeaves); }},
        {"improvedTransparency", 0, 0, 1, [](const GameOptions& o) { return double(o.improvedTransparency); }},
        {"weatherRadius", 5, 10, 10, [](const GameOptions& o) { return double(o.weatherRadius); }},
        {"textureFiltering", 0, 1, 2, [](const GameOptions& o) { return double(o.textureFiltering); }},
        {"maxAnisotropyBit", 1, 1, 2, [](const GameOptions& o) { return double(o.maxAnisotropyBit); }},
        {"lodsEnabled", 0, 1, 1, [](const GameOptions& o) { return double(o.lodsEnabled); }},
        {"lodChunkRadius", 64, 128, 256, [](const GameOptions& o) { return double(o.lodChunkRadius); }},
        {"lodDetail", 0, 1, 2, [](const GameOptions& o) { return double(o.lodDetail); }},
        {"graphicsPreset", 0, 1, 2, [](const GameOptions& o) { return double(o.graphicsPreset); }},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.read(fast), r.fast) << r.field;
        EXPECT_EQ(r.read(fancy), r.fancy) << r.field;
        EXPECT_EQ(r.read(fabulous), r.fabulous) << r.field;
    }
    GameOptions custom;
    custom.renderDistance = 5;
    applyPreset(custom, 3);
    EXPECT_EQ(custom.renderDistance, 5);

    VideoSettingsModel m;
    m.working = options;
    buildPages(m, services, [this](const std::string& k) { return ui.translate(k); });
    EXPECT_FALSE(m.hasPendingChanges(options));
    // Fabulous through the preset option; Apply copies each listed option with set, and the
    // four fields only the preset writes as well.
    Option* preset = find(m, "Graphics Preset");
    ASSERT_NE(preset, nullptr);
    preset->apply(m.working, 2);
    EXPECT_EQ(m.working.renderDistance, 32);
    EXPECT_EQ(m.working.graphicsPreset, 2);
    m.commit(options);
    EXPECT_EQ(options.renderDistance, 32);
    EXPECT_EQ(options.graphicsPreset, 2);
    EXPECT_TRUE(options.improvedTransparency);
    EXPECT_EQ(options.textureFiltering, 2);
    EXPECT_EQ(options.maxAnisotropyBit, 2);
    EXPECT_FALSE(m.hasPendingChanges(options));
    // A preset field alone makes the copy dirty.
    m.working.textureFiltering = 0;
    EXPECT_TRUE(m.hasPendingChanges(options));
    m.revert(options);
    EXPECT_FALSE(m.hasPendingChanges(options));
    // Custom after a preset option, not after vsync.
    find(m, "options.vsync")->apply(m.working, 0);
    EXPECT_EQ(m.working.graphicsPreset, 2);
    find(m, "options.renderDistance")->apply(m.working, 10);
    EXPECT_EQ(m.working.graphicsPreset, 3);
    // Choosing Custom changes nothing else.
    m.revert(options);
    preset->apply(m.working, 3);
    EXPECT_EQ(m.working.graphicsPreset, 3);
    EXPECT_EQ(m.working.renderDistance, 32);
}

TEST_F(VideoSettings, TheOptionTable) {
    services.maxGuiScale = [] { return 3; };
    VideoSettingsModel m;
    buildPages(m, services, [this](const std::string& k) { return ui.translate(k); });
    ASSERT_EQ(m.pages.size(), 6u);
    size_t count = 0;
    for (const auto& p : m.pages)
        for (const auto& g : p.groups) count += g.size();
    EXPECT_EQ(count, 32u);
    EXPECT_TRUE(m.pages[5].groups.empty());
    GameOptions o;
    Option& fps = *find(m, "options.framerateLimit");
    EXPECT_EQ(fps.format(25), "250 fps");
    EXPECT_EQ(fps.format(26), "Unlimited");
    o.maxFps = 300;
    EXPECT_EQ(fps.get(o), 30);
    o.maxFps = 120;
    EXPECT_EQ(fps.get(o), 12);
    Option& scale = *find(m, "options.guiScale");
    EXPECT_EQ(scale.values, (std::vector<std::string>{"Auto", "1", "2", "3"}));
    o.guiScale = 5;
    EXPECT_EQ(scale.get(o), 3);
    Option& gamma = *find(m, "options.gamma");
    o.gamma = 0.5;
    EXPECT_EQ(gamma.get(o), 50);
    EXPECT_EQ(gamma.format(50), "Default");
    o.gamma = 0.33;
    EXPECT_EQ(gamma.get(o), 33);
    EXPECT_EQ(gamma.format(33), "33");
    // LOD distance against the library's pow and log.
    for (const auto& [p, d] : {std::pair{0.0, 64}, std::pair{0.14, 128}, std::pair{0.5, 704}, std::pair{0.75, 2560},
                               std::pair{1.0, 8192}}) {
        EXPECT_EQ(lodDistanceFromSlider(p), d) << p;
        const double raw = 64 * std::pow(128.0, p);
        EXPECT_NEAR(lodDistanceFromSlider(p), raw, raw * 0.1) << p;
    }
    Option& lod = *find(m, "LOD Distance");
    o.lodChunkRadius = 1000;
    EXPECT_EQ(lod.get(o), 57);
    lod.set(o, 57);
    EXPECT_EQ(o.lodChunkRadius, 1024);
    o.lodsEnabled = false;
    EXPECT_FALSE(lod.isEnabled(o));
    EXPECT_FALSE(find(m, "LOD View Strength")->isEnabled(o));
    o.sky = false;
    for (const char* name : {"Sun", "Moon", "Stars"}) EXPECT_FALSE(find(m, name)->isEnabled(o)) << name;
    EXPECT_TRUE(find(m, "Sky")->isEnabled(o));
    Option& entity = *find(m, "options.entityDistanceScaling");
    o.entityDistanceScaling = 1.0;
    EXPECT_EQ(entity.get(o), 4);
    EXPECT_EQ(entity.format(4), "100%");
    entity.set(o, 2);
    EXPECT_EQ(o.entityDistanceScaling, 0.5);
    Option& fade = *find(m, "options.chunkFade");
    EXPECT_EQ(fade.format(0), "None");
    o.chunkSectionFadeInTime = 0.75;
    EXPECT_EQ(fade.get(o), 15);
    EXPECT_EQ(fade.format(15), "0.75 s");
    // No video modes: the resolution row is -1..-1, disabled, "unavailable".
    Option& mode = *find(m, "options.fullscreen.exclusive.mode");
    EXPECT_EQ(mode.min, -1);
    EXPECT_EQ(mode.max, -1);
    EXPECT_FALSE(mode.isEnabled(o));
    EXPECT_EQ(mode.format(-1), "options.fullscreen.unavailable");
    // The API tooltips and the preset names' fallbacks; a real translation beginning with "o" stays.
    Option& api = *find(m, "options.graphicsApi");
    EXPECT_EQ(api.tooltip, graphicsApiTooltip(GraphicsApi::OpenGL) + "\n" + graphicsApiTooltip(GraphicsApi::Vulkan) +
                               "\noptions.graphicsApi.restart");
    EXPECT_NE(graphicsApiTooltip(GraphicsApi::Vulkan).find("Vulkan"), std::string::npos);
    EXPECT_EQ(find(m, "Graphics Preset")->values,
              (std::vector<std::string>{"Quick", "ornate", "Fabulous!", "Custom"}));
    // An empty largest scale gives 4; a result below 1 gives 1.
    services.maxGuiScale = {};
    VideoSettingsModel four;
    buildPages(four, services, [this](const std::string& k) { return ui.translate(k); });
    EXPECT_EQ(find(four, "options.guiScale")->values.size(), 5u);
    services.maxGuiScale = [] { return 0; };
    VideoSettingsModel one;
    buildPages(one, services, [this](const std::string& k) { return ui.translate(k); });
    EXPECT_EQ(find(one, "options.guiScale")->values.size(), 2u);
}

TEST_F(VideoSettings, LayoutSearchAndEscape) {
    struct Case {
        int w, h;
        int listW, listH, detailsX, detailsY, detailsW;
    };
    for (const Case& c : {Case{427, 240, 301, 120, 119, 162, 301}, Case{854, 480, 420, 388, 542, 58, 302},
                          Case{631, 300, 420, 180, 119, 222, 420}, Case{632, 300, 300, 208, 422, 58, 200}}) {
        auto s = make(c.w, c.h);
        EXPECT_EQ(s->listW, c.listW) << c.w;
        EXPECT_EQ(s->listH, c.listH) << c.w;
        EXPECT_EQ(s->detailsX, c.detailsX) << c.w;
        EXPECT_EQ(s->detailsY, c.detailsY) << c.w;
        EXPECT_EQ(s->detailsW, c.detailsW) << c.w;
        EXPECT_EQ(s->footerY, c.h - 27) << c.w;
        EXPECT_EQ(s->doneX, c.w - (font.width("Done") + 20) - 10) << c.w;
    }
    auto s = make();
    // A choice that is not selected still finds its option; ASCII letters only fold.
    s->setQuery("DECREASED");
    ASSERT_EQ(s->model->results.size(), 1u);
    EXPECT_EQ(s->model->results[0].title, "Graphics");
    EXPECT_EQ(s->model->results[0].options[0]->label, "options.particles");
    s->setQuery("\xC3\x89");
    EXPECT_TRUE(s->model->results.empty());
    EXPECT_NE(frame(*s).find("No option matches that."), nullptr);
    s->selectPage(5);
    s->model->currentPage = 4;
    s->model->pages[4].groups.clear();
    EXPECT_NE(frame(*s).find("Nothing here."), nullptr);
    // Escape with a query clears it and stays; a second Escape closes.
    s->searchBox->setValue("sky");
    s->setQuery("sky");
    s->onClose();
    EXPECT_TRUE(s->model->query.empty());
    EXPECT_EQ(navigator.closeRequests, 0);
    s->onClose();
    EXPECT_EQ(navigator.closeRequests, 1);
    // Ctrl+L focuses the search box; a resize keeps the query.
    EXPECT_TRUE(s->keyPressed(76, 2));
    EXPECT_TRUE(s->searchBox->focused);
    s->setQuery("fps");
    s->resize(427, 240);
    EXPECT_EQ(s->model->query, "fps");
}

TEST_F(VideoSettings, RowsClicksDragsAndTheFooter) {
    auto s = make(854, 480);
    VideoSettingsModel& m = *s->model;
    RecordingCanvas c = frame(*s);
    // Apply is drawn greyed and Undo not at all while clean.
    EXPECT_EQ(c.find("Undo"), nullptr);
    ASSERT_NE(c.find("Apply"), nullptr);
    EXPECT_EQ(c.find("Apply")->argb, 0xFF999999u);
    // The rows of the Video page: the first at listY, 23 apart within a group.
    ASSERT_GE(m.rows.size(), 5u);
    EXPECT_EQ(m.rows[0].y, 32);
    EXPECT_EQ(m.rows[1].y, 55);
    const int P = std::min(int((s->listW - 7) * 0.5) - 8, 120);
    const int X0 = s->listX + s->listW - 7 - P;
    const int R = X0 - 8;
    // A toggle flips on a click right of its label; the label does nothing.
    const int vsyncY = m.rows[1].y + 5;
    EXPECT_TRUE(s->mouseClicked(R - 20, vsyncY, 0));
    EXPECT_TRUE(m.working.enableVsync);
    EXPECT_TRUE(s->mouseClicked(R + 5, vsyncY, 0));
    EXPECT_FALSE(m.working.enableVsync);
    EXPECT_TRUE(s->dirty());
    c = frame(*s);
    ASSERT_NE(c.find("Undo"), nullptr);
    EXPECT_EQ(c.find("options.vsync")->argb, 0xFFFFD27Fu);  // a changed value's label
    // Changed back: clean again.
    s->mouseClicked(R + 5, vsyncY, 0);
    EXPECT_FALSE(s->dirty());
    // Cycle arrows at their limits change nothing; inside they step.
    const int inactivityY = m.rows[2].y + 5;
    m.working.inactivityFpsLimit = 1;
    s->mouseClicked(X0 + P - 10, inactivityY, 0);
    EXPECT_EQ(m.working.inactivityFpsLimit, 1);
    s->mouseClicked(X0 + 2, inactivityY, 0);
    EXPECT_EQ(m.working.inactivityFpsLimit, 0);
    s->mouseClicked(X0 + 2, inactivityY, 0);
    EXPECT_EQ(m.working.inactivityFpsLimit, 0);
    s->mouseClicked(X0 + P / 2, inactivityY, 0);  // between the arrows
    EXPECT_EQ(m.working.inactivityFpsLimit, 0);
    // The range drag at listW 420: f = (x - (listX + listW - 11 - P)) / (P - 8).
    ASSERT_EQ(s->listW, 420);
    const int gammaY = m.rows[4].y + 5;
    const int left = s->listX + s->listW - 11 - P;
    s->mouseClicked(left, gammaY, 0);
    EXPECT_EQ(m.working.gamma, 0.0);
    s->mouseMoved(left + (P - 8) / 2.0, gammaY);
    EXPECT_EQ(m.working.gamma, 0.5);
    s->mouseMoved(left + P + 50, gammaY);
    EXPECT_EQ(m.working.gamma, 1.0);
    s->mouseReleased(left, gammaY, 0);
    s->mouseMoved(left, gammaY);
    EXPECT_EQ(m.working.gamma, 1.0);
    // Apply writes the live options; Undo brings the working copy back.
    frame(*s);
    EXPECT_TRUE(s->mouseClicked(s->applyX + 2, s->footerY + 5, 0));
    EXPECT_EQ(options.gamma, 1.0);
    EXPECT_FALSE(s->dirty());
    m.working.renderDistance = 3;
    s->undoChanges();
    EXPECT_EQ(m.working.renderDistance, options.renderDistance);
    // Disabled rows take no click: LODs off greys the distance.
    s->mouseClicked(20, 32 + 20 * 2 + 5, 0);
    EXPECT_EQ(m.currentPage, 2);
    m.working.lodsEnabled = false;
    frame(*s);
    const int radius = m.working.lodChunkRadius;
    s->mouseClicked(R + 10, m.rows[1].y + 5, 0);
    EXPECT_EQ(m.dragging, nullptr);
    EXPECT_EQ(m.working.lodChunkRadius, radius);
    // The wheel and the scrollbar on a short list.
    auto small = make(427, 150);
    small->mouseClicked(20, 32 + 20 + 5, 0);  // Graphics: 13 rows
    frame(*small);
    VideoSettingsModel& sm = *small->model;
    ASSERT_GT(sm.contentHeight, small->listH);
    small->mouseScrolled(small->listX + 5, small->listY + 5, -1);
    EXPECT_EQ(sm.scroll, 11.5f);
    small->mouseScrolled(small->listX + 5, small->listY + 5, 100);
    EXPECT_EQ(sm.scroll, 0.0f);
    small->mouseClicked(small->listX + small->listW + 1, small->listY + small->listH - 1, 0);
    EXPECT_TRUE(sm.draggingScrollbar);
    EXPECT_EQ(sm.scroll, float(sm.contentHeight - small->listH));
    // Done closes.
    EXPECT_TRUE(s->mouseClicked(s->doneX + 2, s->footerY + 5, 0));
    EXPECT_EQ(navigator.closeRequests, 1);
}

TEST_F(VideoSettings, DrawingHelpersAndTheDetailsPanel) {
    RecordingCanvas c;
    drawArrow(c, 10, 10, 5, true, 0xFFFFFFFF);
    EXPECT_EQ(c.fills.size(), 8u);
    c.fills.clear();
    drawArrow(c, 10, 10, 4.5f, false, 0xFFFFFFFF);
    EXPECT_EQ(c.fills.size(), 7u);
    EXPECT_EQ(c.fills[0].x0, int(std::floor(10 - 3.5)));
    c.fills.clear();
    drawHoverGlow(c, 0, 0, 10, 10, 1.0f);
    EXPECT_EQ(c.fills[0].argb >> 24, uint32_t(std::trunc(0.3 * 204 + 0.5)));
    EXPECT_EQ(c.fills[1].argb >> 24, 204u);
    c.fills.clear();
    drawHoverGlow(c, 0, 0, 10, 10, 0.5f);
    EXPECT_EQ(c.fills[0].argb >> 24, uint32_t(std::trunc(0.3 * 0.5 * 204 + 0.5)));
    EXPECT_EQ(formatFixed(2.5, 2), "2.50");
    EXPECT_EQ(formatFixed(1e300, 2).size(), 31u);  // cut to 31 characters
    // Wrapping: words while they fit; a long word stays whole; an empty paragraph an empty line.
    EXPECT_EQ(wrapLines(c, "aa bb cc\n\nlongword x", 34),
              (std::vector<std::string>{"aa bb", "cc", "", "longword", "x"}));

    auto s = make(854, 480);
    VideoSettingsModel& m = *s->model;
    // Easing: 50 ms gives k = 50 / 90.
    frame(*s, 20, 35, 0, 1.0f);
    EXPECT_NEAR(m.tabHover[0], 50.0 / 90.0, 1e-6);
    frame(*s, 20, 35, 0, 1.0f);
    const double k = 50.0 / 90.0;
    EXPECT_NEAR(m.tabHover[0], k + (1 - k) * k, 1e-6);
    // The details of the hovered row: its wrapped tooltip (none here for the first row's cost).
    RecordingCanvas d = frame(*s, s->listX + 20, m.rows[0].y + 5);
    EXPECT_EQ(s->detailsOption, m.rows[0].option);
    EXPECT_NE(d.find("How many frames a second the game draws at most."), nullptr);
    EXPECT_EQ(d.find("Performance Impact: "), nullptr);
    // A row with a cost: the impact line after the text.
    s->mouseClicked(20, 32 + 20 + 5, 0);
    frame(*s);
    d = frame(*s, s->listX + 20, m.rows[1].y + 5);
    const auto* impact = d.find("Performance Impact: ");
    ASSERT_NE(impact, nullptr);
    const auto* level = d.find("High");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->argb, 0xFFFF5555u);
    // A long cycle value scrolls with a period of at least 3 seconds.
    Option* preset = m.rows[0].option;
    preset->values[1] = std::string(60, 'x');
    const int y0 = m.rows[0].y;
    const auto xAt = [&](double t) {
        RecordingCanvas r = frame(*s, 0, 0, t);
        for (const auto& text : r.texts)
            if (text.text == preset->values[1] && int(text.y) == y0 + 5) return text.x;
        return -1.0f;
    };
    const float a = xAt(0);
    EXPECT_NE(a, -1.0f);
    EXPECT_FLOAT_EQ(xAt(3000.0 * std::max(3.0, (60 * 6 - (std::min(int((s->listW - 7) * 0.5) - 8, 120) - 44)) / 2.0)), a);
}

TEST_F(VideoSettings, DeveloperPage) {
    auto s = make(854, 480);
    s->selectPage(5);
    RecordingCanvas c = frame(*s);
    ASSERT_NE(c.find("No world is open: the counts begin when one is."), nullptr);
    ASSERT_EQ(s->model->developerButtons.size(), 3u);
    EXPECT_FALSE(s->model->developerButtons[0].enabled);  // Reset counts
    EXPECT_FALSE(s->model->developerButtons[1].enabled);  // Restore
    EXPECT_TRUE(s->model->developerButtons[2].enabled);   // Test
    world = true;
    // No samples.
    c = frame(*s);
    const auto value = [&](const RecordingCanvas& r, const std::string& label) {
        for (size_t i = 0; i + 1 < r.texts.size(); ++i)
            if (r.texts[i].text == label) return r.texts[i + 1].text;
        return std::string("?");
    };
    EXPECT_EQ(value(c, "Average"), "0.0 fps (0.00 ms)");
    EXPECT_EQ(value(c, "1% low"), "0.0 fps (0.00 ms)");
    EXPECT_EQ(value(c, "Samples"), "0 frames");
    EXPECT_EQ(value(c, "Cost"), "cpu 4.25 ms, gpu 2.50 ms");
    EXPECT_EQ(value(c, "HUD & menus"), "0.00 ms  0%");
    // Frames of 1..100 ms; the third phase the largest, the first two equal.
    for (int i = 1; i <= 100; ++i) ring.record(float(i), {1.0f, 1.0f, 3.0f, 0.5f});
    c = frame(*s);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.1f fps (%.2f ms)", 1000 / 50.5, 50.5);
    EXPECT_EQ(value(c, "Average"), expected);
    EXPECT_EQ(value(c, "Average"), "19.8 fps (50.50 ms)");
    EXPECT_EQ(value(c, "1% low"), "10.1 fps (99.00 ms)");
    EXPECT_EQ(value(c, "0.1% low"), "10.0 fps (100.00 ms)");
    EXPECT_EQ(value(c, "Samples"), "100 frames");
    EXPECT_EQ(value(c, "HUD & menus"), "3.00 ms  6%  most");
    EXPECT_EQ(value(c, "World update (chunks, LODs, ticks)"), "1.00 ms  2%");
    EXPECT_EQ(c.find("HUD & menus")->argb, 0xFFFFD27Fu);
    EXPECT_EQ(value(c, "Memory"), "process 3.1 MB, blocks 0.0 MB");
    // Equal phases: the earlier is marked.
    ring.clear();
    ring.record(10, {2, 2, 2, 2});
    c = frame(*s);
    EXPECT_EQ(value(c, "World update (chunks, LODs, ticks)"), "2.00 ms  20%  most");
    EXPECT_EQ(value(c, "World draw (sky, chunks, LODs, entities)"), "2.00 ms  20%");
    // 700 frames keep 600.
    for (int i = 0; i < 700; ++i) ring.record(5, {});
    EXPECT_EQ(value(frame(*s), "Samples"), "600 frames");
    // Settings: the cap "off" at 260; LODs off.
    options.maxFps = 260;
    options.lodsEnabled = false;
    c = frame(*s);
    EXPECT_NE(c.find("vsync on, cap off, leaves cutout"), nullptr);
    EXPECT_NE(c.find("Off: no tile is made or drawn."), nullptr);
    EXPECT_NE(c.find("12 chunks, LODs off, clouds fancy, lighting smooth"), nullptr);
    // A short list drops the lines that reach within 32 pixels of its bottom, and those below.
    auto shortScreen = make(427, 200);
    shortScreen->selectPage(5);
    c = frame(*shortScreen);
    EXPECT_NE(c.find("Frame"), nullptr);
    EXPECT_NE(c.find("1% low"), nullptr);
    EXPECT_EQ(c.find("0.1% low"), nullptr);
    EXPECT_EQ(c.find("Settings"), nullptr);
    const int limit = shortScreen->listY + shortScreen->listH - 32;
    for (const auto& t : c.texts)
        if (t.x >= shortScreen->listX && t.y < shortScreen->footerY && t.text != "Reset counts" && t.text != "Restore" &&
            t.text != "Test")
            EXPECT_LT(t.y + 9, limit) << t.text;
    // Reset counts clears the ring and says so.
    ring.record(5, {});
    frame(*s);
    const VideoSettingsModel::Button reset = s->model->developerButtons[0];
    EXPECT_TRUE(s->mouseClicked(reset.x + 2, reset.y + 2, 0));
    EXPECT_EQ(ring.count, 0);
    EXPECT_EQ(s->status, "Counts restarted.");
}

TEST_F(VideoSettings, HighestFpsTest) {
    world = true;
    auto s = make(427, 240);
    s->selectPage(5);
    frame(*s);
    const auto button = [&](int id) {
        for (const auto& b : s->model->developerButtons)
            if (b.id == id) return b;
        return VideoSettingsModel::Button{};
    };
    EXPECT_FALSE(button(2).enabled);  // Restore greyed while idle
    EXPECT_FALSE(s->mouseClicked(button(2).x + 2, button(2).y + 2, 0) && s->status == "Settings restored.");
    // Test opens the dialog: centred, 340 at most, its buttons below the message.
    EXPECT_TRUE(s->mouseClicked(button(1).x + 2, button(1).y + 2, 0));
    EXPECT_TRUE(s->confirmOpen);
    RecordingCanvas c = frame(*s);
    ASSERT_EQ(s->model->confirmButtons.size(), 2u);
    const int dw = std::min(427 - 40, 340), left = (427 - dw) / 2, top = (240 - 128) / 2;
    EXPECT_EQ(s->model->confirmButtons[0].x, left + dw / 2 - 68);
    EXPECT_EQ(s->model->confirmButtons[0].y, top + 98);
    EXPECT_EQ(s->model->confirmButtons[1].x, left + dw / 2 + 4);
    EXPECT_TRUE(std::any_of(c.texts.begin(), c.texts.end(), [&](const auto& t) {
        return t.text.rfind("Are you sure?", 0) == 0 && t.x == left + 10 && t.y == top + 30;
    }));
    // A click outside the buttons keeps the dialog.
    EXPECT_TRUE(s->mouseClicked(left + 5, top + 5, 0));
    EXPECT_TRUE(s->confirmOpen);
    // OK: the settings saved once, the least-cost values live and in the working copy.
    options.lang = "de_de";
    options.renderDistance = 20;
    ring.record(5, {});
    const auto ok = s->model->confirmButtons[0];
    EXPECT_TRUE(s->mouseClicked(ok.x + 2, ok.y + 2, 0));
    EXPECT_FALSE(s->confirmOpen);
    EXPECT_TRUE(fpsTestRunning());
    EXPECT_EQ(options.renderDistance, 2);
    EXPECT_EQ(s->model->working.renderDistance, 2);
    EXPECT_FALSE(s->dirty());
    EXPECT_EQ(ring.count, 0);
    EXPECT_EQ(s->status, "Test running: click the frame rate in the corner, or Restore, to put the settings back.");
    // A second OK keeps the first copy.
    frame(*s);
    s->mouseClicked(button(1).x + 2, button(1).y + 2, 0);
    frame(*s);
    s->mouseClicked(s->model->confirmButtons[0].x + 2, s->model->confirmButtons[0].y + 2, 0);
    ASSERT_NE(fpsTestSavedSettings(), nullptr);
    EXPECT_EQ(fpsTestSavedSettings()->renderDistance, 20);
    // A language changed while the test runs stays through Restore.
    options.lang = "fr_fr";
    frame(*s);
    EXPECT_TRUE(button(2).enabled);
    EXPECT_TRUE(s->mouseClicked(button(2).x + 2, button(2).y + 2, 0));
    EXPECT_EQ(s->status, "Settings restored.");
    EXPECT_FALSE(fpsTestRunning());
    EXPECT_EQ(options.renderDistance, 20);
    EXPECT_EQ(options.lang, "fr_fr");
    EXPECT_EQ(s->model->working.renderDistance, 20);
    // Ended by the corner label while the screen is open: the working copy follows on the next
    // frame, so no row shows the least-cost values as changes.
    fpsTestSaveSettings(options, options);
    frame(*s);
    stopFpsTest(options);
    frame(*s);
    EXPECT_EQ(s->model->working.renderDistance, 20);
    EXPECT_FALSE(s->dirty());
    frame(*s);
    EXPECT_FALSE(button(2).enabled);
}

}  // namespace
}  // namespace drovik
