// Options screen costs:
// - the key binds screen's frame with the 62 built-in and 1,000 registered bindings (every
//   visible row works out its conflicts and key name), drawn on the machine's GL (goal: under
//   2 ms);
// - the video settings' Developer page over 600 frames, a page of options and a search
//   keystroke, each drawn on a canvas that only counts (the screen's own work; goal for the
//   Developer page: under 0.5 ms).
//
//   bench_options_screens
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/resources/language.h"
#include "client/screens/key_binds_screen.h"
#include "client/screens/video_settings_screen.h"
#include "client/ui/font.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"

namespace {

using namespace drovik;

// A drawing target for the video settings measurements: fills and texts only raise a counter and
// scissor calls do nothing, while widths still come from the font passed in, so the screen lays
// out its text with true measurements and its own work is what gets timed.
class CountingCanvas : public VideoCanvas {
public:
    explicit CountingCanvas(Font& font) : font_(font) {}
    size_t calls = 0;
    void fill(int, int, int, int, uint32_t) override { ++calls; }
    void text(const std::string&, float, float, uint32_t, bool, bool) override { ++calls; }
    int width(const std::string& text, bool bold) override { return font_.width(text, bold); }
    void setScissor(int, int, int, int) override {}
    void clearScissor() override {}
    void pushScissor(int, int, int, int) override {}
    void popScissor() override {}

private:
    // Held by reference, so the font has to outlive the canvas.
    Font& font_;
};

}  // namespace

int main() {
    // Optional so that a failed creation can be caught below while a created context lives until
    // the end of main; declared first, it is destroyed after everything that follows.
    std::optional<gltest::GlContext> context;
    try {
        context.emplace(64, 64);
    } catch (const std::exception& error) {
        std::printf("bench_options_screens: no GL context (%s)\n", error.what());
        return 1;
    }
    std::printf("GL renderer: %s\n", context->renderer().c_str());

    // The key binds screen: 1,000 registered bindings, every tenth on a key another one uses.
    std::vector<ModBinding> mods;
    // The 100 multiples of ten share key 65; the other 900 spread over 45 codes from 291 to 339,
    // 20 bindings to a code (i = 1, 51, 101 and so on all get 291). The second name changes every
    // 100 bindings, giving ten of them.
    for (int i = 0; i < 1000; ++i)
        mods.push_back({"key.bench." + std::to_string(i), "Bench Mod " + std::to_string(i / 100),
                        InputKey::keyboard(i % 10 == 0 ? 65 : 290 + i % 50)});
    setModKeyBindings(mods);
    {
        uitest::GuiHarness harness(427, 240);
        uitest::FakeUiContext ui(harness.font());
        uitest::RecordingNavigator navigator(ui);
        GameOptions options;
        options.keyBindings.resize();
        Language language;
        ScreenServices services;
        services.options = &options;
        services.language = &language;
        services.font = &harness.font();
        KeyBindsScreen screen(navigator, services);
        screen.resize(427, 240);
        // Asks for an offset of 14,000, so the frames are drawn from deep in the list instead of
        // its top.
        screen.list->setScroll(20.0 * 700);
        const auto frame = [&] {
            harness.beginFrame(427, 240);
            screen.render(harness.g(), 200, 120, FrameTime{0, 1});
            harness.renderer().endFrame();
        };
        // Five unmeasured frames first, to keep first-time work out of both figures.
        for (int i = 0; i < 5; ++i) frame();
        const double wall = kit::best(50, frame);
        // The CPU figure is a mean over a second run of 50 frames, unlike the wall figure, which
        // is the best single one.
        const double cpu0 = kit::threadCpuMs();
        for (int i = 0; i < 50; ++i) frame();
        std::printf("key binds screen, %zu rows: %.3f ms a frame (best of 50), %.3f ms CPU a frame (goal under 2 ms)\n",
                    screen.list->rows.size(), wall, (kit::threadCpuMs() - cpu0) / 50);
    }
    // Emptied only after the block above has destroyed the screen that showed these bindings.
    setModKeyBindings({});

    // The video settings screen.
    Font font(uitest::fixedFontData(false));
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    GameOptions options;
    ScreenServices services;
    services.options = &options;
    VideoSettingsScreen screen(navigator, services);
    FrameSamples ring;
    // The first value cycles through 5 to 21: i = 16 gives 21 and i = 17 starts again at 5, so the
    // samples vary.
    for (int i = 0; i < 700; ++i) ring.record(float(5 + i % 17), {1, 2, 1, 1});
    screen.figures = [&](DeveloperFigures& f) {
        // Lends a pointer instead of a copy, so the ring must stay alive for as long as the screen
        // is drawn.
        f.samples = &ring;
        return true;
    };
    screen.resize(854, 480);
    CountingCanvas canvas(ui.font());
    const auto draw = [&] { screen.renderTo(canvas, 300, 200, FrameTime{1000, 1}); };
    screen.selectPage(5);
    draw();
    std::printf("Developer page, 600 frames: %.4f ms a frame (best of 200; goal under 0.5 ms), %zu draw calls\n",
                kit::best(200, draw), canvas.calls / 201);
    screen.selectPage(1);
    // Drops the Developer page's calls from this page's count.
    canvas.calls = 0;
    draw();
    std::printf("Graphics page of options: %.4f ms a frame (best of 200), %zu draw calls\n", kit::best(200, draw),
                canvas.calls / 201);
    const std::string typed = "render distance";
    // One run sets the 15 prefixes in turn, "r", "re" and so on up to the whole text. The fastest
    // of 20 runs is divided by 15, so the result averages short and long queries and is not the
    // slowest keystroke.
    const double perKey = kit::best(20, [&] {
        for (size_t n = 1; n <= typed.size(); ++n) screen.setQuery(typed.substr(0, n));
    }) / double(typed.size());
    std::printf("setQuery: %.4f ms a keystroke (best of 20 over \"%s\")\n", perKey, typed.c_str());
    return 0;
}
