// The server screens through the real program: Multiplayer on the title screen shows the warning;
// ticking it and proceeding shows the list, whose row for a python status server on 127.0.0.1
// shows the server's description, its player count and full signal bars. A row whose server also
// plays the world scenario joins it on a double click; one that kicks brings back the list under
// the disconnection screen. The layout comes from the real screens, sized with the demo font.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/image.h"
#include "client/net/server_list.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/screens/safety_screens.h"
#include "client/ui/font.h"
#include "client/ui/font_loader.h"
#include "client/ui/screen_services.h"
#include "client/ui/widget.h"
#include "tests/client/app/client_run.h"
#include "tests/client/app/demo_reading.h"
#include "tests/client/app/screen_layout.h"
#include "tests/client/app/world_server.h"
#include "tests/client/net/test_server.h"
#include "tests/client/ui/screen_test_support.h"
#include "tools/demo/demo_widgets.h"

namespace drovik {
namespace {

using namespace runtest;

std::array<int, 3> serverRgbOf(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255)};
}

size_t countNear(const std::vector<std::string>& pixels, uint32_t rgb) {
    size_t n = 0;
    for (const std::string& p : pixels) {
        const auto c = serverRgbOf(p);
        if (std::abs(c[0] - int(rgb >> 16)) <= 6 && std::abs(c[1] - int((rgb >> 8) & 255)) <= 6 &&
            std::abs(c[2] - int(rgb & 255)) <= 6)
            ++n;
    }
    return n;
}

// Framebuffer points (scale 2) over a GUI rectangle, every GUI pixel's centre.
std::string serverArea(int x0, int y0, int x1, int y1) {
    std::string points;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) points += " " + std::to_string(2 * x + 1) + "," + std::to_string(2 * y + 1);
    return points;
}

std::string serverClick(int guiX, int guiY, double at) {
    return " --click " + std::to_string(2 * guiX) + "," + std::to_string(2 * guiY) + "@" + std::to_string(at);
}

// The clicks that open the list go 1.2 s apart: a frame delivers every click that is due, and a
// screen opened by one click is there only in the next frame, so two clicks in one slow frame
// (0.6 s apart, six sanitized runs on one core) both reached the title screen and the list never
// opened.
constexpr double kMultiplayerAt = 1.0, kTickAt = 2.2, kProceedAt = 3.4, kListShownAt = 4.6;

class ServerListRun : public ClientRun {
protected:
    Rect checkbox, proceed;

    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The test server sends the 7 x 7 chunks around the spawn: render distance 2 is the largest
        // whose spawn area they hold with every neighbour lit, so a join does not wait out the
        // loading's 30 s limit.
        makeGame("renderDistance:2\nguiScale:2\nvignette:false\nlodsEnabled:false\nchunkSectionFadeInTime:0\n");
        // The warning's layout at 427 x 240 with the demo texts.
        ResourceManager resources(root / "demo" / "assets", {});
        Font font(demoFontAdvances(resources));
        Language language(resources, "en_us");
        DemoScreenUi ui(language, font);
        uitest::RecordingNavigator navigator(ui);
        GameOptions options;
        ScreenServices services;
        services.options = &options;
        SafetyScreen safety(navigator, services);
        safety.resize(427, 240);
        ASSERT_EQ(safety.widgets.size(), 3u);
        checkbox = safety.widgets[0]->rect();
        proceed = safety.widgets[1]->rect();
    }
    static uint32_t spriteFace(const std::string& name) { return demoSpriteFace(name); }
};

TEST_F(ServerListRun, MultiplayerShowsTheWarning) {
    const fs::path out = root / "warning.png";
    // Multiplayer's centre is GUI (213, 124).
    RunResult run = client("--game-dir " + quote(game.string()) + serverClick(213, 124, 1.0) + " --capture " +
                           quote(out.string()) + " --capture-after 2.0 --background");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The unticked box with its face, and Proceed, where the warning's layout puts them.
    const std::string box = serverArea(checkbox.x + 7, checkbox.y + 7, checkbox.x + 10, checkbox.y + 10);
    EXPECT_EQ(countNear(pixelsAt(decode(out, box)), spriteFace("widget/checkbox")), 9u) << decode(out, box);
    const std::string button = serverArea(proceed.x + 2, proceed.y + 2, proceed.x + 6, proceed.y + 4);
    EXPECT_EQ(countNear(pixelsAt(decode(out, button)), spriteFace("widget/button")), 8u) << decode(out, button);
}

TEST_F(ServerListRun, ProceedingShowsThePingedServer) {
    net::testing::ScriptServer status(
        "status_server.py",
        {"--status",
         R"({"version":{"name":"26.3","protocol":777},"players":{"max":20,"online":3,"sample":[{"name":"Alice","id":"00000000-0000-0000-0000-000000000001"}]},"description":{"text":"Hello Drovik","color":"green"}})"});
    ASSERT_TRUE(status.started()) << status.error();
    const std::string address = "127.0.0.1:" + std::to_string(status.port());
    {
        ServerList list(game);
        list.add(std::make_shared<ServerEntry>(ServerEntry{"Local", address, {}}), false);
        ASSERT_TRUE(list.save());
    }
    const fs::path out = root / "list.png";
    // The row: (61, 35) 305 x 36; its status sprite at (349, 37), the text from x 98.
    RunResult run = client("--game-dir " + quote(game.string()) + serverClick(213, 124, kMultiplayerAt) +
                           serverClick(checkbox.x + 8, checkbox.y + 8, kTickAt) +
                           serverClick(proceed.x + 75, proceed.y + 10, kProceedAt) + " --capture " + quote(out.string()) +
                           " --capture-after " + std::to_string(kListShownAt + 1.6) + " --background");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Ticked and proceeded: the warning is off for good.
    std::ifstream options(game / "drovik_options.txt");
    const std::string text{std::istreambuf_iterator<char>(options), {}};
    EXPECT_NE(text.find("skipMultiplayerWarning:true"), std::string::npos) << text;

    // The five bars all lit (each bar's bottom pixel).
    std::string bars;
    for (int i = 0; i < 5; ++i) bars += serverArea(349 + 2 * i, 44, 350 + 2 * i, 45);
    EXPECT_EQ(countNear(pixelsAt(decode(out, bars)), 0x50DC50), 5u) << decode(out, bars);
    // "3/20" right of the middle, ending 5 left of the sprite: light grey digits, a dark slash.
    const std::vector<std::string> count = pixelsAt(decode(out, serverArea(310, 38, 344, 46)));
    EXPECT_GT(countNear(count, 0xAAAAAA), 6u);
    EXPECT_GT(countNear(count, 0x555555), 2u);
    // The description in green on the second line.
    EXPECT_GT(countNear(pixelsAt(decode(out, serverArea(98, 49, 200, 57))), 0x55FF55), 20u);
}

// The list's row for a python test server that answers the pings with its status and plays the
// world scenario for the join: a double click on the row joins it and the capture shows the
// world; a server that kicks brings back the list under the disconnection screen.
class ServerListJoin : public ServerListRun {
protected:
    // The test server with its status, in the list as "Home"; its address.
    std::string serve(bool kick) {
        const WorldStates states = worldStates(root / "demo", root / "cache");
        const fs::path scenario = root / "scenario.json";
        std::ofstream(scenario) << worldScenario(states, kick).waitClose().json();
        server = std::make_unique<net::testing::ScriptServer>(
            "test_server.py",
            std::vector<std::string>{"--scenario", scenario.string(), "--time-limit", "120", "--status",
                                     R"({"version":{"name":"26.3","protocol":777},"players":{"max":20,"online":1},"description":{"text":"World"}})"});
        EXPECT_TRUE(server->started()) << server->error();
        const std::string address = "127.0.0.1:" + std::to_string(server->port());
        ServerList list(game);
        list.add(std::make_shared<ServerEntry>(ServerEntry{"Home", address, {}}), false);
        EXPECT_TRUE(list.save());
        return address;
    }
    // Multiplayer, the tick, Proceed, then a double click on the first row once the list is
    // shown; the capture `captureAfter` seconds after the double click at the earliest.
    RunResult joinFromTheList(const fs::path& out, double captureAfter) {
        return client("--game-dir " + quote(game.string()) + " --username Walker" + serverClick(213, 124, kMultiplayerAt) +
                      serverClick(checkbox.x + 8, checkbox.y + 8, kTickAt) +
                      serverClick(proceed.x + 75, proceed.y + 10, kProceedAt) + serverClick(200, 50, kListShownAt) +
                      serverClick(200, 50, kListShownAt) + " --capture " + quote(out.string()) + " --capture-after " +
                      std::to_string(kListShownAt + captureAfter) + " --background");
    }
    std::unique_ptr<net::testing::ScriptServer> server;

    // The capture shows the disconnection screen with that title and reason: the title's white text
    // within its width on its row and none beyond it, the reason's grey rows below.
    void expectDisconnectedScreen(const fs::path& capture, const std::string& titleKey, const std::string& reason) {
        const DisconnectedLayout layout = disconnectedLayout(capture.parent_path() / "demo" / "assets", titleKey, reason);
        ASSERT_FALSE(layout.lines.empty()) << reason;
        const int half = layout.titleWidth / 2;
        const std::vector<std::string> title =
            pixelsAt(decode(capture, guiArea(213 - half, layout.titleY, 213 + half, layout.titleY + 8)));
        EXPECT_GT(pixelsNear(title, 0xFFFFFF), 8u) << layout.title;
        const std::vector<std::string> beside =
            pixelsAt(decode(capture, guiArea(213 + half + 3, layout.titleY, 213 + half + 40, layout.titleY + 8)));
        EXPECT_EQ(pixelsNear(beside, 0xFFFFFF), 0u) << layout.title;
        const int rows = 9 * int(layout.lines.size());
        const std::vector<std::string> lines = pixelsAt(decode(capture, guiArea(63, layout.linesY, 363, layout.linesY + rows)));
        EXPECT_GT(pixelsNear(lines, 0xAAAAAA), 8u) << reason;
    }
};


TEST_F(ServerListJoin, ADoubleClickJoinsTheWorld) {
    const std::string address = serve(false);
    if (HasFailure()) return;
    const fs::path out = root / "joined.png";
    // The capture comes a few seconds after the join, once the server's teleport has placed the
    // player before the pillar.
    RunResult run = joinFromTheList(out, 10);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("joining Home (" + address + ")"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("connecting to " + address + " as Walker"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("did not finish loading"), std::string::npos) << run.output;
    // The pillar ahead, the sky and the floor beside it.
    const std::vector<std::string> pixels = pixelsAt(decode(out, kSpawnViewPlaces));
    ASSERT_EQ(pixels.size(), 8u) << decode(out);
    for (size_t i = 0; i < 8; ++i) {
        const auto c = serverRgbOf(pixels[i]);
        EXPECT_EQ(reddish(c[0], c[1], c[2]), i < 4) << i << " " << pixels[i];
    }
    // The row was pinged before the join.
    bool answered = false;
    for (const std::string& line : server->logLines()) answered = answered || line.find("status answered") != std::string::npos;
    EXPECT_TRUE(answered);
}

TEST_F(ServerListJoin, AKickBringsBackTheListUnderTheReason) {
    serve(true);
    if (HasFailure()) return;
    const fs::path out = root / "kicked.png";
    RunResult run = joinFromTheList(out, 3);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("left the server: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Server closed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("spawn area loaded"), std::string::npos) << run.output;
    // The disconnection screen on top, titled "connect.failed" (the world never was ready), with
    // the reason in grey under its title.
    std::smatch reason;
    const std::string output = run.output;
    ASSERT_TRUE(std::regex_search(output, reason, std::regex("left the server: ([^\n]*)"))) << output;
    expectDisconnectedScreen(out, "connect.failed", reason[1]);
}

}  // namespace
}  // namespace drovik
