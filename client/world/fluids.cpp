/*
 * Runs a cellular simulation of one fluid kind per FluidSimulator. blockChanged queues a position
 * and its fluid neighbours, tick takes the due ones and hands each to update, which recomputes the
 * fluid with newFluidFor and passes it on through spread. A successful change of fluid queues its
 * surroundings again, so a flow advances one step per delay and comes to rest when recomputing
 * yields the states already there. World reads in the simulation go through stateAt and need
 * world_, which blockChanged and tick set first. flowAt stands apart: it is static, uses none of
 * this state and derives a push direction from water heights.
 */
#include "client/world/fluids.h"

#include <cmath>
#include <string>

#include "client/data/collision_shapes.h"

namespace drovik {

namespace {

using namespace BlockStateFlag;

// Opposite directions sit in pairs (0 and 1, 2 and 3); oppositeDirection flips the lowest bit and
// depends on this order.
constexpr int kHorizontal[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kSix[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// A block with water but without the Liquid flag falls to the last branch and counts as a full
// source, as does level 0. Levels 1 to 7 count downwards, so level 3 gives amount 5.
FluidInfo decode(const BlockStateInfo& s) {
    FluidInfo f;
    f.present = true;
    if ((s.flags & Liquid) && s.fluidLevel >= 1 && s.fluidLevel <= 7) {
        f.amount = 8 - s.fluidLevel;
    } else if ((s.flags & Liquid) && s.fluidLevel >= 8) {
        f.amount = 8;
        f.falling = true;
    } else {
        f.source = true;
        f.amount = 8;
    }
    return f;
}

int oppositeDirection(int d) { return d ^ 1; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

FluidInfo waterInfo(Block state) {
    const BlockStateInfo& s = blockRegistry().stateInfo(state);
    if (!(s.flags & Water)) return {};
    return decode(s);
}

FluidInfo lavaInfo(Block state) {
    const BlockStateInfo& s = blockRegistry().stateInfo(state);
    if (!(s.flags & Lava) || !(s.flags & Liquid)) return {};
    return decode(s);
}

FluidSimulator::FluidSimulator(FluidKind kind) : kind_(kind) {}

FluidInfo FluidSimulator::info(Block state) const { return kind_ == FluidKind::Water ? waterInfo(state) : lavaInfo(state); }

int FluidSimulator::delay() const { return kind_ == FluidKind::Water ? 5 : nether_ ? 10 : 30; }
// Amount lost per block sideways. Lava outside the nether goes 8, 6, 4, 2 and stops, three blocks
// from its source; with a loss of 1 the amounts run from 8 down to 1.
int FluidSimulator::dropOff() const { return kind_ == FluidKind::Lava && !nether_ ? 2 : 1; }
int FluidSimulator::slopeDepth() const { return kind_ == FluidKind::Lava && !nether_ ? 2 : 4; }

// Positions outside the world's height or in an unloaded chunk read as bedrock, so a flow stops at
// the edge of the loaded area instead of writing beyond it.
Block FluidSimulator::stateAt(int x, int y, int z) const {
    if (!validWorldY(y) || !world_->findChunk(ChunkPos::ofBlock(x, z))) return commonBlocks().bedrock;
    return world_->getBlock(x, y, z);
}

// Packs x above bit 38, the low 26 bits of z above bit 12, and y + 2048 in the low 12 bits.
// Heights from -2048 to 2047 stay distinct: y = -64 is stored as 1984.
uint64_t FluidSimulator::key(int x, int y, int z) {
    return static_cast<uint64_t>(static_cast<int64_t>(x)) << 38 | (static_cast<uint64_t>(static_cast<uint32_t>(z)) & 0x3FFFFFFu) << 12 |
           (static_cast<uint64_t>(static_cast<uint32_t>(y + 2048)) & 0xFFFu);
}

// A position already waiting keeps its earlier due tick, so repeated changes nearby can't postpone
// it. schedule_ and pending_ must hold the same positions.
void FluidSimulator::schedule(int x, int y, int z) {
    if (!pending_.insert(key(x, y, z)).second) return;
    schedule_.emplace(tickCounter_ + delay(), Pos{x, y, z});
}

void FluidSimulator::scheduleNeighbours(int x, int y, int z) {
    for (const auto& d : kSix)
        if (info(stateAt(x + d[0], y + d[1], z + d[2])).present) schedule(x + d[0], y + d[1], z + d[2]);
}

void FluidSimulator::clear() {
    schedule_.clear();
    pending_.clear();
}

void FluidSimulator::blockChanged(const World& world, int x, int y, int z) {
    world_ = &world;
    if (info(stateAt(x, y, z)).present) schedule(x, y, z);
    scheduleNeighbours(x, y, z);
}

void FluidSimulator::tick(const World& world, const SetBlock& setBlock, int budget) {
    world_ = &world;
    setBlock_ = &setBlock;
    ++tickCounter_;
    writes_ = 0;
    // The budget is checked between updates, and one update may write several blocks, so writes_
    // can end above it. Positions left over stay due and come first next tick. As delay() is at
    // least 5, nothing queued here falls due within the same tick.
    while (!schedule_.empty() && schedule_.begin()->first <= tickCounter_ && writes_ < budget) {
        const Pos p = schedule_.begin()->second;
        schedule_.erase(schedule_.begin());
        // Released before update, which may need to queue this same position again.
        pending_.erase(key(p.x, p.y, p.z));
        update(p.x, p.y, p.z);
    }
    setBlock_ = nullptr;
}

bool FluidSimulator::write(int x, int y, int z, Block state) {
    if (!setBlock_ || !*setBlock_ || !(*setBlock_)(x, y, z, state)) return false;
    ++writes_;
    return true;
}

void FluidSimulator::update(int x, int y, int z) {
    const Block s = stateAt(x, y, z);
    FluidInfo f = info(s);
    // A block that merely contains the fluid still feeds its neighbours through info, but does not
    // flow by itself.
    if (!f.present || !(blockRegistry().stateInfo(s).flags & Liquid)) return;
    // Sources skip the recomputation and so don't dry up; flowing fluid lives off its neighbours
    // and vanishes once they no longer supply it.
    if (!f.source) {
        const FluidInfo n = newFluidFor(x, y, z);
        if (!n.present) {
            if (write(x, y, z, commonBlocks().air)) scheduleNeighbours(x, y, z);
            return;
        }
        if (n.falling != f.falling || n.source || n.amount != f.amount) {
            if (write(x, y, z, stateForFluid(n))) {
                schedule(x, y, z);
                scheduleNeighbours(x, y, z);
            }
            f = n;
        }
    }
    spread(x, y, z, f);
}

void FluidSimulator::spread(int x, int y, int z, const FluidInfo& f) {
    const Block bs = stateAt(x, y - 1, z);
    const BlockStateInfo& bi = blockRegistry().stateInfo(bs);
    const FluidInfo bf = info(bs);
    if (kind_ == FluidKind::Lava && (bi.flags & Water)) {
        if (write(x, y - 1, z, commonBlocks().stone) && lavaMeetsWater) lavaMeetsWater(x, y - 1, z);
        return;
    }
    // Fluid of the same kind below also blocks the downward write, as there is nothing to fill.
    bool down = !(bf.source || (bi.flags & FullCollision) || !canHoldFluid(bs) || bf.present);
    FluidInfo below;
    if (down) {
        below = newFluidFor(x, y - 1, z);
        down = below.present;
    }
    if (down) {
        setFluidAt(x, y - 1, z, below);
        // Falling fluid normally doesn't widen; with three or more sources beside it, it does
        // both.
        if (sourceNeighbourCount(x, y, z) >= 3) spreadSideways(x, y, z, f);
        return;
    }
    // Flowing fluid above a hole, which includes fluid of its own kind, stays a narrow column and
    // widens where it lands. A source goes on to spread sideways.
    if (!f.source && isHole(bs)) return;
    spreadSideways(x, y, z, f);
}

void FluidSimulator::spreadSideways(int x, int y, int z, const FluidInfo& f) {
    if (!f.falling && f.amount <= dropOff()) return;
    // All four results are computed before the first write, so no direction sees another's new
    // fluid.
    const auto spreads = computeSpreads(x, y, z);
    for (int d = 0; d < 4; ++d)
        if (spreads[static_cast<size_t>(d)])
            setFluidAt(x + kHorizontal[d][0], y, z + kHorizontal[d][1], *spreads[static_cast<size_t>(d)]);
}

// Keeps the directions that tie for the shortest way to a drop. If east lies over a hole (0) and
// west finds one a block further (1), only east remains. With no drop in reach all passable sides
// score 1000 and tie, so the fluid spreads evenly.
std::array<std::optional<FluidInfo>, 4> FluidSimulator::computeSpreads(int x, int y, int z) {
    std::array<std::optional<FluidInfo>, 4> out;
    int best = 1000;
    for (int d = 0; d < 4; ++d) {
        const int nx = x + kHorizontal[d][0], nz = z + kHorizontal[d][1];
        if (!canPassThrough(stateAt(nx, y, nz))) continue;
        const FluidInfo g = newFluidFor(nx, y, nz);
        if (!g.present) continue;
        const int dist = isHole(stateAt(nx, y - 1, nz)) ? 0 : slopeDistance(nx, y, nz, 1, oppositeDirection(d));
        if (dist < best) {
            out = {};
            best = dist;
        }
        if (dist == best) out[static_cast<size_t>(d)] = g;
    }
    return out;
}

// Depth-first search from a neighbour of the spreading block, without stepping straight back. At
// depth 4 it tests cells five blocks from that block, at depth 2 three blocks. A hole found here
// can be returned at once, since deeper calls give larger values.
int FluidSimulator::slopeDistance(int x, int y, int z, int depth, int excluded) {
    int result = 1000;
    for (int d = 0; d < 4; ++d) {
        if (d == excluded) continue;
        const int nx = x + kHorizontal[d][0], nz = z + kHorizontal[d][1];
        if (!canPassThrough(stateAt(nx, y, nz))) continue;
        if (isHole(stateAt(nx, y - 1, nz))) return depth;
        if (depth < slopeDepth()) result = std::min(result, slopeDistance(nx, y, nz, depth + 1, oppositeDirection(d)));
    }
    return result;
}

FluidInfo FluidSimulator::newFluidFor(int x, int y, int z) const {
    const BlockRegistry& r = blockRegistry();
    int largest = 0, sources = 0;
    for (const auto& d : kHorizontal) {
        const Block n = stateAt(x + d[0], y, z + d[1]);
        const FluidInfo f = info(n);
        if (!f.present || (r.stateInfo(n).flags & FullCollision)) continue;
        largest = std::max(largest, f.amount);
        if (f.source) ++sources;
    }
    // Tested before the fluid above, so a cell between two water sources on firm ground or on a
    // water source becomes a source even under falling water.
    if (kind_ == FluidKind::Water && sources >= 2) {
        const Block below = stateAt(x, y - 1, z);
        if ((r.stateInfo(below).flags & (SolidRender | FullCollision)) || waterInfo(below).source) {
            FluidInfo s;
            s.present = s.source = true;
            s.amount = 8;
            return s;
        }
    }
    const Block above = stateAt(x, y + 1, z);
    if (info(above).present && !(r.stateInfo(above).flags & FullCollision)) {
        FluidInfo f;
        f.present = f.falling = true;
        f.amount = 8;
        return f;
    }
    // The strongest neighbour decides: water beside amounts 5 and 3 becomes 4. Lava with a loss of
    // 2 beside amount 2 gets 0, meaning no fluid.
    const int amount = largest - dropOff();
    if (amount <= 0) return {};
    FluidInfo f;
    f.present = true;
    f.amount = amount;
    return f;
}

void FluidSimulator::setFluidAt(int x, int y, int z, const FluidInfo& f) {
    const Block s = stateForFluid(f);
    // Ends the chain of updates: an unchanged state queues nothing.
    if (s == stateAt(x, y, z)) return;
    if (write(x, y, z, s)) {
        schedule(x, y, z);
        scheduleNeighbours(x, y, z);
    }
}

// Inverse of decode: amount 5 becomes level 3, a source 0 and falling fluid 8.
Block FluidSimulator::stateForFluid(const FluidInfo& f) const {
    const CommonBlocks c = commonBlocks();
    const Block base = kind_ == FluidKind::Water ? c.water : c.lava;
    const int level = f.source ? 0 : f.falling ? 8 : std::clamp(8 - f.amount, 1, 7);
    return blockRegistry().withProperty(base, "level", std::to_string(level));
}

// Tells whether fluid may replace this block. Flowing fluid of the same kind may be overwritten,
// its sources and the other kind may not. The name tests must precede the shape test, which would
// accept any block without a collision shape.
bool FluidSimulator::canHoldFluid(Block state) const {
    const BlockRegistry& r = blockRegistry();
    const BlockStateInfo& s = r.stateInfo(state);
    if (s.flags & Lava) return kind_ == FluidKind::Lava && (s.flags & Liquid) && s.fluidLevel != 0;
    if (s.flags & Water) return kind_ == FluidKind::Water && (s.flags & Liquid) && s.fluidLevel != 0;
    if (s.flags & Air) return true;
    const std::string& name = r.blockOf(state).name;
    if (name.size() > 4 && name.ends_with("_door")) return false;
    if (contains(name, "sign") || contains(name, "ladder") || contains(name, "sugar_cane") || contains(name, "bubble_column"))
        return false;
    if (name.size() >= 6 && contains(name, "portal")) return false;
    if (name == "end_gateway" || name == "structure_void") return false;
    return sharedCollisionShapes()->shape(state).isEmpty();
}

// Unlike canPassThrough, this accepts a source of the same kind, so water or lava below counts as
// a drop.
bool FluidSimulator::isHole(Block state) const {
    if (blockRegistry().stateInfo(state).flags & FullCollision) return false;
    return info(state).present || canHoldFluid(state);
}

bool FluidSimulator::canPassThrough(Block state) const {
    if (info(state).source) return false;
    if (blockRegistry().stateInfo(state).flags & FullCollision) return false;
    return canHoldFluid(state);
}

int FluidSimulator::sourceNeighbourCount(int x, int y, int z) const {
    int n = 0;
    for (const auto& d : kHorizontal)
        if (info(stateAt(x + d[0], y, z + d[1])).source) ++n;
    return n;
}

std::array<double, 3> FluidSimulator::flowAt(const World& world, int x, int y, int z) {
    const BlockRegistry& r = blockRegistry();
    const auto at = [&](int px, int py, int pz) {
        if (!validWorldY(py) || !world.findChunk(ChunkPos::ofBlock(px, pz))) return commonBlocks().bedrock;
        return world.getBlock(px, py, pz);
    };
    const FluidInfo w = waterInfo(at(x, y, z));
    if (!w.present) return {0, 0, 0};
    const double own = w.amount / 9.0;
    double fx = 0, fz = 0;
    for (const auto& d : kHorizontal) {
        const Block n = at(x + d[0], y, z + d[1]);
        const BlockStateInfo& ni = r.stateInfo(n);
        double diff = 0;
        if ((ni.flags & Lava) && !(ni.flags & Water)) continue;
        if (ni.flags & Water) {
            diff = own - waterInfo(n).amount / 9.0;
        } else {
            if (ni.flags & FullCollision) continue;
            const FluidInfo b = waterInfo(at(x + d[0], y - 1, z + d[1]));
            if (!b.present) continue;
            const double h = b.amount / 9.0;
            if (!(h > 0)) continue;
            // A neighbour without water but with water beneath it counts as a surface 8/9 lower.
            // Own amount 7 beside a full block below gives 7/9 - 0, a strong pull over the edge.
            diff = own - (h - 0.8888889);
        }
        if (diff != 0) {
            fx += d[0] * diff;
            // Positive differences pull towards the lower neighbour, negative ones push away from
            // the higher; equal opposite pulls cancel out.
            fz += d[1] * diff;
        }
    }
    const double len = std::sqrt(fx * fx + fz * fz);
    if (w.falling) {
        bool wall = false;
        for (const auto& d : kHorizontal) {
            for (int dy = 0; dy <= 1 && !wall; ++dy) {
                const BlockStateInfo& ni = r.stateInfo(at(x + d[0], y + dy, z + d[1]));
                wall = !(ni.flags & Water) && (ni.flags & FullCollision);
            }
        }
        if (wall) {
            if (len < 1e-5) return {0, -1, 0};
            // Beside a wall, falling water pulls mostly downwards: a unit horizontal flow with -6
            // normalises to about 0.16 sideways and -0.99 down.
            const double vx = fx / len, vy = -6.0, vz = fz / len;
            const double vl = std::sqrt(vx * vx + vy * vy + vz * vz);
            if (vl < 1e-5) return {0, 0, 0};
            return {vx / vl, vy / vl, vz / vl};
        }
    }
    // Still water, or pulls that cancel, would otherwise divide by a length near zero.
    if (len < 1e-5) return {0, 0, 0};
    return {fx / len, 0, fz / len};
}

}  // namespace drovik
