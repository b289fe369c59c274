// The launcher's log file and its clock.
#include "launcher/util.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {
namespace fs = std::filesystem;

namespace {

// Both made during static initialisation: the start of uptimeMs and the lock of every log line.
const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
std::mutex logLock;

constexpr off_t kRotateAbove = 1048576;

std::string timePrefix() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 1000000));
    return prefix;
}

void writeWhole(int fd, const std::string& line) {
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void appendToFile(const std::string& line) {
    const fs::path folder = homeDir() / "logs";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path file = folder / "launcher.log";
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && info.st_size > kRotateAbove)
        ::rename(file.c_str(), (folder / "launcher.old.log").c_str());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return;
    writeWhole(fd, line);
    ::close(fd);
}

}  // namespace

void log(std::string_view text) {
    try {
        std::string line = timePrefix();
        // One call is one line: a line break in a text from outside (a service's title, reason
        // or address) is written as its escape, so it cannot forge a line of its own.
        line.reserve(line.size() + text.size() + 1);
        for (const char c : text) {
            if (c == '\n') line += "\\n";
            else if (c == '\r') line += "\\r";
            else line.push_back(c);
        }
        line.push_back('\n');
        std::lock_guard<std::mutex> lock(logLock);
        if (std::getenv("DROVIK_LAUNCHER_LOG_STDERR")) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
        appendToFile(line);
    } catch (...) {
        // No home folder, no memory: the line is lost, the caller goes on.
    }
}

double uptimeMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - startTime)
                                   .count()) /
           1e6;
}

}  // namespace launcher
