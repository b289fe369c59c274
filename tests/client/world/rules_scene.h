/*
 * Runs block physics, redstone, water and lava over one in-memory world and keeps their effects in
 * plain vectors and counters that a test reads back. A write enters through `set`, which stores
 * and logs it and hands the position to the engines; their hooks call `set` again, so one write
 * can set off a chain of nested ones. `tick` then advances what the engines have pending. The
 * lookup tables are built on first use and shared within the process, while a scene has its own
 * world, engines and logs.
 */
#pragma once
// A small local world for the block rule tests: kit blocks, loaded chunks, the four rule engines
// and a session-like block writer that runs their follow-ups (fluids, placed-block reactions,
// redstone, and the support and placement walk over the neighbours). Hooks record what the rules
// did: block writes, sounds, drops, player damage and pushes.
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/data/block_behaviours.h"
#include "client/world/block_physics.h"
#include "client/world/fluids.h"
#include "client/world/redstone.h"
#include "tests/client/world/world_kit.h"

namespace drovik::worldtest {

// The first call loads the table and later calls hand out the same pointer. If loading throws, the
// static stays uninitialised, so the next call tries again.
inline std::shared_ptr<const BlockBehaviours> kitBehaviours() {
    static std::shared_ptr<const BlockBehaviours> t = [] {
        std::string error;
        auto b = BlockBehaviours::loadFromGameData(kitDataFolder(), kitRegistry(), error);
        if (!b) throw std::runtime_error("The kit's block behaviours could not be loaded: " + error);
        return std::shared_ptr<const BlockBehaviours>(b);
    }();
    return t;
}

inline std::shared_ptr<const BlockSupport> kitSupport() {
    static std::shared_ptr<const BlockSupport> t = [] {
        std::string error;
        auto b = BlockSupport::loadFromGameData(kitDataFolder(), kitRegistry(), error);
        if (!b) throw std::runtime_error("The kit's block support table could not be loaded: " + error);
        return std::shared_ptr<const BlockSupport>(b);
    }();
    return t;
}

// Item ids in the tests: 1 + the index of the item name among the registry's item names.
inline const std::map<std::string, uint16_t>& kitItemIds() {
    // "redstone" takes id 1 before the registry is walked, and the `count` check lets a name
    // shared by several blocks keep its first id. Blocks with the items stone, air, stone, dirt
    // would give stone 2 and dirt 3. No name gets 0, which `blockItem` below returns for no item.
    static const std::map<std::string, uint16_t> ids = [] {
        std::map<std::string, uint16_t> m;
        uint16_t next = 1;
        m["redstone"] = next++;
        for (const BlockType& b : kitRegistry().blocks)
            if (!b.itemName.empty() && b.itemName != "air" && !m.count(b.itemName)) m[b.itemName] = next++;
        return m;
    }();
    return ids;
}

inline ItemIds testItemIds() {
    ItemIds ids;
    ids.findItem = [](std::string_view name) -> std::optional<uint16_t> {
        auto it = kitItemIds().find(std::string(name));
        if (it == kitItemIds().end()) return std::nullopt;
        return it->second;
    };
    ids.blockItem = [](int block) -> uint16_t {
        const auto& blocks = kitRegistry().blocks;
        if (block < 0 || static_cast<size_t>(block) >= blocks.size()) return 0;
        auto it = kitItemIds().find(blocks[static_cast<size_t>(block)].itemName);
        return it == kitItemIds().end() ? 0 : it->second;
    };
    return ids;
}

// `RecordingItems::spawn` fills this as an aggregate, so the member order has to match the order
// of the values there.
struct RecordedItem {
    ItemStack stack;
    double x = 0, y = 0, z = 0, mx = 0, my = 0, mz = 0;
    int pickupDelay = 0;
    float angle = 0;
};

class RecordingItems : public ItemEntityList {
public:
    std::vector<RecordedItem> items;
    void spawn(const ItemStack& stack, double x, double y, double z, double mx, double my, double mz, int pickupDelay,
               float angle) override {
        items.push_back({stack, x, y, z, mx, my, mz, pickupDelay, angle});
    }
    size_t itemCount() const override { return items.size(); }
    void itemPosition(size_t i, double& x, double& y, double& z) const override {
        x = items[i].x, y = items[i].y, z = items[i].z;
    }
    void addMotion(size_t i, double dx, double dy, double dz) override {
        items[i].mx += dx, items[i].my += dy, items[i].mz += dz;
    }
    // Empties the stack but keeps the entry, so the indices of the other items stay valid and
    // `itemCount` still counts this one.
    void destroyItem(size_t i) override { items[i].stack = {}; }
};

struct Write {
    int x, y, z;
    Block state;
    bool operator==(const Write&) const = default;
};

struct Sound {
    std::string name;
    float volume, pitch;
    double x, y, z;
};

// Throws on text the registry cannot parse, so a misspelt state fails the test at once instead of
// placing some other block.
inline Block S(const char* text) {
    auto s = kitRegistry().parseState(text);
    if (!s) throw std::runtime_error(std::string("The kit has no block for ") + text + ".");
    return *s;
}

// The hooks made in the constructor capture `this`, so a scene has to stay at the address where it
// was built; moving it would leave them pointing at the old object.
class RulesScene {
public:
    World world;
    RecordingItems items;
    std::vector<Write> writes;
    std::vector<Sound> sounds;
    std::vector<std::pair<ItemStack, std::array<double, 3>>> redstoneDrops;
    std::vector<std::array<int, 3>> primed;
    std::optional<PlayerInfo> player;
    // The sum and the number of calls together tell one hit of 4 from two hits of 2.
    float hurt = 0;
    int hurtCalls = 0;
    std::array<double, 3> pushed{};
    int editBatches = 0, openBatches = 0;
    bool plateOccupied = false;
    int lightLevel = 15;
    bool runFluids = true;
    std::unique_ptr<BlockPhysics> physics;
    std::unique_ptr<Redstone> redstone;
    FluidSimulator water{FluidKind::Water};
    FluidSimulator lava{FluidKind::Lava};

    // Chunks from -radius to radius - 1 on both axes, all air; stone floor filled by the caller.
    // The rules drop into `itemList` when one is given, else into the recording list.
    explicit RulesScene(int radius = 1, uint32_t seed = 1, bool withPlayer = false, ItemEntityList* itemList = nullptr) {
        kitRegistry();
        setCollisionShapes(kitCollisionShapes());
        for (int cx = -radius; cx < radius; ++cx)
            for (int cz = -radius; cz < radius; ++cz) world.chunks[{cx, cz}] = std::make_shared<Chunk>();
        // The box starts at 1000 on x and z, far from the chunks around the origin, so the player
        // is out of the way until a test moves it.
        if (withPlayer) player = PlayerInfo{{1000, 0, 1000, 1000.6, 1.8, 1000.6}, 1.62, true};
        BlockPhysics::Hooks h;
        h.setBlock = [this](int x, int y, int z, Block s) { set(x, y, z, s); };
        h.playSound = [this](const std::string& n, float v, float p, double x, double y, double z) {
            sounds.push_back({n, v, p, x, y, z});
        };
        h.blockDrops = [](Block s) {
            std::vector<ItemStack> v;
            if (uint16_t id = testItemIds().forBlock(kitRegistry().stateInfo(s).block)) v.push_back({id, 1});
            return v;
        };
        if (withPlayer) h.playerInfo = [this] { return player.value_or(PlayerInfo{}); };
        h.hurtPlayer = [this](float a) { hurt += a, ++hurtCalls; };
        h.lightAt = [this](int, int, int, int& sky, int& block) { sky = lightLevel, block = 0; };
        h.pushPlayer = [this](double x, double y, double z) { pushed = {pushed[0] + x, pushed[1] + y, pushed[2] + z}; };
        h.beginEdits = [this] { ++openBatches; };
        h.endEdits = [this] { --openBatches, ++editBatches; };
        physics = std::make_unique<BlockPhysics>(world, kitBehaviours(), itemList ? *itemList : items, testItemIds(),
                                                 std::move(h), seed);
        Redstone::Hooks r;
        r.setBlock = [this](int x, int y, int z, Block s) { set(x, y, z, s); };
        r.playSound = [this](const std::string& n, float v, float p, double x, double y, double z) {
            sounds.push_back({n, v, p, x, y, z});
        };
        r.dropItem = [this](ItemStack s, double x, double y, double z) { redstoneDrops.push_back({s, {x, y, z}}); };
        r.primeTnt = [this](int x, int y, int z) {
            primed.push_back({x, y, z});
            physics->primeTnt(x, y, z, 80);
        };
        // The box asked about is ignored: `plateOccupied` answers for the whole scene.
        r.entitiesInBox = [this](const Aabb&, bool) { return plateOccupied; };
        redstone = std::make_unique<Redstone>(world, std::move(r), seed, testItemIds());
    }

    Block at(int x, int y, int z) const { return world.getBlock(x, y, z); }
    std::string text(int x, int y, int z) const { return kitRegistry().stateToString(at(x, y, z)); }

    // Direct fill without follow-ups (scene set-up).
    void fill(int x0, int y0, int z0, int x1, int y1, int z1, Block s) {
        // Both corners are included, so equal corners set one block; a lower bound above its upper
        // one sets none.
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) world.setBlock(x, y, z, s);
    }

    // The session's block write: writes, then fluids, the placed-block reaction, redstone and
    // the neighbour walk.
    bool set(int x, int y, int z, Block s, bool walk = true) {
        // A write the world refuses ends here, with no log entry and no follow-ups. The entry is
        // added before the engines run, so the writes they cause come after it in `writes`.
        if (!world.setBlock(x, y, z, s)) return false;
        writes.push_back({x, y, z, s});
        if (runFluids) {
            water.blockChanged(world, x, y, z);
            lava.blockChanged(world, x, y, z);
        }
        physics->blockPlaced(x, y, z);
        redstone->blockChanged(x, y, z);
        if (walk) walkFrom(x, y, z);
        return true;
    }

    // Goes breadth first from the written position. A changed neighbour is written with `walk` off
    // and queued, so the chain grows in this queue instead of through nested walks. If three
    // stacked blocks each need the one below, removing the ground changes the first, its turn in
    // the queue changes the second, and that one's turn the third. One walk handles at most 256
    // positions and leaves the rest of the queue undone.
    void walkFrom(int x, int y, int z) {
        static constexpr int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        std::deque<std::array<int, 3>> queue{{x, y, z}};
        int processed = 0;
        const BlockLookup lookup = [this](int a, int b, int c) { return world.getBlock(a, b, c); };
        while (!queue.empty() && processed < 256) {
            const auto p = queue.front();
            queue.pop_front();
            ++processed;
            for (const auto& o : d) {
                const int nx = p[0] + o[0], ny = p[1] + o[1], nz = p[2] + o[2];
                const Block s = world.getBlock(nx, ny, nz);
                // Placement is adjusted only when the support rule leaves the state alone.
                // `lookup` reads the live world, so a later neighbour already sees the changes
                // made to an earlier one.
                Block r = kitSupport()->supportedState(s, nx, ny, nz, lookup);
                if (r == s) r = physics->adjustPlacement(s, nx, ny, nz, lookup);
                if (r != s && set(nx, ny, nz, r, false)) queue.push_back({nx, ny, nz});
            }
        }
    }

    void tick() {
        if (runFluids) {
            const FluidSimulator::SetBlock w = [this](int x, int y, int z, Block s) { return set(x, y, z, s); };
            water.tick(world, w, 48);
            lava.tick(world, w, 48);
        }
        // Fluids have moved by now and scheduled redstone runs last, so it sees what both did in
        // the same tick.
        physics->tick();
        redstone->runScheduledTicks();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    // One line per write: "x y z state".
    std::string writeLog(size_t from = 0) const {
        // Passing an earlier `writes.size()` as `from` lists only what came after it; a `from`
        // past the end gives an empty text.
        std::string out;
        for (size_t i = from; i < writes.size(); ++i) {
            const Write& w = writes[i];
            out += std::to_string(w.x) + " " + std::to_string(w.y) + " " + std::to_string(w.z) + " " +
                   kitRegistry().stateToString(w.state) + "\n";
        }
        return out;
    }
};

}  // namespace drovik::worldtest
