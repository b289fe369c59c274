#pragma once
// The mobs of a local world: the static table of mob definitions, the mob and shot records, and
// `Mobs`, the list that owns them with its one random source. `Mobs` reaches the rest of the game
// only through the hooks it was built with and the tick context the session fills; blocks are
// read from the `World` directly. Game thread only; nothing here takes a lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/mob_definitions.h"
#include "client/app/core/nbt.h"
#include "client/app/core/saturate.h"
#include "client/data/item_stack.h"
#include "client/entity/path_workspace.h"
#include "client/world/world.h"

namespace drovik {

enum class MobCategory : uint8_t { Passive = 0, Neutral = 1, Hostile = 2 };

namespace MobFlag {
inline constexpr uint32_t BurnsInDaylight = 0x1;
inline constexpr uint32_t Fuse = 0x2;
inline constexpr uint32_t Ranged = 0x4;
inline constexpr uint32_t Teleports = 0x8;
inline constexpr uint32_t StareProvoked = 0x10;
inline constexpr uint32_t Flies = 0x20;
inline constexpr uint32_t HurtByWater = 0x40;
inline constexpr uint32_t FireImmune = 0x80;
inline constexpr uint32_t LightNeutral = 0x100;
inline constexpr uint32_t Leaps = 0x200;
inline constexpr uint32_t ClimbsWalls = 0x400;
inline constexpr uint32_t NoMelee = 0x800;
inline constexpr uint32_t NoFallDamage = 0x1000;
inline constexpr uint32_t LaysEggs = 0x2000;
inline constexpr uint32_t GroupAnger = 0x4000;
inline constexpr uint32_t SlowFall = 0x8000;
inline constexpr uint32_t Dragon = 0x10000;
inline constexpr uint32_t Inert = 0x20000;
}  // namespace MobFlag

// One possible drop; a slot without an item (null) ends the list.
struct MobDrop {
    const char* item = nullptr;  // item id without namespace
    int32_t minCount = 0;
    int32_t maxCount = 0;
    float chance = 1.0f;
};

// One row of the static table. The id comes first: core's findMobDefinition reads it there.
struct MobDefinition {
    const char* id;
    MobCategory category;
    float maxHealth;
    float speed;
    float attack;
    float followRange;
    uint32_t flags;
    int32_t experience;  // below 2: a random 1..3
    MobDrop drops[4];

    bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

// The 15 rows, built once (thread-safe) and handed to core's findMobDefinition on first use.
std::span<const MobDefinition> mobDefinitions();
// findMobDefinition after making sure the table is installed.
const MobDefinition* lookupMobDefinition(const std::string& id);

struct Mob {
    int32_t id = 0;
    const MobDefinition* definition = nullptr;
    float width = 0, height = 0;
    double x = 0, y = 0, z = 0;
    double motionX = 0, motionY = 0, motionZ = 0;
    double prevX = 0, prevY = 0, prevZ = 0;
    float yaw = 0, prevYaw = 0;
    float headYaw = 0, headPitch = 0;
    float health = 0;
    bool onGround = false, inWater = false, inLava = false, horizontalCollision = false;
    double fallDistance = 0;
    int32_t age = 0, hurtTime = 0, invulnerableTime = 0, deathTime = 0;
    float lastDamage = 0;  // -1: killed by the player
    float walkSpeed = 0, walkPos = 0, prevWalkSpeed = 0, prevWalkPos = 0;
    bool persistent = false;
    std::vector<PathCell> path;
    uint64_t pathIndex = 0;
    PathCell pathGoal;
    int32_t repathTimer = 0;
    int32_t pathTicks = 0;
    double stuckX = 0, stuckZ = 0;
    float speed = 0;
    bool jump = false;
    int32_t panicTicks = 0, hasTarget = 0, angryTicks = 0, lostSightTicks = 0, attackCooldown = 0, shotTimer = 0,
            burnTicks = 0, ambientTimer = 0, fuse = 0, fuseDirection = -1, teleportTimer = 0, eggTimer = 0;
    float angle = 0;
    double flightGoalX = 0, flightGoalY = 0, flightGoalZ = 0;
    int32_t lookTimer = 0;
    int32_t burstLeft = 0;
    double stepDistance = 0;

    bool alive() const { return health > 0; }
    bool hostileSound() const { return definition->category != MobCategory::Passive; }
};

enum class ShotKind : uint8_t { Arrow = 0, SmallFireball = 1, LargeFireball = 2 };

struct Shot {
    ShotKind kind = ShotKind::Arrow;
    int32_t id = 0;
    double x = 0, y = 0, z = 0;
    double velocityX = 0, velocityY = 0, velocityZ = 0;
    double prevX = 0, prevY = 0, prevZ = 0;
    int32_t age = 0;
    int32_t stuckTicks = 0;
    float damage = 0;
    int32_t owner = 0;
};

// What the mobs ask of the game session. An empty hook skips every step that needs it.
struct MobHooks {
    std::function<void(const std::string& name, double x, double y, double z, float volume, float pitch, bool hostile)>
        playSound;
    std::function<void(float amount, double fromX, double fromZ, float knockback)> damagePlayer;
    std::function<void(double x, double y, double z, float power)> explode;
    std::function<void(ItemStack stack, double x, double y, double z)> dropItem;
    std::function<void(int32_t points)> giveExperience;
    std::function<void(int32_t ticks)> setPlayerOnFire;
    std::function<int32_t(int32_t x, int32_t z)> surfaceHeight;
    std::function<void(int32_t x, int32_t y, int32_t z, int32_t& sky, int32_t& block)> lightAt;
};

// Filled by the game session before every tick.
struct MobTickContext {
    const World* world = nullptr;
    double playerX = 0, playerY = 0, playerZ = 0;
    double playerEyeY = 0;
    float playerYaw = 0, playerPitch = 0;
    float playerWidth = 0.6f, playerHeight = 1.8f;
    bool playerTargetable = false;
    int32_t difficulty = 0;
    int64_t dayTime = 0;
    float skyDarken = 0;
    int32_t dimension = 0;
    bool spawnMobs = false, spawnMonsters = false, mobGriefing = false;
    bool daylightBurning = true;
    int32_t viewDistance = 0;
    // An empty filter passes every chunk.
    std::function<bool(int32_t chunkX, int32_t chunkZ)> chunkVisible;
    std::function<bool(int32_t chunkX, int32_t chunkZ)> chunkLoaded;

    bool passesLoaded(int32_t cx, int32_t cz) const { return !chunkLoaded || chunkLoaded(cx, cz); }
    bool passesVisible(int32_t cx, int32_t cz) const { return !chunkVisible || chunkVisible(cx, cz); }
};

// One entry of a weighted spawn table.
struct SpawnEntry {
    const char* id;
    int32_t weight;
    int32_t minGroup;
    int32_t maxGroup;
};

std::span<const SpawnEntry> animalSpawns();
std::span<const SpawnEntry> overworldMonsterSpawns();
std::span<const SpawnEntry> netherMonsterSpawns();
std::span<const SpawnEntry> endMonsterSpawns();
// The entry that r (0..1) falls on by weight; the last entry when the weights run out.
const SpawnEntry& pickWeighted(std::span<const SpawnEntry> table, float r);

// An amount of damage scaled by difficulty: 0 at peaceful, min(a, a / 2 + 1) at easy, a at
// normal, 1.5 a at hard.
float difficultyScaled(float amount, int32_t difficulty);

// The largest float below 1, for draws that would round up to 1.
inline constexpr float kLargestBelowOne = 0.99999994f;
// A 64-bit generator output as a float in [0, 1): rounded to 24 significant bits (nearest,
// ties to even) and scaled by 2^-64; a result of 1 becomes kLargestBelowOne.
float unitFloatFromBits(uint64_t bits);

class Mobs {
public:
    Mobs(MobHooks&& hooks, int64_t seed);

    // List operations. Pointers into the list are valid until the next spawn or removal.
    Mob* spawn(const std::string& id, double x, double y, double z, bool persistent);
    Mob* find(int32_t id);
    const Mob* find(int32_t id) const;
    void clear();  // mobs and shots; the populated set and the counters stay
    size_t removeIf(const std::function<bool(const Mob&)>& predicate);
    // The id of the nearest living mob whose box the ray meets within maxDistance, or -1.
    int32_t raycast(double ox, double oy, double oz, double dx, double dy, double dz, double maxDistance,
                    double* distance) const;
    int32_t countAlive(MobCategory category) const;

    // The simulation: one tick of everything, the despawn pass, and one mob's tick.
    void tick(const MobTickContext& context);
    void despawn(const MobTickContext& context);
    void tickMob(Mob& mob, const MobTickContext& context);

    // Damage, knockback and death.
    bool hurt(int32_t id, float amount, double sourceX, double sourceZ, float knockback, bool byPlayer);
    // The same on a mob of the list, found already (no search by id).
    bool hurt(Mob& mob, float amount, double sourceX, double sourceZ, float knockback, bool byPlayer);
    void knockBack(int32_t id, float strength, double dx, double dz);
    void die(Mob& mob);

    // Shots.
    void spawnShot(ShotKind kind, double x, double y, double z, double velocityX, double velocityY, double velocityZ,
                   float damage, int32_t owner);
    void tickShots(const MobTickContext& context);

    // Spawning.
    int32_t spawnGroup(const std::string& id, int32_t count, int32_t x, int32_t y, int32_t z,
                       const MobTickContext& context, bool monsterRule);
    void populateChunks(const MobTickContext& context);
    void spawnMonsters(const MobTickContext& context);

    // Persistence.
    NbtTag save() const;
    void load(const NbtTag& compound);

    // Random draws, all from the one generator: r in [0, 1) and int(r * n) % n.
    float draw();
    int32_t randInt(int32_t n);
    // min + randInt(max - min + 1), the draw taken even when min equals max.
    int32_t groupSize(const SpawnEntry& entry);

    MobHooks hooks;
    std::vector<Mob> mobs;
    std::vector<Shot> shots;
    std::set<std::pair<int32_t, int32_t>> populated;  // chunk (x, z), ordered by x then z
    std::mt19937_64 random;
    int32_t nextId = 1;
    int32_t pathBudget = 0;
    PathWorkspace pathSpace;  // lent to every route search of the tick
    uint64_t tickCount = 0;

private:
    int32_t takeId();
    void playMobSound(const Mob& mob, const char* event);
};

// The first record of the ender dragon, dead or alive; null when none.
Mob* findEnderDragon(Mobs& mobs);
const Mob* findEnderDragon(const Mobs& mobs);

// The free cells a mob of this height needs above its feet: max(2, ceil(height - 1e-6)).
int32_t headroomCells(float height);
// The value saturated into the int32 range.
int32_t clampToInt32(int64_t v);

}  // namespace drovik
