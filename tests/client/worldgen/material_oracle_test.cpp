// The material system against Java: the clay bands replayed on a xoroshiro128++ step and
// MD5 of Java's own, the surface-depth, band, pillar and iceberg formulas in Java's strict
// float/double arithmetic with its saturating casts, and the biome temperature through the
// climate noises of the noise oracle.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "client/worldgen/material_system.h"
#include "tests/client/worldgen/material_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using oracle::hexOf;
using material_test::MaterialWorld;

// Each table is written as one string with a digit per band, ours from the built system and Java's
// from the same seed pair. One string comparison then covers a whole table.
TEST(MaterialOracle, ClayBandsAgreeWithJava) {
    MaterialWorld world("oracle-bands");
    const char* names[] = {"terracotta", "orange_terracotta", "yellow_terracotta", "brown_terracotta",
                           "red_terracotta", "white_terracotta", "light_gray_terracotta"};
    std::map<Block, char> code;
    // The digit is the position in names. The same order applies to the block list given to
    // generateClayBands below, so reordering one without the other would break the comparison.
    for (int k = 0; k < 7; ++k) code[world.state(names[k])] = static_cast<char>('0' + k);
    std::vector<std::string> args = {"bands"};
    std::vector<std::string> ours;
    for (int64_t seed : {int64_t{0}, int64_t{1}, int64_t{42}, int64_t{-7}, INT64_MIN, INT64_MAX}) {
        auto system = world.mustBuild("surface", seed);
        ASSERT_TRUE(system);
        // Java has no unsigned long, so both halves are printed as signed 64-bit numbers.
        args.push_back(std::to_string(static_cast<int64_t>(system->plainFactory.seedLo)));
        args.push_back(std::to_string(static_cast<int64_t>(system->plainFactory.seedHi)));
        std::string line;
        // at throws for a block outside the seven, so an unexpected block cannot slip into the
        // string unnoticed.
        for (Block b : system->clayBands) line += code.at(b);
        ours.push_back(line);
    }
    // A factory whose pair cancels the name's digest starts from the fixed pair.
    const Seed128 digest = md5Seed("zuriredev:clay_bands");
    // This pair goes to Java as if it were a factory's. Deriving the source for the same name
    // cancels both halves to 0.
    args.push_back(std::to_string(static_cast<int64_t>(digest.lo)));
    args.push_back(std::to_string(static_cast<int64_t>(digest.hi)));
    {
        // Our side starts directly from that cancelled pair, 0 and 0, without going through a
        // factory.
        XoroshiroRandomSource random(0, 0);
        std::array<Block, kClayBandCount> bands{};
        // The blocks are simply the numbers 0 to 6, so each band is already its own digit and
        // needs no registry.
        generateClayBands(random, {0, 1, 2, 3, 4, 5, 6}, bands);
        std::string line;
        for (Block b : bands) line += static_cast<char>('0' + b);
        ours.push_back(line);
    }
    DROVIK_JAVA_CLASS_ORACLE(java, "MaterialOracle", args);
    // Fatal, because the loop below indexes both lists with the same k.
    ASSERT_EQ(java.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(ours[k], java[k]) << "seed case " << k;
    // Different seeds paint different bands.
    for (size_t k = 1; k < ours.size(); ++k) EXPECT_NE(ours[k], ours[0]) << k;
}

// Each helper below appends one request for Java and one answer of ours. The two lists are matched
// by position, so every path through a helper must add exactly one item to each.
TEST(MaterialOracle, ColumnFormulasAgreeWithJava) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::string> entries;
    std::vector<std::string> ours;
    const auto depth = [&](float n, double r) {
        entries.push_back("depth," + hexOf(n) + "," + hexOf(r));
        ours.push_back(std::to_string(surfaceDepthFrom(n, r)));
    };
    const auto extra = [&](double s, int32_t range) {
        entries.push_back("extra," + hexOf(s) + "," + std::to_string(range));
        ours.push_back(std::to_string(stoneDepthExtra(s, range)));
    };
    const auto band = [&](int32_t y, float offset) {
        entries.push_back("band," + std::to_string(y) + "," + hexOf(offset));
        ours.push_back(std::to_string(clayBandIndex(y, offset)));
    };
    const auto pillar = [&](float p, float s, float r) {
        entries.push_back("pillar," + hexOf(p) + "," + hexOf(s) + "," + hexOf(r));
        // top is printed only when pillarTop reports success; a column without a pillar becomes
        // "none" on both sides.
        int32_t top = 0;
        ours.push_back(pillarTop(p, s, r, top) ? std::to_string(top) : "none");
    };
    const auto iceberg = [&](float s, float p, float r, float t, int32_t sea) {
        entries.push_back("iceberg," + hexOf(s) + "," + hexOf(p) + "," + hexOf(r) + "," + hexOf(t) + "," + std::to_string(sea));
        IcebergShape shape;
        if (!icebergShape(s, p, r, t, sea, shape)) {
            // The early return still adds its answer, otherwise all later answers would be
            // compared with the wrong request.
            ours.push_back("none");
            return;
        }
        // The flags are spelled out because Java prints a boolean as true or false, while
        // std::to_string would give 1 or 0.
        ours.push_back(hexOf(shape.radius) + " " + std::to_string(shape.upper) + " " + std::to_string(shape.lower) + " " +
                       (shape.upperTooHigh ? "true" : "false") + " " + (shape.lowerTooHigh ? "true" : "false"));
    };

    // Edge values: NaN, infinities, saturation at both ends, signed zeros, exact thresholds.
    for (float n : {0.0f, -0.0f, 0.5f, -1.0909091f, -1.2f, 1e9f, -1e9f, inf, -inf, nan})
        for (double r : {0.0, 0.5, 0.99999999999})
            depth(n, r);
    // Mixes noise values outside the usual range with a zero, a negative and an extreme range,
    // where the casts from double to int have to saturate as Java's do.
    for (double s : {-1.0, 0.3, 0.999, 1e10, -1e10, static_cast<double>(nan)})
        for (int32_t range : {0, 1, 6, -6, 1000000000, INT32_MIN})
            extra(s, range);
    // Heights at both ends of the int range and far below the world check that adding the offset
    // and reducing to a table index agree even where the sum overflows or is negative.
    for (int32_t y : {-64, 0, 319, INT32_MIN, INT32_MAX, -193})
        for (float offset : {0.0f, -0.125f, 0.124999f, 0.375f, -3.7f, 1e30f, -1e30f, nan})
            band(y, offset);
    // Both signs of zero are included, as is NaN, for which every ordered comparison is false, so
    // the way a condition is phrased decides the branch.
    for (float p : {0.5f, -0.5f, 0.0f, 0.01f, 3.0f, 1e20f, nan})
        for (float s : {1.0f, -0.2f, 0.0f, -0.0f, 1e20f, nan})
            for (float r : {0.0f, 0.3f, -2.5f, 1e30f})
                pillar(p, s, r);
    // 840 combinations. The temperatures 0.1f and 0.10000001f are neighbouring floats, so a
    // threshold that is off by one step shows up. A sea level of INT32_MAX - 10 leaves only ten
    // blocks before the sum overflows.
    for (float p : {0.1207f, 0.12f, 0.1214f, 0.3f, 2.0f, 1e20f, nan})
        for (float s : {1.0f, 0.2f, -5.0f, nan})
            for (float r : {0.0f, 0.5f, 1e30f})
                for (float t : {0.0f, 0.1f, 0.10000001f, 0.5f, nan})
                    for (int32_t sea : {63, INT32_MAX - 10})
                        iceberg(s, p, r, t, sea);

    // And the kit's own noises at real columns, through the world's system.
    MaterialWorld world("oracle-formulas");
    auto system = world.mustBuild("surface");
    ASSERT_TRUE(system);
    const MaterialSystem& m = *system;
    for (int32_t i = 0; i < 120; ++i) {
        // x runs from -2000 to 2403 and z from 700 down to -5607, so both coordinates take both
        // signs.
        const int32_t x = i * 37 - 2000, z = i * -53 + 700;
        const double dx = x, dz = z;
        // The draw is the first double of the source for this column at height 0. Another height
        // or a later draw would give a different depth.
        depth(m.noises[kSurfaceNoise]->sample(dx, 0, dz), m.dualFactory.forPosition(x, 0, z)->nextDouble());
        extra(m.secondaryNoiseAt(x, z), 6);
        band(i * 3 - 64, m.noises[kClayBandsOffsetNoise]->sample(dx, 0, dz));
        // The scales of the coordinates belong to the inputs: 0.2 for the pillar, 0.75 for its
        // roof and none for the surface.
        pillar(m.noises[kBadlandsPillarNoise]->sample(0.2 * dx, 0, 0.2 * dz), m.noises[kBadlandsSurfaceNoise]->sample(dx, 0, dz),
               m.noises[kBadlandsPillarRoofNoise]->sample(0.75 * dx, 0, 0.75 * dz));
        // The temperature alternates between 0.5 for even and 0 for odd columns, so both settings
        // are tried on real noise values.
        iceberg(m.noises[kIcebergSurfaceNoise]->sample(dx, 0, dz), m.noises[kIcebergPillarNoise]->sample(1.28 * dx, 0, 1.28 * dz),
                m.noises[kIcebergPillarRoofNoise]->sample(1.17 * dx, 0, 1.17 * dz), i % 2 ? 0.0f : 0.5f, 63);
    }
    // The pass's own surface depth is the formula on the surface noise and the column's draw.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(m.surfaceDepth(i * 11, -i * 7),
                  surfaceDepthFrom(m.noises[kSurfaceNoise]->sample(i * 11, 0, -i * 7),
                                   m.dualFactory.forPosition(i * 11, 0, -i * 7)->nextDouble()));

    // All requests travel as one argument, separated by semicolons, with commas between the fields
    // of each.
    std::string list;
    for (const auto& e : entries) oracle::appendItem(list, ';', e);
    DROVIK_JAVA_CLASS_ORACLE(java, "MaterialOracle", {"formulas", list});
    ASSERT_EQ(java.size(), ours.size());
    int reported = 0;
    // Only the first ten differences are printed. The counter moves only on a mismatch, and the
    // test has already failed by the time the rest are passed over.
    for (size_t k = 0; k < ours.size(); ++k)
        if (ours[k] != java[k] && reported++ < 10) ADD_FAILURE() << entries[k] << ": java " << java[k] << ", c++ " << ours[k];
}

TEST(MaterialOracle, BiomeTemperaturesAgreeWithJava) {
    MaterialWorld world("oracle-temperature");
    auto system = world.mustBuild("surface");
    ASSERT_TRUE(system);
    const uint16_t plains = world.biomes->idOf("plains");
    const uint16_t frozen = world.biomes->idOf("frozen_ocean");
    struct Point {
        int32_t x, y, z;
    };
    std::vector<Point> points;
    // Heights go from 40 to 276 in steps of 4, so points lie on both sides of the usual sea level.
    for (int32_t i = 0; i < 60; ++i) points.push_back({i * 97 - 3000, 40 + i * 4, i * 61 - 1500});
    // First the frozen patches of the frozen biome's temperature, then the height adjustment of
    // each temperature: Java's climate mode gives both per point.
    const auto climate = [&](const std::vector<float>& temperatures, std::vector<std::pair<int32_t, int32_t>>& out) {
        std::string list;
        for (size_t k = 0; k < points.size(); ++k)
            oracle::appendItem(list, ';', std::to_string(points[k].x) + "," + std::to_string(points[k].y) + "," +
                                              std::to_string(points[k].z) + "," + std::to_string(system->seaLevel) + "," +
                                              std::to_string(std::bit_cast<int32_t>(temperatures[k])));
        DROVIK_NOISE_ORACLE(java, std::vector<std::string>{"climate", list});
        for (const auto& line : java) {
            // The end marker carries no values and must not reach sscanf.
            if (line == "=end") continue;
            int32_t adjusted = 0, patched = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%" SCNd32 " %" SCNd32, &adjusted, &patched), 2) << line;
            out.push_back({adjusted, patched});
        }
        // One result per point, in the same order; the loops below rely on this when they index by
        // k.
        ASSERT_EQ(out.size(), points.size());
    };
    std::vector<std::pair<int32_t, int32_t>> plain, first, second;
    climate(std::vector<float>(points.size(), world.biomes->biomes[plains].temperature), plain);
    // A fatal assertion inside the lambda leaves only the lambda, so the test has to look and stop
    // by itself. The first call also covers a skip.
    if (HasFatalFailure() || IsSkipped()) return;
    climate(std::vector<float>(points.size(), world.biomes->biomes[frozen].temperature), first);
    if (HasFatalFailure()) return;
    std::vector<float> patched;
    // Takes the patched value of the first pass, still as bits. It becomes the input of the second
    // pass, whose adjusted value is the final temperature of the frozen biome.
    for (const auto& p : first) patched.push_back(std::bit_cast<float>(p.second));
    climate(patched, second);
    if (HasFatalFailure()) return;
    int cold = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const Point& p = points[k];
        // For plains one pass is enough: only the height adjustment is compared. Comparing bits
        // asks for the exact float, with no tolerance.
        EXPECT_EQ(std::bit_cast<int32_t>(system->biomeTemperature(plains, p.x, p.y, p.z)), plain[k].first) << k;
        const float t = system->biomeTemperature(frozen, p.x, p.y, p.z);
        EXPECT_EQ(std::bit_cast<int32_t>(t), second[k].first) << k;
        cold += t < 0.15f;
    }
    // Makes sure that some frozen points really come out below 0.15, so the cold side is
    // exercised.
    EXPECT_GT(cold, 0);
    // An id beyond the table reads the first record.
    EXPECT_EQ(system->biomeTemperature(0xFFFF, 5, 70, 5), system->biomeTemperature(0, 5, 70, 5));
}

}  // namespace
}  // namespace drovik::worldgen
