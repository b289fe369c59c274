/*
 * Runs the population step on a freshly generated chunk with one of two decorators, chosen by
 * dimension when the populator is built. The decorators read the column data the generator leaves
 * in the extras, so the extras must be filled before population; generateDecorated keeps that
 * order. The same generator also answers height and biome queries for columns outside the chunk.
 */
#include "client/worldgen/chunk_population.h"

#include <utility>

namespace drovik::worldgen {

DecorationColumns decorationColumns(const ChunkExtras& extras) {
    return {std::span<const uint8_t, kChunkQuartBiomes>(extras.biomes),
            std::span<const int16_t, 256>(extras.surfaceHeight), std::span<const int16_t, 256>(extras.floorHeight)};
}

RouterLodTerrain lodTerrainOf(const OverworldGenerator& generator) {
    return RouterLodTerrain(generator.router.get(), generator.biomeSource.get());
}

int32_t dimensionOf(const GeneratorSettings& settings) {
    std::string_view name = settings.noiseSettings;
    // Text up to the first colon is dropped, so "a:end" and "end" both give 2; a name that is
    // neither nether nor end gives 0.
    if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name == "nether") return 1;
    if (name == "end") return 2;
    return 0;
}

ChunkPopulator::ChunkPopulator(std::shared_ptr<const OverworldGenerator> generator, int32_t dimension)
    : generator_(std::move(generator)), dimension_(dimension), terrain_(generator_.get()) {
    if (dimension_ == 1 || dimension_ == 2) {
        nether_ = std::make_unique<NetherDecorator>(generator_->biomes.get(), generator_->blockRegistry,
                                                    generator_->seed, dimension_);
    } else {
        // The decorator keeps this address. terrain_ is declared before overworld_, so it is
        // destroyed after it.
        overworld_ = std::make_unique<Decorator>(*generator_->biomes, generator_->blockRegistry, generator_->seed,
                                                 &terrain_);
    }
}

void ChunkPopulator::populate(Chunk& chunk, int32_t cx, int32_t cz, const ChunkExtras& extras) const {
    if (overworld_) overworld_->decorate(chunk, cx, cz, decorationColumns(extras));
    else if (nether_) nether_->decorate(chunk, cx, cz, std::span<const uint8_t, kChunkQuartBiomes>(extras.biomes));
}

std::vector<LodTrees> ChunkPopulator::lodTrees() const {
    std::vector<LodTrees> out(generator_->biomes->biomes.size());
    // Outside the overworld the list still has one default entry per biome, so an index by biome
    // id stays in range.
    if (!overworld_) return out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = lodTreesOf(overworld_->profileOf(static_cast<uint32_t>(i)));
    return out;
}

std::shared_ptr<Chunk> generateDecorated(const ChunkPopulator& populator, int32_t cx, int32_t cz,
                                         ChunkExtras* extras) {
    ChunkExtras own;
    ChunkExtras& e = extras ? *extras : own;
    auto chunk = populator.generator().generateChunk(cx, cz, &e);
    populator.populate(*chunk, cx, cz, e);
    return chunk;
}

}  // namespace drovik::worldgen
