// The sine table against the JDK: a javac-built helper prints
// (float) StrictMath.sin(i / 10430.378350470453) for every index as the float's bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "client/entity/sine_table.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

// The builder's capacity allows eight hex digits and a newline per entry. The literal 65536 has to
// stay equal to kSineTableSize.
const char* const kHelper = R"(public class SineOracle {
    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder(65536 * 9);
        for (int i = 0; i < 65536; ++i) {
            float v = i == 0 ? 0.0f : (float) StrictMath.sin(i / 10430.378350470453);
            out.append(Integer.toHexString(Float.floatToRawIntBits(v))).append('\n');
        }
        java.nio.file.Files.write(java.nio.file.Paths.get(args[0]), out.toString().getBytes("US-ASCII"));
    }
}
)";

int run(const std::string& command) { return std::system(command.c_str()); }

TEST(SineTableOracle, EveryEntryEqualsTheJdkBitForBit) {
    if (run("command -v javac >/dev/null 2>&1 && command -v java >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no JDK on this machine: the sine table was not compared with StrictMath";
    const auto dir = kit::freshFolder("sine_oracle");
    kit::writeTextFile(dir / "SineOracle.java", kHelper);
    // Changing folder first keeps the class file and table.txt inside the test's own folder, and a
    // failed compile stops the chain before java runs.
    ASSERT_EQ(run("cd '" + dir.string() + "' && javac SineOracle.java && java -cp . SineOracle table.txt"), 0);
    std::ifstream in(dir / "table.txt");
    const float* table = sineTable();
    int mismatches = 0;
    std::string line;
    int i = 0;
    for (; i < kSineTableSize && std::getline(in, line); ++i) {
        // The helper prints no leading zeros, so entry 0 is just "0"; parsing as base 16 accepts
        // any length.
        const uint32_t java = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
        const uint32_t ours = std::bit_cast<uint32_t>(table[i]);
        // Every mismatch is counted, but only the first ten are printed.
        if (java != ours && ++mismatches <= 10) ADD_FAILURE() << "entry " << i << ": " << std::hex << ours << " != " << java;
    }
    // Catches a short table.txt, which would end the loop early with no mismatches and otherwise
    // pass.
    EXPECT_EQ(i, kSineTableSize);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace drovik
