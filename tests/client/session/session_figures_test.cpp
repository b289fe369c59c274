// The records of bodies and entities the render pass draws: the rules on their own (facings, the
// arm poses of server players, beds, death angles, the test figures' slots), the server's players
// and entities on a multiplayer client the test fills (culling, invisible and spectator players,
// left hands, riders, frames, paintings, the entity models, a body renderer that failed), the
// local mobs and their shots (hurt, swelling, shadows, arrows, fire charges), the frames'
// pictures, and the test wear.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/text.h"
#include "client/data/item_registry.h"
#include "client/entity/mobs.h"
#include "client/net/multiplayer_client.h"
#include "client/render/entity_renderer.h"
#include "client/render/hand_renderer.h"
#include "client/render/item_icons.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/player_body_renderer.h"
#include "client/render/world/light_map.h"
#include "client/session/session_figures.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_textures.h"
#include "tests/platform/https_standin.h"
#include "tools/demo/demo_items.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Checks the pure rules that need no session: the facing tables, and the values a record holds
// before anything fills it in.
TEST(SessionFigureRules, FacingsBedsAndFreshRecords) {
    // Facings 2 to 5 have a fixed yaw of their own; 0 and 1 hand back the yaw passed in. The
    // fallback is 33 because no table entry has that value, so the two cannot be confused.
    for (auto [facing, yaw] : std::vector<std::pair<int, float>>{{2, 180}, {3, 0}, {4, 90}, {5, 270}, {0, 33}, {1, 33}})
        EXPECT_FLOAT_EQ(facingYaw(facing, 33), yaw) << facing;
    // x and z are the one-block step in the bed's direction. The yaw runs against that of a wall
    // facing, being 90 minus it: for north 90 - 180 = -90, which is 270, and for south 90 - 0 =
    // 90.
    struct Bed {
        const char* facing;
        float yaw;
        int x, z;
    };
    for (const Bed& b : {Bed{"south", 90, 0, 1}, Bed{"west", 0, -1, 0}, Bed{"north", 270, 0, -1}, Bed{"east", 180, 1, 0}}) {
        const std::optional<BedFacing> f = bedFacing(b.facing);
        // An assertion that stops the test, because the lines below dereference the optional.
        ASSERT_TRUE(f) << b.facing;
        EXPECT_EQ(f->yaw, b.yaw);
        EXPECT_EQ(f->x, b.x);
        EXPECT_EQ(f->z, b.z);
    }
    // A name with no horizontal direction gives an empty optional, not a default yaw, so callers
    // have to test the result.
    EXPECT_FALSE(bedFacing("up"));

    const EntityPose e = freshEntityPose();
    EXPECT_EQ(e.leftArmRotation, (std::array<float, 3>{-10, 0, -10}));
    EXPECT_EQ(e.rightArmRotation, (std::array<float, 3>{-10, 0, 10}));
    EXPECT_EQ(e.leftLegRotation, (std::array<float, 3>{-1, 0, -1}));
    EXPECT_EQ(e.rightLegRotation, (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(e.light, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(e.hurt + e.deathTime + e.swelling, 0.0f);
    const PlayerBodyPose p;
    EXPECT_EQ(p.light, (std::array<float, 3>{1, 1, 1}));
    // Each layer counts one, so a single layer switched off by default would give 6.
    EXPECT_EQ(p.layers.cape + p.layers.jacket + p.layers.leftSleeve + p.layers.rightSleeve + p.layers.leftPants +
                  p.layers.rightPants + p.layers.hat,
              7);
    EXPECT_EQ(p.defaultSkinIndex, -1);
    EXPECT_EQ(p.limbDivisor, 1.0f);
    EXPECT_EQ(p.chargeTicks, 25.0f);
    EXPECT_EQ(p.wingRotation, (std::array<float, 3>{0.2618f, 0, -0.2618f}));
}

// Runs armPoseFor over a table of held items. The registry is built by hand, so the rule can be
// tried without assets or a session.
TEST(SessionFigureRules, ArmPosesOfServerPlayers) {
    ItemRegistry items;
    // A stack carries only an id, and armPoseFor looks its name up in this registry. An item used
    // in the table below has to be listed here first.
    for (const char* name : {"air", "stick", "crossbow", "shield", "bow", "trident", "iron_spear", "_spear", "spyglass",
                             "goat_horn", "brush"}) {
        ItemInfo info;
        info.name = name;
        items.addItem(info);
    }
    auto stack = [&](const char* name, bool charged = false) {
        // Dereferences the lookup unchecked, so the name must be one of those registered above.
        ItemStack s(*items.findItem(name), 1);
        s.charged = charged;
        return s;
    };
    // The table keeps pointers to these two, so they have to outlive it.
    net::RemoteEntity still, swinging;
    swinging.swinging = true;
    struct Case {
        const char* what;
        ItemStack stack;
        const net::RemoteEntity* entity;
        bool using_;
        ArmPose pose;
    };
    // An empty hand wins even while in use. The charged hold needs both no use and no swing, and
    // the other special poses need the item in use. Spears are matched by the ending of the name
    // with something in front of it, which is why \"_spear\" is registered too.
    const Case cases[] = {
        {"empty", ItemStack(), &still, true, ArmPose::Empty},
        {"a charged crossbow held, not swinging", stack("crossbow", true), &still, false, ArmPose::CrossbowHold},
        {"a charged crossbow while swinging", stack("crossbow", true), &swinging, false, ArmPose::Item},
        {"an item not in use", stack("bow"), &still, false, ArmPose::Item},
        {"crossbow in use", stack("crossbow"), &still, true, ArmPose::CrossbowCharge},
        {"shield", stack("shield"), &still, true, ArmPose::Block},
        {"bow", stack("bow"), &still, true, ArmPose::Bow},
        {"trident", stack("trident"), &still, true, ArmPose::Spear},
        {"a spear", stack("iron_spear"), &still, true, ArmPose::Spear},
        {"\"_spear\" alone is no spear", stack("_spear"), &still, true, ArmPose::Item},
        {"spyglass", stack("spyglass"), &still, true, ArmPose::Spyglass},
        {"goat horn", stack("goat_horn"), &still, true, ArmPose::Horn},
        {"brush", stack("brush"), &still, true, ArmPose::Brush},
        {"anything else", stack("stick"), &still, true, ArmPose::Item},
    };
    for (const Case& c : cases) EXPECT_EQ(armPoseFor(*c.entity, c.stack, c.using_, &items), c.pose) << c.what;
}

TEST(SessionFigureRules, DeathAnglesAgainstPython) {
    const std::vector<float> ticks{0, 1, 2, 5, 10.5f, 13, 20};
    std::string list;
    // Joins the ticks into a Python list. The six decimals of std::to_string hold these values
    // exactly.
    for (float t : ticks) list += (list.empty() ? "" : ",") + std::to_string(t);
    std::istringstream want(testing::entityCommandOutput(
        "python3 -c 'import math\nfor t in [" + list + "]:\n  print(min(math.sqrt(max((t + 0.25 - 1) / 20 * 1.6, 0)), 1) * 90)'"));
    for (float t : ticks) {
        double expected = 0;
        // If Python did not run there is nothing to read, and the test stops here instead of
        // comparing with 0.
        ASSERT_TRUE(want >> expected);
        EXPECT_NEAR(deathAngle(t, 0.25f), expected, 1e-4) << t;
    }
}

// Slots stand 1.6 apart, and the row starts 0.8 to the left for each comma in the text.
TEST(SessionFigureRules, TestFigureSlotsAndPaintings) {
    // Two commas: the first slot at -1.6; the empty entry takes none.
    std::vector<TestFigureSlot> slots = testFigureSlots("zombie,,frame:diamond");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].entry, "zombie");
    EXPECT_DOUBLE_EQ(slots[0].offset, -1.6);
    EXPECT_EQ(slots[1].entry, "frame:diamond");
    // The frame takes the place right after the zombie, -1.6 + 1.6 = 0. Had the empty entry used
    // up a slot, the frame would stand at 1.6.
    EXPECT_NEAR(slots[1].offset, 0, 1e-12);
    slots = testFigureSlots("painting:name,pig");
    ASSERT_EQ(slots.size(), 2u);
    // One comma starts the row at -0.8, so the second entry stands at -0.8 + 1.6 = 0.8. The
    // painting without sizes still uses its slot.
    EXPECT_DOUBLE_EQ(slots[1].offset, 0.8);
    EXPECT_FALSE(testPainting("painting:name")) << "no sizes: drawn as nothing, its slot kept";
    // A width without a height is not enough either.
    EXPECT_FALSE(testPainting("painting:name:2"));
    const std::optional<TestPainting> p = testPainting("painting:kebab:2:1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "kebab");
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->height, 1);
    const std::optional<TestPainting> big = testPainting("painting:x:99999999999:-3z");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, std::numeric_limits<int32_t>::max()) << "saturated, not overflowed";
    // Reading the number stops at the first character that does not belong to it, so \"-3z\" is
    // -3. A negative size is passed through, not refused.
    EXPECT_EQ(big->height, -3);
}

// Lets a test play the server by writing straight into the client's tables, which
// remoteEntityFigures then reads. The order matters: start the game, store the player's position
// in spawn, call serverOf, then add entities, since add places them relative to spawn.
class SessionFigures : public SessionTest {
protected:
    // Type ids picked for these tests. They mean something only through the tables that serverOf
    // fills.
    static constexpr int32_t kPlayer = 100, kFrame = 101, kGlowFrame = 102, kPainting = 103, kZombie = 104, kHorse = 105,
                             kBoat = 106;
    // A multiplayer client holding no connection, its tables filled as a server's would be.
    net::MultiplayerClient& serverOf(GameSession& s) {
        // Replaces any client the session had, so references into an earlier one are dead after
        // this. It does not set multiplayerConnected.
        s.multiplayer = std::make_unique<net::MultiplayerClient>(s.blockRegistry.get());
        net::MultiplayerClient& c = *s.multiplayer;
        // Players are recognised by this id and not by a name, so kPlayer is absent from the table
        // below.
        c.playerTypeId = kPlayer;
        c.knownEntityTypes = {{kFrame, "item_frame"}, {kGlowFrame, "glow_item_frame"}, {kPainting, "painting"},
                              {kZombie, "zombie"}, {kHorse, "horse"}, {kBoat, "oak_boat"}};
        // An entity's variant is an index into this list. The first name has a namespace and the
        // second has none, to show that the record carries the bare name.
        c.paintingVariants = {{"zuriredev:kebab", 1, 1}, {"wide", 2, 1}};
        return c;
    }
    // Creates the entity or reuses the one with that id. Tests keep the returned reference while
    // adding more entities, so the table must not move its elements as it grows. They also expect
    // the records in order of id.
    net::RemoteEntity& add(net::MultiplayerClient& c, int32_t id, int32_t type, double dx, double dz) {
        net::RemoteEntity& e = c.entities[id];
        e.id = id;
        e.typeId = type;
        // Gives each id its own uuid, which player infos and default skins are looked up by.
        e.uuid[15] = uint8_t(id);
        // Both positions are equal, so interpolation leaves the entity in place whatever the
        // partial tick is.
        e.position = e.previousPosition = {spawn.x + dx, spawn.y, spawn.z + dz};
        return e;
    }
    ItemStack stack(GameSession& s, const char* name) {
        const std::optional<uint16_t> id = s.items->findItem(name);
        // An ASSERT cannot be used in a function that returns a value. A missing name is therefore
        // recorded as a failure, and the test goes on with id 0 instead of dereferencing an empty
        // optional.
        EXPECT_TRUE(id) << name;
        return ItemStack(id.value_or(0), 1);
    }
    std::array<double, 3> eye(const GameSession& s) const { return {s.player.position.x, s.player.position.y + 1.62, s.player.position.z}; }
    // Set by each test before its first add; until then offsets count from a default position, not
    // from the player.
    Vec3d spawn;
};

// Adds eight players that differ in one respect each, then checks which become bodies and what
// those bodies hold.
TEST_F(SessionFigures, ServerPlayersWhoIsDrawnAndWithWhat) {
    GameSession& s = playFlat();
    spawn = s.player.position;
    ASSERT_NE(s.playerBodyRenderer, nullptr);
    net::MultiplayerClient& c = serverOf(s);
    net::RemoteEntity& plain = add(c, 1, kPlayer, 2, 0);
    // Slot 0 is the main hand, 1 the offhand and 5 the head. The pose numbers armour separately,
    // so the helmet turns up there as equipment[0].
    plain.equipment[0] = stack(s, "diamond_sword");
    plain.equipment[1] = stack(s, "shield");
    plain.equipment[5] = stack(s, "iron_helmet");
    plain.handStates = 3;  // using the offhand
    plain.useTicks = 4;
    add(c, 2, kPlayer, 3, 0).flags = 0x20;  // invisible
    net::RemoteEntity& spectator = add(c, 3, kPlayer, 4, 0);
    // The game mode is kept in the player list and found by uuid, not on the entity. Players
    // without an entry there are still drawn.
    c.playerInfos[spectator.uuid].gameMode = 3;
    net::RemoteEntity& lefty = add(c, 4, kPlayer, 5, 0);
    lefty.leftHanded = true;
    lefty.equipment[0] = stack(s, "diamond_sword");
    // From a camera 20 blocks west of the spawn: 33 blocks away in a loaded chunk, 31.9 away
    // however high, an unloaded chunk, a position that is not a number.
    std::array<double, 3> camera = eye(s);
    camera[0] -= 20;
    add(c, 5, kPlayer, 13, 0);
    // Makes sure that player 5 is left out for its distance, 13 + 20 = 33, and not because its
    // chunk is missing.
    ASSERT_TRUE(s.worldRenderer.hasChunkAt(int(std::floor(spawn.x + 13)), int(std::floor(spawn.z))));
    add(c, 6, kPlayer, 0, 400);
    // Converting NaN to an int is undefined in C++, so such a position has to be dropped before it
    // is turned into block or chunk coordinates.
    add(c, 7, kPlayer, 1, 1).position.x = std::numeric_limits<double>::quiet_NaN();
    add(c, 8, kPlayer, 11.9, 0).position.y += 500;

    WorldFigures f = s.remoteEntityFigures(camera);
    // Of ids 1 to 8, five fall away: 2 invisible, 3 spectator, 5 too far, 6 without a chunk, 7 not
    // a number. That leaves 1, 4 and 8, in this order.
    ASSERT_EQ(f.bodies.size(), 3u) << "plain, left-handed, high";
    const BodyFigure& a = f.bodies[0];
    EXPECT_EQ(a.pose.equipment[0], "iron_helmet");
    // The use belongs to the offhand alone: the sword arm just holds its item while the shield arm
    // blocks.
    EXPECT_EQ(a.pose.rightArmPose, ArmPose::Item);
    EXPECT_EQ(a.pose.leftArmPose, ArmPose::Block);
    // Use time runs on smoothly between ticks by adding the partial tick to the 4 whole ones.
    EXPECT_FLOAT_EQ(a.pose.useTicks, 4 + float(s.partialTick));
    // With no skin known for this player, the default one follows from the uuid.
    EXPECT_EQ(a.pose.defaultSkinIndex, net::defaultSkinIndex(plain.uuid));
    EXPECT_FALSE(a.mainHandLeft);
    EXPECT_EQ(a.mainHand.id, plain.equipment[0].id);
    const BodyFigure& l = f.bodies[1];
    EXPECT_TRUE(l.mainHandLeft) << "a left-handed player holds its main item left";
    EXPECT_EQ(l.pose.leftArmPose, ArmPose::Item);
    EXPECT_EQ(l.pose.rightArmPose, ArmPose::Empty);
    EXPECT_TRUE(f.entities.empty() && f.frames.empty());

    // A spectator sees the spectator.
    s.levelInfo.gameType = 3;
    // The three from before and the spectator. The invisible player stays hidden from a spectator
    // too.
    EXPECT_EQ(s.remoteEntityFigures(camera).bodies.size(), 4u);
    s.levelInfo.gameType = 0;

    // The local body holds its main item right whatever the option says.
    options.mainHandRight = false;
    s.inventory.selected = 0;
    s.inventory.items[0] = stack(s, "diamond_sword");
    const BodyFigure local = s.localBodyFigure();
    EXPECT_FALSE(local.mainHandLeft);
    EXPECT_EQ(local.mainHand.id, s.inventory.items[0].id);
}

// Checks how a rider's body yaw follows from the vehicle's yaw and the rider's head, and that
// riding overrides crouching.
TEST_F(SessionFigures, RidersTurnWithTheirVehicles) {
    GameSession& s = playFlat();
    spawn = s.player.position;
    net::MultiplayerClient& c = serverOf(s);
    net::RemoteEntity& horse = add(c, 10, kHorse, 2, 2);
    // Current and previous yaw are equal, so the expected angles do not depend on the partial
    // tick.
    horse.yaw = horse.previousYaw = 0;
    net::RemoteEntity& boat = add(c, 11, kBoat, -2, 2);
    boat.yaw = boat.previousYaw = 10;
    struct Case {
        int32_t vehicle;
        float headYaw;
        float bodyYaw;  // after the rules
    };
    // On a horse the head stays within 85 degrees, pushed 0.2 of the turn past 50; a boat's rider
    // follows it freely.
    const Case cases[] = {{10, 40, 0}, {10, 60, 12}, {10, 120, 35 + 17}, {10, -120, -35 - 17}, {11, 120, 10}};
    for (const Case& k : cases) {
        // add would reuse the old entity with this id, so it is erased first and each case starts
        // from a fresh rider.
        c.entities.erase(1);
        net::RemoteEntity& rider = add(c, 1, kPlayer, 2, 2.5);
        // The vehicle is found by this id, not by nearness: the rider stands beside the horse in
        // the boat case as well.
        rider.vehicleEntityId = k.vehicle;
        rider.headYaw = rider.previousHeadYaw = k.headYaw;
        // Set on purpose, so that the check below shows riding switching it off.
        rider.crouching = true;
        WorldFigures f = s.remoteEntityFigures(eye(s));
        ASSERT_EQ(f.bodies.size(), 1u);
        const PlayerBodyPose& p = f.bodies[0].pose;
        EXPECT_TRUE(p.riding);
        EXPECT_FALSE(p.crouching) << "a rider never crouches";
        // With the head at 120 on a horse of yaw 0, the turn is held to 85, which brings the body
        // to 120 - 85 = 35. As 85 is past 50, another 0.2 * 85 = 17 is added, giving 52. At 60 the
        // limit does not bite and the body gets 0.2 * 60 = 12. At 40 it stays at 0.
        EXPECT_NEAR(p.bodyYaw, k.bodyYaw, 1e-4) << k.headYaw;
        // The record's head yaw is relative to the body: 120 - 52 = 68 in the third case.
        EXPECT_NEAR(p.headYaw, wrapDegrees(k.headYaw - k.bodyYaw), 1e-4);
        EXPECT_FLOAT_EQ(p.limbSwingAmount, 0);
    }
}

TEST_F(SessionFigures, FramesPaintingsAndModelsOfTheServer) {
    GameSession& s = playFlat();
    spawn = s.player.position;
    net::MultiplayerClient& c = serverOf(s);
    // The ids rise in the order of this list, so f.frames[i] below belongs to its i-th entry. The
    // facing 5 frame is the glowing one.
    for (auto [facing, id] : std::vector<std::pair<int, int>>{{2, 20}, {3, 21}, {4, 22}, {5, 23}, {1, 24}}) {
        net::RemoteEntity& frame = add(c, id, facing == 5 ? kGlowFrame : kFrame, 1, 2);
        frame.data = facing;
        // No wall facing has a yaw of 45, so a frame that shows it must have taken the entity's
        // own.
        frame.yaw = frame.previousYaw = 45;
    }
    c.entities[20].item = stack(s, "diamond_sword");
    c.entities[20].frameRotation = 3;
    // The variant list has two entries, so 0 and 1 are its ends, and 2 and -1 lie just outside
    // them.
    for (auto [variant, id] : std::vector<std::pair<int, int>>{{0, 30}, {1, 31}, {2, 32}, {-1, 33}}) {
        net::RemoteEntity& p = add(c, id, kPainting, -1, 2);
        p.variant = variant;
        // Paintings keep their facing in data as frames do; 3 gives the yaw of 0 checked below.
        p.data = 3;
    }
    net::RemoteEntity& zombie = add(c, 40, kZombie, 0, 3);
    zombie.yaw = zombie.previousYaw = 30;
    zombie.headYaw = zombie.previousHeadYaw = 50;
    zombie.armourStandFlags = 1;

    // The failure line of the player model promises only the body: no body renderer still
    // draws frames, paintings and models.
    s.playerBodyRenderer.reset();
    WorldFigures f = s.remoteEntityFigures(eye(s));
    ASSERT_EQ(f.frames.size(), 5u);
    EXPECT_FLOAT_EQ(f.frames[0].yaw, 180);
    EXPECT_FLOAT_EQ(f.frames[1].yaw, 0);
    EXPECT_FLOAT_EQ(f.frames[2].yaw, 90);
    EXPECT_FLOAT_EQ(f.frames[3].yaw, 270);
    EXPECT_FLOAT_EQ(f.frames[4].yaw, 45) << "a floor frame keeps the entity's yaw";
    EXPECT_TRUE(f.frames[3].glow);
    EXPECT_FALSE(f.frames[0].glow);
    EXPECT_EQ(f.frames[0].item, c.entities[20].item.id);
    EXPECT_EQ(f.frames[0].rotation, 3);
    // An empty frame still gets a record, with item 0.
    EXPECT_EQ(f.frames[1].item, 0);
    ASSERT_EQ(f.paintings.size(), 2u) << "indexes 2 and -1 are outside the list";
    // The namespace in front of the variant's name is gone.
    EXPECT_EQ(f.paintings[0].variant, "kebab");
    EXPECT_EQ(f.paintings[1].variant, "wide");
    EXPECT_EQ(f.paintings[1].width, 2);
    EXPECT_FLOAT_EQ(f.paintings[1].yaw, 0);
    ASSERT_EQ(f.entities.size(), 1u);
    EXPECT_EQ(f.entities[0].id, "zombie");
    EXPECT_FLOAT_EQ(f.entities[0].pose.bodyYaw, 30);
    // Relative to the body again: 50 - 30 = 20.
    EXPECT_FLOAT_EQ(f.entities[0].pose.headYaw, 20);
    EXPECT_EQ(f.entities[0].pose.armorStandFlags, 1u);
    EXPECT_EQ(f.entities[0].pose.rightArmRotation, (std::array<float, 3>{-10, 0, 10}));

    // The entities drawn as items are left to the dropped items.
    s.projectileItems[kZombie] = stack(s, "diamond_sword").id;
    EXPECT_TRUE(s.remoteEntityFigures(eye(s)).entities.empty());

    // Frame pictures are made once per item.
    const Texture* picture = s.frameItemIcon(c.entities[20].item.id);
    // The same pointer shows that the second call reused the first picture.
    EXPECT_EQ(s.frameItemIcon(c.entities[20].item.id), picture);
    EXPECT_EQ(s.frameItemIcons.size(), 1u);
    // Item 0 is an empty frame and has no picture.
    EXPECT_EQ(s.frameItemIcon(0), nullptr);
}

TEST_F(SessionFigures, AServersFramePicturesItsItemOnMesa) {
    // A frame of the server facing north (yaw 180) two blocks ahead of the eyes, at their height,
    // holding the kit's diamond sword: the middle of the view is the frame's picture, its colour
    // the picture's texel times the light at the frame's block, unshaded (python3 reads the
    // texel from the picture, written out as a PNG).
    fixtureOptions.writable = true;  // the test writes into its fixture
    GameSession& s = playFlat();
    ASSERT_NE(s.entityRenderer, nullptr);
    ASSERT_NE(s.itemIcons, nullptr);
    // The pictures' source files have to be in the assets before the first picture is made, since
    // it is then kept for the item.
    testing::writeDemoEntities(fixture.root);
    for (const auto& [path, bytes] : demo::demoItemFiles())
        if (path.find("diamond_sword") != std::string::npos) kit::writeTextFile(fixture.root / "assets" / path, bytes);
    // Bobbing, the interface, passing time and movement between ticks are all switched off, so the
    // middle pixel depends on nothing but the frame and its light.
    options.bobView = false;
    s.hideGui = true;
    s.timeFrozen = true;
    s.dayTime = 6000;
    s.partialTick = 0;
    spawn = s.player.position;
    s.player.previousPosition = spawn;
    // Yaw 0 looks along +z, straight at the frame two blocks that way.
    s.player.yaw = s.player.previousYaw = 0;
    s.player.pitch = s.player.previousPitch = 0;
    net::MultiplayerClient& c = serverOf(s);
    net::RemoteEntity& frame = add(c, 50, kFrame, 0, 2);
    // Centres the frame on the line of sight, so that the middle of the view falls on the middle
    // of its picture.
    frame.position.y = frame.previousPosition.y = spawn.y + s.player.eyeHeight;
    frame.data = 2;
    frame.item = stack(s, "diamond_sword");

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.render(64, 64);
    // In a 64 by 64 view the exact middle is the corner between pixels; this reads the one just
    // beyond it.
    const std::vector<uint8_t> centre = gltest::readPixels(32, 32, 1, 1);
    ASSERT_NE(s.frameItemIcon(frame.item.id), nullptr);

    // The frame's picture is the item's 32-pixel icon; its four middle texels are alike, so the
    // half texel the middle pixel falls on does not matter.
    const Image icon = s.itemIcons->renderIcon(frame.item, 32);
    ASSERT_EQ(icon.width, 32);
    auto texel = [&](int x, int y) {
        // Four bytes a texel, row after row.
        const size_t i = size_t(y * icon.width + x) * 4;
        return std::array<uint8_t, 4>{icon.pixels[i], icon.pixels[i + 1], icon.pixels[i + 2], icon.pixels[i + 3]};
    };
    // An opaque texel lets nothing behind the picture mix into the colour.
    ASSERT_EQ(texel(15, 15)[3], 255);
    for (const auto& [x, y] : {std::pair{16, 15}, std::pair{15, 16}, std::pair{16, 16}})
        ASSERT_EQ(texel(x, y), texel(15, 15)) << x << ", " << y;
    kit::writeTextFile(fixture.root / "picture.png", kit::pngBytes(icon));
    int sky = 0, block = 0;
    // Fills sky and block with the light levels at the block the frame is in, the same place the
    // expected colour has to use.
    s.worldRenderer.lightAt(int(std::floor(frame.position.x)), int(std::floor(frame.position.y)),
                            int(std::floor(frame.position.z)), sky, block);
    const Rgb light = lightColor(sky, block, float(options.gamma));
    std::ostringstream line;
    // Frames take no directional shade (the oracle's zero normal gives shade 1).
    line << (fixture.root / "picture.png").string() << " 16 16 0 0 0 " << light[0] << ' ' << light[1] << ' ' << light[2]
         << " 0 1 1 1\n";
    kit::writeTextFile(fixture.root / "probe.txt", line.str());
    std::istringstream answer(testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR +
                                                           "/tests/client/render/entity_pixel_oracle.py' < '" +
                                                           (fixture.root / "probe.txt").string() + "'"));
    int expected[3] = {};
    ASSERT_TRUE(answer >> expected[0] >> expected[1] >> expected[2]);
    // The tolerance of 2 allows for the drawing and the script rounding differently.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(centre[size_t(k)]), expected[k], 2) << "channel " << k;
}

// Checks the records of single-player mobs and shots. Pigs are used throughout, as the hurt and
// swelling values come from the mob's fields, not from its kind.
TEST_F(SessionFigures, LocalMobsAndTheirShots) {
    GameSession& s = playFlat();
    const Vec3d feet = s.player.position;
    s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
    // A quarter tick, so that the expected values below show whether the partial tick is counted.
    s.partialTick = 0.25;
    // (Spawning may move the list: the mobs are taken by place once all are there.)
    ASSERT_TRUE(s.mobs->spawn("pig", feet.x + 2, feet.y, feet.z, true));
    ASSERT_TRUE(s.mobs->spawn("pig", feet.x - 2, feet.y, feet.z, true));
    ASSERT_TRUE(s.mobs->spawn("pig", feet.x, feet.y, feet.z + 2, true));
    ASSERT_TRUE(s.mobs->spawn("pig", feet.x + 13, feet.y, feet.z, true));  // 33 from the camera below
    // These pointers are used again near the end of the test, so nothing may be spawned after this
    // point.
    Mob* hurt = &s.mobs->mobs[0];
    Mob* dead = &s.mobs->mobs[1];
    Mob* swelling = &s.mobs->mobs[2];
    hurt->hurtTime = 10;
    dead->health = 0;
    swelling->fuse = 14, swelling->fuseDirection = 1;
    Shot arrow;
    arrow.x = arrow.prevX = feet.x + 1, arrow.y = arrow.prevY = feet.y + 1, arrow.z = arrow.prevZ = feet.z + 1;
    // Moving equally along +x and upwards: the yaw is atan2(1, 0) = 90 degrees and the pitch
    // atan2(1, 1) = 45.
    arrow.velocityX = 1, arrow.velocityY = 1, arrow.velocityZ = 0;
    Shot stuck = arrow;
    stuck.stuckTicks = 3;
    Shot fire = arrow;
    fire.kind = ShotKind::SmallFireball;
    fire.age = 6;
    s.mobs->shots = {arrow, stuck, fire};

    options.entityShadows = true;
    // localMobFigures puts shadows into the world renderer, not into the figures it returns.
    // Clearing the list first makes the count below that of a single call.
    s.worldRenderer.shadows.clear();
    std::array<double, 3> camera = eye(s);
    camera[0] -= 20;
    WorldFigures f = s.localMobFigures(camera);
    // Of four pigs the dead one and the one 33 blocks away are left out. Of three shots the stuck
    // arrow has no record here, and the fire charge is listed among the items.
    ASSERT_EQ(f.entities.size(), 3u) << "the hurt and the swelling pig, the flying arrow";
    // The hurt value fades over 10 ticks: (10 - 0.25) / 10 = 0.975.
    EXPECT_NEAR(f.entities[0].pose.hurt, 1 - 0.25 / 10, 1e-6);
    // The fuse is counting up, so the partial tick is added: 14.25 / 28, about 0.509.
    EXPECT_NEAR(f.entities[1].pose.swelling, (14 + 0.25) / 28, 1e-6);
    EXPECT_EQ(f.entities[2].id, "arrow");
    EXPECT_NEAR(f.entities[2].pose.bodyYaw, 90, 1e-4);
    EXPECT_NEAR(f.entities[2].pose.pitch, 45, 1e-4);
    // One for each pig that is drawn; the shots cast none.
    ASSERT_EQ(s.worldRenderer.shadows.size(), 2u);
    EXPECT_DOUBLE_EQ(s.worldRenderer.shadows[0].radius, 0.45);
    // The world pass lays a spot 1.02 above its y: the block under the feet, so the shadow
    // lies on the ground.
    EXPECT_DOUBLE_EQ(s.worldRenderer.shadows[0].y, feet.y - 1);
    EXPECT_DOUBLE_EQ(s.worldRenderer.shadows[0].x, feet.x + 2);
    ASSERT_EQ(f.items.size(), 1u);
    EXPECT_EQ(f.items[0].stack.id, stack(s, "fire_charge").id);
    EXPECT_DOUBLE_EQ(f.items[0].position.y, fire.y - 0.12);
    // The previous position is lowered by the same 0.12, or the charge would drift up or down
    // between ticks.
    EXPECT_DOUBLE_EQ(f.items[0].previousPosition.y, fire.prevY - 0.12);
    EXPECT_EQ(f.items[0].pickupDelay, 32767);
    EXPECT_EQ(f.items[0].age, 6);

    // Counting down; no shadows without the option; none on a server.
    swelling->fuseDirection = -1;
    options.entityShadows = false;
    s.worldRenderer.shadows.clear();
    f = s.localMobFigures(camera);
    // With the fuse running backwards the partial tick is taken off: 13.75 / 28, about 0.491.
    EXPECT_NEAR(f.entities[1].pose.swelling, (14 - 0.25) / 28, 1e-6);
    EXPECT_TRUE(s.worldRenderer.shadows.empty());
    // This flag alone silences the local mobs, though the list is still full.
    s.multiplayerConnected = true;
    EXPECT_TRUE(s.localMobFigures(eye(s)).entities.empty());
    s.multiplayerConnected = false;
}

TEST_F(SessionFigures, SkinDownloadsByKeyAndTheOwnWideSkinOnTheArm) {
    GameSession& s = playFlat();
    ASSERT_NE(s.handRenderer, nullptr);
    // Builds a finished download of one flat colour, so the first red byte of a texture tells
    // which download it came from. Capes are 64 by 32, skins 64 by 64.
    auto download = [](const char* key, bool slim, bool cape, uint8_t red) {
        net::SkinDownload d;
        d.hash = key, d.slim = slim, d.cape = cape;
        d.image = kit::solidImage(64, cape ? 32 : 64, {red, 10, 10, 255});
        return d;
    };
    auto armRed = [&s] {
        const gltest::TexImage arm = gltest::readTexImage(GL_TEXTURE_2D, s.handRenderer->handTexture().id(), 0);
        // -1 stands for a texture that could not be read, a value no colour byte can have.
        return arm.pixels.empty() ? -1 : int(arm.pixels[0]);
    };
    s.applySkinDownloads({download("aa", false, false, 100), download("bb", true, false, 110)}, std::nullopt);
    ASSERT_EQ(s.skinTextures.size(), 2u);
    EXPECT_FALSE(s.slimSkins["aa"]);
    EXPECT_TRUE(s.slimSkins["bb"]);
    EXPECT_TRUE(s.localSkinKey.empty()) << "no profile: none is the player's own";
    {
        // A newer download of a key replaces its texture at once, the older one freed once.
        gltest::GlSpy spy;
        spy.wrap<glDeleteTextures>();
        s.applySkinDownloads({download("aa", false, false, 120)}, std::nullopt);
        // The key count stays at two and the texture now reads 120, so \"aa\" was replaced and not
        // added a second time.
        EXPECT_EQ(spy.count("glDeleteTextures"), 1u);
        EXPECT_EQ(s.skinTextures.size(), 2u);
        EXPECT_EQ(gltest::readTexImage(GL_TEXTURE_2D, s.skinTextures["aa"]->id(), 0).pixels.at(0), 120);
    }
    // The player's own skin and cape: a slim skin leaves the first-person arm, a wide one
    // becomes it.
    net::SkinInfo own;
    own.skin = "cc", own.cape = "dd";
    // Taken before the slim skin arrives, so the test need not know what the arm looks like by
    // default.
    const int before = armRed();
    s.applySkinDownloads({download("cc", true, false, 130), download("dd", false, true, 140)}, own);
    EXPECT_EQ(s.localSkinKey, "cc");
    EXPECT_EQ(s.localCapeKey, "dd");
    EXPECT_EQ(armRed(), before);
    EXPECT_TRUE(s.localBodyPose().customSkinSlim);
    // The same key again, this time wide: the arm and the slim flag both have to follow the newer
    // download.
    s.applySkinDownloads({download("cc", false, false, 150)}, own);
    EXPECT_EQ(armRed(), 150);
    EXPECT_FALSE(s.localBodyPose().customSkinSlim);
    // The pose holds a plain pointer to a texture that skinTextures owns and that a newer download
    // replaces. Take a fresh pose after each applySkinDownloads, as here.
    EXPECT_EQ(s.localBodyPose().customSkin, s.skinTextures["cc"].get());
}

// Runs the whole way from the player's uuid to the drawn skin: profile request, decoding of its
// textures property, two downloads, and their use by the running game.
TEST_F(SessionFigures, ThePlayersOwnSkinAndCapeComeFromTheServiceHosts) {
    // The textures at one stand-in, the profile (naming them at its address) at another; both
    // hosts are the services' settings.
    const auto& authority = drovik::testing::testAuthority();
    ASSERT_TRUE(authority.ready) << authority.error;
    // Lets the client accept the certificates of the two local servers.
    serviceHosts.set("DROVIK_EXTRA_CA_FILE", authority.caFile.c_str());
    using drovik::testing::answer;
    drovik::testing::HttpsStandIn textures, sessions;
    textures.on("GET /texture/5a11", {answer(200, kit::pngBytes(kit::solidImage(64, 64, {150, 20, 20, 255})))});
    textures.on("GET /texture/ca9e", {answer(200, kit::pngBytes(kit::solidImage(64, 32, {20, 20, 160, 255})))});
    // Started first, because the profile has to contain the port it was given.
    ASSERT_TRUE(textures.start()) << textures.error();
    const std::string host = "127.0.0.1:" + std::to_string(textures.port());
    // The property travels as base64 inside the profile's JSON. It names no slim model, so the
    // skin counts as wide.
    const std::string property = R"({"textures":{"SKIN":{"url":"http://)" + host + R"(/texture/5a11"},"CAPE":{"url":"http://)" +
                                 host + R"(/texture/ca9e"}}})";
    // The service is asked with the uuid without dashes, though the player's is given with them
    // further down.
    const std::string id = "00112233445566778899aabbccddeeff";
    sessions.on("GET /session/zuriredev/profile/" + id,
                {answer(200, R"({"id":")" + id + R"(","name":"Own","properties":[{"name":"textures","value":")" +
                                 base64Encode({property.begin(), property.end()}) + R"("}]})")});
    ASSERT_TRUE(sessions.start()) << sessions.error();
    // The addresses and the uuid are set before playFlat, so the session's first fetch already
    // uses them.
    serviceHosts.set("DROVIK_TEXTURE_SERVICE", textures.address().c_str());
    serviceHosts.set("DROVIK_SESSION_SERVICE", sessions.address().c_str());
    services.playerUuid = "00112233-4455-6677-8899-aabbccddeeff";

    GameSession& s = playFlat();
    ASSERT_NE(s.skinFetcher, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Downloads finish in the background and are taken over by frames, so the loop keeps running
    // frames until both keys are there. After 20 seconds it gives up, and the checks below fail
    // instead of the test hanging.
    while ((s.localSkinKey.empty() || s.localCapeKey.empty()) && std::chrono::steady_clock::now() < deadline) {
        frame(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The key is the last part of the texture's path.
    EXPECT_EQ(s.localSkinKey, "5a11");
    EXPECT_EQ(s.localCapeKey, "ca9e");
    ASSERT_EQ(s.skinTextures.size(), 2u);
    EXPECT_FALSE(s.slimSkins["5a11"]);
    // The wide skin is the first-person arm's, the third-person body's, and the cape its own.
    EXPECT_EQ(gltest::readTexImage(GL_TEXTURE_2D, s.handRenderer->handTexture().id(), 0).pixels.at(0), 150);
    s.perspective = 1;
    const PlayerBodyPose pose = s.localBodyPose();
    EXPECT_EQ(pose.customSkin, s.skinTextures["5a11"].get());
    EXPECT_EQ(pose.capeTexture, s.skinTextures["ca9e"].get());
    // Each asked for once, without a token.
    ASSERT_EQ(sessions.requests().size(), 1u);
    // A null pointer here means that the request had no such header.
    EXPECT_EQ(sessions.requests()[0].header("Authorization"), nullptr);
    // One request for the skin and one for the cape.
    EXPECT_EQ(textures.requests().size(), 2u);
}

TEST_F(SessionFigures, TestFiguresChild) {
    // DROVIK_TEST_MOBS is read once per process: the parent below runs this in a child.
    if (!std::getenv("DROVIK_TEST_MOBS")) GTEST_SKIP() << "run by TestFiguresStandInARowFacingThePlayer";
    GameSession& s = playFlat();
    s.player.yaw = 0;  // facing +z
    // Drives the animated parts: the frame's rotation below moves one step every 20 ticks.
    s.tickCount = 45;
    const WorldFigures f = s.testFigures();
    const Vec3d& p = s.player.position;
    // Four commas: slots from -3.2 every 1.6, the empty entry taking none.
    ASSERT_EQ(f.entities.size(), 1u);
    EXPECT_EQ(f.entities[0].id, "zombie");
    EXPECT_NEAR(f.entities[0].pose.x, p.x - 3.2, 1e-9);
    EXPECT_NEAR(f.entities[0].pose.y, p.y, 1e-9);
    // The row stands 4.5 blocks ahead of the player, along +z for a yaw of 0.
    EXPECT_NEAR(f.entities[0].pose.z, p.z + 4.5, 1e-9);
    EXPECT_FLOAT_EQ(f.entities[0].pose.bodyYaw, 180 - 25);
    EXPECT_FLOAT_EQ(f.entities[0].pose.limbSwingAmount, 0.8f);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_NEAR(f.frames[0].position[0], p.x - 1.6, 1e-9);
    EXPECT_NEAR(f.frames[0].position[1], p.y + 1, 1e-9);
    EXPECT_FLOAT_EQ(f.frames[0].yaw, 180);
    EXPECT_EQ(f.frames[0].rotation, 2) << "(45 / 20) & 7";
    EXPECT_EQ(f.frames[0].item, stack(s, "diamond_sword").id);
    ASSERT_EQ(f.paintings.size(), 1u);
    // The row runs zombie -3.2, frame -1.6, sizeless painting 0, kebab 1.6.
    EXPECT_NEAR(f.paintings[0].position[0], p.x + 1.6, 1e-9) << "the sizeless painting kept its slot";
    EXPECT_EQ(f.paintings[0].variant, "kebab");
}

TEST_F(SessionFigures, TestWearChild) {
    // DROVIK_TEST_WEAR is read once per process: the parent below runs this in a child, told the
    // slot the item goes to (-1: none).
    const char* expected = std::getenv("DROVIK_SESSION_WEAR_CHILD");
    if (!expected) GTEST_SKIP() << "run by TestWearActsOncePerProcess";
    const int slot = std::atoi(expected);
    // Unlike playFlat, this leaves the world still loading, which the check before readiness
    // needs.
    GameSession& s = startFlat();
    // A copy taken before the first frame, since the later checks compare each slot with it.
    const std::vector<ItemStack> before(s.inventory.items.begin(), s.inventory.items.end());
    frame(0.05);
    ASSERT_FALSE(s.ready);
    EXPECT_EQ(s.inventory.items[39].id, before[39].id) << "nothing before the world is ready";
    ASSERT_TRUE(loadSpawnArea());
    frame(0.05);  // the first frame update of the ready world
    const ItemStack worn = slot >= 0 ? stack(s, std::getenv("DROVIK_TEST_WEAR")) : ItemStack();
    // Going through the whole inventory also catches an item put in a wrong slot, or a shield that
    // was put on after all.
    for (size_t i = 0; i < s.inventory.items.size(); ++i) {
        SCOPED_TRACE(i);
        const ItemStack& now = s.inventory.items[i];
        const ItemStack& want = int(i) == slot ? worn : before[i];
        EXPECT_EQ(now.id, want.id);
        EXPECT_EQ(now.count, want.count);
        EXPECT_TRUE(now.components.empty() && now.customName.empty() && now.damage == 0);
    }
    // Acted once: taken off, it is not put on again, not even in a later world.
    s.inventory.items[39] = ItemStack();
    for (int i = 0; i < 3; ++i) frame(0.05);
    EXPECT_TRUE(s.inventory.items[39].isEmpty());
    if (slot >= 0) {
        // A second session in the same process: the act is remembered for the process, not for
        // each session.
        GameSession& later = playFlat();
        frame(0.05);
        EXPECT_TRUE(later.inventory.items[39].isEmpty()) << "a later world";
    }
}

// Starts the test above in a fresh process for each item, because the variable is read only once
// in a process.
TEST_F(SessionFigures, TestWearActsOncePerProcess) {
    if (std::getenv("DROVIK_SESSION_WEAR_CHILD")) GTEST_SKIP() << "the child";
    // A helmet goes on the head (slot 39); a shield's slot is the offhand, which is not worn.
    for (const auto& [item, slot] : std::vector<std::pair<std::string, int>>{{"iron_helmet", 39}, {"shield", -1}}) {
        SCOPED_TRACE(item);
        // Runs this test program again with the two variables set and just the child test chosen.
        const std::string out = runSelf("DROVIK_TEST_WEAR='" + item + "' DROVIK_SESSION_WEAR_CHILD=" + std::to_string(slot),
                                        "SessionFigures.TestWearChild");
        // Both texts are required. A child that skipped for another reason, such as a variable
        // that did not reach it, goes on to the checks below and fails there.
        if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
            GTEST_SKIP() << "no display";
        // GoogleTest does not count skipped tests as passed, so a skipped child or a name that
        // matches no test fails this check.
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        // Also catches a child that crashes on its way out after its test has passed.
        EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
    }
}

TEST_F(SessionFigures, TestFiguresStandInARowFacingThePlayer) {
    // Keeps a run that already has the variable from starting children of its own.
    if (std::getenv("DROVIK_TEST_MOBS")) GTEST_SKIP() << "the child";
    // Five entries, one of them empty and one a painting without sizes, so the child can tell an
    // entry that takes no slot from one that keeps its slot but draws nothing.
    const std::string out = runSelf("DROVIK_TEST_MOBS='zombie,,frame:diamond_sword,painting:nameless,painting:kebab:1:1'",
                                    "SessionFigures.TestFiguresChild");
    if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
        GTEST_SKIP() << "no display";
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace drovik
