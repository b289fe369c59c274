// A session on a server: connectRemote over the kit's registries.json (the protocol tables, the
// account and its profile, a second join, a port where nothing listens), the server's events
// through the remote handler's members, the server's windows, the frame's network step with a
// client filled with entities and item entities, and riding and the movement report.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/net/component_tables.h"
#include "client/net/multiplayer_client.h"
#include "client/net/reader.h"
#include "client/render/world/world_renderer.h"
#include "client/world/block_physics.h"
#include "client/worldgen/biome_registry.h"
#include "tests/client/net/test_server.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"
#include "tests/platform/https_standin.h"

namespace drovik {
namespace {

using namespace sessiontest;
using net::testing::Scenario;
using net::testing::TestServer;

const std::string kSection = "\xC2\xA7";

bool sameStack(const ItemStack& a, const ItemStack& b) {
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty();
    return a.id == b.id && a.count == b.count && a.damage == b.damage;
}

// A server that takes the handshake and the login start and then reads until the client goes.
Scenario acceptingScenario() {
    Scenario s;
    s.expect(0).expect(0).waitClose();
    return s;
}

// The login start's name as the server decoded it.
std::string loginName(const TestServer& server) {
    for (const auto& f : server.frames())
        if (f.phase == "login" && f.id == 0) {
            size_t at = f.decoded.find("\"name\":");
            if (at == std::string::npos) return {};
            at = f.decoded.find('"', at + 7);
            if (at == std::string::npos) return {};
            return f.decoded.substr(at + 1, f.decoded.find('"', at + 1) - at - 1);
        }
    return {};
}

class SessionNetwork : public SessionTest {
protected:
    // A registries.json entry inserted at the front of a registry's entries.
    void addRegistryEntry(const std::string& registry, const std::string& name, int64_t id) {
        const fs::path file = fixture.root / "registries.json";
        std::string text = kit::readTextFile(file);
        const std::string head = "\"" + registry + "\":{\"entries\":{";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << registry;
        text.insert(at + head.size(), "\"" + name + "\":{\"protocol_id\":" + std::to_string(id) + "},");
        kit::writeTextFile(file, text);
    }

    // A session joined to a server that only reads, its client put in the play phase as though
    // the login and configuration had passed: for the events' effects.
    GameSession& playRemotely() {
        GameSession& s = playStanding(0, 3);
        reader = std::make_unique<TestServer>(acceptingScenario());
        EXPECT_TRUE(reader->started()) << reader->error();
        std::string error;
        EXPECT_TRUE(s.connectRemote("127.0.0.1", reader->port(), "P", error)) << error;
        if (s.multiplayer) s.multiplayer->phase = net::kPhasePlay;
        return s;
    }
    void TearDown() override {
        stop();
        reader.reset();
        SessionTest::TearDown();
    }
    std::unique_ptr<TestServer> reader;
};

TEST_F(SessionNetwork, AClosedPortLeavesTheSessionLocalWithTheTablesLoaded) {
    GameSession& s = playFlat();
    ASSERT_TRUE(s.blockPhysics);
    LogCapture log;
    std::string error;
    const int port = net::testing::closedPort();
    EXPECT_FALSE(s.connectRemote("127.0.0.1", port, "P", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(s.multiplayer);
    EXPECT_FALSE(s.isRemote());
    EXPECT_FALSE(s.worldRenderer.remote);
    EXPECT_EQ(s.server, nullptr);
    EXPECT_FALSE(log.contains("connecting to"));
    // What stays: the tables, the handler and no block rules.
    EXPECT_FALSE(s.blockPhysics);
    EXPECT_FALSE(s.redstone);
    EXPECT_TRUE(s.remoteHandler.onChunk);
    ASSERT_GE(s.menuTypeNames.size(), 15u);
    EXPECT_EQ(s.menuTypeNames[2], "generic_9x3");
    EXPECT_EQ(s.menuTypeNames[14], "furnace");
    EXPECT_EQ(s.menuTypeNames[1], "");
    // The thrown entities drawn as items: both fireballs as fire charges, the eye as ender_eye,
    // no row for the arrow.
    const auto item = [&](const char* name) { return s.items->findItem(name).value_or(0); };
    const std::map<int32_t, uint16_t> expected = {{4, item("snowball")},       {5, item("ender_pearl")},
                                                  {8, item("experience_bottle")}, {10, item("ender_eye")},
                                                  {11, item("fire_charge")},    {12, item("fire_charge")},
                                                  {13, item("wind_charge")},    {14, item("egg")}};
    EXPECT_EQ(s.projectileItems, expected);
    for (const auto& [type, id] : expected) EXPECT_NE(id, 0) << type;
}

TEST_F(SessionNetwork, AJoinTakesTheProtocolTablesAndTheAccount) {
    fixtureOptions.writable = true;  // the test writes into its fixture
    startFlat();
    addRegistryEntry("zuriredev:sound_event", "zuriredev:far.away", 100000);
    addRegistryEntry("zuriredev:sound_event", "zuriredev:too.far", 100001);
    addRegistryEntry("zuriredev:sound_event", "zuriredev:after.a.gap", 9);
    addRegistryEntry("zuriredev:data_component_type", "zuriredev:not_a_component", 999);
    GameSession& s = start(fixture, makeWorld(fixture, "Flat2", flatWorld()));
    services.accessToken = "token";
    services.playerUuid = "00112233445566778899aabbccddeeff";
    TestServer server(acceptingScenario());
    ASSERT_TRUE(server.started()) << server.error();
    LogCapture log;
    std::string error;
    ASSERT_TRUE(s.connectRemote("127.0.0.1", server.port(), "Walker", error)) << error;
    EXPECT_TRUE(log.contains("connecting to 127.0.0.1:" + std::to_string(server.port()) + " as Walker"));
    EXPECT_FALSE(log.contains("the biomes of the server's chunks could not be read"));
    ASSERT_TRUE(s.multiplayer);
    EXPECT_TRUE(s.isRemote());
    EXPECT_TRUE(s.worldRenderer.remote);
    const net::MultiplayerClient& c = *s.multiplayer;
    // A token with an account id: no profile is asked for, the argument is the name.
    EXPECT_EQ(c.accessToken, "token");
    EXPECT_EQ(c.accountUuid, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(c.profileName, "Walker");
    EXPECT_EQ(c.playerTypeId, 1);
    EXPECT_EQ(c.itemTypeId, 2);
    EXPECT_EQ(c.knownEntityTypes.at(0), "pig");
    // Sounds: up to id 100000, without the namespace, gaps empty.
    ASSERT_EQ(c.soundEventNames.size(), 100001u);
    EXPECT_EQ(c.soundEventNames[0], "block.stone.break");
    EXPECT_EQ(c.soundEventNames[6], "");
    EXPECT_EQ(c.soundEventNames[9], "after.a.gap");
    EXPECT_EQ(c.soundEventNames[100000], "far.away");
    // Components: the eleven ids, and no codec kind for use_effects.
    const auto components = kit::kitDataComponentTypes();
    const auto idOf = [&](const std::string& name) {
        for (const auto& [n, id] : components)
            if (n == name) return id;
        return -1;
    };
    EXPECT_EQ(c.componentKinds.damage, idOf("damage"));
    EXPECT_EQ(c.componentKinds.customData, idOf("custom_data"));
    EXPECT_EQ(c.componentKinds.tooltipDisplay, idOf("tooltip_display"));
    // The codec's own kinds; a name outside its table has none.
    EXPECT_EQ(c.componentKinds.kinds.at(idOf("damage")), net::componentKindOf("damage"));
    EXPECT_EQ(c.componentKinds.kinds.count(999), 0u);
    // The server's biomes map by name to the data folder's.
    ASSERT_TRUE(s.remoteBiomes);
    EXPECT_EQ(c.biomeIdOf("zuriredev:no_such_biome"), 0);
    const uint16_t last = s.remoteBiomes->ids.back().second;
    EXPECT_EQ(c.biomeIdOf(s.remoteBiomes->ids.back().first), int16_t(last));
    ASSERT_TRUE(server.waitForFrames(2));
    EXPECT_EQ(loginName(server), "Walker");

    // A second join replaces the client; the first connection closes.
    TestServer second(acceptingScenario());
    ASSERT_TRUE(second.started()) << second.error();
    const net::MultiplayerClient* first = s.multiplayer.get();
    ASSERT_TRUE(s.connectRemote("127.0.0.1", second.port(), "Walker", error)) << error;
    EXPECT_NE(s.multiplayer.get(), first);
    EXPECT_TRUE(server.waitForEvent("closed"));
}

TEST_F(SessionNetwork, TheProfileIsAskedForOnlyWithATokenAndNoAccountId) {
    const auto& authority = drovik::testing::testAuthority();
    ASSERT_TRUE(authority.ready) << authority.error;
    kit::ScopedEnv env;
    env.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
    drovik::testing::HttpsStandIn standIn;
    standIn.on("GET /zuriredev/profile", {drovik::testing::answer(401), drovik::testing::answer(
                                                                           200, R"({"id":"0123456789abcdef0123456789abcdef","name":"Profiled"})")});
    ASSERT_TRUE(standIn.start()) << standIn.error();
    env.set("DROVIK_ZURIREDEV_SERVICES", standIn.address().c_str());
    GameSession& s = startFlat();
    TestServer server(acceptingScenario());
    ASSERT_TRUE(server.started()) << server.error();
    std::string error;

    // No token: no request, even without an account id.
    services.accessToken.clear();
    services.playerUuid.clear();
    ASSERT_TRUE(s.connectRemote("127.0.0.1", server.port(), "Walker", error)) << error;
    EXPECT_TRUE(standIn.requests().empty());
    s.multiplayer.reset();

    // A token without an id: a refused profile fails the join with its sentence.
    services.accessToken = "token";
    EXPECT_FALSE(s.connectRemote("127.0.0.1", server.port(), "Walker", error));
    EXPECT_EQ(error, "Your Zuriredev sign-in has expired: start Drovik from the launcher again");
    EXPECT_FALSE(s.multiplayer);
    ASSERT_EQ(standIn.requests().size(), 1u);

    // The profile's id and name replace the account's; the login still says who asked.
    TestServer third(acceptingScenario());
    ASSERT_TRUE(third.started()) << third.error();
    ASSERT_TRUE(s.connectRemote("127.0.0.1", third.port(), "Walker", error)) << error;
    EXPECT_EQ(s.multiplayer->accountUuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(s.multiplayer->profileName, "Profiled");
    ASSERT_TRUE(third.waitForFrames(2));
    EXPECT_EQ(loginName(third), "Profiled");
}

TEST_F(SessionNetwork, UnreadableBiomesAreLoggedOnce) {
    fixtureOptions.writable = true;  // the test writes into its fixture
    startFlat();
    fs::remove_all(fixture.root / "data" / "zuriredev" / "worldgen" / "biome");
    GameSession& s = start(fixture, makeWorld(fixture, "Flat2", flatWorld()));
    LogCapture log;
    std::string error;
    s.connectRemote("127.0.0.1", net::testing::closedPort(), "P", error);
    EXPECT_EQ(log.starting("the biomes of the server's chunks could not be read (").size(), 1u);
    EXPECT_FALSE(s.remoteBiomes);
}

TEST_F(SessionNetwork, TeleportsPlaceThePlayer) {
    GameSession& s = playRemotely();
    net::RemoteHandler& h = s.remoteHandler;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double x, y, z, dx, dy, dz;
        float yaw, pitch;
        int flags;
        // Expected, from a player at (1, 70, 2) turned (30, 10) moving (0.1, 0.2, 0.3).
        bool applied;
        double ex, ey, ez;
        float eyaw, epitch, epreviousYaw, epreviousPitch;
        double evx, evy, evz;
    };
    const Case cases[] = {
        {"absolute", 5, 80, -3, 0.5, 0, 0, 90, -20, 0, true, 5, 80, -3, 90, -20, 90, -20, 0.5, 0, 0},
        {"relative position", 5, -1, 1, 0, 0, 0, 0, 0, 7, true, 6, 69, 3, 0, 0, 0, 0, 0, 0, 0},
        {"relative pitch past the top", 0, 70, 0, 0, 0, 0, 5, 100, 8 | 16, true, 0, 70, 0, 35, 90, 30, 10, 0, 0, 0},
        {"added velocity", 0, 70, 0, 1, 1, 1, 0, 0, 32 | 128, true, 0, 70, 0, 0, 0, 0, 0, 1.1, 1, 1.3},
        {"not a number", nan, 70, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"infinite velocity", 0, 70, 0, inf, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // A velocity past the world's end would carry the player past the range of block
        // coordinates within ticks (1e300 was floored into one as it went).
        {"velocity at the world's end", 0, 70, 0, 0, -3e7, 0, 0, 0, 0, true, 0, 70, 0, 0, 0, 0, 0, 0, -3e7, 0},
        {"velocity past the world's end", 0, 70, 0, 0, 0, 1e300, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"added velocity past the world's end", 0, 70, 0, 3e7, 0, 0, 0, 0, 32, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"infinite yaw", 0, 70, 0, 0, 0, 0, float(inf), 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"past the world's end", 1e300, 70, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"relative overflow", 1e308, 0, 0, 0, 0, 0, 0, 0, 1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.player.setPos(1, 70, 2);
        s.player.previousPosition = s.player.position;
        s.player.yaw = s.player.previousYaw = 30;
        s.player.pitch = s.player.previousPitch = 10;
        s.player.motion = Vec3d{0.1, 0.2, 0.3};
        s.positionReceived = false;
        h.onPlayerPosition(c.x, c.y, c.z, c.dx, c.dy, c.dz, c.yaw, c.pitch, c.flags);
        EXPECT_EQ(s.positionReceived, c.applied);
        if (!c.applied) {
            EXPECT_EQ(s.player.position, (Vec3d{1, 70, 2}));
            EXPECT_EQ(s.player.yaw, 30);
            EXPECT_EQ(s.player.motion, (Vec3d{0.1, 0.2, 0.3}));
            // The confirmation reports the pose as it is.
            const net::PlayerPose pose = h.playerPose();
            EXPECT_EQ(pose.x, 1);
            EXPECT_EQ(pose.y, 70);
            EXPECT_EQ(pose.yaw, 30);
            continue;
        }
        EXPECT_EQ(s.player.position, (Vec3d{c.ex, c.ey, c.ez}));
        EXPECT_EQ(s.player.previousPosition, s.player.position);
        EXPECT_FLOAT_EQ(s.player.yaw, c.eyaw);
        EXPECT_FLOAT_EQ(s.player.pitch, c.epitch);
        EXPECT_FLOAT_EQ(s.player.previousYaw, c.epreviousYaw);
        EXPECT_FLOAT_EQ(s.player.previousPitch, c.epreviousPitch);
        EXPECT_NEAR(s.player.motion.x, c.evx, 1e-12);
        EXPECT_NEAR(s.player.motion.y, c.evy, 1e-12);
        EXPECT_NEAR(s.player.motion.z, c.evz, 1e-12);
    }
}

TEST_F(SessionNetwork, HealthChatSoundsAndTheSmallEvents) {
    GameSession& s = playRemotely();
    net::RemoteHandler& h = s.remoteHandler;

    // Health: a drop starts the hurt animation, a rise does not, death runs once.
    s.hurtAnimTicks = 0;
    h.onHealth(19, 18, 2.5f);
    EXPECT_EQ(s.hurtAnimTicks, 10);
    EXPECT_EQ(s.invulnerableTicks, 20);
    EXPECT_EQ(s.foodLevel, 18);
    EXPECT_FLOAT_EQ(s.saturation, 2.5f);
    s.hurtAnimTicks = 0;
    h.onHealth(20, 18, 2.5f);
    EXPECT_EQ(s.hurtAnimTicks, 0);
    h.onHealth(0, 18, 2.5f);
    EXPECT_TRUE(s.dead);
    EXPECT_TRUE(s.deathScreenRequested);
    s.deathScreenRequested = false;
    h.onHealth(0, 18, 2.5f);
    EXPECT_FALSE(s.deathScreenRequested);

    // Chat: the nearest colour, then the styles.
    chat.clear();
    TextSpan red{"red", 0xFF5556, true};
    TextSpan plain{"plain"};
    plain.bold = true;
    plain.italic = true;
    h.onChat({red, plain}, false);
    h.onChat({}, true);
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0], kSection + "r" + kSection + "cred" + kSection + "r" + kSection + "l" + kSection + "oplain");
    EXPECT_EQ(chat[1], "");

    // Sounds: the category held within 0..10; the break sound of event 2001 only, not for air.
    sounds.clear();
    const Vec3d at = s.player.position;
    h.onSound("entity.pig.ambient", 42, at.x, at.y, at.z, 1.0f, 1.0f);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].category, 10);
    const int stone = int(state("stone"));
    const int x = int(std::floor(at.x)), y = int(std::floor(at.y)), z = int(std::floor(at.z));
    h.onWorldEvent(2000, x, y, z, stone);
    h.onWorldEvent(2001, x, y, z, 0);
    h.onWorldEvent(2001, x, y, z, 1 << 30);
    EXPECT_EQ(sounds.size(), 1u);
    h.onWorldEvent(2001, x, y, z, stone);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1].event, "block.stone.break");
    EXPECT_EQ(sounds[1].category, 4);

    // The hotbar slot modulo 9; inventory indices past 40 or below 0 change nothing.
    h.onHeldSlot(9);
    EXPECT_EQ(s.inventory.selected, 0);
    EXPECT_EQ(s.lastSentHotbarSlot, 0);
    const ItemStack apple(s.items->findItem("apple").value(), 3);
    const auto before = s.inventory.items;
    h.onInventorySlot(41, apple);
    h.onInventorySlot(-1, apple);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(sameStack(s.inventory.items[i], before[i])) << i;
    h.onInventorySlot(40, apple);
    EXPECT_TRUE(sameStack(s.inventory.items[40], apple));
    EXPECT_TRUE(sameStack(s.serverInventory[40], apple));

    // Abilities, the burning flag, experience.
    h.onAbilities(true, false, false, false);
    EXPECT_FALSE(s.player.mayFly);
    EXPECT_FALSE(s.player.flying);
    h.onAbilities(true, true, false, false);
    EXPECT_TRUE(s.player.flying);
    h.onPlayerFlags(0x21);
    EXPECT_TRUE(s.remoteOnFire);
    h.onExperience(0.25f, 7);
    EXPECT_EQ(s.xpLevel, 7);
    EXPECT_FLOAT_EQ(s.xpProgress, 0.25f);

    // A vehicle move while not riding changes nothing.
    const Vec3d vehicleBefore = s.vehicle.position;
    h.onVehicleMove(5, 6, 7, 90, 0);
    EXPECT_EQ(s.vehicle.position, vehicleBefore);

    // The end of the connection.
    LogCapture log;
    chat.clear();
    h.onDisconnect("kicked for a test");
    EXPECT_TRUE(log.contains("left the server: kicked for a test"));
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], kSection + "cDisconnected: kicked for a test");
    EXPECT_EQ(s.disconnectReason, "kicked for a test");
}

TEST_F(SessionNetwork, ServerWindows) {
    GameSession& s = playRemotely();
    net::RemoteHandler& h = s.remoteHandler;
    s.menuTypeNames = {"generic_9x4", "beacon", "merchant", "furnace"};
    const ItemStack stone(s.items->findItem("stone").value(), 5);

    h.onOpenMenu(5, 0, {TextSpan{"Big "}, TextSpan{"chest"}});
    ASSERT_TRUE(s.remoteMenu);
    EXPECT_EQ(s.remoteMenu->rows(), 4);
    EXPECT_EQ(s.remoteMenu->windowId(), 5);
    EXPECT_EQ(s.containerTitle, "Big chest");
    EXPECT_TRUE(s.containerOpen);
    EXPECT_TRUE(s.containerOpened);

    // Properties 0..11 are stored, 12 and other windows' are not; offers only for a merchant.
    h.onMenuData(5, 11, 40);
    h.onMenuData(5, 12, 41);
    h.onMenuData(6, 0, 42);
    EXPECT_EQ(s.remoteMenu->properties[11], 40);
    EXPECT_EQ(s.remoteMenu->properties[0], 0);
    net::TradeOffers offers;
    offers.windowId = 5;
    offers.offers.resize(2);
    h.onTradeOffers(offers);
    EXPECT_TRUE(s.remoteMenu->offers.offers.empty());

    // Slots: the container's and the player's part (which also is the server's inventory).
    h.onMenuSlot(5, 0, stone);
    EXPECT_TRUE(sameStack(s.remoteMenu->slot(0).stack(), stone));
    const int inventoryStart = s.remoteMenu->containerSlotCount();
    h.onMenuContent(5, std::vector<ItemStack>(size_t(inventoryStart + 1), stone), stone);
    EXPECT_TRUE(sameStack(s.remoteMenu->carried(), stone));
    EXPECT_TRUE(sameStack(s.serverInventory[9], stone));

    // A beacon is refused with a chat line; the chest's menu stays.
    chat.clear();
    h.onOpenMenu(6, 1, {});
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], kSection + "7Drovik cannot show this kind of window yet.");
    EXPECT_EQ(s.remoteMenu->windowId(), 5);

    // A merchant takes offers.
    h.onOpenMenu(7, 2, {});
    offers.windowId = 7;
    offers.level = 3;
    offers.experience = 250;
    offers.regularVillager = true;
    h.onTradeOffers(offers);
    EXPECT_EQ(s.remoteMenu->offers.offers.size(), 2u);
    EXPECT_EQ(s.remoteMenu->offers.level, 3);

    // The carried stack goes to the open menu, else to the inventory's.
    h.onCarriedItem(ItemStack());
    EXPECT_TRUE(s.remoteMenu->carried().isEmpty());
    // The server closes it: no packet back, the menu stays, the client is told.
    h.onMenuClose(8);
    EXPECT_TRUE(s.containerOpen);
    h.onMenuClose(7);
    EXPECT_FALSE(s.containerOpen);
    EXPECT_TRUE(s.containerClosedByServer);
    EXPECT_TRUE(s.remoteMenu);
    h.onCarriedItem(stone);
    EXPECT_TRUE(sameStack(s.inventoryMenu->carried(), stone));
    // Events for a closed window are ignored.
    h.onMenuData(7, 0, 9);
    EXPECT_EQ(s.remoteMenu->properties[0], 0);
}

// An enchanting clue's text names the server's enchantment of that number: its name without the
// namespace, a level but 1 after it (channeling always), "?" for a number outside the list and in
// a local world (the container screens' tests).
TEST_F(SessionNetwork, TheEnchantingCluesNameTheServersEnchantments) {
    GameSession& s = playRemotely();
    ASSERT_TRUE(s.multiplayer);
    s.multiplayer->enchantmentNames = {"zuriredev:sharpness", "zuriredev:channeling"};
    struct Case {
        int enchantment, level;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, 1, "enchantment.zuriredev.sharpness"},
                                           {0, 3, "enchantment.zuriredev.sharpness enchantment.level.3"},
                                           {1, 1, "enchantment.zuriredev.channeling enchantment.level.1"},
                                           {1, 2, "enchantment.zuriredev.channeling enchantment.level.2"},
                                           {0, -2, "enchantment.zuriredev.sharpness enchantment.level.-2"},
                                           {2, 1, "?"},
                                           {-1, 1, "?"}}) {
        EXPECT_EQ(s.enchantmentText(c.enchantment, c.level), c.text) << c.enchantment << " " << c.level;
    }
}

TEST_F(SessionNetwork, TheRefusedBeaconIsClosedTowardsTheServer) {
    GameSession& s = startFlat();
    TestServer server(acceptingScenario());
    ASSERT_TRUE(server.started()) << server.error();
    std::string error;
    ASSERT_TRUE(s.connectRemote("127.0.0.1", server.port(), "P", error)) << error;
    // As though the login and configuration had passed.
    s.multiplayer->phase = net::kPhasePlay;
    s.menuTypeNames = {"beacon"};
    s.remoteHandler.onOpenMenu(3, 0, {});
    s.multiplayer->close();
    ASSERT_TRUE(server.waitForEvent("closed"));
    bool closed = false;
    for (const auto& f : server.frames()) closed = closed || (f.id == 19 && f.payload == std::vector<uint8_t>{3});
    EXPECT_TRUE(closed);
}

TEST_F(SessionNetwork, TheNetworkStepDrawsTheServersItemsAndTellsTheLoadOnce) {
    GameSession& s = playRemotely();
    net::MultiplayerClient& c = *s.multiplayer;
    const uint16_t apple = s.items->findItem("apple").value();
    const auto item = [&](int32_t id, int count) {
        net::ItemEntity e;
        e.id = id;
        e.item = ItemStack(apple, count);
        e.position = Vec3d{1, 2, 3};
        e.previousPosition = Vec3d{1, 2.5, 3};
        e.age = 7;
        c.itemEntities[id] = e;
    };
    item(1, 2);
    item(628, 1);
    item(1256, 1);
    item(9, 0);  // count 0: not drawn
    net::RemoteEntity snowball, arrow;
    snowball.typeId = 4;
    snowball.position = Vec3d{4, 5, 6};
    arrow.typeId = 3;
    c.entities[20] = snowball;
    c.entities[21] = arrow;
    s.projectileItems = {{4, s.items->findItem("snowball").value()}};
    s.updateNetwork();
    const auto& list = s.itemEntities.items();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_FLOAT_EQ(list[0].spin, 0.01f);
    EXPECT_EQ(list[0].age, 7);
    EXPECT_EQ(list[0].previousPosition, (Vec3d{1, 2.5, 3}));
    EXPECT_EQ(list[1].spin, 0.0f);
    EXPECT_EQ(list[2].spin, 0.0f);
    EXPECT_TRUE(sameStack(list[3].stack, ItemStack(s.items->findItem("snowball").value(), 1)));
    EXPECT_EQ(list[3].number, 20);
    EXPECT_EQ(list[3].age, 0);
    EXPECT_EQ(list[3].pickupDelay, 10);
    EXPECT_EQ(list[3].spin, 0.0f);
    s.updateNetwork();
    EXPECT_EQ(s.itemEntities.items().size(), 4u);  // rebuilt, not appended

    // The player-loaded message: not before the position, once, again after a world reset.
    s.positionReceived = false;
    s.updateNetwork();
    EXPECT_FALSE(s.playerLoadedSent);
    s.remoteHandler.onPlayerPosition(0.5, 70, 0.5, 0, 0, 0, 0, 0, 0);
    s.ready = false;
    s.updateNetwork();
    EXPECT_FALSE(s.playerLoadedSent);
    s.ready = true;
    s.updateNetwork();
    EXPECT_TRUE(s.playerLoadedSent);
    s.remoteHandler.onWorldReset();
    EXPECT_FALSE(s.playerLoadedSent);
    EXPECT_FALSE(s.positionReceived);
    s.remoteHandler.onPlayerPosition(0.5, 70, 0.5, 0, 0, 0, 0, 0, 0);
    s.updateNetwork();
    EXPECT_TRUE(s.playerLoadedSent);

    // A connection that closes without a message still leaves a reason.
    c.close();
    c.disconnectReason = "the connection ended";
    s.updateNetwork();
    EXPECT_EQ(s.disconnectReason, "the connection ended");
}

TEST_F(SessionNetwork, RidingFollowsOrSteersTheServersEntity) {
    GameSession& s = playRemotely();
    net::MultiplayerClient& c = *s.multiplayer;
    c.knownEntityTypes = {{30, "oak_boat"}, {31, "pig"}};
    c.playerEntityId = 1;
    s.positionReceived = true;
    net::RemoteEntity boat;
    boat.typeId = 30;
    boat.position = boat.previousPosition = Vec3d{0.5, s.player.position.y, 0.5};
    boat.yaw = 0;
    c.entities[40] = boat;
    c.vehicleId = 40;
    ASSERT_TRUE(s.ridesServerEntity());

    // The second seat follows the boat and is only clamped to its heading.
    c.passengers[40] = {7, 1};
    s.player.yaw = 150;
    s.tickRiding(MovementInput{});
    EXPECT_FALSE(s.riding);
    EXPECT_EQ(s.lastVehicleId, 40);
    EXPECT_FLOAT_EQ(s.player.yaw, 0);  // boarding faces the heading
    s.player.yaw = s.player.previousYaw = 150;
    s.tickRiding(MovementInput{});
    EXPECT_FLOAT_EQ(s.player.yaw, 105);
    EXPECT_FLOAT_EQ(s.player.previousYaw, 105);
    EXPECT_EQ(c.entities.at(40).position, boat.position);

    // Listed in no passenger list: the driver, who steers the boat itself.
    c.passengers.clear();
    s.tickRiding(MovementInput{});
    EXPECT_TRUE(s.riding);
    EXPECT_EQ(s.vehicleId, 40);
    EXPECT_EQ(c.steeredVehicleId, 40);

    // The server's vehicle move, then a move it sends with a value that is no number.
    s.remoteHandler.onVehicleMove(3, s.player.position.y, 4, 45, 0);
    EXPECT_EQ(s.vehicle.position, (Vec3d{3, s.player.position.y, 4}));
    EXPECT_EQ(c.entities.at(40).position, s.vehicle.position);
    EXPECT_FLOAT_EQ(s.vehicle.yaw, 45);
    s.remoteHandler.onVehicleMove(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0);
    EXPECT_EQ(s.vehicle.position, (Vec3d{3, s.player.position.y, 4}));

    // An entity the client no longer knows: nothing happens that tick; then the player leaves.
    c.entities.erase(40);
    EXPECT_FALSE(s.ridesServerEntity());
    s.remoteHandler.onWorldReset();
    EXPECT_FALSE(s.riding);
    EXPECT_EQ(s.vehicleId, -1);
    EXPECT_EQ(s.lastVehicleId, -1);
    EXPECT_EQ(c.steeredVehicleId, -1);
}

TEST_F(SessionNetwork, TheInventoryReportCopiesWhatChanged) {
    GameSession& s = playRemotely();
    const ItemStack apple(s.items->findItem("apple").value(), 3);
    s.inventory.items[4] = apple;
    s.serverInventory[7] = apple;  // the server thinks slot 7 holds apples
    s.syncInventoryToServer();     // survival: nothing is sent, the record follows
    EXPECT_TRUE(sameStack(s.serverInventory[4], apple));
    EXPECT_TRUE(s.serverInventory[7].isEmpty());
    // The same item, count and damage count as equal whatever else differs.
    s.inventory.items[4].customName = "named";
    s.syncInventoryToServer();
    EXPECT_EQ(s.serverInventory[4].customName, "");
}

// A server's section update of a whole section (as a fill or an explosion sends): its blocks
// are all set and the section is rebuilt once, not once a block (4096 rebuilds on the main thread
// froze the frame for seconds).
TEST_F(SessionNetwork, ASectionUpdateRebuildsItsSectionOnce) {
    GameSession& s = playRemotely();
    const Block stone = state("stone"), dirt = state("dirt");
    // Section (0, 4, 0): blocks y 64 to 79; entry i is x = i >> 8, z = (i >> 4) & 15, y = 64 + (i & 15).
    std::vector<uint8_t> p;
    net::writeLong(p, 4);
    net::writeVarInt(p, 4096);
    for (uint64_t i = 0; i < 4096; ++i) {
        uint64_t v = uint64_t((i & 1) ? stone : dirt) << 12 | i;
        while (v >= 0x80) {
            p.push_back(uint8_t(v | 0x80));
            v >>= 7;
        }
        p.push_back(uint8_t(v));
    }
    const SectionKey key{0, 0, 8};
    const int before = s.worldRenderer.meshStamps[key];
    net::ReceivedPacket packet{86, std::move(p)};
    s.multiplayer->handlePacket(packet, s.remoteHandler);
    EXPECT_EQ(s.worldRenderer.meshStamps[key], before + 1);
    EXPECT_EQ(s.worldRenderer.editBatchDepth, 0);
    EXPECT_EQ(s.worldRenderer.world.getBlock(0, 64, 0), dirt);    // entry 0
    EXPECT_EQ(s.worldRenderer.world.getBlock(0, 65, 0), stone);   // entry 1
    EXPECT_EQ(s.worldRenderer.world.getBlock(15, 79, 15), stone); // entry 4095
    EXPECT_EQ(s.worldRenderer.world.getBlock(3, 72, 5), (0x358 & 1) ? stone : dirt);
}

// The server's chunks far from the player are kept until the server has placed the player (they
// may come before the place), then dropped; those near it stay.
TEST_F(SessionNetwork, FarChunksGoOnceTheServerHasPlacedThePlayer) {
    GameSession& s = playRemotely();
    s.positionReceived = false;
    s.remoteHandler.onChunk(ChunkPos{300, 0}, std::make_shared<Chunk>());
    s.remoteHandler.onChunk(ChunkPos{0, 0}, std::make_shared<Chunk>());
    s.update(0.016, true, 854, 480, false);
    EXPECT_NE(s.worldRenderer.world.findChunk(ChunkPos{300, 0}), nullptr);
    s.remoteHandler.onPlayerPosition(8, 70, 8, 0, 0, 0, 0, 0, 0);
    s.update(0.016, true, 854, 480, false);
    EXPECT_EQ(s.worldRenderer.world.findChunk(ChunkPos{300, 0}), nullptr);
    EXPECT_NE(s.worldRenderer.world.findChunk(ChunkPos{0, 0}), nullptr);
}

// The overlay's player list is sorted out of every player the server has named, which may be
// hundreds of thousands (100,000 cost 100 ms a frame): it is made only on the frames the
// player-list key shows it.
TEST_F(SessionNetwork, ThePlayerListIsMadeOnlyWhileItsKeyIsHeld) {
    GameSession& s = playRemotely();
    net::MultiplayerClient& c = *s.multiplayer;
    for (uint32_t i = 0; i < 2000; ++i) {
        net::UuidBytes u{};
        std::memcpy(u.data(), &i, sizeof i);
        net::PlayerInfo& info = c.playerInfos[u];
        info.uuid = u;
        info.name = "p" + std::to_string(i);
        info.listed = true;
    }
    c.tabListHeader = {TextSpan{"header"}};
    s.updateNetwork();
    EXPECT_TRUE(s.remotePlayerList.entries.empty());
    EXPECT_TRUE(s.remotePlayerList.header.empty());
    window.hold(258);  // tab
    s.updateNetwork();
    EXPECT_EQ(s.remotePlayerList.entries.size(), 80u);
    ASSERT_EQ(s.remotePlayerList.header.size(), 1u);
    EXPECT_EQ(s.remotePlayerList.header[0].text, "header");
    window.release(258);
    s.updateNetwork();
    EXPECT_TRUE(s.remotePlayerList.entries.empty());
}

}  // namespace
}  // namespace drovik
