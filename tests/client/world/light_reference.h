#pragma once
// A slow, plain reference for chunk light: every cell starts at its initial level (sky 15 above
// its column's highest light-dampening block, a block's emission) and the levels are relaxed
// over all cells until nothing changes. Shared by the light tests.
#include <algorithm>
#include <memory>
#include <cstdint>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/chunk_light.h"
#include "client/world/section.h"
#include "tests/client/world/world_kit.h"

namespace drovik::worldtest {

inline uint64_t xorshift(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

struct ReferenceLight {
    // [X][Y][Z] over the 48 x 384 x 48 neighbourhood; only the centre is compared.
    std::vector<uint8_t> sky, block;
    static size_t at(int X, int Y, int Z) { return (size_t(X) * 384 + Y) * 48 + Z; }
};

inline ReferenceLight referenceLight(const LightInput& input, const BlockRegistry& registry) {
    std::vector<uint8_t> damp(48 * 384 * 48), emit(48 * 384 * 48);
    for (int chunk = 0; chunk < 9; ++chunk)
        for (int s = 0; s < 24; ++s) {
            DenseSection d;
            unpackSection(d, input.sections[chunk * 24 + s]);
            for (int i = 0; i < 4096; ++i) {
                int X = (chunk % 3) * 16 + (i & 15), Z = (chunk / 3) * 16 + ((i >> 4) & 15), Y = s * 16 + (i >> 8);
                const BlockStateInfo& info = registry.stateInfo(d[i]);
                damp[ReferenceLight::at(X, Y, Z)] = info.dampening;
                emit[ReferenceLight::at(X, Y, Z)] = info.emission;
            }
        }
    ReferenceLight r;
    r.sky.assign(damp.size(), 0);
    r.block = emit;
    if (input.hasSky)
        for (int X = 0; X < 48; ++X)
            for (int Z = 0; Z < 48; ++Z) {
                int top = -1;
                for (int Y = 0; Y < 384; ++Y)
                    if (damp[ReferenceLight::at(X, Y, Z)] != 0) top = Y;
                for (int Y = top + 1; Y < 384; ++Y) r.sky[ReferenceLight::at(X, Y, Z)] = 15;
            }
    // Sweeps over every cell, each cell handing its level on to its six neighbours, until a sweep
    // changes nothing. The relaxation only ever raises levels towards the one fixed point, so the
    // order of the cells does not change the result; the sweeps alternate between rising and
    // falling coordinates, so that light travelling either way along an axis crosses the whole
    // neighbourhood within one sweep rather than one cell a sweep.
    auto relax = [&](std::vector<uint8_t>& level, bool isSky) {
        const int dirs[6][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
        const auto handOn = [&](int X, int Y, int Z) {
            bool changed = false;
            int L = level[ReferenceLight::at(X, Y, Z)];
            if (L == 0) return false;
            for (int k = 0; k < 6; ++k) {
                int nx = X + dirs[k][0], ny = Y + dirs[k][1], nz = Z + dirs[k][2];
                if (nx < 0 || nx >= 48 || ny < 0 || ny >= 384 || nz < 0 || nz >= 48) continue;
                int D = damp[ReferenceLight::at(nx, ny, nz)];
                if (D >= 15) continue;
                int loss = std::max(D, 1);
                if (isSky && k == 0 && L == 15) loss = D;  // full sky light falls freely
                int v = L - loss;
                uint8_t& n = level[ReferenceLight::at(nx, ny, nz)];
                if (v > n) {
                    n = static_cast<uint8_t>(v);
                    changed = true;
                }
            }
            return changed;
        };
        for (bool changed = true, rising = true; changed; rising = !rising) {
            changed = false;
            for (int x = 0; x < 48; ++x)
                for (int y = 0; y < 384; ++y)
                    for (int z = 0; z < 48; ++z)
                        changed |= rising ? handOn(x, y, z) : handOn(47 - x, 383 - y, 47 - z);
        }
    };
    relax(r.sky, true);
    relax(r.block, false);
    return r;
}

// A 3 x 3 neighbourhood edited block by block; (X, y, Z) with X, Z in 0..47 (centre 16..31).
struct Neighbourhood {
    DenseSection dense[9][24];
    bool touched[9][24] = {};

    void set(int X, int y, int Z, Block b) {
        int chunk = (Z / 16) * 3 + X / 16, s = (y + 64) >> 4;
        dense[chunk][s][sectionCellIndex(X & 15, y & 15, Z & 15)] = b;
        touched[chunk][s] = true;
    }
    void fillLayer(int y, Block b) {
        for (int X = 0; X < 48; ++X)
            for (int Z = 0; Z < 48; ++Z) set(X, y, Z, b);
    }
    LightInput input(bool hasSky) const {
        LightInput in;
        in.hasSky = hasSky;
        for (int c = 0; c < 9; ++c)
            for (int s = 0; s < 24; ++s)
                if (touched[c][s]) in.sections[c * 24 + s] = DenseSection::pack(dense[c][s]);
        return in;
    }
};

inline std::unique_ptr<Neighbourhood> neighbourhood() { return std::make_unique<Neighbourhood>(); }

// Random sparse terrain: a stone floor with holes, scattered stone, leaves, water, torches, lava.
inline std::unique_ptr<Neighbourhood> randomWorld(uint64_t seed) {
    auto n = neighbourhood();
    Block stone = kitState("stone"), leaves = kitState("oak_leaves"), water = kitState("water"),
          torch = kitState("torch"), lava = kitState("lava"), glass = kitState("glass");
    Block kinds[] = {stone, stone, stone, leaves, water, glass, torch, lava};
    for (int X = 0; X < 48; ++X)
        for (int Z = 0; Z < 48; ++Z)
            for (int y = -64; y < 40; ++y)
                if (xorshift(seed) % 100 < 97) n->set(X, y, Z, stone);
    for (int k = 0; k < 6000; ++k) {
        uint64_t r = xorshift(seed);
        int X = int(r % 48), Z = int((r >> 8) % 48), y = 20 + int((r >> 16) % 80);
        n->set(X, y, Z, kinds[(r >> 32) % 8]);
    }
    return n;
}

}  // namespace drovik::worldtest
