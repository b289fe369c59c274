// The session's HUD per frame on the flat world: a survival HUD with a full hotbar, the debug
// overlay and the test player list (DROVIK_TEST_TAB), in the demo sprites and font at GUI scale
// 2 of 854 x 480. Prints the CPU microseconds of renderHud with the renderer's flush (median and
// 90th percentile over 300 frames) and the draw calls of one frame. Goal: under 1 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "client/data/item_registry.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

int main() {
    // Read once per process: set before the session's first HUD frame.
    ::setenv("DROVIK_TEST_TAB", "1", 1);
    try {
        BenchSession bench("bench_hud", "Flat", flatWorld(), 2);
        GameSession& s = bench.loaded();
        s.setGameMode(0);
        s.health = 13, s.foodLevel = 9, s.xpLevel = 27, s.xpProgress = 0.4f;
        if (s.items)
            for (int slot = 0; slot < 9; ++slot)
                if (const auto id = s.items->findItem(slot % 2 ? "stone" : "diamond_sword"))
                    s.inventory.items[size_t(slot)] = ItemStack(*id, slot % 2 ? 64 : 1);
        s.debugScreen = true;
        constexpr int kGuiW = 427, kGuiH = 240;
        uitest::GuiHarness gui(kGuiW, kGuiH, 2, true);
        auto frame = [&] {
            gui.beginFrame(kGuiW, kGuiH);
            s.renderHud(gui.g(), kGuiW, kGuiH, false);
            gui.renderer().flush();
        };
        for (int i = 0; i < 30; ++i) frame();  // the textures, sprites and display lines settle
        gltest::finishGpu();
        std::vector<double> us;
        for (int i = 0; i < 300; ++i) {
            const BenchClock::time_point t = BenchClock::now();
            frame();
            us.push_back(usSince(t));
            gltest::finishGpu();  // the GPU's own work stays out of the next frame's figure
        }
        std::sort(us.begin(), us.end());
        int draws = 0;
        {
            gltest::GlSpy spy;
            spy.replace<glDrawArrays>([&draws](GLenum mode, GLint first, GLsizei count) {
                ++draws;
                gltest::GlSpy::forward<glDrawArrays>()(mode, first, count);
            });
            spy.replace<glDrawElements>([&draws](GLenum mode, GLsizei count, GLenum type, const void* indices) {
                ++draws;
                gltest::GlSpy::forward<glDrawElements>()(mode, count, type, indices);
            });
            frame();
        }
        std::printf("survival HUD, full hotbar, debug overlay and the 45-player test list: CPU %.0f us a frame "
                    "(90th percentile %.0f us), %d draw calls\n",
                    us[us.size() / 2], us[us.size() * 9 / 10], draws);
        std::printf("goal: under 1000 us\n");
        bench.session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_hud: %s\n", e.what());
        return 1;
    }
    return 0;
}
