#include "client/entity/item_entities.h"

#include <algorithm>
#include <cmath>

#include "client/app/core/saturate.h"
#include "client/data/block_registry.h"
#include "client/world/collision_queries.h"

namespace drovik {

namespace {

// Below this an item is removed.
constexpr double kLowestY = -128.0;
constexpr double kRestingSpeedSq = 1e-5;
constexpr double kStopTolerance = 1e-5;
constexpr double kAirDrag = 0.9800000190734863;  // 0.98 in single precision
constexpr int32_t kOldestMergeAge = kItemLifetime - 1;

bool sameBlock(const Vec3d& a, const Vec3d& b) {
    return floorToInt(a.x) == floorToInt(b.x) && floorToInt(a.y) == floorToInt(b.y) && floorToInt(a.z) == floorToInt(b.z);
}

// Whether a chunk the item stands in is absent: the presence test denies the item's own chunk, or
// the world lacks a column that the item's box (as the stuck test shrinks it) reaches into. The
// collision queries count unloaded columns as full blocks, so such an item would be pushed up out
// of them tick after tick.
bool chunkAbsent(const World& world, const ChunkPresence& present, const ItemEntity& e) {
    if (present && !present(floorToInt(e.position.x) >> 4, floorToInt(e.position.z) >> 4)) return true;
    const double r = kItemHalfWidth - kCollisionEpsilon;
    const int32_t x0 = floorToInt(e.position.x - r) >> 4, x1 = floorToInt(e.position.x + r) >> 4;
    const int32_t z0 = floorToInt(e.position.z - r) >> 4, z1 = floorToInt(e.position.z + r) >> 4;
    for (int32_t cx : {x0, x1})
        for (int32_t cz : {z0, z1})
            if (!world.findChunk({cx, cz})) return true;
    return false;
}

}  // namespace

Aabb ItemEntity::box() const {
    return {position.x - kItemHalfWidth, position.y, position.z - kItemHalfWidth,
            position.x + kItemHalfWidth, position.y + kItemHeight, position.z + kItemHalfWidth};
}

ItemEntity* ItemEntities::spawn(ItemStack&& stack, double x, double y, double z, double mx, double my, double mz,
                                int32_t pickupDelay, float spin) {
    ItemEntity& e = items_.emplace_back();
    e.stack = std::move(stack);
    stack = ItemStack();
    e.position = {x, y, z};
    e.previousPosition = e.position;
    e.motion = {mx, my, mz};
    e.pickupDelay = pickupDelay;
    e.number = static_cast<int32_t>(nextNumber_);
    nextNumber_ += 1u;  // wraps
    e.spin = spin;
    return &e;
}

void ItemEntities::spawn(const ItemStack& stack, double x, double y, double z, double mx, double my, double mz,
                         int pickupDelay, float angle) {
    spawn(ItemStack(stack), x, y, z, mx, my, mz, pickupDelay, angle);
}

void ItemEntities::itemPosition(size_t i, double& x, double& y, double& z) const {
    const Vec3d& p = items_[i].position;
    x = p.x, y = p.y, z = p.z;
}

void ItemEntities::addMotion(size_t i, double dx, double dy, double dz) {
    Vec3d& m = items_[i].motion;
    m.x += dx, m.y += dy, m.z += dz;
}

void ItemEntities::destroyItem(size_t i) { items_[i].stack = ItemStack(); }

bool ItemEntities::held(const ItemEntity& item) const {
    if (held_.empty()) return false;
    const size_t i = static_cast<size_t>(&item - items_.data());
    return i < held_.size() && held_[i];
}

void ItemEntities::tick(const World& world, const ChunkPresence& chunkPresent) {
    tickCounter_ += 1;
    // Which items wait for their chunk is settled before any moves, so that every merge of this
    // tick sees the same answer.
    held_.assign(items_.size(), 0);
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].stack.isEmpty()) held_[i] = chunkAbsent(world, chunkPresent, items_[i]);
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].stack.isEmpty() && !held_[i]) tickItem(world, i);
    held_.clear();
    std::erase_if(items_, [](const ItemEntity& e) { return e.stack.isEmpty(); });
}

void ItemEntities::tickItem(const World& world, size_t i) {
    ItemEntity& e = items_[i];
    if (e.pickupDelay > 0 && e.pickupDelay != kNeverPickUp) --e.pickupDelay;
    e.previousPosition = e.position;

    const BlockRegistry& registry = blockRegistry();
    const uint16_t flags = registry
                               .stateInfo(world.getBlock(floorToInt(e.position.x), floorToInt(e.position.y + 0.1),
                                                         floorToInt(e.position.z)))
                               .flags;
    if (flags & BlockStateFlag::Lava) {
        e.stack = ItemStack();  // burnt
        return;
    }
    if (flags & BlockStateFlag::Water) {
        e.motion.x *= 0.99;
        e.motion.z *= 0.99;
        if (e.motion.y < 0.06) e.motion.y += 0.0005;
    } else {
        e.motion.y -= 0.04;
    }

    // Inside a block: pushed up out of it, without moving, merging or ageing.
    const double r = kItemHalfWidth - kCollisionEpsilon;
    const Aabb shrunk{e.position.x - r, e.position.y + kCollisionEpsilon, e.position.z - r,
                      e.position.x + r, e.position.y + kItemHeight - kCollisionEpsilon, e.position.z + r};
    if (boxCollides(world, shrunk)) {
        e.onGround = false;
        e.motion.y = 0.0;
        e.position.y += 0.1;
        return;
    }

    // A resting item is moved every fourth tick only; the tick counter plus the number spreads
    // the items over the ticks (unsigned: both wrap).
    const uint64_t n = tickCounter_ + static_cast<uint32_t>(e.number);
    const bool moves = !e.onGround || e.motion.x * e.motion.x + e.motion.z * e.motion.z > kRestingSpeedSq || n % 4 == 0;
    if (moves) {
        const Vec3d m = e.motion;
        const Vec3d d = collideMovement(world, e.box(), m.x, m.y, m.z);
        e.position.x += d.x;
        e.position.y += d.y;
        e.position.z += d.z;
        if (std::fabs(m.x - d.x) > kStopTolerance) e.motion.x = 0.0;
        if (std::fabs(m.z - d.z) > kStopTolerance) e.motion.z = 0.0;
        double k = kAirDrag;
        if (std::fabs(m.y - d.y) > kStopTolerance) {
            e.motion.y = 0.0;
            e.onGround = m.y < 0.0;
            if (e.onGround) {
                const Block below = world.getBlock(floorToInt(e.position.x), floorToInt(e.position.y - 0.500001),
                                                   floorToInt(e.position.z));
                k = 0.98f * registry.stateInfo(below).friction;
            }
        } else {
            e.onGround = false;
            e.motion.y *= 0.98;
        }
        e.motion.x *= k;
        e.motion.z *= k;
    }

    // Merging is paced: every second tick for an item that changed block, every 40th for one that
    // stayed.
    if (sameBlock(e.position, e.previousPosition) ? n % 40 == 0 : n % 2 == 0) tryMerge(e);

    // An age at or past the lifetime ends the item (also one at the top of the range, whose
    // count wraps instead of overflowing).
    const bool expired = e.age >= kItemLifetime - 1;
    e.age = static_cast<int32_t>(static_cast<uint32_t>(e.age) + 1u);
    if (expired || e.position.y < kLowestY) e.stack = ItemStack();
}

void ItemEntities::tryMerge(ItemEntity& item) {
    if (item.stack.isEmpty() || held(item)) return;
    if (item.pickupDelay == kNeverPickUp || item.age > kOldestMergeAge || item.stack.count >= item.stack.maxStackSize())
        return;
    for (size_t j = 0; j < items_.size(); ++j) {
        ItemEntity& p = items_[j];
        if (&p == &item || p.stack.isEmpty() || (j < held_.size() && held_[j])) continue;
        if (!(std::fabs(p.position.x - item.position.x) < 0.75 && std::fabs(p.position.z - item.position.z) < 0.75 &&
              item.position.y < p.position.y + kItemHeight && p.position.y < item.position.y + kItemHeight))
            continue;
        if (p.pickupDelay == kNeverPickUp || p.age > kOldestMergeAge || !sameItem(p.stack, item.stack)) continue;

        // The stack with more items receives; on a tie the neighbour does.
        const bool itemReceives = p.stack.count < item.stack.count;
        ItemEntity& target = itemReceives ? item : p;
        ItemEntity& source = itemReceives ? p : item;
        const int32_t moved = std::min(source.stack.count, target.stack.maxStackSize() - target.stack.count);
        if (moved <= 0) continue;
        target.stack.count += moved;
        source.stack.count -= moved;
        target.pickupDelay = std::max(target.pickupDelay, source.pickupDelay);
        target.age = std::min(target.age, source.age);
        if (source.stack.count <= 0) {
            source.stack = ItemStack();
            if (&source == &item) return;  // nothing left to give
        }
    }
}

}  // namespace drovik
