#pragma once
// Crash reports: what failed and where, the machine and the build, the failing thread's stack,
// what the game was doing (named context providers) and the last lines of the log.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace drovik::log {

// Told the path of each report. It runs inside the crash handler, after the report: it must not
// allocate or take a lock the failed code may hold (the heap's included), so only calls that are
// safe in a signal handler belong in it (write, vfork and execve to start another program...).
using ReportCallback = std::function<void(const char* reportPath)>;
using ContextProvider = std::function<std::string()>;

// Stores the callback told about each crash report, then installs the handlers for
// std::terminate, the fatal signals (on an alternate stack, so a stack overflow is reported too)
// and SIGABRT. Called once, on the main thread, right after log::start.
void installCrashHandlers(ReportCallback onReport);

// Gives the calling thread its own alternate signal stack, so that a stack overflow on it is
// reported too (the thread that installs the handlers has one already). Any thread may call it,
// pool workers included: a second call does nothing, and the stack is released when the thread
// ends.
void installCrashStackForThread();
// Whether the calling thread has the alternate stack of installCrashStackForThread.
bool hasCrashStackOnThisThread();

// Named one-line texts for the "What the game was doing" section; listed by name.
void setCrashContext(const std::string& name, ContextProvider provider);
void clearCrashContext(const std::string& name);

// Writes a report; returns its path, or an empty path when it could not be written.
std::filesystem::path writeCrashReport(const std::string& what, const std::string& where,
                                       const std::vector<std::string>& stack, const std::string& extra);
// Writes the report, logs the "CRASH: " line, closes the log as "-crash" and calls the callback.
void reportCrash(const std::string& what, const std::string& where, const std::vector<std::string>& stack,
                 const std::string& extra);
// For a standard exception that escapes the run: the report and a "FATAL: " line; the log stays
// open and the process goes on.
std::filesystem::path reportFatal(const std::string& heading, const std::string& detail);

// The calling thread's stack, innermost first, one described address per frame.
std::vector<std::string> captureStack();
// "module+0xOFFSET", followed by " (symbol+0xDISPLACEMENT)" when the symbol is known; the offset
// is relative to the module's load address, as `addr2line -f -C -e <module> <offset>` reads it.
std::string describeAddress(uintptr_t address);
// The readable (demangled) name of a type.
std::string typeName(const std::type_info& type);

// The description of a fatal signal in the words used for the system's exceptions, such as
// "access violation (0xC0000005), writing address 0x0 (a null pointer was used)".
struct FaultFacts {
    int signal = 0;
    int code = 0;               // si_code
    uintptr_t address = 0;      // si_addr
    bool write = false;         // from the fault's error bits
    bool execute = false;       // the fault address is the instruction's own
    bool nearStackPointer = false;
};
std::string describeFault(const FaultFacts& facts);

// The installed handlers; only the system calls them.
void onAbortSignal(int signal);
void onTerminate();

}  // namespace drovik::log
