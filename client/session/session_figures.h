#pragma once
// What the render pass draws of bodies and entities in one frame, built apart from the drawing so
// that tests read the records: player bodies with the stacks in their hands, entity models, item
// frames, paintings and the items drawn as dropped items (fire charges), from the server's
// entities, the local mobs and their shots, and the test figures of DROVIK_TEST_MOBS.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/item_stack.h"
#include "client/entity/item_entities.h"
#include "client/render/entity_renderer.h"
#include "client/render/player_body_pose.h"

namespace drovik {

class ItemRegistry;
namespace net {
struct RemoteEntity;
}

struct EntityFigure {
    std::string id;  // the entity table's id
    EntityPose pose;
};
struct FrameFigure {
    bool glow = false;
    std::array<double, 3> position{};
    float yaw = 0;
    uint16_t item = 0;  // the held item's picture; 0 for an empty frame
    int32_t rotation = 0;
    std::array<float, 3> light{1, 1, 1};
};
struct PaintingFigure {
    std::string variant;  // without "zuriredev:"
    int32_t width = 0, height = 0;
    std::array<double, 3> position{};
    float yaw = 0;
    std::array<float, 3> light{1, 1, 1};
};
// A body and what its hands hold: the main-hand stack goes into the left hand when
// `mainHandLeft`, the off-hand stack into the other; both lit by the light at the body.
struct BodyFigure {
    PlayerBodyPose pose;
    ItemStack mainHand, offHand;
    bool mainHandLeft = false;
    int32_t skyLight = 15, blockLight = 0;
};
struct WorldFigures {
    std::vector<BodyFigure> bodies;
    std::vector<EntityFigure> entities;
    std::vector<FrameFigure> frames;
    std::vector<PaintingFigure> paintings;
    std::vector<ItemEntity> items;  // one frame's records drawn as dropped items
};

// A fresh entity record: every field 0 but the light (1, 1, 1) and the standing arm and leg
// angles (left arm -10, 0, -10; right arm -10, 0, 10; left leg -1, 0, -1; right leg 1, 0, 1).
EntityPose freshEntityPose();
// The yaw of a frame or painting of a facing (2 north 180, 3 south 0, 4 west 90, 5 east 270);
// `yaw` for any other (frames on floors and ceilings).
float facingYaw(int32_t facing, float yaw);
// The arm pose of a server player's hand: empty, a charged crossbow held while not swinging, an
// item, or what using the item looks like (crossbow, shield, bow, trident and spears, spyglass,
// goat horn, brush).
ArmPose armPoseFor(const net::RemoteEntity& entity, const ItemStack& stack, bool usingThisHand, const ItemRegistry* items);
// A sleeping body's yaw and its offset toward the bed's foot from the bed's "facing"; none for
// another value.
struct BedFacing {
    float yaw = 0;
    int32_t x = 0, z = 0;
};
std::optional<BedFacing> bedFacing(std::string_view facing);
// The gliding body's pitch, roll and limb damping from the ticks spent gliding (with the partial
// tick), the look and the motion.
void setGlide(PlayerBodyPose& pose, double ticks, float yaw, float pitch, const Vec3d& motion);
// The cape's three angles from the trailing point less the position `d`, the body yaw, the walk
// distance and bob, and the glide's progress (0 when not gliding).
void setCapeAngles(PlayerBodyPose& pose, const Vec3d& d, float walked, float bob, float glide);
// How far a dying body has fallen to the side, degrees.
float deathAngle(float deathTicks, float partialTick);

// One entry of DROVIK_TEST_MOBS with its side offset in blocks (an empty entry takes no slot).
struct TestFigureSlot {
    std::string entry;
    double offset = 0;
};
std::vector<TestFigureSlot> testFigureSlots(std::string_view value);
// "painting:<name>:<width>:<height>": the three parts (the sizes an optional sign and the
// leading digits, saturated); none without the second ":".
struct TestPainting {
    std::string name;
    int32_t width = 0, height = 0;
};
std::optional<TestPainting> testPainting(std::string_view entry);

}  // namespace drovik
