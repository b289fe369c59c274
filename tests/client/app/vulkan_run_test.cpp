// The client drawn by the Vulkan back end (lavapipe, validation on): its log lines, a capture of
// the title screen with the capture test's pixel checks, a visible run whose window shows the
// title screen through the swapchain and that a scripted click on Quit ends; and the release
// client on a machine without the Vulkan loader, which draws with OpenGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "client/world/new_world.h"
#include "platform/png_writer.h"
#include "tests/client/app/child_run.h"
#include "tests/client/app/client_run.h"
#include "tests/client/app/display_lock.h"
#include "tests/client/app/tower_world.h"
#include "tests/vk_harness/vk_harness.h"

namespace drovik {
namespace {

using namespace runtest;

// What every run on Vulkan says: the API, the device and no validation message.
void expectVulkanLines(const std::string& output) {
    EXPECT_NE(output.find("graphics API: vulkan\n"), std::string::npos) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(R"(\[drovik\] Vulkan 1\.3\.\d+ on llvmpipe)"))) << output;
    EXPECT_NE(output.find("[vulkan] validation: 0 error(s)\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("[vulkan] validation ERROR"), std::string::npos) << output;
    EXPECT_EQ(output.find("[vulkan] validation warning"), std::string::npos) << output;
}

TEST_F(ClientRun, TheTitleScreenCapturedOnVulkan) {
    const fs::path out = root / "title.png";
    RunResult run = client("--graphics-api vulkan --capture " + quote(out.string()) + " --capture-after 2.3 --background");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectVulkanLines(run.output);
    EXPECT_NE(run.output.find("saved 854x480 frame to "), std::string::npos) << run.output;
    expectTitleScreen(out, 2);
}

// The window as X shows it, read while the run goes on: the title screen, presented through the
// swapchain; then the click on Quit at GUI (264, 220) ends the run.
TEST_F(ClientRun, AVisibleRunOnVulkanPresentsAndQuitsOnAClick) {
    DisplayLock lock;  // no other test's window over ours
    std::map<std::string, std::optional<std::string>> environment = {
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"ASAN_OPTIONS", "detect_leaks=0"},
        {"APPDATA", (root / "roaming").string()},
        {"LOCALAPPDATA", (root / "local").string()},
        {"DROVIK_LOG_DIR", (root / "logs").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-session-bus").string()},
    };
    test::ChildResult result;
    std::thread client([&] {
        result = test::runChild({(binDir() / "Drovik").string(), "--assets", (root / "demo" / "assets").string(),
                                 "--graphics-api", "vulkan", "--click", "528,440@6"},
                                environment, root, 180);
    });
    // The fade is over after a second of frames: the Quit button's face shows.
    const fs::path shown = root / "window.png";
    bool seen = false;
    for (int i = 0; i < 1200 && !seen; ++i) {
        int width = 0, height = 0;
        const std::vector<uint8_t> pixels = vktest::readChildWindowPixels("Drovik", width, height);
        // The faces of Quit, Singleplayer and Mods (GUI points, scale 2).
        auto face = [&](int x, int y, uint8_t grey) {
            const uint8_t* p = &pixels[(size_t(y) * 2 * 854 + size_t(x) * 2) * 4];
            return p[0] == grey && p[1] == grey && p[2] == grey;
        };
        if (width == 854 && height == 480 && face(220, 213, 0x6f) && face(120, 93, 0x6f) && face(120, 165, 0x6f))
            seen = platform::writePngFile(shown, width, height, pixels.data());
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    client.join();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    expectVulkanLines(result.out + result.err);
    ASSERT_TRUE(seen) << "the window never showed the title screen\n" << result.out << result.err;
    expectTitleScreen(shown, 2);
}

// "--play" of the tower world at noon and at midnight, drawn by each back end: the same pictures
// (every channel within 3 except at most 0.1 % of the pixels). No clouds: they follow the clock;
// no far terrain: how many of its tiles are built by the capture depends on the machine;
// the capture comes a second after the world was first drawn (however long the loading took),
// once the first-person arm has risen into its place.
TEST_F(ClientRun, TheTowerWorldOnVulkanIsTheOpenGlPicture) {
    makeGame("renderDistance:4\nvignette:false\nchunkSectionFadeInTime:0\nrenderClouds:0\nlodsEnabled:false\n");
    makeTowerWorld(root / "demo", root / "cache", game);
    if (HasFatalFailure()) return;
    const std::string script = std::string(DROVIK_SOURCE_DIR) + "/tests/vk_harness/png_compare.py";
    for (const char* time : {"6000", "18000"}) {
        SCOPED_TRACE(std::string("time ") + time);
        std::map<std::string, fs::path> pictures;
        for (const char* api : {"opengl", "vulkan"}) {
            pictures[api] = root / (std::string("tower-") + time + "-" + api + ".png");
            RunResult run = client("--game-dir " + quote(game.string()) + " --play Tower --cam 0.5,200,-6.5,0,0 --time " + time +
                                   " --graphics-api " + api + " --capture " + quote(pictures[api].string()) +
                                   " --capture-after 1 --background",
                                   "DROVIK_SCRIPT_AFTER_READY=1");
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
            if (std::string(api) == "vulkan") expectVulkanLines(run.output);
        }
        RunResult compared = runCommand("python3 -S " + quote(script) + " " + quote(pictures["opengl"].string()) + " " +
                                        quote(pictures["vulkan"].string()) + " --tolerance 3 --fraction 0.001 --diff " +
                                        quote((root / (std::string("tower-") + time + "-difference.png")).string()));
        std::printf("tower at %s: %s", time, compared.output.c_str());
        EXPECT_EQ(compared.exitCode, 0) << compared.output;
    }
    if (HasFailure()) std::filesystem::copy(root, fs::temp_directory_path() / "tower-kept", fs::copy_options::recursive);
}

// The resident size in KiB of this process's child running `program` (0 when there is none).
long childResidentKiB(const std::string& program) {
    long found = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status("/proc/" + pid + "/status");
        std::string line, name;
        long parent = -1, resident = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.rfind("PPid:", 0) == 0) parent = std::atol(line.c_str() + 5);
            else if (line.rfind("VmRSS:", 0) == 0) resident = std::atol(line.c_str() + 6);
        }
        if (name == program && parent == long(::getpid())) found = resident;
    }
    ::closedir(proc);
    return found;
}

// The release client plays a flat world on Vulkan (lavapipe) at render distance 8 for 60 s, at
// rest, walking from 20 s to 40 s, then at rest again, its script's times counted from the world's
// first frame; its resident size, read every second, stays within 20 MB of what it was 20 s after
// the log's "spawn area loaded in" line. (It grew 5 to 11 MB a second while the driver kept a
// compiled copy of the sky's shader for every frame. Counted from the start instead, a loaded
// machine put the world's first frames past the 20th second, and with them the driver's one-time
// compiles for the first HUD frame: 12 to 16 MB in a second.)
TEST(ReleaseClient, APlayedWorldOnVulkanKeepsItsResidentSizeFlat) {
    const char* releaseBin = std::getenv("DROVIK_RELEASE_BIN_DIR");
    if (!releaseBin || !*releaseBin) GTEST_SKIP() << "DROVIK_RELEASE_BIN_DIR (set by tools/test) names no release build";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
    const fs::path bin = releaseBin;
    const fs::path root = fs::temp_directory_path() / ("drovik-release-vulkan-memory-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "game");
    ASSERT_NO_FATAL_FAILURE(copyDemoTree(root / "demo"));
    std::ofstream(root / "game" / "drovik_options.txt") << "renderDistance:8\nlodsEnabled:false\n";
    NewWorldSettings settings;
    settings.name = "Flat";
    settings.worldPreset = 1;
    std::string error;
    ASSERT_TRUE(createWorld(savesFolderFor(root / "game"), "Flat", settings, 7, 0, error)) << error;

    const std::map<std::string, std::optional<std::string>> environment = {
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        {"APPDATA", (root / "roaming").string()},
        {"LOCALAPPDATA", (root / "local").string()},
        {"DROVIK_LOG_DIR", (root / "logs").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-session-bus").string()},
        {"DROVIK_VK_VALIDATION", std::nullopt},
        {"DROVIK_SCRIPT_AFTER_READY", "1"},
    };
    test::ChildResult result;
    std::thread client([&] {
        result = test::runChild({(bin / "Drovik").string(), "--assets", (root / "demo" / "assets").string(), "--game-dir",
                                 (root / "game").string(), "--play", "Flat", "--graphics-api", "vulkan", "--key",
                                 "87@20+", "--key", "87@40-", "--capture", (root / "end.png").string(),
                                 "--capture-after", "60"},
                                environment, root, 360);
    });
    // (seconds since the start, KiB), about one a second while the client runs, and when the log
    // first said the spawn area was loaded (after 107 s once on a machine at load 65).
    std::vector<std::pair<double, long>> resident;
    std::optional<double> readyAt;
    const fs::path log = root / "logs" / "latest.log";
    const auto start = std::chrono::steady_clock::now();
    for (int sample = 0; sample < 350; ++sample) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long now = childResidentKiB("Drovik");
        if (now == 0 && sample > 5) break;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!readyAt) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("spawn area loaded in ") != std::string::npos) readyAt = seconds;
        }
        resident.emplace_back(seconds, now);
    }
    client.join();
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("graphics API: vulkan\n"), std::string::npos) << result.out;
    ASSERT_TRUE(readyAt.has_value()) << result.out;
    ASSERT_FALSE(resident.empty());
    ASSERT_GT(resident.back().first - *readyAt, 55.0);
    long at20 = -1, highest = 0;
    std::string figures = " ready at " + std::to_string(int(*readyAt)) + " s;";
    double nextFigure = 20;
    for (const auto& [seconds, kib] : resident) {
        const double played = seconds - *readyAt;
        if (played < 20) continue;
        if (at20 < 0) at20 = kib;
        highest = std::max(highest, kib);
        if (played >= nextFigure) {
            figures += " " + std::to_string(int(played)) + " s: " + std::to_string(kib / 1024) + " MB;";
            nextFigure += 5;
        }
    }
    std::printf("resident size:%s\n", figures.c_str());
    EXPECT_LE(highest - at20, 20 * 1024) << figures;
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

// The release client under a preload through which the Vulkan loader cannot be opened: the
// window falls back to OpenGL with the probe's sentence in the log line, and the capture is the
// title screen as on OpenGL.
TEST(ReleaseClient, WithoutTheVulkanLoaderItDrawsWithOpenGl) {
    const char* releaseBin = std::getenv("DROVIK_RELEASE_BIN_DIR");
    if (!releaseBin || !*releaseBin) GTEST_SKIP() << "DROVIK_RELEASE_BIN_DIR (set by tools/test) names no release build";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
    const fs::path bin = releaseBin, preload = binDir() / "libdrovik_no_vulkan_loader.so";
    ASSERT_TRUE(fs::exists(bin / "Drovik")) << bin;
    ASSERT_TRUE(fs::exists(preload)) << preload;
    const fs::path root = fs::temp_directory_path() / ("drovik-release-no-vulkan-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ASSERT_NO_FATAL_FAILURE(copyDemoTree(root / "demo"));
    const fs::path out = root / "title.png";
    RunResult run = runCommand("cd " + quote(root.string()) + " && env LIBGL_ALWAYS_SOFTWARE=1 LD_PRELOAD=" +
                               quote(preload.string()) + " APPDATA=" + quote((root / "roaming").string()) +
                               " LOCALAPPDATA=" + quote((root / "local").string()) + " DROVIK_LOG_DIR=" +
                               quote((root / "logs").string()) + " timeout -k 10 120 " + quote((bin / "Drovik").string()) +
                               " --assets " + quote((root / "demo" / "assets").string()) +
                               " --graphics-api vulkan --capture " + quote(out.string()) + " --capture-after 2.3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("graphics API: opengl - vulkan cannot be used (no Vulkan loader on this PC "
                              "(vulkan-1.dll / libvulkan.so.1)): drawing with opengl\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("OpenGL "), std::string::npos) << run.output;
    expectTitleScreen(out, 2);
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace
}  // namespace drovik
