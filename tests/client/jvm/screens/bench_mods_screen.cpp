// The mods screen over a folder of 200 jars (copies of the kit's, the Forge jar's first so the
// first selection runs nothing): the opening (the folder read, every entry's metadata and
// verdict, the widgets and rows) before any report (goal under 100 ms), a keystroke's refilter,
// and one report whose start-up spends its whole budget, which the frame that selects the mod
// waits for. The opening is measured again over jars the size of real mods: the kit's with 3000
// classes and 300 images more each.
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
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/kit/kit.h"

namespace {

using namespace drovik;
namespace fs = std::filesystem;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The kit jar with 3000 classes and 300 images more, stored, as a real mod holds thousands.
void writeLargeJar(fs::path const& from, fs::path const& to) {
    std::optional<ZipArchive> kit = ZipArchive::open(from);
    if (!kit) return;
    test::ZipFixture jar;
    for (std::string const& name : kit->names())
        if (auto bytes = kit->read(name)) jar.add(name, *bytes);
    std::string const kind = from.stem().string();
    std::vector<uint8_t> const classBytes(200, 0xCA);
    std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    png.resize(108);
    for (int i = 0; i < 3000; ++i)
        jar.add("com/example/" + kind + "/part" + std::to_string(i % 40) + "/SomeClassOfTheMod" + std::to_string(i) + ".class",
                classBytes);
    for (int i = 0; i < 300; ++i) jar.add("assets/" + kind + "/textures/item/texture_" + std::to_string(i) + ".png", png);
    jar.write(to);
}

// The median and best of ten openings of the screen over the folder, in milliseconds.
std::pair<double, double> openings(ScreenNavigator& navigator, ScreenServices& services) {
    std::vector<double> times;
    for (int round = 0; round < 10; ++round) {
        auto start = std::chrono::steady_clock::now();
        ModsScreen screen(navigator, services);
        screen.resize(854, 480);
        times.push_back(since(start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[0]};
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

    const fs::path large = kit::freshFolder("bench-mods-screen-large");
    fs::copy_file(fs::path(DROVIK_KIT_MODS) / "forge.jar", large / "forge.jar");
    for (const char* kind : kinds) writeLargeJar(fs::path(DROVIK_KIT_MODS) / (std::string(kind) + ".jar"), large / (std::string(kind) + ".jar"));
    for (int i = 1; i < jars; ++i) {
        const char* kind = kinds[i % (sizeof kinds / sizeof *kinds)];
        fs::copy_file(large / (std::string(kind) + ".jar"), large / (kind + std::to_string(i) + ".jar"));
    }
    for (const char* kind : kinds) fs::remove(large / (std::string(kind) + ".jar"));
    services.modsDir = large;
    auto [median, best] = openings(navigator, services);
    std::printf("%d jars of 3000 classes and 300 images more: opening %.1f ms median (best %.1f; goal under 100 ms)\n",
                jars, median, best);
    fs::remove_all(large);

    jvm::ModOptions options;
    auto start = std::chrono::steady_clock::now();
    jvm::ModStatus status = loadModReport(fs::path(DROVIK_KIT_MODS) / "startloop.jar", options);
    std::printf("a report whose start-up spends its budget (%llu instructions): %.0f ms, which the frame waits for\n",
                static_cast<unsigned long long>(status.instructionsUsed), since(start));
    fs::remove_all(folder);
    return 0;
}
