#pragma once
// The world scenario of the python test server (tests/client/net/servers/test_server.py) that the
// client's run tests join: an offline login with compression 256, a biome registry, the play
// phase's join, the 7 x 7 chunks round the spawn (a stone floor filling y 48 to 63 and a TNT
// pillar from y 64 at x 0, z 4, full sky light), the position (0.5, 64, 0.5) as teleport 7 and
// two keep-alives; the caller adds what follows (waitClose: the server reads until the client
// goes). A kicking scenario says why
// right after the join, before any chunk, so the world never becomes ready.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/net/reader.h"
#include "tests/client/net/test_server.h"

namespace drovik::runtest {

// The block state ids the scenario writes, from the demo tree's registry.
struct WorldStates {
    Block floor = 0;
    Block pillar = 0;
    size_t count = 0;
};

inline WorldStates worldStates(const std::filesystem::path& demo, const std::filesystem::path& cache) {
    WorldStates out;
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(demo, cache, error);
    EXPECT_TRUE(registry) << error;
    if (!registry) return out;
    out.floor = registry->defaultState("stone").value_or(0);
    out.pillar = registry->defaultState("tnt").value_or(0);
    out.count = registry->states.size();
    EXPECT_NE(out.floor, 0);
    EXPECT_NE(out.pillar, 0);
    return out;
}

inline std::vector<uint8_t> loginSuccess(const std::string& name) {
    std::vector<uint8_t> out(16, 0x42);
    net::writeString(out, name);
    net::writeVarInt(out, 0);
    return out;
}

// `radius`: the chunks sent are those of the square |x|, |z| <= radius round the spawn;
// `positionDelayMs`: the pause between the client's answer to the chunk batch (all chunks read)
// and the position.
inline net::testing::Scenario worldScenario(const WorldStates& states, bool kick = false, int radius = 3,
                                            int positionDelayMs = 0) {
    net::testing::Scenario s;
    std::vector<uint8_t> threshold;
    net::writeVarInt(threshold, 256);
    s.expect(0).expect(0).send(3, threshold).threshold(256).send(2, loginSuccess("Walker")).expect(3);
    s.play("registry_data", R"(["zuriredev:worldgen/biome", ["zuriredev:plains"]])").send(3).expect(3);
    s.play("join_game", "[1]");
    if (kick) return s.play("keep_alive", "[1]").play("disconnect", R"(["Server closed"])").waitClose();
    s.play("batch_start");
    for (int x = -radius; x <= radius; ++x)
        for (int z = -radius; z <= radius; ++z)
            s.play("spawn_chunk", "[" + std::to_string(x) + "," + std::to_string(z) + "," + std::to_string(states.count) +
                                      "," + std::to_string(states.floor) + "," + std::to_string(states.pillar) + "]");
    s.play("batch_finished", "[" + std::to_string((2 * radius + 1) * (2 * radius + 1)) + "]");
    if (positionDelayMs > 0) s.expect(11).sleep(positionDelayMs);
    s.play("player_position", "[7,0.5,64,0.5,0,0,0,0,0,0]");
    return s.play("keep_alive", "[1]").sleep(200).play("keep_alive", "[2]");
}

// A big-endian double in a payload.
inline double payloadDouble(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[at + i];
    return std::bit_cast<double>(v);
}

// The capture of the spawn's view at 854 x 480: the pillar 3.5 blocks ahead fills the middle
// columns (the first four places), sky beside it above the horizon and the stone floor below
// (the last four).
inline const char* kSpawnViewPlaces = "427,240 427,60 400,300 455,200 300,100 560,100 427,460 200,440";
inline bool reddish(int r, int g, int b) { return r > 2 * g + 20 && r > 2 * b + 20; }

}  // namespace drovik::runtest
