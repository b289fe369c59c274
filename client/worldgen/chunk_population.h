#pragma once
// What follows terrain generation in a chunk job: the overworld decorator, or the nether and end
// population, run on the chunk the generator just made with the extras it handed back. The
// generator answers the decorator's questions about neighbouring columns (height probe and biome
// source) and the far terrain's height queries. Immutable after construction: any number of
// pool jobs may populate chunks at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "client/worldgen/decorator.h"
#include "client/worldgen/generator.h"
#include "client/worldgen/lod_terrain.h"
#include "client/worldgen/nether_decorator.h"

namespace drovik::worldgen {

// The generator's column height probe and biome source, as decoration asks them.
class GeneratorDecorationTerrain final : public DecorationTerrain {
public:
    explicit GeneratorDecorationTerrain(const OverworldGenerator* generator) : generator_(generator) {}
    int32_t surfaceHeight(int32_t x, int32_t z) const override { return generator_->surfaceHeight(x, z); }
    uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const override {
        return generator_->biomeSource->biomeAt(x, y, z);
    }

private:
    const OverworldGenerator* generator_;
};

// The chunk's own column data of the extras, as decoration reads it (a view: the extras must
// outlive it).
DecorationColumns decorationColumns(const ChunkExtras& extras);

// The far-terrain queries of a generator: its final density and biome source.
RouterLodTerrain lodTerrainOf(const OverworldGenerator& generator);

// 0 overworld, 1 nether, 2 end, from the generator's noise settings name.
int32_t dimensionOf(const GeneratorSettings& settings);

class ChunkPopulator {
public:
    // dimension 0: the overworld decorator; 1 and 2: the nether decorator of that dimension.
    ChunkPopulator(std::shared_ptr<const OverworldGenerator> generator, int32_t dimension);
    ChunkPopulator(const ChunkPopulator&) = delete;
    ChunkPopulator& operator=(const ChunkPopulator&) = delete;

    // Decorates or populates chunk (cx, cz) in place from its extras.
    void populate(Chunk& chunk, int32_t cx, int32_t cz, const ChunkExtras& extras) const;

    int32_t dimension() const { return dimension_; }
    const OverworldGenerator& generator() const { return *generator_; }
    const Decorator* decorator() const { return overworld_.get(); }
    const NetherDecorator* netherDecorator() const { return nether_.get(); }
    // The far-terrain trees of every biome of the generator's registry (all zero outside the
    // overworld).
    std::vector<LodTrees> lodTrees() const;

private:
    std::shared_ptr<const OverworldGenerator> generator_;
    int32_t dimension_;
    GeneratorDecorationTerrain terrain_;
    std::unique_ptr<Decorator> overworld_;
    std::unique_ptr<NetherDecorator> nether_;
};

// A generated chunk with its population step done (extras filled when given).
std::shared_ptr<Chunk> generateDecorated(const ChunkPopulator& populator, int32_t cx, int32_t cz,
                                         ChunkExtras* extras = nullptr);

}  // namespace drovik::worldgen
