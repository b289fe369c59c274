// Noise settings into a router: the kit's overworld (with aquifers) and amplified (defaults only)
// settings, every refusal with its message, the extents, the fields' fallbacks, and the extra
// density functions asked for by name.
#include "client/worldgen/noise_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/random_state.h"
#include "tests/client/worldgen/density_fixtures.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

using namespace density_test;

bool empty(const DensityHandle& h) { return h.holder == nullptr && h.node == -1 && h.plan == -1; }

std::vector<const DensityHandle*> routerHandles(const NoiseRouter& r) {
    return {&r.temperature, &r.vegetation, &r.continents, &r.erosion, &r.depth, &r.ridges, &r.chunkSurfaceLevel,
            &r.finalDensity};
}
std::vector<const DensityHandle*> aquiferHandles(const NoiseRouter& r) {
    return {&r.barrier, &r.fluidLevelFloodedness, &r.fluidLevelSpread, &r.lava, &r.exclusion, &r.surfaceLevel};
}

TEST(NoiseRouter, KitOverworldWithAquifers) {
    std::string error;
    const auto router = NoiseRouter::create(kitWorldgen(), -123456789, error, "zuriredev:overworld",
                                            {"overworld/offset", "edge/foo", "zuriredev:edge/foo", "overworld/offset"});
    ASSERT_NE(router, nullptr) << error;
    EXPECT_EQ(router->minY, -64);
    EXPECT_EQ(router->height, 384);
    EXPECT_EQ(router->seaLevel, 63);
    EXPECT_EQ(router->defaultBlock, "zuriredev:stone");
    EXPECT_EQ(router->defaultFluid, "zuriredev:water");
    EXPECT_FALSE(router->legacyRandomSource);
    ASSERT_NE(router->randomState, nullptr);
    EXPECT_EQ(router->randomState->seed, -123456789);
    EXPECT_EQ(router->randomState->worldgenFolder, kitWorldgen());
    ASSERT_NE(router->program, nullptr);
    const DensityProgram& p = *router->program->program;
    EXPECT_EQ(p.randomState, router->randomState);
    for (const DensityHandle* h : routerHandles(*router)) {
        ASSERT_EQ(h->holder, router->program.get());
        EXPECT_EQ(p.planOfNode.at(static_cast<size_t>(h->node)), h->plan);
        EXPECT_EQ(p.plans.at(static_cast<size_t>(h->plan)).root, h->node);
    }
    for (const DensityHandle* h : aquiferHandles(*router)) EXPECT_EQ(h->holder, router->program.get());
    EXPECT_EQ(p.nodes[static_cast<size_t>(router->finalDensity.node)].hasInterpolated, 1);
    EXPECT_EQ(p.nodes[static_cast<size_t>(router->chunkSurfaceLevel.node)].kind(), DensityOp::FindTopSurface);
    EXPECT_EQ(p.nodes[static_cast<size_t>(router->lava.node)].kind(), DensityOp::IntervalSelect);

    // Extras by the id as asked for: a repeated id is stored once, two spellings twice.
    EXPECT_EQ(router->densities.size(), 3u);
    const DensityHandle foo = router->densityByName("edge/foo");
    EXPECT_EQ(foo.holder, router->program.get());
    EXPECT_EQ(router->densityByName("zuriredev:edge/foo").node, foo.node);
    EXPECT_TRUE(empty(router->densityByName("edge/fo")));
    EXPECT_TRUE(empty(router->densityByName("overworld/depth")));  // compiled, but not asked for
    // The offset spline is shared by the depth, the top-surface bound and the aquifers' surface.
    const int32_t offset = router->densityByName("overworld/offset").node;
    EXPECT_EQ(p.nodes[static_cast<size_t>(offset)].cached, 1);
    // Plans: one per distinct root, in the order the roots were added.
    std::vector<int32_t> distinct;
    for (const DensityHandle* h : routerHandles(*router))
        if (std::find(distinct.begin(), distinct.end(), h->node) == distinct.end()) distinct.push_back(h->node);
    for (const DensityHandle* h : aquiferHandles(*router))
        if (std::find(distinct.begin(), distinct.end(), h->node) == distinct.end()) distinct.push_back(h->node);
    for (int32_t node : {offset, foo.node})
        if (std::find(distinct.begin(), distinct.end(), node) == distinct.end()) distinct.push_back(node);
    ASSERT_EQ(p.plans.size(), distinct.size());
    for (size_t k = 0; k < distinct.size(); ++k) EXPECT_EQ(p.plans[k].root, distinct[k]) << k;
}

TEST(NoiseRouter, KitAmplifiedKeepsEveryDefault) {
    std::string error;
    const auto router = NoiseRouter::create(kitWorldgen(), 0, error, "amplified", {});
    ASSERT_NE(router, nullptr) << error;
    EXPECT_EQ(router->minY, -64);
    EXPECT_EQ(router->height, 384);
    EXPECT_EQ(router->seaLevel, 63);
    EXPECT_EQ(router->defaultBlock, "zuriredev:stone");
    EXPECT_EQ(router->defaultFluid, "zuriredev:water");
    EXPECT_FALSE(router->legacyRandomSource);
    for (const DensityHandle* h : routerHandles(*router)) EXPECT_FALSE(empty(*h));
    for (const DensityHandle* h : aquiferHandles(*router)) EXPECT_TRUE(empty(*h));
    EXPECT_TRUE(router->densities.empty());
    // A constant output still has a handle: its plan is empty.
    const DensityProgram& p = *router->program->program;
    EXPECT_EQ(p.nodes[static_cast<size_t>(router->chunkSurfaceLevel.node)].kind(), DensityOp::Constant);
    EXPECT_EQ(p.plans[static_cast<size_t>(router->chunkSurfaceLevel.plan)].slotCount, 0);
}

// The eight router members of a settings file; `drop` leaves one out, `replace` changes one.
std::string routerMembers(const std::string& drop = "", const std::string& replace = "", const std::string& with = "") {
    const char* keys[] = {"temperature", "vegetation", "continents", "erosion", "depth", "ridges", "chunk_surface_level",
                          "final_density"};
    std::string out;
    for (const char* key : keys) {
        if (key == drop) continue;
        if (!out.empty()) out += ", ";
        out += std::string("\"") + key + "\": " + (key == replace ? with : std::string("0.5"));
    }
    return "{" + out + "}";
}

std::string aquiferMembers(const std::string& drop = "") {
    const char* keys[] = {"barrier", "fluid_level_floodedness", "fluid_level_spread", "lava", "exclusion", "surface_level"};
    std::string out;
    for (const char* key : keys) {
        if (key == drop) continue;
        if (!out.empty()) out += ", ";
        out += std::string("\"") + key + "\": {\"type\": \"shift\", \"noise\": \"surface\"}";
    }
    return "{" + out + "}";
}

struct SettingsCase {
    std::string name;
    std::string text;
    std::string message;  // empty: accepted
};

TEST(NoiseRouter, RefusalsAndTheirMessages) {
    const fs::path worldgen = kit::writeWorldgenFolder(kit::freshFolder("router-settings")).worldgenFolder;
    const std::string r = routerMembers();
    const std::string extent = "noise settings: noise.min_y / noise.height must be positive multiples of 16";
    const std::vector<SettingsCase> cases = {
        {"array", "[" + r + "]", "noise settings: not an object"},
        {"number", "3", "noise settings: not an object"},
        {"no_router", R"({"noise": {"min_y": 0, "height": 128}})", "noise settings: noise_router missing"},
        {"router_array", R"({"noise_router": [1, 2]})", "noise settings: noise_router missing"},
        {"height_0", R"({"noise": {"min_y": 0, "height": 0}, "noise_router": )" + r + "}", extent},
        {"height_100", R"({"noise": {"height": 100}, "noise_router": )" + r + "}", extent},
        {"height_negative", R"({"noise": {"height": -16}, "noise_router": )" + r + "}", extent},
        {"min_y_60", R"({"noise": {"min_y": -60}, "noise_router": )" + r + "}", extent},
        // The extent is checked before the router is looked at.
        {"extent_first", R"({"noise": {"min_y": 1}})", extent},
        {"missing_final", R"({"noise_router": )" + routerMembers("final_density") + "}",
         "noise settings: noise_router.final_density missing"},
        {"missing_first", R"({"noise_router": )" + routerMembers("temperature", "final_density", "{}") + "}",
         "noise settings: noise_router.temperature missing"},
        {"bad_final", R"({"noise_router": )" + routerMembers("", "final_density", R"({"type": "add", "left": 1})") + "}",
         "noise_router.final_density: add: 'right' missing"},
        {"bad_ridges", R"({"noise_router": )" + routerMembers("", "ridges", "\"edge/a\"") + "}",
         "noise_router.ridges: density function 'edge/a' refers to itself"},
        {"missing_lava", R"({"noise_router": )" + r + R"(, "aquifers": )" + aquiferMembers("lava") + "}",
         "noise settings: aquifers.lava missing"},
        {"bad_barrier", R"({"noise_router": )" + r + R"(, "aquifers": {"barrier": true}})",
         "aquifers.barrier: density function: expected a number, a reference or an object"},
        {"router_before_aquifers", R"({"noise_router": )" + routerMembers("depth") + R"(, "aquifers": {}})",
         "noise settings: noise_router.depth missing"},
    };
    for (const SettingsCase& c : cases) {
        kit::writeTextFile(worldgen / "noise_settings" / (c.name + ".json"), c.text);
        std::string error = "an earlier message";
        const auto router = NoiseRouter::create(worldgen, 1, error, c.name, {});
        EXPECT_EQ(router, nullptr) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
    }

    std::string error;
    EXPECT_EQ(NoiseRouter::create(worldgen, 1, error, "zuriredev:missing", {}), nullptr);
    EXPECT_EQ(error, "cannot open " + (worldgen / "noise_settings" / "missing.json").string());
    kit::writeTextFile(worldgen / "noise_settings" / "broken.json", "{\"noise_router\": ");
    EXPECT_EQ(NoiseRouter::create(worldgen, 1, error, "broken", {}), nullptr);
    EXPECT_EQ(error.rfind((worldgen / "noise_settings" / "broken.json").string() + ": ", 0), 0u) << error;
    for (const char* name : {"../noise/surface", "zuriredev:/etc/passwd", "a/../../b"}) {
        EXPECT_EQ(NoiseRouter::create(worldgen, 1, error, name, {}), nullptr) << name;
        EXPECT_EQ(error, "noise settings '" + std::string(name) + "': the name leads outside the noise_settings folder");
    }
    // A requested density function that fails names itself first.
    EXPECT_EQ(NoiseRouter::create(worldgen, 1, error, "overworld", {"edge/foo", "edge/b"}), nullptr);
    EXPECT_EQ(error, "edge/b: density function 'edge/b' refers to itself");
    EXPECT_EQ(NoiseRouter::create(worldgen, 1, error, "overworld", {"other:thing"}), nullptr);
    EXPECT_EQ(error, "other:thing: density function 'other:thing': only the zuriredev namespace is supported");
}

TEST(NoiseRouter, FieldsAndTheirFallbacks) {
    const fs::path worldgen = kit::writeWorldgenFolder(kit::freshFolder("router-fields")).worldgenFolder;
    const std::string r = routerMembers();
    struct Expect {
        std::string name;
        std::string members;
        int32_t minY;
        int32_t height;
        int32_t seaLevel;
        std::string block;
        std::string fluid;
        bool legacy;
        bool aquifers;
    };
    const std::vector<Expect> cases = {
        {"bare", "", -64, 384, 63, "zuriredev:stone", "zuriredev:water", false, false},
        {"extent", R"("noise": {"min_y": 0, "height": 128}, "sea_level": 32,)", 0, 128, 32, "zuriredev:stone",
         "zuriredev:water", false, false},
        {"written_as_doubles", R"("noise": {"min_y": -128.0, "height": 1.6e1}, "sea_level": -1e1,)", -128, 16, -10,
         "zuriredev:stone", "zuriredev:water", false, false},
        {"unusable", R"("noise": {"min_y": "0", "height": 2.5}, "sea_level": 62.5,)", -64, 384, 63, "zuriredev:stone",
         "zuriredev:water", false, false},
        {"noise_not_object", R"("noise": [0, 128],)", -64, 384, 63, "zuriredev:stone", "zuriredev:water", false, false},
        {"blocks", R"("default_block": {"Name": "zuriredev:netherrack", "Properties": {"a": "b"}}, "default_fluid": "zuriredev:lava",)",
         -64, 384, 63, "zuriredev:netherrack", "zuriredev:lava", false, false},
        {"blocks_unusable", R"("default_block": 7, "default_fluid": {"name": "zuriredev:lava"},)", -64, 384, 63,
         "zuriredev:stone", "zuriredev:water", false, false},
        {"legacy_number", R"("legacy_random_source": 1,)", -64, 384, 63, "zuriredev:stone", "zuriredev:water", false,
         false},
        {"legacy", R"("legacy_random_source": true,)", -64, 384, 63, "zuriredev:stone", "zuriredev:water", true, false},
        {"aquifers_text", R"("aquifers": "yes",)", -64, 384, 63, "zuriredev:stone", "zuriredev:water", false, false},
        {"aquifers", R"("aquifers": )" + aquiferMembers() + ",", -64, 384, 63, "zuriredev:stone", "zuriredev:water",
         false, true},
    };
    for (const Expect& e : cases) {
        kit::writeTextFile(worldgen / "noise_settings" / (e.name + ".json"),
                           "{" + e.members + R"( "unknown": [1], "noise_router": )" + r + "}");
        std::string error;
        const auto router = NoiseRouter::create(worldgen, 77, error, e.name, {});
        ASSERT_NE(router, nullptr) << e.name << ": " << error;
        EXPECT_EQ(router->minY, e.minY) << e.name;
        EXPECT_EQ(router->height, e.height) << e.name;
        EXPECT_EQ(router->seaLevel, e.seaLevel) << e.name;
        EXPECT_EQ(router->defaultBlock, e.block) << e.name;
        EXPECT_EQ(router->defaultFluid, e.fluid) << e.name;
        EXPECT_EQ(router->legacyRandomSource, e.legacy) << e.name;
        EXPECT_EQ(router->randomState->legacyRandomSource, e.legacy) << e.name;
        for (const DensityHandle* h : aquiferHandles(*router)) EXPECT_EQ(empty(*h), !e.aquifers) << e.name;
        // Eight equal constant outputs: one node, one plan.
        EXPECT_EQ(router->temperature.node, router->finalDensity.node);
        EXPECT_EQ(router->program->program->plans.size(), e.aquifers ? 2u : 1u) << e.name;
    }
}

TEST(NoiseRouter, ReadBlockName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("zuriredev:dirt")", "zuriredev:dirt"},
        {R"({"Name": "zuriredev:sand", "Properties": {}})", "zuriredev:sand"},
        {R"({"Properties": {}, "Name": "x"})", "x"},
        {R"({"Name": 3})", "kept"},
        {R"(["zuriredev:dirt"])", "kept"},
        {"null", "kept"},
    };
    for (const auto& [text, expected] : cases) {
        std::string out = "kept";
        const JsonValue value = json(text);
        readBlockName(&value, out);
        EXPECT_EQ(out, expected) << text;
    }
    std::string out = "kept";
    readBlockName(nullptr, out);
    EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace drovik::worldgen
