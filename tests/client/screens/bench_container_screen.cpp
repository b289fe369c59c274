// The container screens per frame on the flat world's session, in the demo sprites and font at
// GUI scale 2 of 854 x 480. A 90-slot screen (a 6-row chest over the inventory, every slot
// filled) during a drag over 27 slots: CPU microseconds of render with the renderer's flush
// (median and 90th percentile over 300 frames), with the client's cached text runs and glyph by
// glyph. Goal: under 500 us. The creative screen's search
// tab of 5,000 entries: the time from a typed character (the search and the list's rebuild) to the
// end of the next frame, and the prefetch of the icons' window alone in a frame. Goal: under 2 ms.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/inventory/creative_tabs.h"
#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/render/item_icons.h"
#include "client/screens/creative_screen.h"
#include "client/screens/remote_container_screen.h"
#include "client/ui/gui_renderer.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

struct Figures {
    double median = 0, p90 = 0;
};

Figures measure(int frames, const std::function<void()>& step) {
    std::vector<double> us;
    for (int i = 0; i < frames; ++i) {
        const BenchClock::time_point t = BenchClock::now();
        step();
        us.push_back(usSince(t));
        gltest::finishGpu();
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 9 / 10]};
}

}  // namespace

int main() {
    try {
        BenchSession bench("bench_container_screen", "Flat", flatWorld(), 2);
        GameSession& s = bench.loaded();
        bench.services.session = &s;
        constexpr int kGuiW = 427, kGuiH = 240;
        uitest::GuiHarness gui(kGuiW, kGuiH, 2, true);
        gui.g().setCachedTextRuns(true);  // as the client draws
        uitest::FakeUiContext context(gui.font());
        uitest::RecordingNavigator navigator(context);

        // ---- the 90-slot screen during a 27-slot drag ----
        std::vector<uint16_t> ids;
        for (const char* name : {"stone", "dirt", "oak_log", "oak_planks", "cobblestone", "diamond", "apple", "coal"})
            if (const auto id = s.items->findItem(name)) ids.push_back(*id);
        SimpleContainer chest(54);
        for (int i = 0; i < 54; ++i) chest.setItem(i, ItemStack(ids[size_t(i) % ids.size()], 1 + i % 60));
        for (int i = 0; i < 36; ++i) s.inventory.setItem(i, ItemStack(ids[size_t(i + 3) % ids.size()], 2 + i));
        // The drag's 27 slots: the chest's first three rows, emptied for it.
        for (int i = 0; i < 27; ++i) chest.setItem(i, ItemStack());
        RemoteMenu menu(s.inventoryMenu->player(), RemoteMenuKind::Generic, 6, 1, &chest, false);
        RemoteContainerScreen screen(navigator, bench.services, menu, "Large Chest");
        screen.resize(kGuiW, kGuiH);
        menu.setCarried(ItemStack(ids[0], 64));
        const auto centre = [&](int slot) {
            return std::pair<int, int>{screen.left + menu.slot(slot).x + 8, screen.top + menu.slot(slot).y + 8};
        };
        double t = 0;
        const auto frame = [&](int x, int y) {
            gui.beginFrame(kGuiW, kGuiH);
            screen.render(gui.g(), x, y, FrameTime{t += 16, 1});
            gui.renderer().endFrame();
        };
        screen.mouseClicked(centre(0).first, centre(0).second, 0);
        for (int slot = 0; slot < 27; ++slot) frame(centre(slot).first, centre(slot).second);
        for (int i = 0; i < 30; ++i) frame(centre(26).first, centre(26).second);  // icons and sprites settle
        gltest::finishGpu();
        std::printf("drag over %zu slots\n", screen.dragSlots.size());
        // Glyph by glyph first, as a peer of the cached text runs the client draws with.
        gui.g().setCachedTextRuns(false);
        for (int i = 0; i < 10; ++i) frame(centre(26).first, centre(26).second);
        const Figures glyphs = measure(300, [&] { frame(centre(26).first, centre(26).second); });
        const size_t glyphBatches = gui.renderer().batchesDrawn();
        gui.g().setCachedTextRuns(true);
        for (int i = 0; i < 10; ++i) frame(centre(26).first, centre(26).second);
        const Figures drag = measure(300, [&] { frame(centre(26).first, centre(26).second); });
        std::printf("90-slot screen during a 27-slot drag: %.0f us a frame (90th percentile %.0f us, %zu GL batches); "
                    "goal under 500 us\n",
                    drag.median, drag.p90, gui.renderer().batchesDrawn());
        // The screen's own share: its render into the drawing batch, without the batch's draw calls.
        std::vector<double> own;
        for (int i = 0; i < 300; ++i) {
            gui.beginFrame(kGuiW, kGuiH);
            const BenchClock::time_point start = BenchClock::now();
            screen.render(gui.g(), centre(26).first, centre(26).second, FrameTime{t += 16, 1});
            own.push_back(usSince(start));
            gui.renderer().endFrame();
            gltest::finishGpu();
        }
        std::printf("  glyph by glyph (without the cached text runs): %.0f us (90th percentile %.0f us, %zu GL batches)\n",
                    glyphs.median, glyphs.p90, glyphBatches);
        std::printf("of it the screen's render into the batch: %.0f us (the rest is the batch's draw calls)\n", median(own));
        screen.mouseReleased(centre(26).first, centre(26).second, 1);

        // ---- the creative search tab of 5,000 entries ----
        auto table = std::make_shared<CreativeTabs>();
        CreativeTab search;
        search.id = "zuriredev:search";
        search.type = CreativeTab::Search;
        search.column = 6;
        search.title = "Search Items";
        for (int i = 0; i < 5000; ++i) {
            CreativeTabEntry entry;
            entry.stack = ItemStack(ids[size_t(i) % ids.size()], 1);
            entry.searchText = "item " + std::to_string(i) + (i % 7 == 0 ? " seven" : "") + "\nzuriredev:thing";
            entry.tags = {"zuriredev:group_" + std::to_string(i % 50)};
            search.entries.push_back(std::move(entry));
        }
        table->tabs.push_back(search);
        const std::shared_ptr<const CreativeTabs> previous = sharedCreativeTabs();
        setCreativeTabs(table);
        lastCreativeTab() = "zuriredev:search";
        CreativeScreen creative(navigator, bench.services);
        creative.resize(kGuiW, kGuiH);
        const auto creativeFrame = [&] {
            gui.beginFrame(kGuiW, kGuiH);
            creative.render(gui.g(), 10, 10, FrameTime{t += 16, 1});
            gui.renderer().endFrame();
        };
        for (int i = 0; i < 30; ++i) creativeFrame();
        gltest::finishGpu();
        // Type "item 1" and take it back, a character a frame: each time a search over 5,000.
        const char32_t typed[] = {U'i', U't', U'e', U'm', U' ', U'1'};
        size_t next = 0;
        const Figures keystroke = measure(300, [&] {
            if (next < 6) creative.charTyped(typed[next++]);
            else {
                creative.keyPressed(259, 0);
                if (creative.model->searchText.empty()) next = 0;
            }
            creativeFrame();
        });
        std::printf("a typed character to the next frame, 5,000 entries: %.0f us (90th percentile %.0f us); goal under 2000 us\n",
                    keystroke.median, keystroke.p90);
        creative.model->setSearchText("");
        creative.model->setScroll(0.5f);
        const std::pair<int, int> window = creative.prefetchWindow();
        const int begin = window.first, end = window.second;
        const Figures prefetch = measure(300, [&] {
            for (int i = begin; i < end; ++i) s.itemIcons->prefetch(creative.model->picker.items[size_t(i)]);
        });
        std::printf("the prefetch of %d icons a frame: %.1f us (90th percentile %.1f us)\n", end - begin, prefetch.median,
                    prefetch.p90);
        setCreativeTabs(previous);
        bench.services.session = nullptr;
        bench.session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_container_screen: %s\n", e.what());
        return 1;
    }
    return 0;
}
