#pragma once
// The block rule engine of a local world: scheduled block updates, random ticks, falling blocks
// and primed TNT, explosions, fire and lava, growth and leaf decay. It reads the world and the
// block tables directly and changes blocks only through its setBlock hook. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "client/data/block_behaviours.h"
#include "client/world/block_rule_hooks.h"
#include "client/world/rule_random.h"

namespace drovik {

// The most random ticks a section takes in one tick: a sixteenth of its 4096 blocks. 256 over the
// 9 x 9 chunks round the player with every section mixed take 35 ms of the 50 ms tick on a busy
// machine, 1024 took 137 ms (bench_block_rules); every smaller rule value runs exactly.
inline constexpr int32_t kMaxRandomTickSpeed = 256;

struct BlockPos {
    int32_t x = 0, y = 0, z = 0;
    auto operator<=>(const BlockPos&) const = default;
};

struct FallingBlock {
    Block state = 0;
    double x = 0, y = 0, z = 0;
    double prevX = 0, prevY = 0, prevZ = 0;
    double motionX = 0, motionY = 0, motionZ = 0;
    int32_t age = 0;
    double fallDistance = 0;
    bool onGround = false;
    bool broken = false;
    int32_t number = 0;
};

struct PrimedTnt {
    double x = 0, y = 0, z = 0;
    double prevX = 0, prevY = 0, prevZ = 0;
    double motionX = 0, motionY = 0, motionZ = 0;
    int32_t fuse = 0;
    bool onGround = false;
    int32_t number = 0;
};

class BlockPhysics {
public:
    struct Hooks {
        std::function<void(int, int, int, Block)> setBlock;
        std::function<void(const std::string&, float, float, double, double, double)> playSound;
        std::function<std::vector<ItemStack>(Block)> blockDrops;
        std::function<PlayerInfo()> playerInfo;
        std::function<void(float)> hurtPlayer;
        std::function<void(int, int, int, int&, int&)> lightAt;
        std::function<void(double, double, double)> pushPlayer;
        std::function<void()> beginEdits;
        std::function<void()> endEdits;
        // Box movement and box overlap against the world; collideMovement and boxCollides when empty.
        std::function<void(const Aabb&, double&, double&, double&)> collide;
        std::function<bool(const Aabb&)> aabbCollides;
    };

    BlockPhysics(const World& world, std::shared_ptr<const BlockBehaviours> behaviours, ItemEntityList& items,
                 ItemIds itemIds, Hooks hooks, uint32_t seed);

    void tick();
    void blockPlaced(int x, int y, int z);
    Block adjustPlacement(Block state, int x, int y, int z, const BlockLookup& lookup);
    void scheduleUpdate(int x, int y, int z, int delay);
    // Forgets every scheduled block update (the player left the dimension they were for).
    void dropScheduledUpdates();
    size_t removeFallingBlocks(const std::function<bool(const FallingBlock&)>& predicate);
    size_t removePrimedTnt(const std::function<bool(const PrimedTnt&)>& predicate);

    // Falling blocks, TNT and explosions.
    int32_t spawnFallingBlock(Block state, double x, double y, double z);
    void spawnPrimedTnt(double x, double y, double z, int fuse);
    void primeTnt(int x, int y, int z, int fuse);
    // Nothing at all happens for a negative, NaN or infinite power or a centre that is not finite.
    void explode(double x, double y, double z, float power);
    void startFalling(int x, int y, int z);
    bool canFallThrough(Block state) const;
    float seenFraction(const Aabb& box, double cx, double cy, double cz) const;

    // Fire and lava.
    Block fireStateAt(int x, int y, int z) const;
    Block fireStateWithAge(int x, int y, int z, int age, const BlockLookup& lookup) const;
    bool canPlaceFireAt(int x, int y, int z) const;
    bool fireCanSurvive(Block state, int x, int y, int z, const BlockLookup& lookup) const;
    bool isFlammable(Block state) const;
    bool hasFlammableNeighbour(int x, int y, int z, const BlockLookup& lookup) const;
    int maxNeighbourIgniteOdds(int x, int y, int z) const;
    void fireTick(int x, int y, int z);
    void checkBurnOut(int x, int y, int z, int chance, int age);
    void lavaTick(int x, int y, int z);

    // Growth and leaf decay.
    void randomTick(int x, int y, int z, Block state);

    bool touchesWater(int x, int y, int z, const BlockLookup& lookup) const;

    // Read by the entity renderers and the commands.
    const std::vector<FallingBlock>& fallingBlocks() const { return falling_; }
    const std::vector<PrimedTnt>& primedTnt() const { return tnt_; }
    size_t scheduledCount() const { return scheduled_.size(); }
    uint64_t tickCounter() const { return tickCounter_; }
    uint64_t randomDraws() const { return random_.draws(); }

    // Random ticks per section and tick (the game rule "random_tick_speed"); a value above
    // kMaxRandomTickSpeed runs that many.
    int32_t randomTickSpeed = 3;
    bool tntExplodes = true;
    int32_t fireSpreadRadius = 128;

private:
    uint8_t flagsOf(Block state) const;
    int igniteOddsOf(Block state) const;
    int burnOddsOf(Block state) const;
    int concreteOf(Block state) const;
    const std::string& nameOf(Block state) const;
    BlockLookup worldLookup() const;
    void set(int x, int y, int z, Block state);
    void sound(const std::string& name, float volume, float pitch, double x, double y, double z);
    void dropBlockItem(Block state, double x, double y, double z, double my);
    void runScheduledUpdate(const BlockPos& p);
    void randomTicks();
    void tickFallingBlock(FallingBlock& e);
    void landFallingBlock(FallingBlock& e);
    void tickPrimedTnt(PrimedTnt& e);
    void move(const Aabb& box, double& dx, double& dy, double& dz) const;
    bool boxBlocked(const Aabb& box) const;
    int lightAbove(int x, int y, int z) const;
    bool isWater(Block state) const;
    void growGrass(int x, int y, int z);
    void growCrop(int x, int y, int z, Block state);
    void growColumn(int x, int y, int z, Block state);
    void farmlandTick(int x, int y, int z, Block state);
    void saplingTick(int x, int y, int z, Block state);
    void leafDecay(int x, int y, int z, Block state);

    const World& world_;
    const BlockRegistry& registry_;
    std::shared_ptr<const BlockRegistry> registryHold_;
    std::shared_ptr<const BlockBehaviours> behaviours_;
    ItemEntityList& items_;
    ItemIds itemIds_;
    Hooks hooks_;
    RuleRandom random_;
    uint64_t tickCounter_ = 0;
    std::multimap<uint64_t, BlockPos> scheduled_;
    std::set<BlockPos> pending_;
    std::vector<FallingBlock> falling_;
    std::vector<PrimedTnt> tnt_;
    int32_t nextEntityNumber_ = 1;
    int32_t fireBlock_ = -1;
    int32_t soulFireBlock_ = -1;
};

}  // namespace drovik
