// The statistics and advancements screens' costs a frame on a session of the kit's data (goal:
// under 2 ms each):
// - StatisticsScreen::buildRows over 10,000 statistics keys (4,000 mined, 4,000 picked up, half
//   of them the same names, and 2,000 killed), for each tab, and a frame of the items tab (the
//   frames of one game tick share its rows);
// - AdvancementsScreen::render of a tab of 500 advancements (a tree three wide per level, half of
//   them obtained), drawn through the GUI renderer with the demo tree's pictures.
//
//   bench_statistics
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/data/advancements.h"
#include "client/screens/advancements_screen.h"
#include "client/screens/statistics_screen.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tools/demo/demo_game_screens.h"

namespace {

using namespace drovik;

template <class F>
double medianMs(int runs, F f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) ms.push_back(kit::millis(f));
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    sessiontest::BenchSession bench("bench-statistics", "W", sessiontest::flatWorld(), 2);
    GameSession& session = *bench.session;
    bench.services.session = &session;
    uitest::GuiHarness gui(427, 240);
    for (const auto& [path, bytes] : demo::demoGameScreenFiles()) kit::writeTextFile(gui.assetsRoot() / path, bytes);
    uitest::FakeUiContext ui(gui.font());
    uitest::RecordingNavigator navigator(ui);

    session.statistics.clear();
    for (int i = 0; i < 4000; ++i) {
        session.statistics["mined/block_" + std::to_string(i)] = i;
        session.statistics["picked_up/block_" + std::to_string(i + 2000)] = 2 * i;
    }
    for (int i = 0; i < 2000; ++i) session.statistics["killed/mob_" + std::to_string(i)] = i;
    StatisticsScreen stats(navigator, bench.services);
    stats.resize(427, 240);
    std::printf("bench_statistics: buildRows over %zu keys\n", session.statistics.size());
    const char* const tabs[] = {"general", "items", "mobs"};
    for (int tab = 0; tab < 3; ++tab) {
        stats.tab = tab;
        size_t rows = 0;
        const double ms = medianMs(50, [&] { rows = stats.buildRows().size(); });
        std::printf("  %-8s %6zu rows  %8.3f ms\n", tabs[tab], rows, ms);
    }
    stats.tab = 1;
    const double render = medianMs(50, [&] {
        gui.beginFrame(427, 240);
        stats.render(gui.g(), 0, 0, FrameTime{0, 1});
        gui.renderer().endFrame();
    });
    std::printf("  a frame of the items tab (the rows built once a tick): %.3f ms\n", render);

    // 500 advancements: node i's parent (i - 1) / 3, the depth its level, the row its place there.
    auto tree = std::make_shared<AdvancementTree>();
    std::vector<int> perLevel;
    for (int i = 0; i < 500; ++i) {
        AdvancementDef def;
        def.id = "bench/node_" + std::to_string(i);
        def.icon = "stone";
        int level = 0;
        for (int j = i; j > 0; j = (j - 1) / 3) ++level;
        if (int(perLevel.size()) <= level) perLevel.push_back(0);
        def.depth = float(level);
        def.row = float(perLevel[size_t(level)]++);
        if (i > 0) {
            def.parent = "bench/node_" + std::to_string((i - 1) / 3);
            tree->defs[size_t((i - 1) / 3)].children.push_back(i);
        } else {
            tree->roots.push_back(0);
        }
        tree->defs.push_back(def);
        if (i % 2 == 0) session.completedAdvancements.insert(def.id);
    }
    session.advancements = tree;
    AdvancementsScreen screen(navigator, bench.services);
    screen.resize(427, 240);
    const double frame = medianMs(50, [&] {
        gui.beginFrame(427, 240);
        screen.render(gui.g(), 200, 120, FrameTime{0, 1});
        gui.renderer().endFrame();
    });
    std::printf("bench_statistics: the advancements render of a 500-node tab: %.3f ms\n", frame);
    return 0;
}
