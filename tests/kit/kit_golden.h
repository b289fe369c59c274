#pragma once
// Comparing what a test produced with the text committed for it (a file under some golden/
// folder). With DROVIK_UPDATE_GOLDEN=1 the file is written again instead and the test reports
// itself skipped; check the changed lines by hand before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace drovik::kit {

inline void compareGolden(const std::string& path, const std::string& actual) {
    if (const char* u = std::getenv("DROVIK_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << path;
}

}  // namespace drovik::kit
