#pragma once
// The dropped items of a local world: each an item stack in a small box that falls, floats in
// water, slides with the friction of the block it lies on, burns in lava, merges with nearby equal
// stacks and disappears after 6000 ticks or below y -128. The block rules, the session and the
// commands add items through spawn; the session ticks the list once a game tick, draws the items,
// picks them up and saves them with the world. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "client/data/aabb.h"
#include "client/data/item_stack.h"
#include "client/world/block_rule_hooks.h"
#include "client/world/world.h"

namespace drovik {

// A pickup delay that means "never": it is not counted down and the item never merges.
inline constexpr int32_t kNeverPickUp = 32767;
// Ticks an item lives.
inline constexpr int32_t kItemLifetime = 6000;
// Half the width and the height of an item's box.
inline constexpr double kItemHalfWidth = 0.125;
inline constexpr double kItemHeight = 0.25;

// One dropped item. The save file keeps all but number and onGround.
struct ItemEntity {
    ItemStack stack;  // empty (item 0 or count below 1): the entry is removed at the end of a tick
    Vec3d position;   // bottom centre of the box
    Vec3d motion;     // per tick
    Vec3d previousPosition;
    int32_t age = 0;
    int32_t pickupDelay = 0;
    int32_t number = 0;  // the list's running number at spawn
    bool onGround = false;
    float spin = 0.0f;  // radians, for drawing

    Aabb box() const;
};

// The presence test of a tick: whether the chunk column (chunk x, chunk z) is loaded or held in the
// chunk cache. The session passes the world renderer's; an empty function asks nothing.
using ChunkPresence = std::function<bool(int32_t chunkX, int32_t chunkZ)>;

class ItemEntities final : public ItemEntityList {
public:
    // The session starts its list with number 1.
    explicit ItemEntities(uint32_t firstNumber = 1) : nextNumber_(firstNumber) {}

    // Takes over the stack (the source is left empty) and appends an item at rest in age, with the
    // next number. The pointer is valid until the list next changes. Ordinary drops pass a pickup
    // delay of 10.
    ItemEntity* spawn(ItemStack&& stack, double x, double y, double z, double mx, double my, double mz,
                      int32_t pickupDelay, float spin);

    // One tick of every item, then the removal of the emptied ones (the others keep their order).
    // An item whose chunk is absent (the presence test says no, or the world lacks a column its
    // box stands in) is left exactly as it is until its chunk is back.
    void tick(const World& world, const ChunkPresence& chunkPresent);

    // Merges the item with the equal stacks around it: the larger stack takes what fits from the
    // smaller one.
    void tryMerge(ItemEntity& item);

    // The entries in spawn order, as the session draws, picks up, saves and loads them.
    std::vector<ItemEntity>& items() { return items_; }
    const std::vector<ItemEntity>& items() const { return items_; }
    uint64_t tickCount() const { return tickCounter_; }
    uint32_t nextNumber() const { return nextNumber_; }

    // ---- the block rules' view (falling blocks, leaf decay and explosions) ----
    void spawn(const ItemStack& stack, double x, double y, double z, double mx, double my, double mz, int pickupDelay,
               float angle) override;
    size_t itemCount() const override { return items_.size(); }
    void itemPosition(size_t i, double& x, double& y, double& z) const override;
    void addMotion(size_t i, double dx, double dy, double dz) override;
    void destroyItem(size_t i) override;

private:
    void tickItem(const World& world, size_t i);
    bool held(const ItemEntity& item) const;

    std::vector<ItemEntity> items_;
    // During a tick: one flag per entry whose chunk is absent (such items neither move nor merge).
    std::vector<uint8_t> held_;
    uint32_t nextNumber_;
    uint64_t tickCounter_ = 0;
};

}  // namespace drovik
