#pragma once
// Routers made for the aquifer tests: the kit tree written once per test process, plus noise
// settings of our own whose aquifer functions are constants or gradients, so a test chooses what
// every cell holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "client/worldgen/aquifer.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen::aquifer_test {

inline const std::filesystem::path& aquiferKit() {
    static std::once_flag once;
    static std::filesystem::path folder;
    std::call_once(once, [] { folder = kit::writeWorldgenFolder(kit::freshFolder("aquifer-kit")).worldgenFolder; });
    return folder;
}

// The six aquifer functions as JSON values; "" leaves the "aquifers" object out.
struct AquiferFunctions {
    std::string barrier = "0";
    std::string floodedness = "1";
    std::string spread = "0";
    std::string lava = "0";
    std::string exclusion = "-1";
    std::string surface = "200";
};

struct SettingsSpec {
    bool withAquifers = true;
    AquiferFunctions functions;
    int seaLevel = 63;
    std::string defaultFluid = "zuriredev:water";
    bool legacy = false;
    int minY = -64;
    int height = 384;
};

inline std::string settingsText(const SettingsSpec& s) {
    std::string text = "{\"sea_level\": " + std::to_string(s.seaLevel) + ", \"default_fluid\": {\"Name\": \"" +
                       s.defaultFluid + "\"}, \"legacy_random_source\": " + (s.legacy ? "true" : "false") +
                       ", \"noise\": {\"min_y\": " + std::to_string(s.minY) + ", \"height\": " + std::to_string(s.height) +
                       "},\n\"noise_router\": {\"temperature\": 0, \"vegetation\": 0, \"continents\": 0, \"erosion\": 0, "
                       "\"depth\": 0, \"ridges\": 0, \"chunk_surface_level\": 64, \"final_density\": 0}";
    if (s.withAquifers) {
        const AquiferFunctions& f = s.functions;
        text += ",\n\"aquifers\": {\"barrier\": " + f.barrier + ", \"fluid_level_floodedness\": " + f.floodedness +
                ", \"fluid_level_spread\": " + f.spread + ", \"lava\": " + f.lava + ", \"exclusion\": " + f.exclusion +
                ", \"surface_level\": " + f.surface + "}";
    }
    return text + "}\n";
}

// Writes the settings under a name of their own and compiles them for the seed.
inline std::unique_ptr<NoiseRouter> makeRouter(const SettingsSpec& spec, int64_t seed = 42) {
    static std::mutex mutex;
    static int serial = 0;
    std::string name;
    {
        std::lock_guard lock(mutex);
        name = "aquifer_test_" + std::to_string(++serial);
        std::ofstream(aquiferKit() / "noise_settings" / (name + ".json"), std::ios::binary) << settingsText(spec);
    }
    std::string error;
    auto router = NoiseRouter::create(aquiferKit(), seed, error, name, {});
    EXPECT_NE(router, nullptr) << error;
    return router;
}

// A router with its shared aquifer data.
struct AquiferWorld {
    std::unique_ptr<NoiseRouter> router;
    std::shared_ptr<AquiferShared> shared;

    explicit AquiferWorld(const SettingsSpec& spec, int64_t seed = 42) : router(makeRouter(spec, seed)) {
        if (!router) return;
        std::string error;
        shared = makeAquiferShared(*router, error);
        EXPECT_NE(shared, nullptr) << error;
    }
};

// A gradient along one axis from `from` (value -1) to `to` (value 1), clamped beyond.
inline std::string gradient(const char* axis, int from, int to) {
    return std::string("{\"type\": \"gradient\", \"axis\": \"") + axis + "\", \"from_coordinate\": " +
           std::to_string(from) + ", \"to_coordinate\": " + std::to_string(to) + ", \"from_value\": -1, \"to_value\": 1}";
}

}  // namespace drovik::worldgen::aquifer_test
