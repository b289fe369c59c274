#pragma once
// Per-tick traces compared with committed files under tests/client/entity/golden, line by line so
// that a difference names its tick. DROVIK_UPDATE_GOLDEN=1 writes the file again instead (check it
// by hand before committing).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace drovik::entitytest {

// A double as the 16 hex digits of its bits.
inline std::string hexOf(double v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return buf;
}

// Compares the trace with the committed file at `path` (or writes it, see above).
inline void expectGoldenFile(const std::string& trace, const std::string& path) {
    if (const char* u = std::getenv("DROVIK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::ofstream(path, std::ios::binary) << trace;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream a(trace), b(expected.str());
    std::string la, lb;
    int line = 0;
    while (std::getline(b, lb)) {
        ++line;
        ASSERT_TRUE(std::getline(a, la)) << "the run ended before line " << line;
        ASSERT_EQ(la, lb) << "line " << line;
    }
    EXPECT_FALSE(std::getline(a, la)) << "the run is longer than the trace";
}

inline void expectGoldenTrace(const std::string& trace, const std::string& name) {
    expectGoldenFile(trace, std::string(DROVIK_SOURCE_DIR) + "/tests/client/entity/golden/" + name);
}

}  // namespace drovik::entitytest
