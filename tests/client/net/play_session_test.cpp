// A whole session against the python test server after an offline login: the join, a batch of
// nine lit chunks, the teleport and its confirmation, keep-alives, and an entity moved by deltas.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "client/net/multiplayer_client.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::Scenario;
using testing::TestServer;

// Runs a scripted server and a real client against each other and compares what each side saw. The
// scenario is fixed before the server starts; the client then connects and is driven by repeated
// update calls, whose callbacks gather chunks and an order of events. The chunks are compared as
// hex with what play.py computes for the same coordinates, and the client's answers with the
// frames the server recorded. kStates goes to the chunk packets, the expected output and the
// client's registry, so all three must keep using the one number.
constexpr int kStates = 20000;

std::vector<uint8_t> successPayload(const std::string& name) {
    std::vector<uint8_t> out(16, 0x42);
    writeString(out, name);
    writeVarInt(out, 0);
    return out;
}

// A missing array gives an empty string, while an array of zeros gives a string of zeros, so the
// comparison tells the two apart.
std::string nibbleHex(const std::shared_ptr<const NibbleArray>& a) {
    return a ? testing::toHex(std::vector<uint8_t>(a->bytes.begin(), a->bytes.end())) : "";
}

// A missing section and one holding nothing but block 0 both give an empty string, so the test
// accepts either form of an empty section.
std::string sectionHex(const Chunk& chunk, int s) {
    const SectionData* section = chunk.sections[static_cast<size_t>(s)].get();
    std::vector<uint8_t> bytes;
    bool any = false;
    for (int i = 0; i < 4096; ++i) {
        // The second argument changes slowest: i = 0x321 asks for get(1, 3, 2). The hex must
        // follow this order to line up with Python's.
        const Block b = section ? section->get(i & 15, i >> 8, (i >> 4) & 15) : Block(0);
        any = any || b != 0;
        // Low byte first, so block 0x1234 is written as 34 12.
        bytes.push_back(static_cast<uint8_t>(b));
        bytes.push_back(static_cast<uint8_t>(b >> 8));
    }
    return any ? testing::toHex(bytes) : "";
}

TEST(PlaySession, JoinChunksTeleportAndKeepAlives) {
    Scenario s;
    s.expect(0).expect(0).send(3, {0}).threshold(0).send(2, successPayload("P")).expect(3).expect(2).send(3).expect(3);
    s.play("join_game", "[1]").play("batch_start");
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z)
            s.play("world_chunk", "[" + std::to_string(x) + "," + std::to_string(z) + "," + std::to_string(kStates) + "]");
    // The second keep-alive is queued behind the answer to the first, so the two answers have a
    // fixed order. The move is a delta on the spawn point: (0, 64, 0) plus (1.5, 0, -3) gives the
    // target checked below.
    s.play("batch_finished", "[9]")
        .play("player_position", "[7,0.5,65,0.5,0,0,0,90,0,0]")
        .play("keep_alive", "[99]")
        .play("spawn", R"([5,"00112233445566778899aabbccddeeff",7,0,64,0])")
        .play("move", "[5,1.5,0,-3]")
        .expect(11)
        .expect(0)
        .expect(28)
        .play("keep_alive", "[100]")
        .expect(28)
        .waitClose();
    TestServer server(s, 60);
    ASSERT_TRUE(server.started()) << server.error();

    BlockRegistry registry;
    registry.states.resize(kStates);
    // The client gets a pointer to the registry, which is declared first and so outlives it.
    MultiplayerClient client(&registry);
    client.knownEntityTypes = {{7, "pig"}};
    std::map<std::pair<int, int>, std::shared_ptr<Chunk>> chunks;
    std::vector<std::string> order;
    RemoteHandler handler;
    handler.onChunk = [&](ChunkPos p, std::shared_ptr<Chunk> c) {
        order.push_back("chunk");
        chunks[{p.x, p.z}] = std::move(c);
    };
    handler.onPlayerPosition = [&](double, double, double, double, double, double, float, float, int) {
        order.push_back("position");
    };
    handler.playerPose = [] { return PlayerPose{0.5, 65, 0.5, 90, 0, true, false}; };
    handler.onWorldReset = [&] { order.push_back("reset"); };
    std::string lost;
    handler.onDisconnect = [&](const std::string& reason) { lost = reason; };

    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "P", error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    // Until the pig has moved and the server has seen the second keep-alive's answer.
    for (int frame = 0; std::chrono::steady_clock::now() < deadline && lost.empty(); ++frame) {
        client.update(handler);
        const bool moved = client.entities.count(5) && client.entities.at(5).positionSteps != 0;
        // The server is asked without waiting, and once in 50 frames. The loop leaves tickEntities
        // alone, so the pig's steps are still pending for the three ticks at the end.
        if (moved && frame % 50 == 0 && server.waitForEvent("scenario done", 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A lost connection is reported here; a passed deadline also ends the loop and shows up in the
    // checks that follow.
    ASSERT_TRUE(lost.empty()) << lost;
    ASSERT_EQ(chunks.size(), 9u);
    EXPECT_EQ(order.front(), "reset");
    EXPECT_EQ(order.back(), "position");
    EXPECT_EQ(client.phase, kPhasePlay);

    std::vector<std::string> arguments = {testing::serversFolder() + "/play.py", "expected", std::to_string(kStates)};
    // The map is walked here and again below in the same sorted order, (-1, -1) first, which is
    // what lets next pair each chunk with its expected entry.
    for (const auto& [pos, chunk] : chunks) {
        arguments.push_back(std::to_string(pos.first));
        arguments.push_back(std::to_string(pos.second));
    }
    const auto expectedList = nlohmann::json::parse(testing::runPython(arguments));
    size_t next = 0;
    for (const auto& [pos, chunk] : chunks) {
        SCOPED_TRACE(std::to_string(pos.first) + ", " + std::to_string(pos.second));
        ASSERT_TRUE(chunk->light);
        const auto& expected = expectedList[next++];
        for (int i = 0; i < kSectionsPerChunk; ++i) {
            EXPECT_EQ(sectionHex(*chunk, i), expected["sections"][i].get<std::string>()) << "section " << i;
            EXPECT_EQ(nibbleHex(chunk->light->sky[static_cast<size_t>(i)]), expected["sky"][i].get<std::string>()) << i;
            EXPECT_EQ(nibbleHex(chunk->light->block[static_cast<size_t>(i)]), expected["block"][i].get<std::string>()) << i;
            EXPECT_EQ(chunk->light->skyUniform[static_cast<size_t>(i)], 0);
        }
    }

    // The pig moved by its delta reaches the target in three ticks.
    const RemoteEntity& pig = client.entities.at(5);
    EXPECT_EQ(pig.targetPosition, (Vec3d{1.5, 64, -3}));
    for (int i = 0; i < 3; ++i) client.tickEntities();
    EXPECT_EQ(pig.position, (Vec3d{1.5, 64, -3}));

    client.close();
    ASSERT_TRUE(server.waitForEvent("closed"));
    std::vector<std::string> play;
    // Ids repeat between phases, 0 being expected in login and in play, so the phase has to be
    // part of the filter.
    for (const auto& f : server.frames())
        if (f.phase == "play") play.push_back(std::to_string(f.id) + " " + testing::toHex(f.payload));
    // Read as big-endian numbers: 41a00000 is the float 20; the teleport answer holds id 7, then
    // 0.5, 65, 0.5, 90 and 0 as in playerPose; 63 and 64 are the keep-alive values 99 and 100 in
    // hex.
    EXPECT_EQ(play, (std::vector<std::string>{"11 41a00000",
                                              "0 07" "3fe0000000000000" "4050400000000000" "3fe0000000000000"
                                              "42b40000" "00000000",
                                              "28 0000000000000063", "28 0000000000000064"}));
    EXPECT_TRUE(client.poseInitialised);
}

}  // namespace
}  // namespace drovik::net
