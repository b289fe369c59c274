#pragma once
// What the block rule engines need of the entities and of the game session: a dropped-item stack,
// item ids, the dropped-item list and player facts (boxes move with collideMovement of the
// collision queries). The game session fills these in; tests install recording versions.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "client/data/aabb.h"
#include "client/data/item_stack.h"
#include "client/world/world.h"

namespace drovik {

// Item ids the rules look up: by item name, and the item that places a block. Each empty
// function falls back to the published item registry.
struct ItemIds {
    std::function<std::optional<uint16_t>(std::string_view name)> findItem;
    std::function<uint16_t(int blockIndex)> blockItem;  // 0 when the block has no item

    std::optional<uint16_t> find(std::string_view name) const;
    uint16_t forBlock(int blockIndex) const;
};

// The dropped-item list of the entities, as far as the block rules touch it.
class ItemEntityList {
public:
    virtual ~ItemEntityList() = default;
    // Adds a copy of the stack (the entities' own spawn takes a stack over).
    virtual void spawn(const ItemStack& stack, double x, double y, double z, double mx, double my, double mz,
                       int pickupDelay, float angle) = 0;
    virtual size_t itemCount() const = 0;
    virtual void itemPosition(size_t i, double& x, double& y, double& z) const = 0;
    virtual void addMotion(size_t i, double dx, double dy, double dz) = 0;
    // Replaces the stack by an empty one; the list removes the item.
    virtual void destroyItem(size_t i) = 0;
};

struct PlayerInfo {
    Aabb box;
    double eyeY = 0.0;
    bool vulnerable = false;
};

}  // namespace drovik
