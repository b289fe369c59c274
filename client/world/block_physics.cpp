/*
 * Moves the world's blocks on by one step per tick: sand and anvils fall, TNT burns down and
 * explodes, fire and lava spread, plants grow and leaves decay. A tick runs the due scheduled
 * updates first, then random ticks around the player, then the falling blocks, then the primed
 * TNT. The world is only read here; each block write goes through set() to a hook, while drops go
 * to the item list. Falling blocks and TNT are ended by setting their number to -1 and erased once
 * the loop over them is done. All rules draw from one random generator, so adding or reordering a
 * draw changes everything after it.
 */
#include "client/world/block_physics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "client/app/core/saturate.h"
#include "client/world/collision_queries.h"

namespace drovik {

namespace {

using namespace BlockStateFlag;

// The size test must come first: without it a shorter text would make the unsigned subtraction
// wrap and substr throw. A text equal to the suffix also matches.
bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// from_chars leaves v alone when there is no number, so an empty property value gives the
// fallback. Only leading digits count: "7x" reads as 7. A number too large for int also gives the
// fallback.
int parseInt(std::string_view text, int fallback) {
    int v = fallback;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : fallback;
}

std::string decimal(int v) { return std::to_string(v); }

constexpr int kSix[6][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
// The same index in kFaces and kFaceNames means the same side, so both must be changed together.
// Down is left out because fireStateWithAge looks at the block below separately.
constexpr int kFaces[5][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
constexpr const char* kFaceNames[5] = {"north", "east", "south", "west", "up"};
constexpr float kTwoPi = 6.2831855f;

// x and z are the middle of the box and y its bottom. At 0.98 wide it is a little narrower than a
// block, so an entity centred at 0.5 spans 0.01 to 0.99 and drops down a one-block shaft without
// touching the walls.
Aabb entityBox(double x, double y, double z) { return {x - 0.49, y, z - 0.49, x + 0.49, y + 0.98, z + 0.49}; }

}  // namespace

BlockPhysics::BlockPhysics(const World& world, std::shared_ptr<const BlockBehaviours> behaviours, ItemEntityList& items,
                           ItemIds itemIds, Hooks hooks, uint32_t seed)
    : world_(world),
      registry_(blockRegistry()),
      registryHold_(sharedBlockRegistry()),
      behaviours_(std::move(behaviours)),
      items_(items),
      itemIds_(std::move(itemIds)),
      hooks_(std::move(hooks)),
      random_(seed) {
    // A registry without these blocks is allowed: the index then keeps its initial value, and the
    // fire rules test for a negative index before using it.
    if (auto f = registry_.findBlock("fire")) fireBlock_ = *f;
    if (auto f = registry_.findBlock("soul_fire")) soulFireBlock_ = *f;
}

// ---- tables and hooks ----

uint8_t BlockPhysics::flagsOf(Block state) const {
    // The tables are indexed by block, not by state, so all states of a block share one entry.
    // With no tables, or an index past the end, the answer is 0 and no flag-driven rule applies to
    // the block.
    const size_t b = registry_.stateInfo(state).block;
    return behaviours_ && b < behaviours_->flags.size() ? behaviours_->flags[b] : 0;
}
int BlockPhysics::igniteOddsOf(Block state) const {
    const size_t b = registry_.stateInfo(state).block;
    return behaviours_ && b < behaviours_->igniteOdds.size() ? behaviours_->igniteOdds[b] : 0;
}
int BlockPhysics::burnOddsOf(Block state) const {
    const size_t b = registry_.stateInfo(state).block;
    return behaviours_ && b < behaviours_->burnOdds.size() ? behaviours_->burnOdds[b] : 0;
}
// -1 means the block has no concrete form. Callers check both ends of the range before they index
// the registry with the result.
int BlockPhysics::concreteOf(Block state) const {
    const size_t b = registry_.stateInfo(state).block;
    return behaviours_ && b < behaviours_->concreteBlock.size() ? behaviours_->concreteBlock[b] : -1;
}
const std::string& BlockPhysics::nameOf(Block state) const { return registry_.blockOf(state).name; }

// Lets the water and fire tests run either on the world or on a view the caller passes in. The
// returned function holds this, so it must not outlive the object.
BlockLookup BlockPhysics::worldLookup() const {
    return [this](int x, int y, int z) { return world_.getBlock(x, y, z); };
}

void BlockPhysics::set(int x, int y, int z, Block state) {
    // The writer is the one hook the rules cannot do without, hence the exception; a missing
    // sound, player or light hook just switches off or simplifies its part.
    if (!hooks_.setBlock) throw std::logic_error("The block rules have no block writer installed.");
    hooks_.setBlock(x, y, z, state);
}

// Callers that draw a random pitch test the hook themselves first, so no random number is used up
// when nothing can be heard.
void BlockPhysics::sound(const std::string& name, float volume, float pitch, double x, double y, double z) {
    if (hooks_.playSound) hooks_.playSound(name, volume, pitch, x, y, z);
}

void BlockPhysics::dropBlockItem(Block state, double x, double y, double z, double my) {
    const uint16_t item = itemIds_.forBlock(registry_.stateInfo(state).block);
    // Item 0 stands for no item. Returning before the angle is drawn leaves the random sequence
    // untouched for such blocks.
    if (item == 0) return;
    const float angle = random_.nextFloat() * kTwoPi;
    items_.spawn(ItemStack(item, 1), x, y, z, 0.0, my, 0.0, 10, angle);
}

// Takes the wished movement in dx, dy and dz and leaves the allowed one there. Callers find out
// which axis hit something by comparing the two.
void BlockPhysics::move(const Aabb& box, double& dx, double& dy, double& dz) const {
    if (hooks_.collide) {
        hooks_.collide(box, dx, dy, dz);
        return;
    }
    const Vec3d allowed = collideMovement(world_, box, dx, dy, dz);
    dx = allowed.x;
    dy = allowed.y;
    dz = allowed.z;
}

bool BlockPhysics::boxBlocked(const Aabb& box) const {
    return hooks_.aabbCollides ? hooks_.aabbCollides(box) : boxCollides(world_, box);
}

// ---- schedule and tick ----

void BlockPhysics::scheduleUpdate(int x, int y, int z, int delay) {
    // pending_ holds the positions in scheduled_, so a position has at most one update waiting. A
    // second request is dropped, even if it asks for an earlier tick.
    const BlockPos p{x, y, z};
    if (!pending_.insert(p).second) return;
    // The delay is raised to at least 1 so that an update scheduled from inside the loop in tick()
    // cannot be due in that same tick, which could keep the loop from ending. At counter 100 a
    // delay of 0 gives tick 101.
    scheduled_.emplace(tickCounter_ + static_cast<uint64_t>(std::max(delay, 1)), p);
}

// Both must be emptied together: a position left in pending_ alone would refuse every later
// request.
void BlockPhysics::dropScheduledUpdates() {
    scheduled_.clear();
    pending_.clear();
}

void BlockPhysics::tick() {
    ++tickCounter_;
    while (!scheduled_.empty() && scheduled_.begin()->first <= tickCounter_) {
        // The position is copied and taken out of both containers before the update runs, because
        // fireTick schedules the same position again and would be refused while it is still
        // pending.
        const BlockPos p = scheduled_.begin()->second;
        scheduled_.erase(scheduled_.begin());
        pending_.erase(p);
        runScheduledUpdate(p);
    }
    // Random ticks are centred on the player, so without player information there are none.
    if (hooks_.playerInfo) randomTicks();

    // Blocks added while the loop runs wait for the next tick, since the count is taken
    // beforehand. The second bound covers a list that gets shorter meanwhile, as when a hook calls
    // removeFallingBlocks.
    const size_t fallingCount = falling_.size();
    for (size_t i = 0; i < fallingCount && i < falling_.size(); ++i) tickFallingBlock(falling_[i]);
    std::erase_if(falling_, [](const FallingBlock& e) { return e.number < 0; });

    // The size is read again on each pass, so TNT primed by an explosion in this loop already gets
    // its first tick now. Indexing is needed because adding to tnt_ can move its elements and
    // would invalidate iterators.
    for (size_t i = 0; i < tnt_.size(); ++i) {
        if (tnt_[i].number < 0) continue;
        tickPrimedTnt(tnt_[i]);
    }
    std::erase_if(tnt_, [](const PrimedTnt& e) { return e.number < 0; });
}

void BlockPhysics::runScheduledUpdate(const BlockPos& p) {
    // An update due in an unloaded chunk is lost, not postponed. The block is read now and not
    // when the update was asked for, so a position that has changed since follows the rules of its
    // present block, or none.
    if (!world_.hasChunkAt(p.x, p.z)) return;
    const uint8_t f = flagsOf(world_.getBlock(p.x, p.y, p.z));
    if (f & BehaviourFlag::Fallable) startFalling(p.x, p.y, p.z);
    else if (f & BehaviourFlag::Fire) fireTick(p.x, p.y, p.z);
}

void BlockPhysics::blockPlaced(int x, int y, int z) {
    const Block s = world_.getBlock(x, y, z);
    const uint8_t f = flagsOf(s);
    if (f & BehaviourFlag::Fallable) {
        // The fall starts two ticks after placing, when runScheduledUpdate checks whether there is
        // room below.
        scheduleUpdate(x, y, z, 2);
        const int target = concreteOf(s);
        if ((f & BehaviourFlag::ConcretePowder) && touchesWater(x, y, z, worldLookup()) && target >= 0 &&
            static_cast<size_t>(target) < registry_.blocks.size())
            set(x, y, z, registry_.blocks[static_cast<size_t>(target)].defaultState);
    } else if (f & BehaviourFlag::Fire) {
        // With nextInt(10) giving 0 to 9, the first fire tick comes after 30 to 39 ticks, the same
        // spacing fireTick uses later.
        scheduleUpdate(x, y, z, 30 + random_.nextInt(10));
    }
}

// Returns the state to place instead of writing it, and reads the surroundings through the
// caller's lookup. It still schedules the block's first fall check itself. A result of 0 means
// that the fire cannot stand there.
Block BlockPhysics::adjustPlacement(Block state, int x, int y, int z, const BlockLookup& lookup) {
    const uint8_t f = flagsOf(state);
    if (f & BehaviourFlag::Fallable) {
        scheduleUpdate(x, y, z, 2);
        const int target = concreteOf(state);
        if ((f & BehaviourFlag::ConcretePowder) && touchesWater(x, y, z, lookup) && target >= 0 &&
            static_cast<size_t>(target) < registry_.blocks.size())
            return registry_.blocks[static_cast<size_t>(target)].defaultState;
        return state;
    }
    if (f & BehaviourFlag::BaseFire) {
        if (!fireCanSurvive(state, x, y, z, lookup)) return 0;
        // Fire is rebuilt so that its side faces fit the place, while its age is kept. Base fire
        // without the Fire flag comes back unchanged.
        if (f & BehaviourFlag::Fire)
            return fireStateWithAge(x, y, z, parseInt(registry_.propertyValue(state, "age"), 0), lookup);
    }
    return state;
}

bool BlockPhysics::touchesWater(int x, int y, int z, const BlockLookup& lookup) const {
    // Above and the four sides count; the block below does not.
    constexpr int n[5][3] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& d : n)
        if (isWater(lookup(x + d[0], y + d[1], z + d[2]))) return true;
    return false;
}

bool BlockPhysics::isWater(Block state) const { return registry_.stateInfo(state).flags & Water; }

// Picks random blocks in the 9 by 9 chunks around the player. With a speed of 3, each 16 by 16 by
// 16 section gets 3 picks, so one given block is chosen with a chance of about 3 in 4096 per tick.
void BlockPhysics::randomTicks() {
    const PlayerInfo player = hooks_.playerInfo();
    // Saturated: a player beyond every loaded chunk finds none.
    const int cx = floorToInt((player.box.minX + player.box.maxX) / 2) >> 4;
    const int cz = floorToInt((player.box.minZ + player.box.maxZ) / 2) >> 4;
    // Zero or a negative speed gives no picks at all; the upper bound limits the work a large
    // setting can cause.
    const int32_t perSection = std::clamp(randomTickSpeed, 0, kMaxRandomTickSpeed);
    for (int chunkZ = cz - 4; chunkZ <= cz + 4; ++chunkZ) {
        for (int chunkX = cx - 4; chunkX <= cx + 4; ++chunkX) {
            const Chunk* chunk = world_.findChunk({chunkX, chunkZ});
            if (!chunk) continue;
            for (int si = 0; si < kSectionsPerChunk; ++si) {
                // Copied: a write during a tick replaces the chunk's section pointer.
                const SectionPtr section = chunk->sections[static_cast<size_t>(si)];
                if (!section) continue;
                // A section made of a single state is skipped unless that state is lava, which
                // saves the picks for sections full of air or stone.
                if (section->mode == SectionData::Single && !(registry_.stateInfo(section->value).flags & Lava)) continue;
                // Sections are counted from the bottom of the world at -64, so section 4 starts at
                // y 0.
                const int bottom = -64 + si * 16;
                for (int k = 0; k < perSection; ++k) {
                    // Each draw has its own statement, which fixes the order x, y, z. The lowest
                    // four bits give 0 to 15, the range within a section.
                    const int lx = static_cast<int>(random_.next() & 15);
                    const int ly = static_cast<int>(random_.next() & 15);
                    const int lz = static_cast<int>(random_.next() & 15);
                    const Block s = section->get(lx, ly, lz);
                    const int x = chunkX * 16 + lx, y = bottom + ly, z = chunkZ * 16 + lz;
                    const uint16_t flags = registry_.stateInfo(s).flags;
                    // Lava is tested first, so a state with both flags gets only the lava rule.
                    if (flags & Lava) lavaTick(x, y, z);
                    else if (flags & RandomTicks) randomTick(x, y, z, s);
                }
            }
        }
    }
}

// Marks the matches and then erases, so blocks that had already ended go too but are not counted.
// Erasing moves the remaining elements: no reference into falling_ may be used after the call.
size_t BlockPhysics::removeFallingBlocks(const std::function<bool(const FallingBlock&)>& predicate) {
    size_t n = 0;
    for (FallingBlock& e : falling_)
        if (e.number >= 0 && predicate(e)) e.number = -1, ++n;
    std::erase_if(falling_, [](const FallingBlock& e) { return e.number < 0; });
    return n;
}

size_t BlockPhysics::removePrimedTnt(const std::function<bool(const PrimedTnt&)>& predicate) {
    size_t n = 0;
    for (PrimedTnt& e : tnt_)
        if (e.number >= 0 && predicate(e)) e.number = -1, ++n;
    std::erase_if(tnt_, [](const PrimedTnt& e) { return e.number < 0; });
    return n;
}

// ---- falling blocks ----

bool BlockPhysics::canFallThrough(Block state) const {
    // Fire is asked for by its behaviour flag as well, so falling blocks go through it even if its
    // state lacks the Replaceable flag.
    const uint16_t f = registry_.stateInfo(state).flags;
    return (f & (Air | Liquid | Replaceable)) || (flagsOf(state) & BehaviourFlag::BaseFire);
}

int32_t BlockPhysics::spawnFallingBlock(Block state, double x, double y, double z) {
    // The previous position starts equal to the current one, so the block shows no movement before
    // its first tick. Numbers come from the counter that TNT also uses, so no falling block shares
    // a number with a TNT.
    FallingBlock e;
    e.state = state;
    e.x = e.prevX = x;
    e.y = e.prevY = y;
    e.z = e.prevZ = z;
    e.number = nextEntityNumber_++;
    falling_.push_back(e);
    return e.number;
}

void BlockPhysics::startFalling(int x, int y, int z) {
    const Block s = world_.getBlock(x, y, z);
    if (!(flagsOf(s) & BehaviourFlag::Fallable) || y < -64) return;
    // Checked again here because the ground may have been filled in since the update was
    // scheduled. The state was read above, before the write below clears the cell, as the entity
    // has to carry it.
    if (!canFallThrough(world_.getBlock(x, y - 1, z))) return;
    set(x, y, z, 0);
    spawnFallingBlock(s, x + 0.5, y, z + 0.5);
}

void BlockPhysics::tickFallingBlock(FallingBlock& e) {
    if (e.number < 0) return;
    if (e.state == 0) {
        e.number = -1;
        return;
    }
    // Over an unloaded chunk the block stands still: neither its age nor its speed changes until
    // the chunk is back.
    if (!world_.hasChunkAt(static_cast<int>(std::floor(e.x)), static_cast<int>(std::floor(e.z)))) return;
    e.prevX = e.x, e.prevY = e.y, e.prevZ = e.z;
    ++e.age;
    // Gravity adds 0.04 per tick and the drag at the end keeps 98 percent. The first tick moves
    // 0.04 down, the speed becomes 0.0392, and the second tick moves 0.0792.
    e.motionY -= 0.04;
    double dx = e.motionX, dy = e.motionY, dz = e.motionZ;
    move(entityBox(e.x, e.y, e.z), dx, dy, dz);
    e.x += dx, e.y += dy, e.z += dz;
    // Where the allowed movement differs from the wished one the block hit something, and its
    // speed on that axis ends.
    if (std::fabs(e.motionX - dx) > 1e-5) e.motionX = 0;
    if (std::fabs(e.motionZ - dz) > 1e-5) e.motionZ = 0;
    if (std::fabs(e.motionY - dy) > 1e-5) {
        // Being stopped on the way down means ground, on the way up a ceiling. This must be read
        // before motionY is cleared on the next line. The shortened step that reaches the ground
        // is not added to fallDistance.
        e.onGround = e.motionY < 0;
        e.motionY = 0;
        if (!e.onGround && dy < 0) e.fallDistance += -dy;
    } else {
        e.onGround = false;
        if (dy < 0) e.fallDistance += -dy;
    }
    // The small addition to y keeps a block resting at 63.9999999 through rounding in cell 64 and
    // not 63.
    const int bx = static_cast<int>(std::floor(e.x)), by = static_cast<int>(std::floor(e.y + 1e-6)),
              bz = static_cast<int>(std::floor(e.z));
    // Concrete powder stops as soon as its cell holds water, without reaching the ground, so that
    // it can harden there.
    if (e.onGround || ((flagsOf(e.state) & BehaviourFlag::ConcretePowder) && isWater(world_.getBlock(bx, by, bz)))) {
        landFallingBlock(e);
        return;
    }
    // Ends a block that finds no place to land: after 100 ticks when it is below -63 or above 320,
    // and after 600 ticks anywhere. It becomes an item instead of vanishing.
    if ((e.age > 100 && (by < -63 || by > 320)) || e.age > 600) {
        dropBlockItem(e.state, e.x, e.y, e.z, 0.0);
        e.number = -1;
        return;
    }
    e.motionX *= 0.98, e.motionY *= 0.98, e.motionZ *= 0.98;
}

// Handles an anvil's damage and wear first, then puts the block into the cell it stopped in or
// drops it as an item. The entity is over in every case, so the caller must return right after.
void BlockPhysics::landFallingBlock(FallingBlock& e) {
    const int bx = static_cast<int>(std::floor(e.x)), by = static_cast<int>(std::floor(e.y + 1e-6)),
              bz = static_cast<int>(std::floor(e.z));
    const uint8_t f = flagsOf(e.state);
    const bool anvil = f & BehaviourFlag::Anvil;
    const bool powder = f & BehaviourFlag::ConcretePowder;
    const Block here = world_.getBlock(bx, by, bz);
    const bool inWater = isWater(here);
    if (anvil) {
        // The first block of the fall is free. After 3.2 blocks n is ceil(2.2) = 3: damage is 6
        // and the chance of wear 0.05 + 3 * 0.05 = 0.20. Damage stops rising at 40, reached at n =
        // 20.
        const int n = static_cast<int>(std::ceil(e.fallDistance - 1.0));
        if (n >= 1) {
            const float damage = static_cast<float>(std::min(2 * n, 40));
            if (hooks_.playerInfo) {
                const PlayerInfo p = hooks_.playerInfo();
                const Aabb b = entityBox(e.x, e.y, e.z);
                // The boxes must really overlap; strict comparisons keep a player who only touches
                // the anvil's side unhurt.
                if (p.vulnerable && p.box.maxX > b.minX && b.maxX > p.box.minX && p.box.maxY > b.minY &&
                    b.maxY > p.box.minY && p.box.maxZ > b.minZ && b.maxZ > p.box.minZ && hooks_.hurtPlayer)
                    hooks_.hurtPlayer(damage);
            }
            if (random_.nextFloat() < 0.05f + 0.05f * static_cast<float>(n)) {
                const std::string& name = nameOf(e.state);
                // One landing wears the anvil by one stage at most. The damaged stage has no
                // successor, and the null pointer then means that the anvil breaks.
                const char* next = name == "anvil" ? "chipped_anvil" : name == "chipped_anvil" ? "damaged_anvil" : nullptr;
                if (!next) {
                    e.broken = true;
                } else if (auto d = registry_.defaultState(next)) {
                    // The next stage starts from its default state, so the direction the anvil
                    // faces has to be carried over.
                    const std::string_view facing = registry_.propertyValue(e.state, "facing");
                    e.state = facing.empty() ? *d : registry_.withProperty(*d, "facing", facing);
                }
            }
        }
    }
    e.motionX *= 0.7, e.motionY *= -0.5, e.motionZ *= 0.7;
    // Powder that stopped in water counts as supported even with open space below; otherwise it
    // would drop as an item instead of hardening.
    const bool canFallFurther = canFallThrough(world_.getBlock(bx, by - 1, bz)) && !(powder && inWater);
    e.number = -1;
    // A broken anvil leaves only a sound: no block is placed and no item dropped.
    if (e.broken) {
        if (hooks_.playSound) sound("block.anvil.destroy", 1.0f, 0.9f + 0.1f * random_.nextFloat(), e.x, e.y, e.z);
        return;
    }
    const uint16_t hereFlags = registry_.stateInfo(here).flags;
    // The cell must be free and the block below must hold. A block resting on a half-height block
    // at 64.5 is in cell 64, the half block's own; unless that is replaceable, the falling block
    // becomes an item.
    if ((hereFlags & (Air | Replaceable)) && !canFallFurther) {
        Block place = e.state;
        const int target = concreteOf(e.state);
        if (powder && inWater && target >= 0 && static_cast<size_t>(target) < registry_.blocks.size())
            place = registry_.blocks[static_cast<size_t>(target)].defaultState;
        // From here on only local values are read. A writer hook that adds to or removes from
        // falling_ could move the elements, and e would no longer be valid.
        const bool isAnvil = anvil;
        set(bx, by, bz, place);
        if (isAnvil && hooks_.playSound)
            sound("block.anvil.land", 0.3f, 0.9f + 0.1f * random_.nextFloat(), bx + 0.5, by + 0.5, bz + 0.5);
        return;
    }
    dropBlockItem(e.state, e.x, e.y, e.z, 0.1);
}

// ---- primed TNT and explosions ----

void BlockPhysics::spawnPrimedTnt(double x, double y, double z, int fuse) {
    // With explosions turned off no entity appears and no sound is played. Callers clear the block
    // themselves, before or after this call.
    if (!tntExplodes) return;
    // A random direction for a small hop: 0.02 sideways whatever the angle, and 0.2 upwards.
    const double a = static_cast<double>(random_.nextFloat()) * 3.141592653589793 * 2.0;
    PrimedTnt t;
    t.x = t.prevX = x;
    t.y = t.prevY = y;
    t.z = t.prevZ = z;
    t.motionX = -0.02 * std::sin(a);
    t.motionY = 0.2;
    t.motionZ = -0.02 * std::cos(a);
    t.fuse = fuse;
    t.number = nextEntityNumber_++;
    tnt_.push_back(t);
    sound("entity.tnt.primed", 1.0f, 1.0f, x, y, z);
}

void BlockPhysics::primeTnt(int x, int y, int z, int fuse) { spawnPrimedTnt(x + 0.5, y, z + 0.5, fuse); }

void BlockPhysics::tickPrimedTnt(PrimedTnt& ref) {
    PrimedTnt& e = ref;
    e.prevX = e.x, e.prevY = e.y, e.prevZ = e.z;
    // Same gravity and collision test as for falling blocks, but drag is applied per axis here,
    // and only where nothing was hit.
    e.motionY -= 0.04;
    double dx = e.motionX, dy = e.motionY, dz = e.motionZ;
    move(entityBox(e.x, e.y, e.z), dx, dy, dz);
    e.x += dx, e.y += dy, e.z += dz;
    if (std::fabs(e.motionX - dx) > 1e-5) e.motionX = 0;
    else e.motionX *= 0.98;
    if (std::fabs(e.motionZ - dz) > 1e-5) e.motionZ = 0;
    else e.motionZ *= 0.98;
    if (std::fabs(e.motionY - dy) > 1e-5) {
        e.onGround = e.motionY < 0;
        e.motionY = 0;
        // Ground friction comes on top of the drag, so sliding TNT keeps 0.98 * 0.7, about 69
        // percent of its speed per tick.
        if (e.onGround) e.motionX *= 0.7, e.motionZ *= 0.7;
    } else {
        e.motionY *= 0.98;
        e.onGround = false;
    }
    // The fuse is lowered before the test, so a fuse of 80 explodes on the 80th tick and one of 1
    // on the first. The entity is marked as ended before explode runs, which makes the push loop
    // there skip it. The blast centre lies a sixteenth of the 0.98 height above the bottom.
    if (--e.fuse <= 0) {
        e.number = -1;
        const double x = e.x, y = e.y + 0.06125, z = e.z;  // e may move when the explosion primes more
        explode(x, y, z, 4.0f);
    }
}

// Returns the share of sample points in the box with a free line to the centre. A box 0.6 wide and
// 1.8 high has steps of 1/2.2 sideways and 1/4.6 upwards, which makes 3 * 5 * 3 = 45 points; if 9
// are free the result is 0.2.
float BlockPhysics::seenFraction(const Aabb& box, double cx, double cy, double cz) const {
    const double sx = 1.0 / ((box.maxX - box.minX) * 2.0 + 1.0);
    const double sy = 1.0 / ((box.maxY - box.minY) * 2.0 + 1.0);
    const double sz = 1.0 / ((box.maxZ - box.minZ) * 2.0 + 1.0);
    // A box turned inside out can give a negative step, with which the loops below would never get
    // past 1.
    if (sx < 0 || sy < 0 || sz < 0) return 0.0f;
    // The steps seldom divide the box evenly, so half the remainder is added to move the samples
    // towards the middle. For a width of 0.6 that is (1 - 2 / 2.2) / 2, about 0.045.
    const double ox = (1.0 - std::floor(1.0 / sx) * sx) / 2.0;
    const double oz = (1.0 - std::floor(1.0 / sz) * sz) / 2.0;
    int seen = 0, all = 0;
    for (double a = 0.0; a <= 1.0; a += sx) {
        for (double b = 0.0; b <= 1.0; b += sy) {
            for (double c = 0.0; c <= 1.0; c += sz) {
                const double px = box.minX + a * (box.maxX - box.minX) + ox;
                const double py = box.minY + b * (box.maxY - box.minY);
                const double pz = box.minZ + c * (box.maxZ - box.minZ) + oz;
                const double vx = cx - px, vy = cy - py, vz = cz - pz;
                // Splits the line into steps of at most a quarter block: a distance of 2 gives n =
                // 8 and seven tests. The two end points are not tested, so a sample within 0.25 of
                // the centre counts as seen.
                const int n = static_cast<int>(std::ceil(4.0 * std::sqrt(vx * vx + vy * vy + vz * vz)));
                bool blocked = false;
                for (int i = 1; i < n && !blocked; ++i) {
                    const double t = static_cast<double>(i) / n;
                    const double qx = px + vx * t, qy = py + vy * t, qz = pz + vz * t;
                    blocked = boxBlocked({qx - 0.02, qy - 0.02, qz - 0.02, qx + 0.02, qy + 0.02, qz + 0.02});
                }
                if (!blocked) ++seen;
                ++all;
            }
        }
    }
    return all ? static_cast<float>(seen) / static_cast<float>(all) : 0.0f;
}

void BlockPhysics::explode(double cx, double cy, double cz, float power) {
    // A negative, NaN or infinite power is no explosion, and neither is one at no real place:
    // nothing is drawn, broken, hurt, pushed or heard. (Power 0 is a blast that only sounds.)
    if (!(power >= 0.0f) || !std::isfinite(power) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz))
        return;
    // Many rays cross the same block; the set keeps each position once. Blocks are only collected
    // here and removed at the end, so the exposure test still sees the walls that stood before the
    // blast.
    std::set<BlockPos> destroyed;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            for (int k = 0; k < 16; ++k) {
                // Only the outer cells of the 16 by 16 by 16 grid send a ray: 4096 - 2744 = 1352
                // of them. One coordinate is then -1 or 1, so the length below is not zero.
                if (i != 0 && i != 15 && j != 0 && j != 15 && k != 0 && k != 15) continue;
                double dx = i / 15.0 * 2.0 - 1.0, dy = j / 15.0 * 2.0 - 1.0, dz = k / 15.0 * 2.0 - 1.0;
                const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
                dx /= len, dy /= len, dz /= len;
                // Each ray gets 0.7 to 1.3 times the power, which makes the crater uneven. Power 4
                // gives 2.8 to 5.2.
                float h = (0.7f + 0.6f * random_.nextFloat()) * power;
                double px = cx, py = cy, pz = cz;
                while (h > 0.0f) {
                    const int bx = static_cast<int>(std::floor(px)), by = static_cast<int>(std::floor(py)),
                              bz = static_cast<int>(std::floor(pz));
                    // A ray that leaves the world's height ends there, even if its direction would
                    // bring it no further blocks to test.
                    if (!validWorldY(by)) break;
                    const Block s = world_.getBlock(bx, by, bz);
                    if (!(registry_.stateInfo(s).flags & Air)) {
                        // Paid at every 0.3 step inside a block, so thick or tough material uses
                        // up the ray. A block that takes the last of the strength stays standing,
                        // because the break comes before the insert.
                        h -= (registry_.stateInfo(s).explosionResistance + 0.3f) * 0.3f;
                        if (h <= 0.0f) break;
                        destroyed.insert({bx, by, bz});
                    }
                    // Every step costs this much, even through air. A ray of 2.8 in open air
                    // samples 13 points, the last one 3.6 blocks from the centre.
                    h -= 0.22500001f;
                    px += dx * 0.3, py += dy * 0.3, pz += dz * 0.3;
                }
            }
        }
    }
    // The reach for the player, items and TNT, and also a factor in the damage: 8 blocks for power
    // 4.
    const float f = 2.0f * power;

    if (hooks_.playerInfo) {
        const PlayerInfo p = hooks_.playerInfo();
        if (p.vulnerable) {
            const float exposure = seenFraction(p.box, cx, cy, cz);
            const double bx = (p.box.minX + p.box.maxX) / 2, bz = (p.box.minZ + p.box.maxZ) / 2;
            const double ddx = bx - cx, ddz = bz - cz, ddy = p.box.minY - cy;
            // The distance is measured to the feet, but the push below points from the centre to
            // the eyes, so a blast at ground level also lifts the player.
            const double d = std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz) / f;
            const double ey = p.eyeY - cy;
            const double e = std::sqrt(ddx * ddx + ey * ey + ddz * ddz);
            if (d <= 1.0 && e != 0.0) {
                // For power 4 with the feet 4 blocks away and full view, d is 0.5 and impact 0.5.
                // Damage is (0.25 + 0.5) * 0.5 * 7 * 8 + 1 = 22 and the push has length 0.5.
                // Behind complete cover impact is 0 and nothing happens.
                const float impact = static_cast<float>((1.0 - d) * exposure);
                if (impact > 0.0f) {
                    const double im = impact;
                    if (hooks_.hurtPlayer)
                        hooks_.hurtPlayer(static_cast<float>(static_cast<int>((im * im + im) * 0.5 * 7.0 * f + 1.0)));
                    if (hooks_.pushPlayer) hooks_.pushPlayer(ddx / e * im, ey / e * im, ddz / e * im);
                }
            }
        }
    }

    // Runs before the blocks are broken, so the items this blast drops are neither destroyed nor
    // pushed by it. Cover does not protect items.
    for (size_t i = 0; i < items_.itemCount(); ++i) {
        double x, y, z;
        items_.itemPosition(i, x, y, z);
        const double dx = x - cx, dy = y - cy, dz = z - cz;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz) / f;
        if (d > 1.0) continue;
        const double py = y + 0.125 - cy;
        const double len = std::sqrt(dx * dx + py * py + dz * dz);
        if (len == 0.0) continue;
        const float t = static_cast<float>(1.0 - d);
        const double tt = t;
        // The player's damage formula decides the item's fate. With power 4, an item 6.9 blocks
        // away gets 5 and is destroyed, one at 7 blocks gets 4 and is only pushed.
        if (static_cast<int>((tt * tt + tt) * 0.5 * 7.0 * f + 1.0) > 4) items_.destroyItem(i);
        else items_.addMotion(i, dx / len * tt, py / len * tt, dz / len * tt);
    }

    // TNT is pushed but not set off by being near. TNT blocks caught in this blast are primed
    // further down and so get no push from it.
    for (PrimedTnt& t : tnt_) {
        if (t.number < 0) continue;
        const double dx = t.x - cx, dy = t.y - cy, dz = t.z - cz;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double d = len / f;
        if (d > 1.0 || len == 0.0) continue;
        const double s = static_cast<float>(1.0 - d);
        t.motionX += dx / len * s, t.motionY += dy / len * s, t.motionZ += dz / len * s;
    }

    std::vector<BlockPos> blocks(destroyed.begin(), destroyed.end());
    // The set hands the positions over sorted; shuffling makes the order of breaking random, yet
    // the same for the same generator state.
    random_.shuffle(blocks);
    // All writes of the blast lie between beginEdits and endEdits. Leaving the loop with a return
    // would skip the closing call.
    if (hooks_.beginEdits) hooks_.beginEdits();
    for (const BlockPos& p : blocks) {
        const Block s = world_.getBlock(p.x, p.y, p.z);
        // Read again, since a write earlier in this loop may have led to this block being removed
        // already.
        if (registry_.stateInfo(s).flags & Air) continue;
        if (flagsOf(s) & BehaviourFlag::Tnt) {
            // TNT caught in a blast gets a short random fuse of 10 to 29 ticks and drops no item.
            const int fuse = 10 + random_.nextInt(20);
            spawnPrimedTnt(p.x + 0.5, p.y, p.z + 0.5, fuse);
        } else if (hooks_.blockDrops) {
            for (const ItemStack& stack : hooks_.blockDrops(s)) {
                // Each random value gets a name first because C++ does not fix the order in which
                // call arguments are evaluated; drawing them inside the call could change the
                // sequence between compilers.
                const float angle = random_.nextFloat() * kTwoPi;
                const double mz = random_.nextFloat(), mx = random_.nextFloat();
                const double oz = random_.nextFloat(), oy = random_.nextFloat(), ox = random_.nextFloat();
                // The item appears up to 0.25 from the block's middle sideways, and vertically
                // between 0.375 below and 0.125 above it.
                items_.spawn(stack, p.x + 0.5 + ox * 0.5 - 0.25, p.y + 0.5 + oy * 0.5 - 0.25 - 0.125,
                             p.z + 0.5 + oz * 0.5 - 0.25, mx * 0.2 - 0.1, 0.2, mz * 0.2 - 0.1, 10, angle);
            }
        }
        set(p.x, p.y, p.z, 0);
    }
    if (hooks_.endEdits) hooks_.endEdits();
    if (hooks_.playSound) {
        // The difference of two draws favours the middle; the pitch lies between 0.56 and 0.84 and
        // is mostly near 0.7.
        const float r1 = random_.nextFloat(), r2 = random_.nextFloat();
        sound("entity.generic.explode", 4.0f, (1.0f + (r1 - r2) * 0.2f) * 0.7f, cx, cy, cz);
    }
}

// ---- fire and lava ----

bool BlockPhysics::isFlammable(Block state) const {
    // Waterlogged blocks do not catch fire, whatever their ignite odds.
    return registry_.propertyValue(state, "waterlogged") != "true" && igniteOddsOf(state) > 0;
}

Block BlockPhysics::fireStateWithAge(int x, int y, int z, int age, const BlockLookup& lookup) const {
    if (fireBlock_ < 0) return 0;
    Block s = registry_.withProperty(registry_.blocks[static_cast<size_t>(fireBlock_)].defaultState, "age",
                                     decimal(std::clamp(age, 0, 15)));
    // Fire standing on a flammable or full block keeps the default faces. Only fire without such a
    // base shows the sides it clings to, which are set to true or false one by one.
    const Block below = lookup(x, y - 1, z);
    if (isFlammable(below) || (registry_.stateInfo(below).flags & (SolidRender | FullCollision))) return s;
    for (int i = 0; i < 5; ++i)
        s = registry_.withProperty(s, kFaceNames[i],
                                   isFlammable(lookup(x + kFaces[i][0], y + kFaces[i][1], z + kFaces[i][2])) ? "true" : "false");
    return s;
}

Block BlockPhysics::fireStateAt(int x, int y, int z) const {
    // Soul sand and soul soil win over ordinary fire, provided the registry has soul fire.
    if (soulFireBlock_ >= 0) {
        const std::string& below = nameOf(world_.getBlock(x, y - 1, z));
        if (below == "soul_sand" || below == "soul_soil") return registry_.blocks[static_cast<size_t>(soulFireBlock_)].defaultState;
    }
    return fireStateWithAge(x, y, z, 0, worldLookup());
}

bool BlockPhysics::fireCanSurvive(Block state, int x, int y, int z, const BlockLookup& lookup) const {
    const Block below = lookup(x, y - 1, z);
    // Soul fire depends only on the block below. Other fire needs a full block below or something
    // flammable on one of its six sides.
    if (soulFireBlock_ >= 0 && registry_.stateInfo(state).block == soulFireBlock_) {
        const std::string& name = nameOf(below);
        return name == "soul_sand" || name == "soul_soil";
    }
    if (registry_.stateInfo(below).flags & (SolidRender | FullCollision)) return true;
    return hasFlammableNeighbour(x, y, z, lookup);
}

bool BlockPhysics::hasFlammableNeighbour(int x, int y, int z, const BlockLookup& lookup) const {
    for (const auto& d : kSix)
        if (isFlammable(lookup(x + d[0], y + d[1], z + d[2]))) return true;
    return false;
}

bool BlockPhysics::canPlaceFireAt(int x, int y, int z) const {
    if (!validWorldY(y) || !(registry_.stateInfo(world_.getBlock(x, y, z)).flags & Air)) return false;
    // Tests the kind of fire that would really appear here, since soul fire follows other rules
    // than ordinary fire.
    return fireCanSurvive(fireStateAt(x, y, z), x, y, z, worldLookup());
}

int BlockPhysics::maxNeighbourIgniteOdds(int x, int y, int z) const {
    // A cell that is not air gives 0, which fireTick takes as no spread; blocks themselves catch
    // fire through checkBurnOut.
    if (!(registry_.stateInfo(world_.getBlock(x, y, z)).flags & Air)) return 0;
    int best = 0;
    for (const auto& d : kSix) {
        const Block n = world_.getBlock(x + d[0], y + d[1], z + d[2]);
        if (registry_.propertyValue(n, "waterlogged") == "true") continue;
        best = std::max(best, igniteOddsOf(n));
    }
    return best;
}

void BlockPhysics::fireTick(int x, int y, int z) {
    const Block s = world_.getBlock(x, y, z);
    // Scheduled before anything else so that each early return below leaves the fire ticking. If
    // the fire goes out, the update later finds another block there and follows that one's rules.
    scheduleUpdate(x, y, z, 30 + random_.nextInt(10));
    // Radius 0 freezes fire: it neither ages, spreads nor goes out here. A positive radius does
    // the same beyond that horizontal distance from the player, and a negative one sets no limit.
    if (fireSpreadRadius == 0) return;
    if (fireSpreadRadius > 0 && hooks_.playerInfo) {
        const PlayerInfo p = hooks_.playerInfo();
        const double px = (p.box.minX + p.box.maxX) / 2, pz = (p.box.minZ + p.box.maxZ) / 2;
        const double ddx = x + 0.5 - px, ddz = z + 0.5 - pz;
        const double r = fireSpreadRadius;
        if (ddx * ddx + ddz * ddz > r * r) return;
    }
    const BlockLookup lookup = worldLookup();
    if (!fireCanSurvive(s, x, y, z, lookup)) {
        set(x, y, z, 0);
        return;
    }
    const Block below = world_.getBlock(x, y - 1, z);
    const std::string& belowName = nameOf(below);
    const bool infinite = belowName == "netherrack" || belowName == "magma_block";
    const int age = parseInt(registry_.propertyValue(s, "age"), 0);
    // Whole-number division turns the draws 0, 1, 2 into 0, 0, 1, so the fire ages in about one
    // tick out of three. The tests below go on using the old age.
    const int newAge = std::min(age + random_.nextInt(3) / 2, 15);
    if (newAge != age) set(x, y, z, registry_.withProperty(s, "age", decimal(newAge)));
    if (!infinite) {
        // With nothing to burn, fire on full ground lasts until its age is above 3. It does not
        // spread in the meantime.
        if (!hasFlammableNeighbour(x, y, z, lookup)) {
            if (!(registry_.stateInfo(below).flags & (SolidRender | FullCollision)) || age > 3) set(x, y, z, 0);
            return;
        }
        // Fire of full age goes out with a chance of 1 in 4, unless the block below can feed it.
        if (age == 15 && random_.nextInt(4) == 0 && !isFlammable(below)) {
            set(x, y, z, 0);
            return;
        }
    }
    // The smaller bound above and below makes those blocks burn sooner: with burn odds of 20 the
    // chance is 20 in 250, against 20 in 300 at the sides.
    checkBurnOut(x + 1, y, z, 300, age);
    checkBurnOut(x - 1, y, z, 300, age);
    checkBurnOut(x, y - 1, z, 250, age);
    checkBurnOut(x, y + 1, z, 250, age);
    checkBurnOut(x, y, z - 1, 300, age);
    checkBurnOut(x, y, z + 1, 300, age);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dz = -1; dz <= 1; ++dz) {
            // Spread reaches one block sideways and down but four up. Above dy 1 the bound grows
            // with the height, from 200 to 400, so high cells catch fire less often.
            for (int dy = -1; dy <= 4; ++dy) {
                if (dx == 0 && dy == 0 && dz == 0) continue;
                const int limit = dy <= 1 ? 100 : 100 * dy;
                const int odds = maxNeighbourIgniteOdds(x + dx, y + dy, z + dz);
                if (odds == 0) continue;
                // Ignite odds of 60 at age 0 give 114 / 30 = 3, and as the test includes equality,
                // 4 chances in 100. At age 15 it is 114 / 45 = 2, so 3 in 100: old fire spreads
                // less.
                const int c = (odds + 54) / (age + 30);
                if (c <= 0) continue;
                if (random_.nextInt(limit) <= c) {
                    // nextInt(5) / 4 is 1 for one draw in five, so new fire starts as old as its
                    // source or one step older, up to 15.
                    const int a = std::min(age + random_.nextInt(5) / 4, 15);
                    set(x + dx, y + dy, z + dz, fireStateWithAge(x + dx, y + dy, z + dz, a, lookup));
                }
            }
        }
    }
}

// Lets fire at the given age consume a neighbour with a chance of burn in chance. The block then
// either disappears or turns into fire.
void BlockPhysics::checkBurnOut(int x, int y, int z, int chance, int age) {
    const Block s = world_.getBlock(x, y, z);
    if (registry_.propertyValue(s, "waterlogged") == "true") return;
    const int burn = burnOddsOf(s);
    if (burn == 0) return;
    if (chance > 1 && random_.nextInt(chance) >= burn) return;
    const bool tnt = flagsOf(s) & BehaviourFlag::Tnt;
    // The block vanishes for (age + 5) of (age + 10) draws: half the time at age 0, four times in
    // five at age 15. Otherwise fire takes its place.
    if (random_.nextInt(age + 10) > 4) {
        set(x, y, z, 0);
    } else {
        const int a = std::min(age + random_.nextInt(5) / 4, 15);
        set(x, y, z, fireStateWithAge(x, y, z, a, worldLookup()));
    }
    // The flag was taken from the old state, as the cell has been overwritten by now. TNT set off
    // by fire gets the long fuse of 80 ticks.
    if (tnt) spawnPrimedTnt(x + 0.5, y, z + 0.5, 80);
}

void BlockPhysics::lavaTick(int x, int y, int z) {
    // Two draws in three send a spark upwards for one or two steps; the third tries to light
    // blocks level with the lava.
    const int n = random_.nextInt(3);
    const auto ignitedNeighbour = [&](int px, int py, int pz) {
        for (const auto& d : kSix)
            if (registry_.stateInfo(world_.getBlock(px + d[0], py + d[1], pz + d[2])).flags & IgnitedByLava) return true;
        return false;
    };
    if (n > 0) {
        int px = x, pz = z;
        for (int i = 0; i < n; ++i) {
            // The spark drifts by up to one block per step while climbing, from y + 1 to at most y
            // + 2. It lights the first air cell next to something lava can ignite and ends at a
            // full block or an unloaded chunk.
            px += random_.nextInt(3) - 1;
            pz += random_.nextInt(3) - 1;
            const int py = y + 1 + i;
            if (!world_.hasChunkAt(px, pz)) return;
            const Block s = world_.getBlock(px, py, pz);
            const uint16_t f = registry_.stateInfo(s).flags;
            if (f & Air) {
                if (ignitedNeighbour(px, py, pz)) {
                    set(px, py, pz, fireStateAt(px, py, pz));
                    return;
                }
            } else if (f & (SolidRender | FullCollision)) {
                return;
            }
        }
        return;
    }
    // Three tries around the lava: a block that lava can ignite is lit on top if the cell above it
    // is air.
    for (int t = 0; t < 3; ++t) {
        const int px = x + random_.nextInt(3) - 1;
        const int pz = z + random_.nextInt(3) - 1;
        if (!world_.hasChunkAt(px, pz)) return;
        if ((registry_.stateInfo(world_.getBlock(px, y + 1, pz)).flags & Air) &&
            (registry_.stateInfo(world_.getBlock(px, y, pz)).flags & IgnitedByLava))
            set(px, y + 1, pz, fireStateAt(px, y + 1, pz));
    }
}

// ---- growth and leaf decay ----

int BlockPhysics::lightAbove(int x, int y, int z) const {
    // Without a light hook everything counts as fully lit, so growth goes on. Otherwise the
    // brighter of sky and block light counts.
    if (!hooks_.lightAt) return 15;
    int sky = 0, block = 0;
    hooks_.lightAt(x, y + 1, z, sky, block);
    return std::max(sky, block);
}

void BlockPhysics::randomTick(int x, int y, int z, Block state) {
    // Without a writer the random tick does nothing, where set() would throw.
    if (!hooks_.setBlock) return;
    const std::string& name = nameOf(state);
    if (name == "grass_block") growGrass(x, y, z);
    else if (hasSuffix(name, "_leaves")) leafDecay(x, y, z, state);
    else if (name == "nether_wart" || name == "wheat" || name == "carrots" || name == "potatoes" || name == "beetroots")
        growCrop(x, y, z, state);
    else if (name == "cactus" || name == "sugar_cane") growColumn(x, y, z, state);
    else if (name == "farmland") farmlandTick(x, y, z, state);
    else if (hasSuffix(name, "_sapling")) saplingTick(x, y, z, state);
}

void BlockPhysics::growGrass(int x, int y, int z) {
    const BlockStateInfo& above = registry_.stateInfo(world_.getBlock(x, y + 1, z));
    // Grass dies under a cover that lets almost no light through, a solid block, or water at fluid
    // level 0.
    if (above.dampening > 14 || (above.flags & SolidRender) || ((above.flags & Water) && above.fluidLevel == 0)) {
        if (auto d = registry_.defaultState("dirt")) set(x, y, z, *d);
        return;
    }
    if (lightAbove(x, y, z) <= 8) return;
    const auto grass = registry_.defaultState("grass_block");
    for (int i = 0; i < 4; ++i) {
        const int tx = x + random_.nextInt(3) - 1;
        // The offsets run from 3 down to 1 up, so grass climbs one block at a time but spreads
        // further downhill.
        const int ty = y + random_.nextInt(5) - 3;
        const int tz = z + random_.nextInt(3) - 1;
        if (nameOf(world_.getBlock(tx, ty, tz)) != "dirt") continue;
        const BlockStateInfo& a = registry_.stateInfo(world_.getBlock(tx, ty + 1, tz));
        // Stricter than the rule for existing grass: any water above the dirt prevents it from
        // turning, not just level 0.
        if (a.dampening > 14 || (a.flags & (SolidRender | Water))) continue;
        if (lightAbove(tx, ty, tz) < 4) continue;
        if (grass) set(tx, ty, tz, *grass);
    }
}

void BlockPhysics::growCrop(int x, int y, int z, Block state) {
    const BlockType& type = registry_.blockOf(state);
    int maxAge = -1;
    for (const BlockProperty& p : type.properties)
        if (p.name == "age") maxAge = static_cast<int>(p.values.size()) - 1;
    if (maxAge < 0) return;
    const int age = parseInt(registry_.propertyValue(state, "age"), 0);
    if (age >= maxAge) return;
    if (type.name == "nether_wart") {
        // Nether wart ignores light and soil and grows in one random tick out of ten.
        if (random_.nextInt(10) != 0) return;
    } else {
        if (lightAbove(x, y, z) <= 8) return;
        // Moist farmland below adds 3, dry 1, and the eight blocks around it a quarter of that.
        // All moist gives 1 + 3 + 8 * 0.75 = 10, so n is 3 and growth comes in one tick of three;
        // with no farmland n is 26.
        float speed = 1.0f;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                const Block b = world_.getBlock(x + dx, y - 1, z + dz);
                float v = 0.0f;
                if (nameOf(b) == "farmland") v = parseInt(registry_.propertyValue(b, "moisture"), 0) > 0 ? 3.0f : 1.0f;
                if (dx != 0 || dz != 0) v /= 4.0f;
                speed += v;
            }
        }
        const int self = registry_.stateInfo(state).block;
        const auto same = [&](int dx, int dz) { return registry_.stateInfo(world_.getBlock(x + dx, y, z + dz)).block == self; };
        // The same crop on a diagonal, or along both axes at once, halves the speed. Plants in a
        // single straight row keep the full speed, since neighbours on one axis alone do not
        // count.
        if (same(-1, -1) || same(1, -1) || same(1, 1) || same(-1, 1)) speed /= 2.0f;
        else if ((same(1, 0) || same(-1, 0)) && (same(0, 1) || same(0, -1))) speed /= 2.0f;
        const int n = static_cast<int>(25.0f / speed) + 1;
        if (n >= 2 && random_.nextInt(n) != 0) return;
    }
    set(x, y, z, registry_.withProperty(state, "age", decimal(age + 1)));
}

void BlockPhysics::growColumn(int x, int y, int z, Block state) {
    if (!(registry_.stateInfo(world_.getBlock(x, y + 1, z)).flags & Air)) return;
    const std::string& name = nameOf(state);
    // Two equal blocks below make this the third, and the column stops growing.
    if (nameOf(world_.getBlock(x, y - 1, z)) == name && nameOf(world_.getBlock(x, y - 2, z)) == name) return;
    const std::string_view ageText = registry_.propertyValue(state, "age");
    if (ageText.empty()) {
        set(x, y, z, state);
        return;
    }
    const int age = parseInt(ageText, 0);
    // Age counts random ticks: fifteen raise it from 0 to 15, and the sixteenth adds a block on
    // top and starts over.
    if (age >= 15) {
        set(x, y + 1, z, registry_.blockOf(state).defaultState);
        set(x, y, z, registry_.withProperty(state, "age", "0"));
    } else {
        set(x, y, z, registry_.withProperty(state, "age", decimal(age + 1)));
    }
}

void BlockPhysics::farmlandTick(int x, int y, int z, Block state) {
    bool hydrated = false;
    // Looks for water within four blocks sideways, at the farmland's own level and one above, and
    // stops at the first find.
    for (int dx = -4; dx <= 4 && !hydrated; ++dx)
        for (int dz = -4; dz <= 4 && !hydrated; ++dz)
            for (int dy = 0; dy <= 1 && !hydrated; ++dy) hydrated = isWater(world_.getBlock(x + dx, y + dy, z + dz));
    const std::string_view m = registry_.propertyValue(state, "moisture");
    const int moisture = parseInt(m, 0);
    if (hydrated) {
        // Water nearby fills the moisture to 7 in one step. Farmland already at 7 is not written
        // again.
        if (moisture <= 6) set(x, y, z, registry_.withProperty(state, "moisture", "7"));
        return;
    }
    // Drying takes one level per random tick, so full farmland needs seven ticks to reach 0 and
    // turns to dirt on a later one, unless one of the crops below stands on it.
    if (moisture > 0) {
        set(x, y, z, registry_.withProperty(state, "moisture", decimal(moisture - 1)));
        return;
    }
    const std::string& above = nameOf(world_.getBlock(x, y + 1, z));
    if (above == "wheat" || above == "carrots" || above == "potatoes" || above == "beetroots" || above == "pumpkin_stem" ||
        above == "melon_stem")
        return;
    if (auto d = registry_.defaultState("dirt")) set(x, y, z, *d);
}

void BlockPhysics::saplingTick(int x, int y, int z, Block state) {
    if (lightAbove(x, y, z) <= 8) return;
    if (random_.nextInt(7) != 0) return;
    const std::string_view stage = registry_.propertyValue(state, "stage");
    // Growth takes two successful ticks: the first sets the stage to 1, the next one grows the
    // tree.
    if (stage.empty() || stage == "0") {
        set(x, y, z, registry_.withProperty(state, "stage", "1"));
        return;
    }
    const std::string& name = nameOf(state);
    // Cuts off the eight characters of "_sapling": "oak_sapling" gives "oak", then "oak_log" and
    // "oak_leaves". If the registry lacks either, the sapling stays as it is.
    const std::string prefix = name.substr(0, name.size() - 8);
    const auto log = registry_.defaultState(prefix + "_log");
    const auto leaves = registry_.defaultState(prefix + "_leaves");
    if (!log || !leaves) return;
    // c makes the tree 4 to 6 logs high. For c = 0 the logs fill y to y + 3 and the leaves y + 2
    // to y + 5. The column is checked up to the top leaves before anything is written, so no half
    // tree is left behind.
    const int c = random_.nextInt(3);
    for (int dy = 1; dy <= c + 5; ++dy) {
        const Block b = world_.getBlock(x, y + dy, z);
        if (!(registry_.stateInfo(b).flags & Air) && !hasSuffix(nameOf(b), "_leaves")) return;
    }
    // Not persistent, so that leafDecay can remove these leaves once the logs are gone.
    const Block leaf = registry_.withProperty(*leaves, "persistent", "false");
    for (int j = c + 2; j <= c + 5; ++j) {
        // The two lower leaf layers reach two blocks out and keep each corner half the time; the
        // two upper ones reach one block and have no corners.
        const int r = j < c + 4 ? 2 : 1;
        for (int dx = -r; dx <= r; ++dx) {
            for (int dz = -r; dz <= r; ++dz) {
                if (std::abs(dx) == r && std::abs(dz) == r) {
                    if (j >= c + 4) continue;
                    if ((random_.next() & 1) == 0) continue;
                }
                if (registry_.stateInfo(world_.getBlock(x + dx, y + j, z + dz)).flags & Air) set(x + dx, y + j, z + dz, leaf);
            }
        }
    }
    // The trunk comes last so that it replaces the sapling and the leaves just placed in the
    // middle column.
    for (int dy = 0; dy <= c + 3; ++dy) set(x, y + dy, z, *log);
}

// Searches outwards from the leaf through connected leaves, nearest first, and removes it only if
// no log turns up. Persistent leaves are left alone.
void BlockPhysics::leafDecay(int x, int y, int z, Block state) {
    if (registry_.propertyValue(state, "persistent") == "true") return;
    constexpr int order[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    struct Entry {
        BlockPos p;
        int distance;
    };
    std::deque<Entry> queue{{{x, y, z}, 0}};
    std::set<BlockPos> visited{{x, y, z}};
    int expanded = 0;
    while (!queue.empty() && expanded < 2400) {
        const Entry e = queue.front();
        queue.pop_front();
        ++expanded;
        for (const auto& d : order) {
            const BlockPos n{e.p.x + d[0], e.p.y + d[1], e.p.z + d[2]};
            // Marked as visited when first seen, so a position reachable along several paths is
            // looked at once.
            if (!visited.insert(n).second) continue;
            const std::string& name = nameOf(world_.getBlock(n.x, n.y, n.z));
            if (hasSuffix(name, "_log") || hasSuffix(name, "_wood") || hasSuffix(name, "_stem") || hasSuffix(name, "_hyphae"))
                return;
            // Leaves up to distance 5 are searched from, so a log six steps away still keeps this
            // leaf, while one seven steps away does not.
            if (hasSuffix(name, "_leaves") && e.distance <= 4) queue.push_back({n, e.distance + 1});
        }
    }
    // Without a drops hook the leaf still disappears, it just leaves no items.
    if (hooks_.blockDrops) {
        for (const ItemStack& stack : hooks_.blockDrops(state)) {
            const float angle = random_.nextFloat() * kTwoPi;
            items_.spawn(stack, x + 0.5, y + 0.5, z + 0.5, 0.0, 0.1, 0.0, 10, angle);
        }
    }
    set(x, y, z, 0);
}

}  // namespace drovik

namespace drovik {

// An installed function replaces the shared item registry completely; its answer is returned even
// when it finds nothing.
std::optional<uint16_t> ItemIds::find(std::string_view name) const {
    if (findItem) return findItem(name);
    return itemRegistry().findItem(name);
}

// 0 means that the block has no item, which dropBlockItem relies on to drop nothing.
uint16_t ItemIds::forBlock(int blockIndex) const {
    if (blockItem) return blockItem(blockIndex);
    const auto& map = itemRegistry().itemOfBlock;
    auto it = map.find(blockIndex);
    return it == map.end() ? 0 : it->second;
}

}  // namespace drovik
