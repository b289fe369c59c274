#pragma once
// Shared helpers of the material system tests: a world-generation folder per test with rule files
// of its own beside the kit's, the system built over it, and chunks whose columns are filled by
// hand (the registry and the biome lookup are in material_world.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/worldgen/material_world.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen::material_test {

// One world: a fresh kit tree, extra files written into it, and what the generator would build.
struct MaterialWorld : MaterialParts {
    std::filesystem::path folder;

    explicit MaterialWorld(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
        folder = kit::writeWorldgenFolder(kit::freshFolder("material-" + name)).worldgenFolder;
        for (const auto& [path, text] : files) kit::writeTextFile(folder / path, text);
    }

    std::unique_ptr<MaterialSystem> build(const std::string& rootRule, std::string& error, int64_t seed = 42,
                                          bool passRefs = true) {
        return MaterialParts::build(folder, rootRule, error, seed, passRefs);
    }

    std::unique_ptr<MaterialSystem> mustBuild(const std::string& rootRule, int64_t seed = 42) {
        std::string error;
        auto system = build(rootRule, error, seed);
        EXPECT_TRUE(system) << rootRule << ": " << error;
        return system;
    }

    // The message of a build that must fail.
    std::string failure(const std::string& rootRule, bool passRefs = true) {
        std::string error;
        auto system = build(rootRule, error, 42, passRefs);
        EXPECT_FALSE(system) << rootRule;
        return error;
    }

    Block state(const std::string& text) const {
        const auto s = registry->parseState(text);
        EXPECT_TRUE(s) << text;
        return s.value_or(0);
    }
};

}  // namespace drovik::worldgen::material_test
