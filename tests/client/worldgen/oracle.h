#pragma once
// Outside programs that confirm world-generation results: the JDK (java.util.Random,
// String.hashCode, SplittableRandom, jdk.random's xoroshiro128++) and python3's standard library.
// The Java program is compiled once per test process from the source kept beside these tests.
#include <sys/wait.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/kit.h"

namespace drovik::worldgen::oracle {

inline std::string sourceDir() { return std::string(DROVIK_SOURCE_DIR) + "/tests/client/worldgen/oracle"; }

// Single-quotes an argument for the shell (the arguments are our own; the quoting keeps blanks).
inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

struct Output {
    std::string text;
    int status = -1;
};

inline Output run(const std::vector<std::string>& arguments) {
    std::string command;
    for (const auto& a : arguments) command += quote(a) + " ";
    command += "2>&1";
    Output out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool haveProgram(const std::string& name) { return run({"sh", "-c", "command -v " + name}).status == 0; }

// The JDK's module of extra generators must be named at compile and run time.
inline const std::vector<std::string>& javaModuleFlags() {
    static const std::vector<std::string> flags = {"--add-modules", "jdk.random", "--add-exports",
                                                   "jdk.random/jdk.random=ALL-UNNAMED"};
    return flags;
}

// The folder of the compiled oracle, or empty with `why` set (no JDK on this machine, or a
// compile failure, which the caller reports as a failure). The world generation's tests find
// the classes the build compiled; other programs compile them once per process.
inline std::filesystem::path compiledJava(std::string& why, bool& noJdk) {
    static std::once_flag once;
    static std::filesystem::path folder;
    static std::string error;
    static bool missing = false;
    std::call_once(once, [] {
        if (!haveProgram("javac") || !haveProgram("java")) {
            missing = true;
            error = "no JDK (javac and java) on this machine";
            return;
        }
#ifdef DROVIK_WORLDGEN_ORACLE_CLASSES
        // Compiled by the build.
        folder = DROVIK_WORLDGEN_ORACLE_CLASSES;
        if (std::filesystem::exists(folder / "build.stamp")) return;
        folder.clear();
#endif
        const auto out = kit::freshFolder("java-oracle");
        std::vector<std::string> command = {"javac", "-d", out.string()};
        for (const auto& f : javaModuleFlags()) command.push_back(f);
        for (const auto& entry : std::filesystem::directory_iterator(sourceDir()))
            if (entry.path().extension() == ".java") command.push_back(entry.path().string());
        const Output compiled = run(command);
        if (compiled.status != 0) {
            error = "javac failed: " + compiled.text;
            return;
        }
        folder = out;
    });
    why = error;
    noJdk = missing;
    return folder;
}

// Runs one of the Java oracles (a class compiled from the sources beside these tests) with a mode
// and its arguments; its lines of output, or empty with `why`.
inline std::vector<std::string> javaClass(const std::string& className, const std::vector<std::string>& arguments,
                                          std::string& why, bool& noJdk) {
    const auto folder = compiledJava(why, noJdk);
    if (folder.empty()) return {};
    std::vector<std::string> command = {"java"};
    for (const auto& f : javaModuleFlags()) command.push_back(f);
    command.insert(command.end(), {"-cp", folder.string(), className});
    command.insert(command.end(), arguments.begin(), arguments.end());
    const Output out = run(command);
    if (out.status != 0) {
        why = "the Java oracle failed: " + out.text;
        return {};
    }
    return lines(out.text);
}

// The random-source oracle (RandomOracle.java).
inline std::vector<std::string> java(const std::vector<std::string>& arguments, std::string& why, bool& noJdk) {
    return javaClass("RandomOracle", arguments, why, noJdk);
}

// Runs one of the python scripts beside these tests; its lines, or empty with `why`.
inline std::vector<std::string> python(const std::string& script, const std::vector<std::string>& arguments,
                                       std::string& why) {
    std::vector<std::string> command = {"python3", sourceDir() + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const Output out = run(command);
    if (out.status != 0) {
        why = script + " failed: " + out.text;
        return {};
    }
    return lines(out.text);
}

// A double's raw bits as 16 hex digits, the form the oracles read numbers in.
inline std::string hexBits(double v) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return buffer;
}

// Raw bits in hex without leading zeros, as Java's Integer/Long.toHexString print them.
inline std::string hexOf(float v) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(std::bit_cast<uint32_t>(v)));
    return buffer;
}
inline std::string hexOf(double v) {
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return buffer;
}

// Appends an item to a list, with the separator before every item but the first.
inline void appendItem(std::string& list, char separator, const std::string& item) {
    if (!list.empty()) list += separator;
    list += item;
}

inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace drovik::worldgen::oracle

// Skips the test only when the machine has no JDK; any other oracle failure fails it.
#define DROVIK_JAVA_ORACLE(lines, ...)                                                            \
    std::string lines##Why_;                                                                      \
    bool lines##Missing_ = false;                                                                 \
    const auto lines = ::drovik::worldgen::oracle::java(__VA_ARGS__, lines##Why_, lines##Missing_); \
    if (lines##Missing_) GTEST_SKIP() << lines##Why_;                                             \
    ASSERT_FALSE(lines.empty()) << lines##Why_

// The same for the noise oracle (NoiseOracle.java).
#define DROVIK_NOISE_ORACLE(lines, ...)                                                                         \
    std::string lines##Why_;                                                                                   \
    bool lines##Missing_ = false;                                                                              \
    const auto lines = ::drovik::worldgen::oracle::javaClass("NoiseOracle", __VA_ARGS__, lines##Why_, lines##Missing_); \
    if (lines##Missing_) GTEST_SKIP() << lines##Why_;                                                          \
    ASSERT_FALSE(lines.empty()) << lines##Why_

// The same for any other Java oracle class beside these tests.
#define DROVIK_JAVA_CLASS_ORACLE(lines, className, ...)                                                       \
    std::string lines##Why_;                                                                                 \
    bool lines##Missing_ = false;                                                                            \
    const auto lines = ::drovik::worldgen::oracle::javaClass(className, __VA_ARGS__, lines##Why_, lines##Missing_); \
    if (lines##Missing_) GTEST_SKIP() << lines##Why_;                                                        \
    ASSERT_FALSE(lines.empty()) << lines##Why_
