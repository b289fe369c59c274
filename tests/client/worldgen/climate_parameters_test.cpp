// Climate quantisation and the biome parameter list reader: Java's strict float arithmetic and
// saturating casts are the oracle for the quantisation; the reader's messages and ranges by table.
#include "client/worldgen/climate_parameters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/worldgen/biome_registry.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

// Expected results for products beyond either end of int64: like Java's float-to-long cast, the
// quantisation must stop at the end value.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The fraction is cut toward zero, not rounded or floored: 0.00009 times 10000 is 0.9 and gives 0,
// and -0.00009 gives 0 as well, not -1. 0.19921875 gives 1992 from 1992.1875. From 1e15 the
// product is 1e19, above the int64 maximum of about 9.22e18, so it saturates.
TEST(Quantise, HandPickedValues) {
    const std::pair<float, int64_t> cases[] = {
        {0.375f, 3750},        {-0.5f, -5000},     {0.0f, 0},          {-0.0f, 0},
        {0.00009f, 0},         {-0.00009f, 0},     {0.45f, 4500},      {-0.45f, -4500},
        {1.0f, 10000},         {-1.0f, -10000},    {0.1f, 1000},       {0.19921875f, 1992},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), kMax},
        {-std::numeric_limits<float>::infinity(), kMin},
        {1e15f, kMax},         {-1e15f, kMin},     {std::numeric_limits<float>::max(), kMax},
        {std::numeric_limits<float>::denorm_min(), 0},
    };
    // The values are integers after quantisation, so they are compared exactly; NaN never equals
    // itself, but its quantised 0 does.
    for (const auto& [v, expected] : cases) EXPECT_EQ(quantise(v), expected) << v;
}

// Every class of float (specials, subnormals, the saturation boundary at 2^63 / 10000, random
// values of every exponent) against (long) (v * 10000f) in Java.
TEST(Quantise, AgreesWithJavasSaturatingCast) {
    // Raw bit patterns, so that both zeros, both infinities and two different NaNs are included
    // exactly. 0x7F7FFFFF is the largest finite float and 0x00000001 the smallest subnormal.
    // 0x38D1B717 is the float nearest 0.0001: its exact product lies just below 1, but rounds to 1
    // in single precision, so computing in double would give 0 instead of 1.
    std::vector<uint32_t> bits = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u,
                                  0x7F7FFFFFu, 0xFF7FFFFFu, 0x00000001u, 0x807FFFFFu, 0x3F800000u, 0x38D1B717u};
    // Places where the result changes or might: the products are near the int64 ends, near 0.5
    // (which must not round up) and near 1 (where truncation switches from 0 to 1).
    for (float edge : {9.223372e14f, -9.223372e14f, 0.00005f, -0.00005f, 0.0001f, -0.0001f}) {
        float up = edge, down = edge;
        // Steps to adjacent floats on both sides of the edge. Near 9.2e14 neighbours are 2^26,
        // about 6.7e7, apart, while the saturation boundary is only about 3.7e6 above the starting
        // value, so the upward steps cross it at once.
        for (int i = 0; i < 40; ++i) {
            bits.push_back(std::bit_cast<uint32_t>(up));
            bits.push_back(std::bit_cast<uint32_t>(down));
            up = std::nextafter(up, std::numeric_limits<float>::infinity());
            down = std::nextafter(down, -std::numeric_limits<float>::infinity());
        }
    }
    // A fixed seed gives the same inputs on each run, so a failure can be reproduced.
    std::mt19937 random(77);
    for (int i = 0; i < 600; ++i) bits.push_back(static_cast<uint32_t>(random()));
    // Climate-sized values, where the single-precision product rounds.
    for (int i = 0; i < 400; ++i) {
        // The remainder is 0 to 40000, which gives about -2.0002 to 2.0002. The cast to a signed
        // type has to come before the subtraction: an unsigned remainder below 20000 would wrap to
        // a huge value.
        const float v = static_cast<float>(static_cast<int32_t>(random() % 40001) - 20000) / 9999.0f;
        bits.push_back(std::bit_cast<uint32_t>(v));
    }
    std::vector<std::string> args = {"quantise"};
    // Bits travel as unsigned decimal integers, so no float is printed and parsed again on the way
    // to Java.
    for (uint32_t b : bits) args.push_back(std::to_string(b));
    DROVIK_JAVA_CLASS_ORACLE(java, "ClimateOracle", args);
    // Stops the test on a short answer, because the loop below indexes java by the position of the
    // input.
    ASSERT_EQ(java.size(), bits.size());
    for (size_t i = 0; i < bits.size(); ++i) {
        const float v = std::bit_cast<float>(bits[i]);
        EXPECT_EQ(std::to_string(quantise(v)), java[i]) << "float bits " << std::hex << bits[i];
    }
}

// Nothing is escaped: parameters is inserted as finished JSON members, which lets tests leave one
// out or give it a wrong type.
std::string entry(const std::string& biome, const std::string& parameters) {
    return "{\"biome\": \"" + biome + "\", \"parameters\": {" + parameters + "}}";
}

// All seven parameters at zero, which must read back equal to a default ParameterPoint.
const std::string kFlat =
    "\"temperature\": 0, \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, \"depth\": 0, \"weirdness\": 0, "
    "\"offset\": 0";

// Parsing must succeed even for documents the reader should refuse, so those tests reach the
// reader's checks and not a syntax error.
bool readText(const std::string& text, BiomeParameterList& list, std::string& error) {
    JsonValue document;
    EXPECT_TRUE(parseJson(text, document, error)) << text << ": " << error;
    // Built once and shared by the calls. The ids follow the sorted names, not the order given
    // here: badlands is 0, desert 1 and plains 2.
    static const auto registry = fixtures::registryOf({"plains", "badlands", "desert"});
    return readBiomeParameterList(document, *registry, list, error);
}

TEST(BiomeParameterList, ReadsRangesInFileOrderWithParallelIds) {
    // The first and third entries name the same biome with and without the namespace, and both
    // must get id 2. The extra members inside and outside the entry must not disturb the read.
    const std::string text =
        "{\"biomes\": [" +
        entry("zuriredev:plains",
              "\"temperature\": [-1.0, -0.45], \"humidity\": 0.1, \"continentalness\": [1e3, -2], "
              "\"erosion\": [-0.00005, 0.99999], \"depth\": 0, \"weirdness\": [0.5, 0.5], \"offset\": 0.375, "
              "\"extra\": \"ignored\"") +
        ", " + entry("desert", kFlat) + ", " + entry("plains", kFlat) + "], \"other\": 1}";
    BiomeParameterList list;
    std::string error;
    ASSERT_TRUE(readText(text, list, error)) << error;
    ASSERT_EQ(list.points.size(), 3u);
    ASSERT_EQ(list.biomes.size(), 3u);
    EXPECT_EQ(list.biomes, (std::vector<uint16_t>{2, 1, 2}));  // badlands 0, desert 1, plains 2
    const ParameterPoint& p = list.points[0];
    EXPECT_EQ(p.temperature, (ParameterRange{-10000, -4500}));
    EXPECT_EQ(p.humidity, (ParameterRange{1000, 1000}));
    EXPECT_EQ(p.continentalness, (ParameterRange{10000000, -20000}));  // min above max is kept
    // Both ends truncate toward zero: -0.5 becomes 0 and 9999.9 becomes 9999.
    EXPECT_EQ(p.erosion, (ParameterRange{0, 9999}));
    EXPECT_EQ(p.depth, (ParameterRange{0, 0}));
    EXPECT_EQ(p.weirdness, (ParameterRange{5000, 5000}));
    EXPECT_EQ(p.offset, (ParameterRange{3750, 3750}));
    EXPECT_EQ(list.points[1], ParameterPoint{});
}

// Covers the step before quantisation, from decimal text to float. A parser that rounded
// differently from Java by one float could shift a result across an integer.
TEST(BiomeParameterList, NumberTextsQuantiseAsJavaReadsThem) {
    const std::vector<std::string> texts = {"0.45",   "-0.45", "0.1",       "0.7",      "-0.19",   "0.55",
                                            "1e-4",   "-1E-5", "0.33333334", "1.0000001", "3.4e38", "-0.0",
                                            "0.2999", "12.5",  "-0.10500001", "7e-45"};
    std::string document = "{\"biomes\": [";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) document += ", ";
        document += entry("plains", "\"temperature\": " + texts[i] +
                                        ", \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, \"depth\": 0, "
                                        "\"weirdness\": 0, \"offset\": 0");
    }
    document += "]}";
    BiomeParameterList list;
    std::string error;
    ASSERT_TRUE(readText(document, list, error)) << error;
    // The same texts go to Java unparsed, so that both sides do their own decimal conversion.
    std::vector<std::string> args = {"parse"};
    args.insert(args.end(), texts.begin(), texts.end());
    DROVIK_JAVA_CLASS_ORACLE(java, "ClimateOracle", args);
    ASSERT_EQ(java.size(), texts.size());
    // Checking min is enough here, since a single number fills both ends of the range.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(std::to_string(list.points[i].temperature.min), java[i]) << texts[i];
}

TEST(BiomeParameterList, RefusesMalformedDocumentsWithTheirMessages) {
    // The value is pasted in as raw JSON while the other six parameters stay valid, so temperature
    // is the only possible cause of refusal.
    const auto withTemperature = [](const std::string& value) {
        return "{\"biomes\": [" +
               entry("zuriredev:plains", "\"temperature\": " + value +
                                             ", \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, "
                                             "\"depth\": 0, \"weirdness\": 0, \"offset\": 0") +
               "]}";
    };
    // The message repeats the biome name as the document wrote it, namespace included.
    const std::string badTemperature = "biome parameter list: bad \"temperature\" for zuriredev:plains";
    // Pairs of a document and its exact message. Numbers too large for a float are refused, not
    // saturated: 1e39 exceeds the float maximum of about 3.4e38, while 3.4e38 itself is accepted
    // in the test above.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "biome parameter list: \"biomes\" array missing"},
        {"{\"biomes\": {}}", "biome parameter list: \"biomes\" array missing"},
        {"[]", "biome parameter list: \"biomes\" array missing"},
        {"{\"Biomes\": []}", "biome parameter list: \"biomes\" array missing"},
        {"{\"biomes\": [1]}", "biome parameter list: malformed entry"},
        {"{\"biomes\": [{\"parameters\": {}}]}", "biome parameter list: malformed entry"},
        {"{\"biomes\": [{\"biome\": 3, \"parameters\": {}}]}", "biome parameter list: malformed entry"},
        {"{\"biomes\": [{\"biome\": \"plains\"}]}", "biome parameter list: malformed entry"},
        {"{\"biomes\": [{\"biome\": \"plains\", \"parameters\": []}]}", "biome parameter list: malformed entry"},
        {"{\"biomes\": [" + entry("other:plains", kFlat) + "]}", "biome parameter list: unknown biome other:plains"},
        {"{\"biomes\": [" + entry("swamp", kFlat) + "]}", "biome parameter list: unknown biome swamp"},
        {"{\"biomes\": [" +
             entry("plains",
                   "\"temperature\": 0, \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, \"depth\": 0, "
                   "\"weirdness\": 0") +
             "]}",
         "biome parameter list: bad \"offset\" for plains"},
        {"{\"biomes\": [" +
             entry("plains",
                   "\"temperature\": 0, \"humidity\": 0, \"continentalness\": 0, \"erosion\": 0, \"depth\": [0.2], "
                   "\"weirdness\": 0, \"offset\": 0") +
             "]}",
         "biome parameter list: bad \"depth\" for plains"},
        {withTemperature("[1, 2, 3]"), badTemperature},
        {withTemperature("[]"), badTemperature},
        {withTemperature("[1, \"2\"]"), badTemperature},
        {withTemperature("[[1], 2]"), badTemperature},
        {withTemperature("\"0.5\""), badTemperature},
        {withTemperature("null"), badTemperature},
        {withTemperature("1e39"), badTemperature},
        {withTemperature("[0, -1e39]"), badTemperature},
        // The first bad entry ends the read, even when a later one is bad in another way.
        {"{\"biomes\": [" + entry("plains", kFlat) + ", " + entry("nowhere", kFlat) + ", 5]}",
         "biome parameter list: unknown biome nowhere"},
    };
    for (const auto& [text, message] : cases) {
        // A new list and error for each case, so a message left by the previous one cannot satisfy
        // the check.
        BiomeParameterList list;
        std::string error;
        EXPECT_FALSE(readText(text, list, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST(BiomeParameterList, AnEmptyListIsAccepted) {
    BiomeParameterList list;
    // Starts with stale entries in both vectors: the reader must clear them, not append to them or
    // return early.
    list.points.resize(3);
    list.biomes.resize(3);
    std::string error;
    ASSERT_TRUE(readText("{\"biomes\": []}", list, error)) << error;
    EXPECT_TRUE(list.points.empty());
    EXPECT_TRUE(list.biomes.empty());
}

TEST(BiomeParameterList, FileReaderNamesTheFile) {
    const fs::path folder = kit::freshFolder("parameter-files");
    const auto registry = fixtures::registryOf({"plains"});
    BiomeParameterList list;
    std::string error;
    // The path is part of the message, so the caller can tell which file failed.
    EXPECT_FALSE(loadBiomeParameterList(folder / "missing.json", *registry, list, error));
    EXPECT_EQ(error, "cannot open " + (folder / "missing.json").string());

    // Cut off inside the array, so the file opens but does not parse.
    kit::writeTextFile(folder / "broken.json", "{\"biomes\": [");
    EXPECT_FALSE(loadBiomeParameterList(folder / "broken.json", *registry, list, error));
    // A search with rfind from position 0 can match only at the start. The parser's own wording
    // after the path is left open.
    EXPECT_EQ(error.rfind((folder / "broken.json").string() + ": ", 0), 0u) << error;

    kit::writeTextFile(folder / "good.json", "{\"biomes\": [" + entry("plains", kFlat) + "]}");
    ASSERT_TRUE(loadBiomeParameterList(folder / "good.json", *registry, list, error)) << error;
    // With one biome in this registry plains has id 0, not the 2 it has in the shared registry.
    EXPECT_EQ(list.biomes, std::vector<uint16_t>{0});
}

}  // namespace
}  // namespace drovik::worldgen
