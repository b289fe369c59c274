// Using items: eating and drinking over time, the spyglass, armour, the firework boost, flint and
// steel and fire charges, buckets and ender eyes, and the display text of a server's enchantments.
#include <algorithm>
#include <cmath>
#include <string>

#include "client/app/core/saturate.h"
#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"

namespace drovik {

namespace {

constexpr double kItemRepeatSeconds = 0.25;
constexpr double kItemEquipSeconds = 0.5;
// Both limits are inclusive, which gives 384 layers. The march gives up on entering a cell outside
// them, and the cell to be filled is tested against them again.
constexpr int kBucketLowestY = -64;
constexpr int kBucketHighestY = 319;
// The bucket's march: 251 points 0.02 blocks apart (0 to 5 blocks).
constexpr int kBucketPoints = 251;
// The step is a length in blocks only while the look direction has length 1; a longer vector would
// stretch the reach past 5.
constexpr double kBucketStep = 0.02;
constexpr double kMilkReach = 3.0;

// The face's neighbour offsets: 0 east, 1 west, 2 up, 3 down, 4 south, 5 north.
constexpr int kFireFaceOffsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

const ItemInfo& itemInfoOf(const ItemStack& stack) {
    return stack.info();
}

// Ticks of a use of that many seconds, saturated.
int32_t consumeTicks(float seconds) {
    // Multiplying in double before truncating keeps the common values whole: 1.6 seconds gives 32
    // ticks. A fraction of a tick is dropped, so 0.04 seconds gives 0 and callers must allow for
    // that.
    return truncToInt(20.0 * double(seconds));
}

}  // namespace

// A consumable without food data can be used at any hunger. Food is refused only at a full level
// of 20, unless the mode is creative or the item may always be eaten; at 19 it is accepted.
bool GameSession::canStartUsing(const ItemStack& stack) const {
    if (stack.isEmpty()) return false;
    const ItemInfo& info = itemInfoOf(stack);
    if (!info.consumable) return false;
    if (!info.food) return true;
    return gameMode() == 1 || info.food->canAlwaysEat || foodLevel < 20;
}

// Hunger is not tested here, so the caller asks canStartUsing first, as useHeldItem does. The slot
// is remembered because tickUsingItem cancels the use once the selection moves away from it.
void GameSession::startUsingItem() {
    const int slot = std::clamp(inventory.selected, 0, Inventory::kHotbar - 1);
    const ItemStack& stack = inventory.item(slot);
    if (stack.isEmpty() || !itemInfoOf(stack).consumable) return;
    usingItem = true;
    usingItemSlot = slot;
    // At least one tick is needed, so an item with a duration of 0 is finished by the first
    // tickUsingItem instead of starting with an expired counter.
    useTicksLeft = useTicksTotal = std::max(consumeTicks(itemInfoOf(stack).consumeSeconds), 1);
    swingHand();
}

// The slot becomes -1, which is not a valid index, so usingItemSlot may be read only while
// usingItem is true.
void GameSession::stopUsingItem() {
    usingItem = false;
    useTicksLeft = useTicksTotal = 0;
    usingItemSlot = -1;
}

// Moves the current use on by one tick. It ends in one of three ways: the count runs out locally
// and completeUsingItem applies the effect, it runs out on a server and only the state is cleared,
// or a condition fails and the use is dropped with nothing consumed.
void GameSession::tickUsingItem() {
    // 1, 2.
    if (!usingItem) return;
    // The early return above has to come first, as the slot is -1 when nothing is in use.
    const ItemStack& stack = inventory.item(usingItemSlot);
    // 3. Held on the same slot and stack, alive and not a spectator.
    if (useKeyHeld && !dead && gameMode() != 3 && usingItemSlot == inventory.selected && !stack.isEmpty() &&
        itemInfoOf(stack).consumable) {
        const ItemInfo& info = itemInfoOf(stack);
        const int32_t d = consumeTicks(info.consumeSeconds);
        // Sounds start once more than 21.875% of the time has passed, then come every fourth tick.
        // With d = 32 the threshold is 7, so the first is at 24 ticks left (8 elapsed), then at
        // 20, 16, 12, 8 and 4. The 64-bit subtraction cannot overflow.
        if (int32_t(double(d) * 0.21875) < int64_t(d) - useTicksLeft && useTicksLeft % 4 == 0) playUseSound(info);
        // The value before the decrement decides: a use of 32 ticks returns early on 31 calls and
        // finishes on the 32nd, when the count was 1.
        const int32_t before = useTicksLeft--;
        if (before >= 2) return;
        if (!isRemote()) {
            completeUsingItem();
            return;
        }
    }
    // 4. Released, switched, gone, or over on a server (which reports the result).
    stopUsingItem();
}

void GameSession::playUseSound(const ItemInfo& info) {
    if (info.animation == "drink") {
        playSound(info.sound, 7, 0.5f, 0.9f + 0.1f * uniformDraw(random));
        return;
    }
    // Separate variables fix the order of the three draws; as arguments of one call their order
    // would be unspecified. Equal r2 and r3 give a pitch of exactly 1, and draws from 0 to 1 keep
    // it between 0.8 and 1.2.
    const float r1 = uniformDraw(random), r2 = uniformDraw(random), r3 = uniformDraw(random);
    playSound(info.sound, 7, r1 < 0.5f ? 0.5f : 1.0f, 1.0f + 0.2f * (r2 - r3));
}

// Applies the whole effect of a finished use and then clears the use state. tickUsingItem calls it
// only when the session is not remote, since there the server decides the result.
void GameSession::completeUsingItem() {
    // 1. The used stack; a copy gives the item.
    ItemStack& stack = inventory.item(usingItemSlot);
    // The slot may be emptied or refilled below while the item's data is still needed for its
    // remainder, so that data is looked up through this copy.
    const ItemStack used = stack;
    if (used.isEmpty()) {
        stopUsingItem();
        return;
    }
    const ItemInfo& info = itemInfoOf(used);
    // 2.
    playUseSound(info);
    // 3. Food.
    if (info.food) {
        const float r1 = uniformDraw(random), r2 = uniformDraw(random);
        playSound(info.sound, 6, 1.0f, 1.0f + 0.4f * (r1 - r2));
        // The sum is made in 64 bits and capped before narrowing: level 18 plus nutrition 8 gives
        // 20.
        foodLevel = std::min(20, int32_t(std::min<int64_t>(int64_t(foodLevel) + info.food->nutrition, 20)));
        // Saturation may not exceed the food level, so this must follow the line above. Level 3
        // eating nutrition 1 and saturation 9 becomes level 4 with saturation 4.
        saturation = std::min(float(foodLevel), std::max(0.0f, saturation + info.food->saturation));
        playSound("entity.player.burp", 7, 0.5f, 0.9f + 0.1f * uniformDraw(random));
    }
    // 4. Used up, leaving its remainder.
    if (gameMode() != 1) {
        stack.count -= 1;
        // A stack used up is reset to the empty stack, so no item stays behind with a count of 0.
        if (stack.count <= 0) stack = ItemStack();
        const ItemRegistry& registry = items ? *items : itemRegistry();
        const std::optional<uint16_t> remainder =
            info.useRemainder.empty() ? std::nullopt : registry.findItem(info.useRemainder);
        if (remainder && *remainder != 0) {
            // The remainder takes the slot only if the last item was used. With some left, it goes
            // into the inventory, and whatever is handed back to the callback is dropped in the
            // world.
            if (stack.isEmpty()) {
                stack = ItemStack(*remainder, 1);
            } else {
                ItemStack one(*remainder, 1);
                inventory.addOrDrop(one, [this](const ItemStack& rest) { dropItem(rest, false); });
            }
        }
    }
    // 5.
    stopUsingItem();
}

// The guard makes repeated calls harmless: the sound and the statistic happen once for each time
// zooming begins.
void GameSession::startZooming() {
    if (zooming) return;
    zooming = true;
    playSound("item.spyglass.use", 7, 1.0f, 1.0f);
    statistics["used/spyglass"] += 1;
}

void GameSession::stopZooming() {
    if (!zooming) return;
    zooming = false;
    playSound("item.spyglass.stop_using", 7, 1.0f, 1.0f);
}

// Tries the uses of the held item in a fixed order and returns true as soon as one has handled the
// click. False means that nothing was done here, so the caller can go on to other actions. Since
// held refers to the inventory slot itself, changes to it take effect at once.
bool GameSession::useHeldItem() {
    ItemStack& held = inventory.item(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1));
    const int mode = gameMode();
    if (!held.isEmpty()) {
        const ItemInfo& info = itemInfoOf(held);
        // 1.1 The spyglass: a targeted block gets the first chance.
        if (info.name == "spyglass" && !zooming) {
            // Short-circuiting matters: the container is tried only if redstone did not take the
            // click, and crouching skips both so that the spyglass is used even on such a block.
            if (target.hit && !player.crouching &&
                ((redstone && redstone->useBlock(target.x, target.y, target.z)) ||
                 openContainerBlock(target.x, target.y, target.z))) {
                swingHand();
                useCooldown = kItemRepeatSeconds;
                return true;
            }
            startZooming();
            return true;
        }
        // 1.2 A consumable, unless it places the targeted block's neighbour.
        if (!usingItem && info.consumable && !(target.hit && info.block >= 0) && canStartUsing(held)) {
            // An item that is also a block gets here only with no block targeted; otherwise the
            // click is left for placing it.
            startUsingItem();
            useCooldown = kItemRepeatSeconds;
            return true;
        }
        // 1.3 Armour into its slot, whatever lies there.
        const int code = int(info.equipSlot);
        if (code >= 3 && code <= 6) {
            // Codes 3 to 6 map to inventory slots 36 to 39. Swapping puts the worn piece in the
            // hand, or leaves the hand empty if nothing was worn, so no item is lost.
            std::swap(held, inventory.item(33 + code));
            useCooldown = kItemEquipSeconds;
            playSound("item.armor.equip_generic", 7, 1.0f, 1.0f);
            swingHand();
            return true;
        }
        // 1.4 A firework while gliding.
        if (info.name == "firework_rocket" && player.gliding) {
            if (mode != 1) {
                held.count -= 1;
                if (held.count <= 0) held = ItemStack();
            }
            const float r1 = uniformDraw(random), r2 = uniformDraw(random);
            // Each product is truncated by itself, giving 0 to 5 and 0 to 6 for draws below 1, so
            // the boost lasts 10 to 21 ticks. Two draws of 0.5 give 3 + 3 + 10 = 16.
            player.rocketBoostTicks = int32_t(r1 * 6.0f) + int32_t(r2 * 7.0f) + 10;
            useCooldown = kItemEquipSeconds;
            playSound("entity.firework_rocket.launch", 8, 3.0f, 1.0f);
            swingHand();
            return true;
        }
    }
    // 2. Buckets in survival and creative.
    if (!usingItem && (mode == 0 || mode == 1) && !held.isEmpty()) {
        const std::string& name = itemInfoOf(held).name;
        if ((name == "bucket" || name == "water_bucket" || name == "lava_bucket") &&
            useBucket(lookOrigin, lookDirection)) {
            useCooldown = kItemRepeatSeconds;
            return true;
        }
    }
    return false;
}

// The item passed in only selects between flint and steel and the fire charge rules; the cost is
// taken from the selected hotbar slot, so the two should be the same stack. When false is
// returned, no block, item or sound has been touched.
bool GameSession::useFireItem(const ItemStack& item, int x, int y, int z, int face) {
    if (!blockPhysics || !blockBehaviours) return false;
    const BlockRegistry& r = *blockRegistry;
    const bool flint = itemInfoOf(item).name == "flint_and_steel";
    const Block state = worldRenderer.world.getBlock(x, y, z);
    // The behaviour flags are indexed by block, not by state, so the state is first reduced to its
    // block number, which is checked against the table's size before use.
    const uint16_t block = r.stateInfo(state).block;
    const auto sound = [&](const double at[3]) {
        if (flint) {
            playSound("item.flintandsteel.use", 4, 1.0f, 0.8f + 0.4f * uniformDraw(random), at);
        } else {
            const float r1 = uniformDraw(random), r2 = uniformDraw(random);
            playSound("item.firecharge.use", 4, 1.0f, 1.0f + 0.2f * (r1 - r2), at);
        }
    };
    // The name is searched for a substring, so variants such as soul_campfire match as well.
    const std::string& name = r.blockOf(state).name;
    if (state != 0 && block < blockBehaviours->flags.size() && (blockBehaviours->flags[block] & BehaviourFlag::Tnt)) {
        // 1. TNT is primed, silently.
        setBlock(x, y, z, 0);
        blockPhysics->primeTnt(x, y, z, 80);
    } else if (state != 0 && (name.find("campfire") != std::string::npos || name.find("candle") != std::string::npos) &&
               r.propertyValue(state, "lit") == "false" && r.propertyValue(state, "waterlogged") != "true") {
        // 2. An unlit, dry campfire or candle.
        setBlock(x, y, z, r.withProperty(state, "lit", "true"));
        const double at[3] = {x + 0.5, y + 0.5, z + 0.5};
        sound(at);
    } else {
        // 3. Fire beside the face.
        if (face < 0 || face > 5) return false;
        // Face 2 of a block at (10, 64, 10) gives the cell (10, 65, 10). The range check above
        // protects the table index.
        const int fx = x + kFireFaceOffsets[face][0], fy = y + kFireFaceOffsets[face][1],
                  fz = z + kFireFaceOffsets[face][2];
        if (!blockPhysics->canPlaceFireAt(fx, fy, fz)) return false;
        const double at[3] = {fx + 0.5, fy + 0.5, fz + 0.5};
        sound(at);
        setBlock(fx, fy, fz, blockPhysics->fireStateAt(fx, fy, fz));
    }
    // 5. The swing and what the item costs.
    swingHand();
    // Flint and steel wears by one point, a fire charge is used up, and creative mode pays
    // nothing. All three successful cases reach this, TNT included.
    if (gameMode() != 1) {
        if (flint) {
            damageHeldItem(1);
        } else {
            ItemStack& held = inventory.item(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1));
            held.count -= 1;
            if (held.count <= 0) held = ItemStack();
        }
    }
    return true;
}

// Works only in a local session, on a frame whose eye is still "false"; a filled frame returns
// false and costs no eye.
bool GameSession::useEnderEye() {
    if (isRemote() || !target.hit) return false;
    const BlockRegistry& r = *blockRegistry;
    const Block state = worldRenderer.world.getBlock(target.x, target.y, target.z);
    if (state == 0 || r.blockOf(state).name != "end_portal_frame" || r.propertyValue(state, "eye") != "false")
        return false;
    setBlock(target.x, target.y, target.z, r.withProperty(state, "eye", "true"));
    const double at[3] = {target.x + 0.5, target.y + 0.5, target.z + 0.5};
    playSound("block.end_portal_frame.fill", 4, 1.0f, 1.0f, at);
    swingHand();
    if (gameMode() != 1) {
        ItemStack& held = inventory.item(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1));
        held.count -= 1;
        if (held.count <= 0) held = ItemStack();
    }
    // This must come after setBlock, or the portal check would still find this frame without its
    // eye.
    tryLightEndPortal(target.x, target.y, target.z);
    return true;
}

// Turns one held item into another, as when a bucket is filled or emptied. From a stack of 16
// buckets, 15 stay in the hand and the new item goes to the inventory; a single one is replaced in
// its slot. Creative mode keeps the held item unchanged.
void GameSession::exchangeHeldItem(uint16_t item) {
    if (gameMode() == 1) return;
    ItemStack& held = inventory.item(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1));
    if (held.count < 2) {
        held = ItemStack(item, 1);
        return;
    }
    held.count -= 1;
    ItemStack one(item, 1);
    inventory.add(one);
    // After the add, a stack that is not empty is one that found no room, so it is dropped instead
    // of vanishing.
    if (!one.isEmpty()) dropItem(one, false);
}

// Marches along the look ray to find a cell, then fills, drains, milks or pours depending on the
// held bucket. Each refusal comes before the first change to the world or the inventory, so a
// false result leaves both as they were.
bool GameSession::useBucket(const std::array<double, 3>& origin, const std::array<double, 3>& direction) {
    const BlockRegistry& r = *blockRegistry;
    const ItemRegistry& registry = items ? *items : itemRegistry();
    const World& world = worldRenderer.world;
    ItemStack& held = inventory.item(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1));
    // 1. Empty, lava or water.
    const std::string& heldName = itemInfoOf(held).name;
    const bool empty = heldName == "bucket", lava = heldName == "lava_bucket";
    // 2. The march: each new cell after the eye's own.
    const auto cellOf = [&](double t) {
        return std::array<int32_t, 3>{floorToInt(origin[0] + direction[0] * t),
                                      floorToInt(origin[1] + direction[1] * t),
                                      floorToInt(origin[2] + direction[2] * t)};
    };
    // previous follows the last cell the ray could pass, starting with the eye's own. It is where
    // a filled bucket pours when the hit block itself cannot take the fluid.
    std::array<int32_t, 3> previous = cellOf(0), hit{};
    bool stopped = false, source = false;
    for (int i = 1; i < kBucketPoints && !stopped; ++i) {
        const std::array<int32_t, 3> cell = cellOf(kBucketStep * i);
        // About 50 points fall in one block along an axis, so repeats are skipped. A corner
        // clipped by less than one step can be missed, and previous may then touch the hit cell
        // only at an edge.
        if (cell == previous) continue;
        if (cell[1] < kBucketLowestY || cell[1] > kBucketHighestY) return false;
        const Block b = world.getBlock(cell[0], cell[1], cell[2]);
        const BlockStateInfo& s = r.stateInfo(b);
        if (b == 0 || (s.flags & BlockStateFlag::Air)) {
            previous = cell;
            continue;
        }
        if (s.flags & BlockStateFlag::Liquid) {
            // Only an empty bucket stops at fluid, and only at a source, level 0. Flowing fluid is
            // passed through, and a filled bucket passes through sources too, so it can reach the
            // block behind them.
            if (empty && s.fluidLevel == 0 && (s.flags & (BlockStateFlag::Water | BlockStateFlag::Lava))) {
                hit = cell;
                stopped = source = true;
            } else {
                previous = cell;
            }
            continue;
        }
        hit = cell;
        stopped = true;
    }
    if (!stopped) return false;
    const Block hitState = world.getBlock(hit[0], hit[1], hit[2]);
    const double hitCentre[3] = {hit[0] + 0.5, hit[1] + 0.5, hit[2] + 0.5};

    // 3. An empty bucket.
    if (empty) {
        if (source) {
            const bool isLava = r.stateInfo(hitState).flags & BlockStateFlag::Lava;
            const std::optional<uint16_t> filled = registry.findItem(isLava ? "lava_bucket" : "water_bucket");
            // The filled item is looked up before the fluid is removed; otherwise a registry
            // without it would cost the source and give nothing.
            if (!filled || *filled == 0) return false;
            setBlock(hit[0], hit[1], hit[2], 0);
            exchangeHeldItem(*filled);
            playSound(isLava ? "item.bucket.fill_lava" : "item.bucket.fill", 4, 1.0f, 1.0f, hitCentre);
            swingHand();
            return true;
        }
        if (r.propertyValue(hitState, "waterlogged") == "true") {
            setBlock(hit[0], hit[1], hit[2], r.withProperty(hitState, "waterlogged", "false"));
            if (const std::optional<uint16_t> water = registry.findItem("water_bucket"); water && *water != 0)
                exchangeHeldItem(*water);
            playSound("item.bucket.fill", 4, 1.0f, 1.0f, hitCentre);
            swingHand();
            return true;
        }
        if (!mobs) return false;
        const int32_t id = mobs->raycast(origin[0], origin[1], origin[2], direction[0], direction[1], direction[2],
                                         kMilkReach, nullptr);
        // A negative id means that no mob was hit, and the mob's definition may be null, so both
        // are checked before its id is compared.
        const Mob* mob = id >= 0 ? mobs->find(id) : nullptr;
        if (!mob || !mob->definition || std::string_view(mob->definition->id) != "cow") return false;
        const std::optional<uint16_t> milk = registry.findItem("milk_bucket");
        if (!milk || *milk == 0) return false;
        exchangeHeldItem(*milk);
        playSound("entity.cow.milk", 6, 1.0f, 1.0f, hitCentre);
        swingHand();
        return true;
    }

    // 4. A filled bucket: into the hit block H or the cell before it, or waterlogging H.
    const bool replaceable = r.stateInfo(hitState).flags & BlockStateFlag::Replaceable;
    const bool waterloggable = r.propertyValue(hitState, "waterlogged") == "false";
    const bool waterlogging = !lava && waterloggable;
    // Pouring at solid stone fills the cell in front of it; a replaceable block or a dry
    // waterloggable one takes the water in its own cell. Lava never waterlogs, so it goes in front
    // of a waterloggable block unless that is replaceable.
    const std::array<int32_t, 3> cell = waterlogging || replaceable ? hit : previous;
    // The march tested every cell it entered, but previous can be the eye's own cell, which it
    // never tested.
    if (cell[1] < kBucketLowestY || cell[1] > kBucketHighestY) return false;
    const Block there = world.getBlock(cell[0], cell[1], cell[2]);
    const BlockStateInfo& thereInfo = r.stateInfo(there);
    if (!waterlogging && !(there == 0 || (thereInfo.flags & (BlockStateFlag::Air | BlockStateFlag::Replaceable |
                                                             BlockStateFlag::Liquid))))
        return false;
    const uint16_t fluidFlag = lava ? BlockStateFlag::Lava : BlockStateFlag::Water;
    // Pouring onto a source of the same fluid would change nothing yet empty the bucket, so it is
    // refused. A flowing cell of that fluid, or a cell of the other fluid, is accepted.
    if ((thereInfo.flags & BlockStateFlag::Liquid) && (thereInfo.flags & fluidFlag) && thereInfo.fluidLevel == 0 &&
        !waterlogging)
        return false;
    const std::optional<uint16_t> bucket = registry.findItem("bucket");
    if (!bucket || *bucket == 0) return false;
    const double centre[3] = {cell[0] + 0.5, cell[1] + 0.5, cell[2] + 0.5};
    // Water boils away in the nether.
    if (!lava && dimension == 1) {
        // The bucket is emptied but no block is placed, and this holds for waterlogging too. The
        // earlier checks still apply, so a refused pour keeps its water.
        exchangeHeldItem(*bucket);
        const float r1 = uniformDraw(random), r2 = uniformDraw(random);
        playSound("block.fire.extinguish", 4, 0.5f, 2.6f + 0.8f * (r1 - r2), centre);
        swingHand();
        return true;
    }
    Block placed = 0;
    if (waterlogging) {
        placed = r.withProperty(hitState, "waterlogged", "true");
    } else {
        const std::optional<Block> fluid = r.defaultState(lava ? "lava" : "water");
        if (!fluid) return false;
        placed = r.withProperty(*fluid, "level", "0");
        // A replaceable block in the target cell is broken before the fluid is set; in the
        // opposite order the new fluid would be broken instead.
        if (cell == hit && hitState != 0) breakBlock(hit[0], hit[1], hit[2], gameMode() != 1);
    }
    setBlock(cell[0], cell[1], cell[2], placed);
    exchangeHeldItem(*bucket);
    playSound(lava ? "item.bucket.empty_lava" : "item.bucket.empty", 4, 1.0f, 1.0f, centre);
    swingHand();
    return true;
}

// The number is an index into the list received from the server, so without a server, or outside
// the list, the text is "?".
std::string GameSession::enchantmentText(int enchantment, int level) const {
    if (!isRemote() || !server || enchantment < 0 || size_t(enchantment) >= server->enchantments().size()) return "?";
    std::string name = server->enchantments()[size_t(enchantment)];
    // Searching from position 0 matches the prefix only at the start of the name, and 10 is its
    // length with the colon. Names without it are used whole.
    if (name.rfind("zuriredev:", 0) == 0) name.erase(0, 10);
    const std::string text = translation("enchantment.zuriredev." + name);
    if (level == 1 && name != "channeling") return text;
    // The level has its own translation key: level 3 appends the text of "enchantment.level.3"
    // after a space.
    return text + " " + translation("enchantment.level." + std::to_string(level));
}

}  // namespace drovik
