// The mods screen over a folder of 200 jars (copies of the kit's, the Forge jar's first so the
// first selection runs nothing): the opening (the folder read, every entry's metadata and
// verdict, the widgets and rows) before any report (goal under 100 ms), a keystroke's refilter,
// and one report whose start-up spends its whole budget, which the frame that selects the mod
// waits for.
//   bench_mods_screen [jars, default 200]
#include "client/jvm/screens/mods_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/ui/edit_box.h"
#include "client/ui/screen_services.h"
#include "common/archive/mod_jar.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/kit.h"

namespace {

using namespace drovik;
namespace fs = std::filesystem;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int jars = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    log::logger().echoToConsole = false;
    setenv("DROVIK_MODAPI_JAR", DROVIK_MODAPI_JAR, 0);
    const fs::path folder = kit::freshFolder("bench-mods-screen");
    const char* kinds[] = {"button", "hud", "files", "kitmod", "kitshare", "optimiser", "tickloop"};
    fs::copy_file(fs::path(DROVIK_KIT_MODS) / "forge.jar", folder / "forge.jar");
    for (int i = 1; i < jars; ++i) {
        const char* kind = kinds[i % (sizeof kinds / sizeof *kinds)];
        fs::copy_file(fs::path(DROVIK_KIT_MODS) / (std::string(kind) + ".jar"), folder / (kind + std::to_string(i) + ".jar"));
    }
    Font font(uitest::fixedFontData(false));
    uitest::FakeUiContext ui(font);
    uitest::RecordingNavigator navigator(ui);
    ScreenServices services;
    services.modsDir = folder;
    services.font = &font;

    std::vector<double> opening, keystroke, scan;
    for (int round = 0; round < 10; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (scanModFolder(folder).size() != static_cast<size_t>(jars)) std::printf("the scan missed jars\n");
        scan.push_back(since(start));
        start = std::chrono::steady_clock::now();
        ModsScreen screen(navigator, services);
        screen.resize(854, 480);
        opening.push_back(since(start));
        if (screen.selected != 0 || screen.reports[0]) std::printf("the first entry was run\n");
        start = std::chrono::steady_clock::now();
        screen.searchBox->setValue("kit");
        screen.searchBox->onChange("kit");
        keystroke.push_back(since(start));
    }
    std::sort(opening.begin(), opening.end());
    std::sort(keystroke.begin(), keystroke.end());
    std::sort(scan.begin(), scan.end());
    std::printf("%d jars: opening %.1f ms median (best %.1f; goal under 100 ms), of which the folder's read %.1f ms; a "
                "keystroke %.2f ms median\n",
                jars, opening[opening.size() / 2], opening[0], scan[scan.size() / 2], keystroke[keystroke.size() / 2]);

    jvm::ModOptions options;
    auto start = std::chrono::steady_clock::now();
    jvm::ModStatus status = loadModReport(fs::path(DROVIK_KIT_MODS) / "startloop.jar", options);
    std::printf("a report whose start-up spends its budget (%llu instructions): %.0f ms, which the frame waits for\n",
                static_cast<unsigned long long>(status.instructionsUsed), since(start));
    fs::remove_all(folder);
    return 0;
}
