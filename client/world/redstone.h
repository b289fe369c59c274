#pragma once
// Levers, buttons, pressure plates, wire, torches, repeaters, observers, lamps, redstone blocks,
// doors, trapdoors, fence gates and TNT of a local world: which block is which component, the
// power queries, and the moving half (block updates, scheduled ticks, use of blocks). Every change
// goes through the setBlock hook. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "client/data/aabb.h"
#include "client/world/block_physics.h"
#include "client/world/block_rule_hooks.h"

namespace drovik {

enum class RedstoneKind : uint8_t {
    None = 0,
    Wire = 1,
    Torch = 2,
    WallTorch = 3,
    Lever = 4,
    StoneButton = 5,
    WoodenButton = 6,
    StonePlate = 7,
    Plate = 8,
    Lamp = 9,
    PowerBlock = 10,
    Repeater = 11,
    Observer = 12,
    Door = 13,
    IronDoor = 14,
    Trapdoor = 15,
    IronTrapdoor = 16,
    FenceGate = 17,
    Tnt = 18,
};

// The kind of a block by its name (without namespace).
RedstoneKind redstoneKindOf(std::string_view name);

class Redstone {
public:
    struct Hooks {
        std::function<void(int, int, int, Block)> setBlock;
        std::function<void(const std::string&, float, float, double, double, double)> playSound;
        std::function<void(ItemStack, double, double, double)> dropItem;
        std::function<void(int, int, int)> primeTnt;
        std::function<bool(const Aabb&, bool)> entitiesInBox;
    };

    Redstone(const World& world, Hooks hooks, uint32_t seed, ItemIds itemIds = {});

    // Power queries (directions: 0 east, 1 west, 2 up, 3 down, 4 south, 5 north).
    static int directionOf(std::string_view value);
    RedstoneKind kindOf(Block state) const;
    bool canSupport(Block state) const;
    bool isConductor(Block state) const;
    int powerFrom(Block state, int d, bool strongOnly) const;
    int powerInto(int x, int y, int z, int d) const;
    int strongInput(int x, int y, int z) const;
    int maxInput(int x, int y, int z) const;
    bool isPowered(int x, int y, int z) const;
    int repeaterInput(int x, int y, int z, Block state) const;
    int attachDirection(Block state) const;
    bool canConnect(Block state, int d) const;
    int wireSide(int x, int y, int z, int d, bool checkUp) const;
    Block wireShape(int x, int y, int z, Block state) const;
    int wirePower(int x, int y, int z) const;

    // Updates.
    void blockChanged(int x, int y, int z);
    bool useBlock(int x, int y, int z);
    void runScheduledTicks();
    void scheduleTick(int x, int y, int z, int delay);
    // Forgets every scheduled tick (the player left the dimension they were for).
    void dropScheduledTicks();

    int64_t tickCount() const { return tickCount_; }
    size_t pendingCount() const { return pending_.size() - pendingHead_; }
    size_t scheduledCount() const { return scheduled_.size(); }
    size_t watchedPlateCount() const { return watchedPlates_.size(); }
    // Positions handled by the last processing call.
    size_t lastUpdatesHandled() const { return lastHandled_; }

    static constexpr size_t kMaxUpdatesPerCall = 40000;

private:
    void queueUpdate(const BlockPos& p);
    void queueUpdateChecked(const BlockPos& p);
    void processIfIdle();
    void processUpdates();
    void updateComponent(int x, int y, int z);
    void scheduledTick(int x, int y, int z);
    void checkPressurePlate(int x, int y, int z);
    void setPressed(int x, int y, int z, Block state, bool on);
    void setOpen(int x, int y, int z, Block state, bool open, bool powered);
    void write(int x, int y, int z, Block state);
    void sound(const std::string& name, float volume, float pitch, double x, double y, double z);
    bool torchSupportPowered(int x, int y, int z, Block state, bool& valid) const;
    Block at(int x, int y, int z) const { return world_.getBlock(x, y, z); }
    int intProperty(Block state, const char* name) const;
    bool boolProperty(Block state, const char* name) const;

    const World& world_;
    const BlockRegistry& registry_;
    std::shared_ptr<const BlockRegistry> registryHold_;
    std::vector<RedstoneKind> kinds_;
    int32_t wireBlock_ = -1;
    mutable bool wiresCount_ = true;
    Hooks hooks_;
    ItemIds itemIds_;
    RuleRandom random_;
    int64_t tickCount_ = 0;
    std::multimap<int64_t, BlockPos> scheduled_;
    std::set<BlockPos> scheduledSet_;
    std::vector<BlockPos> pending_;
    size_t pendingHead_ = 0;
    struct PosHash {
        size_t operator()(const BlockPos& p) const {
            return (static_cast<size_t>(static_cast<uint32_t>(p.x)) * 0x9E3779B1u) ^
                   (static_cast<size_t>(static_cast<uint32_t>(p.z)) * 0x85EBCA77u) ^ static_cast<size_t>(p.y + 64) << 40;
        }
    };
    struct PosEqual {
        bool operator()(const BlockPos& a, const BlockPos& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
    };
    std::unordered_set<BlockPos, PosHash, PosEqual> pendingSet_;  // membership only
    std::set<BlockPos> watchedPlates_;
    bool busy_ = false;
    size_t lastHandled_ = 0;
};

}  // namespace drovik
