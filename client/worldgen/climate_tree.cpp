/*
 * Builds a bounding-box tree over the points of a biome list and finds the point nearest to a
 * climate in it. Building has two stages: a recursive split groups the points into nested buckets,
 * then a flattening pass copies the result into the arrays the search reads. The search walks
 * depth first and skips a subtree whose box cannot beat the best leaf so far. Equal distances are
 * settled by leaf order, so the sorting rules of the build affect which biome wins.
 */
#include "client/worldgen/climate_tree.h"

#include <algorithm>
#include <limits>

namespace drovik::worldgen {

namespace {

constexpr size_t kMaxChildren = 19;
constexpr int kDims = kClimateDimensions;

// Integer arithmetic that may overflow for saturated values is done on unsigned words and read
// back as two's complement: the results equal the plain ones whenever nothing overflows.
int64_t asSigned(uint64_t v) { return static_cast<int64_t>(v); }
int64_t wrapSub(int64_t a, int64_t b) { return asSigned(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
// Negating as unsigned keeps the smallest int64 defined: its result is 2^63, which has no signed
// counterpart.
uint64_t wrapAbs(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }
// (min + max) / 2, the division truncating toward zero.
int64_t middle(int64_t min, int64_t max) {
    // For the range [-3, 0] this gives -1, not -2.
    return asSigned(static_cast<uint64_t>(min) + static_cast<uint64_t>(max)) / 2;
}

struct Box {
    int64_t min[kDims];
    int64_t max[kDims];

    int64_t key(int d) const { return middle(min[d], max[d]); }
    int64_t absKey(int d) const { return asSigned(wrapAbs(key(d))); }
    // The sum of |key| over the dimensions: the order of a small node's children.
    int64_t magnitude() const {
        uint64_t sum = 0;
        for (int d = 0; d < kDims; ++d) sum += wrapAbs(key(d));
        return asSigned(sum);
    }
    // The summed widths of the box; buildSubtree adds these up over the buckets to compare ways of
    // splitting.
    uint64_t extent() const {
        uint64_t sum = 0;
        for (int d = 0; d < kDims; ++d) sum += wrapAbs(wrapSub(max[d], min[d]));
        return sum;
    }
};

// Lexicographic comparison of the keys of dimensions d, d+1, ..., d+6 (modulo 7).
template <class KeyOf>
bool lexicallyBefore(const Box& a, const Box& b, int d, KeyOf keyOf) {
    for (int i = 0; i < kDims; ++i) {
        const int dim = (d + i) % kDims;
        const int64_t ka = keyOf(a, dim), kb = keyOf(b, dim);
        if (ka != kb) return ka < kb;
    }
    // Boxes with equal keys count as equivalent, as a sort comparison requires, and the stable
    // sorts then keep their earlier order.
    return false;
}

// 19^k with k = floor(ln(n - 0.01) / ln 19): the largest power of 19 below n. Worked out on
// integers, which gives the same k for every list size a file can hold without depending on
// the C library's logarithm.
size_t bucketSize(size_t n) {
    // For 20 to 361 members this gives 19, for 362 it gives 361. The result times 19 is at least
    // n, so cutting n members into buckets of this size gives at most 19 buckets.
    size_t size = 1;
    while (size * kMaxChildren < n) size *= kMaxChildren;
    return size;
}

Box boxOf(const std::vector<Box>& boxes, const std::vector<int32_t>& members) {
    // There must be at least one member, since the first one seeds the box.
    Box box = boxes[members[0]];
    for (size_t i = 1; i < members.size(); ++i) {
        const Box& b = boxes[members[i]];
        for (int d = 0; d < kDims; ++d) {
            box.min[d] = std::min(box.min[d], b.min[d]);
            box.max[d] = std::max(box.max[d], b.max[d]);
        }
    }
    return box;
}

// Collects the build-time tree. Indices below the point count are the points, whose boxes are
// filled in beforehand; inner nodes are appended after their children, so a child's index is lower
// than its parent's.
class Builder {
public:
    std::vector<Box> boxes;                         // per build node
    std::vector<std::vector<int32_t>> childLists;  // per build node; empty for a point

    int32_t addNode(std::vector<int32_t> members) {
        // The box is worked out before members is moved away.
        const Box box = boxOf(boxes, members);
        boxes.push_back(box);
        childLists.push_back(std::move(members));
        return static_cast<int32_t>(boxes.size() - 1);
    }

    int32_t buildSubtree(std::vector<int32_t> members) {
        // A single member is returned as it is, so no inner node has just one child.
        if (members.size() == 1) return members[0];
        if (members.size() <= kMaxChildren) {
            // The order chosen here becomes the leaf order, which later breaks ties between equal
            // distances.
            std::stable_sort(members.begin(), members.end(), [&](int32_t a, int32_t b) {
                return boxes[a].magnitude() < boxes[b].magnitude();
            });
            return addNode(std::move(members));
        }
        const auto plainKey = [](const Box& b, int d) { return b.key(d); };
        const auto absKey = [](const Box& b, int d) { return b.absKey(d); };
        // With 400 members the size is 361, which gives one bucket of 361 and one of 39.
        const size_t size = bucketSize(members.size());
        int64_t bestCost = std::numeric_limits<int64_t>::max();
        int bestDim = 0;
        std::vector<std::vector<int32_t>> best;
        // Each dimension is tried as the leading sort key: the members are sorted, cut into runs
        // of the bucket size, and the summed extents of the runs are the cost.
        for (int d = 0; d < kDims; ++d) {
            std::stable_sort(members.begin(), members.end(), [&](int32_t a, int32_t b) {
                return lexicallyBefore(boxes[a], boxes[b], d, plainKey);
            });
            std::vector<std::vector<int32_t>> buckets;
            std::vector<int32_t> current;
            uint64_t cost = 0;
            for (int32_t member : members) {
                current.push_back(member);
                if (current.size() == size) {
                    cost += boxOf(boxes, current).extent();
                    buckets.push_back(std::move(current));
                    // A moved-from vector has an unspecified content, so it is cleared before it
                    // is filled again.
                    current.clear();
                }
            }
            if (!current.empty()) {
                cost += boxOf(boxes, current).extent();
                buckets.push_back(std::move(current));
            }
            // The strict comparison keeps the lowest dimension when costs are equal.
            if (asSigned(cost) < bestCost) {
                bestCost = asSigned(cost);
                bestDim = d;
                best = std::move(buckets);
            }
        }
        std::vector<Box> bucketBoxes;
        bucketBoxes.reserve(best.size());
        for (const auto& bucket : best) bucketBoxes.push_back(boxOf(boxes, bucket));
        std::vector<size_t> order(best.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The buckets were cut by signed centre but are ordered by absolute centre, so a bucket
        // centred at -100 comes after one centred at 50 in the winning dimension.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return lexicallyBefore(bucketBoxes[a], bucketBoxes[b], bestDim, absKey);
        });
        std::vector<int32_t> subtrees;
        subtrees.reserve(order.size());
        // Each bucket is smaller than the incoming list, so the recursion ends.
        for (size_t i : order) subtrees.push_back(buildSubtree(best[i]));
        return addNode(std::move(subtrees));
    }
};

// Copies one build node and its descendants into the tree and returns its index there. Leaves keep
// their index and get their ordinal in visiting order; an inner node is appended after its
// children, so its index usually differs from the one in the builder.
int32_t flatten(const Builder& builder, int32_t node, int32_t& leafCounter, ClimateTree& tree) {
    if (node < tree.leafCount) {
        tree.nodes[static_cast<size_t>(node)].firstLeafOrdinal = leafCounter++;
        return node;
    }
    const auto& members = builder.childLists[static_cast<size_t>(node)];
    std::vector<int32_t> flat;
    flat.reserve(members.size());
    for (int32_t child : members) flat.push_back(flatten(builder, child, leafCounter, tree));
    ClimateTree::Node out;
    // The children are flattened already and have appended their own lists, so this node's entries
    // form one unbroken run starting here.
    out.childStart = static_cast<int32_t>(tree.children.size());
    out.childCount = static_cast<int32_t>(flat.size());
    // The first child was visited first, so its ordinal is the lowest in this subtree.
    out.firstLeafOrdinal = tree.nodes[static_cast<size_t>(flat[0])].firstLeafOrdinal;
    out.biome = 0xFFFF;
    const Box& box = builder.boxes[static_cast<size_t>(node)];
    std::copy(box.min, box.min + kDims, out.min);
    std::copy(box.max, box.max + kDims, out.max);
    tree.children.insert(tree.children.end(), flat.begin(), flat.end());
    tree.nodes.push_back(out);
    return static_cast<int32_t>(tree.nodes.size() - 1);
}

}  // namespace

ClimateTree ClimateTree::build(const BiomeParameterList& list) {
    ClimateTree tree;
    const size_t n = list.points.size();
    if (n == 0) return tree;
    tree.leafCount = static_cast<int32_t>(n);
    Builder builder;
    builder.boxes.resize(n);
    builder.childLists.resize(n);
    // The leaves take the first n places up front, which is what lets flatten tell a leaf by its
    // index alone.
    tree.nodes.resize(n);
    for (size_t i = 0; i < n; ++i) {
        for (int d = 0; d < kDims; ++d) {
            builder.boxes[i].min[d] = tree.nodes[i].min[d] = list.points[i][d].min;
            builder.boxes[i].max[d] = tree.nodes[i].max[d] = list.points[i][d].max;
        }
        // A point without a matching id gets the same 0xFFFF that marks inner nodes.
        tree.nodes[i].biome = i < list.biomes.size() ? list.biomes[i] : 0xFFFF;
    }
    std::vector<int32_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = static_cast<int32_t>(i);
    const int32_t buildRoot = builder.buildSubtree(std::move(all));
    int32_t counter = 0;
    tree.root = flatten(builder, buildRoot, counter, tree);
    return tree;
}

// For a range of [10, 20], a target of 25 adds 25, a target of 7 adds 9 and a target of 15 adds
// nothing.
int64_t ClimateTree::distance(const Node& node, const std::array<int64_t, kClimateDimensions>& target) {
    uint64_t sum = 0;
    for (int d = 0; d < kDims; ++d) {
        const int64_t t = target[static_cast<size_t>(d)];
        int64_t term;
        if (t > node.max[d]) term = wrapSub(t, node.max[d]);
        else term = std::max<int64_t>(0, wrapSub(node.min[d], t));
        sum += static_cast<uint64_t>(term) * static_cast<uint64_t>(term);
    }
    return asSigned(sum);
}

namespace {

struct Search {
    const ClimateTree& tree;
    const std::array<int64_t, kClimateDimensions> target;
    int32_t best;
    int64_t bestDistance;

    // Whether a node at this distance, whose subtree starts at this ordinal, may beat the best.
    bool better(int64_t distance, int32_t ordinal) const {
        // At equal distance only a lower ordinal wins, so the result does not depend on which hint
        // the search started from.
        if (distance != bestDistance) return distance < bestDistance;
        return best < 0 || ordinal < tree.nodes[static_cast<size_t>(best)].firstLeafOrdinal;
    }

    void consider(int32_t index) {
        const ClimateTree::Node& node = tree.nodes[static_cast<size_t>(index)];
        const int64_t d = ClimateTree::distance(node, target);
        // A node's box encloses its descendants and its ordinal is their lowest, so barring
        // overflow a node that fails here holds no better leaf.
        if (!better(d, node.firstLeafOrdinal)) return;
        if (node.childCount == 0) {
            best = index;
            bestDistance = d;
            return;
        }
        // Each child is tested against the best at the time of its turn, so a leaf found early
        // prunes its later siblings.
        for (int32_t i = 0; i < node.childCount; ++i) consider(tree.children[static_cast<size_t>(node.childStart + i)]);
    }
};

}  // namespace

int32_t ClimateTree::search(const ClimatePoint& point, int32_t& hint) const {
    if (root < 0) return -1;
    const auto target = point.target();
    // A hint that is no leaf of this tree (a caller's slip) is ignored rather than read.
    const int32_t start = hint >= 0 && hint < leafCount ? hint : -1;
    // Starting from the hint's real distance prunes from the first node on; without a hint the
    // largest value lets the first leaf in.
    Search search{*this, target, start,
                  start >= 0 ? distance(nodes[static_cast<size_t>(start)], target) : std::numeric_limits<int64_t>::max()};
    const Node& top = nodes[static_cast<size_t>(root)];
    // A list of one point has a leaf as its root, with no children to loop over.
    if (top.childCount == 0) search.consider(root);
    else
        for (int32_t i = 0; i < top.childCount; ++i) search.consider(children[static_cast<size_t>(top.childStart + i)]);
    hint = search.best;
    return search.best;
}

}  // namespace drovik::worldgen
