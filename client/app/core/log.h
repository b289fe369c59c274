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
#include <string_view>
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

// The last lines of the log, oldest first: at most `capacity` texts, whose strings are reused
// once the ring is full, so that a busy log allocates nothing for its lines.
class LineRing {
public:
    explicit LineRing(size_t capacity) : capacity_(capacity ? capacity : 1) {}
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    size_t capacity() const { return capacity_; }
    // The i-th line, 0 the oldest kept.
    const std::string& operator[](size_t i) const { return slots_[(first_ + i) % capacity_]; }
    // The lines oldest first, for range loops.
    class Iterator {
    public:
        Iterator(const LineRing& ring, size_t i) : ring_(&ring), i_(i) {}
        const std::string& operator*() const { return (*ring_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return i_ == other.i_; }
        bool operator!=(const Iterator& other) const { return i_ != other.i_; }

    private:
        const LineRing* ring_;
        size_t i_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, count_}; }
    // The string of a new newest line, emptied: a fresh one until the ring is full, then the
    // oldest line's, its room kept unless that is far more than a line usually takes.
    std::string& push();
    void clear();

    // Room a reused line keeps; more is given back, so one long line does not stay held.
    static constexpr size_t KeptBytes = 4096;

private:
    std::vector<std::string> slots_;
    size_t capacity_;
    size_t first_ = 0;  // the oldest line's slot
    size_t count_ = 0;
};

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
    LineRing recent{RecentLineCount};
    int64_t startedAt = 0;  // monotonic clock, nanoseconds
    std::string program;
    std::string arguments;
    std::string runStamp;
    std::map<std::string, std::function<std::string()>> crashContext;
    std::function<void(const char* reportPath)> onReport;
    std::atomic<bool> crashing{false};
};

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One text already formatted, logged as logMessage logs it (level and tag from its words).
void logText(std::string_view text);
void logTagged(Level level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void write(Level level, const std::string& tag, const std::string& text);
void writeLine(Level level, const std::string& tag, const std::string& text, const std::string& consoleText);

bool start(const StartOptions& options);
void finish(int exitCode);
void close(const std::string& suffix);

Logger& logger();
std::string timestamp(const char* strftimeFormat, bool withMilliseconds);
std::string vformat(const char* format, va_list args);
// A value from outside (an options file, a command line) as it goes into a line: whole up to
// `limit` bytes, else its first bytes up to a whole UTF-8 character, an ellipsis and its length.
std::string shortened(std::string_view value, size_t limit = 200);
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
