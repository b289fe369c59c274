/*
 * Carves caves and canyons into a chunk and then sets ore veins in the rock that is left. Carving
 * has two halves: a plan per source chunk, which depends only on the seed and that chunk's
 * position and is cached in mutex-guarded shards, and its application to the target chunk, clipped
 * to its borders. Ores are hashed from seed, source chunk and row instead, so neighbouring chunks
 * work out the same vein independently. Carving must come first, because ore placement looks for
 * the air it leaves. The order of random draws is part of the result throughout.
 */
#include "client/worldgen/underground.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "client/worldgen/biome_source.h"
#include "client/worldgen/noise.h"

namespace drovik::worldgen {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTurn = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr uint64_t G = kGoldenGamma;

// The carvable block names besides every "_ore" and "_terracotta".
constexpr std::array<std::string_view, 25> kCarvable = {
    "stone",  "granite",   "diorite",   "andesite",      "tuff",       "deepslate",   "calcite",
    "dirt",   "coarse_dirt", "podzol",  "grass_block",   "mycelium",   "rooted_dirt", "sand",
    "red_sand", "gravel",  "sandstone", "red_sandstone", "terracotta", "clay",        "snow_block",
    "powder_snow", "packed_ice", "snow", "moss_block"};

// The order must match the state slots. Ore kinds 1 to 6 read states[6 + kind], slots 7 to 12,
// which is why dirt appears a second time at slot 11 besides its soil slot 4.
constexpr std::array<const char*, Underground::StateSlots> kStateNames = {
    "lava", "water", "grass_block", "mycelium", "dirt", "stone", "deepslate",
    "granite", "diorite", "andesite", "tuff", "dirt", "gravel"};

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length is tested first because the unsigned subtraction would wrap for a shorter text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An unknown name gives state 0, which the carver writes as air and placeOres takes as "no
// replacement".
Block stateOrAir(const BlockRegistry& registry, std::string_view name) {
    return registry.parseState(name).value_or(Block{0});
}

// The first round of mix64 and the shift of its second, without the second multiplication. Its
// results serve as bases that mix64 finishes.
uint64_t mixHalf(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    return z ^ (z >> 27);
}

// The arguments are not interchangeable: (0, 1) gives 1, while (1, 0) gives 1 ^ 64 = 65.
uint64_t hashCombine(uint64_t h, uint64_t v) { return h ^ (v + (h << 6) + (h >> 2)); }

// Moves a walk one step along its yaw and pitch (single-precision angles).
void moveStep(double& x, double& y, double& z, float yaw, float pitch) {
    // Scaling the horizontal part by the cosine of the pitch gives each step a length of one
    // block, which canReach relies on when it counts remaining steps as distance. The products are
    // formed in float and only then widened; forming them in double would shift the path.
    const float c = std::cos(pitch);
    x += static_cast<double>(std::cos(yaw) * c);
    y += static_cast<double>(std::sin(pitch));
    z += static_cast<double>(std::sin(yaw) * c);
}

// A branch starts as a copy of its parent's record, so it inherits the multipliers and n; `start`
// is the index at which it takes over.
struct WalkStart {
    double x, y, z;
    double hMult, vMult;
    float thickness, yaw, pitch;
    int32_t start, n;
};

// Records the steps of one tunnel and, if it splits, of its two branches. A branch's thickness is
// at most 1 and a split needs more than 1, so the recursion ends after one level.
void walkTunnel(Underground::Tunnel& tunnel, int64_t seed, WalkStart w) {
    tunnel.branchCount = w.n;
    tunnel.thickness = w.thickness;
    LegacyRandomSource random(seed);
    // Drawn even for tunnels too thin to split, so that later draws keep their place. With n = 112
    // the split falls on an index from 28 to 83.
    const int32_t split = (w.n >= 2 ? random.nextInt(w.n / 2) : 0) + w.n / 4;
    const float keep = random.nextInt(6) == 0 ? 0.92f : 0.7f;
    float pitchSpeed = 0.0f, yawSpeed = 0.0f;
    for (int32_t i = w.start; i < w.n; ++i) {
        // The walk moves before it records, so even the first step lies one block from the start.
        // The angles then turn by the speeds of the previous step, and only afterwards do the
        // speeds take new draws.
        moveStep(w.x, w.y, w.z, w.yaw, w.pitch);
        w.pitch = w.pitch * keep + pitchSpeed * 0.1f;
        w.yaw += yawSpeed * 0.1f;
        pitchSpeed = pitchSpeed * 0.9f + random.turnDelta(2.0f);
        yawSpeed = yawSpeed * 0.75f + random.turnDelta(4.0f);
        // The parent stops here without recording this step. Its generator supplies seed and
        // thickness for one branch and then for the other, in that order, and the branches leave a
        // quarter turn to either side.
        if (i == split && w.thickness > 1.0f) {
            tunnel.branches.resize(2);
            for (int b = 0; b < 2; ++b) {
                const int64_t branchSeed = random.nextLong();
                WalkStart branch = w;
                branch.thickness = random.nextFloat() * 0.5f + 0.5f;
                branch.yaw = b == 0 ? w.yaw - kQuarterTurn : w.yaw + kQuarterTurn;
                branch.pitch = w.pitch / 3.0f;
                // Keeping the index and n continues the parent's sine taper instead of starting a
                // new one.
                branch.start = i;
                walkTunnel(tunnel.branches[static_cast<size_t>(b)], branchSeed, branch);
            }
            return;
        }
        // One step in four on average is left out of the carving, though the walk has already
        // moved through it.
        if (random.nextInt(4) != 0) {
            // The radius is 1.5 at the start and widest halfway: thickness 2 at step 56 of 112
            // gives 1.5 + 2 = 3.5 before the multipliers.
            const double base = 1.5 + static_cast<double>(stepSine(i, w.n) * w.thickness);
            tunnel.steps.push_back({w.x, w.y, w.z, base * w.hMult, base * w.vMult, i});
        }
    }
}

}  // namespace

// Replaces whatever state the generator had, so the outcome depends only on salt and chunk. The
// coordinates are sign-extended and multiplied by two draws made from the salt. For chunk (0, 0)
// both products vanish and the final seed is the salt itself.
void setLargeFeatureSeed(LegacyRandomSource& random, int64_t salt, int32_t sx, int32_t sz) {
    random.setSeed(salt);
    const auto a = static_cast<uint64_t>(random.nextLong());
    const auto b = static_cast<uint64_t>(random.nextLong());
    const uint64_t mixed = (static_cast<uint64_t>(static_cast<int64_t>(sx)) * a) ^
                           (static_cast<uint64_t>(static_cast<int64_t>(sz)) * b) ^ static_cast<uint64_t>(salt);
    random.setSeed(static_cast<int64_t>(mixed));
}

// Tells whether the rest of a walk may still touch the chunk, measured from the chunk's centre.
// Squares are compared: at step 100 of 112 with thickness 2, the limit is 12 * 12 + 20 * 20 = 544,
// about 23.3 blocks. Changing the formula changes where walks are cut off, and so the terrain.
bool canReach(int32_t minX, int32_t minZ, double x, double z, int32_t i, int32_t n, float thickness) {
    const double dx = x - (static_cast<double>(minX) + 8.0);
    const double dz = z - (static_cast<double>(minZ) + 8.0);
    const double left = static_cast<double>(n) - static_cast<double>(i);
    const auto w = static_cast<double>((2.0f + thickness) + 16.0f);
    return dx * dx + dz * dz - left * left <= w * w;
}

// Clips a shape to the chunk in local x and z and world y; false, with `box` untouched, when its
// centre is too far away. True may still come with an empty range, over which the caller's loops
// do nothing. With minX 0, x 8 and hr 3, the range runs from 4 to 11.
bool carveBox(int32_t minX, int32_t minZ, double x, double y, double z, double hr, double vr, int minY, int maxY,
              CarveBox& box) {
    const double centreX = static_cast<double>(minX) + 8.0;
    const double centreZ = static_cast<double>(minZ) + 8.0;
    if (std::fabs(x - centreX) > 2.0 * hr + 16.0 || std::fabs(z - centreZ) > 2.0 * hr + 16.0) return false;
    box.x0 = std::max<int64_t>(int64_t{floorInt(x - hr)} - minX - 1, 0);
    box.x1 = std::min<int64_t>(int64_t{floorInt(x + hr)} - minX, 15);
    box.z0 = std::max<int64_t>(int64_t{floorInt(z - hr)} - minZ - 1, 0);
    box.z1 = std::min<int64_t>(int64_t{floorInt(z + hr)} - minZ, 15);
    // yLow is exclusive in carveShape, so the lowest row of the buffer is never carved.
    box.yLow = std::max<int64_t>(int64_t{floorInt(y - vr)} - 1, minY);
    box.yHigh = std::min<int64_t>(int64_t{floorInt(y + vr)} + 1, maxY);
    return true;
}

// Half a sine wave over the walk: 0 at step 0, 1 at n / 2.
float stepSine(int32_t i, int32_t n) {
    return std::sin(kPi * static_cast<float>(i) / static_cast<float>(n));
}

// A row's position is hashed into its veins, so inserting or moving a row changes the veins of
// every row whose index shifts. Rows also act on each other in this order, since a later one finds
// the blocks an earlier one has replaced.
const std::array<Underground::OreRow, 26>& Underground::oreTable() {
    static const std::array<OreRow, 26> table = {{
        {"coal", 30, 0, 17, 136, 320, false, 0.0f, 0, 0},
        {"coal", 20, 0, 17, 0, 192, true, 0.5f, 0, 0},
        {"iron", 90, 0, 9, 80, 384, true, 0.0f, 0, 0},
        {"iron", 10, 0, 9, -24, 56, true, 0.0f, 0, 0},
        {"iron", 10, 0, 4, -64, 72, false, 0.0f, 0, 0},
        {"copper", 16, 0, 10, -16, 112, true, 0.0f, 0, 0},
        {"gold", 4, 0, 9, -64, 32, true, 0.5f, 0, 0},
        {"gold", 1, 2, 9, -64, -48, false, 0.5f, 0, 0},
        {"gold", 50, 0, 9, 32, 256, false, 0.0f, 0, 1},
        {"redstone", 4, 0, 8, -64, 15, false, 0.0f, 0, 0},
        {"redstone", 8, 0, 8, -96, -32, true, 0.0f, 0, 0},
        {"lapis", 2, 0, 7, -32, 32, true, 0.0f, 0, 0},
        {"lapis", 4, 0, 7, -64, 64, false, 1.0f, 0, 0},
        {"diamond", 7, 0, 4, -144, 16, true, 0.5f, 0, 0},
        {"diamond", 1, 9, 12, -144, 16, true, 0.7f, 0, 0},
        {"diamond", 4, 0, 8, -144, 16, true, 1.0f, 0, 0},
        {"emerald", 100, 0, 3, -16, 480, true, 0.0f, 0, 2},
        {"dirt", 7, 0, 33, 0, 160, false, 0.0f, 5, 0},
        {"gravel", 14, 0, 33, -64, 320, false, 0.0f, 6, 0},
        {"granite", 1, 6, 64, 64, 128, false, 0.0f, 1, 0},
        {"granite", 2, 0, 64, 0, 60, false, 0.0f, 1, 0},
        {"diorite", 1, 6, 64, 64, 128, false, 0.0f, 2, 0},
        {"diorite", 2, 0, 64, 0, 60, false, 0.0f, 2, 0},
        {"andesite", 1, 6, 64, 64, 128, false, 0.0f, 3, 0},
        {"andesite", 2, 0, 64, 0, 60, false, 0.0f, 3, 0},
        {"tuff", 2, 0, 64, -64, 0, false, 0.0f, 4, 0},
    }};
    return table;
}

// Turns block names into tables indexed by block and by state, so that the loops over blocks
// compare no strings.
Underground::Underground(const BlockRegistry& registry, int64_t seed)
    : registry(registry), seed(seed), shards(std::make_unique<PlanCacheShard[]>(16)) {
    for (size_t i = 0; i < states.size(); ++i) states[i] = stateOrAir(registry, kStateNames[i]);
    carvable.assign(registry.blocks.size(), 0);
    topSoil.assign(registry.blocks.size(), 0);
    oreHost.assign(registry.blocks.size(), 0);
    for (size_t b = 0; b < registry.blocks.size(); ++b) {
        const std::string_view name = registry.blocks[b].name;
        const bool listed = std::find(kCarvable.begin(), kCarvable.end(), name) != kCarvable.end();
        carvable[b] = listed || endsWith(name, "_ore") || endsWith(name, "_terracotta") ? 1 : 0;
        topSoil[b] = name == "grass_block" ? 1 : name == "mycelium" ? 2 : 0;
        if (name == "stone" || name == "granite" || name == "diorite" || name == "andesite") oreHost[b] = 1;
        else if (name == "deepslate") oreHost[b] = 2;
        else if (name == "tuff") oreHost[b] = 3;
    }
    // The host kind by state, as placeOres reads it through the state's block.
    const auto hostOfBlock = [&](size_t type) { return type < oreHost.size() ? oreHost[type] : uint8_t{0}; };
    stateOreHost.resize(registry.states.size());
    for (size_t state = 0; state < stateOreHost.size(); ++state)
        stateOreHost[state] = hostOfBlock(registry.stateInfo(static_cast<Block>(state)).block);
    // The first id past the list is looked up once; its host kind then stands for every state that
    // placeOres finds outside the table.
    if (registry.states.size() <= 0xFFFF)
        unlistedOreHost = hostOfBlock(registry.stateInfo(static_cast<Block>(registry.states.size())).block);
    const auto& table = oreTable();
    oreRows.assign(table.begin(), table.end());
    for (const OreRow& row : oreRows) {
        // The swelling of a vein along its length depends only on the row's size, so it is
        // computed once: for size 8, 0 at point 0 and 1 at point 4.
        std::vector<double> profile(static_cast<size_t>(row.size));
        for (int32_t j = 0; j < row.size; ++j)
            profile[static_cast<size_t>(j)] =
                std::sin((static_cast<float>(j) / static_cast<float>(row.size)) * kPi);
        oreProfiles.push_back(std::move(profile));
        // The first state goes into stone-like hosts, the second into deepslate.
        std::array<Block, 2> ore{0, 0};
        if (row.kind == 0) {
            const std::string name(row.name);
            ore[0] = stateOrAir(registry, name + "_ore");
            ore[1] = stateOrAir(registry, "deepslate_" + name + "_ore");
            if (registry.stateInfo(ore[1]).flags & BlockStateFlag::Air) ore[1] = ore[0];
        }
        // Rows that are not ores push a pair of zeros too, which keeps the index equal to that of
        // oreRows and oreProfiles.
        oreStates.push_back(ore);
    }
}

Underground::~Underground() = default;

// ---- plans ----

void Underground::cachePlan(uint64_t key, std::shared_ptr<const SourcePlan> plan) const {
    PlanCacheShard& shard = shards[planShard(key)];
    std::shared_ptr<const SourcePlan> evicted;  // released after the lock
    std::lock_guard lock(shard.mutex);
    // Another thread may have stored the same plan meanwhile. Its entry stays, and the key is not
    // queued again, so the queue holds each cached key once.
    if (!shard.plans.emplace(key, std::move(plan)).second) return;
    shard.order.push_back(key);
    // The plan inserted first leaves first; a lookup does not renew it. Callers still using an
    // evicted plan keep it alive through their own pointer.
    while (shard.order.size() > kShardCapacity) {
        const auto it = shard.plans.find(shard.order.front());
        evicted = std::move(it->second);
        shard.plans.erase(it);
        shard.order.pop_front();
    }
}

std::shared_ptr<const Underground::SourcePlan> Underground::plan(int32_t sx, int32_t sz) const {
    const uint64_t key = planKey(sx, sz);
    PlanCacheShard& shard = shards[planShard(key)];
    {
        std::lock_guard lock(shard.mutex);
        const auto it = shard.plans.find(key);
        if (it != shard.plans.end()) return it->second;
    }
    // Made without the lock, so slow planning does not block the shard. Two threads may plan the
    // same chunk at once, but the plans are equal and only work is lost.
    std::shared_ptr<const SourcePlan> made = makePlan(sx, sz);
    cachePlan(key, made);
    return made;
}

// Draws everything that starts in one source chunk, in world coordinates and without regard to any
// target chunk, so that all chunks it reaches can share the plan.
std::shared_ptr<const Underground::SourcePlan> Underground::makePlan(int32_t sx, int32_t sz) const {
    auto plan = std::make_shared<SourcePlan>();
    LegacyRandomSource random;
    const double baseX = 16.0 * static_cast<double>(sx);
    const double baseZ = 16.0 * static_cast<double>(sz);
    struct Configuration {
        float probability;
        int32_t topY;
    };
    constexpr std::array<Configuration, 2> configurations = {{{0.15f, 180}, {0.07f, 47}}};
    for (size_t k = 0; k < configurations.size(); ++k) {
        // Each configuration reseeds with its own salt, seed + 0 or seed + 1, so the draws of one
        // do not disturb the other.
        setLargeFeatureSeed(random, static_cast<int64_t>(static_cast<uint64_t>(seed) + k), sx, sz);
        if (random.nextFloat() > configurations[k].probability) continue;
        // The nesting favours small counts. The result lies between 0 and 14, so a source that
        // passed the chance may still have no cave.
        const int32_t count = random.nextInt(random.nextInt(random.nextInt(15) + 1) + 1);
        const int32_t topY = configurations[k].topY;
        for (int32_t c = 0; c < count; ++c) {
            Cave cave;
            const double x = baseX + random.nextInt(16);
            // Both ends are included: topY 180 gives nextInt(237) - 56, from -56 to 180.
            const double y = topY >= -56 ? random.nextInt(topY + 57) - 56 : -56;
            const double z = baseZ + random.nextInt(16);
            const float hMult = random.nextFloat() * 0.7f + 0.7f;
            const float vMult = random.nextFloat() * 0.49999994f + 0.8f;
            // Between -1.0 and -0.4 in units of the vertical radius; carveShape leaves everything
            // at or below it, which flattens the floor.
            cave.floorLevel = random.nextFloat() * 0.6f + -1.0f;
            int32_t tunnels = 1;
            if (random.nextInt(4) == 0) {
                const float yScale = random.nextFloat() * 0.79999995f + 0.1f;
                const float t = random.nextFloat() * 6.0f + 1.0f;
                const double r = 1.5 + static_cast<double>(t);
                cave.hasRoom = true;
                cave.roomX = x + 1.0;
                cave.roomY = y;
                cave.roomZ = z;
                cave.roomHorizontalRadius = r;
                cave.roomVerticalRadius = r * static_cast<double>(yScale);
                tunnels = 1 + random.nextInt(4);
            }
            for (int32_t t = 0; t < tunnels; ++t) {
                const float yaw = random.nextFloat() * kTurn;
                const float pitch = (random.nextFloat() - 0.5f) * 0.25f;
                float thickness = random.nextFloat() * 2.0f;
                // A statement of its own because the order in which the operands of one sum are
                // evaluated is unspecified, and the two draws must not change places. The same
                // holds for the factors below.
                thickness += random.nextFloat();
                if (random.nextInt(10) == 0) {
                    const float a = random.nextFloat();
                    const float b = random.nextFloat();
                    thickness *= a * b * 3.0f + 1.0f;
                }
                const int32_t n = 112 - random.nextInt(28);
                // The tunnel walks on a generator of its own, so however many draws it takes, the
                // next tunnel here starts from the same state.
                const int64_t tunnelSeed = random.nextLong();
                Tunnel tunnel;
                walkTunnel(tunnel, tunnelSeed, {x, y, z, hMult, vMult, thickness, yaw, pitch, 0, n});
                cave.tunnels.push_back(std::move(tunnel));
            }
            plan->caves.push_back(std::move(cave));
        }
    }

    // A third salt, so the canyon does not depend on how many draws the caves made.
    setLargeFeatureSeed(random, static_cast<int64_t>(static_cast<uint64_t>(seed) + 2), sx, sz);
    if (random.nextFloat() <= 0.01f) {
        double x = baseX + random.nextInt(16);
        double y = 10 + random.nextInt(58);
        double z = baseZ + random.nextInt(16);
        float yaw = random.nextFloat() * kTurn;
        float pitch = random.nextFloat() * 0.25f + -0.125f;
        float thickness = random.nextFloat() * 4.0f;
        thickness += random.nextFloat() * 2.0f;
        const float spread = random.nextFloat() * 0.25f + 0.75f;
        const int32_t n = static_cast<int32_t>(112.0f * spread);  // spread lies in [0.75, 1)
        const int64_t canyonSeed = random.nextLong();
        plan->hasCanyon = true;
        plan->canyonBranchCount = n;
        plan->canyonThickness = thickness;

        LegacyRandomSource walk(canyonSeed);
        float g = 1.0f;
        for (int i = 0; i < kOverworldHeight; ++i) {
            // The first row draws without asking nextInt. Later rows keep the previous width two
            // times in three, which leaves walls with ledges several rows high.
            if (i == 0 || walk.nextInt(3) == 0) {
                const float a = walk.nextFloat();
                g = 1.0f + a * walk.nextFloat();
            }
            // Squared because it multiplies a squared distance in carveShape: g = 2 gives 4, which
            // halves the width of the row.
            plan->widthFactors[static_cast<size_t>(i)] = g * g;
        }
        float pitchSpeed = 0.0f, yawSpeed = 0.0f;
        for (int32_t j = 0; j < n; ++j) {
            moveStep(x, y, z, yaw, pitch);
            const double base = 1.5 + static_cast<double>(stepSine(j, n) * thickness);
            // The draws for the two radii come before the two turns and the skip below; this order
            // fixes the canyon's course.
            const double hr = base * static_cast<double>(walk.nextFloat() * 0.25f + 0.75f);
            const double vr = 3.0 * base * static_cast<double>(walk.nextFloat() * 0.25f + 0.75f);
            pitch = pitch * 0.7f + pitchSpeed * 0.05f;
            yaw += yawSpeed * 0.05f;
            pitchSpeed = pitchSpeed * 0.8f + walk.turnDelta(2.0f);
            yawSpeed = yawSpeed * 0.5f + walk.turnDelta(4.0f);
            if (walk.nextInt(4) != 0) plan->canyonSteps.push_back({x, y, z, hr, vr, j});
        }
    }
    return plan;
}

// ---- carving ----

int32_t columnBufferHeight(size_t blocks, int32_t minY, int32_t lowest, int32_t highest) {
    // 0 means refused, and carveChunk throws on it before touching a block. With lowest -64 and
    // highest 319, 98304 blocks from y -64 make 384 rows, exactly the 319 + 64 + 1 permitted.
    if (blocks == 0 || blocks % 256 != 0 || minY < lowest) return 0;
    const size_t height = blocks / 256;
    if (height > static_cast<size_t>(int64_t{highest} - minY + 1)) return 0;
    return static_cast<int32_t>(height);
}

void Underground::carveChunk(std::vector<Block>& blocks, int32_t cx, int32_t cz, const BiomeSource& biomes,
                             int32_t minY) const {
    const int32_t height = columnBufferHeight(blocks.size(), minY, kOverworldMinY, kOverworldMinY + kOverworldHeight - 1);
    if (height == 0)
        throw std::invalid_argument("The overworld carver needs 16 x 16 columns within y -64 to 320, not " +
                                    std::to_string(blocks.size()) + " blocks from y " + std::to_string(minY) + ".");
    Context ctx;
    ctx.blocks = &blocks;
    // Multiplied as unsigned so that a far chunk coordinate wraps instead of overflowing a signed
    // integer.
    ctx.minX = static_cast<int32_t>(static_cast<uint32_t>(cx) * 16u);
    ctx.minZ = static_cast<int32_t>(static_cast<uint32_t>(cz) * 16u);
    ctx.minY = minY;
    ctx.height = height;
    // One below the lowest row, the value that a chunk of nothing but air keeps; placeOres then
    // skips every sphere.
    ctx.chunkTop = minY - 1;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            uint8_t water = 0;
            int32_t top = minY - 1;
            // Finds the highest block that is not air and whether it is water. This is done once,
            // before carving. Carving and ores only replace blocks that are already there, so the
            // heights remain upper limits afterwards.
            for (int y = ctx.maxY(); y >= minY; --y) {
                const uint16_t flags = registry.stateInfo(ctx.at(x, y, z)).flags;
                if (flags & BlockStateFlag::Air) continue;
                water = (flags & BlockStateFlag::Water) ? 1 : 0;
                top = y;
                break;
            }
            ctx.waterColumn[static_cast<size_t>(z * 16 + x)] = water;
            ctx.columnTop[static_cast<size_t>(z * 16 + x)] = top;
            ctx.chunkTop = std::max(ctx.chunkTop, top);
        }
    ctx.topsKnown = true;
    // A walk takes at most about 112 steps of one block, 7 chunks, so the plans of sources up to 8
    // chunks away on each side are applied, 17 x 17 in all.
    for (int64_t sz = cz - 8; sz <= int64_t{cz} + 8; ++sz)
        for (int64_t sx = cx - 8; sx <= int64_t{cx} + 8; ++sx)
            carve(ctx, static_cast<int32_t>(sx), static_cast<int32_t>(sz));
    // One chunk on each side is enough: the largest veins, size 64, reach 8 blocks from their
    // origin plus a radius below 4.51, less than 16.
    for (int64_t oz = cz - 1; oz <= int64_t{cz} + 1; ++oz)
        for (int64_t ox = cx - 1; ox <= int64_t{cx} + 1; ++ox)
            placeOres(ctx, static_cast<int32_t>(ox), static_cast<int32_t>(oz), biomes);
}

void Underground::carve(Context& ctx, int32_t sx, int32_t sz) const {
    // Holding the pointer keeps the plan alive if another thread evicts it during the carving.
    const std::shared_ptr<const SourcePlan> p = plan(sx, sz);
    for (const Cave& cave : p->caves) {
        if (cave.hasRoom)
            carveEllipsoid(ctx, cave.roomX, cave.roomY, cave.roomZ, cave.roomHorizontalRadius, cave.roomVerticalRadius,
                           cave.floorLevel);
        for (const Tunnel& tunnel : cave.tunnels) carveTunnel(ctx, tunnel, cave.floorLevel);
    }
    // The floor level of 0.0 is not read, because carveShape ignores it when width factors are
    // given.
    if (p->hasCanyon)
        carveSteps(ctx, p->canyonSteps, p->canyonBranchCount, p->canyonThickness, 0.0, p->widthFactors.data());
}

void Underground::carveTunnel(Context& ctx, const Tunnel& tunnel, double floorLevel) const {
    for (const Step& s : tunnel.steps) {
        // Ends the branches as well, since they continue from the end of these steps.
        if (!canReach(ctx.minX, ctx.minZ, s.x, s.z, s.index, tunnel.branchCount, tunnel.thickness)) return;
        carveShape(ctx, s.x, s.y, s.z, s.horizontalRadius, s.verticalRadius, floorLevel, nullptr);
    }
    for (const Tunnel& branch : tunnel.branches) carveTunnel(ctx, branch, floorLevel);
}

void Underground::carveSteps(Context& ctx, const std::vector<Step>& steps, int32_t n, float thickness,
                             double floorLevel, const float* widthFactors) const {
    for (const Step& s : steps) {
        if (!canReach(ctx.minX, ctx.minZ, s.x, s.z, s.index, n, thickness)) return;
        carveShape(ctx, s.x, s.y, s.z, s.horizontalRadius, s.verticalRadius, floorLevel, widthFactors);
    }
}

void Underground::carveEllipsoid(Context& ctx, double x, double y, double z, double horizontalRadius,
                                 double verticalRadius, double floorLevel) const {
    // A room is a single shape with no walk behind it, so there is no reach test; carveBox rejects
    // the distant ones.
    carveShape(ctx, x, y, z, horizontalRadius, verticalRadius, floorLevel, nullptr);
}

void Underground::carveShape(Context& ctx, double x, double y, double z, double hr, double vr, double floorLevel,
                             const float* widthFactors) const {
    CarveBox box;
    // The box also keeps every index used below within the chunk and the buffer.
    if (!carveBox(ctx.minX, ctx.minZ, x, y, z, hr, vr, ctx.minY, ctx.maxY(), box)) return;
    const int64_t minX = ctx.minX, minZ = ctx.minZ;
    for (int64_t lx = box.x0; lx <= box.x1; ++lx) {
        // Block centres are measured in radii, so the shape becomes a unit sphere.
        const double dx = (static_cast<double>(minX + lx) + 0.5 - x) / hr;
        for (int64_t lz = box.z0; lz <= box.z1; ++lz) {
            const double dz = (static_cast<double>(minZ + lz) + 0.5 - z) / hr;
            const double flat = dx * dx + dz * dz;
            // Written as a negation so that a NaN is skipped too. The test drops the whole column
            // before its rows are visited.
            if (!(flat < 1.0)) continue;
            bool marked = false;
            Block surface = 0;
            const bool underWater = ctx.waterColumn[static_cast<size_t>(lz * 16 + lx)] != 0;
            // From the top down, so that surface soil is met before the dirt beneath it.
            for (int64_t by = box.yHigh; by > box.yLow; --by) {
                // Tests the centre of the row below, which lifts the shape by one block: with y 0
                // and vr 2, the axis of a cave with a low floor is cut in rows -1 to 2.
                const double dy = (static_cast<double>(by) - 0.5 - y) / vr;
                // For canyons the height counts only a sixth, so the walls stand steep and the box
                // ends them above and below. The index by + 63 is the row below counted from -64,
                // matching the offset in dy; by is at least -63, so it never goes negative. Caves
                // use the plain ellipsoid with its floor cut off.
                if (widthFactors) {
                    if (dy * dy / 6.0 + static_cast<double>(widthFactors[by + 63]) * flat >= 1.0) continue;
                } else if (dy <= floorLevel || flat + dy * dy >= 1.0) {
                    continue;
                }
                const int yi = static_cast<int>(by);
                Block& block = ctx.at(lx, yi, lz);
                const size_t type = registry.stateInfo(block).block;
                const uint8_t soil = type < topSoil.size() ? topSoil[type] : 0;
                // Remembered before the block is carved away, and kept for the rest of the column.
                if (soil != 0) {
                    marked = true;
                    surface = states[soil == 1 ? GrassBlock : Mycelium];
                }
                if (type >= carvable.size() || !carvable[type]) continue;
                // Lava fills everything from -56 down, whatever stands above. Water comes up to 62
                // only in columns whose top block was water at the scan.
                if (yi < -55) block = states[Lava];
                else if (yi <= 62 && underWater) block = states[Water];
                else block = 0;
                // Dirt laid bare under a carved surface takes over the grass or mycelium. If the
                // next row is carved as well, that new soil is removed in turn and passed on, so
                // it ends up on the final floor.
                if (marked && yi > ctx.minY) {
                    Block& below = ctx.at(lx, yi - 1, lz);
                    if (below == states[Dirt]) below = surface;
                }
            }
        }
    }
}

// ---- ores ----

void Underground::placeOres(Context& ctx, int32_t ox, int32_t oz, const BiomeSource& biomes) const {
    // Decided once per source chunk, at its centre and y 64, so that every chunk a vein crosses
    // agrees. Without a biome registry both stay false and the rows bound to a biome are skipped.
    bool badlands = false, windswept = false;
    if (biomes.registry && !biomes.registry->biomes.empty()) {
        const int32_t bx = static_cast<int32_t>(static_cast<uint32_t>(ox) * 16u + 8u);
        const int32_t bz = static_cast<int32_t>(static_cast<uint32_t>(oz) * 16u + 8u);
        uint16_t id = biomes.biomeAt(bx, 64, bz);
        if (id >= biomes.registry->biomes.size()) id = 0;
        const std::string& name = biomes.registry->biomes[id].name;
        badlands = name.find("badlands") != std::string::npos;
        windswept = name.find("windswept") != std::string::npos;
    }
    const auto sox = static_cast<uint64_t>(static_cast<int64_t>(ox));
    const auto soz = static_cast<uint64_t>(static_cast<int64_t>(oz));
    // Hashed from the source chunk, not the target, so each chunk that visits this source finds
    // the same veins.
    const uint64_t chunk =
        mixHalf(hashCombine(static_cast<uint64_t>(seed), ((sox * 0x9E3779B1ull) ^ (soz * 0x85EBCA6Bull)) + G));
    const int64_t minX = ctx.minX, minZ = ctx.minZ;
    // A neighbour outside this chunk's buffer counts as not air.
    const auto isAir = [&](int64_t lx, int64_t y, int64_t lz) {
        if (lx < 0 || lx > 15 || lz < 0 || lz > 15 || y < ctx.minY || y > ctx.maxY()) return false;
        return (registry.stateInfo(ctx.at(lx, y, lz)).flags & BlockStateFlag::Air) != 0;
    };

    // Reused from sphere to sphere to avoid allocations; only the entries refilled for the current
    // sphere are valid.
    thread_local std::vector<double> dySquares;
    const int64_t chunkTop = ctx.topsKnown ? int64_t{ctx.chunkTop} : INT64_MAX;
    for (size_t i = 0; i < oreRows.size(); ++i) {
        const OreRow& row = oreRows[i];
        if ((row.biome == 1 && !badlands) || (row.biome == 2 && !windswept)) continue;
        // Each row has its own hash stream, so skipping a row for its biome or rarity shifts none
        // of the others.
        uint64_t f = mixHalf(hashCombine(chunk, i + G + 1));
        if (row.rarity >= 1) {
            f += G;
            if (mix64(f) % static_cast<uint64_t>(row.rarity) != 0) continue;
        }
        if (row.size <= 0) continue;
        const double size = row.size;
        for (int32_t a = 0; a < row.count; ++a) {
            // Advances once per vein, and all else about the vein comes from e, so a vein rejected
            // early leaves the next one unchanged.
            f += G;
            const uint64_t e = mixHalf(hashCombine(mix64(f), G + static_cast<uint64_t>(a)));
            const int64_t x = int64_t{ox} * 16 + static_cast<int64_t>(mix64(e + G) & 15);
            const int64_t z = int64_t{oz} * 16 + static_cast<int64_t>(mix64(e + 2 * G) & 15);
            const auto d = static_cast<uint64_t>(int64_t{row.maxY} - row.minY);
            uint64_t w = e + 3 * G;
            int64_t y;
            // A uniform row takes any height from minY to maxY inclusive. The other form adds two
            // draws and so favours the middle: for -24 to 56, d is 80, each draw gives 0 to 40,
            // and heights gather around 16.
            if (!row.triangle) {
                y = row.minY + static_cast<int64_t>(mix64(w) % (d + 1));
            } else {
                y = row.minY + static_cast<int64_t>(mix64(e + 3 * G) % (d - d / 2 + 1)) +
                    static_cast<int64_t>(mix64(e + 4 * G) % (d / 2 + 1));
                // Set to the last offset used, so that the angle below does not repeat a height
                // draw.
                w = e + 4 * G;
            }
            const float angle = static_cast<float>(mix64(w + G) >> 40) * 0x1.0p-24f * kPi;
            const float s = std::sin(angle) * static_cast<float>(row.size) / 8.0f;
            const float k = std::cos(angle) * static_cast<float>(row.size) / 8.0f;
            const double startX = static_cast<double>(x) + static_cast<double>(s);
            const double endX = static_cast<double>(x) - static_cast<double>(s);
            const double startZ = static_cast<double>(z) + static_cast<double>(k);
            const double endZ = static_cast<double>(z) - static_cast<double>(k);
            // Each end is shifted by -2, -1 or 0 on its own, which tilts the vein slightly.
            const auto startY = static_cast<double>(y + static_cast<int64_t>(mix64(w + 2 * G) % 3) - 2);
            w += 3 * G;
            const auto endY = static_cast<double>(y + static_cast<int64_t>(mix64(w) % 3) - 2);
            // A bound on every sphere's radius: the profile is at most 1 and u is below 1, so r
            // stays below size / 16 + 0.5.
            const double widen = 0.51 + size / 16.0;
            if (std::max(startX, endX) + widen < static_cast<double>(minX) ||
                std::min(startX, endX) - widen > static_cast<double>(minX + 16) ||
                std::max(startZ, endZ) + widen < static_cast<double>(minZ) ||
                std::min(startZ, endZ) - widen > static_cast<double>(minZ + 16))
                continue;
            for (int32_t j = 0; j < row.size; ++j) {
                const double t = static_cast<double>(j) / size;
                const double cx = startX + t * (endX - startX);
                const double cy = startY + t * (endY - startY);
                const double cz = startZ + t * (endZ - startZ);
                // Must advance for every sphere, before any of them is skipped as outside this
                // chunk; otherwise two chunks would disagree about the spheres that follow.
                w += G;
                const double u = static_cast<double>(mix64(w) >> 11) * 0x1.0p-53;
                // With size 8, at the middle of the vein and u = 0.5: (2 * 0.25 + 1) / 2 = 0.75.
                const double r = ((oreProfiles[i][static_cast<size_t>(j)] + 1.0) * (u * size / 16.0) + 1.0) / 2.0;
                const int64_t x0 = std::max<int64_t>(int64_t{floorInt(cx - r)} - minX, 0);
                const int64_t x1 = std::min<int64_t>(int64_t{floorInt(cx + r)} - minX, 15);
                const int64_t z0 = std::max<int64_t>(int64_t{floorInt(cz - r)} - minZ, 0);
                const int64_t z1 = std::min<int64_t>(int64_t{floorInt(cz + r)} - minZ, 15);
                const int64_t y0 = std::max<int64_t>(floorInt(cy - r), ctx.minY);
                const int64_t y1 = std::min<int64_t>(floorInt(cy + r), ctx.maxY());
                // The squared offsets along y and z of the sphere's rows, each worked out once
                // rather than at every block. Along y they fall to the least and rise after it
                // (each step's rounding keeps the order), and a sum only grows with its terms,
                // so the blocks of a column inside the sphere are one run of rows around the
                // least: none when the least is outside.
                if (x1 < x0 || y1 < y0 || z1 < z0 || y0 > chunkTop) continue;
                const size_t rows = static_cast<size_t>(y1 - y0 + 1);
                dySquares.resize(rows);
                size_t least = 0;
                for (size_t k = 0; k < rows; ++k) {
                    const double dy = (static_cast<double>(y0 + static_cast<int64_t>(k)) + 0.5 - cy) / r;
                    dySquares[k] = dy * dy;
                    if (dySquares[k] < dySquares[least]) least = k;
                }
                double dzSquares[16];
                for (int64_t lz = z0; lz <= z1; ++lz) {
                    const double dz = (static_cast<double>(minZ + lz) + 0.5 - cz) / r;
                    dzSquares[lz] = dz * dz;
                }
                for (int64_t lx = x0; lx <= x1; ++lx) {
                    const double dx = (static_cast<double>(minX + lx) + 0.5 - cx) / r;
                    const double dxSquare = dx * dx;
                    for (int64_t lz = z0; lz <= z1; ++lz) {
                        // Only air lies above this height and air hosts no ore, so the run of rows
                        // is cut off there.
                        const int64_t top =
                            ctx.topsKnown ? int64_t{ctx.columnTop[static_cast<size_t>(lz * 16 + lx)]} : INT64_MAX;
                        if (y0 > top) continue;
                        const double dzSquare = dzSquares[lz];
                        // The terms are always added in this order; another grouping could round
                        // differently for blocks right at the edge.
                        const auto inside = [&](size_t k) { return dxSquare + dySquares[k] + dzSquare < 1.0; };
                        if (!inside(least)) continue;
                        size_t first = least, last = least;
                        while (first > 0 && inside(first - 1)) --first;
                        while (last + 1 < rows && inside(last + 1)) ++last;
                        const int64_t runEnd = std::min(y0 + static_cast<int64_t>(last), top);
                        for (int64_t by = y0 + static_cast<int64_t>(first); by <= runEnd; ++by) {
                            Block& block = ctx.at(lx, by, lz);
                            const uint8_t host = block < stateOreHost.size() ? stateOreHost[block] : unlistedOreHost;
                            // Ores go into stone-like rock and deepslate but not into tuff.
                            // Granite, diorite and andesite replace only the stone-like hosts,
                            // tuff also deepslate, and dirt and gravel all three. 0 leaves the
                            // block as it is.
                            Block replacement = 0;
                            if (row.kind == 0) replacement = host == 1 ? oreStates[i][0] : host == 2 ? oreStates[i][1] : 0;
                            else if (row.kind <= 3) replacement = host == 1 ? states[6 + row.kind] : 0;
                            else if (row.kind == 4) replacement = host == 1 || host == 2 ? states[Tuff] : 0;
                            else if (row.kind <= 6) replacement = host != 0 ? states[6 + row.kind] : 0;
                            if (replacement == 0) continue;
                            if (row.discard > 0.0f) {
                                // Drawn from the block's own position, so that each chunk a vein
                                // crosses decides its blocks the same way.
                                const uint64_t place = (static_cast<uint64_t>(minX + lx) & 0x3FFFFFF) << 38 |
                                                       (static_cast<uint64_t>(minZ + lz) & 0x3FFFFFF) << 12 |
                                                       (static_cast<uint64_t>(by) & 0xFFF);
                                // w belongs to the current sphere, so a block turned down by one
                                // sphere may still be filled by another. A discard of 1.0 drops
                                // every block touching air, because the draw stays below 1.
                                const uint64_t h = mix64(hashCombine(w, place));
                                if (static_cast<double>(row.discard) >
                                        static_cast<double>(h >> 40) * 0x1.0p-24 &&
                                    (isAir(lx - 1, by, lz) || isAir(lx + 1, by, lz) || isAir(lx, by - 1, lz) ||
                                     isAir(lx, by + 1, lz) || isAir(lx, by, lz - 1) || isAir(lx, by, lz + 1)))
                                    continue;
                            }
                            block = replacement;
                        }
                    }
                }
            }
        }
    }
}

ColumnHook Underground::columnHook(std::shared_ptr<const Underground> underground, const BiomeSource& biomes,
                                   int32_t minY) {
    // Only the address is captured, so the biome source must outlive the hook; the Underground is
    // kept alive by the shared pointer.
    const BiomeSource* source = &biomes;
    return [underground = std::move(underground), source, minY](std::vector<Block>& blocks, int32_t cx, int32_t cz) {
        underground->carveChunk(blocks, cx, cz, *source, minY);
    };
}

}  // namespace drovik::worldgen
