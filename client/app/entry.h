#pragma once
// The client program's entry: everything main does, callable in-process.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace drovik {

// Runs the program for its command line and returns the exit code: 0 after "--help", 1 when a
// standard exception ends the run (a bad command line included), else the client's own result.
int runMain(int argc, const char* const* argv);

// True when an argument after the program name is exactly "--capture" or "--background": such a
// run never shows a message box.
bool isQuietRun(int argc, const char* const* argv);

// True when an argument is exactly "--help" or "-h".
bool isHelpRequest(int argc, const char* const* argv);

// The arguments joined by blanks, with the value after "--username" and "--uuid" written as
// "<hidden>".
std::string argumentLine(int argc, const char* const* argv);

// Takes the access token out of the environment ("DROVIK_GAME_TOKEN", empty when absent): its
// bytes in the environment are cleared, then the variable is removed, so neither the programs
// the client starts nor a reader of the process's environment see it.
std::string takeAccessToken();

// "fatal error: " and the readable name of the exception's dynamic type.
std::string fatalHeading(const std::exception& error);

// The argument of the run that only shows a crash notice: "<program> --show-crash-notice <report>".
inline constexpr const char* kCrashNoticeSwitch = "--show-crash-notice";

// What runs after a crash report has been written: nothing in a quiet run, else `program` (this
// program) is started with kCrashNoticeSwitch and the report's path, to show the box from a
// healthy process. Safe in a crash handler: it allocates nothing and takes no lock.
std::function<void(const char*)> makeCrashNotice(bool quiet, std::string program);
// The box (or, without a display, the line on standard error) naming the report.
void showCrashNotice(const std::string& reportPath);
// The running program's own file, empty when it cannot be told.
std::string runningProgram();

}  // namespace drovik
