#pragma once
// The process-wide log. Every subsystem reports through logMessage (level and tag taken from the
// words of the text) or logTagged (both given). Lines go to a ring of the last 400 lines, to
// "latest.log" while it is open, and (above Debug) to standard output as "[drovik] <text>".
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logTagged(Level level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void write(Level level, const std::string& tag, const std::string& text);
void writeLine(Level level, const std::string& tag, const std::string& text, const std::string& consoleText);

bool start(const StartOptions& options);
void finish(int exitCode);
void close(const std::string& suffix);

std::string timestamp(const char* strftimeFormat, bool withMilliseconds);
std::string vformat(const char* format, va_list args);
std::filesystem::path archivePath(const std::filesystem::path& folder, const std::string& stamp,
                                  const std::string& suffix);
std::filesystem::path currentPath();
std::filesystem::path directory();
std::vector<std::string> recentLines(size_t n);

}  // namespace drovik::log
