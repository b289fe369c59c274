// Block model loading: the first bake of every variant of a pack of blockstates and models (files
// read, parsed, parent chains resolved, elements baked) against the same bakes from the caches,
// and multipart condition checks per second.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tests/client/render/blocks/model_test_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using nlohmann::json;

// Writes a generated pack of 400 blockstates to disk, then times the same bake pass through empty
// caches and through filled ones. The filled caches are used again at the end to time multipart
// conditions on a wire definition. The exit code is 1 if the registry has no redstone_wire or if
// no condition matched.
int main() {
    constexpr int kBlocks = 400;
    const auto folder = kit::freshFolder("bench-block-models");
    kit::ModelFixture files(folder / "assets");
    files.model("block/cube", R"({"textures": {"particle": "#north"}, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16],
        "faces": {"down": {"texture": "#down", "cullface": "down"}, "up": {"texture": "#up", "cullface": "up"},
        "north": {"texture": "#north", "cullface": "north"}, "south": {"texture": "#south", "cullface": "south"},
        "west": {"texture": "#west", "cullface": "west"}, "east": {"texture": "#east", "cullface": "east"}}}]})");
    // Each block model inherits through this one from block/cube, so a texture takes two reference
    // steps: a face's #north leads to #all, and #all to the block's own texture.
    files.model("block/cube_all", R"({"parent": "block/cube", "textures": {"particle": "#all", "down": "#all",
        "up": "#all", "north": "#all", "south": "#all", "west": "#all", "east": "#all"}})");
    for (int i = 0; i < kBlocks; ++i) {
        const std::string name = "block" + std::to_string(i);
        files.model("block/" + name, json{{"parent", "block/cube_all"}, {"textures", {{"all", "block/" + name}}}}.dump());
        json variants = json::object();
        const char* facings[4] = {"north", "east", "south", "west"};
        // The facings turn by 0, 90, 180 and 270 degrees, with uvlock on for east and west only,
        // so both kinds of bake are timed.
        for (int f = 0; f < 4; ++f)
            variants[std::string("facing=") + facings[f]] = {{"model", "block/" + name}, {"y", f * 90}, {"uvlock", f % 2 == 1}};
        files.blockstate(name, json{{"variants", variants}}.dump());
    }
    files.blockstate("wire", R"({"multipart": [{"apply": {"model": "block/cube"}},
        {"when": {"OR": [{"north": "side|up"}, {"AND": [{"east": "!none"}, {"west": "side"}]}]}, "apply": {"model": "block/cube"}},
        {"when": {"south": "side|up", "power": "!0"}, "apply": {"model": "block/cube"}}]})");

    ResourceManager resources(folder / "assets", {});
    modeltest::TextureTable textures;
    // One lock is held for the whole pass and handed to each cache call. The quad total is summed
    // from the baked lists.
    auto bakeEverything = [&](BlockModelCaches& caches) {
        auto lock = caches.lockModels();
        size_t quads = 0;
        for (int i = 0; i < kBlocks; ++i) {
            const BlockStateDefinition& d = caches.blockStateDefinition(lock, "block" + std::to_string(i));
            for (const VariantEntry& entry : d.variants)
                for (const ModelVariant& v : entry.list) quads += caches.bakeQuads(lock, v.model, v.x, v.y, v.uvlock)->size();
        }
        return quads;
    };

    size_t quads = 0;
    double cold = 1e300;
    for (int run = 0; run < 5; ++run) {
        // A new object for each run, so no run finds models baked by an earlier one. Its
        // construction stays outside the timed part.
        BlockModelCaches caches(resources, textures.lookup());
        cold = std::min(cold, kit::millis([&] { quads = bakeEverything(caches); }));
    }
    BlockModelCaches warmCaches(resources, textures.lookup());
    // This untimed pass fills the caches; without it the first of the 20 timed passes would do the
    // loading.
    bakeEverything(warmCaches);
    const double warm = kit::best(20, [&] { bakeEverything(warmCaches); });
    std::printf("block models: %d blockstates, %d variants, %zu quads\n", kBlocks, kBlocks * 4, quads);
    std::printf("  first load and bake: %.2f ms (%.1f us per variant)\n", cold, cold * 1000 / (kBlocks * 4));
    std::printf("  from the caches:     %.3f ms (%.2f us per variant), %.0fx faster\n", warm, warm * 1000 / (kBlocks * 4),
                cold / warm);

    const BlockRegistry& registry = modeltest::kitRegistry();
    auto wireIndex = registry.findBlock("redstone_wire");
    if (!wireIndex) return 1;
    const BlockType& wire = registry.blocks[size_t(*wireIndex)];
    // Taken after the last bakeEverything call on these caches, because that function takes the
    // same lock itself.
    auto lock = warmCaches.lockModels();
    const BlockStateDefinition& d = warmCaches.blockStateDefinition(lock, "wire");
    size_t matches = 0;
    // The count runs on over all five rounds, so it only serves as a sign that something matched.
    // A case without a condition always counts.
    const double conditions = kit::best(5, [&] {
        for (uint32_t s = 0; s < wire.stateCount; ++s)
            for (const MultipartCase& c : d.cases)
                if (!c.when || conditionMatches(*c.when, registry, Block(wire.firstState + s))) ++matches;
    });
    // Every case of every state counts as one check. Dividing by milliseconds and then by 1000
    // gives millions per second: 3000 checks in 0.5 ms are 6 M checks/s.
    const double checks = double(wire.stateCount) * double(d.cases.size());
    std::printf("  multipart conditions: %.2f M checks/s over the %u wire states\n", checks / conditions / 1000, wire.stateCount);
    return matches ? 0 : 1;
}
