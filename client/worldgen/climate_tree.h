#pragma once
// The search tree over a biome parameter list: nodes of at most 19 children whose boxes the
// nearest-point search prunes with. Built once, then read by any number of threads, each with a
// search hint of its own.
#include <cstdint>
#include <vector>

#include "client/worldgen/climate_parameters.h"

namespace drovik::worldgen {

class ClimateTree {
public:
    struct Node {
        int64_t min[kClimateDimensions];
        int64_t max[kClimateDimensions];
        int32_t childStart = 0;        // first entry in `children`
        int32_t childCount = 0;        // 0 for a leaf
        int32_t firstLeafOrdinal = 0;  // a leaf's place in depth-first order; an inner node's first child's
        uint16_t biome = 0xFFFF;       // a leaf's biome; 0xFFFF for an inner node
    };

    // Nodes 0..leafCount-1 are the leaves of points 0..n-1; inner nodes follow in post-order, so
    // the root comes last (or is leaf 0 when the list holds one point).
    std::vector<Node> nodes;
    std::vector<int32_t> children;
    int32_t root = -1;
    int32_t leafCount = 0;

    static ClimateTree build(const BiomeParameterList& list);

    // The leaf nearest to the target (distance first, then the lowest depth-first ordinal), or -1
    // for an empty tree. `hint` is -1 or a leaf this tree returned before; it only prunes the
    // descent, and the result is stored back into it.
    int32_t search(const ClimatePoint& target, int32_t& hint) const;

    // The squared distance of a target (offset 0) to a node's box: the summed squares of how far
    // it lies outside each range. Computed with two's-complement wrap-around, so saturated
    // values give a defined (if meaningless) order.
    static int64_t distance(const Node& node, const std::array<int64_t, kClimateDimensions>& target);
};

}  // namespace drovik::worldgen
