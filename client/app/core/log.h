#pragma once
// The process-wide log. Every subsystem reports through logMessage (level and tag taken from the
// words of the text) or logTagged (both given). Lines go to a ring of the last 400 lines, to
// "latest.log" while it is open, and (above Debug) to standard output as "[drovik] <text>".
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace drovik::log {

using Level = int32_t;
inline constexpr Level Debug = 0;
inline constexpr Level Info = 1;
inline constexpr Level Warn = 2;
inline constexpr Level Error = 3;

struct StartOptions {
    std::string program;
    std::string arguments;
    bool echoToConsole = true;
    int32_t keepFiles = 15;
    bool usePerUserFolder = true;
};

// How many formatted lines the memory ring keeps.
inline constexpr size_t RecentLineCount = 400;

// The one logger of the process, made on first use and never destroyed. `mutex` guards every
// field except `crashing`.
struct Logger {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::filesystem::path directory;
    std::filesystem::path path;
    int32_t fileLevel = Info;
    bool echoToConsole = true;
    int32_t keepFiles = 15;
    std::deque<std::string> recent;
    int64_t startedAt = 0;  // monotonic clock, nanoseconds
    std::string program;
    std::string arguments;
    std::string runStamp;
    std::map<std::string, std::function<std::string()>> crashContext;
    std::function<void(const char* reportPath)> onReport;
    std::atomic<bool> crashing{false};
};

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(Level level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void write(Level level, const std::string& tag, const std::string& text);
void writeLine(Level level, const std::string& tag, const std::string& text, const std::string& consoleText);

bool start(const StartOptions& options);
void finish(int exitCode);
void close(const std::string& suffix);

Logger& logger();
std::string timestamp(const char* strftimeFormat, bool withMilliseconds);
std::string vformat(const char* format, va_list args);
std::filesystem::path archivePath(const std::filesystem::path& folder, const std::string& stamp,
                                  const std::string& suffix);
std::filesystem::path currentPath();
std::filesystem::path directory();
std::vector<std::string> recentLines(size_t n);

// The five-character text of a level in a line: "DEBUG", "INFO ", "WARN ", "ERROR".
const char* levelText(Level level);
// Seconds since the logger was made (monotonic clock).
double secondsSinceStart();
// True while the calling thread is inside the log's writer, holding its lock. A crash handler
// uses it to avoid waiting for a lock its own thread holds.
bool currentThreadHoldsLock();

// Build constants shown in the header and in crash reports.
const char* buildDate();
const char* buildTime();
const char* compilerVersion();

}  // namespace drovik::log
