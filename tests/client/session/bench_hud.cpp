// The session's HUD per frame on the flat world: a survival HUD with a full hotbar, alone, with
// the debug overlay, with the 45-player test list (as a server's list while the key is held) and
// with both, in the demo sprites and font at GUI scale 2 of 854 x 480. Prints the
// microseconds of renderHud with the renderer's flush (median and 90th percentile over 300
// frames) and the draw calls of one frame, on the steady clock and by the main thread's own CPU
// time (which leaves out what a loaded machine gave other threads), glyph by glyph, with the
// cached text runs, and as the client draws (the runs and the sprite atlas), with the last two's
// ratio. Goal: under 1 ms with both.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "client/data/item_registry.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::sessiontest;

int main() {
    try {
        BenchSession bench("bench_hud", "Flat", flatWorld(), 2);
        GameSession& s = bench.loaded();
        s.setGameMode(0);
        s.health = 13, s.foodLevel = 9, s.xpLevel = 27, s.xpProgress = 0.4f;
        if (s.items)
            for (int slot = 0; slot < 9; ++slot)
                if (const auto id = s.items->findItem(slot % 2 ? "stone" : "diamond_sword"))
                    s.inventory.items[size_t(slot)] = ItemStack(*id, slot % 2 ? 64 : 1);
        constexpr int kGuiW = 427, kGuiH = 240;
        struct Case {
            const char* name;
            bool debug, list;
        };
        struct Mode {
            const char* name;
            bool runs, atlas;
        };
        double withBoth[3] = {0, 0, 0};
        // Glyph by glyph, then with the cached text runs, then as the client draws: with the runs
        // and the sprite atlas.
        int modeIndex = 0;
        for (const Mode& mode : {Mode{"", false, false}, Mode{"[text runs] ", true, false}, Mode{"[text runs, sprite atlas] ", true, true}}) {
            uitest::GuiHarness gui(kGuiW, kGuiH, 2, true);
            gui.g().setSpriteAtlas(mode.atlas);
            auto frame = [&] {
                gui.beginFrame(kGuiW, kGuiH);
                s.renderHud(gui.g(), kGuiW, kGuiH, false);
                gui.renderer().flush();
            };
            for (const Case& c : {Case{"survival HUD with a full hotbar", false, false}, Case{"with the debug overlay", true, false},
                                  Case{"with the test list", false, true}, Case{"with both", true, true}}) {
                gui.g().setCachedTextRuns(mode.runs);
                s.debugScreen = c.debug;
                // The list as a server's while its key is held.
                s.multiplayerConnected = c.list;
                s.remotePlayerList = c.list ? testPlayerList() : PlayerListContent{};
                if (c.list) bench.window.hold(258);
                else bench.window.release(258);
                for (int i = 0; i < 30; ++i) frame();  // the textures, sprites and display lines settle
                gltest::finishGpu();
                std::vector<double> us, cpu;
                for (int i = 0; i < 300; ++i) {
                    const BenchClock::time_point t = BenchClock::now();
                    const double cpuStart = kit::threadCpuMs();
                    frame();
                    us.push_back(usSince(t));
                    cpu.push_back((kit::threadCpuMs() - cpuStart) * 1000);
                    gltest::finishGpu();  // the GPU's own work stays out of the next frame's figure
                }
                std::sort(us.begin(), us.end());
                std::sort(cpu.begin(), cpu.end());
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
                if (c.debug && c.list) withBoth[modeIndex] = cpu[cpu.size() / 2];
                std::printf("%s%s: %.0f us a frame (90th percentile %.0f us), thread CPU %.0f us (%.0f us), %d draw calls\n",
                            mode.name, c.name, us[us.size() / 2], us[us.size() * 9 / 10], cpu[cpu.size() / 2], cpu[cpu.size() * 9 / 10],
                            draws);
            }
            ++modeIndex;
        }
        // A server's longest texts: a header and footer of 256 KiB and 80 listed players whose
        // display names are as long as the client keeps (1024 characters), as the list draws them
        // while its key is held.
        {
            uitest::GuiHarness gui(kGuiW, kGuiH, 2, true);
            gui.g().setSpriteAtlas(true);
            gui.g().setCachedTextRuns(true);
            s.debugScreen = false;
            s.multiplayerConnected = true;
            bench.window.hold(258);
            const std::string words = [] {
                std::string t;
                while (t.size() < 256 * 1024 - 8) t += "lorem ipsum ";
                return t;
            }();
            struct Long {
                const char* name;
                bool header, names;
            };
            for (const Long& c : {Long{"the test list with a 256 KiB header and footer", true, false},
                                  Long{"the test list with 80 display names of 1024 characters", false, true}}) {
                PlayerListContent list = testPlayerList();
                if (c.header) list.header = list.footer = {TextSpan{words}};
                if (c.names) {
                    list.entries.resize(80, list.entries.front());
                    for (PlayerListEntry& e : list.entries) e.displayName = {TextSpan{std::string(1024, 'W')}};
                }
                s.remotePlayerList = list;
                std::vector<double> us;
                for (int i = 0; i < 23; ++i) {
                    const BenchClock::time_point t = BenchClock::now();
                    gui.beginFrame(kGuiW, kGuiH);
                    s.renderHud(gui.g(), kGuiW, kGuiH, false);
                    gui.renderer().flush();
                    gltest::finishGpu();
                    if (i >= 3) us.push_back(usSince(t));
                }
                std::sort(us.begin(), us.end());
                std::printf("%s: %.0f us a frame (90th percentile %.0f us)\n", c.name, us[us.size() / 2], us[us.size() * 9 / 10]);
            }
            bench.window.release(258);
            s.remotePlayerList = PlayerListContent{};
        }
        s.multiplayerConnected = false;
        std::printf("with both, thread CPU: the sprite atlas %.0f us against %.0f us with the text runs alone (%.2fx)\n", withBoth[2],
                    withBoth[1], withBoth[1] > 0 ? withBoth[2] / withBoth[1] : 0.0);
        std::printf("goal: under 1000 us with both\n");
        bench.session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_hud: %s\n", e.what());
        return 1;
    }
    return 0;
}
