#pragma once
// Shared helpers of the density compiler tests: the kit's world-generation tree written once per
// test process, compilers over it, and JSON values from text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "client/worldgen/density_compiler.h"
#include "client/worldgen/json.h"
#include "client/worldgen/random_state.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen::density_test {

// The kit tree, written on first use and never changed (tests that edit files make their own).
inline const std::filesystem::path& kitWorldgen() {
    static std::once_flag once;
    static std::filesystem::path folder;
    std::call_once(once, [] { folder = kit::writeWorldgenFolder(kit::freshFolder("density-kit")).worldgenFolder; });
    return folder;
}

inline std::shared_ptr<const RandomState> kitState() {
    static const auto state = std::make_shared<const RandomState>(42, kitWorldgen(), false);
    return state;
}

inline std::unique_ptr<DensityCompiler> kitCompiler() { return DensityCompiler::create(kitState()); }

inline JsonValue json(std::string_view text) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(text, value, error)) << error << " in " << text;
    return value;
}

// Compiles the text as a root value; the node index, or -1.
inline int32_t compileText(DensityCompiler& compiler, std::string_view text) {
    return addRootValue(compiler, json(text));
}

inline const DensityNode& nodeAt(const DensityCompiler& compiler, int32_t index) {
    return compiler.program->nodes.at(static_cast<size_t>(index));
}

inline DensityOp opAt(const DensityCompiler& compiler, int32_t index) { return nodeAt(compiler, index).kind(); }

}  // namespace drovik::worldgen::density_test
