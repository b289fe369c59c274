#pragma once
// Runs the Drovik program of this build tree in a private home (demo assets, game folder, log
// and data folders) under the test display, and reads its captures back with the independent
// PNG reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "client/world/new_world.h"

namespace drovik::runtest {

namespace fs = std::filesystem;

inline fs::path binDir() {
    if (const char* dir = std::getenv("DROVIK_BIN_DIR")) return dir;
    return fs::path(DROVIK_BINARY_DIR) / "bin";
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

inline std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The demo tree the build made with this tree's demo tool (five seconds under the sanitizers,
// so made once rather than for every run); a run copies it, since a run may change its assets.
inline fs::path demoTree() { return DROVIK_TEST_DEMO; }
inline void copyDemoTree(const fs::path& to) {
    ASSERT_TRUE(fs::is_directory(fs::path(demoTree()) / "assets")) << demoTree() << ": build the drovik_test_demo target";
    fs::copy(demoTree(), to, fs::copy_options::recursive);
}

inline RunResult runCommand(const std::string& command) {
    RunResult result;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The independent PNG reader's line for a file.
inline std::string decodePng(const fs::path& file, const std::string& places = "") {
    RunResult r = runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py") + " " +
                             quote(file.string()) + " " + places);
    std::string line = r.output;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// A private home for one run: demo assets, game folder, log folder and data folders.
class ClientRun : public ::testing::Test {
protected:
    fs::path root;
    fs::path game;  // the game folder of a run that plays, made by makeGame

    // The game folder <root>/game with its options file.
    void makeGame(const std::string& options) {
        game = root / "game";
        fs::create_directories(game);
        std::ofstream(game / "drovik_options.txt") << options;
    }
    // A flat world of seed 7 (the simple terrain, its ground top at y -61) in the game folder.
    void makeFlatWorld(const std::string& name) {
        std::string error;
        NewWorldSettings settings;
        settings.name = name;
        settings.worldPreset = 1;
        ASSERT_TRUE(createWorld(savesFolderFor(game), name, settings, 7, 0, error)) << error;
    }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
        root = fs::temp_directory_path() / ("drovik-run-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_NO_FATAL_FAILURE(copyDemoTree(root / "demo"));
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    // "env ..." for a client run: the private folders and the test's environment.
    std::string clientEnvironment(const std::string& environment) {
        // Mesa's drivers keep a few allocations until the process ends; the leak checker of a
        // sanitized build would count them against the client. No session bus is reachable:
        // SDL's start-up would otherwise have D-Bus fork and exec "dbus-launch" from the audio
        // thread of a busy process, which can deadlock a sanitized child before its exec.
        return "env LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0"
               " APPDATA=" + quote((root / "roaming").string()) + " LOCALAPPDATA=" + quote((root / "local").string()) +
               " DROVIK_LOG_DIR=" + quote((root / "logs").string()) +
               " DBUS_SESSION_BUS_ADDRESS=" + quote("unix:path=" + (root / "no-session-bus").string()) + " " + environment;
    }
    // The client's program and its assets, followed by the run's arguments.
    std::string clientProgram(const std::string& arguments) {
        return quote((binDir() / "Drovik").string()) + " --assets " + quote((root / "demo" / "assets").string()) + " " +
               arguments;
    }

    RunResult client(const std::string& arguments, const std::string& environment = "") {
        // A client that never ends fails its test with what it printed (exit 124) instead of
        // holding the whole shard until CTest's limit.
        return runCommand("cd " + quote(root.string()) + " && " + clientEnvironment(environment) + " timeout -k 10 300 " +
                          clientProgram(arguments));
    }

    std::string decode(const fs::path& file, const std::string& places = "") { return decodePng(file, places); }
};

inline std::vector<std::string> pixelsAt(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields, pixels;
    for (std::string field; in >> field;) fields.push_back(field);
    for (size_t i = 6; i < fields.size(); ++i) pixels.push_back(fields[i]);
    return pixels;
}

// Points along a GUI row from x0 to x1 (exclusive), scaled to framebuffer pixels.
inline std::string rowPoints(int x0, int x1, int y, int scale) {
    std::string points;
    for (int x = x0; x < x1; ++x) points += " " + std::to_string(x * scale) + "," + std::to_string(y * scale);
    return points;
}

inline size_t countOf(const std::vector<std::string>& pixels, const std::string& rgba) {
    return size_t(std::count(pixels.begin(), pixels.end(), rgba));
}

// The pixels of several point lists of one picture, read by one run of the PNG reader: one list
// of "rrggbbaa" for each (empty ones when the reader failed).
inline std::vector<std::vector<std::string>> pixelGroups(const fs::path& file, const std::vector<std::string>& groups) {
    std::string places;
    std::vector<size_t> counts;
    for (const std::string& group : groups) {
        places += group;
        std::istringstream in(group);
        size_t n = 0;
        for (std::string point; in >> point;) ++n;
        counts.push_back(n);
    }
    const std::vector<std::string> pixels = pixelsAt(decodePng(file, places));
    std::vector<std::vector<std::string>> out;
    size_t at = 0;
    for (size_t n : counts) {
        std::vector<std::string> group;
        if (pixels.size() >= at + n) group.assign(pixels.begin() + long(at), pixels.begin() + long(at + n));
        at += n;
        out.push_back(std::move(group));
    }
    return out;
}

// The title screen on the demo tree, 427 x 240 GUI pixels at `scale`, as the capture test knows
// it: the panorama's sky, the logo and badge, the buttons' faces and labels, the version text.
inline void expectTitleScreen(const fs::path& out, int s) {
    const std::vector<std::vector<std::string>> seen = pixelGroups(
        out, {rowPoints(5, 6, 100, s), rowPoints(85, 341, 35, s), rowPoints(149, 277, 70, s), rowPoints(220, 221, 213, s),
              rowPoints(215, 313, 218, s), rowPoints(120, 121, 93, s), rowPoints(113, 313, 98, s),
              rowPoints(120, 121, 165, s), rowPoints(113, 313, 170, s), rowPoints(2, 100, 232, s)});
    // The panorama's sky at the left edge, away from the vignette's lines and the overlay's
    // shading: blue over red and green.
    const std::vector<std::string>& sky = seen[0];
    ASSERT_EQ(sky.size(), 1u);
    const unsigned long rgba = std::stoul(sky[0], nullptr, 16);
    const int red = int(rgba >> 24), green = int((rgba >> 16) & 255), blue = int((rgba >> 8) & 255);
    EXPECT_GT(blue, 180) << sky[0];
    EXPECT_GT(blue, red + 30) << sky[0];
    EXPECT_GT(blue, green) << sky[0];
    // The logo's lit letter tops at its row 5 (GUI y 35), the badge's gold at its row 3.
    EXPECT_GT(countOf(seen[1], "babec8ff"), 20u);
    EXPECT_GT(countOf(seen[2], "ecc450ff"), 5u);
    // The Quit, Singleplayer and Mods buttons' faces and white labels.
    EXPECT_EQ(seen[3], std::vector<std::string>{"6f6f6fff"});
    EXPECT_GT(countOf(seen[4], "ffffffff"), 10u);
    EXPECT_EQ(seen[5], std::vector<std::string>{"6f6f6fff"});
    EXPECT_GT(countOf(seen[6], "ffffffff"), 10u);
    EXPECT_EQ(seen[7], std::vector<std::string>{"6f6f6fff"});
    EXPECT_GT(countOf(seen[8], "ffffffff"), 10u);
    // The version text in the bottom-left corner.
    EXPECT_GT(countOf(seen[9], "ffffffff"), 10u);
}

}  // namespace drovik::runtest
