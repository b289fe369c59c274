// Nether portals of a local world: frames lit by fire, portals that lose their frame, the time a
// player stands in a portal before travelling, and the arrival portal found near the target or
// built there.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "client/app/core/saturate.h"
#include "client/data/block_registry.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/world/collision_queries.h"
#include "client/world/physics_queries.h"

namespace drovik {

namespace {

// Blocks farther out than this on x or z are no place for a portal, and a box beyond it is in no
// block.
constexpr int64_t kPortalWorldLimit = 30000000;
constexpr int kPortalLowestY = -64;
constexpr int kPortalHighestY = 319;
constexpr int kPortalMaxSize = 21;
constexpr int kPortalBreakPops = 1024;
constexpr double kPortalScaledLimit = 29999984.0;
constexpr int kPortalPushOutSteps = 120;

// Below, above, north, south, west, east (the order of setBlock's follow-ups).
constexpr int kPortalNeighbours[6][3] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};

Block portalBlockAt(const World& world, int64_t x, int64_t y, int64_t z) {
    if (x < -kPortalWorldLimit || x > kPortalWorldLimit || z < -kPortalWorldLimit || z > kPortalWorldLimit ||
        y < kPortalLowestY || y > kPortalHighestY)
        return 0;
    return world.getBlock(int(x), int(y), int(z));
}

// The block index of a name, or -1 when the registry has no such block.
int portalBlockIndex(const BlockRegistry& registry, std::string_view name) {
    return registry.findBlock(name).value_or(-1);
}

bool isPortalBlockOf(const BlockRegistry& registry, Block state, int index) {
    return index >= 0 && state != 0 && registry.stateInfo(state).block == index;
}

// The game rule's text read as a plain decimal number ("0" and "80" when the world has none).
int32_t portalRuleNumber(const std::map<std::string, std::string>& rules, const std::string& name,
                         const char* fallback) {
    const auto found = rules.find(name);
    return atoiSaturated(found == rules.end() ? std::string_view(fallback) : std::string_view(found->second));
}

// One column of the arrival search: for each y from `bottom` - 1 to `top` + 3, whether the block is
// solid and whether it is clear (neither solid nor a hazard).
struct ArrivalColumn {
    std::vector<uint8_t> solid, clear;
};

}  // namespace

bool GameSession::isPortalSpace(Block state) const {
    if (state == 0) return true;
    const BlockRegistry& r = *blockRegistry;
    if (r.stateInfo(state).flags & BlockStateFlag::Air) return true;
    const std::string& name = r.blockOf(state).name;
    return name == "fire" || name == "nether_portal";
}

bool GameSession::findPortalFrame(int x, int y, int z, bool axisZ, PortalFrame& frame) const {
    const World& world = worldRenderer.world;
    const BlockRegistry& r = *blockRegistry;
    const int obsidianIndex = portalBlockIndex(r, "obsidian");
    const auto obsidian = [&](int64_t bx, int64_t by, int64_t bz) {
        return isPortalBlockOf(r, portalBlockAt(world, bx, by, bz), obsidianIndex);
    };
    const auto space = [&](int64_t bx, int64_t by, int64_t bz) {
        return isPortalSpace(portalBlockAt(world, bx, by, bz));
    };
    // Column c along the axis from the block: its x and z.
    const int64_t sx = axisZ ? 0 : 1, sz = axisZ ? 1 : 0;
    const auto cx = [&](int64_t c) { return int64_t(x) + sx * c; };
    const auto cz = [&](int64_t c) { return int64_t(z) + sz * c; };

    // 1. The block itself.
    if (!space(x, y, z)) return false;
    // 2. The bottom row, at most 21 steps down, on obsidian.
    int64_t y0 = y;
    for (int i = 0; i < kPortalMaxSize && space(x, y0 - 1, z); ++i) --y0;
    if (!obsidian(x, y0 - 1, z)) return false;
    // 3. The negative end: the walk against the axis stops at the side wall.
    int64_t c = -1;
    for (int steps = 0; steps < kPortalMaxSize && space(cx(c), y0, cz(c)) && obsidian(cx(c), y0 - 1, cz(c)); ++steps)
        --c;
    if (!obsidian(cx(c), y0, cz(c))) return false;
    const int64_t first = c + 1;
    // 4. The width along the axis, up to the other side wall.
    int64_t width = 0;
    for (c = first; space(cx(c), y0, cz(c)) && obsidian(cx(c), y0 - 1, cz(c)); ++c)
        if (++width > kPortalMaxSize) return false;
    if (width < 2 || !obsidian(cx(c), y0, cz(c))) return false;
    // 5. Rows upwards between the side walls until a row of obsidian. The top row's ends are the
    // frame's corners, which are never tested: its side walls only count below it.
    for (int64_t k = 0; k <= kPortalMaxSize; ++k) {
        const int64_t row = y0 + k;
        int64_t solid = 0, open = 0;
        for (int64_t i = 0; i < width; ++i) {
            if (obsidian(cx(first + i), row, cz(first + i)))
                ++solid;
            else if (space(cx(first + i), row, cz(first + i)))
                ++open;
        }
        if (solid == width) {
            if (k < 3) return false;
            frame = PortalFrame{int32_t(cx(first)), int32_t(y0),    int32_t(cz(first)),
                                axisZ ? 1 : 0,      int32_t(width), int32_t(k)};
            return true;
        }
        if (open != width) return false;
        if (!obsidian(cx(first - 1), row, cz(first - 1)) || !obsidian(cx(first + width), row, cz(first + width)))
            return false;
    }
    return false;
}

bool GameSession::lightNetherPortal(int x, int y, int z) {
    // 1. Local worlds outside the End, with the rule and the block.
    if (isRemote() || dimension == 2 || !gameRuleIsTrue("allow_entering_nether_using_portals")) return false;
    const BlockRegistry& r = *blockRegistry;
    const std::optional<Block> portal = r.defaultState("nether_portal");
    if (!portal) return false;
    const int portalIndex = portalBlockIndex(r, "nether_portal");
    // 2. Along x, then along z.
    for (const bool axisZ : {false, true}) {
        PortalFrame f;
        if (!findPortalFrame(x, y, z, axisZ, f)) continue;
        const int sx = axisZ ? 0 : 1, sz = axisZ ? 1 : 0;
        bool holdsPortal = false;
        for (int i = 0; i < f.width && !holdsPortal; ++i)
            for (int k = 0; k < f.height && !holdsPortal; ++k)
                holdsPortal =
                    isPortalBlockOf(r, worldRenderer.world.getBlock(f.x + sx * i, f.y + k, f.z + sz * i), portalIndex);
        if (holdsPortal) continue;
        const Block state = r.withProperty(*portal, "axis", axisZ ? "z" : "x");
        placingPortalBlocks = true;
        ++worldRenderer.editBatchDepth;
        for (int i = 0; i < f.width; ++i)
            for (int k = 0; k < f.height; ++k) setBlock(f.x + sx * i, f.y + k, f.z + sz * i, state);
        worldRenderer.flushBlockEdits();
        placingPortalBlocks = false;
        const double half = f.width / 2.0;
        const double at[3] = {f.x + 0.5 + (axisZ ? 0.0 : half), f.y + 0.5, f.z + 0.5 + (axisZ ? half : 0.0)};
        playSound("block.portal.ambient", 4, 1.0f, 1.0f, at);
        return true;
    }
    return false;
}

void GameSession::breakNetherPortal(int x, int y, int z) {
    // 1.
    if (isRemote() || placingPortalBlocks) return;
    const BlockRegistry& r = *blockRegistry;
    const int portalIndex = portalBlockIndex(r, "nether_portal"), obsidianIndex = portalBlockIndex(r, "obsidian");
    if (portalIndex < 0) return;
    placingPortalBlocks = true;
    ++worldRenderer.editBatchDepth;
    const World& world = worldRenderer.world;
    // 2-4. The portal blocks beside each popped position that lost a side go, and spread it.
    std::vector<std::array<int, 3>> stack{{x, y, z}};
    for (int pops = 0; !stack.empty() && pops < kPortalBreakPops; ++pops) {
        const std::array<int, 3> p = stack.back();
        stack.pop_back();
        for (const auto& d : kPortalNeighbours) {
            const int nx = p[0] + d[0], ny = p[1] + d[1], nz = p[2] + d[2];
            const Block n = portalBlockAt(world, nx, ny, nz);
            if (!isPortalBlockOf(r, n, portalIndex)) continue;
            const std::string_view axis = r.propertyValue(n, "axis");
            const bool alongX = axis == "x";
            const int in[4][3] = {
                {0, -1, 0}, {0, 1, 0}, {alongX ? -1 : 0, 0, alongX ? 0 : -1}, {alongX ? 1 : 0, 0, alongX ? 0 : 1}};
            bool held = true;
            for (const auto& o : in) {
                const Block side = portalBlockAt(world, int64_t(nx) + o[0], int64_t(ny) + o[1], int64_t(nz) + o[2]);
                if (isPortalBlockOf(r, side, obsidianIndex)) continue;
                if (isPortalBlockOf(r, side, portalIndex) && r.propertyValue(side, "axis") == axis) continue;
                held = false;
                break;
            }
            if (held) continue;
            setBlock(nx, ny, nz, 0);
            stack.push_back({nx, ny, nz});
        }
    }
    worldRenderer.flushBlockEdits();
    // 5.
    placingPortalBlocks = false;
}

bool GameSession::playerInBlock(const char* name) const {
    const Aabb box = player.boundingBox();
    for (const double v : {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ})
        if (!std::isfinite(v) || std::fabs(v) > double(kPortalWorldLimit)) return false;
    const BlockRegistry& r = *blockRegistry;
    const int index = portalBlockIndex(r, name);
    if (index < 0) return false;
    const World& world = worldRenderer.world;
    for (int64_t bx = floorToInt(box.minX); bx <= floorToInt(box.maxX); ++bx)
        for (int64_t by = floorToInt(box.minY); by <= floorToInt(box.maxY); ++by)
            for (int64_t bz = floorToInt(box.minZ); bz <= floorToInt(box.maxZ); ++bz)
                if (isPortalBlockOf(r, portalBlockAt(world, bx, by, bz), index)) return true;
    return false;
}

void GameSession::tickPortals() {
    // 1.
    if (isRemote() || !ready || dead) return;
    // 2, 3.
    const bool inNether = playerInBlock("nether_portal"), inEnd = playerInBlock("end_portal");
    const int32_t delay = gameMode() == 1 ? portalRuleNumber(gameRules, "players_nether_portal_creative_delay", "0")
                                          : portalRuleNumber(gameRules, "players_nether_portal_default_delay", "80");
    if (!inNether && !inEnd) {
        // 4. Out of every portal.
        portalTicks = std::max(portalTicks - 4, 0);
        portalCooldown = false;
    } else if (portalCooldown) {
        // 5. Just arrived: nothing counts.
        portalTicks = 0;
    } else {
        // 6. Counting, then travelling.
        if (portalTicks == 0) playSound("block.portal.trigger", 7, 0.25f, 0.8f + 0.4f * uniformDraw(random));
        if (portalTicks < INT32_MAX) ++portalTicks;
        if (inEnd) {
            if (dimension == 2) {
                if (!dragonDefeated) return;
                travelTo(0, spawnX, spawnY, spawnZ, false);
            } else {
                travelTo(2, 100.5, 49, 0.5, false);
            }
        } else if (portalTicks >= std::max(delay, 1)) {
            const Vec3d p = player.position;
            if (dimension == 1)
                travelTo(0, std::clamp(8.0 * p.x, -kPortalScaledLimit, kPortalScaledLimit),
                         std::min(300.0, std::max(-59.0, p.y)),
                         std::clamp(8.0 * p.z, -kPortalScaledLimit, kPortalScaledLimit), true);
            else
                travelTo(1, std::clamp(p.x / 8.0, -kPortalScaledLimit, kPortalScaledLimit),
                         std::min(118.0, std::max(33.0, p.y)),
                         std::clamp(p.z / 8.0, -kPortalScaledLimit, kPortalScaledLimit), true);
            playSound("block.portal.travel", 7, 0.25f, 0.8f + 0.4f * uniformDraw(random));
        }
    }
    // 7, 8. The overlay rises with the time in a portal and falls by 0.05 a tick.
    const float target = !inNether || portalCooldown ? 0.0f : std::min(float(portalTicks) / 80.0f, 1.0f);
    previousPortalEffect = portalEffect;
    portalEffect = target > portalEffect ? target : std::max(portalEffect - 0.05f, target);
}

bool GameSession::findNearestPortal(double x, double z, int radius, PortalFrame& frame) const {
    const BlockRegistry& r = *blockRegistry;
    const int portalIndex = portalBlockIndex(r, "nether_portal");
    // 1.
    if (portalIndex < 0 || !std::isfinite(x) || !std::isfinite(z)) return false;
    const BlockType& portalType = r.blocks[size_t(portalIndex)];
    const auto isPortal = [&](Block b) {
        return b >= portalType.firstState && b < portalType.firstState + portalType.stateCount;
    };
    const int64_t bx = floorToInt(x), bz = floorToInt(z);
    const int64_t minCx = (bx - radius) >> 4, maxCx = (bx + radius) >> 4;
    const int64_t minCz = (bz - radius) >> 4, maxCz = (bz + radius) >> 4;
    // 2, 3. The loaded chunks, chunk z outer; sections that can hold a portal block; y, z, x.
    bool found = false;
    double best = std::numeric_limits<double>::infinity();
    int32_t fx = 0, fy = 0, fz = 0;
    const World& world = worldRenderer.world;
    for (int64_t cz = minCz; cz <= maxCz; ++cz)
        for (int64_t cx = minCx; cx <= maxCx; ++cx) {
            if (cx < INT32_MIN || cx > INT32_MAX || cz < INT32_MIN || cz > INT32_MAX) continue;
            const Chunk* chunk = world.findChunk(ChunkPos{int32_t(cx), int32_t(cz)});
            if (!chunk) continue;
            for (int s = 0; s < kSectionsPerChunk; ++s) {
                const SectionData* section = chunk->sections[size_t(s)].get();
                if (!section || section->mode == SectionData::Single) continue;
                if (section->mode != SectionData::Direct &&
                    std::none_of(section->palette.begin(), section->palette.end(), isPortal))
                    continue;
                for (int ly = 0; ly < 16; ++ly)
                    for (int lz = 0; lz < 16; ++lz)
                        for (int lx = 0; lx < 16; ++lx) {
                            if (!isPortal(section->get(lx, ly, lz))) continue;
                            const int32_t wx = int32_t(cx * 16 + lx), wy = kPortalLowestY + s * 16 + ly,
                                          wz = int32_t(cz * 16 + lz);
                            const double dx = wx + 0.5 - x, dz = wz + 0.5 - z, d = dx * dx + dz * dz;
                            if (d < best || (d == best && wy < fy)) {
                                best = d;
                                fx = wx, fy = wy, fz = wz;
                                found = true;
                            }
                        }
            }
        }
    // 4.
    if (!found || best > double(radius) * double(radius)) return false;
    // 5. The frame from the column's lowest portal block.
    const bool axisZ = r.propertyValue(world.getBlock(fx, fy, fz), "axis") != "x";
    while (fy > kPortalLowestY && isPortal(world.getBlock(fx, fy - 1, fz))) --fy;
    return findPortalFrame(fx, fy, fz, axisZ, frame);
}

bool GameSession::buildArrivalPortal(double x, double y, double z, int32_t targetDimension, PortalFrame& frame) {
    // 1.
    const int top = targetDimension == 1 ? 118 : 300, bottom = targetDimension == 1 ? 33 : -58;
    const int32_t X = floorToInt(x), Y = floorToInt(y), Z = floorToInt(z);
    const World& world = worldRenderer.world;
    // 2. The best free 4 x 4 spot on solid ground over the 33 x 33 columns. Each row of columns is
    // read once: for y from bottom - 1 to top + 3 whether a block is solid and whether it is clear.
    const int levels = top + 3 - (bottom - 1) + 1;
    const auto level = [&](int yy) { return size_t(yy - (bottom - 1)); };
    bool found = false;
    double bestScore = 0;
    int32_t t = X, o = std::min(std::max(bottom + 1, Y), top - 1), u = Z;
    std::vector<ArrivalColumn> row(36);
    for (int dz = -16; dz <= 16; ++dz) {
        const int64_t rz = int64_t(Z) + dz;
        if (rz < -kPortalWorldLimit || rz > kPortalWorldLimit) continue;
        // Columns X - 17 .. X + 18 of this row.
        for (int i = 0; i < 36; ++i) {
            const int64_t cx = int64_t(X) - 17 + i;
            ArrivalColumn& c = row[size_t(i)];
            c.solid.assign(size_t(levels), 0);
            c.clear.assign(size_t(levels), 1);
            if (cx < -kPortalWorldLimit || cx > kPortalWorldLimit) continue;
            const Chunk* chunk = world.findChunk(ChunkPos::ofBlock(int(cx), int(rz)));
            if (!chunk) continue;
            // A column is mostly runs of one state: each run is classified once.
            bool known = false, solid = false, clear = true;
            Block last = 0;
            for (int yy = bottom - 1; yy <= top + 3; ++yy) {
                const Block b = chunk->getBlock(int(cx) & 15, yy, int(rz) & 15);
                if (!known || b != last) {
                    known = true;
                    last = b;
                    solid = isSolidBlock(b);
                    clear = !solid && !isHazardBlock(b);
                }
                c.solid[level(yy)] = solid;
                c.clear[level(yy)] = clear;
            }
        }
        for (int dx = -16; dx <= 16; ++dx) {
            const int64_t rx = int64_t(X) + dx;
            if (rx < -kPortalWorldLimit || rx > kPortalWorldLimit || !worldRenderer.hasChunkAt(int(rx), int(rz)))
                continue;
            const ArrivalColumn* span[4] = {&row[size_t(dx + 16)], &row[size_t(dx + 17)], &row[size_t(dx + 18)],
                                            &row[size_t(dx + 19)]};
            for (int L = top; L >= bottom; --L) {
                bool fits = true;
                for (int j = 0; j < 4 && fits; ++j) {
                    const ArrivalColumn& c = *span[j];
                    fits = c.solid[level(L - 1)] && c.clear[level(L)] && c.clear[level(L + 1)] &&
                           c.clear[level(L + 2)] && c.clear[level(L + 3)];
                }
                if (!fits) continue;
                // The score: 4 (dx^2 + dz^2) + |L - y|; the first of equal scores stays.
                const double score = 4.0 * (dx * dx + dz * dz) + std::fabs(double(L) - y);
                if (!found || score < bestScore) {
                    found = true;
                    bestScore = score;
                    t = int32_t(rx), o = L, u = int32_t(rz);
                }
                break;
            }
        }
    }
    // 4. Nothing without the blocks.
    const BlockRegistry& r = *blockRegistry;
    const std::optional<Block> obsidian = r.defaultState("obsidian"), portal = r.defaultState("nether_portal");
    if (!obsidian || !portal) return false;
    // 5. The frame, then the floor and the air on both sides.
    const Block portalX = r.withProperty(*portal, "axis", "x");
    placingPortalBlocks = true;
    ++worldRenderer.editBatchDepth;
    for (int i = 0; i <= 3; ++i)
        for (int k = 0; k <= 4; ++k)
            setBlock(t - 1 + i, o - 1 + k, u, i == 0 || i == 3 || k == 0 || k == 4 ? *obsidian : portalX);
    for (int bx = t - 1; bx <= t + 2; ++bx)
        for (const int bz : {u - 1, u + 1}) {
            setBlock(bx, o - 1, bz, *obsidian);
            for (int by = o; by <= o + 3; ++by) setBlock(bx, by, bz, 0);
        }
    worldRenderer.flushBlockEdits();
    placingPortalBlocks = false;
    // 6.
    frame = PortalFrame{t, o, u, 0, 2, 3};
    return true;
}

void GameSession::arriveThroughPortal(double x, double y, double z) {
    // 1. A portal near the target, or a new one; without the blocks the player stays at the target.
    PortalFrame f;
    const bool portal =
        findNearestPortal(x, z, dimension == 1 ? 16 : 128, f) || buildArrivalPortal(x, y, z, dimension, f);
    // 2. In the middle of its bottom row, looking along the frame.
    if (portal) {
        const double middle = (f.width - 1) / 2.0;
        if (f.axis == 0)
            player.setPos(f.x + 0.5 + middle, f.y, f.z + 0.5);
        else
            player.setPos(f.x + 0.5, f.y, f.z + 0.5 + middle);
        player.yaw = player.previousYaw = f.axis == 1 ? 90.0f : 0.0f;
        player.motion = Vec3d{};
    }
    // 3.
    pushPlayerOutOfBlocks();
    portalCooldown = true;
}

void GameSession::pushPlayerOutOfBlocks() {
    for (int i = 0; i < kPortalPushOutSteps; ++i) {
        const Aabb box = player.boundingBox();
        if (!aabbCollides(worldRenderer.world, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ)) return;
        player.setPos(player.position.x, player.position.y + 1, player.position.z);
    }
}

}  // namespace drovik
