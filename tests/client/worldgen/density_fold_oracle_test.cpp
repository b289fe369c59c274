// Constant folding against the JVM's float arithmetic (FoldOracle.java): every pair of a set of
// awkward operands (signed zeros, NaN, infinities, a subnormal, the float range's ends, values
// that round) through the six two-operand types, the constants a division or a subtraction by a
// constant turns into, and gradient slopes. The operands are density values themselves (a NaN is
// written as 0 / 0), so they pass through the compiler's own number reading first.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client/worldgen/density_compiler.h"
#include "tests/client/worldgen/density_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using namespace density_test;

std::string hex32(float v) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%08x", std::bit_cast<uint32_t>(v));
    return buffer;
}

const char* const kGradient =
    R"({"type": "gradient", "axis": "z", "from_coordinate": 0, "to_coordinate": 8, "from_value": 0, "to_value": 1})";

// The operands, as density values that compile to constants.
const std::vector<std::string> kOperands = {
    "0", "-0.0", "1", "-1", "3", "0.1", "-7.25", "0.3333333333333333", "16777217", "3.4028235e38",
    "-3.4028235e38", "1.1754944e-38",
    R"({"type": "mul", "left": 1e-30, "right": 1e-10})",     // a subnormal
    R"({"type": "div", "left": 0, "right": 0})",             // NaN
    R"({"type": "div", "left": 1, "right": 0})",             // +infinity
    R"({"type": "div", "left": -1, "right": -0.0})",         // +infinity the other way
    R"({"type": "div", "left": -1, "right": 0})",            // -infinity
    R"({"type": "sub", "left": 0, "right": {"type": "div", "left": 0, "right": 0}})",  // NaN of another sign
};

const char* const kOps[] = {"add", "sub", "mul", "div", "min", "max"};

float constantOf(DensityCompiler& c, int32_t node) {
    EXPECT_EQ(opAt(c, node), DensityOp::Constant);
    return nodeAt(c, node).f0;
}

TEST(DensityFoldOracle, FoldedConstantsMatchJavaFloatArithmetic) {
    const auto c = kitCompiler();
    std::vector<float> values;
    for (const std::string& text : kOperands) {
        const int32_t node = compileText(*c, text);
        ASSERT_GE(node, 0) << text << ": " << c->error();
        values.push_back(constantOf(*c, node));
    }

    std::vector<std::string> cases;
    std::vector<std::string> what;
    std::vector<float> ours;
    const auto add = [&](const std::string& oracleCase, const std::string& text, float result) {
        cases.push_back(oracleCase);
        what.push_back(text);
        ours.push_back(result);
    };
    for (size_t b = 0; b < kOperands.size(); ++b) {
        for (size_t k = 0; k < kOperands.size(); ++k) {
            for (const char* op : kOps) {
                const std::string text = std::string(R"({"type": ")") + op + R"(", "left": )" + kOperands[b] +
                                         R"(, "right": )" + kOperands[k] + "}";
                const int32_t node = compileText(*c, text);
                ASSERT_GE(node, 0) << text << ": " << c->error();
                add(std::string(op) + ":" + hex32(values[b]) + ":" + hex32(values[k]), text, constantOf(*c, node));
            }
        }
        // One constant operand: x / c keeps 1 / c, x - c keeps -c.
        const std::string divide = std::string(R"({"type": "div", "left": )") + kGradient + R"(, "right": )" + kOperands[b] + "}";
        const int32_t divided = compileText(*c, divide);
        ASSERT_GE(divided, 0) << divide << ": " << c->error();
        EXPECT_EQ(opAt(*c, divided), DensityOp::MulConst) << divide;
        add("inverse:0:" + hex32(values[b]), divide, nodeAt(*c, divided).f0);
        const std::string subtract = std::string(R"({"type": "sub", "left": )") + kGradient + R"(, "right": )" + kOperands[b] + "}";
        const int32_t subtracted = compileText(*c, subtract);
        ASSERT_GE(subtracted, 0) << subtract << ": " << c->error();
        EXPECT_EQ(opAt(*c, subtracted), DensityOp::AddConst) << subtract;
        add("negate:0:" + hex32(values[b]), subtract, nodeAt(*c, subtracted).f0);
    }

    // Gradient slopes: (to_value - from_value) / (to - from), the difference of the coordinates
    // taken whole (the widest one needs 33 bits), then divided in single precision.
    struct Slope {
        const char* from;
        const char* to;
        int64_t fromCoordinate;
        int64_t toCoordinate;
    };
    const Slope slopes[] = {
        {"0", "1", 10, 0},          {"1.5", "-1.5", -64, 320},     {"-1", "1", -60, 320},
        {"0.1", "0.7", 3, 10},      {"3.4028235e38", "-3.4028235e38", 0, 1},
        {"1", "-1", -2147483648, 2147483647}, {"0", "1", 2147483647, -2147483648}, {"0", "0.3333333333333333", 7, -7},
    };
    for (const Slope& s : slopes) {
        const std::string text = R"({"type": "gradient", "axis": "y", "from_coordinate": )" +
                                 std::to_string(s.fromCoordinate) + R"(, "to_coordinate": )" + std::to_string(s.toCoordinate) +
                                 R"(, "from_value": )" + s.from + R"(, "to_value": )" + s.to + "}";
        const int32_t node = compileText(*c, text);
        ASSERT_GE(node, 0) << text << ": " << c->error();
        ASSERT_EQ(opAt(*c, node), DensityOp::Gradient) << text;
        float from = 0;
        float to = 0;
        ASSERT_TRUE(json(s.from).getFloat(from));
        ASSERT_TRUE(json(s.to).getFloat(to));
        add("slope:" + hex32(from) + ":" + hex32(to) + ":" + std::to_string(s.fromCoordinate) + ":" +
                std::to_string(s.toCoordinate),
            text, nodeAt(*c, node).f1);
    }

    DROVIK_JAVA_CLASS_ORACLE(java, "FoldOracle", cases);
    ASSERT_EQ(java.size(), cases.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (java[i] == hex32(ours[i])) continue;
        ++mismatches;
        ADD_FAILURE() << what[i] << " (" << cases[i] << "): ours " << hex32(ours[i]) << ", Java " << java[i];
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace drovik::worldgen
