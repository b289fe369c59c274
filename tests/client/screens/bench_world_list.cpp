// World screen costs on the machine's GL (Mesa under Xvfb here):
// - a keystroke in the world list's search box over 1000 worlds with 64 x 64 icons: the refill
//   filters every world and builds the rows again, each with its icon texture;
// - worldFolderNameFor with 1000 namesakes in the saves folder (1001 probes);
// - a keystroke in the creation screen's name box with those namesakes: its target-folder
//   tooltip runs the folder naming again (goal: under 5 ms);
// - a world row whose level.dat names the world with 65,000 characters: its first frame (the name
//   fitted to the column once) and the frames after it (goal: under 1 ms), beside the cut that
//   dropped one character at a time and measured the whole text each time, on a shorter name.
//
//   bench_world_list [worlds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/image.h"
#include "client/resources/language.h"
#include "client/screens/create_world_screen.h"
#include "client/screens/world_list_rows.h"
#include "client/screens/select_world_screen.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "client/ui/text_layout.h"
#include "client/ui/widget.h"
#include "client/world/new_world.h"
#include "client/world/world_list.h"
#include "client/world/world_names.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"

namespace {

using namespace drovik;
namespace fs = std::filesystem;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int worlds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    std::optional<gltest::GlContext> context;
    try {
        context.emplace(64, 64);
    } catch (const std::exception& error) {
        std::printf("bench_world_list: no GL context (%s)\n", error.what());
        return 1;
    }
    std::printf("GL renderer: %s\n", context->renderer().c_str());

    const fs::path game = kit::freshFolder("bench-world-list");
    const fs::path saves = savesFolderFor(game);
    Image icon{64, 64, std::vector<uint8_t>(64 * 64 * 4, 128)};
    const std::string iconPng = kit::pngBytes(icon);
    for (int i = 0; i < worlds; ++i) {
        NewWorldSettings settings;
        settings.name = "World " + std::to_string(i);
        std::string error;
        const std::string folder = "world" + std::to_string(i);
        if (!createWorld(saves, folder, settings, i, 1000 + i, error)) {
            std::printf("bench_world_list: %s\n", error.c_str());
            return 1;
        }
        kit::writeTextFile(saves / folder / "icon.png", iconPng);
    }

    Font font(uitest::fixedFontData(true));
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    ScreenServices services;
    services.gameDir = game;

    // The search: type "world 1" and take it back, one keystroke at a time.
    {
        SelectWorldScreen screen(navigator, services);
        screen.resize(427, 240);
        const double scanMs = kit::millis([&] {
            while (!screen.scanDone()) {
                screen.pollScan();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::printf("scan of %d worlds with icons and the first fill: %.1f ms\n", worlds, scanMs);
        std::vector<double> typing, erasing;
        std::vector<size_t> shown;
        const std::string query = "world 1";
        for (int round = 0; round < 3; ++round) {
            for (char c : query) {
                typing.push_back(kit::millis([&] { screen.charTyped(char32_t(c)); }));
                if (round == 0) shown.push_back(screen.shown().size());
            }
            for (size_t i = 0; i < query.size(); ++i)
                erasing.push_back(kit::millis([&] { screen.keyPressed(keys::kBackspace, 0); }));
        }
        std::printf("search keystroke over %d worlds: %.2f ms median typing, %.2f ms median erasing (rows shown:", worlds,
                    median(typing), median(erasing));
        for (size_t n : shown) std::printf(" %zu", n);
        std::printf(")\n");
    }

    // The folder name with 1000 namesakes.
    fs::create_directories(saves / "Same");
    for (int i = 1; i < 1000; ++i) fs::create_directories(saves / ("Same (" + std::to_string(i) + ")"));
    std::string name;
    const int calls = 50;
    const double namingMs = kit::millis([&] {
        for (int i = 0; i < calls; ++i) name = worldFolderNameFor(saves, "Same").value_or("");
    });
    std::printf("worldFolderNameFor with 1000 namesakes: %.0f us a call (gives '%s'); a free name: %.1f us\n",
                namingMs * 1000 / calls, name.c_str(),
                kit::millis([&] { for (int i = 0; i < calls; ++i) (void)worldFolderNameFor(saves, "Fresh"); }) * 1000 / calls);

    // The creation screen's name box over those namesakes.
    {
        CreateWorldScreen screen(navigator, services, nullptr);
        screen.settings.name = "Sam";
        screen.resize(427, 240);
        std::vector<double> keystrokes;
        for (int i = 0; i < 20; ++i) {
            keystrokes.push_back(kit::millis([&] { screen.charTyped(U'e'); }));          // "Same": 1001 probes
            keystrokes.push_back(kit::millis([&] { screen.keyPressed(keys::kBackspace, 0); }));  // "Sam": one
        }
        std::printf("name-box keystroke with 1000 namesakes: %.2f ms median, %.2f ms worst (goal under 5 ms; tooltip '%s')\n",
                    median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                    screen.nameBox ? screen.nameBox->tooltip.c_str() : "");
    }
    // A world row with a very long name.
    {
        uitest::GuiHarness harness(427, 240);
        const Language language;
        const auto rowFrames = [&](const std::string& name, int frames, double& first) {
            LevelSummary s;
            s.folderName = "long";
            s.levelName = name;
            s.lastPlayed = -1;
            s.versionName = "26.3";
            WorldEntry entry(std::make_shared<const LevelSummary>(std::move(s)), language, nullptr);
            const Rect rect{78, 60, 270, 36};
            std::vector<double> steady;
            for (int i = 0; i <= frames; ++i) {
                harness.beginFrame(427, 240);
                const double ms = kit::millis([&] { entry.render(harness.g(), rect, 0, 0, EntryState{false, false, false}); });
                harness.renderer().endFrame();
                if (i == 0) first = ms;
                else steady.push_back(ms);
            }
            return median(steady);
        };
        // The earlier cut: a character off the end, the whole rest measured again.
        const auto oneAtATime = [&](std::string text) {
            const Font& f = harness.font();
            const int room = kWorldRowTextWidth - f.width("...");
            if (f.width(text) <= kWorldRowTextWidth) return text;
            while (!text.empty() && f.width(text) > room) text.pop_back();
            return text + "...";
        };
        const std::string shortName(4000, 'W');
        const std::string longName(65000, 'W');
        std::string oldCut;
        const double oldShort = kit::millis([&] { oldCut = oneAtATime(shortName); });
        double newShort = kit::millis([&] { (void)truncateWithEllipsis(harness.font(), shortName, kWorldRowTextWidth); });
        double first = 0;
        const double steady = rowFrames(longName, 20, first);
        std::printf("a 4,000-character name fitted to a row: %.2f ms one character at a time, %.3f ms in one pass "
                    "(%.0fx; same text: %s)\n",
                    oldShort, newShort, newShort > 0 ? oldShort / newShort : 0.0,
                    oldCut == truncateWithEllipsis(harness.font(), shortName, kWorldRowTextWidth) ? "yes" : "no");
        std::printf("world row of a 65,000-character name: first frame %.3f ms, then %.3f ms a frame median "
                    "(goal under 1 ms; before, every frame cut it one character at a time)\n",
                    first, steady);
    }

    fs::remove_all(game);
    return 0;
}
