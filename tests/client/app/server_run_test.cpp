// "--connect": the real program joins the python test server's world (an offline login with
// compression, a biome registry, the 7 x 7 chunks round the spawn with a stone floor and a red
// pillar, a position, keep-alives), draws it, walks in it and reports its movement; a server that
// kicks the player and a port where nothing listens each bring back the menus with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "tests/client/app/client_run.h"
#include "tests/client/app/screen_layout.h"
#include "tests/client/app/world_server.h"
#include "tests/client/net/test_server.h"

namespace drovik {
namespace {

using namespace runtest;
using net::testing::Scenario;
using net::testing::TestServer;

bool reddish(const std::string& rgba) {
    const unsigned long v = std::stoul(rgba, nullptr, 16);
    return runtest::reddish(int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255));
}

class ServerRun : public ClientRun {
protected:
    WorldStates states;

    void SetUp() override {
        ClientRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Render distance 2: the spawn area is the 7 x 7 chunks the server sends.
        makeGame("renderDistance:2\nvignette:false\nchunkSectionFadeInTime:0\nlodsEnabled:false\n");
        states = worldStates(root / "demo", root / "cache");
    }

    Scenario world(bool kick = false) { return worldScenario(states, kick).waitClose(); }

    RunResult join(int port, const std::string& extra, const fs::path& out, const std::string& environment = "") {
        return client("--game-dir " + quote(game.string()) + " --username Walker --connect 127.0.0.1:" +
                          std::to_string(port) + " " + extra + " --capture " + quote(out.string()) + " --background",
                      environment);
    }

    std::vector<net::testing::LoggedFrame> playFrames(const TestServer& server) {
        std::vector<net::testing::LoggedFrame> out;
        for (const auto& f : server.frames())
            if (f.phase == "play") out.push_back(f);
        return out;
    }
};

// The capture of the spawn: the pillar 3.5 blocks ahead fills the middle columns from the floor
// up past the top of the picture, the sky beside it above the horizon, the stone floor below.
// The server places the player 3 s after the client has read its chunks, and the capture is due
// with the first frame of the drawn world: the loading waits for that position (it had ended
// with the chunks, the player falling at the fallback terrain's spawn 11 blocks up, and the
// capture showed only sky whenever the position came after the drawn world, as a loaded
// machine's slow frames made it).
TEST_F(ServerRun, JoinsAndDrawsTheServersWorld) {
    TestServer server(worldScenario(states, false, 3, 3000).waitClose(), 120);
    ASSERT_TRUE(server.started()) << server.error();
    const fs::path out = root / "join.png";
    RunResult run = join(server.port(), "--capture-after 1", out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("connecting to 127.0.0.1:" + std::to_string(server.port()) + " as Walker\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("spawn area loaded in "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("did not finish loading"), std::string::npos) << run.output;

    const std::vector<std::string> pixels = pixelsAt(decode(out, kSpawnViewPlaces));
    ASSERT_EQ(pixels.size(), 8u) << decode(out);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(reddish(pixels[i]), i < 4) << i << " " << pixels[i];
    // Sky above (more blue than red), grey stone below.
    const unsigned long sky = std::stoul(pixels[4], nullptr, 16), ground = std::stoul(pixels[7], nullptr, 16);
    EXPECT_GT((sky >> 8) & 255, sky >> 24) << pixels[4];
    EXPECT_LE(std::abs(int(ground >> 24) - int((ground >> 16) & 255)), 16) << pixels[7];
    EXPECT_LE(std::abs(int((ground >> 16) & 255) - int((ground >> 8) & 255)), 16) << pixels[7];
}

// W held from the world's first drawn frame until the capture 5 s later (the script counts from
// that frame: a player that stood still for 20 ticks of a quickly loaded world would report its
// place unmoved; the 3.2 blocks to the pillar take under a second): the teleport is confirmed
// with the pose the server sent, the position packets' x stays and their z grows until the
// player stands against the pillar's face (z 3.7), every tick ends with its packet, the
// player-loaded message goes once and the forward key is reported.
TEST_F(ServerRun, ReportsTheWalkToTheServer) {
    TestServer server(world(), 120);
    ASSERT_TRUE(server.started()) << server.error();
    const fs::path out = root / "walk.png";
    RunResult run = join(server.port(), "--key 87@0+ --key 87@5- --capture-after 5", out, "DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    server.stop();

    const auto frames = playFrames(server);
    // The confirmation: teleport id 7 and the pose as placed.
    const auto confirmAt =
        std::find_if(frames.begin(), frames.end(), [](const net::testing::LoggedFrame& f) { return f.id == 0; });
    ASSERT_NE(confirmAt, frames.end());
    const auto& confirm = *confirmAt;
    ASSERT_GE(confirm.payload.size(), 25u);
    EXPECT_EQ(confirm.payload[0], 7);
    EXPECT_EQ(payloadDouble(confirm.payload, 1), 0.5);
    EXPECT_EQ(payloadDouble(confirm.payload, 9), 64.0);
    EXPECT_EQ(payloadDouble(confirm.payload, 17), 0.5);

    double firstZ = 1e9, lastZ = -1e9;
    size_t tickEnds = 0, positions = 0, loaded = 0, forward = 0;
    for (const auto& f : frames) {
        if (f.id == 30 || f.id == 31) {
            ASSERT_GE(f.payload.size(), 24u);
            const double z = payloadDouble(f.payload, 16);
            firstZ = std::min(firstZ, z);
            lastZ = std::max(lastZ, z);
            EXPECT_EQ(payloadDouble(f.payload, 0), 0.5);
            EXPECT_EQ(payloadDouble(f.payload, 8), 64.0);
            ++positions;
        }
        tickEnds += f.id == 13;
        loaded += f.id == 44;
        forward += f.id == 43 && f.payload == std::vector<uint8_t>{1};
    }
    EXPECT_GT(positions, 5u);
    // The first report goes once the player has moved from where the server put it.
    EXPECT_GT(firstZ, 0.5);
    EXPECT_LT(firstZ, 1.0);
    EXPECT_GT(lastZ, 1.5);
    EXPECT_LE(lastZ, 3.7 + 1e-9);
    EXPECT_GT(tickEnds, 20u);
    EXPECT_EQ(loaded, 1u);
    EXPECT_EQ(forward, 1u);
}

// A server that sends the chunks of the render distance and no more (5 x 5 at distance 2): the
// edge chunks are drawn with nothing beyond them, the spawn area loads within 3 s and the
// world is drawn as with the 7 x 7 chunks.
TEST_F(ServerRun, AServerSendingExactlyTheViewDistanceLoadsTheSpawnArea) {
    TestServer server(worldScenario(states, false, 2).waitClose(), 120);
    ASSERT_TRUE(server.started()) << server.error();
    const fs::path out = root / "exact.png";
    RunResult run = join(server.port(), "--capture-after 1", out, "DROVIK_SCRIPT_AFTER_READY=1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("did not finish loading"), std::string::npos) << run.output;
    std::smatch loaded;
    ASSERT_TRUE(std::regex_search(run.output, loaded, std::regex("spawn area loaded in ([0-9.]+) s"))) << run.output;
    EXPECT_LT(std::stod(loaded[1]), 3.0) << run.output;
    const std::vector<std::string> pixels = pixelsAt(decode(out, kSpawnViewPlaces));
    ASSERT_EQ(pixels.size(), 8u) << decode(out);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(reddish(pixels[i]), i < 4) << i << " " << pixels[i];
}

// The time of day of a log line ("2026-12-19 19:35:00.670 ..."), in seconds.
double lineSeconds(const std::string& line) {
    if (line.size() < 23) return 0;
    return std::stoi(line.substr(11, 2)) * 3600.0 + std::stoi(line.substr(14, 2)) * 60.0 + std::stod(line.substr(17, 6));
}

// Three seconds after the world is drawn the server sends 8,000 system chat lines of 2,000
// characters with a keep-alive after every thousand: the client answers each keep-alive within
// 1 s of its sending, and while the lines come no frame of its own takes over 100 ms, or, on a
// machine where one of its quiet frames of the first two seconds takes over 50 ms, over three
// times the slowest of those (its debug log has every frame over 50 ms).
TEST_F(ServerRun, ABurstOfChatKeepsTheFramesComingAndTheKeepAlivesAnswered) {
    std::string line;
    for (int i = 0; line.size() < 2000; ++i) line += "burst" + std::to_string(i % 10) + "-";
    line.resize(2000);
    Scenario burst = worldScenario(states).expect(44).readBehind().sleep(3000);
    Scenario chat;
    chat.play("system_chat", "[\"" + line + "\"]");
    constexpr int kKeepAlives = 8;
    for (int k = 1; k <= kKeepAlives; ++k)
        burst.repeat(1000, chat).play("keep_alive", "[" + std::to_string(100 + k) + "]").mark("keep alive " + std::to_string(k));
    TestServer server(burst.waitClose(), 120);
    ASSERT_TRUE(server.started()) << server.error();
    const fs::path out = root / "burst.png";
    RunResult run = join(server.port(), "--capture-after 10", out, "DROVIK_SCRIPT_AFTER_READY=1 DROVIK_LOG_LEVEL=debug");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    server.stop();

    // Each keep-alive's answer (packet 28 with its id), timed against its mark.
    const auto frames = playFrames(server);
    const auto marks = server.marks();
    ASSERT_EQ(marks.size(), size_t(kKeepAlives));
    for (int k = 1; k <= kKeepAlives; ++k) {
        SCOPED_TRACE("keep alive " + std::to_string(k));
        std::vector<uint8_t> id(8, 0);
        id[7] = uint8_t(100 + k);
        const auto answer = std::find_if(frames.begin(), frames.end(),
                                         [&](const net::testing::LoggedFrame& f) { return f.id == 28 && f.payload == id; });
        ASSERT_NE(answer, frames.end());
        EXPECT_EQ(marks[size_t(k - 1)].first, "keep alive " + std::to_string(k));
        EXPECT_LT(answer->time - marks[size_t(k - 1)].second, 1.0);
    }

    // The client's own frame times, against the time its world was drawn.
    std::string log;
    for (const auto& entry : fs::directory_iterator(root / "logs")) {
        std::ifstream in(entry.path(), std::ios::binary);
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::smatch loaded;
    ASSERT_TRUE(std::regex_search(log, loaded, std::regex("[^\n]*spawn area loaded in [^\n]*"))) << log.substr(0, 4000);
    const double ready = lineSeconds(loaded[0]);
    double quiet = 50, busy = 0;
    std::string seen;
    const std::regex frame("[^\n]*frame of ([0-9.]+) ms[^\n]*\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), frame); it != std::sregex_iterator(); ++it) {
        const double at = lineSeconds((*it)[0]) - ready, ms = std::stod((*it)[1]);
        if (at >= 0 && at < 2.0) quiet = std::max(quiet, ms);
        if (at >= 3.0) busy = std::max(busy, ms);
        seen += (*it)[0];
    }
    RecordProperty("slowest_quiet_frame_ms", std::to_string(quiet));
    RecordProperty("slowest_burst_frame_ms", std::to_string(busy));
    // A machine whose quiet frames take more than 50 ms (a loaded one under the sanitizers: 130
    // to 260 ms, with a lone one of up to 500 among the burst's) is held to three times its
    // slowest; without the packet time a frame there took the 4000 lines of 11 ms each.
    EXPECT_LE(busy, quiet > 50 ? 3 * quiet : 100.0) << seen;
}

// A kick after the join: "left the server: ..." and the menus come back with the reason.
TEST_F(ServerRun, AKickBringsBackTheMenus) {
    TestServer server(world(true), 120);
    ASSERT_TRUE(server.started()) << server.error();
    const fs::path out = root / "kicked.png";
    RunResult run = join(server.port(), "--capture-after 0.5", out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("left the server: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Server closed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("saved 854x480 frame to"), std::string::npos) << run.output;
}

// Nothing listens: "cannot join ..." and the capture is taken at once of the menus.
TEST_F(ServerRun, AClosedPortCannotBeJoined) {
    const int port = net::testing::closedPort();
    const fs::path out = root / "closed.png";
    RunResult run = join(port, "--capture-after 0.5", out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cannot join 127.0.0.1:" + std::to_string(port) + ": "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("connecting to"), std::string::npos) << run.output;
    // Over the title screen the disconnection screen titled "connect.failed" with the reason.
    std::smatch reason;
    const std::string output = run.output;
    ASSERT_TRUE(std::regex_search(output, reason, std::regex("cannot join [^ ]*: ([^\n]*)"))) << output;
    const DisconnectedLayout layout = disconnectedLayout(root / "demo" / "assets", "connect.failed", reason[1]);
    ASSERT_FALSE(layout.lines.empty());
    const int half = layout.titleWidth / 2;
    EXPECT_GT(pixelsNear(pixelsAt(decode(out, guiArea(213 - half, layout.titleY, 213 + half, layout.titleY + 8))), 0xFFFFFF),
              8u)
        << layout.title;
    const int rows = 9 * int(layout.lines.size());
    EXPECT_GT(pixelsNear(pixelsAt(decode(out, guiArea(63, layout.linesY, 363, layout.linesY + rows))), 0xAAAAAA), 8u)
        << reason[1];
}

}  // namespace
}  // namespace drovik
