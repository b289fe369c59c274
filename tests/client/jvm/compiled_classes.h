#pragma once
// The test classes the build compiled with javac (their folder is DROVIK_JVM_TEST_CLASSES).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace drovik::jvm::testing {

inline std::vector<uint8_t> readBytes(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every compiled class by internal name ("jvmtest/Point"), with its bytes.
inline std::map<std::string, std::vector<uint8_t>> const& compiledClasses() {
    static std::map<std::string, std::vector<uint8_t>> const classes = [] {
        std::map<std::string, std::vector<uint8_t>> out;
        std::filesystem::path root(DROVIK_JVM_TEST_CLASSES);
        for (auto const& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".class") continue;
            std::string name = std::filesystem::relative(entry.path(), root).generic_string();
            out[name.substr(0, name.size() - 6)] = readBytes(entry.path());
        }
        return out;
    }();
    return classes;
}

}  // namespace drovik::jvm::testing
