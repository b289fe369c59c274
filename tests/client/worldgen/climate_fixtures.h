#pragma once
// Climate routers made by hand for the biome tests: each of the six climate functions is a
// gradient a*x + b*y + c*z + k in single precision, so the biome of each quart can be worked out
// on paper. They count the samplers they make and remember where erosion was last read.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/worldgen/biome_registry.h"
#include "client/worldgen/climate_sampler.h"
#include "client/worldgen/climate_tree.h"

namespace drovik::worldgen::fixtures {

// A registry of bare biome records, without files: "zuriredev:" + each name, ids in name order.
inline std::shared_ptr<const BiomeRegistry> registryOf(std::initializer_list<const char*> names) {
    auto registry = std::make_shared<BiomeRegistry>();
    std::vector<std::string> sorted;
    for (const char* n : names) sorted.push_back(std::string("zuriredev:") + n);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& n : sorted) {
        registry->ids.emplace_back(n, static_cast<uint16_t>(registry->biomes.size()));
        Biome biome;
        biome.name = n;
        registry->biomes.push_back(biome);
    }
    return registry;
}

struct Gradient {
    float x = 0, y = 0, z = 0, constant = 0;
    float at(int32_t bx, int32_t by, int32_t bz) const {
        return x * static_cast<float>(bx) + y * static_cast<float>(by) + z * static_cast<float>(bz) + constant;
    }
};

inline Gradient constant(float k) { return {0, 0, 0, k}; }

// Function order: temperature, vegetation, continents, erosion, depth, ridges.
class GradientClimateRouter final : public ClimateRouter {
public:
    std::array<Gradient, 6> functions{};

    mutable std::atomic<int> samplersMade{0};
    mutable std::atomic<int64_t> valuesRead{0};

    std::unique_ptr<ClimateSampler> makeClimateSampler() const override {
        samplersMade.fetch_add(1);
        return std::make_unique<Sampler>(*this);
    }

    float erosionAt(int32_t x, int32_t y, int32_t z) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        lastErosion_ = {x, y, z};
        ++erosionReads_;
        return functions[3].at(x, y, z);
    }

    std::array<int32_t, 3> lastErosionBlock() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastErosion_;
    }
    int erosionReads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return erosionReads_;
    }

private:
    // Copies the functions: a thread's sampler may outlive the router.
    class Sampler final : public ClimateSampler {
    public:
        explicit Sampler(const GradientClimateRouter& router) : router_(&router), functions_(router.functions) {}
        std::array<float, 6> valuesAt(int32_t x, int32_t y, int32_t z) override {
            router_->valuesRead.fetch_add(1);
            std::array<float, 6> out{};
            for (size_t i = 0; i < 6; ++i) out[i] = functions_[i].at(x, y, z);
            return out;
        }

    private:
        const GradientClimateRouter* router_;
        std::array<Gradient, 6> functions_;
    };

    mutable std::mutex mutex_;
    mutable std::array<int32_t, 3> lastErosion_{};
    mutable int erosionReads_ = 0;
};

// The nearest leaf by a scan of every leaf: distance first, then the lowest depth-first ordinal.
inline int32_t bruteForceSearch(const ClimateTree& tree, const ClimatePoint& target) {
    const auto t = target.target();
    int32_t found = -1;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < tree.leafCount; ++i) {
        const auto& leaf = tree.nodes[static_cast<size_t>(i)];
        const int64_t d = ClimateTree::distance(leaf, t);
        if (found < 0 || d < bestDistance ||
            (d == bestDistance && leaf.firstLeafOrdinal < tree.nodes[static_cast<size_t>(found)].firstLeafOrdinal)) {
            found = i;
            bestDistance = d;
        }
    }
    return found;
}

// The router the kit's overworld list is drawn for: temperature x / 1024, continentalness
// z / 1024, weirdness y / 256, erosion 0.1, vegetation and depth 0. At quart (qx, qy, qz):
// temperature qx / 256, continentalness qz / 256, weirdness qy / 64.
inline void makeKitOverworldClimate(GradientClimateRouter& router) {
    router.functions = {Gradient{1.0f / 1024, 0, 0, 0}, constant(0), Gradient{0, 0, 1.0f / 1024, 0},
                        constant(0.1f), constant(0), Gradient{0, 1.0f / 256, 0, 0}};
}

}  // namespace drovik::worldgen::fixtures
