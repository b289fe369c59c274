// Mob spawning: the one-time animal population of chunks that come into range and the monster
// spawning around the player, both through spawnGroup's search for standing places.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "client/app/core/entity_box_sizes.h"
#include "client/entity/mobs.h"
#include "client/world/collision_queries.h"

namespace drovik {
namespace {

// The spawn tables must not be empty, because pickWeighted falls back to the last entry.
const SpawnEntry kAnimals[] = {{"sheep", 12, 4, 4}, {"pig", 10, 4, 4}, {"chicken", 10, 4, 4}, {"cow", 8, 4, 4}};
const SpawnEntry kOverworldMonsters[] = {
    {"zombie", 95, 4, 4}, {"skeleton", 100, 4, 4}, {"creeper", 100, 4, 4}, {"spider", 100, 4, 4}, {"enderman", 10, 1, 4}};
const SpawnEntry kNetherMonsters[] = {{"zombified_piglin", 100, 2, 4}, {"ghast", 50, 1, 1}};
const SpawnEntry kEndMonsters[] = {{"enderman", 10, 4, 4}};

// Neither solid, nor a hazard, nor a liquid.
bool isOpenForSpawn(Block b) {
    return !isSolidBlock(b) && !isHazardBlock(b) && !(blockRegistry().stateInfo(b).flags & BlockStateFlag::Liquid);
}

}  // namespace

// The arrays live as long as the program, so the spans handed out stay valid.
std::span<const SpawnEntry> animalSpawns() { return kAnimals; }
std::span<const SpawnEntry> overworldMonsterSpawns() { return kOverworldMonsters; }
std::span<const SpawnEntry> netherMonsterSpawns() { return kNetherMonsters; }
std::span<const SpawnEntry> endMonsterSpawns() { return kEndMonsters; }

// Walks the table, taking each weight off t until one exceeds what is left. With weights 12, 10,
// 10 and 8 and r = 0.5, t starts at 20, the first entry leaves 8, and the second is picked because
// 10 > 8.
const SpawnEntry& pickWeighted(std::span<const SpawnEntry> table, float r) {
    int64_t total = 0;
    for (const SpawnEntry& e : table) total += e.weight;
    // The cap keeps an r of 1, or a product rounded up to the total, on the last entry that has
    // weight.
    int64_t t = std::min<int64_t>(total - 1, static_cast<int64_t>(static_cast<float>(total) * r));
    for (const SpawnEntry& e : table) {
        if (e.weight > t) return e;
        t -= e.weight;
    }
    return table.back();
}

// Tries places around (x, y, z) until count mobs stand or the attempts run out, and returns how
// many were spawned. Each try has to pass three stages in turn: a place with room, the light and
// distance rules for monsters or animals, and spawn itself, which may still refuse.
int32_t Mobs::spawnGroup(const std::string& id, int32_t count, int32_t x, int32_t y, int32_t z,
                         const MobTickContext& ctx, bool monsterRule) {
    const MobDefinition* def = lookupMobDefinition(id);
    if (!def || !ctx.world) return 0;
    float width = kDefaultEntityWidth, height = kDefaultEntityHeight;
    entityBoxSize(id, width, height);
    const int32_t headroom = headroomCells(height);
    if (count <= 0) return 0;
    const World& world = *ctx.world;
    const bool flies = def->has(MobFlag::Flies);

    int32_t spawned = 0;
    // Twice as many tries as mobs wanted, so crowded ground yields a smaller group rather than a
    // long search.
    const int64_t attempts = int64_t{count} * 2;
    for (int64_t attempt = 0; attempt < attempts && spawned < count; ++attempt) {
        int32_t ax = x, az = z;
        if (attempt > 0) {
            // Offsets run from -5 to 5 and are taken from the given centre, not from the previous
            // try, so the group cannot wander off. The first try uses the centre itself.
            const int32_t ox = randInt(11) - 5;
            const int32_t oz = randInt(11) - 5;
            ax = clampToInt32(int64_t{x} + ox);
            az = clampToInt32(int64_t{z} + oz);
        }
        if (!ctx.passesLoaded(ax >> 4, az >> 4)) continue;

        int32_t standY = 0;
        bool found = false;
        if (!flies) {
            if (!world.hasChunkAt(ax, az)) continue;
            int64_t yy = y;
            // Climbs out of solid blocks or sinks through open ones to the nearest floor. From y
            // 70 over a floor block at 66 it reaches 67 on the fourth step. Twelve steps bound the
            // search, so a floor farther off counts as no place.
            for (int step = 0; step < 12; ++step) {
                const Block here = world.getBlock(ax, clampToInt32(yy), az);
                if (isSolidBlock(here)) {
                    ++yy;
                    continue;
                }
                const Block below = world.getBlock(ax, clampToInt32(yy - 1), az);
                if (isSolidBlock(below)) {
                    bool ok = !isHazardBlock(below);
                    for (int32_t i = 0; ok && i < headroom; ++i)
                        ok = isOpenForSpawn(world.getBlock(ax, clampToInt32(yy + i), az));
                    if (ok) {
                        standY = clampToInt32(yy);
                        found = true;
                    }
                    // The first floor decides: when it is a hazard or lacks headroom the try
                    // fails, and no other level is looked at.
                    break;
                }
                if (yy < -62) break;
                --yy;
            }
        } else {
            // A flier needs no floor but a free space five by five blocks wide and four high,
            // starting at y itself. An absent chunk under any of these columns fails the try.
            found = true;
            for (int dx = -2; found && dx <= 2; ++dx)
                for (int dz = -2; found && dz <= 2; ++dz) {
                    const int32_t cx = clampToInt32(int64_t{ax} + dx), cz = clampToInt32(int64_t{az} + dz);
                    if (!world.hasChunkAt(cx, cz)) {
                        found = false;
                        break;
                    }
                    for (int i = 0; found && i < 4; ++i)
                        found = isOpenForSpawn(world.getBlock(cx, clampToInt32(int64_t{y} + i), cz));
                }
            standY = y;
        }
        if (!found) continue;

        // Without a light hook both values stay 0: animals are then refused below, while monsters
        // see complete darkness.
        int32_t sky = 0, blockLight = 0;
        if (hooks.lightAt) hooks.lightAt(ax, standY, az, sky, blockLight);
        const double hx = ax + 0.5 - ctx.playerX, hz = az + 0.5 - ctx.playerZ;
        const double hd2 = hx * hx + hz * hz;
        if (!monsterRule) {
            if (!hooks.lightAt || sky <= 8) continue;
            if (!flies &&
                blockRegistry().blockOf(world.getBlock(ax, clampToInt32(int64_t{standY} - 1), az)).name != "grass_block")
                continue;
            // Animals keep at least 8 blocks from the player, measured horizontally.
            if (hd2 < 64) continue;
        } else {
            const double vy = standY - ctx.playerY;
            // Monsters keep at least 24 blocks away, with height counted in.
            if (hd2 + vy * vy < 576) continue;
            if (ctx.dimension == 0) {
                if (blockLight != 0) continue;
                const int32_t roll = randInt(8);
                const long darken = std::lround(ctx.skyDarken);
                // Sky light makes a spawn less likely instead of ruling it out. At sky 15 and a
                // darkening of 11 the limit is 4, so half of the eight rolls are refused; at 8 or
                // more all of them are, and at 0 none.
                if (roll < std::max<long>(0, sky - darken)) continue;
            } else if (ctx.dimension == 2 && blockLight >= 8) {
                continue;
            }
        }
        if (spawn(id, ax + 0.5, standY, az + 0.5, false)) ++spawned;
    }
    return spawned;
}

// Runs every tenth tick and gives each chunk in range a single chance of an animal group, with the
// populated set remembering which chunks have had theirs.
void Mobs::populateChunks(const MobTickContext& ctx) {
    if (tickCount % 10 != 0 || !ctx.spawnMobs || !ctx.world) return;
    const World& world = *ctx.world;
    const int32_t cx = floorToInt(ctx.playerX) >> 4, cz = floorToInt(ctx.playerZ) >> 4;
    // View distances outside 1 to 6 use a radius of 6.
    const int32_t rad = ctx.viewDistance >= 1 && ctx.viewDistance <= 6 ? ctx.viewDistance : 6;
    auto ready = [&](int32_t x, int32_t z) {
        const Chunk* c = world.findChunk({x, z});
        return c && c->biomes;
    };
    for (int32_t x = cx - rad; x <= cx + rad; ++x) {
        for (int32_t z = cz - rad; z <= cz + rad; ++z) {
            if (!ctx.passesLoaded(x, z) || !ctx.passesVisible(x, z)) continue;
            if (populated.count({x, z})) continue;
            bool all = true;
            // The eight neighbours must be ready too, because a group spreads up to five blocks
            // from its centre and can cross the chunk's border.
            for (int dx = -1; all && dx <= 1; ++dx)
                for (int dz = -1; all && dz <= 1; ++dz) all = ready(x + dx, z + dz);
            if (!all) continue;
            // Recorded before the dimension test and the draw, so a chunk that gets no animals is
            // not tried again later.
            populated.insert({x, z});
            if (ctx.dimension != 0) continue;
            if (!(draw() < 0.1f)) continue;
            const int32_t bx = clampToInt32(int64_t{x} * 16 + randInt(16));
            const int32_t bz = clampToInt32(int64_t{z} * 16 + randInt(16));
            // The group starts two blocks above this height, and spawnGroup sinks from there to
            // the ground.
            const int32_t height = hooks.surfaceHeight ? hooks.surfaceHeight(bx, bz) : 80;
            const SpawnEntry& entry = pickWeighted(kAnimals, draw());
            const int32_t size = groupSize(entry);
            spawnGroup(entry.id, size, bx, clampToInt32(int64_t{height} + 2), bz, ctx, false);
        }
    }
}

// Every second tick, makes up to six tries at a random spot around the player and stops after the
// first that puts down at least one monster, so a pass adds one group at most.
void Mobs::spawnMonsters(const MobTickContext& ctx) {
    if (!ctx.spawnMobs || !ctx.spawnMonsters || ctx.difficulty == 0 || !ctx.playerTargetable || tickCount % 2 != 0 ||
        !ctx.world)
        return;
    int32_t counted = 0;
    for (const Mob& m : mobs)
        if (m.alive() && !m.persistent && m.definition->category != MobCategory::Passive) ++counted;
    // The limit is tested only here, so a whole group may still be added when 69 are counted.
    // Persistent mobs do not use up room.
    if (counted > 69) return;
    // View distance 3 gives (3 - 0.5) * 16 = 40, leaving a ring from 24 to 40 blocks. View
    // distances 1 and 2 give 24, no ring at all, and the pass ends on the next line.
    const double outer = ctx.viewDistance < 1 ? 100.0 : std::max(24.0, (ctx.viewDistance - 0.5) * 16.0);
    if (outer <= 24.0) return;
    const World& world = *ctx.world;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const double angle = static_cast<double>(draw()) * (2.0 * std::numbers::pi);
        // Evenly spread over distance rather than area, so spots near the inner edge come up more
        // densely.
        const double distance = static_cast<double>(draw()) * (outer - 24.0) + 24.0;
        const int32_t x = floorToInt(std::cos(angle) * distance + ctx.playerX);
        const int32_t z = floorToInt(std::sin(angle) * distance + ctx.playerZ);
        if (!ctx.passesLoaded(x >> 4, z >> 4) || !ctx.passesVisible(x >> 4, z >> 4) || !world.hasChunkAt(x, z))
            continue;
        int32_t y;
        if (ctx.dimension == 1) {
            y = randInt(120) + 1;
        } else if (ctx.dimension == 0) {
            // Heights run from -63 to two above the surface: a surface of 70 gives randInt(136) -
            // 63, at most 72. The fallback of 146 matches a surface of 80.
            const int64_t surface = hooks.surfaceHeight ? int64_t{hooks.surfaceHeight(x, z)} + 66 : 146;
            y = randInt(clampToInt32(std::max<int64_t>(2, surface))) - 63;
        } else {
            y = randInt(60) + 40;
        }
        const std::span<const SpawnEntry> table =
            ctx.dimension == 1 ? std::span<const SpawnEntry>(kNetherMonsters)
                               : ctx.dimension == 2 ? std::span<const SpawnEntry>(kEndMonsters)
                                                    : std::span<const SpawnEntry>(kOverworldMonsters);
        const SpawnEntry& entry = pickWeighted(table, draw());
        const int32_t size = groupSize(entry);
        if (spawnGroup(entry.id, size, x, y, z, ctx, true) > 0) break;
    }
}

}  // namespace drovik
