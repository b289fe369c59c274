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

// "fatal error: " and the readable name of the exception's dynamic type.
std::string fatalHeading(const std::exception& error);

// What runs after a crash report has been written: nothing in a quiet run, else a box naming the
// report.
std::function<void(const std::filesystem::path&)> makeCrashNotice(bool quiet);

}  // namespace drovik
