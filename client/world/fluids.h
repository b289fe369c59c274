#pragma once
// Water and lava flow in a local world: a schedule of positions to re-examine; each tick the due
// positions recompute their fluid from their neighbours, fall, spread towards the nearest drop,
// dry up, form new water sources, and lava turns water below it into stone. Writes go through the
// caller's callback. Game thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

#include "client/data/block_registry.h"
#include "client/world/world.h"

namespace drovik {

struct FluidInfo {
    bool present = false;
    bool source = false;
    bool falling = false;
    int amount = 0;  // 1..8
};

FluidInfo waterInfo(Block state);
FluidInfo lavaInfo(Block state);

enum class FluidKind : uint8_t { Water, Lava };

class FluidSimulator {
public:
    using SetBlock = std::function<bool(int, int, int, Block)>;

    explicit FluidSimulator(FluidKind kind);

    void blockChanged(const World& world, int x, int y, int z);
    void tick(const World& world, const SetBlock& setBlock, int budget);
    static std::array<double, 3> flowAt(const World& world, int x, int y, int z);
    void clear();

    void setNether(bool nether) { nether_ = nether; }
    std::function<void(int, int, int)> lavaMeetsWater;

    size_t scheduledCount() const { return schedule_.size(); }
    int64_t tickCounter() const { return tickCounter_; }
    int delay() const;

private:
    struct Pos {
        int x, y, z;
    };
    FluidInfo info(Block state) const;
    Block stateAt(int x, int y, int z) const;
    int dropOff() const;
    int slopeDepth() const;
    static uint64_t key(int x, int y, int z);
    void schedule(int x, int y, int z);
    void scheduleNeighbours(int x, int y, int z);
    void update(int x, int y, int z);
    void spread(int x, int y, int z, const FluidInfo& f);
    void spreadSideways(int x, int y, int z, const FluidInfo& f);
    std::array<std::optional<FluidInfo>, 4> computeSpreads(int x, int y, int z);
    int slopeDistance(int x, int y, int z, int depth, int excluded);
    FluidInfo newFluidFor(int x, int y, int z) const;
    void setFluidAt(int x, int y, int z, const FluidInfo& f);
    bool write(int x, int y, int z, Block state);
    Block stateForFluid(const FluidInfo& f) const;
    bool canHoldFluid(Block state) const;
    bool isHole(Block state) const;
    bool canPassThrough(Block state) const;
    int sourceNeighbourCount(int x, int y, int z) const;

    FluidKind kind_;
    bool nether_ = false;
    int64_t tickCounter_ = 0;
    std::multimap<int64_t, Pos> schedule_;
    std::unordered_set<uint64_t> pending_;
    // Valid during a tick.
    const World* world_ = nullptr;
    const SetBlock* setBlock_ = nullptr;
    int writes_ = 0;
};

}  // namespace drovik
