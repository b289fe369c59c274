// The play phase's packets, made by the python encoders (servers/play.py), through the client's
// dispatch: the callback contract member by member with a recording handler, the client's own
// records of entities, players, teams and windows, and the replies as the python test server
// received them.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "client/app/core/log.h"
#include "client/net/multiplayer_client.h"
#include "client/net/reader.h"
#include "client/net/text_component.h"
#include "tests/client/net/account_support.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::Scenario;
using testing::TestServer;

constexpr int32_t kPlayer = 120, kItem = 60, kPig = 7, kBoat = 10, kArrow = 14;
const std::string kAlex = "aa000000000000000000000000000001";
const std::string kBea = "bb000000000000000000000000000002";

std::string payloadHex(const std::vector<uint8_t>& bytes) { return testing::toHex(bytes); }

UuidBytes uuidFromHex(const std::string& hex) {
    UuidBytes out{};
    const auto bytes = testing::fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::string spanTexts(const std::vector<TextSpan>& spans) {
    std::string out;
    for (size_t i = 0; i < spans.size(); ++i) out += (i ? "|" : "") + spans[i].text;
    return out;
}

template <class... Args>
std::string callLine(const char* name, Args... args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

// Every member set, each call written down as a line.
RemoteHandler recordingHandler(std::vector<std::string>& calls) {
    RemoteHandler h;
    h.playerPose = [&calls] {
        calls.push_back("pose");
        return PlayerPose{7, 8, 9, 10, 11, true, true};
    };
    h.onChunk = [&calls](ChunkPos p, std::shared_ptr<Chunk> c) {
        calls.push_back(callLine("chunk", p.x, p.z, c->light ? "lit" : "unlit"));
    };
    h.onLight = [&calls](ChunkPos p, const ChunkLightPatch& patch) {
        calls.push_back(callLine("light", p.x, p.z, int(patch.skyFlags[0]), int(patch.blockFlags[1])));
    };
    h.onChunkUnload = [&calls](ChunkPos p) { calls.push_back(callLine("unload", p.x, p.z)); };
    h.onBlockChange = [&calls](int x, int y, int z, Block b) { calls.push_back(callLine("block", x, y, z, b)); };
    h.onPlayerPosition = [&calls](double x, double y, double z, double vx, double vy, double vz, float yaw, float pitch,
                                  int flags) { calls.push_back(callLine("position", x, y, z, vx, vy, vz, yaw, pitch, flags)); };
    h.onChat = [&calls](const std::vector<TextSpan>& spans, bool overlay) {
        calls.push_back(callLine("chat", spanTexts(spans), overlay));
    };
    h.onHealth = [&calls](float health, int food, float saturation) { calls.push_back(callLine("health", health, food, saturation)); };
    h.onExperience = [&calls](float progress, int level) { calls.push_back(callLine("experience", progress, level)); };
    h.onGameMode = [&calls](int mode) { calls.push_back(callLine("gamemode", mode)); };
    h.onAbilities = [&calls](bool a, bool b, bool c, bool d) { calls.push_back(callLine("abilities", a, b, c, d)); };
    h.onInventorySlot = [&calls](int index, const ItemStack& s) { calls.push_back(callLine("inventory", index, s.id, s.count)); };
    h.onSound = [&calls](const std::string& name, int category, double x, double y, double z, float volume, float pitch) {
        calls.push_back(callLine("sound", name, category, x, y, z, volume, pitch));
    };
    h.onWorldEvent = [&calls](int event, int x, int y, int z, int data) { calls.push_back(callLine("event", event, x, y, z, data)); };
    h.onPlayerFlags = [&calls](int flags) { calls.push_back(callLine("flags", flags)); };
    h.onOpenMenu = [&calls](int window, int type, const std::vector<TextSpan>& title) {
        calls.push_back(callLine("open", window, type, spanTexts(title)));
    };
    h.onMenuContent = [&calls](int window, const std::vector<ItemStack>& items, const ItemStack& carried) {
        calls.push_back(callLine("content", window, items.size(), carried.id));
    };
    h.onMenuSlot = [&calls](int window, int slot, const ItemStack& s) { calls.push_back(callLine("slot", window, slot, s.id)); };
    h.onMenuData = [&calls](int window, int property, int value) { calls.push_back(callLine("data", window, property, value)); };
    h.onMenuClose = [&calls](int window) { calls.push_back(callLine("close", window)); };
    h.onCarriedItem = [&calls](const ItemStack& s) { calls.push_back(callLine("carried", s.id, s.count)); };
    h.onVehicleMove = [&calls](double x, double y, double z, float yaw, float pitch) {
        calls.push_back(callLine("vehicle", x, y, z, yaw, pitch));
    };
    h.onWorldReset = [&calls] { calls.push_back("reset"); };
    h.onTradeOffers = [&calls](const TradeOffers& t) {
        calls.push_back(callLine("trade", t.windowId, t.offers.size(), t.level, t.experience, t.regularVillager, t.canRestock));
    };
    h.onHeldSlot = [&calls](int slot) { calls.push_back(callLine("held", slot)); };
    h.onDisconnect = [&calls](const std::string& reason) { calls.push_back("disconnect " + reason); };
    return h;
}

// A client in the play phase with the tables a session gives it. Without `connect` its replies
// go nowhere; the fixture below connects it to the python test server to see them.
struct DispatchClient {
    DispatchClient() {
        registry.states.resize(20000);
        client.phase = kPhasePlay;
        client.playerTypeId = kPlayer;
        client.itemTypeId = kItem;
        client.knownEntityTypes = {{kPig, "pig"}, {kBoat, "oak_boat"}, {kArrow, "arrow"}};
        client.snapEntityTypes = {{kArrow, ProjectileMotion{0.05f, 0.99f}}};
        client.soundEventNames = {"block.stone.break", "entity.pig.ambient"};
        handler = recordingHandler(calls);
    }
    void feed(const std::string& listJson) {
        for (auto& [id, payload] : testing::pythonPlayPackets(listJson)) feedOne(id, payload);
    }
    void feedOne(int32_t id, std::vector<uint8_t> payload) {
        ReceivedPacket packet{id, std::move(payload)};
        client.handlePacket(packet, handler);
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    BlockRegistry registry;
    MultiplayerClient client{&registry};
    std::vector<std::string> calls;
    RemoteHandler handler;
};

class Play : public ::testing::Test, public DispatchClient {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started()) << server.error();
        std::string error;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "P", error)) << error;
        client.phase = kPhasePlay;
    }
    // The client's replies as the server got them ("id hex"), once the client has closed.
    std::vector<std::string> replies() {
        client.close();
        EXPECT_TRUE(server.waitForEvent("closed"));
        std::vector<std::string> out;
        const auto frames = server.frames();
        for (size_t i = 2; i < frames.size(); ++i) out.push_back(std::to_string(frames[i].id) + " " + payloadHex(frames[i].payload));
        return out;
    }
    TestServer server{Scenario().expect(0).expect(0).waitClose()};
};

// Part of the call contract: which packet calls which member with what.
TEST(PlayContract, MemberByMember) {
    struct Case {
        const char* member;
        std::string packets;
        std::vector<std::string> calls;
    };
    const std::string sig(512, 'a');
    const std::vector<Case> cases = {
        {"playerPose after onPlayerPosition", R"([["player_position",[3,1.5,64,-2,0,0.5,0,90,45,9]]])",
         {"position 1.5 64 -2 0 0.5 0 90 45 9", "pose"}},
        {"onChunk", R"([["floor_chunk",[2,-3,20000]]])", {"chunk 2 -3 lit"}},
        {"onChunk without light when the tail fails", R"([["floor_chunk",[2,-3,20000,1,"00"]]])", {"chunk 2 -3 unlit"}},
        {"onLight", R"([["light_update",[4,5,[1],[2]]]])", {"light 4 5 1 1"}},
        {"onLight not for an update without sections", R"([["light_update",[4,5,[],[]]]])", {}},
        {"onChunkUnload", R"([["forget_chunk",[-3,5]]])", {"unload -3 5"}},
        {"onBlockChange", R"([["block_update",[1,-2,3,7]]])", {"block 1 -2 3 7"}},
        {"onBlockChange per section entry", R"([["section_update",[-1,2,3,[[1,2,3,9],[15,0,4,10]]]]])",
         {"block -15 34 51 9", "block -1 32 52 10"}},
        {"onChat plain", R"([["plain_chat",["hi"]]])", {"chat hi 0"}},
        {"onChat system with overlay", R"([["system_chat",["bar",true]]])", {"chat bar 1"}},
        {"onChat player", R"([["player_chat",[")" + kAlex + R"(","yo"]]])", {"chat <|?|> |yo 0"}},
        {"onHealth", R"([["health",[15.5,18,2.5]]])", {"health 15.5 18 2.5"}},
        {"onExperience", R"([["experience",[0.25,7]]])", {"experience 0.25 7"}},
        {"onGameMode for event 3 only", R"([["game_event",[3,1.9]],["game_event",[4,1.0]]])", {"gamemode 1"}},
        {"onAbilities bits 1, 2, 3, 0", R"([["abilities",[11]]])", {"abilities 1 0 1 1"}},
        {"onInventorySlot 0..40", R"([["inventory_slot",[40,[5,2]]],["inventory_slot",[41,[5,2]]],["inventory_slot",[-1,[5,2]]]])",
         {"inventory 40 5 2"}},
        {"onInventorySlot from window 0", R"([["window_slot",[0,1,36,[6,1]]],["window_slot",[0,1,4,[6,1]]]])", {"inventory 0 6 1"}},
        {"onSound", R"([["sound",[2,3,1.5,-2,8,0.5,1.25]]])", {"sound entity.pig.ambient 3 1.5 -2 8 0.5 1.25"}},
        {"onWorldEvent", R"([["world_event",[2001,1,2,3,9]]])", {"event 2001 1 2 3 9"}},
        {"onPlayerFlags", R"([["join_game",[1]],["entity_data",[1,[[0,0,"22"]]]]])", {"reset", "flags 34"}},
        {"onOpenMenu", R"([["open_window",[4,2,"Chest"]]])", {"open 4 2 Chest"}},
        {"onMenuContent", R"([["window_content",[2,5,[[1,1],[2,1],[0,0]],[9,1]]]])", {"content 2 3 9"}},
        {"onMenuSlot above 0 only", R"([["window_slot",[2,5,3,[8,1]]],["window_slot",[-1,5,3,[8,1]]]])", {"slot 2 3 8"}},
        {"onMenuData above 0 only", R"([["window_property",[2,1,300]],["window_property",[0,1,300]]])", {"data 2 1 300"}},
        {"onMenuClose above 0 only", R"([["close_window",[2]],["close_window",[0]]])", {"close 2"}},
        {"onCarriedItem", R"([["carried",[[4,3]]]])", {"carried 4 3"}},
        {"onVehicleMove", R"([["move_vehicle",[1,2,3,4,5]]])", {"vehicle 1 2 3 4 5"}},
        {"onWorldReset", R"([["join_game",[1]],["respawn",["zuriredev:overworld"]],["respawn",["zuriredev:the_nether"]],["start_configuration",[]]])",
         {"reset", "reset", "reset"}},
        {"onTradeOffers", R"([["villager_offers",[3,[[12,4,20],[13,1,21]],4,300,true,true]]])", {"trade 3 2 4 300 1 1"}},
        {"onTradeOffers with what was read", R"([["villager_offers",[3,[[12,4,20]],4,300,true,true,5000]]])",
         {"trade 3 0 0 0 0 0"}},
        {"onHeldSlot 0..8", R"([["held_slot",[8]],["held_slot",[9]],["held_slot",[-1]]])", {"held 8"}},
        {"onDisconnect", R"([["disconnect",["bye"]]])", {"disconnect disconnected: bye"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        DispatchClient play;
        play.feed(c.packets);
        EXPECT_EQ(play.take(), c.calls);
    }
}

// A kick's text in the play and configuration phases: the server's words after
// "disconnected: ", or the closed connection's text when the component gives no words at all.
TEST(PlayContract, KickTexts) {
    const auto nbtString = [](const std::string& text) {
        std::vector<uint8_t> out = {8, uint8_t(text.size() >> 8), uint8_t(text.size())};
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    // Lists nested `levels` deep around one string: past 16 levels below the root nothing shows.
    const auto nested = [](int levels) {
        std::vector<uint8_t> out = {9};
        for (int i = 1; i < levels; ++i) out.insert(out.end(), {9, 0, 0, 0, 1});
        out.insert(out.end(), {8, 0, 0, 0, 1, 0, 4, 'd', 'e', 'e', 'p'});
        return out;
    };
    const std::string closed = "the connection was closed";
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        std::string reason;
    };
    const Case cases[] = {
        {"a string", nbtString("bye"), "disconnected: bye"},
        {"a compound's text", {10, 8, 0, 4, 't', 'e', 'x', 't', 0, 2, 'g', 'o', 0}, "disconnected: go"},
        {"lists 16 levels deep", nested(16), "disconnected: deep"},
        {"lists 17 levels deep", nested(17), closed},
        {"a string cut short", {8, 0, 16, 'b', 'y'}, closed},
        {"a compound cut short", {10, 8, 0, 4, 't', 'e', 'x'}, closed},
        {"no payload", {}, closed},
        {"an empty string", nbtString(""), closed},
        {"a compound without text", {10, 0}, closed},
    };
    for (const auto& [phase, id] : {std::pair{kPhasePlay, 32}, std::pair{kPhaseConfiguration, 2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (phase == kPhasePlay ? " (play)" : " (configuration)"));
            DispatchClient play;
            play.client.phase = phase;
            play.feedOne(id, c.payload);
            EXPECT_EQ(play.take(), std::vector<std::string>{"disconnect " + c.reason});
            EXPECT_EQ(play.client.disconnectReason, c.reason);
        }
    }
}

TEST_F(Play, RepliesTheProtocolNeeds) {
    feed(R"([["keep_alive",[42]],["ping",[7]],["batch_start",[]],["batch_finished",[9]]])");
    // Without a playerPose member the packet's own pose is confirmed, both flags false.
    handler.playerPose = nullptr;
    feed(R"([["player_position",[5,1.5,64,-2,0,0,0,90,45,0]]])");
    EXPECT_EQ(replies(), (std::vector<std::string>{"28 000000000000002a", "45 00000007", "11 41a00000",
                                                   "0 05" "3ff8000000000000" "4050000000000000" "c000000000000000"
                                                   "42b40000" "42340000"}));
    EXPECT_FALSE(client.lastSentOnGround);
}

TEST_F(Play, ThePositionIsConfirmedWithThePose) {
    client.ticksSincePosition = 12;
    feed(R"([["player_position",[3,1.5,64,-2,0,0,0,90,45,0]]])");
    EXPECT_EQ(take(), (std::vector<std::string>{"position 1.5 64 -2 0 0 0 90 45 0", "pose"}));
    EXPECT_EQ(client.ticksSincePosition, 0);
    EXPECT_TRUE(client.poseInitialised);
    EXPECT_EQ(client.lastSentPose.x, 7);
    EXPECT_EQ(client.lastSentPose.pitch, 11);
    EXPECT_TRUE(client.lastSentOnGround);
    EXPECT_TRUE(client.lastSentHorizontalCollision);
    EXPECT_EQ(replies(), (std::vector<std::string>{"0 03" "401c000000000000" "4020000000000000" "4022000000000000"
                                                   "41200000" "41300000"}));
}

TEST_F(Play, StartConfigurationAndOpenWindowsWithoutAMember) {
    handler.onOpenMenu = nullptr;
    feed(R"([["open_window",[5,2,"Chest"]],["start_configuration",[]]])");
    EXPECT_EQ(take(), std::vector<std::string>{"reset"});
    EXPECT_EQ(client.phase, kPhaseConfiguration);
    EXPECT_EQ(replies(), (std::vector<std::string>{"19 05", "16 "}));
}

TEST_F(Play, MoreThan64PendingSignatures) {
    std::string packets = "[";
    for (int i = 0; i < 66; ++i) {
        char sig[3];
        std::snprintf(sig, sizeof sig, "%02x", i);
        // The 3rd message repeats the 2nd's signature: not counted.
        const std::string signature = std::string(510, '0') + (i == 2 ? "01" : sig);
        packets += std::string(i ? "," : "") + R"(["player_chat",[")" + kAlex + R"(","m",")" + signature + R"("]])";
    }
    feed(packets + "]");
    // 65 distinct signatures: the 65th makes the count pass 64.
    EXPECT_EQ(replies(), std::vector<std::string>{"6 41"});
    EXPECT_EQ(client.lastSeen.pending(), 0);
}

TEST(PlayEmptyHandler, KeepsItsOwnState) {
    // Every member empty: packets are still read into the client's own records.
    DispatchClient play;
    play.handler = RemoteHandler{};
    play.feed(R"([["join_game",[1]],["spawn",[5,")" + kAlex + R"(",7,1,64,2]],)"
              R"(["player_info",[9,[{"uuid":")" + kAlex + R"(","name":"Alex","listed":true}]]],)"
              R"(["teams",["red",0,"[","]",0,12,["Alex"]]],["window_slot",[3,17,1,[5,1]]],)"
              R"(["passengers",[5,[1]]],["entity_data",[1,[[0,0,"02"]]]]])");
    EXPECT_EQ(play.client.entities.count(5), 1u);
    EXPECT_EQ(play.client.playerInfos.at(uuidFromHex(kAlex)).name, "Alex");
    EXPECT_EQ(play.client.teams.at("red").members.count("Alex"), 1u);
    EXPECT_EQ(play.client.windowStateIds.at(3), 17);
    EXPECT_EQ(play.client.vehicleId, 5);
    EXPECT_TRUE(play.calls.empty());
}

TEST_F(Play, WindowsAndInventory) {
    // 46 stacks for window 0: menu slots 5..45 arrive as inventory slots; the crafting grid is dropped.
    std::string stacks = "[";
    for (int i = 0; i < 46; ++i) stacks += std::string(i ? "," : "") + "[" + std::to_string(100 + i) + ",1]";
    feed(R"([["window_content",[0,8,)" + stacks + R"(],null]]])");
    auto calls = take();
    ASSERT_EQ(calls.size(), 41u);
    EXPECT_EQ(calls.front(), "inventory 39 105 1");
    EXPECT_EQ(calls[3], "inventory 36 108 1");
    EXPECT_EQ(calls[4], "inventory 9 109 1");
    EXPECT_EQ(calls[31], "inventory 0 136 1");
    EXPECT_EQ(calls.back(), "inventory 40 145 1");
    EXPECT_EQ(client.windowStateIds.at(0), 8);
    // A slot of window -1 changes only its state id.
    feed(R"([["window_slot",[-1,4,-1,[3,1]]]])");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(client.windowStateIds.at(-1), 4);
    // A stack whose components cannot be read ends window 0's list there, reported.
    const std::string unreadable = "0105" "0100" "4d00";  // one component of an unknown id
    feed(R"([["window_content",[0,9,[[1,1],[2,1],[3,1],[4,1],[5,1],")" + unreadable + R"(",[7,1]],null]]])");
    EXPECT_EQ(take(), std::vector<std::string>{"inventory 39 5 1"});
    // Another window: then the carried stack is not read, and comes empty.
    feed(R"([["window_content",[2,1,[[1,1],")" + unreadable + R"(",[7,1]],[9,1]]]])");
    EXPECT_EQ(take(), std::vector<std::string>{"content 2 2 0"});
    EXPECT_TRUE(replies().empty());
}

TEST_F(Play, EntitiesFromSpawnToRemoval) {
    const std::string u = kAlex;
    feed(R"([["join_game",[1]],["spawn",[5,")" + u + R"(",7,1.5,64,2,[0,0,1],10,90,45,3]],)"
         R"(["spawn",[6,")" + u + R"(",99,0,0,0]],["move",[6,1,0,0]],)"
         R"(["spawn",[9,")" + u + R"(",10,0,70,0]],["spawn",[9,")" + u + R"(",60,0,70,0]],)"
         R"(["spawn",[2,")" + u + R"(",120,4,65,4]],["spawn",[1,")" + u + R"(",120,0,0,0]]])");
    EXPECT_EQ(client.playerEntityId, 1);
    ASSERT_EQ(client.entities.count(5), 1u);
    const RemoteEntity& pig = client.entities.at(5);
    EXPECT_EQ(pig.typeId, kPig);
    EXPECT_EQ(pig.data, 3);
    EXPECT_EQ(pig.position, (Vec3d{1.5, 64, 2}));
    EXPECT_EQ(pig.targetPosition, pig.position);
    EXPECT_NEAR(pig.velocity.z, 1.0, 1e-4);
    EXPECT_NEAR(pig.pitch, 9.84375, 1e-4);  // 7/256 of a turn
    EXPECT_EQ(pig.yaw, 90);
    EXPECT_EQ(pig.bodyYaw, 45);
    EXPECT_EQ(pig.headYaw, 45);
    EXPECT_EQ(pig.skinParts, 127);
    EXPECT_EQ(pig.variant, -1);
    EXPECT_TRUE(pig.onGround);
    EXPECT_EQ(client.entities.count(6), 0u);   // an unknown type
    EXPECT_EQ(client.entities.count(2), 1u);   // another player
    EXPECT_EQ(client.entities.count(1), 0u);   // the local player
    EXPECT_EQ(client.itemEntities.count(9), 1u);
    EXPECT_EQ(client.entities.at(9).typeId, kBoat);

    // The steered vehicle's record stays; the item entity of that id moves.
    client.steeredVehicleId = 9;
    feed(R"([["move",[9,1,0,0.5,false]]])");
    EXPECT_EQ(client.entities.at(9).targetPosition, (Vec3d{0, 70, 0}));
    EXPECT_TRUE(client.entities.at(9).onGround);
    EXPECT_EQ(client.itemEntities.at(9).position, (Vec3d{1, 70, 0.5}));
    EXPECT_FALSE(client.itemEntities.at(9).onGround);

    // Steps flag 1, two positions each followed by a VarInt: the second counts.
    feed(R"([["position_steps",[5,[[10,70,10],[11,71,12]],30,5,false,1]]])");
    EXPECT_EQ(client.entities.at(5).targetPosition, (Vec3d{11, 71, 12}));
    EXPECT_EQ(client.entities.at(5).targetYaw, 30);
    EXPECT_EQ(client.entities.at(5).positionSteps, 3);
    EXPECT_FALSE(client.entities.at(5).onGround);
    // A step count in packet 54: the last delta counts.
    feed(R"([["move",[5,0,0,0,true,[[1,1,1],[0.5,0,-0.25]]]]])");
    EXPECT_EQ(client.entities.at(5).targetPosition, (Vec3d{11.5, 71, 11.75}));

    // A move-and-rotate cut after its delta: the target moves, the flag is taken, the rotation stays.
    auto cut = testing::pythonPlayPackets(R"([["move_rotate",[5,1,0,0,100,20,false]]])");
    cut[0].second.resize(cut[0].second.size() - 2);
    client.entities.at(5).onGround = true;
    feedOne(cut[0].first, cut[0].second);
    EXPECT_EQ(client.entities.at(5).targetPosition, (Vec3d{12.5, 71, 11.75}));
    EXPECT_FALSE(client.entities.at(5).onGround);
    EXPECT_EQ(client.entities.at(5).targetYaw, 30);

    // Rotation, head, velocity, sync; the arrow snaps at once.
    feed(R"([["rotate",[5,180,-45]],["head_rotation",[5,-90]],["velocity",[5,0.5,0,0]],)"
         R"(["spawn",[20,")" + u + R"(",14,0,80,0]],["position_sync",[20,3,81,4,12,13]],["move",[20,1,0,0]]])");
    const RemoteEntity& turned = client.entities.at(5);
    EXPECT_EQ(turned.targetYaw, -180);
    EXPECT_EQ(turned.targetPitch, -45);
    EXPECT_EQ(turned.targetHeadYaw, -90);
    EXPECT_EQ(turned.headSteps, 3);
    EXPECT_NEAR(turned.velocity.x, 0.5, 1e-4);
    const RemoteEntity& arrow = client.entities.at(20);
    EXPECT_EQ(arrow.position, (Vec3d{4, 81, 4}));
    EXPECT_EQ(arrow.yaw, 12);
    EXPECT_EQ(arrow.pitch, 13);
    EXPECT_TRUE(arrow.onGround);  // the sync leaves the flag, the move sets it

    // Removal: entities, item entities, vehicles and the player's vehicle.
    feed(R"([["passengers",[5,[1,2]]],["item_picked_up",[9]],["remove_entities",[[5,6]]]])");
    EXPECT_EQ(client.itemEntities.count(9), 0u);
    EXPECT_EQ(client.entities.count(5), 0u);
    EXPECT_EQ(client.passengers.count(5), 0u);
    EXPECT_EQ(client.vehicleId, -1);
    EXPECT_EQ(take(), std::vector<std::string>{"reset"});
}

TEST_F(Play, PassengersEventsAndSwings) {
    const std::string u = kAlex;
    std::string seventy = "[";
    for (int i = 0; i < 70; ++i) seventy += std::string(i ? "," : "") + std::to_string(100 + i);
    feed(R"([["join_game",[1]],["spawn",[5,")" + u + R"(",7,0,64,0]],["spawn",[6,")" + u + R"(",7,0,64,0]],)"
         R"(["passengers",[5,)" + seventy + R"(]]],["passengers",[6,[1,100]]]])");
    EXPECT_EQ(client.passengers.at(5).size(), 63u);  // 64 kept, then 100 moved to vehicle 6
    EXPECT_EQ(client.passengers.at(5).front(), 101);
    EXPECT_EQ(client.passengers.at(6), (std::vector<int32_t>{1, 100}));
    EXPECT_EQ(client.vehicleId, 6);
    feed(R"([["passengers",[6,[]]]])");
    EXPECT_EQ(client.passengers.count(6), 0u);
    EXPECT_EQ(client.vehicleId, -1);
    feed(R"([["passengers",[5,)" + seventy + R"(]]]])");
    EXPECT_EQ(client.passengers.at(5).size(), 64u);
    EXPECT_EQ(client.passengers.at(5).back(), 163);

    // Entity events: statuses that hurt, death, and those that do nothing.
    struct Status {
        int status;
        int hurt;
        bool dead;
    };
    for (const Status s : {Status{2, 10, false}, {3, 10, true}, {33, 10, false}, {36, 10, false}, {37, 10, false},
                           {44, 10, false}, {1, 0, false}, {45, 0, false}}) {
        client.entities.at(5).hurtTime = 0;
        client.entities.at(5).dead = false;
        feed(R"([["entity_event",[5,)" + std::to_string(s.status) + "]]]");
        EXPECT_EQ(client.entities.at(5).hurtTime, s.hurt) << s.status;
        EXPECT_EQ(client.entities.at(5).dead, s.dead) << s.status;
    }
    client.entities.at(5).hurtTime = 0;
    feed(R"([["damaged",[5]]])");
    EXPECT_EQ(client.entities.at(5).hurtTime, 10);
    client.entities.at(6).hurtTime = 0;
    feed(R"([["hurt",[6]]])");
    EXPECT_EQ(client.entities.at(6).hurtTime, 10);

    // The swing rule: a running swing in its first three ticks is not restarted.
    RemoteEntity& e = client.entities.at(6);
    feed(R"([["animation",[6,0]]])");
    EXPECT_TRUE(e.swinging);
    EXPECT_EQ(e.swingTime, -1);
    EXPECT_FALSE(e.swingOffhand);
    e.swingTime = 2;
    feed(R"([["animation",[6,3]]])");
    EXPECT_EQ(e.swingTime, 2);
    e.swingTime = 3;
    feed(R"([["animation",[6,3]]])");
    EXPECT_EQ(e.swingTime, -1);
    EXPECT_TRUE(e.swingOffhand);
    e.swinging = false;
    e.swingTime = 0;
    feed(R"([["animation",[6,1]],["animation",[6,2]]])");
    EXPECT_FALSE(e.swinging);
    EXPECT_TRUE(replies().empty());
}

TEST_F(Play, EntityData) {
    const std::string u = kAlex;
    feed(R"([["join_game",[1]],["spawn",[5,")" + u + R"(",7,0,64,0]],["spawn",[2,")" + u + R"(",120,0,64,0]],)"
         R"(["spawn",[8,")" + u + R"(",60,0,64,0]]])");
    take();
    const std::string stack = "0205" "0000";
    const std::string floats = "3f800000" "40000000" "40400000";
    const std::string bed = "01" + std::string("0000004000000003");
    feed(R"([["entity_data",[5,[[0,0,"02"],[6,20,"05"],[8,0,"01"],[15,0,"04"],[16,9,")" + floats + R"("],)"
         R"([21,9,")" + floats + R"("],[14,11,")" + bed + R"("],[9,1,"03"],[3,34,"04"],[15,42,"00"],)"
         R"([8,7,")" + stack + R"("],[30,16,"09"],[99,98,"00"],[0,0,"00"]]]],)"
         R"(["entity_data",[2,[[16,0,"05"]]]],["entity_data",[8,[[8,7,")" + stack + R"("]]]],)"
         R"(["entity_data",[1,[[0,0,"80"]]]]])");
    EXPECT_EQ(take(), std::vector<std::string>{"flags 128"});
    const RemoteEntity& pig = client.entities.at(5);
    EXPECT_EQ(pig.flags, 2);  // the unknown type 98 ended the list before the last entry
    EXPECT_EQ(pig.pose, 5);
    EXPECT_TRUE(pig.crouching);
    EXPECT_EQ(pig.handStates, 1);
    EXPECT_EQ(pig.armourStandFlags, 4);
    EXPECT_EQ(pig.armourStandPose[0], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(pig.armourStandPose[5], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(pig.armourStandPose[2], (std::array<float, 3>{-10, 0, -10}));
    EXPECT_TRUE(pig.bedPresent);
    EXPECT_EQ(pig.bedX, 1);
    EXPECT_EQ(pig.bedY, 3);
    EXPECT_EQ(pig.bedZ, 0);
    EXPECT_EQ(pig.frameRotation, 3);
    EXPECT_EQ(pig.variant, 3);
    EXPECT_TRUE(pig.leftHanded);
    EXPECT_EQ(pig.item.id, 5);
    EXPECT_EQ(pig.skinParts, 127);  // index 16 as a byte counts for players only
    EXPECT_EQ(client.entities.at(2).skinParts, 5);
    EXPECT_EQ(client.itemEntities.at(8).item.id, 5);
    EXPECT_EQ(client.itemEntities.at(8).item.count, 2);
    // Equipment: slots 0..5 while bit 7 says another follows.
    feed(R"([["equipment",[5,[[0,[3,1]],[5,[4,1]],[6,[9,1]]]]],["equipment",[5,[[1,[7,1]]]]]])");
    EXPECT_EQ(client.entities.at(5).equipment[0].id, 3);
    EXPECT_EQ(client.entities.at(5).equipment[5].id, 4);
    EXPECT_EQ(client.entities.at(5).equipment[1].id, 7);
    EXPECT_TRUE(replies().empty());
}

TEST_F(Play, JoinRespawnAndDimensions) {
    std::string many = "[";
    for (int i = 0; i < 2000; ++i) many += std::string(i ? "," : "") + "\"zuriredev:d" + std::to_string(i) + "\"";
    feed(R"([["spawn",[5,")" + kAlex + R"(",7,0,64,0]],["join_game",[42,)" + many + R"(],"zuriredev:d1999"]]])");
    EXPECT_EQ(client.playerEntityId, 42);
    EXPECT_EQ(client.dimensionName, "zuriredev:d1999");
    EXPECT_TRUE(client.entities.empty());
    client.playerInfos[uuidFromHex(kAlex)].name = "Alex";
    client.windowStateIds[2] = 3;
    feed(R"([["spawn",[5,")" + kAlex + R"(",7,0,64,0]],["respawn",["zuriredev:d1999"]]])");
    EXPECT_EQ(client.entities.size(), 1u);
    client.steeredVehicleId = 5;
    client.vehicleId = 5;
    feed(R"([["respawn",["zuriredev:the_end"]]])");
    EXPECT_TRUE(client.entities.empty());
    EXPECT_EQ(client.steeredVehicleId, -1);
    EXPECT_EQ(client.vehicleId, -1);
    EXPECT_EQ(client.dimensionName, "zuriredev:the_end");
    EXPECT_EQ(client.playerInfos.size(), 1u);  // the player list and window state ids survive
    EXPECT_EQ(client.windowStateIds.at(2), 3);
    EXPECT_EQ(take(), (std::vector<std::string>{"reset", "reset"}));
    // A join game cut short still sets the entity id.
    feedOne(50, {0, 0, 0, 9});
    EXPECT_EQ(client.playerEntityId, 9);
    EXPECT_EQ(client.dimensionName, "zuriredev:the_end");
}

TEST_F(Play, TeamsPackets) {
    feed(R"([["teams",["red",0,"[R]","!",1,12,["Alex","Bea","Cy"]]],["teams",["red",4,"","",0,null,["Bea","Zed"]]],)"
         R"(["teams",["ghost",1]],["teams",["odd",9]],["teams",["blue",0,"","",3,20,[]]],)"
         R"(["teams",["green",0,"","",7,null,[]]],["teams",["blue",2,"<","",2,5,[]]],["teams",["blue",3,"","",0,null,["Dee"]]]])");
    ASSERT_EQ(client.teams.size(), 4u);
    const Team& red = client.teams.at("red");
    EXPECT_EQ(red.members, (std::set<std::string>{"Alex", "Cy"}));
    EXPECT_EQ(spanTexts(red.prefix), "[R]");
    EXPECT_EQ(spanTexts(red.suffix), "!");
    EXPECT_EQ(red.colour, 12);
    EXPECT_EQ(red.nameTagVisibility, "never");
    EXPECT_EQ(client.teams.count("ghost"), 0u);
    const Team& odd = client.teams.at("odd");
    EXPECT_TRUE(odd.members.empty());
    EXPECT_EQ(odd.colour, -1);
    EXPECT_EQ(odd.nameTagVisibility, "always");
    const Team& blue = client.teams.at("blue");
    EXPECT_EQ(blue.colour, 5);
    EXPECT_EQ(blue.nameTagVisibility, "hideForOtherTeams");
    EXPECT_EQ(spanTexts(blue.prefix), "<");
    EXPECT_EQ(blue.members, std::set<std::string>{"Dee"});
    EXPECT_EQ(client.teams.at("green").nameTagVisibility, "always");
    EXPECT_TRUE(client.teamsChanged);
    EXPECT_TRUE(replies().empty());
}

TEST_F(Play, SoundsBlocksAndLogLines) {
    feed(R"([["sound",[1,0,1.5,-2,8,0.5,1.25]],["sound",[3,0,0,0,0,1,1]],)"
         R"(["sound",[0,9,-0.125,0,0,1,1,"zuriredev:custom.bell",16]],["sound",[0,2,0,0,0,1,1,"other:bell"]]])");
    EXPECT_EQ(take(), (std::vector<std::string>{"sound block.stone.break 0 1.5 -2 8 0.5 1.25",
                                                "sound custom.bell 9 -0.125 0 0 1 1", "sound other:bell 2 0 0 0 1 1"}));
    // States at or past the registry's 20000 read as air, in both packets.
    feed(R"([["block_update",[0,0,0,25000]],["section_update",[0,0,0,[[0,0,0,25000],[0,1,0,19999]]]]])");
    EXPECT_EQ(take(), (std::vector<std::string>{"block 0 0 0 0", "block 0 0 0 0", "block 0 1 0 19999"}));
    // A chunk and a command tree that do not read are logged.
    feedOne(46, {0, 0, 0, 3, 0, 0, 0, 4, 0x80});
    feedOne(16, {5});
    EXPECT_TRUE(take().empty());
    bool chunkLine = false, treeLine = false;
    for (const std::string& l : log::recentLines(20)) {
        chunkLine = chunkLine || l.find("chunk 3, 4: ") != std::string::npos;
        treeLine = treeLine ||
                   l.find("the server's command tree could not be read: commands with messages go unsigned") != std::string::npos;
    }
    EXPECT_TRUE(chunkLine);
    EXPECT_TRUE(treeLine);
    feed(R"([["root_command_tree",[]]])");
    EXPECT_EQ(client.commandTree.nodes.size(), 1u);
    // Header and footer.
    feed(R"([["tab_list",["Top","Bottom"]]])");
    EXPECT_EQ(spanTexts(client.tabListHeader), "Top");
    EXPECT_EQ(spanTexts(client.tabListFooter), "Bottom");
    EXPECT_TRUE(replies().empty());
}

TEST_F(Play, NonFinitePositionsChangeNothing) {
    feed(R"([["spawn",[5,")" + kAlex + R"(",7,1,64,2]]])");
    const std::vector<uint8_t> nan = {0x7f, 0xf8, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> inf = {0x7f, 0xf0, 0, 0, 0, 0, 0, 0};
    // A spawn at NaN.
    auto spawn = testing::pythonPlayPackets(R"([["spawn",[6,")" + kAlex + R"(",7,0,0,0]]])")[0];
    std::copy(nan.begin(), nan.end(), spawn.second.begin() + 1 + 16 + 1);
    feedOne(spawn.first, spawn.second);
    EXPECT_EQ(client.entities.count(6), 0u);
    // A sync to infinity and a step packet with a NaN yaw.
    auto sync = testing::pythonPlayPackets(R"([["position_sync",[5,3,81,4,12,13]]])")[0];
    std::copy(inf.begin(), inf.end(), sync.second.begin() + 1 + 8);
    feedOne(sync.first, sync.second);
    auto steps = testing::pythonPlayPackets(R"([["position_steps",[5,[[3,81,4]],30,5]]])")[0];
    const size_t yaw = 1 + 1 + 24;
    steps.second[yaw] = 0x7f;
    steps.second[yaw + 1] = 0xc0;
    feedOne(steps.first, steps.second);
    EXPECT_EQ(client.entities.at(5).targetPosition, (Vec3d{1, 64, 2}));
    EXPECT_EQ(client.entities.at(5).positionSteps, 0);
    EXPECT_TRUE(replies().empty());
}

// A section update (packet 86) made here: section (sx, sy, sz), then the entries as given
// (state << 12 | x << 8 | z << 4 | y); `count` is what the packet claims.
std::vector<uint8_t> sectionUpdate(int32_t sx, int32_t sy, int32_t sz, int32_t count, const std::vector<uint64_t>& entries) {
    std::vector<uint8_t> p;
    writeLong(p, (uint64_t(uint32_t(sx)) & 0x3FFFFF) << 42 | (uint64_t(uint32_t(sz)) & 0x3FFFFF) << 20 |
                     (uint64_t(uint32_t(sy)) & 0xFFFFF));
    writeVarInt(p, uint32_t(count));
    for (uint64_t v : entries) {
        while (v >= 0x80) {
            p.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        p.push_back(uint8_t(v));
    }
    return p;
}

uint64_t sectionEntry(int x, int y, int z, uint64_t state) { return state << 12 | uint64_t(x) << 8 | uint64_t(z) << 4 | uint64_t(y); }

// What a section update hands the game: every block once with the last state named for it, in
// the order first named, together through onBlockChanges (one by one without it); a packet cut
// short or whose count claims more entries than it holds changes nothing.
TEST(PlaySectionUpdates, EachBlockOnceAndNothingFromAPacketCutShort) {
    const uint64_t a = sectionEntry(1, 2, 3, 9), b = sectionEntry(15, 0, 4, 10), a2 = sectionEntry(1, 2, 3, 11);
    std::vector<uint64_t> many(100000, sectionEntry(0, 0, 0, 5));
    many.push_back(sectionEntry(0, 0, 0, 6));
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"two blocks", sectionUpdate(-1, 2, 3, 2, {a, b}), {"blocks -15 34 51 9; -1 32 52 10"}},
        {"a block named again keeps its place with the later state", sectionUpdate(-1, 2, 3, 3, {a, b, a2}),
         {"blocks -15 34 51 11; -1 32 52 10"}},
        {"one block named 100001 times", sectionUpdate(0, 0, 0, int32_t(many.size()), many), {"blocks 0 0 0 6"}},
        {"no entries", sectionUpdate(0, 0, 0, 0, {}), {}},
        {"a count past the entries", sectionUpdate(-1, 2, 3, 3, {a, b}), {}},
        {"a count of 2^31 - 1", sectionUpdate(-1, 2, 3, 0x7FFFFFFF, {a, b}), {}},
        {"an entry cut short", [&] {
             auto p = sectionUpdate(-1, 2, 3, 2, {a, b});
             p.back() |= 0x80;
             return p;
         }(), {}},
    };
    for (const bool together : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (together ? " (together)" : " (one by one)"));
            DispatchClient play;
            if (together) {
                play.handler.onBlockChanges = [&play](const std::vector<BlockChange>& changes) {
                    std::string line = "blocks";
                    for (size_t i = 0; i < changes.size(); ++i)
                        line += (i ? "; " : " ") + callLine("", changes[i].x, changes[i].y, changes[i].z, changes[i].state).substr(1);
                    play.calls.push_back(line);
                };
            }
            play.feedOne(86, c.packet);
            std::vector<std::string> expected = c.calls;
            if (!together && !expected.empty()) {
                // The same blocks one call each.
                expected.clear();
                std::string rest = c.calls[0].substr(7);
                for (size_t at = 0; at != std::string::npos;) {
                    const size_t end = rest.find("; ", at);
                    expected.push_back("block " + rest.substr(at, end == std::string::npos ? end : end - at));
                    at = end == std::string::npos ? end : end + 2;
                }
            }
            EXPECT_EQ(play.take(), expected);
        }
    }
}

// The player's inventory from window 0's content: the slots the packet holds are set; a count
// that claims more slots than it holds, or a stack cut short, clears none of the rest.
TEST(PlayWindowContent, ACountPastThePacketSetsOnlyTheSlotsItHolds) {
    const auto content = [](int32_t count, int stacks, bool cutLast) {
        std::vector<uint8_t> p;
        writeVarInt(p, 0);  // window
        writeVarInt(p, 1);  // state id
        writeVarInt(p, uint32_t(count));
        for (int slot = 0; slot < stacks; ++slot) {
            writeVarInt(p, 2);                   // count
            writeVarInt(p, uint32_t(100 + slot)); // item
            writeVarInt(p, 0);
            writeVarInt(p, 0);
        }
        if (cutLast) p.resize(p.size() - 2);  // the last stack ends after its item id
        return p;
    };
    const std::vector<std::string> tenSlots = {"inventory 39 105 2", "inventory 38 106 2", "inventory 37 107 2",
                                               "inventory 36 108 2", "inventory 9 109 2"};
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"ten slots of ten", content(10, 10, false), tenSlots},
        {"46 claimed, ten held", content(46, 10, false), tenSlots},
        {"2^31 - 1 claimed, ten held", content(0x7FFFFFFF, 10, false), tenSlots},
        {"the eleventh cut short", content(46, 11, true), tenSlots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchClient play;
        play.feedOne(18, c.packet);
        EXPECT_EQ(play.take(), c.calls);
    }
}

// An entity is spawned or moved only within the world (its end at 30,000,000 blocks): the
// renderers floor its position into block coordinates (1e300 was floored into an int).
// Past kMaxEntities entities (and as many item entities) a spawn of a new id is not kept; one
// that rewrites a kept id still is, and a removal makes room again.
TEST(PlayEntitySpawns, AtMostKMaxEntitiesOfEachKind) {
    const auto spawn = [](int32_t id, int32_t type, double x) {
        std::vector<uint8_t> p;
        writeVarInt(p, uint32_t(id));
        p.resize(p.size() + 16);  // uuid
        writeVarInt(p, uint32_t(type));
        for (double d : {x, 64.0, 0.0}) writeLong(p, std::bit_cast<uint64_t>(d));
        p.insert(p.end(), {0, 0, 0, 0});  // no velocity, three angles
        writeVarInt(p, 0);
        return p;
    };
    constexpr size_t cap = MultiplayerClient::kMaxEntities;
    for (const int32_t type : {kPig, kItem}) {
        SCOPED_TRACE(type);
        DispatchClient play;
        MultiplayerClient& c = play.client;
        const auto held = [&] { return type == kItem ? c.itemEntities.size() : c.entities.size(); };
        const auto has = [&](int32_t id) { return type == kItem ? c.itemEntities.count(id) : c.entities.count(id); };
        for (int32_t id = 1; id < int32_t(cap); ++id) play.feedOne(1, spawn(id, type, 1));
        ASSERT_EQ(held(), cap - 1);
        play.feedOne(1, spawn(100000, type, 1));  // the last that fits
        play.feedOne(1, spawn(100001, type, 1));
        EXPECT_EQ(held(), cap);
        EXPECT_EQ(has(100000), 1u);
        EXPECT_EQ(has(100001), 0u);
        play.feedOne(1, spawn(7, type, 5));  // a kept id spawned again, elsewhere
        EXPECT_EQ(type == kItem ? c.itemEntities.at(7).position.x : c.entities.at(7).position.x, 5.0);
        std::vector<uint8_t> remove;
        writeVarInt(remove, 1);
        writeVarInt(remove, 3);
        play.feedOne(78, remove);
        play.feedOne(1, spawn(100001, type, 1));
        EXPECT_EQ(has(100001), 1u);
        EXPECT_EQ(held(), cap);
    }
}

TEST(PlayEntityPositions, OnlyWithinTheWorld) {
    const auto doubles = [](std::vector<uint8_t>& p, const Vec3d& v) {
        for (double d : {v.x, v.y, v.z}) writeLong(p, std::bit_cast<uint64_t>(d));
    };
    const auto spawn = [&](int32_t id, const Vec3d& at) {
        std::vector<uint8_t> p;
        writeVarInt(p, uint32_t(id));
        p.resize(p.size() + 16);  // uuid
        writeVarInt(p, uint32_t(kPig));
        doubles(p, at);
        p.insert(p.end(), {0, 0, 0, 0});  // no velocity, three angles
        writeVarInt(p, 0);
        return p;
    };
    const auto sync = [&](int32_t id, const Vec3d& at) {
        std::vector<uint8_t> p;
        writeVarInt(p, uint32_t(id));
        doubles(p, at);
        doubles(p, Vec3d{});                   // motion
        p.insert(p.end(), 8, uint8_t{0});      // yaw, pitch
        return p;
    };
    struct Case {
        Vec3d at;
        bool within;
    };
    const Case cases[] = {
        {{1, 64, 2}, true},         {{3e7, -3e7, 3e7}, true},  {{3.0000001e7, 64, 0}, false},
        {{0, -1e300, 0}, false},    {{0, 64, 1e300}, false},   {{-1e19, 64, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        DispatchClient play;
        play.feedOne(1, spawn(5, c.at));
        ASSERT_EQ(play.client.entities.count(5), size_t(c.within));
        play.feedOne(1, spawn(6, Vec3d{0, 64, 0}));
        play.feedOne(128, sync(6, c.at));
        EXPECT_EQ(play.client.entities.at(6).targetPosition, (c.within ? c.at : Vec3d{0, 64, 0}));
    }
}

// The teams packet keeps the member index up to date entry by entry, so a team's update is no
// rebuild of it (a team of 300,000 members updated every tick took 200 ms a frame): after each of
// a run of creations, updates, additions, removals and deletions, every name's team is the last
// by name of those listing it, with the index never rebuilt.
TEST(PlayTeams, TheMemberIndexFollowsEachPacket) {
    const std::vector<std::string> teamNames = {"a", "b", "c", "d"}, names = {"Alex", "Bea", "Cy", "Dee", "Eve", "Flo"};
    const auto packet = [](const std::string& team, uint8_t mode, const std::vector<std::string>& members) {
        std::vector<uint8_t> p;
        writeString(p, team);
        p.push_back(mode);
        if (mode == 0 || mode == 2) {
            for (int k = 0; k < 3; ++k) p.push_back(0);  // display name, prefix, suffix: no tag
            writeVarInt(p, 0);                          // name tag visibility
            writeVarInt(p, 0);                          // collision rule
            p.push_back(0);                             // no colour
            p.push_back(0);                             // flags
        }
        if (mode == 0 || mode == 3 || mode == 4) {
            writeVarInt(p, uint32_t(members.size()));
            for (const std::string& m : members) writeString(p, m);
        }
        return p;
    };
    DispatchClient play;
    MultiplayerClient& c = play.client;
    play.feedOne(111, packet("b", 0, {"Alex", "Bea"}));
    EXPECT_EQ(c.teamOf("Alex")->name, "b");  // the index is built once here
    uint32_t state = 12345;
    const auto draw = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        const std::string& team = teamNames[draw(4)];
        const uint8_t mode = uint8_t(draw(5));
        std::vector<std::string> members;
        for (uint32_t k = draw(3); k > 0; --k) members.push_back(names[draw(6)]);
        play.feedOne(111, packet(team, mode, members));
        SCOPED_TRACE(::testing::Message() << "step " << step << ": team " << team << " mode " << int(mode));
        ASSERT_FALSE(c.teamsChanged);
        for (const std::string& name : names) {
            const Team* expected = nullptr;
            for (const auto& [teamName, t] : c.teams)
                if (t.members.count(name)) expected = &t;
            ASSERT_EQ(c.teamOf(name), expected) << name;
        }
    }
}

// A player's chat message stops where a component's text would, at a character's start (a
// message of 15 MiB took the chat seconds and a gigabyte to wrap).
TEST(PlayChat, APlayersMessageStopsAtTheTextBudget) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string message;
        size_t kept;
    };
    const Case cases[] = {
        {"hello", 5},
        {std::string(kTextMaxBytes, 'a'), kTextMaxBytes},
        {std::string(kTextMaxBytes + 1, 'a'), kTextMaxBytes},
        {std::string(15 << 20, 'a'), kTextMaxBytes},
        // The cut falls inside a euro sign: the sign goes whole.
        {std::string(kTextMaxBytes - 1, 'a') + euro, kTextMaxBytes - 1},
        {std::string(kTextMaxBytes - 2, 'a') + euro + "b", kTextMaxBytes - 2},
        {std::string(kTextMaxBytes - 3, 'a') + euro + "b", kTextMaxBytes},
        {std::string(kTextMaxBytes - 2, 'a') + "\xF0\x9F\x98\x80", kTextMaxBytes - 2},
        // Stray continuation bytes are characters of their own: a run of them is cut at the
        // budget, not backed over to the start of the message.
        {"a" + std::string(kTextMaxBytes + 8, '\x80'), kTextMaxBytes},
        {std::string(kTextMaxBytes - 1, 'a') + "\xE2\x82" "b", kTextMaxBytes - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.size());
        DispatchClient play;
        std::string line;
        play.handler.onChat = [&line](const std::vector<TextSpan>& spans, bool) { line = spans.back().text; };
        std::vector<uint8_t> p(16, 0);  // sender
        writeVarInt(p, 0);
        p.push_back(0);  // no signature
        writeString(p, c.message);
        play.feedOne(66, p);
        ASSERT_EQ(line.size(), c.kept);
        EXPECT_EQ(line, c.message.substr(0, c.kept));
    }
}

// A player's name from the player list is at most 16 characters (the session copies and draws
// each one every frame: 20 players named with a MiB each took 20 ms a frame).
TEST(PlayPlayerNames, AtMost16Characters) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string sent, kept;
    };
    const Case cases[] = {
        {"Alex", "Alex"},
        {std::string(16, 'a'), std::string(16, 'a')},
        {std::string(17, 'a'), std::string(16, 'a')},
        {std::string(1 << 20, 'a'), std::string(16, 'a')},
        {std::string(15, 'a') + euro + euro, std::string(15, 'a') + euro},
        {std::string(20, '\xFF'), std::string(16, '\xFF')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        DispatchClient play;
        std::vector<uint8_t> p = {0x01};  // add player
        writeVarInt(p, 1);
        p.resize(p.size() + 16, 7);  // uuid
        writeString(p, c.sent);
        writeVarInt(p, 0);  // no properties
        play.feedOne(71, p);
        ASSERT_EQ(play.client.playerInfos.size(), 1u);
        EXPECT_EQ(play.client.playerInfos.begin()->second.name, c.kept);
    }
}

// Display names and team prefixes and suffixes are drawn over players and in the list every
// frame: past 1024 characters (wider than any screen) they are cut.
TEST(PlayPlayerNames, DisplayNamesAndTeamAffixesAtMost1024Characters) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string sent, kept;
    };
    const Case cases[] = {
        {"Al", "Al"},
        {std::string(1024, 'a'), std::string(1024, 'a')},
        {std::string(1025, 'a'), std::string(1024, 'a')},
        {std::string(60000, 'a'), std::string(1024, 'a')},
        {std::string(1023, 'a') + euro + euro, std::string(1023, 'a') + euro},
    };
    const std::string alex = "0123456789abcdef0123456789abcdef";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.size());
        DispatchClient play;
        play.feed(R"([["player_info",[33,[{"uuid":")" + alex + R"(","name":"Alex","display":")" + c.sent + R"("}]]],)"
                  R"(["teams",["red",0,")" + c.sent + R"(",")" + c.sent + R"(",0,12,["Alex"]]]])");
        ASSERT_EQ(play.client.playerInfos.size(), 1u);
        const auto& display = play.client.playerInfos.begin()->second.displayName;
        ASSERT_EQ(display.size(), 1u);
        EXPECT_EQ(display[0].text, c.kept);
        const Team& red = play.client.teams.at("red");
        ASSERT_EQ(red.prefix.size(), 1u);
        EXPECT_EQ(red.prefix[0].text, c.kept);
        ASSERT_EQ(red.suffix.size(), 1u);
        EXPECT_EQ(red.suffix[0].text, c.kept);
    }
}

// The player list with the skin fetcher asking the HTTPS stand-in for an announced skin.
class PlayerInfoPackets : public accounttest::AccountTest {};

TEST_F(PlayerInfoPackets, ActionsInBitOrder) {
    start();
    DispatchClient play;
    const std::string host = standIn.address().substr(std::string("https://").size());
    play.feed(R"([["player_info",[255,[{"uuid":")" + kAlex + R"(","name":"Alex","properties":[["other","x","sig"],)"
              R"(["textures",{"host":")" + host + R"(","skin":"aa11","cape":"cc33","slim":true},"sig"]],)"
              R"("session":true,"mode":3,"listed":true,"latency":50,"display":"Al","order":4,"hat":true}]]],)"
              R"(["player_info",[24,[{"uuid":")" + kAlex + R"(","listed":false,"latency":7}]]]])");
    const PlayerInfo& alex = play.client.playerInfos.at(uuidFromHex(kAlex));
    EXPECT_EQ(alex.uuid, uuidFromHex(kAlex));
    EXPECT_EQ(alex.name, "Alex");
    EXPECT_EQ(alex.gameMode, 3);
    EXPECT_FALSE(alex.listed);
    EXPECT_EQ(alex.latency, 7);
    EXPECT_EQ(spanTexts(alex.displayName), "Al");
    EXPECT_EQ(alex.listOrder, 4);
    EXPECT_TRUE(alex.showHat);
    const SkinInfo& skin = play.client.playerSkins.at(uuidFromHex(kAlex));
    EXPECT_EQ(skin.skin, "aa11");
    EXPECT_EQ(skin.cape, "cc33");
    EXPECT_TRUE(skin.slim);
    // The fetcher asks the texture service for both.
    const auto asked = [&](const std::string& path) {
        for (const auto& request : standIn.requests())
            if (request.path == path) return true;
        return false;
    };
    for (int i = 0; i < 1000 && !(asked("/texture/aa11") && asked("/texture/cc33")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(asked("/texture/aa11"));
    EXPECT_TRUE(asked("/texture/cc33"));

    // Two entries cut in the second: the first stays; a record made by any action starts empty.
    auto cut = testing::pythonPlayPackets(R"([["player_info",[4,[{"uuid":")" + kBea + R"(","mode":2},{"uuid":"cc","mode":1}]]]])")[0];
    play.feedOne(cut.first, cut.second);
    const PlayerInfo& bea = play.client.playerInfos.at(uuidFromHex(kBea));
    EXPECT_EQ(bea.gameMode, 2);
    EXPECT_TRUE(bea.name.empty());
    EXPECT_FALSE(bea.listed);
    EXPECT_EQ(play.client.playerInfos.size(), 2u);
    play.feed(R"([["player_info_remove",[[")" + kAlex + R"("]]]])");
    EXPECT_EQ(play.client.playerInfos.count(uuidFromHex(kAlex)), 0u);
    EXPECT_EQ(play.client.playerInfos.size(), 1u);
}

}  // namespace
}  // namespace drovik::net
