// The execution loop and invocation on programs javac compiled: each differential program prints,
// line for line, what the same jar printed under java.
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::expectedSection;
using testing::openJar;
using testing::Outcome;
using testing::Runner;

// Whether two lines of raw double bits in hexadecimal are at most one ulp apart.
bool withinOneUlp(std::string const& x, std::string const& y) {
    uint64_t a = std::strtoull(x.c_str(), nullptr, 16), b = std::strtoull(y.c_str(), nullptr, 16);
    return (a > b ? a - b : b - a) <= 1;
}

// "" when equal, else the first line that differs, with its number. A line after "~ulp" may
// differ by one ulp: java allows that for the functions that print it.
std::string firstDifference(std::string const& got, std::string const& want) {
    std::istringstream a(got), b(want);
    std::string x, y;
    bool oneUlp = false;
    for (int line = 1;; ++line) {
        bool moreA = static_cast<bool>(std::getline(a, x));
        bool moreB = static_cast<bool>(std::getline(b, y));
        if (!moreA && !moreB) return "";
        bool lenient = oneUlp && moreA && moreB && withinOneUlp(x, y);
        oneUlp = moreB && y == "~ulp";
        if (!lenient && (!moreA || !moreB || x != y))
            return "line " + std::to_string(line) + ": got '" + (moreA ? x : "<end>") + "', java printed '" +
                   (moreB ? y : "<end>") + "'";
    }
}

std::string describeFailure(Outcome const& o) {
    if (o.stop) return "stopped: " + *o.stop;
    if (o.exception) return "threw " + o.exceptionClass + " (" + o.exceptionMessage + ") at " + o.trace;
    return "";
}

TEST(JvmPrograms, PrintWhatJavaPrints) {
    auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    ASSERT_NE(jar, nullptr);
    std::string expected = std::string(DROVIK_JVM_PROGRAMS_EXPECTED) + "/jvmexec.All.txt";
    for (char const* program : {"IntMath", "FloatMath", "Switches", "Arrays", "Exceptions", "Calls", "Dynamic", "Lang", "Texts", "Builders", "Collections", "Maps", "Boxes", "Garbage", "Generics"}) {
        Runner runner(jar);
        Outcome o = runner.run(std::string("jvmexec/") + program);
        EXPECT_TRUE(o.found) << program;
        EXPECT_EQ(describeFailure(o), "") << program;
        EXPECT_TRUE(o.balanced) << program;
        EXPECT_EQ(firstDifference(o.output, expectedSection(expected, program)), "") << program;
    }
}

// The same programs collecting inside the call after every few objects made: whatever a running
// frame, native or handler still holds survives (under ASan a freed one is a use after free), and
// the output is java's.
TEST(JvmPrograms, PrintWhatJavaPrintsWhileCollectingInCalls) {
    auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    ASSERT_NE(jar, nullptr);
    std::string expected = std::string(DROVIK_JVM_PROGRAMS_EXPECTED) + "/jvmexec.All.txt";
    for (char const* program : {"Arrays", "Exceptions", "Calls", "Dynamic", "Lang", "Texts", "Builders", "Collections", "Maps", "Boxes",
                                "Garbage", "Generics"}) {
        Runner runner(jar);
        runner.vm.collectEvery = 16;
        uint64_t collectedBefore = runner.vm.collections;
        Outcome o;
        {
            Vm::CollectingScope collecting(runner.vm);
            o = runner.run(std::string("jvmexec/") + program);
        }
        EXPECT_GT(runner.vm.collections, collectedBefore) << program;
        EXPECT_EQ(describeFailure(o), "") << program;
        EXPECT_EQ(firstDifference(o.output, expectedSection(expected, program)), "") << program;
    }
}

}  // namespace
}  // namespace drovik::jvm
