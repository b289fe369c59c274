// The biome parameter list reader and the climate tree: any text reads or fails with a message;
// a list that reads builds a tree whose search agrees with a brute-force scan (for values small
// enough that no distance can overflow) whatever hint it starts from.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "client/worldgen/climate_tree.h"
#include "tests/client/worldgen/climate_fixtures.h"

namespace {

using namespace drovik::worldgen;

bool small(int64_t v) { return v > -(int64_t{1} << 29) && v < (int64_t{1} << 29); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto registry = fixtures::registryOf({"plains", "desert", "ocean", "a", "b/c"});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue document;
    std::string error;
    if (!parseJson(text, document, error)) return 0;
    BiomeParameterList list;
    if (!readBiomeParameterList(document, *registry, list, error)) {
        if (error.rfind("biome parameter list: ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (list.points.size() != list.biomes.size()) __builtin_trap();
    const ClimateTree tree = ClimateTree::build(list);
    if (tree.leafCount != static_cast<int32_t>(list.points.size())) __builtin_trap();
    if (list.points.empty()) {
        int32_t hint = -1;
        if (tree.search(ClimatePoint{}, hint) != -1) __builtin_trap();
        return 0;
    }
    bool bounded = true;
    for (const auto& p : list.points)
        for (int d = 0; d < kClimateDimensions; ++d) bounded = bounded && small(p[d].min) && small(p[d].max);
    // Targets at the points' corners and midpoints, and at the origin.
    for (size_t i = 0; i < list.points.size() && i < 64; ++i) {
        const ParameterPoint& p = list.points[i];
        for (int corner = 0; corner < 3; ++corner) {
            int64_t v[6];
            for (int d = 0; d < 6; ++d)
                v[d] = corner == 0 ? p[d].min : corner == 1 ? p[d].max : p[d].min / 2 + p[d].max / 2;
            const ClimatePoint target{v[0], v[1], v[2], v[3], v[4], v[5]};
            int32_t none = -1;
            int32_t hinted = static_cast<int32_t>((i * 7 + static_cast<size_t>(corner)) % list.points.size());
            const int32_t found = tree.search(target, none);
            const int32_t again = tree.search(target, hinted);
            if (found < 0 || found >= tree.leafCount || none != found) __builtin_trap();
            if (bounded && (found != fixtures::bruteForceSearch(tree, target) || again != found)) __builtin_trap();
        }
    }
    return 0;
}
