// The climate search tree: its shape for small lists worked out by hand, the invariants of large
// ones, the nearest-point tie-break, and agreement with a brute-force search in python.
#include "client/worldgen/climate_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"

namespace drovik::worldgen {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

ParameterPoint pointAt(std::initializer_list<std::pair<int64_t, int64_t>> ranges) {
    ParameterPoint p;
    int d = 0;
    for (const auto& [lo, hi] : ranges) p[d++] = {lo, hi};
    return p;
}

BiomeParameterList listOf(const std::vector<ParameterPoint>& points) {
    BiomeParameterList list;
    list.points = points;
    for (size_t i = 0; i < points.size(); ++i) list.biomes.push_back(static_cast<uint16_t>(100 + i));
    return list;
}

ClimatePoint climate(int64_t t, int64_t h = 0, int64_t c = 0, int64_t e = 0, int64_t d = 0, int64_t w = 0) {
    return {t, h, c, e, d, w};
}

std::vector<int32_t> childrenOf(const ClimateTree& tree, int32_t node) {
    const auto& n = tree.nodes[static_cast<size_t>(node)];
    return std::vector<int32_t>(tree.children.begin() + n.childStart, tree.children.begin() + n.childStart + n.childCount);
}

// Walks the tree: leaves are met once each, in ordinal order; inner nodes hold 2..19 children,
// come after their children, carry their first child's ordinal and a box around the children.
void checkInvariants(const ClimateTree& tree, const BiomeParameterList& list) {
    ASSERT_EQ(tree.leafCount, static_cast<int32_t>(list.points.size()));
    int32_t nextOrdinal = 0;
    std::set<int32_t> seen;
    std::function<void(int32_t)> walk = [&](int32_t index) {
        const auto& node = tree.nodes[static_cast<size_t>(index)];
        if (index < tree.leafCount) {
            EXPECT_EQ(node.childCount, 0);
            EXPECT_EQ(node.firstLeafOrdinal, nextOrdinal++);
            EXPECT_TRUE(seen.insert(index).second);
            EXPECT_EQ(node.biome, list.biomes[static_cast<size_t>(index)]);
            for (int d = 0; d < kClimateDimensions; ++d) {
                EXPECT_EQ(node.min[d], list.points[static_cast<size_t>(index)][d].min);
                EXPECT_EQ(node.max[d], list.points[static_cast<size_t>(index)][d].max);
            }
            return;
        }
        EXPECT_GE(node.childCount, 2);
        EXPECT_LE(node.childCount, 19);
        EXPECT_EQ(node.biome, 0xFFFF);
        const int32_t first = nextOrdinal;
        for (int32_t child : childrenOf(tree, index)) {
            EXPECT_LT(child, index);
            for (int d = 0; d < kClimateDimensions; ++d) {
                EXPECT_LE(node.min[d], tree.nodes[static_cast<size_t>(child)].min[d]);
                EXPECT_GE(node.max[d], tree.nodes[static_cast<size_t>(child)].max[d]);
            }
            walk(child);
        }
        EXPECT_EQ(node.firstLeafOrdinal, first);
    };
    walk(tree.root);
    EXPECT_EQ(static_cast<int32_t>(seen.size()), tree.leafCount);
    EXPECT_EQ(tree.root, static_cast<int32_t>(tree.nodes.size()) - 1);
}

TEST(ClimateTree, AnEmptyListGivesAnEmptyTree) {
    const ClimateTree tree = ClimateTree::build({});
    EXPECT_EQ(tree.root, -1);
    EXPECT_TRUE(tree.nodes.empty());
    int32_t hint = 3;
    EXPECT_EQ(tree.search(climate(0), hint), -1);
    EXPECT_EQ(hint, 3);
}

TEST(ClimateTree, OnePointIsTheRootAndAlwaysWins) {
    const auto list = listOf({pointAt({{-100, 100}, {5, 5}})});
    const ClimateTree tree = ClimateTree::build(list);
    ASSERT_EQ(tree.root, 0);
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].firstLeafOrdinal, 0);
    EXPECT_EQ(tree.nodes[0].biome, 100);
    for (const ClimatePoint& target : {climate(0), climate(kMax, kMin, kMax, 0, 0, kMin), climate(-7, 5, 3)}) {
        int32_t hint = -1;
        EXPECT_EQ(tree.search(target, hint), 0);
        EXPECT_EQ(hint, 0);
        EXPECT_EQ(tree.search(target, hint), 0);
    }
}

TEST(ClimateTree, UpTo19PointsMakeOneNodeOrderedByMidpointMagnitude) {
    // Magnitude = the sum of |(min + max) / 2| (truncated) over the seven dimensions; equal
    // magnitudes keep file order.
    std::vector<ParameterPoint> points;
    const int64_t temperatures[19] = {50, -3, 7, -50, 0, 3, 21, -21, 1, 1, 99, -1, 8, 30, -7, 2, 13, 5, -13};
    for (int64_t t : temperatures) points.push_back(pointAt({{t, t}, {-1, 0}}));  // humidity mid 0
    const auto list = listOf(points);
    const ClimateTree tree = ClimateTree::build(list);
    checkInvariants(tree, list);
    ASSERT_EQ(tree.nodes.size(), 20u);
    ASSERT_EQ(tree.root, 19);
    std::vector<int32_t> expected(19);
    for (int i = 0; i < 19; ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        return std::abs(temperatures[a]) < std::abs(temperatures[b]);
    });
    EXPECT_EQ(childrenOf(tree, 19), expected);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(tree.nodes[static_cast<size_t>(expected[i])].firstLeafOrdinal, i);
}

TEST(ClimateTree, TwentyPointsSplitIntoNineteenAndOne) {
    struct Case {
        int64_t step;           // point i has temperature i * step
        int32_t loneLeaf;       // the point left alone
        bool loneFirst;         // whether it is the root's first child
    };
    // Positive steps: sorted ascending, the last point is alone and its bucket sorts second.
    // Negative ones: point 0 is alone; its |midpoint| 0 sorts it before the bucket of -1000.
    for (const Case& c : {Case{100, 19, false}, Case{-100, 0, true}}) {
        std::vector<ParameterPoint> points;
        for (int i = 0; i < 20; ++i) points.push_back(pointAt({{i * c.step, i * c.step}}));
        const auto list = listOf(points);
        const ClimateTree tree = ClimateTree::build(list);
        checkInvariants(tree, list);
        ASSERT_EQ(tree.nodes.size(), 22u);
        const auto top = childrenOf(tree, tree.root);
        ASSERT_EQ(top.size(), 2u);
        const int32_t lone = c.loneFirst ? top[0] : top[1];
        const int32_t group = c.loneFirst ? top[1] : top[0];
        EXPECT_EQ(lone, c.loneLeaf);
        EXPECT_EQ(childrenOf(tree, group).size(), 19u);
        EXPECT_EQ(tree.nodes[static_cast<size_t>(lone)].firstLeafOrdinal, c.loneFirst ? 0 : 19);
    }
}

TEST(ClimateTree, TheDimensionWithTheSmallestSummedExtentChoosesTheBuckets) {
    // Split on temperature, point 5 (temperature 1000) would be alone and point 19 (far out in
    // continentalness) would stretch its bucket by 100000. Split on continentalness (reached
    // first from humidity, which is 0 everywhere), point 19 is alone at a cost of only 1000.
    std::vector<ParameterPoint> points;
    for (int i = 0; i < 20; ++i) {
        const int64_t t = i == 5 ? 1000 : (i == 19 ? 10 : i);
        const int64_t c = i == 19 ? 100000 : 0;
        points.push_back(pointAt({{t, t}, {0, 0}, {c, c}}));
    }
    const auto list = listOf(points);
    const ClimateTree tree = ClimateTree::build(list);
    checkInvariants(tree, list);
    const auto top = childrenOf(tree, tree.root);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1], 19);
    EXPECT_EQ(childrenOf(tree, top[0]).size(), 19u);
}

TEST(ClimateTree, LargeListsKeepTheirInvariants) {
    std::mt19937 random(5);
    for (size_t n : {21u, 361u, 362u, 1000u, 7000u}) {
        std::vector<ParameterPoint> points;
        for (size_t i = 0; i < n; ++i) {
            ParameterPoint p;
            for (int d = 0; d < kClimateDimensions; ++d) {
                const int64_t a = static_cast<int64_t>(random() % 4001) - 2000;
                const int64_t b = a + static_cast<int64_t>(random() % 3000);
                p[d] = {a, d == 6 ? a : b};
            }
            points.push_back(p);
        }
        const auto list = listOf(points);
        const ClimateTree tree = ClimateTree::build(list);
        SCOPED_TRACE(n);
        checkInvariants(tree, list);
    }
}

TEST(ClimateTree, EqualDistancesGoToTheLowestDepthFirstOrdinal) {
    // Identical boxes: file order decides the ordinals (stable sort), whatever the hint says.
    {
        const auto list = listOf({pointAt({{-50, 50}}), pointAt({{-50, 50}}), pointAt({{400, 500}})});
        const ClimateTree tree = ClimateTree::build(list);
        for (int32_t start : {-1, 0, 1, 2}) {
            int32_t hint = start;
            EXPECT_EQ(tree.search(climate(10), hint), 0) << start;
            EXPECT_EQ(hint, 0);
            hint = start;
            EXPECT_EQ(tree.search(climate(-9000, 3), hint), 0) << start;
        }
    }
    // Different boxes at the same distance: the ordinal comes from the tree, not the file. The
    // second point's midpoint magnitude (100) is below the first's (300), so it is leaf 0.
    {
        const auto list = listOf({pointAt({{300, 300}}), pointAt({{-100, -100}})});
        const ClimateTree tree = ClimateTree::build(list);
        EXPECT_EQ(tree.nodes[1].firstLeafOrdinal, 0);
        for (int32_t start : {-1, 0, 1}) {
            int32_t hint = start;
            EXPECT_EQ(tree.search(climate(100), hint), 1) << start;
        }
        int32_t hint = -1;
        EXPECT_EQ(tree.search(climate(101), hint), 0);
    }
}

TEST(ClimateTree, DistanceIsZeroInsideAndTheOffsetIsAPenalty) {
    ClimateTree::Node node{};
    const ParameterPoint inside = pointAt({{-10, 10}, {0, 5}, {-3, -1}, {7, 7}, {0, 0}, {-100, 100}, {0, 2}});
    for (int d = 0; d < kClimateDimensions; ++d) {
        node.min[d] = inside[d].min;
        node.max[d] = inside[d].max;
    }
    EXPECT_EQ(ClimateTree::distance(node, climate(0, 5, -3, 7, 0, 100).target()), 0);
    EXPECT_EQ(ClimateTree::distance(node, climate(12, 5, -3, 7, 0, 100).target()), 4);
    EXPECT_EQ(ClimateTree::distance(node, climate(-13, -2, 0, 7, 0, 100).target()), 9 + 4 + 1);
    node.min[6] = node.max[6] = 30;  // an offset of 30: 900 for every target
    EXPECT_EQ(ClimateTree::distance(node, climate(0, 5, -3, 7, 0, 100).target()), 900);
}

TEST(ClimateTree, SaturatedValuesStayDefined) {
    // Ranges and targets at the int64 ends: sums and squares wrap instead of overflowing (the
    // sanitizer would stop on signed overflow); the search still returns a leaf.
    std::vector<ParameterPoint> points;
    for (int i = 0; i < 45; ++i) {
        ParameterPoint p;
        for (int d = 0; d < kClimateDimensions; ++d) {
            const int64_t v = (i + d) % 3 == 0 ? kMax : ((i + d) % 3 == 1 ? kMin : i * 1000);
            p[d] = {std::min(v, int64_t{i}), v};
        }
        points.push_back(p);
    }
    const auto list = listOf(points);
    const ClimateTree tree = ClimateTree::build(list);
    checkInvariants(tree, list);
    for (const ClimatePoint& target : {climate(kMax, kMin, kMax, kMin, kMax, kMin), climate(kMin), climate(0)}) {
        int32_t hint = -1;
        const int32_t found = tree.search(target, hint);
        EXPECT_GE(found, 0);
        EXPECT_LT(found, tree.leafCount);
    }
}

TEST(ClimateTree, AHintThatIsNoLeafIsIgnored) {
    const auto list = listOf({pointAt({{0, 0}}), pointAt({{100, 100}}), pointAt({{200, 200}})});
    const ClimateTree tree = ClimateTree::build(list);
    for (int32_t hint : {3, 4, 1000, -7}) {
        int32_t h = hint;
        EXPECT_EQ(tree.search(climate(190), h), 2);
        EXPECT_EQ(h, 2);
    }
}

// Many lists (with duplicate boxes and many equal distances from coarse values) and many
// targets: the pruned search, with no hint and with a random one, against python's brute force.
TEST(ClimateTree, AgreesWithBruteForceSearch) {
    std::mt19937 random(2024);
    const auto folder = kit::freshFolder("climate-search");
    struct Case {
        std::vector<ParameterPoint> points;
        ClimateTree tree;
        std::vector<ClimatePoint> targets;
    };
    std::vector<Case> cases;
    std::vector<std::string> dumps;
    for (size_t n : {1u, 2u, 7u, 19u, 20u, 57u, 361u, 362u, 1500u, 7000u}) {
        Case c;
        for (size_t i = 0; i < n; ++i) {
            ParameterPoint p;
            for (int d = 0; d < kClimateDimensions; ++d) {
                // Coarse steps make equal distances common; a few points repeat earlier ones.
                const int64_t a = (static_cast<int64_t>(random() % 21) - 10) * 1000;
                const int64_t width = static_cast<int64_t>(random() % 4) * 1000;
                p[d] = {a, d == 6 ? a / 4 : a + width};
            }
            if (i > 3 && random() % 8 == 0) p = c.points[random() % i];
            c.points.push_back(p);
        }
        c.tree = ClimateTree::build(listOf(c.points));
        // Fewer targets for the long lists keep python's share of the test short.
        const int targetCount = static_cast<int>(std::min<size_t>(300, 700000 / n));
        for (int i = 0; i < targetCount; ++i) {
            ClimatePoint t;
            int64_t* v[6] = {&t.temperature, &t.humidity, &t.continentalness, &t.erosion, &t.depth, &t.weirdness};
            for (int64_t* x : v) *x = (static_cast<int64_t>(random() % 29) - 14) * (i % 2 ? 1000 : 731);
            c.targets.push_back(t);
        }
        dumps.push_back((folder / ("tree" + std::to_string(n) + ".txt")).string());
        std::ofstream out(dumps.back());
        for (int32_t i = 0; i < c.tree.leafCount; ++i) {
            out << "leaf " << i << ' ' << c.tree.nodes[static_cast<size_t>(i)].firstLeafOrdinal;
            for (int d = 0; d < kClimateDimensions; ++d) out << ' ' << c.points[i][d].min << ' ' << c.points[i][d].max;
            out << '\n';
        }
        for (const auto& t : c.targets)
            out << "target " << t.temperature << ' ' << t.humidity << ' ' << t.continentalness << ' ' << t.erosion
                << ' ' << t.depth << ' ' << t.weirdness << '\n';
        cases.push_back(std::move(c));
    }
    std::string why;
    const auto expected = oracle::python("climate_search.py", dumps, why);
    size_t total = 0;
    for (const Case& c : cases) total += c.targets.size();
    ASSERT_EQ(expected.size(), total) << why;
    size_t line = 0;
    for (const Case& c : cases) {
        const size_t n = c.points.size();
        int32_t running = -1;  // a hint carried from search to search, as a workspace does
        for (size_t i = 0; i < c.targets.size(); ++i, ++line) {
            int32_t none = -1;
            int32_t randomHint = static_cast<int32_t>(random() % n);
            EXPECT_EQ(std::to_string(c.tree.search(c.targets[i], none)), expected[line]) << "n " << n << " target " << i;
            EXPECT_EQ(std::to_string(c.tree.search(c.targets[i], randomHint)), expected[line]) << "n " << n << " target " << i;
            EXPECT_EQ(std::to_string(c.tree.search(c.targets[i], running)), expected[line]) << "n " << n << " target " << i;
        }
    }
}

}  // namespace
}  // namespace drovik::worldgen
