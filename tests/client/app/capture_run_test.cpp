#include "client/app/core/folders.h"

// Runs the Drovik program on the demo asset tree under the test display: captures, screenshots
// through scripted keys, and the crash test's switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/client/app/client_run.h"

using namespace drovik::runtest;

TEST(DemoAssets, ToolsGiveTheirUsageAndRefuseUnknownOptions) {
    // "--help" once made a demo tree in a folder named "--help".
    const fs::path work = fs::temp_directory_path() / ("drovik-demo-usage-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string program = quote((binDir() / "drovik-make-demo").string());
    const std::string script = quote(std::string(DROVIK_SOURCE_DIR) + "/tools/make-demo-assets");
    for (const std::string& tool : {program, "bash " + script}) {
        RunResult help = runCommand("cd " + quote(work.string()) + " && " + tool + " --help");
        EXPECT_EQ(help.exitCode, 0) << tool << "\n" << help.output;
        EXPECT_NE(help.output.find("usage: "), std::string::npos) << help.output;
        for (const char* option : {"--bogus", "-x"}) {
            RunResult unknown = runCommand("cd " + quote(work.string()) + " && " + tool + " " + option);
            EXPECT_EQ(unknown.exitCode, 2) << tool << " " << option << "\n" << unknown.output;
            EXPECT_NE(unknown.output.find(std::string("unknown option ") + option), std::string::npos) << unknown.output;
        }
        RunResult none = runCommand("cd " + quote(work.string()) + " && " + tool);
        EXPECT_EQ(none.exitCode, 2) << none.output;
        EXPECT_TRUE(fs::is_empty(work)) << tool;  // no folder was made for any of them
    }
    fs::remove_all(work);
}

TEST(DemoAssets, TreePassesTheMenuAssetCheckAndEveryFileReads) {
    const fs::path out = fs::temp_directory_path() / ("drovik-demo-" + std::to_string(::getpid()));
    fs::remove_all(out);
    RunResult made = runCommand(quote((binDir() / "drovik-make-demo").string()) + " " + quote(out.string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const fs::path assets = out / "assets";
    EXPECT_TRUE(drovik::hasMenuAssets(assets));
    // Every PNG decodes with the independent reader; the JSON files parse.
    std::string pngList, jsonList;
    int pngs = 0, blockPngs = 0, spritePngs = 0, celestialPngs = 0, itemPngs = 0;
    for (auto& entry : fs::recursive_directory_iterator(assets)) {
        if (entry.path().extension() == ".png") {
            ++pngs;
            const std::string relative = entry.path().lexically_relative(assets).generic_string();
            if (relative.starts_with("zuriredev/textures/block/") || relative.starts_with("zuriredev/textures/colormap/"))
                ++blockPngs;
            if (relative.starts_with("zuriredev/textures/environment/celestial/")) ++celestialPngs;
            if (relative.starts_with("zuriredev/textures/item/")) ++itemPngs;
            // Every GUI sprite comes with its scaling file, which parses as JSON too.
            if (relative.starts_with("zuriredev/textures/gui/sprites/")) {
                ++spritePngs;
                const fs::path meta = entry.path().string() + ".mcmeta";
                EXPECT_TRUE(fs::is_regular_file(meta)) << relative;
                jsonList += " " + quote(meta.string());
            }
            pngList += " " + quote(entry.path().string());
        } else if (entry.path().extension() == ".json") {
            jsonList += " " + quote(entry.path().string());
        }
    }
    RunResult layouts = runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py") +
                                   " --layout" + pngList);
    EXPECT_EQ(layouts.exitCode, 0) << layouts.output;
    EXPECT_EQ(std::count(layouts.output.begin(), layouts.output.end(), '\n'), pngs) << layouts.output;
    RunResult json = runCommand("python3 -S -c 'import json,sys; [json.load(open(f)) for f in sys.argv[1:]]'" + jsonList);
    EXPECT_EQ(json.exitCode, 0) << json.output;
    // Title, badge, font page, six panorama faces and their overlay, beside the GUI sprites of
    // the 19 widget states, the tooltip's two, the title's three icons, the toast and its music
    // notes, the clouds and the rain, the block textures (with the crack stages) and colour maps,
    // the sun and the eight moon phases; the HUD's 34 sprites, the spyglass scope and the 18
    // default skins; the eight pictures of the demo's entity models and the paintings' three;
    // the server list's 18 sprites and the unknown server's icon, which the world list shows too
    // (the world list's six sprites count with the GUI sprites); the chest's two and the
    // shield's; the armour's, the leather overlay's and the wings' seven; the test cape; the rare
    // logo; the unknown pack's icon; the container screens' 15 panels (the inventory, the creative
    // inventory's three tabs and the eleven block and server containers) and their 62 sprites
    // (among them the 28 creative tabs); the game-mode switcher's panel, the advancements window
    // and its stone background.
    EXPECT_EQ(pngs - blockPngs - spritePngs - celestialPngs - itemPngs,
              12 + 1 + 18 + 8 + 3 + 1 + 3 + 7 + 1 + 1 + 1 + 15 + 3);
    EXPECT_GT(itemPngs, 20);
    EXPECT_EQ(celestialPngs, 9);
    EXPECT_EQ(spritePngs, 26 + 34 + 18 + 6 + 62 + 8 + 2 + 4 + 6);
    // The logo and the badge lie inside the regions the title screen shows: their lowest rows
    // (below 44 of 64 and 56 of 64) are clear.
    const fs::path title = assets / "zuriredev/textures/gui/title";
    RunResult logo = runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py") +
                                " " + quote((title / "zuriredev.png").string()) + " 0,44 128,50 255,63");
    EXPECT_NE(logo.output.find("256 64 6 8 0 255 00000000 00000000 00000000"), std::string::npos) << logo.output;
    RunResult badge = runCommand("python3 -S " + quote(std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py") +
                                 " " + quote((title / "edition.png").string()) + " 0,56 256,60 511,63");
    EXPECT_NE(badge.output.find("512 64 6 8 0 255 00000000 00000000 00000000"), std::string::npos) << badge.output;
    EXPECT_GT(blockPngs, 0);
    // A second run changes nothing.
    const auto stamp = fs::last_write_time(assets / "zuriredev/textures/font/ascii.png");
    ASSERT_EQ(runCommand(quote((binDir() / "drovik-make-demo").string()) + " " + quote(out.string())).exitCode, 0);
    EXPECT_EQ(fs::last_write_time(assets / "zuriredev/textures/font/ascii.png"), stamp);
    fs::remove_all(out);
}

// The RGBA pixels of a file at GUI points, each point scaled by `scale`, through the independent
// reader.
TEST_F(ClientRun, CaptureShowsTheTitleScreen) {
    // 854 x 480 is GUI scale 2; "--size 427x240" scale 1: the same GUI of 427 x 240 either way.
    struct Case {
        std::string size;
        int scale;
    };
    for (const Case& c : {Case{"", 2}, Case{"--size 427x240 ", 1}}) {
        const fs::path out = root / ("title" + std::to_string(c.scale) + ".png");
        RunResult run = client(c.size + "--capture " + quote(out.string()) + " --capture-after 2.3 --background");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const int w = 427 * c.scale, h = 240 * c.scale;
        EXPECT_NE(run.output.find("saved " + std::to_string(w) + "x" + std::to_string(h) + " frame to "),
                  std::string::npos) << run.output;
        expectTitleScreen(out, c.scale);
    }
}

TEST_F(ClientRun, AScriptedClickOnQuitEndsTheRunWithZero) {
    // Quit's centre is GUI (264, 220): window (528, 440) at 854 x 480. The fade still runs at
    // 0.5 s: the invisible button takes the click.
    RunResult run = client("--background --click 528,440@0.5", "DROVIK_NO_PACING=1 timeout 60");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(ClientRun, EachFontWarningIsLoggedWithItsOwnLine) {
    // A provider of a kind the font does not read, put first in the demo font's definition.
    const fs::path definition = root / "demo/assets/zuriredev/font/default.json";
    std::ifstream in(definition);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    in.close();
    text.replace(text.find("\"providers\": ["), 14, "\"providers\": [{\"type\": \"ttf\"}, {\"type\": \"legacy_unicode\"},");
    std::ofstream(definition) << text;
    RunResult run = client("--capture " + quote((root / "f.png").string()) + " --capture-after 0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* kind : {"ttf", "legacy_unicode"})
        EXPECT_NE(run.output.find(std::string("[drovik] font: font provider '") + kind + "' in zuriredev:font/default.json"),
                  std::string::npos)
            << run.output;
    EXPECT_NE(run.output.find("language strings"), std::string::npos) << run.output;
}

TEST_F(ClientRun, AMissingPanoramaFaceEndsTheRunNamingIt) {
    // Cube face 0 (+X) is the file panorama_1.png.
    fs::remove(root / "demo/assets/zuriredev/textures/gui/title/background/panorama_1.png");
    RunResult run = client("--background", "DROVIK_NO_PACING=1 timeout 60");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("missing or broken panorama face zuriredev:textures/gui/title/background/panorama_1.png"),
              std::string::npos)
        << run.output;
}

TEST_F(ClientRun, CaptureOfOtherSizesWritesTheirFramebuffer) {
    const fs::path small = root / "small.png";
    RunResult run = client("--size 320x200 --capture " + quote(small.string()) + " --capture-after 0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(decode(small, "--layout"), "320 200 6 8");
    // A capture run without "--game-dir" writes no options file.
    EXPECT_FALSE(fs::exists(root / "roaming" / ".zuriredev" / "drovik_options.txt"));
}

TEST_F(ClientRun, CaptureIntoAMissingFolderEndsWithThree) {
    const fs::path out = root / "no such folder" / "frame.png";
    RunResult run = client("--capture " + quote(out.string()) + " --capture-after 0");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("FAILED to save 854x480 frame at " + out.generic_string()), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(out.parent_path()));
}

TEST_F(ClientRun, ScriptedScreenshotKeysWriteNumberedFiles) {
    const fs::path game = root / "game";
    // The key sets a screenshot request that the frame's end takes, so two presses due in one
    // frame make one shot: they are far enough apart for the slow first frames of a loaded
    // machine under the sanitizers (0.6 s apart was one frame there).
    RunResult run = client("--game-dir " + quote(game.string()) + " --key 291@0.2 --key 291@1.6 --capture " +
                           quote((root / "end.png").string()) + " --capture-after 2.1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With its own game folder a capture run saves the options at its end.
    EXPECT_TRUE(fs::is_regular_file(game / "drovik_options.txt"));
    std::vector<fs::path> shots;
    for (auto& entry : fs::directory_iterator(game / "screenshots")) shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 2u) << run.output;
    // The end capture shows the message of the second shot at (2, GUI height - 47) in white over
    // its half-dark band: GUI 427 x 240 at scale 2.
    EXPECT_GT(countOf(pixelsAt(decode(root / "end.png", rowPoints(2, 110, 195, 2))), "ffffffff"), 5u);
    const std::regex name(R"(\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d(_1)?\.png)");
    for (const fs::path& shot : shots) {
        EXPECT_TRUE(std::regex_match(shot.filename().string(), name)) << shot;
        EXPECT_EQ(decode(shot, "--layout"), "854 480 6 8") << shot;
        EXPECT_NE(run.output.find("Saved screenshot as " + shot.filename().string()), std::string::npos)
            << run.output;
    }
}

TEST_F(ClientRun, CrashTestSwitch) {
    // The switch acts after 4 s; the hidden window's frames are paced meanwhile (one every tenth of
    // a second), so those seconds cost the processor little.
    // "throw" leaves the run after 4 s of frames: exit code 1 and the message on standard error.
    RunResult run = client("--background --capture " + quote((root / "never.png").string()) + " --capture-after 30",
                           "DROVIK_TEST_CRASH=throw");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("DROVIK_TEST_CRASH=throw: failing now"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[drovik] fatal: a test error (DROVIK_TEST_CRASH=throw)"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(root / "never.png"));

    // "abort" goes through the crash handler: a report that says what the run was doing.
    run = client("--background", "DROVIK_TEST_CRASH=abort");
    EXPECT_EQ(run.exitCode, 3) << run.output;
    std::string report;
    for (auto& entry : fs::directory_iterator(root / "logs"))
        if (entry.path().filename().string().rfind("crash-", 0) == 0) {
            // The "throw" run above left a report too; this one's log lines name "abort".
            std::ifstream in(entry.path());
            std::string text{std::istreambuf_iterator<char>(in), {}};
            if (text.find("DROVIK_TEST_CRASH=abort") != std::string::npos) report = text;
        }
    EXPECT_NE(report.find("window: 854x480 framebuffer, opengl, not focused"), std::string::npos) << report;
    EXPECT_NE(report.find("options: render distance 12, LODs 128 chunks, language en_us"), std::string::npos)
        << report;
    EXPECT_NE(report.find("world: no world is open"), std::string::npos) << report;
    EXPECT_NE(report.find("screen: drovik::TitleScreen (1 open)"), std::string::npos) << report;

    // "thread" ends the process from a worker's uncaught exception, and "null" through the access
    // violation (the undefined-behaviour checker of a sanitized build stops that one earlier).
    struct CrashCase {
        const char* value;
        const char* what;
    };
    std::vector<CrashCase> crashes{{"thread", "std::logic_error: a test exception on a worker thread"}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    crashes.push_back({"null", "access violation"});
#endif
    for (const CrashCase& c : crashes) {
        const fs::path logs = root / (std::string("logs-") + c.value);
        run = client("--background", "DROVIK_LOG_DIR=" + quote(logs.string()) + " DROVIK_TEST_CRASH=" + c.value);
        EXPECT_NE(run.exitCode, 0) << c.value << "\n" << run.output;
        std::string text;
        for (auto& entry : fs::directory_iterator(logs))
            if (entry.path().filename().string().rfind("crash-", 0) == 0) {
                std::ifstream in(entry.path());
                text.assign(std::istreambuf_iterator<char>(in), {});
            }
        EXPECT_NE(text.find(std::string("DROVIK_TEST_CRASH=") + c.value + ": failing now"), std::string::npos)
            << c.value << "\n" << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << c.value << "\n" << text;
        EXPECT_NE(text.find("world: no world is open"), std::string::npos) << c.value << "\n" << text;
    }

    // Another value only logs, every frame, and the run goes on to its capture.
    run = client("--background --capture " + quote((root / "after.png").string()) + " --capture-after 4.4",
                 "DROVIK_TEST_CRASH=later");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t first = run.output.find("DROVIK_TEST_CRASH=later: failing now");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("DROVIK_TEST_CRASH=later: failing now", first + 1), std::string::npos) << run.output;
}

TEST(ReleaseClient, TheNullWriteSwitchEndsInAReportNamingTheFaultingFunction) {
    // The sanitized trees stop the null write before the crash handler sees it; the release
    // client (built by tools/test, which names its folder here) meets the real access violation.
    const char* releaseBin = std::getenv("DROVIK_RELEASE_BIN_DIR");
    if (!releaseBin || !*releaseBin) GTEST_SKIP() << "DROVIK_RELEASE_BIN_DIR (set by tools/test) names no release build";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (tools/test starts Xvfb)";
    const fs::path bin = releaseBin;
    ASSERT_TRUE(fs::exists(bin / "Drovik")) << bin;
    const fs::path root = fs::temp_directory_path() / ("drovik-release-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // The demo assets come from this tree's own demo tool; only the client is the release build.
    ASSERT_NO_FATAL_FAILURE(copyDemoTree(root / "demo"));
    RunResult run = runCommand("cd " + quote(root.string()) + " && env LIBGL_ALWAYS_SOFTWARE=1 APPDATA=" +
                               quote((root / "roaming").string()) + " LOCALAPPDATA=" + quote((root / "local").string()) +
                               " DROVIK_LOG_DIR=" + quote((root / "logs").string()) +
                               " DROVIK_TEST_CRASH=null " + quote((bin / "Drovik").string()) +
                               " --assets " + quote((root / "demo" / "assets").string()) + " --background");
    EXPECT_NE(run.exitCode, 0) << run.output;
    std::string report;
    for (auto& entry : fs::directory_iterator(root / "logs"))
        if (entry.path().filename().string().rfind("crash-", 0) == 0) {
            std::ifstream in(entry.path());
            report.assign(std::istreambuf_iterator<char>(in), {});
        }
    EXPECT_NE(report.find("\nWhat:     access violation (0xC0000005), writing address 0x0 (a null pointer was used)\n"),
              std::string::npos)
        << run.output << report;
    std::smatch where;
    ASSERT_TRUE(std::regex_search(report, where, std::regex(R"(\nWhere:    Drovik\+0x[0-9A-F]+ \((drovik::[^(]+)\()")))
        << report;
    EXPECT_EQ(where[1], "drovik::runCrashTest") << report;
    EXPECT_NE(report.find("\n  #0 Drovik+"), std::string::npos);
    EXPECT_NE(report.find("DROVIK_TEST_CRASH=null: failing now"), std::string::npos);
    fs::remove_all(root);
}

namespace {

// The number of "resource packs: %zu available" in a run's output; -1 without the line.
int packCount(const std::string& output) {
    std::smatch match;
    static const std::regex line(R"(resource packs: (\d+) available\n)");
    return std::regex_search(output, match, line) ? std::stoi(match[1]) : -1;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ClientRun, StartupLoadsTheLanguageAndListsThePacks) {
    const fs::path game = root / "game";
    const std::string capture = " --capture " + quote((root / "end.png").string()) + " --capture-after 0";
    RunResult run = client("--game-dir " + quote(game.string()) + " --language de_de --key 291@0.1 --capture " +
                           quote((root / "end.png").string()) + " --capture-after 0.5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("using English"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("language de_de"), std::string::npos) << run.output;  // the options line
    // The loaded table reaches the loop: the screenshot message is the German one.
    EXPECT_NE(run.output.find("Bildschirmfoto gespeichert als "), std::string::npos) << run.output;
    const int builtIn = packCount(run.output);
    EXPECT_GE(builtIn, 1) << run.output;
    // With "--game-dir" no pack folder is made anywhere.
    EXPECT_FALSE(fs::exists(game / "resourcepacks"));
    EXPECT_FALSE(fs::exists(root / "local" / "Drovik" / "resourcepacks"));
    EXPECT_NE(readText(game / "drovik_options.txt").find("lang:de_de\n"), std::string::npos);

    // A folder in the game folder's "resourcepacks" is one pack more.
    fs::create_directories(game / "resourcepacks" / "mine");
    run = client("--game-dir " + quote(game.string()) + capture);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(packCount(run.output), builtIn + 1) << run.output;

    // Without "--game-dir" both pack folders are made, and the per-user one is listed too.
    fs::create_directories(root / "roaming" / ".zuriredev" / "resourcepacks" / "a");
    fs::create_directories(root / "local" / "Drovik" / "resourcepacks" / "b");
    run = client(capture);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(packCount(run.output), builtIn + 2) << run.output;
}

TEST_F(ClientRun, ALanguageThatCannotBeLoadedFallsBackToEnglish) {
    const fs::path lang = root / "demo" / "assets" / "zuriredev" / "lang";
    { std::ofstream(lang / "de_de.json", std::ios::binary | std::ios::trunc) << "{\"broken\": "; }
    // A good file outside the language folder, which a climbing code would reach.
    { std::ofstream(root / "de_de.json", std::ios::binary) << "{\"menu.singleplayer\": \"Outside\"}"; }
    struct Case {
        const char* code;
        const char* reason;
    };
    int runs = 0;
    for (const Case& c : {Case{"de_de", "translation file for de_de was empty or missing"},
                          Case{"xx_yy", "translation file for xx_yy was empty or missing"},
                          Case{"../../../de_de", "\"../../../de_de\" is not a language code"}}) {
        const fs::path game = root / ("game-" + std::to_string(runs++));
        RunResult run = client("--game-dir " + quote(game.string()) + " --language " + c.code + " --capture " +
                               quote((root / "end.png").string()) + " --capture-after 0");
        ASSERT_EQ(run.exitCode, 0) << c.code << "\n" << run.output;
        EXPECT_NE(run.output.find("language " + std::string(c.code) + ": " + c.reason + "; using English\n"),
                  std::string::npos)
            << run.output;
        EXPECT_GE(packCount(run.output), 1) << run.output;
        // English from then on: the save at the run's end writes it.
        EXPECT_NE(readText(game / "drovik_options.txt").find("lang:en_us\n"), std::string::npos) << c.code;
    }
}
