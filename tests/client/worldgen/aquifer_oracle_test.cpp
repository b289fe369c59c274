// The aquifer against Java: its factory and cell centres replayed on a xoroshiro128++ step and
// MD5 of Java's own, and its arithmetic on density values (skip height, surface floor,
// similarity, floodedness thresholds, randomised level, pressure) in Java's int/double
// arithmetic with its saturating casts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "client/worldgen/aquifer.h"
#include "client/worldgen/random_state.h"
#include "tests/client/worldgen/aquifer_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using oracle::hexOf;
using namespace aquifer_test;

// Compares two lists of text lines: the aquifer factory's seed pair first, then one centre per
// cell. Java receives just the plain factory's seeds and the cell coordinates, so it has to derive
// the aquifer factory itself. A wrong derivation already shows in the first line, a wrong centre
// in a later one.
TEST(AquiferOracle, FactoryAndCellCentresAgreeWithJava) {
    struct Chunk {
        int64_t seed;
        // Chunk 1874999 starts at block 29999984 and chunk -1875000 at block -30000000, so the
        // cells are tried far out on both sides of zero.
        int32_t cx, cz;
    } chunks[] = {{0, 0, 0}, {42, -1, 3}, {-7, 1874999, -1875000}, {INT64_MIN, -30000, 30000}};
    for (const Chunk& c : chunks) {
        SCOPED_TRACE(c.seed);
        SettingsSpec spec;
        AquiferWorld world(spec, c.seed);
        ASSERT_NE(world.shared, nullptr);
        Aquifer aquifer(world.shared, false);
        aquifer.reset(c.cx, c.cz);
        std::string list;
        std::vector<std::string> ours;
        const XoroshiroPositionalRandomFactory& f = world.shared->aquiferRandom;
        ours.push_back(std::to_string(static_cast<int64_t>(f.seedLo)) + " " + std::to_string(static_cast<int64_t>(f.seedHi)));
        // Three x offsets, five heights and two z offsets (the step of 2 skips dz = 0) make 30
        // cells, so ours ends with 31 lines including the seeds. The request and our answer are
        // appended in the same pass, which keeps both lists in one order.
        for (int32_t dx = -1; dx <= 1; ++dx)
            for (int32_t gy : {-7, -1, 0, 13, 27})
                for (int32_t dz = -1; dz <= 1; dz += 2) {
                    const int32_t gx = c.cx + dx, gz = c.cz + dz;
                    oracle::appendItem(list, ';', std::to_string(gx) + "," + std::to_string(gy) + "," + std::to_string(gz));
                    const Aquifer::Centre centre = aquifer.cellLocation(gx, gy, gz);
                    ours.push_back(std::to_string(centre.x) + " " + std::to_string(centre.y) + " " + std::to_string(centre.z));
                }
        const XoroshiroPositionalRandomFactory& plain = world.router->randomState->plainFactory;
        DROVIK_JAVA_CLASS_ORACLE(lines, "AquiferOracle",
                                 {"cells", std::to_string(static_cast<int64_t>(plain.seedLo)),
                                  std::to_string(static_cast<int64_t>(plain.seedHi)), list});
        EXPECT_EQ(lines, ours);
    }
}

// A density function of at most two gradient terms (or constants), as JSON and as the oracle's
// term list.
struct Term {
    const char* axis;  // nullptr for a constant
    int32_t from, to;
    // Kept as text so that both sides start from one spelling: the JSON takes the literal
    // unchanged, the oracle's term gets it through strtof.
    const char* fromValue;
    const char* toValue;  // the constant's value when axis is null
};

std::string termJson(const Term& t) {
    if (!t.axis) return t.toValue;
    return std::string("{\"type\": \"gradient\", \"axis\": \"") + t.axis + "\", \"from_coordinate\": " +
           std::to_string(t.from) + ", \"to_coordinate\": " + std::to_string(t.to) + ", \"from_value\": " + t.fromValue +
           ", \"to_value\": " + t.toValue + "}";
}
// A constant becomes c:value, a gradient g:axis:from:to:fromValue:toValue. The term {"z", -20, 40,
// "-0.3", "0.4"} starts with g:z:-20:40: and ends with the two hexOf texts. The values are rounded
// to float before they are written.
std::string termOracle(const Term& t) {
    if (!t.axis) return "c:" + hexOf(std::strtof(t.toValue, nullptr));
    return std::string("g:") + t.axis + ":" + std::to_string(t.from) + ":" + std::to_string(t.to) + ":" +
           hexOf(std::strtof(t.fromValue, nullptr)) + ":" + hexOf(std::strtof(t.toValue, nullptr));
}
// Returns the JSON for the settings file first and the oracle's term list second. Terms are folded
// from the left, so a, b, c would nest as add(add(a, b), c) beside a+b+c. The list must not be
// empty, because terms[0] is read without a check.
std::pair<std::string, std::string> function(const std::vector<Term>& terms) {
    std::string json = termJson(terms[0]), spec = termOracle(terms[0]);
    for (size_t i = 1; i < terms.size(); ++i) {
        json = "{\"type\": \"add\", \"left\": " + json + ", \"right\": " + termJson(terms[i]) + "}";
        spec += "+" + termOracle(terms[i]);
    }
    return {json, spec};
}

// Sends the same blocks through computeSubstance and through Java, then compares substance and
// update request block by block. Java gets the aquifer factory's seeds ready made here, so a
// mistake in deriving them does not show in this test; the one above covers it.
TEST(AquiferOracle, ChunksAgreeWithJava) {
    // Functions that vary across the chunks so that every branch is taken: surfaces from about
    // 0 to 150 around a sea at 63, floodedness across the thresholds, spread and lava on the grid
    // numbers, exclusion switching on at large z, and a barrier across z.
    const auto barrier = function({{"z", -20, 40, "-0.3", "0.4"}});
    // The two gradients add up: x = 40, y = -60 gives 1 + 0.5 = 1.5, x = 0, y = 20 gives 0, and x
    // = -40, y = 100 gives -1.5.
    const auto flood = function({{"x", -40, 40, "-1", "1"}, {"y", -60, 100, "0.5", "-0.5"}});
    const auto spread = function({{"x", -3, 3, "-1", "1"}});
    const auto lava = function({{"y", -3, 1, "0.8", "-0.1"}});
    const auto exclusion = function({{"z", -40, 40, "-1", "0.2"}});
    // At x = 0, z = 0 this is 70 + 0 = 70, a little above a sea at 63; towards negative x and z it
    // drops below the sea.
    const auto surface = function({{"x", -64, 64, "20", "120"}, {"z", -64, 64, "-30", "30"}});
    // A flat sea floor at 30: no neighbour rises above a cell, so the near-surface weight counts.
    const auto seaFloor = function({{nullptr, 0, 0, "", "30.5"}});
    struct World {
        const char* fluid;
        // The oracle's number for the fluid, which has to match the name above it. The value 1
        // also selects the stricter checks after the chunks.
        int code;
        int sea;
        // Goes to the Aquifer constructor and, as 1 or 0, to the oracle, so both run in the same
        // mode.
        bool record;
        const std::pair<std::string, std::string>* surface;
    } worlds[] = {{"zuriredev:water", 1, 63, true, &surface},
                  {"zuriredev:water", 1, 63, true, &seaFloor},
                  {"zuriredev:lava", 2, 40, false, &surface},
                  {"zuriredev:air", 0, -60, true, &surface}};
    std::vector<int32_t> ys;
    // Runs from -63 to 99, which is 82 levels; the four added below make 86, or 86 * 256 = 22016
    // blocks per chunk. The added levels follow 99 out of order, so y also jumps back down within
    // one aquifer.
    for (int32_t y = -63; y <= 100; y += 2) ys.push_back(y);  // odd levels: -55, -53, 61, 63 ...
    for (int32_t y : {-54, 62, 64, 200}) ys.push_back(y);
    std::string yList;
    for (int32_t y : ys) oracle::appendItem(yList, ',', std::to_string(y));
    for (const World& w : worlds) {
        SettingsSpec spec;
        spec.defaultFluid = w.fluid;
        spec.seaLevel = w.sea;
        spec.functions = {barrier.first, flood.first, spread.first, lava.first, exclusion.first, w.surface->first};
        AquiferWorld world(spec, 99);
        ASSERT_NE(world.shared, nullptr);
        // Indexed by the returned substance, so results must stay below 4. These counts and the
        // flag are gathered over the four chunks of a world, since a single chunk need not contain
        // each kind.
        int kinds[4] = {};
        bool flagged = false;
        for (auto [cx, cz] : {std::pair{-1, 0}, {0, -1}, {2, 1}, {-3, -2}}) {
            SCOPED_TRACE(std::string(w.fluid) + " " + w.surface->first + " chunk " + std::to_string(cx) + " " + std::to_string(cz));
            Aquifer aquifer(world.shared, w.record);
            aquifer.reset(cx, cz);
            std::vector<std::string> ours;
            for (int32_t y : ys)
                for (int32_t z = 16 * cz; z < 16 * cz + 16; ++z)
                    for (int32_t x = 16 * cx; x < 16 * cx + 16; ++x) {
                        // The density cycles through 0, -0.05, -0.1 and -0.15 by column: x = 1, z
                        // = 2 gives 1 ^ 2 = 3 and so -0.15. It is not among the arguments sent to
                        // Java, so the oracle has to use the same formula and visit y, z and x in
                        // this order.
                        const uint8_t got = aquifer.computeSubstance(x, y, z, -0.05 * ((x ^ z) & 3));
                        ++kinds[got];
                        // The update request takes no position: it belongs to the block computed
                        // just before, so it must be read before the next computeSubstance call.
                        ours.push_back(std::to_string(got) + " " + (aquifer.shouldScheduleFluidUpdate() ? "1" : "0"));
                    }
            const XoroshiroPositionalRandomFactory& f = world.shared->aquiferRandom;
            DROVIK_JAVA_CLASS_ORACLE(lines, "AquiferOracle",
                                     {"chunk", std::to_string(static_cast<int64_t>(f.seedLo)),
                                      std::to_string(static_cast<int64_t>(f.seedHi)), std::to_string(w.sea),
                                      std::to_string(w.code), w.record ? "1" : "0", std::to_string(cx), std::to_string(cz),
                                      yList, barrier.second, flood.second, spread.second, lava.second, exclusion.second,
                                      w.surface->second});
            ASSERT_EQ(lines.size(), ours.size());
            // Counts each mismatch but reports just the first five, as a systematic error would
            // otherwise print thousands of lines. The index is turned back into a place: i = 300
            // is layer 1, y = -61, block 44, which is row z 2, column x 12 of the chunk.
            size_t differ = 0;
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i] != lines[i] && differ++ < 5)
                    ADD_FAILURE() << "block " << i % 256 << " of y " << ys[i / 256] << ": ours " << ours[i] << ", Java "
                                  << lines[i];
            EXPECT_EQ(differ, 0u);
            flagged = flagged || std::find(ours.begin(), ours.end(), "2 1") != ours.end();
        }
        // Air in every world; walls, water and update requests in the water worlds.
        EXPECT_GT(kinds[kSubstanceAir], 0);
        // Agreement alone would also hold if both sides returned nothing but air. Both water
        // worlds therefore have to produce walls, water and an update request somewhere in their
        // four chunks.
        if (w.code == 1) {
            EXPECT_GT(kinds[kSubstanceSolid], 0);
            EXPECT_GT(kinds[kSubstanceWater], 0);
            EXPECT_TRUE(flagged);
        }
    }
}

// Queues small cases for the separate formulas, sends them to Java in one call and compares the
// results by index. Floating point results travel as hexOf text because to_string prints six
// decimals and would hide a difference in the last bits.
TEST(AquiferOracle, ArithmeticAgreesWithJava) {
    using namespace aquifer_math;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::string entries;
    std::vector<std::string> ours;
    // Keeps the question and our answer at the same index. Entries are joined with ';' and use ','
    // inside, so an entry must not contain a ';' of its own.
    auto add = [&](const std::string& entry, const std::string& result) {
        oracle::appendItem(entries, ';', entry);
        ours.push_back(result);
    };
    for (int32_t m : {-2047, -21, -20, -9, -8, 0, 63, 199, 200, 2046, 1000000})
        add("skip," + std::to_string(m), std::to_string(skipAboveY(m)));
    // A Java cast turns NaN into 0 and clamps 3e9 to 2147483647, while a bare C++ cast has no
    // defined result for either. 2147483520 is the largest float below 2^31 and still fits; -0.5
    // tells flooring from truncation, -1 against 0.
    for (float v : {0.0f, -0.0f, -0.5f, 63.99999f, -2048.0f, 2047.5f, 2147483520.0f, 3e9f, -3e9f, nan, inf, -inf, 1e-40f})
        add("floor," + hexOf(v), std::to_string(surfaceFloor(v)));
    for (auto [a, b] : {std::pair{0, 0}, {3, 28}, {10, 60}, {100, 144}, {7, 5}, {0, 1000}})
        add("sim," + std::to_string(a) + "," + std::to_string(b), hexOf(similarity(a, b)));
    // The values just past 0.8 and 0.4 differ from them by so little that a comparison in float
    // would merge them; they pin the comparison to double and show on which side equality falls.
    struct Flood {
        double v;
        bool near;
        int32_t minSurface, y;
    } floods[] = {{1.0, false, 0, 0},    {0.8, false, 0, 0},      {0.8000000000000002, false, 0, 0},
                  {0.4, false, 0, 0},    {0.40000000000000013, false, 0, 0}, {0.4000000000000001, false, 0, 0},
                  {-0.5, true, 40, 10},  {-0.3, true, 40, 100},   {0.2, true, 40, -30},
                  {0.0, true, 64, 0},    {-1.0, true, 0, 0},      {-1.0000001, true, 0, 0},
                  {5.0, false, 0, 0},    {std::nan(""), true, 0, 0}, {0.1, true, 100, 47}};
    for (const Flood& f : floods)
        add("flood," + hexOf(f.v) + "," + (f.near ? "1" : "0") + "," + std::to_string(f.minSurface) + "," +
                std::to_string(f.y),
            std::to_string(floodedBranch(f.v, f.near, f.minSurface, f.y)));
    // 39 and 40, like -1 and 0, are neighbouring levels, and 0.29999998 and 0.3000001 lie just
    // below and just above 0.3f, so a rounding step shifted by one shows up. NaN and a surface of
    // 100000 cover the extremes.
    struct Spread {
        int32_t y, surface;
        float spread;
    } spreads[] = {{0, 100, 0.0f},   {-1, 100, 0.3f},  {39, 100, -0.3f},    {40, 100, 0.29999998f},
                   {-41, 0, 0.9f},   {200, 30, 1.0f},  {-64, 100, -1.0f},   {17, 100, 0.6f},
                   {17, 100, nan},   {300, 100000, 0.1f}, {-300, 100, 0.3000001f}};
    for (const Spread& s : spreads)
        add("spread," + std::to_string(s.y) + "," + std::to_string(s.surface) + "," + hexOf(s.spread),
            std::to_string(randomizedLevel(s.y, s.surface, s.spread)));
    // The first two cases differ just in y: 10 lies between the levels 63 and -54, -60 below both.
    // The cases at 34, 35 and 36 surround 35, the midpoint of levels 40 and 30.
    struct Pressure {
        int32_t y;
        FluidStatus a, b;
        double barrier;
    } pressures[] = {
        {10, {63, AquiferFluid::Water}, {-54, AquiferFluid::Lava}, 0.3},
        {-60, {63, AquiferFluid::Water}, {-54, AquiferFluid::Lava}, 0.3},
        {20, {40, AquiferFluid::Water}, {40, AquiferFluid::Lava}, 0.3},
        {20, {40, AquiferFluid::Water}, {30, AquiferFluid::Water}, 0.3},
        {35, {40, AquiferFluid::Water}, {30, AquiferFluid::Water}, -0.7},
        {34, {40, AquiferFluid::Water}, {30, AquiferFluid::Water}, 0.25},
        {36, {40, AquiferFluid::Water}, {30, AquiferFluid::Water}, 0.25},
        {30, {40, AquiferFluid::Water}, {31, AquiferFluid::Water}, 0.1},
        {30, {63, AquiferFluid::Water}, {kAquiferNoLevel, AquiferFluid::Water}, 0.0},
        {-20, {-12, AquiferFluid::Lava}, {-30, AquiferFluid::Water}, 0.9},
        {-25, {-12, AquiferFluid::Lava}, {-30, AquiferFluid::Water}, 0.9},
        {0, {3, AquiferFluid::Air}, {-3, AquiferFluid::Water}, -0.05},
        {5, {12, AquiferFluid::Water}, {0, AquiferFluid::Water}, 0.0},
    };
    for (const Pressure& p : pressures) {
        bool read = false;
        // The barrier is passed as a callback so that pressure can leave it unevaluated; the
        // lambda supplies the value and records that it was asked for.
        const double value = pressure(p.y, p.a, p.b, [&] {
            read = true;
            return p.barrier;
        });
        add("pressure," + std::to_string(p.y) + "," + std::to_string(p.a.level) + "," +
                std::to_string(static_cast<int>(p.a.type)) + "," + std::to_string(p.b.level) + "," +
                std::to_string(static_cast<int>(p.b.type)) + "," + hexOf(p.barrier),
            hexOf(value));
        // The barrier is read exactly when the pressure stays within -2..2 before it.
        if (!read) EXPECT_TRUE(std::fabs(value) > 4.0 || value == 2.0 || value == 0.0) << p.y;
    }
    DROVIK_JAVA_CLASS_ORACLE(lines, "AquiferOracle", {"math", entries});
    // Stops here on a length mismatch, because the last loop indexes lines by the positions of
    // ours.
    ASSERT_EQ(lines.size(), ours.size());
    std::vector<std::string> names;
    // Splits the joined text again so that a failure can name its case, such as skip,-21. The last
    // entry has no ';' after it, so its end becomes the text's size and the next start lies past
    // it, ending the loop.
    for (size_t start = 0, end; start < entries.size(); start = end + 1) {
        end = entries.find(';', start);
        if (end == std::string::npos) end = entries.size();
        names.push_back(entries.substr(start, end - start));
    }
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], lines[i]) << names[i];
}

}  // namespace
}  // namespace drovik::worldgen
