/*
 * Works out redstone power from the blocks of the world and writes back the states that follow
 * from it. blockChanged queues the positions around a change, processUpdates drains that queue and
 * updateComponent rechecks each position. Reactions that need a delay go through scheduleTick, and
 * runScheduledTicks, called once per tick, fires the due ones, polls pressure plates and drains
 * what is left in the queue. The power queries read block states as they are now and store no
 * power of their own. Writing a block does not queue its neighbours here, so power spreads only
 * when blockChanged is called for the written position.
 */
#include "client/world/redstone.h"

#include <charconv>
#include <stdexcept>

namespace drovik {

namespace {

using namespace BlockStateFlag;

// Opposite directions sit next to each other, so d ^ 1 turns a direction round: 4 (south) becomes
// 5 (north) and back. Much of the code below relies on this pairing.
constexpr int kDir[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// North, east, south, west as direction indices.
constexpr int kHorizontalOrder[4] = {5, 0, 4, 1};
// Must keep the order of kDir, because directionOf returns an index into this table and powerFrom
// uses it to name the arm of a wire.
constexpr const char* kDirName[6] = {"east", "west", "up", "down", "south", "north"};

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isButton(RedstoneKind k) { return k == RedstoneKind::StoneButton || k == RedstoneKind::WoodenButton; }
bool isPlate(RedstoneKind k) { return k == RedstoneKind::StonePlate || k == RedstoneKind::Plate; }

}  // namespace

// Exact names are tested before the suffix that would also match them, so stone_button does not
// end up as a wooden button. A name such as oak_trapdoor does not end in "_door", so the door test
// does not catch it.
RedstoneKind redstoneKindOf(std::string_view n) {
    using K = RedstoneKind;
    if (n == "redstone_wire") return K::Wire;
    if (n == "redstone_torch") return K::Torch;
    if (n == "redstone_wall_torch") return K::WallTorch;
    if (n == "lever") return K::Lever;
    if (n == "stone_button" || n == "polished_blackstone_button") return K::StoneButton;
    if (hasSuffix(n, "_button")) return K::WoodenButton;
    if (n == "stone_pressure_plate" || n == "polished_blackstone_pressure_plate") return K::StonePlate;
    // Weighted plates are left out here and fall through to None, so they take no part in the
    // simulation.
    if (hasSuffix(n, "_pressure_plate") && !contains(n, "weighted")) return K::Plate;
    if (n == "redstone_lamp") return K::Lamp;
    if (n == "redstone_block") return K::PowerBlock;
    if (n == "repeater") return K::Repeater;
    if (n == "observer") return K::Observer;
    if (hasSuffix(n, "_door") && n != "iron_door") return K::Door;
    if (n == "iron_door") return K::IronDoor;
    if (hasSuffix(n, "_trapdoor") && n != "iron_trapdoor") return K::Trapdoor;
    if (n == "iron_trapdoor") return K::IronTrapdoor;
    if (hasSuffix(n, "_fence_gate")) return K::FenceGate;
    if (n == "tnt") return K::Tnt;
    return K::None;
}

// The name tests run once per block type here, and kinds_ keeps the results in registry order so
// that kindOf is a plain lookup. The seed only affects the pitch of opening and closing sounds.
Redstone::Redstone(const World& world, Hooks hooks, uint32_t seed, ItemIds itemIds)
    : world_(world),
      registry_(blockRegistry()),
      registryHold_(sharedBlockRegistry()),
      hooks_(std::move(hooks)),
      itemIds_(std::move(itemIds)),
      random_(seed) {
    kinds_.reserve(registry_.blocks.size());
    for (const BlockType& b : registry_.blocks) kinds_.push_back(redstoneKindOf(b.name));
    if (auto w = registry_.findBlock("redstone_wire")) wireBlock_ = *w;
}

// ---- component model ----

int Redstone::directionOf(std::string_view v) {
    for (int i = 0; i < 6; ++i)
        if (v == kDirName[i]) return i;
    return -1;
}

RedstoneKind Redstone::kindOf(Block state) const {
    const size_t b = registry_.stateInfo(state).block;
    return b < kinds_.size() ? kinds_[b] : RedstoneKind::None;
}

// Either flag is enough to hold up wire, levers and buttons, while isConductor insists on
// SolidRender. A block can therefore carry wire without passing power on.
bool Redstone::canSupport(Block state) const {
    return registry_.stateInfo(state).flags & (SolidRender | FullCollision);
}

// Redstone blocks and observers are excluded even if they render solid, so strong power that
// reaches them is not relayed to their neighbours.
bool Redstone::isConductor(Block state) const {
    const RedstoneKind k = kindOf(state);
    return (registry_.stateInfo(state).flags & SolidRender) && k != RedstoneKind::PowerBlock && k != RedstoneKind::Observer;
}

// A missing or non-numeric property leaves v at 0, because from_chars does not touch it on
// failure.
int Redstone::intProperty(Block state, const char* name) const {
    const std::string_view t = registry_.propertyValue(state, name);
    int v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

bool Redstone::boolProperty(Block state, const char* name) const { return registry_.propertyValue(state, name) == "true"; }

// Gives the direction from the supporting block to the component, so the support lies at d ^ 1. A
// component on the floor yields 2 (up) and its support is at 3 (down). Without a usable face or
// facing the result is -1.
int Redstone::attachDirection(Block state) const {
    const std::string_view face = registry_.propertyValue(state, "face");
    if (face == "floor") return 2;
    if (face == "ceiling") return 3;
    return directionOf(registry_.propertyValue(state, "facing"));
}

// The power a block in this state gives to a receiver, where d points from the receiver to this
// block, not the other way round. With strongOnly set, the result is the power that a conductor in
// the receiver's place would relay to its own neighbours.
int Redstone::powerFrom(Block state, int d, bool strongOnly) const {
    using K = RedstoneKind;
    switch (kindOf(state)) {
    case K::Wire: {
        if (strongOnly || !wiresCount_ || d == 3) return 0;
        const int p = intProperty(state, "power");
        if (p == 0) return 0;
        if (d == 2) return p;
        // Sideways a wire feeds only through an arm that points at the receiver. With d = 0 the
        // wire lies east of the receiver, so its west arm (0 ^ 1 = 1) decides.
        if (d == 0 || d == 1 || d == 4 || d == 5) return registry_.propertyValue(state, kDirName[d ^ 1]) == "none" ? 0 : p;
        return 0;
    }
    case K::Torch:
        if (!boolProperty(state, "lit")) return 0;
        // A torch above the receiver (d = 2) stands on it and gives it nothing, otherwise it would
        // switch itself off. Strong power goes only to the block above the torch, which sees it at
        // d = 3.
        return strongOnly ? (d == 3 ? 15 : 0) : (d != 2 ? 15 : 0);
    case K::WallTorch:
        if (!boolProperty(state, "lit")) return 0;
        // The support sees the torch in the direction of its facing, so that is the one direction
        // left without power.
        return strongOnly ? (d == 3 ? 15 : 0) : (d != directionOf(registry_.propertyValue(state, "facing")) ? 15 : 0);
    case K::Lever:
    case K::StoneButton:
    case K::WoodenButton:
        if (!boolProperty(state, "powered")) return 0;
        // Strong power goes only into the supporting block, which is how a button can drive
        // something on the far side of a wall.
        return strongOnly ? (d == attachDirection(state) ? 15 : 0) : 15;
    case K::StonePlate:
    case K::Plate:
        if (!boolProperty(state, "powered")) return 0;
        return strongOnly ? (d == 2 ? 15 : 0) : 15;
    case K::PowerBlock: return strongOnly ? 0 : 15;
    case K::Repeater:
    case K::Observer:
        // Output leaves at the side opposite to facing: the receiver there looks along facing to
        // find this block. The same value serves as weak and strong power.
        return boolProperty(state, "powered") && d == directionOf(registry_.propertyValue(state, "facing")) ? 15 : 0;
    default: return 0;
    }
}

int Redstone::strongInput(int x, int y, int z) const {
    int best = 0;
    for (int i = 0; i < 6 && best < 15; ++i)
        best = std::max(best, powerFrom(at(x + kDir[i][0], y + kDir[i][1], z + kDir[i][2]), i, true));
    return best;
}

// Takes the block's own power towards the receiver or, for a conductor, the strong power entering
// it from any side, whichever is greater. A lever on one face of a stone block thus gives 15 to a
// lamp on another face.
int Redstone::powerInto(int x, int y, int z, int d) const {
    const Block s = at(x, y, z);
    int p = powerFrom(s, d, false);
    if (p < 15 && isConductor(s)) p = std::max(p, strongInput(x, y, z));
    return p;
}

int Redstone::maxInput(int x, int y, int z) const {
    int best = 0;
    for (int i = 0; i < 6 && best < 15; ++i) best = std::max(best, powerInto(x + kDir[i][0], y + kDir[i][1], z + kDir[i][2], i));
    return best;
}

bool Redstone::isPowered(int x, int y, int z) const {
    for (int i = 0; i < 6; ++i)
        if (powerInto(x + kDir[i][0], y + kDir[i][1], z + kDir[i][2], i) > 0) return true;
    return false;
}

// The input lies on the facing side, opposite to the output. A wire there counts with its full
// power value even if its shape has no arm towards the repeater.
int Redstone::repeaterInput(int x, int y, int z, Block state) const {
    const int f = directionOf(registry_.propertyValue(state, "facing"));
    if (f < 0) return 0;
    const int ix = x + kDir[f][0], iy = y + kDir[f][1], iz = z + kDir[f][2];
    const int r = powerInto(ix, iy, iz, f);
    if (r == 15) return r;
    const Block input = at(ix, iy, iz);
    if (kindOf(input) == RedstoneKind::Wire) return std::max(r, intProperty(input, "power"));
    return r;
}

bool Redstone::canConnect(Block state, int d) const {
    using K = RedstoneKind;
    switch (kindOf(state)) {
    case K::Wire:
    case K::Torch:
    case K::WallTorch:
    case K::Lever:
    case K::StoneButton:
    case K::WoodenButton:
    case K::StonePlate:
    case K::Plate:
    case K::PowerBlock: return true;
    case K::Repeater: {
        const int f = directionOf(registry_.propertyValue(state, "facing"));
        // A repeater joins wire at its input and output ends but not at its flanks.
        return f >= 0 && (d == f || d == (f ^ 1));
    }
    // Here d runs from the wire to the observer, so equality means the wire is at the observer's
    // back, where the output is.
    case K::Observer: return d == directionOf(registry_.propertyValue(state, "facing"));
    default: return false;
    }
}

// Returns an index into the values table of wireShape: 0 none, 1 side, 2 up. The order of the
// tests matters, since a wire climbing the neighbour wins over a connection on the same level.
int Redstone::wireSide(int x, int y, int z, int d, bool checkUp) const {
    const int nx = x + kDir[d][0], nz = z + kDir[d][2];
    const Block n = at(nx, y, nz);
    if (checkUp) {
        const bool support = canSupport(n);
        if ((hasSuffix(registry_.blockOf(n).name, "_trapdoor") || support) && kindOf(at(nx, y + 1, nz)) == RedstoneKind::Wire)
            return support ? 2 : 1;
    }
    if (canConnect(n, d)) return 1;
    // A conductor cuts the link to a wire one step down, so the lower position is looked at only
    // past a non-conducting neighbour.
    if (isConductor(n)) return 0;
    return kindOf(at(nx, y - 1, nz)) == RedstoneKind::Wire ? 1 : 0;
}

Block Redstone::wireShape(int x, int y, int z, Block state) const {
    // A conductor directly above the wire stops it from climbing to any side.
    const bool checkUp = !isConductor(at(x, y + 1, z));
    int side[4];  // north, east, south, west
    for (int i = 0; i < 4; ++i) side[i] = wireSide(x, y, z, kHorizontalOrder[i], checkUp);
    const char* names[4] = {"north", "east", "south", "west"};
    bool dot = true;
    for (const char* n : names)
        if (registry_.propertyValue(state, n) != "none") dot = false;
    const bool any = side[0] || side[1] || side[2] || side[3];
    if (!any) {
        // A wire with no connections keeps the form it had: a dot stays a dot, anything else
        // becomes a cross with all four arms.
        if (!dot)
            for (int& s : side) s = 1;
    } else {
        // Connections along one axis only are stretched to a straight line. With just east
        // connected, north and south are both 0, so west is set to 1 as well.
        if (!side[0] && !side[2]) {
            if (!side[1]) side[1] = 1;
            if (!side[3]) side[3] = 1;
        }
        if (!side[1] && !side[3]) {
            if (!side[0]) side[0] = 1;
            if (!side[2]) side[2] = 1;
        }
    }
    static const char* const values[3] = {"none", "side", "up"};
    Block s = state;
    for (int i = 0; i < 4; ++i) s = registry_.withProperty(s, names[i], values[side[i]]);
    return s;
}

// Power is the larger of what other components deliver and the strongest linked wire minus one.
// With neighbouring wires at 9 and 12 and a base of 5 the result is 11.
int Redstone::wirePower(int x, int y, int z) const {
    // Wires must be silent while the base is measured. Otherwise a neighbouring wire would count
    // at full strength, without the loss of one per step, and two wires could keep each other
    // powered.
    wiresCount_ = false;
    const int base = maxInput(x, y, z);
    wiresCount_ = true;
    if (base >= 15) return base;
    int best = 0;
    const bool aboveConductor = isConductor(at(x, y + 1, z));
    for (int d : kHorizontalOrder) {
        const int nx = x + kDir[d][0], nz = z + kDir[d][2];
        const Block n = at(nx, y, nz);
        if (kindOf(n) == RedstoneKind::Wire) best = std::max(best, intProperty(n, "power"));
        // Follows the same slopes as wireSide: down past a non-conducting neighbour, or up onto a
        // conducting one if nothing conducting covers this wire.
        if (!isConductor(n)) {
            const Block b = at(nx, y - 1, nz);
            if (kindOf(b) == RedstoneKind::Wire) best = std::max(best, intProperty(b, "power"));
        } else if (!aboveConductor) {
            const Block a = at(nx, y + 1, nz);
            if (kindOf(a) == RedstoneKind::Wire) best = std::max(best, intProperty(a, "power"));
        }
    }
    // With no powered wire nearby best - 1 is -1, but base is at least 0, so the result stays in
    // range.
    return std::max(base, best - 1);
}

// ---- updates ----

void Redstone::write(int x, int y, int z, Block state) {
    // This hook is mandatory, while the other hooks are checked at their use and skipped when
    // absent.
    if (!hooks_.setBlock) throw std::logic_error("Redstone has no block writer installed.");
    hooks_.setBlock(x, y, z, state);
}

void Redstone::sound(const std::string& name, float volume, float pitch, double x, double y, double z) {
    if (hooks_.playSound) hooks_.playSound(name, volume, pitch, x, y, z);
}

void Redstone::queueUpdate(const BlockPos& p) {
    // pendingSet_ mirrors the unhandled part of pending_, so a position waits at most once.
    if (pendingSet_.insert(p).second) pending_.push_back(p);
}

void Redstone::queueUpdateChecked(const BlockPos& p) {
    if (validWorldY(p.y)) queueUpdate(p);
}

// If a hook calls blockChanged during processing, the new positions just join the running queue.
// This keeps a long wire from turning into deep recursion.
void Redstone::processIfIdle() {
    if (!busy_) processUpdates();
}

void Redstone::processUpdates() {
    busy_ = true;
    size_t handled = 0;
    while (pendingHead_ < pending_.size() && handled < kMaxUpdatesPerCall) {
        // Copied, since updateComponent may lead to new entries that reallocate the vector. The
        // position leaves the set before its update so that it can be queued again by the change
        // it causes.
        const BlockPos p = pending_[pendingHead_++];
        pendingSet_.erase(p);
        ++handled;
        updateComponent(p.x, p.y, p.z);
        // Drops the handled front once it is large and makes up more than half of the vector. With
        // 5000 handled of 9000, the 4000 left are fewer than 4500, so the front goes. This keeps
        // the cost of moving elements low.
        if (pendingHead_ > 4096 && pending_.size() - pendingHead_ < pending_.size() / 2) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_));
            pendingHead_ = 0;
        }
    }
    // After reaching the limit per call, the unhandled rest stays queued for the next call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_));
    pendingHead_ = 0;
    lastHandled_ = handled;
    busy_ = false;
}

// A position holds one scheduled tick at most, and a later request is ignored even if it would be
// due sooner. The delay is at least 1, so with tickCount_ at 10 a delay of 0 falls due at 11.
void Redstone::scheduleTick(int x, int y, int z, int delay) {
    const BlockPos p{x, y, z};
    if (!scheduledSet_.insert(p).second) return;
    scheduled_.emplace(tickCount_ + std::max(delay, 1), p);
}

void Redstone::dropScheduledTicks() {
    scheduled_.clear();
    scheduledSet_.clear();
}

void Redstone::blockChanged(int x, int y, int z) {
    for (int i = 0; i < 6; ++i) {
        const int nx = x + kDir[i][0], ny = y + kDir[i][1], nz = z + kDir[i][2];
        const Block n = at(nx, ny, nz);
        // An observer in direction i watches the changed block when it faces i ^ 1. One that is
        // already powered is skipped, as its pulse is still running.
        if (kindOf(n) == RedstoneKind::Observer && directionOf(registry_.propertyValue(n, "facing")) == (i ^ 1) &&
            !boolProperty(n, "powered"))
            scheduleTick(nx, ny, nz, 2);
    }
    queueUpdateChecked({x, y, z});
    for (int i = 0; i < 6; ++i) {
        const BlockPos n{x + kDir[i][0], y + kDir[i][1], z + kDir[i][2]};
        queueUpdateChecked(n);
        // Two steps are needed because power passes through a conductor to the block behind it,
        // and wires link diagonally over edges. The 43 requests cover 25 different positions, and
        // the set absorbs the repeats.
        for (int j = 0; j < 6; ++j) queueUpdateChecked({n.x + kDir[j][0], n.y + kDir[j][1], n.z + kDir[j][2]});
    }
    processIfIdle();
}

// Asks whether the supporting block delivers power to the torch. valid turns false when a wall
// torch has no readable facing, and callers then let the torch burn.
bool Redstone::torchSupportPowered(int x, int y, int z, Block state, bool& valid) const {
    valid = true;
    if (kindOf(state) == RedstoneKind::Torch) return powerInto(x, y - 1, z, 3) > 0;
    const int f = directionOf(registry_.propertyValue(state, "facing"));
    if (f < 0) {
        valid = false;
        return false;
    }
    const int d = f ^ 1;
    return powerInto(x + kDir[d][0], y + kDir[d][1], z + kDir[d][2], d) > 0;
}

void Redstone::updateComponent(int x, int y, int z) {
    using K = RedstoneKind;
    const Block s = at(x, y, z);
    const K kind = kindOf(s);
    switch (kind) {
    case K::Wire: {
        if (!canSupport(at(x, y - 1, z))) {
            write(x, y, z, 0);
            if (hooks_.dropItem)
                if (auto item = itemIds_.find("redstone")) hooks_.dropItem(ItemStack(*item, 1), x + 0.5, y + 0.3, z + 0.5);
            return;
        }
        const int p = wirePower(x, y, z);
        const Block n = registry_.withProperty(wireShape(x, y, z, s), "power", std::to_string(p));
        // Writing only on a real difference lets the spreading of updates come to rest.
        if (n != s) write(x, y, z, n);
        return;
    }
    case K::Torch:
    case K::WallTorch: {
        bool valid = true;
        const bool powered = torchSupportPowered(x, y, z, s, valid);
        const bool lit = boolProperty(s, "lit");
        if (!valid) {
            if (!lit) scheduleTick(x, y, z, 2);
        } else if (lit == powered) {
            scheduleTick(x, y, z, 2);
        }
        return;
    }
    case K::Lever:
    case K::StoneButton:
    case K::WoodenButton: {
        const int d = attachDirection(s);
        if (d < 0) return;
        const int o = d ^ 1;
        if (!canSupport(at(x + kDir[o][0], y + kDir[o][1], z + kDir[o][2]))) {
            write(x, y, z, 0);
            const uint16_t item = itemIds_.forBlock(registry_.stateInfo(s).block);
            if (item && hooks_.dropItem) hooks_.dropItem(ItemStack(item, 1), x + 0.5, y + 0.5, z + 0.5);
        }
        return;
    }
    case K::StonePlate:
    // Plates are not driven by power. An update only registers them, and runScheduledTicks polls
    // them from then on.
    case K::Plate: watchedPlates_.insert({x, y, z}); return;
    case K::Lamp: {
        const bool lit = boolProperty(s, "lit");
        const bool powered = isPowered(x, y, z);
        // A lamp lights at once but goes out after four ticks, and only if it is still unpowered
        // then, so short gaps in the power do not show.
        if (lit && !powered) scheduleTick(x, y, z, 4);
        else if (!lit && powered) write(x, y, z, registry_.withProperty(s, "lit", "true"));
        return;
    }
    case K::Repeater: {
        const int i = repeaterInput(x, y, z, s);
        // Each step of the delay property is two ticks: a delay of 3 waits 6. The lower bound
        // covers a missing or zero value.
        if (boolProperty(s, "powered") != (i > 0)) scheduleTick(x, y, z, std::max(intProperty(s, "delay"), 1) * 2);
        return;
    }
    case K::Door:
    case K::IronDoor: {
        const std::string_view half = registry_.propertyValue(s, "half");
        const int oy = half == "lower" ? y + 1 : y - 1;
        // Power at either half moves the whole door, so both halves reach the same answer.
        const bool f = isPowered(x, y, z) || isPowered(x, oy, z);
        // Compared with the stored powered flag, not with open, so a door opened by hand stays
        // open until its power changes.
        if (boolProperty(s, "powered") != f) setOpen(x, y, z, s, f, f);
        return;
    }
    case K::Trapdoor:
    case K::IronTrapdoor:
    case K::FenceGate: {
        const bool f = isPowered(x, y, z);
        if (boolProperty(s, "powered") != f) setOpen(x, y, z, s, f, f);
        return;
    }
    case K::Tnt:
        if (isPowered(x, y, z)) {
            write(x, y, z, 0);
            if (hooks_.primeTnt) hooks_.primeTnt(x, y, z);
        }
        return;
    default: return;
    }
}

// Conditions are read afresh, because the block may have been replaced or its power may have
// changed since the tick was scheduled.
void Redstone::scheduledTick(int x, int y, int z) {
    using K = RedstoneKind;
    const Block s = at(x, y, z);
    switch (kindOf(s)) {
    case K::Torch:
    case K::WallTorch: {
        bool valid = true;
        const bool powered = torchSupportPowered(x, y, z, s, valid);
        const bool lit = boolProperty(s, "lit");
        if (!valid) {
            if (!lit) write(x, y, z, registry_.withProperty(s, "lit", "true"));
        } else if (lit && powered) {
            write(x, y, z, registry_.withProperty(s, "lit", "false"));
        } else if (!lit && !powered) {
            write(x, y, z, registry_.withProperty(s, "lit", "true"));
        }
        return;
    }
    case K::StoneButton:
    case K::WoodenButton:
        if (boolProperty(s, "powered")) setPressed(x, y, z, s, false);
        return;
    case K::Lamp:
        if (boolProperty(s, "lit") && !isPowered(x, y, z)) write(x, y, z, registry_.withProperty(s, "lit", "false"));
        return;
    case K::Repeater: {
        const int i = repeaterInput(x, y, z, s);
        const bool p = boolProperty(s, "powered");
        if (p && i > 0) return;
        if (p) {
            write(x, y, z, registry_.withProperty(s, "powered", "false"));
            return;
        }
        // Switches on even if the input has vanished meanwhile, then schedules the switch-off. An
        // input pulse shorter than the delay thus comes out as a pulse of full delay length.
        write(x, y, z, registry_.withProperty(s, "powered", "true"));
        if (i == 0) scheduleTick(x, y, z, std::max(intProperty(s, "delay"), 1) * 2);
        return;
    }
    case K::Observer:
        // The first tick starts the pulse and schedules a second one, which ends it two ticks
        // later.
        if (boolProperty(s, "powered")) {
            write(x, y, z, registry_.withProperty(s, "powered", "false"));
        } else {
            write(x, y, z, registry_.withProperty(s, "powered", "true"));
            scheduleTick(x, y, z, 2);
        }
        return;
    default: return;
    }
}

void Redstone::runScheduledTicks() {
    // Counting up first means that anything scheduled inside the loop is due at a later tick, so
    // the loop ends. Entries with the same due tick run in the order they were scheduled.
    ++tickCount_;
    while (!scheduled_.empty() && scheduled_.begin()->first <= tickCount_) {
        const BlockPos p = scheduled_.begin()->second;
        scheduled_.erase(scheduled_.begin());
        // Cleared before the component runs, since observers and repeaters schedule their next
        // tick from inside it.
        scheduledSet_.erase(p);
        // A tick that falls due in a chunk that is not loaded is discarded, not postponed.
        if (world_.hasChunkAt(p.x, p.z)) scheduledTick(p.x, p.y, p.z);
    }
    // Works on a copy because checkPressurePlate erases positions that no longer hold a plate.
    const std::vector<BlockPos> plates(watchedPlates_.begin(), watchedPlates_.end());
    for (const BlockPos& p : plates) checkPressurePlate(p.x, p.y, p.z);
    processIfIdle();
}

void Redstone::checkPressurePlate(int x, int y, int z) {
    const Block s = at(x, y, z);
    const RedstoneKind k = kindOf(s);
    if (!isPlate(k)) {
        watchedPlates_.erase({x, y, z});
        return;
    }
    const Aabb box{x + 0.0625, double(y), z + 0.0625, x + 0.9375, y + 0.25, z + 0.9375};
    // The flag is false for stone plates and true for the others. Without the hook nothing
    // presses, and a powered plate is released.
    const bool pressed = hooks_.entitiesInBox ? hooks_.entitiesInBox(box, k == RedstoneKind::Plate) : false;
    if (pressed != boolProperty(s, "powered")) setPressed(x, y, z, s, pressed);
}

void Redstone::setPressed(int x, int y, int z, Block state, bool on) {
    const RedstoneKind k = kindOf(state);
    write(x, y, z, registry_.withProperty(state, "powered", on ? "true" : "false"));
    const bool stone = k == RedstoneKind::StoneButton || k == RedstoneKind::StonePlate;
    const std::string name = std::string("block.") + (stone ? "stone" : "wooden") +
                             (isButton(k) ? "_button.click_" : "_pressure_plate.click_") + (on ? "on" : "off");
    sound(name, 0.3f, on ? 0.6f : 0.5f, x + 0.5, y + 0.5, z + 0.5);
    // Only buttons need a timed release, 20 ticks for stone and 30 for wood. Plates are released
    // by polling.
    if (on && isButton(k)) scheduleTick(x, y, z, k == RedstoneKind::StoneButton ? 20 : 30);
}

void Redstone::setOpen(int x, int y, int z, Block state, bool open, bool powered) {
    const RedstoneKind k = kindOf(state);
    const std::string& name = registry_.blockOf(state).name;
    // Power can change without any movement, as when a door already opened by hand receives power.
    // In that case no sound is played.
    if (boolProperty(state, "open") != open) {
        const uint32_t r = random_.next();
        // The pitch runs from 0.9 to just under 1.0: a remainder of 500 gives 0.95.
        const float pitch = 0.9f + static_cast<float>(r % 1000) / 10000.0f;
        std::string material = contains(name, "iron")        ? "iron"
                               : contains(name, "copper")    ? "copper"
                               : startsWith(name, "bamboo")  ? "bamboo_wood"
                               : startsWith(name, "cherry")  ? "cherry_wood"
                               : startsWith(name, "crimson") || startsWith(name, "warped") ? "nether_wood"
                                                                                          : "wooden";
        std::string event;
        if (k == RedstoneKind::FenceGate) {
            // Plain wooden gates carry no material in the event name, giving
            // block.fence_gate.open, whereas cherry gives block.cherry_wood_fence_gate.open.
            event = material == "wooden" ? "block.fence_gate." : "block." + material + "_fence_gate.";
            event += open ? "open" : "close";
        } else {
            const bool door = k == RedstoneKind::Door || k == RedstoneKind::IronDoor;
            event = "block." + material + "_" + (door ? "door" : "trapdoor") + (open ? ".open" : ".close");
        }
        sound(event, 1.0f, pitch, x + 0.5, y + 0.5, z + 0.5);
    }
    const char* o = open ? "true" : "false";
    const char* p = powered ? "true" : "false";
    write(x, y, z, registry_.withProperty(registry_.withProperty(state, "open", o), "powered", p));
    if (k == RedstoneKind::Door || k == RedstoneKind::IronDoor) {
        const int oy = registry_.propertyValue(state, "half") == "lower" ? y + 1 : y - 1;
        const Block other = at(x, oy, z);
        // The other position is written only if it holds the same block type, so a lone half does
        // not overwrite whatever is next to it.
        if (registry_.stateInfo(other).block == registry_.stateInfo(state).block)
            write(x, oy, z, registry_.withProperty(registry_.withProperty(other, "open", o), "powered", p));
    }
}

// Returns whether the block took the click. Iron doors and iron trapdoors are not listed and
// return false, so they move by power alone.
bool Redstone::useBlock(int x, int y, int z) {
    using K = RedstoneKind;
    const Block s = at(x, y, z);
    switch (kindOf(s)) {
    case K::Lever: {
        const bool on = !boolProperty(s, "powered");
        write(x, y, z, registry_.withProperty(s, "powered", on ? "true" : "false"));
        sound("block.lever.click", 0.3f, on ? 0.6f : 0.5f, x + 0.5, y + 0.5, z + 0.5);
        return true;
    }
    case K::StoneButton:
    case K::WoodenButton:
        // Clicking a pressed button is accepted but does not extend its time.
        if (!boolProperty(s, "powered")) setPressed(x, y, z, s, true);
        return true;
    case K::Door:
    case K::Trapdoor:
    case K::FenceGate: setOpen(x, y, z, s, !boolProperty(s, "open"), boolProperty(s, "powered")); return true;
    default: return false;
    }
}

}  // namespace drovik
