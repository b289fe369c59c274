// The options screens through the real program, on a game folder whose options file a first
// run wrote and to which a key the client does not know was added: moving the field of view,
// the chat width and the jacket toggle changes exactly those lines and keeps the unknown key
// byte for byte; a later run that only opens the chat settings shows the stored width and writes
// nothing. The captures of the options menu, the chat, skin and online lists are read with the
// independent PNG reader: the title, an active and a greyed control where the layouts put them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/image.h"
#include "client/resources/resource_manager.h"
#include "client/screens/video_settings_screen.h"
#include "client/ui/font.h"
#include "client/ui/screen_services.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/app/client_run.h"
#include "tests/client/app/demo_reading.h"

namespace drovik {
namespace {

using namespace runtest;

// Every scripted time is this much later than the script says: a loaded machine can hold the
// first frames up while the title comes up.
constexpr double kLead = 1.5;
std::string optionsSeconds(double s) { return std::to_string(s + kLead); }
// The times are only the least waits: each step comes once the client has settled after the one
// before it (its screen change and resource reload done, the audio device's outcome known).
constexpr const char* kBrisk = "DROVIK_SCRIPT_BRISK=1";

// The window is 854 x 480 at GUI scale 2: a GUI of 427 x 240.
std::string optionsAt(double guiX, double guiY, double s) {
    return std::to_string(int(guiX * 2)) + "," + std::to_string(int(guiY * 2)) + "@" + optionsSeconds(s);
}
std::string optionsClick(double x, double y, double s) { return " --click " + optionsAt(x, y, s); }
// A slider moved by the mouse: a press at the place of the wanted value (which the slider takes at
// once) and the release there half a second later, so a slow frame between them changes nothing.
std::string optionsSlide(double x, double y, double s) {
    const std::string p = std::to_string(int(x * 2)) + "," + std::to_string(int(y * 2));
    return " --move " + p + "@" + optionsSeconds(s) + " --press " + p + ",0@" + optionsSeconds(s + 0.1) + " --release " + p +
           ",0@" + optionsSeconds(s + 0.6);
}
std::string optionsAway(double s) { return " --move 10,470@" + optionsSeconds(s); }

std::string optionsFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::set<std::string> optionsLines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

uint32_t optionsRgb(const std::string& rgba) { return uint32_t(std::stoul(rgba, nullptr, 16) >> 8); }
bool optionsNear(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 6) return false;
    return true;
}

// The lines of `after` that `before` lacks.
std::set<std::string> optionsAddedLines(const std::string& before, const std::string& after) {
    const std::set<std::string> b = optionsLines(before);
    std::set<std::string> out;
    for (const std::string& l : optionsLines(after))
        if (!b.count(l)) out.insert(l);
    return out;
}

class OptionsRun : public ClientRun {
protected:
    // A first run's file, then a key the client does not know; its text.
    std::string seedOptions() {
        game = root / "game";
        fs::create_directories(game);
        run("", root / "first.png", 0.5);
        std::ofstream(optionsFile(), std::ios::app) << kUnknown << "\n";
        return optionsFileText(optionsFile());
    }
    static constexpr const char* kUnknown = "someFutureKey:kept \t as it is";
    // Where the video settings screen puts its footer and the Test button with the demo font.
    struct VideoPlaces {
        int applyX = 0, doneX = 0, footerY = 0, testX = 0;
    };
    VideoPlaces videoPlaces() {
        ResourceManager resources(root / "demo" / "assets", {});
        Font font(demoFontAdvances(resources));
        uitest::FakeUiContext ui(font);
        ui.texts["gui.done"] = "Done";
        uitest::RecordingNavigator navigator(ui);
        GameOptions options;
        ScreenServices services;
        services.options = &options;
        VideoSettingsScreen screen(navigator, services);
        screen.resize(427, 240);
        return {screen.applyX + 5, screen.doneX + 5, screen.footerY + 10, 120 + font.width("Highest FPS Test") + 8 + 5};
    }
    fs::path optionsFile() const { return game / "drovik_options.txt"; }
    // The script, the pointer moved off every control before the capture, the capture.
    std::string run(const std::string& script, const fs::path& capture, double after) {
        RunResult r = client("--game-dir " + quote(game.string()) + " --background" + script + optionsAway(after - 0.4) +
                                 " --capture " + quote(capture.string()) + " --capture-after " + optionsSeconds(after),
                             kBrisk);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }
    // The faces of a few pixels inside a GUI rectangle's left part (clear of its centred label).
    std::vector<uint32_t> faces(const fs::path& capture, int x, int y) {
        std::string places;
        for (int dx : {3, 5, 7})
            for (int dy : {4, 6}) places += " " + std::to_string((x + dx) * 2) + "," + std::to_string((y + dy) * 2);
        std::vector<uint32_t> out;
        for (const std::string& p : pixelsAt(decode(capture, places))) out.push_back(optionsRgb(p));
        return out;
    }
    // Most of the points show the sprite's face (a vignette band may darken one of them).
    void expectFace(const fs::path& capture, int x, int y, const std::string& sprite, const char* what) {
        const uint32_t face = demoSpriteFace(sprite);
        int matching = 0;
        std::string seen;
        for (uint32_t c : faces(capture, x, y)) {
            matching += optionsNear(c, face);
            char hex[16];
            std::snprintf(hex, sizeof hex, " %06x", c);
            seen += hex;
        }
        EXPECT_GE(matching, 4) << what << ":" << seen << " vs " << std::hex << face;
    }
    // The title's white glyphs (grey under the vignette) in its row at y 12.
    void expectTitle(const fs::path& capture, int width) {
        std::string places;
        for (int x = 213 - width / 2; x < 213 + width / 2; ++x) places += " " + std::to_string(x * 2) + "," + std::to_string(15 * 2);
        int light = 0;
        for (const std::string& p : pixelsAt(decode(capture, places))) {
            const uint32_t c = optionsRgb(p);
            const int r = int(c >> 16), g = int((c >> 8) & 255), b = int(c & 255);
            light += r >= 170 && std::abs(r - g) <= 6 && std::abs(r - b) <= 6;
        }
        EXPECT_GT(light, 3) << decode(capture, places);
    }
};

TEST_F(OptionsRun, ChangesReachTheFileAloneAndShowAgain) {
    const std::string seeded = seedOptions();
    ASSERT_NE(seeded.find("chatWidth:1.0000"), std::string::npos) << seeded;
    const std::string unknown = kUnknown;

    // Options; the field of view to 90; Chat Settings, the width to the middle (180 px), Done;
    // Skin Customization, the jacket off; the capture shows the skin list.
    const fs::path skin = root / "skin.png";
    run(optionsClick(150, 220, 0.8) + optionsSlide(169, 39, 1.8) + optionsClick(222, 140, 3.0) +
            optionsSlide(293, 147, 4.0) + optionsClick(213, 223, 5.2) + optionsClick(64, 92, 6.2) +
            optionsClick(225, 47, 7.2),
        skin, 8.4);
    const std::string changed = optionsFileText(optionsFile());
    std::set<std::string> before = optionsLines(seeded), after = optionsLines(changed);
    std::set<std::string> gone, added;
    for (const std::string& l : before)
        if (!after.count(l)) gone.insert(l);
    for (const std::string& l : after)
        if (!before.count(l)) added.insert(l);
    EXPECT_EQ(added, (std::set<std::string>{"fov:90", "chatWidth:0.5000", "modelPart_jacket:false"})) << changed;
    EXPECT_EQ(gone.size(), 3u);
    EXPECT_NE(changed.find(unknown + "\n"), std::string::npos);
    // The skin list: its first toggle's face, the title.
    expectFace(skin, 58, 37, "widget/button", "the cape toggle");
    expectTitle(skin, 60);

    // Options and Chat Settings clicked in one frame (as a stalled frame brings a script's steps):
    // the second click reaches the screen the first opened. The width slider's handle at the
    // middle (x 218 + 71), the narrator greyed beside an active toggle; the file is not written
    // again.
    const auto stamp = fs::last_write_time(optionsFile());
    const fs::path chat = root / "chat.png";
    run(optionsClick(150, 220, 0.8) + optionsClick(222, 140, 0.8), chat, 2.2);
    EXPECT_EQ(optionsFileText(optionsFile()), changed);
    EXPECT_EQ(fs::last_write_time(optionsFile()), stamp);
    expectFace(chat, 218 + 71 - 3, 137, "widget/slider_handle", "the width handle");
    expectFace(chat, 58, 187, "widget/button_disabled", "the narrator");
    expectFace(chat, 218, 187, "widget/button", "command suggestions");
    expectTitle(chat, 60);
}

TEST_F(OptionsRun, TheOptionsMenuAndTheOnlineList) {
    game = root / "game";
    fs::create_directories(game);
    // The options menu: skin customisation and the language button active, the field of view.
    const fs::path menu = root / "menu.png";
    run(optionsClick(150, 220, 0.8), menu, 2.2);
    expectFace(menu, 59, 87, "widget/button", "skin customisation");
    expectFace(menu, 59, 135, "widget/button", "language");
    expectTitle(menu, 36);
    // The friends icon: the online list with its greyed friends toggles and the active link.
    const fs::path online = root / "online.png";
    run(optionsClick(189, 196, 0.8), online, 2.2);
    expectFace(online, 58, 55, "widget/button_disabled", "the friends list");
    expectFace(online, 58, 105, "widget/button", "the play settings link");
    expectTitle(online, 60);
}

TEST_F(OptionsRun, VideoSettingsApplyOnlyAndTheFrameRateTest) {
    const std::string seeded = seedOptions();
    const VideoPlaces v = videoPlaces();
    // Options, Video Settings, Graphics; render distance to the middle of its slider (17); Apply.
    // The capture shows the new value: the slider's bright part ends at the middle.
    const std::string toGraphics = optionsClick(150, 220, 0.8) + optionsClick(64, 116, 2.0) + optionsClick(20, 57, 3.2);
    const fs::path applied = root / "applied.png";
    run(toGraphics + optionsSlide(342, 72, 4.2) + optionsClick(v.applyX, v.footerY, 5.4), applied, 6.6);
    const std::string changed = optionsFileText(optionsFile());
    EXPECT_EQ(optionsAddedLines(seeded, changed), (std::set<std::string>{"renderDistance:17", "graphicsPreset:3"})) << changed;
    EXPECT_NE(changed.find(std::string(kUnknown) + "\n"), std::string::npos);
    const std::vector<std::string> line = pixelsAt(decode(applied, "660,164 700,164"));
    ASSERT_EQ(line.size(), 2u);
    const auto brightness = [](const std::string& p) {
        const uint32_t c = optionsRgb(p);
        return int(c >> 16) + int((c >> 8) & 255) + int(c & 255);
    };
    EXPECT_GT(brightness(line[0]), brightness(line[1]) + 60) << line[0] << " " << line[1];

    // A change left without Apply, and a frame-rate test started and ended by its corner label,
    // write nothing.
    const auto stamp = fs::last_write_time(optionsFile());
    run(toGraphics + optionsSlide(300, 72, 4.2) + optionsClick(20, 137, 5.4) + optionsClick(v.testX, 52, 6.4) +
            optionsClick(177, 164, 7.4) + optionsClick(100, 18, 8.4) + optionsClick(v.doneX, v.footerY, 9.4) +
            optionsClick(213, 224, 10.4),
        root / "left.png", 11.6);
    EXPECT_EQ(optionsFileText(optionsFile()), changed);
    EXPECT_EQ(fs::last_write_time(optionsFile()), stamp);

    // A test left running shows its corner label.
    const fs::path label = root / "label.png";
    run(optionsClick(150, 220, 0.8) + optionsClick(64, 116, 2.0) + optionsClick(20, 137, 3.2) +
            optionsClick(v.testX, 52, 4.2) + optionsClick(177, 164, 5.2),
        label, 6.6);
    const std::vector<std::string> corner = pixelsAt(decode(label, "360,40 10,60"));
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_LT(brightness(corner[0]), 200) << corner[0];
}

TEST_F(OptionsRun, ControlsAccessibilityAndSounds) {
    const std::string seeded = seedOptions();
    // Options, Controls, Mouse Settings: the wheel slider to its left end (0.01); Done; Key Binds:
    // the jump row's key button, then G.
    const fs::path keys = root / "keys.png";
    run(optionsClick(150, 220, 0.8) + optionsClick(222, 116, 2.0) + optionsClick(64, 47, 3.2) +
            optionsSlide(220, 47, 4.2) + optionsClick(213, 223, 5.4) + optionsClick(225, 47, 6.6) +
            optionsClick(260, 60, 7.8) + " --key 71@" + optionsSeconds(9.0),
        keys, 10.2);
    const std::string afterKeys = optionsFileText(optionsFile());
    EXPECT_EQ(optionsAddedLines(seeded, afterKeys),
              (std::set<std::string>{"key_key.jump:key.keyboard.g", "mouseWheelSensitivity:0.0100"}))
        << afterKeys;
    expectFace(keys, 251, 55, "widget/button", "the jump row's key button");

    // The title's accessibility icon, the high contrast toggle on, Done; Options, Music & Sounds:
    // the master volume to 50%; with SDL's dummy driver the screen opens without waiting.
    const fs::path sounds = root / "sounds.png";
    // The audio device opens while the title comes up: the script starts two seconds later.
    RunResult r = client("--game-dir " + quote(game.string()) + " --background --audio" + optionsClick(237, 196, 2.8) +
                             optionsClick(225, 72, 4.0) + optionsClick(290, 223, 5.2) + optionsClick(150, 220, 6.4) +
                             optionsClick(222, 92, 7.6) + optionsSlide(213, 47, 8.8) + optionsAway(10.0) + " --capture " +
                             quote(sounds.string()) + " --capture-after " + optionsSeconds(10.6),
                         std::string(kBrisk) + " SDL_AUDIODRIVER=dummy");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("audio: '"), std::string::npos) << r.output;
    const std::string afterSounds = optionsFileText(optionsFile());
    std::set<std::string> added = optionsAddedLines(afterKeys, afterSounds);
    EXPECT_EQ(added.count("highContrast:true"), 1u) << afterSounds;
    EXPECT_EQ(added.count("resourcePacks:high_contrast"), 1u) << afterSounds;
    EXPECT_EQ(added.count("soundCategory_0:0.5000"), 1u) << afterSounds;
    EXPECT_EQ(added.size(), 3u) << afterSounds;
    // The high contrast pack was loaded: the device row's button is its black one.
    int black = 0;
    for (uint32_t c : faces(sounds, 58, 187)) black += optionsNear(c, 0x000000);
    EXPECT_GE(black, 4) << "the device row with the high contrast button";
}

}  // namespace
}  // namespace drovik
