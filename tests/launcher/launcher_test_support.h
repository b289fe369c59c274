#pragma once
// Helpers of the launcher's tests: a temporary home folder, whole-file reads, running a step
// without write access, and a stand-in for xdg-open that records its arguments.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/kit/scoped_env.h"

namespace launcher::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed afterwards; readable by every account, so
// that a step run without privileges (below) reaches what lies in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "drovik-launcher-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

// A temporary folder that is the launcher's home folder for the test's duration.
class TempHome : public TempFolder {
public:
    TempHome() { env.set("DROVIK_LAUNCHER_HOME", path().c_str()); }
    drovik::kit::ScopedEnv env;
};

// In blocks: the tests' code is not optimised, and a byte at a time through a stream iterator took
// seconds for the 45 MB client program. Files of /proc tell no size, so none is asked for.
inline std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string out;
    std::error_code unknown;
    if (const auto size = fs::file_size(path, unknown); !unknown) out.reserve(size);
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<size_t>(in.gcount()));
    return out;
}

inline void writeWhole(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `step` in a forked child and returns its result, or -1 when the child did not end
// normally. The child ends without the exit handlers, so what it loaded (a library that keeps
// its caches to the end) is no leak of this process. `setUp` runs first in the child.
inline int runInChild(const std::function<int()>& step, const std::function<void()>& setUp = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (setUp) setUp();
        ::_exit(step());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `step` in a child process that cannot write into `folder`: the folder is made read-only,
// and a child of root gives up root first (root writes anywhere).
inline int runWithoutWriteAccess(const fs::path& folder, const std::function<int()>& step) {
    ::chmod(folder.c_str(), 0555);
    const int result = runInChild(step, [] {
        if (::geteuid() != 0) return;
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            ::_exit(125);
        // Giving up root makes /proc/self unreadable to the process itself; the step may read it.
        ::prctl(PR_SET_DUMPABLE, 1);
    });
    ::chmod(folder.c_str(), 0755);
    return result;
}

// A port on 127.0.0.1 that refuses connections: bound, then closed.
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Waits up to ten seconds for `ready`.
inline bool waitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// An "xdg-open" first on PATH that writes the arguments of each call, each ended by a zero byte,
// into a file of its own in its folder.
class RecordingOpener {
public:
    RecordingOpener() {
        const fs::path script = folder_ / "xdg-open";
        writeWhole(script, "#!/bin/sh\n"
                           "t=\"" + folder_.path().string() + "/.call.$$\"\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$t\"\n"
                           "mv \"$t\" \"" + folder_.path().string() + "/call.$$\"\n");
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        const std::string searched = folder_.path().string() + ":" + (path ? path : "/usr/bin:/bin");
        env_.set("PATH", searched.c_str());
    }
    // The argument lists of the calls so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            if (entry.path().filename().string().rfind("call.", 0) != 0) continue;
            std::vector<std::string> arguments;
            const std::string bytes = readWhole(entry.path());
            size_t start = 0;
            for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
                arguments.push_back(bytes.substr(start, end - start));
            out.push_back(arguments);
        }
        return out;
    }
    const fs::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_;
    drovik::kit::ScopedEnv env_;
};

}  // namespace launcher::testing
