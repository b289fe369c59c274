#pragma once
// Shared helpers of the density evaluation tests: the kit's per-operation files compiled into one
// program, handles by file name, and float bit comparisons that tell NaN and the zero signs apart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/worldgen/density_eval.h"
#include "client/worldgen/noise_router.h"
#include "tests/client/worldgen/density_fixtures.h"

namespace drovik::worldgen::density_test {

// Named kit functions compiled as roots of one finished program.
struct CompiledFunctions {
    std::unique_ptr<DensityProgramHolder> holder;
    std::map<std::string, DensityHandle> handles;

    const DensityHandle& operator[](const std::string& name) const { return handles.at(name); }
    const DensityProgram& program() const { return *holder->program; }
    const DensityNode& node(const std::string& name) const {
        return program().nodes[static_cast<size_t>(handles.at(name).node)];
    }
};

inline CompiledFunctions compileFunctions(const std::vector<std::string>& names) {
    CompiledFunctions out;
    auto compiler = kitCompiler();
    std::vector<int32_t> roots;
    for (const auto& name : names) {
        roots.push_back(compiler->addRootByName(name));
        EXPECT_GE(roots.back(), 0) << name << ": " << compiler->error();
    }
    out.holder = compiler->finish();
    EXPECT_TRUE(out.holder) << compiler->error();
    if (!out.holder) return out;
    for (size_t k = 0; k < names.size(); ++k) out.handles[names[k]] = densityHandle(out.holder.get(), roots[k]);
    return out;
}

// The kit's overworld router for a seed.
inline std::unique_ptr<NoiseRouter> kitRouter(const std::string& settings = "overworld", int64_t seed = 42) {
    std::string error;
    auto router = NoiseRouter::create(kitWorldgen(), seed, error, settings, {});
    EXPECT_TRUE(router) << error;
    return router;
}

inline uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

// Equal as bit patterns, except that any two NaNs count as equal (payloads are not specified).
inline bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

#define EXPECT_SAME_FLOAT(expected, actual)                                                           \
    EXPECT_PRED_FORMAT2(                                                                              \
        [](const char* e, const char* a, float ev, float av) {                                        \
            if (::drovik::worldgen::density_test::sameFloat(ev, av)) return ::testing::AssertionSuccess(); \
            return ::testing::AssertionFailure() << a << " is " << av << " (bits 0x" << std::hex       \
                                                 << ::drovik::worldgen::density_test::bitsOf(av)       \
                                                 << "), expected " << e << " = " << ev << " (bits 0x"  \
                                                 << ::drovik::worldgen::density_test::bitsOf(ev) << ")"; \
        },                                                                                            \
        expected, actual)

}  // namespace drovik::worldgen::density_test
