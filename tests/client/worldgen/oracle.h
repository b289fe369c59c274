#pragma once
// Outside programs that confirm world-generation results: the JDK (java.util.Random,
// String.hashCode, SplittableRandom, jdk.random's xoroshiro128++) and python3's standard library.
// The Java oracles are compiled by the build (or once per test process from the sources kept
// beside these tests) and answered by one JVM per test process (OracleServer.java), which runs
// each query's class afresh: a JVM's start costs more than most queries.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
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

// The folders of the tests' Java oracles: world generation's, the mesher's weighted choices and
// the world list's seed texts.
inline std::vector<std::filesystem::path> javaSourceDirs() {
    const std::filesystem::path root = DROVIK_SOURCE_DIR;
    return {sourceDir(), root / "tests/client/render/blocks/oracle", root / "tests/client/world/oracle"};
}

// The folder of the compiled oracles, or empty with `why` set (no JDK on this machine, or a
// compile failure, which the caller reports as a failure). A program built with
// drovik_use_java_oracles finds the classes the build compiled; others compile them once per
// process.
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
#ifdef DROVIK_JAVA_ORACLE_CLASSES
        // Compiled by the build.
        folder = DROVIK_JAVA_ORACLE_CLASSES;
        if (std::filesystem::exists(folder / "OracleServer.class")) return;
        folder.clear();
#endif
        const auto out = kit::freshFolder("java-oracle");
        std::vector<std::string> command = {"javac", "-d", out.string()};
        for (const auto& f : javaModuleFlags()) command.push_back(f);
        for (const auto& dir : javaSourceDirs())
            for (const auto& entry : std::filesystem::directory_iterator(dir))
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

// The test process's JVM running OracleServer over the compiled oracles: started on the first
// query, ended (and waited for) when the process exits; started again after it died. A query's
// class runs in a class loader of its own, so it sees nothing of the queries before it; the
// answer is what it printed (standard output and error) and its status, 0 or 1 when it threw.
class JavaServer {
public:
    static JavaServer& instance() {
        static JavaServer server;
        return server;
    }
    JavaServer(const JavaServer&) = delete;
    JavaServer& operator=(const JavaServer&) = delete;
    ~JavaServer() { stop(); }

    Output ask(const std::filesystem::path& folder, const std::string& className, const std::vector<std::string>& arguments) {
        std::lock_guard lock(mutex_);
        Output out;
        if (pid_ < 0 && !start(folder, out.text)) return out;
        std::string query = className + " " + std::to_string(arguments.size()) + "\n";
        for (const auto& a : arguments) query += std::to_string(a.size()) + "\n" + a;
        std::string header;
        if (!sendAll(query) || !readLine(header)) {
            out.text = "the Java oracle server ended (" + stop() + ")";
            return out;
        }
        int status = -1;
        size_t size = 0;
        if (std::sscanf(header.c_str(), "%d %zu", &status, &size) != 2 || !readBytes(size, out.text)) {
            out.text = "the Java oracle server answered " + header + " and ended (" + stop() + ")";
            return out;
        }
        out.status = status;
        return out;
    }

private:
    JavaServer() = default;

    bool start(const std::filesystem::path& folder, std::string& why) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            why = "no socket pair for the Java oracle server";
            return false;
        }
        std::vector<std::string> command = {"java"};
        for (const auto& f : javaModuleFlags()) command.push_back(f);
        command.insert(command.end(), {"-cp", folder.string(), "OracleServer"});
        std::vector<char*> argv;
        for (auto& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        pid_t pid = -1;
        const int failed = ::posix_spawnp(&pid, "java", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (failed) {
            ::close(fds[0]);
            why = "java could not be started for the oracle server";
            return false;
        }
        pid_ = pid;
        owner_ = ::getpid();
        fd_ = fds[0];
        buffered_.clear();
        return true;
    }

    // Ends the server (its input closed, so it leaves its loop) and says how it ended.
    std::string stop() {
        if (pid_ < 0) return "not running";
        ::close(fd_);
        fd_ = -1;
        std::string how = "not waited for";
        if (owner_ == ::getpid()) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                    : "signal " + std::to_string(WTERMSIG(status));
        }
        pid_ = -1;
        return how;
    }

    bool sendAll(const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    bool fill() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffered_.append(chunk, size_t(n));
            return true;
        }
    }

    bool readLine(std::string& line) {
        size_t end;
        while ((end = buffered_.find('\n')) == std::string::npos)
            if (!fill()) return false;
        line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return true;
    }

    bool readBytes(size_t size, std::string& bytes) {
        while (buffered_.size() < size)
            if (!fill()) return false;
        bytes = buffered_.substr(0, size);
        buffered_.erase(0, size);
        return true;
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    pid_t owner_ = 0;
    int fd_ = -1;
    std::string buffered_;
};

// Runs one of the Java oracles (a class compiled from the sources beside these tests) with a mode
// and its arguments; its lines of output, or empty with `why`.
inline std::vector<std::string> javaClass(const std::string& className, const std::vector<std::string>& arguments,
                                          std::string& why, bool& noJdk) {
    const auto folder = compiledJava(why, noJdk);
    if (folder.empty()) return {};
    const Output out = JavaServer::instance().ask(folder, className, arguments);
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
