// Interim logger: the ring and the console echo only. The file, archiving and crash parts
// replace this file.
#include "client/app/core/log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace drovik::log {
namespace {
std::mutex ringMutex;
std::deque<std::string> ring;
}  // namespace

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return format;
    std::string out(static_cast<size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

void writeLine(Level level, const std::string& tag, const std::string& text, const std::string& consoleText) {
    std::lock_guard lock(ringMutex);
    ring.push_back("[" + tag + "] " + text);
    if (ring.size() > 400) ring.pop_front();
    if (level > Debug) std::printf("[drovik] %s\n", consoleText.c_str());
}

void write(Level level, const std::string& tag, const std::string& text) {
    writeLine(level, tag, text, tag + ": " + text);
}

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    writeLine(Info, "client", text, text);
}

void logTagged(Level level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    write(level, tag, text);
}

bool start(const StartOptions&) { return false; }
void finish(int) {}
void close(const std::string&) {}
std::string timestamp(const char*, bool) { return {}; }
std::filesystem::path archivePath(const std::filesystem::path& folder, const std::string& stamp,
                                  const std::string& suffix) {
    return folder / (stamp + suffix + ".log");
}
std::filesystem::path currentPath() { return {}; }
std::filesystem::path directory() { return {}; }
std::vector<std::string> recentLines(size_t n) {
    std::lock_guard lock(ringMutex);
    size_t from = ring.size() > n ? ring.size() - n : 0;
    return {ring.begin() + static_cast<std::ptrdiff_t>(from), ring.end()};
}

}  // namespace drovik::log
