/*
 * Checks what a dying process leaves behind: a child program is started in a chosen mode, and its
 * exit status, its standard output and the files in its log folder are compared with what the
 * crash handling must produce. Faults end the process they happen in, so they are provoked in the
 * child and not in the test runner. Most checks share one path: a fresh scratch folder is handed
 * over through the environment, the child runs to its end, and the folder is searched by file name
 * pattern. Offsets found in a report are turned back into function names with addr2line, which
 * ties the text to the code that failed. The last four tests need no dying process and call the
 * log functions directly in this one.
 */
#include "client/app/core/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <stdexcept>
#include <thread>

#include "client/app/core/log.h"
#include "tests/client/app/core/service_test_support.h"

namespace drovik {
namespace {
namespace fs = std::filesystem;
using testing::EnvVar;
using testing::ScratchFolder;

// Lives in the unnamed namespace on purpose: the type name test at the end expects that namespace
// to show in the readable name.
struct LocalType {};

// The environment variable wins over the path built in at compile time. The fallback joins two
// string literals, so the macro must expand to a literal, not to a variable.
fs::path childProgram() {
    const char* bin = std::getenv("DROVIK_BIN_DIR");
    return fs::path(bin ? bin : DROVIK_BINARY_DIR "/bin") / "drovik_crash_child";
}

// Holds the raw waitpid status, which has to be decoded before use. A child killed by a signal has
// no exit code, so exitCode() gives -1 then and cannot be mistaken for a normal end; signalled()
// is false for a normal exit in the same way.
struct ChildResult {
    int status = 0;
    std::string out;
    bool signalled(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Forks, redirects the child's standard output into a pipe and runs the crash program in its
// place. The environment changes are made after the fork, so they touch only the child and the
// tests cannot disturb each other. Standard error is not captured: text the tests look for in
// `out` has to arrive on standard output.
ChildResult runChild(const std::string& mode, const EnvChanges& env) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    std::string program = childProgram().string();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // No value means the variable is removed. Leaving it out of the list would instead let the
        // child inherit whatever the test runner was started with.
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // execv returns only when it fails; the child then leaves with 127 through _exit, so that
        // it never runs on into the test code or the runner's exit handlers. A missing program
        // thus shows up as exit code 127.
        const char* argv[] = {program.c_str(), mode.c_str(), nullptr};
        ::execv(program.c_str(), const_cast<char**>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    // Reads until the pipe reports its end, which needs the parent's own write end closed first,
    // or the loop would wait forever. Draining comes before waitpid because a child that fills the
    // pipe blocks in its write and would never exit.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

// The pattern must match the whole file name, not a part of it. A folder that does not exist gives
// an empty list, since the error code overload does not throw, so "no reports" and "no folder"
// look alike to the caller. Sorting makes front() and back() the oldest and newest for names that
// differ only in their time stamp.
std::vector<fs::path> filesMatching(const fs::path& folder, const std::regex& name) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (std::regex_match(entry.path().filename().string(), name)) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The optional number at the end is for a second report within the same second, such as a name
// ending in "-2.log".
const std::regex reportName(R"(crash-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.log)");
// The log of a crashed run carries the word at the end and a report carries it at the start, so
// neither pattern matches the other's files.
const std::regex crashLogName(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-crash\.log)");

// The function that `addr2line -f -C` names for an offset of the child program.
std::string functionAt(const std::string& offset) {
    // The quotes keep a path with spaces in one piece for the shell. With -f the tool prints the
    // function on the first line and the source position on the next, so one fgets is enough.
    std::string command = "addr2line -f -C -e '" + childProgram().string() + "' " + offset;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // If the tool cannot be run or prints nothing, the result stays empty and the name
        // comparison in the test fails.
        char line[4096];
        if (std::fgets(line, sizeof line, pipe)) out = line;
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The offsets of the child program's frames in a report's text, in order.
std::vector<std::string> childOffsets(const std::string& text) {
    std::vector<std::string> out;
    // Only frames of the child program match; frames in system libraries are passed over. The
    // pattern takes upper case hex digits, as the report writes them, and the captured group keeps
    // the "0x" that addr2line is given.
    static const std::regex frame(R"(drovik_crash_child\+(0x[0-9A-F]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), frame); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Cuts out the part between the two headings, so that the offset in the "Where" line above is not
// taken for a stack frame. If either heading is missing the result is empty, and stackReaches()
// then answers false.
std::string stackSection(const std::string& report) {
    size_t from = report.find("\nStack (the call that failed first).");
    size_t to = report.find("\nWhat the game was doing:");
    return from == std::string::npos || to == std::string::npos ? "" : report.substr(from, to - from);
}

// Looks for the function at any depth, starting one addr2line process per frame until the first
// hit. Comparing only the beginning lets a caller leave out the parameter list.
bool stackReaches(const std::string& report, const std::string& function) {
    for (const std::string& offset : childOffsets(stackSection(report)))
        if (functionAt(offset).starts_with(function)) return true;
    return false;
}

// Pins the layout of the whole report line by line, so a change to its header means changing the
// indexes here too. The child must die from the signal itself: the handler writes the report and
// the process still ends with SIGSEGV, as the shell or a parent process would expect.
TEST(CrashReport, NullWriteOnTheMainThread) {
    ScratchFolder folder;
    ChildResult child = runChild("null", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;

    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    auto logs = filesMatching(folder.path(), crashLogName);
    ASSERT_EQ(logs.size(), 1u);
    // The crash handler closes the log under its crash name, so the running log's name must be
    // gone.
    EXPECT_FALSE(fs::exists(folder / "latest.log"));
    EXPECT_NE(child.out.find("notice: " + reports[0].string() + "\n"), std::string::npos) << child.out;

    // The same sentence has to appear in three places: the report, the last error line of the log
    // and the console output.
    const std::string what = "access violation (0xC0000005), writing address 0x0 (a null pointer was used)";
    std::string report = testing::readFile(reports[0]);
    auto lines = testing::lines(report);
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "Drovik crash report");
    // The underline is as long as the title: "Drovik crash report" has 19 characters.
    EXPECT_EQ(lines[1], std::string(19, '='));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(When:     \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(lines[3].starts_with("Program:  Drovik 1.4.0 (Zuriredev Java 26.3) (built ")) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(System:   .+\(kernel .+\); .* \(\d+ threads\); .+ of memory)")))
        << lines[4];
    EXPECT_EQ(lines[5], "What:     " + what);
    std::smatch where;
    ASSERT_TRUE(std::regex_match(lines[6], where, std::regex(R"(Where:    drovik_crash_child\+(0x[0-9A-F]+) \(.*\))")))
        << lines[6];
    EXPECT_EQ(functionAt(where[1]), "crashByNullWrite(int volatile*)");
    EXPECT_TRUE(std::regex_match(lines[7], std::regex(R"(Running:  [0-9.e+-]+ s since the program started)")));
    EXPECT_TRUE(std::regex_match(lines[8], std::regex(R"(Memory:   .+ held by Drovik; .+ of .+ free on the PC)")));
    EXPECT_EQ(lines[9], "Started:  null");
    EXPECT_EQ(lines[10], "");
    EXPECT_TRUE(std::regex_match(lines[11], std::regex(R"(Thread:   id \d+)")));
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13],
              "Stack (the call that failed first). To read an address: addr2line -f -C -e Drovik <offset> on the "
              "build it came from.");
    // "Where:" and its four spaces are 10 characters, so substr(10) leaves the bare location,
    // which must equal frame 0 to the letter.
    EXPECT_EQ(lines[14], "  #0 " + lines[6].substr(10));  // frame 0 is the failing instruction
    EXPECT_TRUE(stackReaches(report, "main"));
    // The sections come in name order, not in the order of registration: the child registers
    // "screen" before "broken". The provider that throws costs only its own line, and the one
    // after it is still asked.
    EXPECT_NE(report.find("\n\nWhat the game was doing:\n  broken: (could not be read)\n  screen: drovik::TitleScreen\n\n"
                          "The last lines of the log:\n  "),
              std::string::npos);
    EXPECT_NE(report.find("INFO  [client] child running in mode null\n"), std::string::npos);

    std::string log = testing::readFile(logs[0]);
    EXPECT_NE(log.find("ERROR [crash] CRASH: " + what + " at " + lines[6].substr(10) + "; report: " +
                       reports[0].string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(child.out.find("[drovik] crash: " + what + " at "), std::string::npos);
}

// These ends are not hardware faults: the process exits with code 3 instead of dying from a
// signal. No instruction failed, so the report has neither a "Where" nor a "Thread" line, and the
// stack alone must lead to the function that threw or aborted.
TEST(CrashReport, TerminateAndAbortEndWithCodeThree) {
    struct Case {
        const char* mode;
        const char* what;
        const char* function;
    };
    const Case cases[] = {
        {"worker-throw", "uncaught C++ exception std::runtime_error: the worker gave up", "throwOnWorker()"},
        {"unknown-type", "uncaught C++ exception of a type that is not std::exception", "throwUnknownType()"},
        {"abort", "abort() was called (a failed check, or the runtime gave up)", "callAbort()"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        ChildResult child = runChild(c.mode, {{"DROVIK_LOG_DIR", folder.path().string()}});
        EXPECT_EQ(child.exitCode(), 3) << c.mode;
        auto reports = filesMatching(folder.path(), reportName);
        ASSERT_EQ(reports.size(), 1u) << c.mode;
        EXPECT_EQ(filesMatching(folder.path(), crashLogName).size(), 1u);
        std::string report = testing::readFile(reports[0]);
        EXPECT_NE(report.find("\nWhat:     " + std::string(c.what) + "\nRunning:  "), std::string::npos)
            << c.mode << "\n"
            << report;  // no Where line
        EXPECT_EQ(report.find("\nThread:   "), std::string::npos);
        EXPECT_TRUE(stackReaches(report, c.function)) << c.mode << "\n" << stackSection(report);
        EXPECT_NE(child.out.find("notice: " + reports[0].string()), std::string::npos);
    }
}

// After a stack overflow the handler has no room left on the thread's own stack, so it can only
// report from an alternate one. The cases cover the main thread, a plain thread that installs its
// stack itself, and the two pools. A thread without such a stack would die with no report, and the
// count below would be 0.
TEST(CrashReport, StackOverflowAndDivisionAreReported) {
    struct Case {
        const char* mode;
        int signal;
        const char* what;
        const char* function;
    };
    const Case cases[] = {
        {"overflow", SIGSEGV, "stack overflow (a call chain that never ends) (0xC00000FD)", "recurseForever(int)"},
        {"worker-overflow", SIGSEGV, "stack overflow (a call chain that never ends) (0xC00000FD)", "recurseForever(int)"},
        // The workers of both pools have their own alternate stack.
        {"pool-overflow", SIGSEGV, "stack overflow (a call chain that never ends) (0xC00000FD)", "recurseForever(int)"},
        {"priority-overflow", SIGSEGV, "stack overflow (a call chain that never ends) (0xC00000FD)", "recurseForever(int)"},
        {"divide", SIGFPE, "integer divide by zero (0xC0000094)", "divideByZero(int)"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        ChildResult child = runChild(c.mode, {{"DROVIK_LOG_DIR", folder.path().string()}});
        EXPECT_TRUE(child.signalled(c.signal)) << c.mode << " " << child.status;
        auto reports = filesMatching(folder.path(), reportName);
        ASSERT_EQ(reports.size(), 1u) << c.mode;
        std::string report = testing::readFile(reports[0]);
        EXPECT_NE(report.find("\nWhat:     " + std::string(c.what) + "\n"), std::string::npos) << report;
        std::smatch where;
        // Only the offset is captured, because the rest of the line depends on the build. For an
        // overflow it must lie in the recursing function, not in the handler.
        ASSERT_TRUE(std::regex_search(report, where, std::regex(R"(\nWhere:    drovik_crash_child\+(0x[0-9A-F]+))")));
        EXPECT_EQ(functionAt(where[1]), c.function);
    }
}

TEST(CrashReport, ACallThroughANullPointerIsAnExecutingAccess) {
    ScratchFolder folder;
    ChildResult child = runChild("null-call", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = testing::readFile(reports[0]);
    EXPECT_NE(report.find("\nWhat:     access violation (0xC0000005), executing address 0x0 (a null pointer was used)\n"
                          "Where:    0x0\n"),
              std::string::npos)
        << report;
    // Frame 0 is the address jumped to; frame 1 the function that made the call.
    std::smatch caller;
    // Address 0 belongs to no module, so frame 0 has no offset to look up and the caller in frame
    // 1 is the useful one. Its name comes from the return address, which is why the child has
    // another statement after the call.
    ASSERT_TRUE(std::regex_search(report, caller, std::regex(R"(\n  #0 0x0\n  #1 drovik_crash_child\+(0x[0-9A-F]+))")))
        << stackSection(report);
    EXPECT_EQ(functionAt(caller[1]), "callThroughNull(void (* volatile*)())");
}

TEST(CrashReport, NothingAllocatesAfterTheReport) {
    // The failed code may hold the heap's lock (the allocator itself may have found the heap
    // corrupt): once the report is written, the line, the close and the notice allocate nothing.
    ScratchFolder folder;
    ChildResult child = runChild("alloc-after-report", {{"DROVIK_LOG_DIR", folder.path().string()}});
    // The child prints this line only when it could install the allocation hooks. Without them the
    // missing announcement further down would prove nothing.
    if (child.out.find("watching allocations") == std::string::npos) GTEST_SKIP() << "needs a sanitizer build";
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    // Shows that the last provider did run and switched the watch on; only then does the silence
    // checked below mean that nothing was allocated.
    EXPECT_NE(testing::readFile(reports[0]).find("  zz-last: armed\n"), std::string::npos);
    EXPECT_NE(child.out.find("notice: " + reports[0].string() + "\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("allocated after the report"), std::string::npos) << child.out;
}

// Both runs use one folder, so the first must leave no report or the count after the second would
// be wrong. The child cuts the mapped archive to 4096 bytes: reads of the large entry then touch
// pages behind the file's end. Inside the archive reader that becomes an empty read and the run
// ends with 0; the direct read at offset 100000 is a real SIGBUS.
TEST(CrashReport, AShortenedArchiveIsNoCrashButAStrayBusErrorIs) {
    ScratchFolder folder;
    ChildResult kept = runChild("shortened-archive", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_EQ(kept.exitCode(), 0) << kept.out;
    EXPECT_NE(kept.out.find("shortened archive: empty read\n"), std::string::npos) << kept.out;
    EXPECT_TRUE(filesMatching(folder.path(), reportName).empty());

    ChildResult stray = runChild("bus-error", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_TRUE(stray.signalled(SIGBUS)) << stray.status;
    EXPECT_NE(stray.out.find("shortened archive: empty read\n"), std::string::npos) << stray.out;
    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(testing::readFile(reports[0]).find("\nWhat:     page could not be read in (a file or a drive gone?) "
                                                 "(0xC0000006)\n"),
              std::string::npos);
}

// The child's threads wait for each other before they crash, so the faults come nearly together.
// One report and one closed log show that the second thread neither writes its own nor cuts the
// first one's work short.
TEST(CrashReport, TwoCrashingThreadsGiveOneReport) {
    ScratchFolder folder;
    ChildResult child = runChild("two-threads", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_TRUE(child.signalled(SIGSEGV));
    EXPECT_EQ(filesMatching(folder.path(), reportName).size(), 1u);
    EXPECT_EQ(filesMatching(folder.path(), crashLogName).size(), 1u);
}

// The lock is never released, so a handler that waited for it would hang and this test with it.
// The report is written all the same, with a placeholder in the two sections that need the log's
// data.
TEST(CrashReport, ALogHeldElsewhereIsNotWaitedForAndTheNextStartFindsTheReport) {
    ScratchFolder folder;
    ChildResult child = runChild("log-held", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_TRUE(child.signalled(SIGSEGV));
    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    std::string report = testing::readFile(reports[0]);
    EXPECT_NE(report.find("\nWhat the game was doing:\n  (not available: the log was busy)\n\nThe last lines of the "
                          "log:\n  (not available: the log was busy)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(child.out.find("[drovik] crash: access violation"), std::string::npos);
    EXPECT_NE(child.out.find("notice: " + reports[0].string()), std::string::npos);
    // The log could not be closed: it stays, and the next run names it unclean and pairs it.
    ASSERT_TRUE(fs::exists(folder / "latest.log"));
    EXPECT_TRUE(filesMatching(folder.path(), crashLogName).empty());
    // "clean" is none of the child's modes, so this run only starts and finishes the log. Its
    // start is what finds the leftover log, renames it and names the report that belongs to it.
    ChildResult next = runChild("clean", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_NE(next.out.find("[drovik] log: the run before this one did not end cleanly (it crashed, or was closed from "
                            "outside): its log is "),
              std::string::npos);
    EXPECT_NE(next.out.find("-unclean.log\n[drovik] log: a crash report from then: " + reports[0].string() + "\n"),
              std::string::npos)
        << next.out;
}

// Here the program catches the error itself: the report is written, but the process goes on,
// closes its log and returns 1. The log therefore ends under its ordinary name and not as a crash
// log.
TEST(CrashReport, FatalErrorLeavesTheLogToMain) {
    ScratchFolder folder;
    ChildResult child = runChild("fatal", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_EQ(child.exitCode(), 1);
    auto reports = filesMatching(folder.path(), reportName);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(child.out.find("fatal report: " + reports[0].string()), std::string::npos);
    EXPECT_EQ(child.out.find("notice: "), std::string::npos);  // main tells the user itself
    EXPECT_NE(child.out.find("[drovik] fatal: fatal error: std::runtime_error: the run failed\n"), std::string::npos);
    std::string report = testing::readFile(reports[0]);
    EXPECT_NE(report.find("\nWhat:     fatal error: std::runtime_error: the run failed\n"), std::string::npos);
    EXPECT_TRUE(filesMatching(folder.path(), crashLogName).empty());
    // The whole name must match, so a log ending in "-crash.log" or "-unclean.log" would not be
    // counted.
    auto logs = filesMatching(folder.path(), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log)"));
    ASSERT_EQ(logs.size(), 1u);
    std::string log = testing::readFile(logs[0]);
    EXPECT_NE(log.find("ERROR [crash] FATAL: fatal error: std::runtime_error: the run failed; report: " +
                       reports[0].string() + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("end of log (exit code 1, ran "), std::string::npos);
}

// With no log folder set, the report goes to "drovik-logs" in the runtime folder, and failing that
// to a folder in the temporary one whose name holds the user's id. The blocks try these in turn
// and then the cases where even the last must be refused.
TEST(CrashReport, WithoutALogFolderTheReportGoesToAPrivateFolder) {
    ScratchFolder folder;
    fs::path runtime = folder / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    {
        ChildResult child = runChild("abort", {{"DROVIK_LOG_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", runtime.string()}});
        EXPECT_EQ(child.exitCode(), 3);
        auto reports = filesMatching(runtime / "drovik-logs", reportName);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(child.out.find("notice: " + reports[0].string()), std::string::npos);
    }
    fs::path tmp = folder / "tmp";
    fs::create_directory(tmp);
    fs::path own = tmp / ("drovik-logs-" + std::to_string(::geteuid()));
    {
        // A runtime folder that cannot be used gives way to the temporary one.
        ChildResult child = runChild("abort", {{"DROVIK_LOG_DIR", std::nullopt},
                                               {"XDG_RUNTIME_DIR", (folder / "no" / "such" / "folder").string()},
                                               {"TMPDIR", tmp.string()}});
        EXPECT_EQ(child.exitCode(), 3);
        auto reports = filesMatching(own, reportName);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(child.out.find("notice: " + reports[0].string()), std::string::npos);
        // Removed so that the next block sees a folder the child has just made, which its check of
        // the permissions depends on.
        fs::remove_all(own);
    }
    {
        ChildResult child = runChild("abort", {{"DROVIK_LOG_DIR", std::nullopt},
                                               {"XDG_RUNTIME_DIR", std::nullopt},
                                               {"TMPDIR", tmp.string()}});
        EXPECT_EQ(child.exitCode(), 3);
        ASSERT_EQ(filesMatching(own, reportName).size(), 1u);
        struct stat st {};
        // lstat looks at the entry itself; stat would follow a link and describe its target. The
        // mask drops the file type bits, leaving the permissions: access for the owner alone.
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    // A folder of that name prepared by someone else (a link, or open to others) is not used.
    for (bool asLink : {true, false}) {
        // remove_all deletes a link without following it, and also a link whose target is already
        // gone, which is how the first round leaves it.
        fs::remove_all(own);
        fs::path elsewhere = folder / "elsewhere";
        fs::create_directories(elsewhere);
        if (asLink) {
            fs::create_directory_symlink(elsewhere, own);
        } else {
            fs::create_directory(own);
            fs::permissions(own, fs::perms::all);
        }
        ChildResult child = runChild("abort", {{"DROVIK_LOG_DIR", std::nullopt},
                                               {"XDG_RUNTIME_DIR", std::nullopt},
                                               {"TMPDIR", tmp.string()}});
        EXPECT_EQ(child.exitCode(), 3);
        EXPECT_TRUE(filesMatching(elsewhere, reportName).empty());
        EXPECT_TRUE(filesMatching(own, reportName).empty());
        // With no place to write there is no path to announce, but the crash is still named on the
        // console and the exit code stays 3.
        EXPECT_EQ(child.out.find("notice: "), std::string::npos);
        EXPECT_NE(child.out.find("[drovik] crash: abort() was called (a failed check, or the runtime gave up)\n"),
                  std::string::npos)
            << child.out;
        fs::remove_all(elsewhere);
    }
}

TEST(CrashReport, ReportsInThePrivateFolderArePrunedLikeTheLogFolders) {
    // Twenty old reports in the private folder: a start keeps the newest 15, as in a log folder.
    ScratchFolder folder;
    fs::path runtime = folder / "runtime";
    fs::create_directories(runtime / "drovik-logs");
    fs::permissions(runtime, fs::perms::owner_all);
    // Both folders are set to owner access only, since a private folder open to others may be
    // refused, as the test before shows.
    fs::permissions(runtime / "drovik-logs", fs::perms::owner_all);
    // The names have fixed width and are written oldest first, so order by name and order by age
    // agree.
    for (int day = 1; day <= 20; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "crash-2024-01-%02d_10-00-00.log", day);
        std::ofstream(runtime / "drovik-logs" / name) << "old report\n";
    }
    std::ofstream(runtime / "drovik-logs" / "notes.txt") << "not a report\n";
    ChildResult child = runChild("clean", {{"DROVIK_LOG_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", runtime.string()}});
    EXPECT_EQ(child.exitCode(), 0);
    auto reports = filesMatching(runtime / "drovik-logs", reportName);
    ASSERT_EQ(reports.size(), 15u);
    // 20 reports less the 15 kept means that days 01 to 05 are gone and day 06 is the oldest left.
    // The child does not crash, so no new report shifts the count; the text file stays because it
    // is not named like a report.
    EXPECT_EQ(reports.front().filename(), "crash-2024-01-06_10-00-00.log");
    EXPECT_EQ(reports.back().filename(), "crash-2024-01-20_10-00-00.log");
    EXPECT_TRUE(fs::exists(runtime / "drovik-logs" / "notes.txt"));
}

TEST(CrashReport, ReportsOfTheSameSecondDoNotOverwriteEachOther) {
    ScratchFolder folder;
    // Reports already named for this second and the next few, as an earlier crash would leave them.
    std::vector<fs::path> earlier;
    std::time_t now = std::time(nullptr);
    // Enough seconds for a slow start of the child, fewer than the 15 reports the start keeps.
    for (int i = 0; i < 12; ++i) {
        std::time_t t = now + i;
        std::tm tm{};
        // Report names use local time, so the prepared names must as well, or they would not
        // collide with the child's.
        localtime_r(&t, &tm);
        char name[64];
        std::strftime(name, sizeof name, "crash-%Y-%m-%d_%H-%M-%S.log", &tm);
        earlier.push_back(folder / name);
        testing::writeFile(earlier.back(), "an earlier report\n");
    }
    ChildResult child = runChild("abort", {{"DROVIK_LOG_DIR", folder.path().string()}});
    EXPECT_EQ(child.exitCode(), 3);
    for (const fs::path& path : earlier) EXPECT_EQ(testing::readFile(path), "an earlier report\n");
    // If the child crashes three seconds after `now`, the name for that second is taken and it
    // must add "-2". Plain names cannot match this pattern: their seconds have two digits, so a
    // name ending in "-02.log" has a zero after the last dash.
    auto numbered = filesMatching(folder.path(), std::regex(R"(crash-.*-2\.log)"));
    ASSERT_EQ(numbered.size(), 1u);
    EXPECT_TRUE(testing::readFile(numbered[0]).starts_with("Drovik crash report\n"));
}

TEST(CrashReport, InProcessSectionsRingAndProviders) {
    ScratchFolder folder;
    // Has to be set before the log starts, since the reports are expected in this folder.
    EnvVar dir("DROVIK_LOG_DIR", folder.path().string());
    log::StartOptions options;
    options.echoToConsole = false;
    ASSERT_TRUE(log::start(options));
    for (int i = 1; i <= 400; ++i) log::logTagged(log::Debug, "ring", "numbered line %d", i);

    // Each empty argument has its own effect: no location leaves out the "Where" line, and no
    // frames give "(not available)". The extra text has no line end, yet a blank line must still
    // separate it from the stack.
    fs::path first = log::writeCrashReport("something broke", "", {}, "extra without an end");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.parent_path(), folder.path());
    std::string report = testing::readFile(first);
    EXPECT_NE(report.find("\nWhat:     something broke\nRunning:  "), std::string::npos);
    EXPECT_NE(report.find("\n\nextra without an end\n\nStack (the call that failed first)."), std::string::npos);
    EXPECT_NE(report.find("build it came from.\n  (not available)\n\nWhat the game was doing:\n  (nothing was "
                          "registered)\n\nThe last lines of the log:\n"),
              std::string::npos);
    auto lines = testing::lines(report.substr(report.find("The last lines of the log:\n")));
    // The heading plus the last 80 log lines make 81. Of 400 numbered lines the first one shown is
    // 400 - 80 + 1 = 321.
    ASSERT_EQ(lines.size(), 81u);
    EXPECT_TRUE(lines[1].starts_with("  ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("[ring] numbered line 321")) << lines[1];
    EXPECT_TRUE(lines[80].ends_with("[ring] numbered line 400"));

    log::setCrashContext("world", [] { return std::string("no world is open"); });
    log::setCrashContext("options", [] { return std::string("render distance 12"); });
    log::setCrashContext("window", []() -> std::string { throw std::runtime_error("gone"); });
    log::setCrashContext("screen", [] {
        log::logMessage("a provider may log");  // called outside the log's lock
        return std::string("(none)");
    });
    // Clearing a name that was never registered must change nothing: the four providers still
    // appear below.
    log::clearCrashContext("nothing of that name");
    std::vector<std::string> stack = log::captureStack();
    fs::path second = log::writeCrashReport("again", "somewhere", stack, "");
    ASSERT_FALSE(second.empty());
    // Both reports are usually written within one second, so the second needs a name of its own.
    EXPECT_NE(second, first);
    report = testing::readFile(second);
    EXPECT_NE(report.find("\nWhere:    somewhere\n"), std::string::npos);
    EXPECT_NE(report.find("\n  #0 " + stack.at(0) + "\n"), std::string::npos);
    EXPECT_NE(report.find("\nWhat the game was doing:\n  options: render distance 12\n  screen: (none)\n  window: (could "
                          "not be read)\n  world: no world is open\n\n"),
              std::string::npos);
    // The providers belong to the process, not to this test; left in place they would show up in
    // reports of later tests in the same run.
    for (const char* name : {"world", "options", "window", "screen"}) log::clearCrashContext(name);
    log::finish(0);
}

TEST(CrashReport, FaultDescriptions) {
    using log::FaultFacts;
    // The values go by position: signal, code, address, then flags that the expected texts show to
    // mean writing, executing and stack overflow. Executing wins over writing when both are set,
    // and the overflow flag replaces the access text altogether. Addresses up to 0xFFFF count as
    // use of a null pointer, for example a field at offset 0x10 of a null object; 0x10000 is the
    // first that does not. A code the table does not know falls back to the raw numbers.
    const std::pair<FaultFacts, const char*> cases[] = {
        {{SIGSEGV, SEGV_MAPERR, 0, true, false, false}, "access violation (0xC0000005), writing address 0x0 (a null pointer was used)"},
        {{SIGSEGV, SEGV_MAPERR, 0x10, false, false, false}, "access violation (0xC0000005), reading address 0x10 (a null pointer was used)"},
        {{SIGSEGV, SEGV_MAPERR, 0xFFFF, false, false, false}, "access violation (0xC0000005), reading address 0xFFFF (a null pointer was used)"},
        {{SIGSEGV, SEGV_MAPERR, 0x10000, false, false, false}, "access violation (0xC0000005), reading address 0x10000"},
        {{SIGSEGV, SEGV_ACCERR, 0x7F00DEADBEEF, true, true, false}, "access violation (0xC0000005), executing address 0x7F00DEADBEEF"},
        {{SIGSEGV, SEGV_MAPERR, 0x7FFC0000, true, false, true}, "stack overflow (a call chain that never ends) (0xC00000FD)"},
        {{SIGBUS, BUS_ADRERR, 0x1000, false, false, false}, "page could not be read in (a file or a drive gone?) (0xC0000006)"},
        {{SIGBUS, BUS_ADRALN, 0x1001, false, false, false}, "misaligned data (0x80000002)"},
        {{SIGFPE, FPE_INTDIV, 0, false, false, false}, "integer divide by zero (0xC0000094)"},
        {{SIGFPE, FPE_FLTINV, 0, false, false, false}, "floating point: invalid operation (0xC0000090)"},
        {{SIGILL, ILL_ILLOPN, 0, false, false, false}, "illegal instruction (0xC000001D)"},
        {{SIGILL, ILL_PRVOPC, 0, false, false, false}, "privileged instruction (0xC0000096)"},
        {{SIGBUS, 99, 0, false, false, false}, "unknown exception (signal 7, code 99)"},
    };
    for (const auto& [facts, text] : cases) EXPECT_EQ(log::describeFault(facts), text);
}

TEST(CrashReport, AThreadsAlternateStackIsReleasedWhenTheThreadEnds) {
    // Worker threads may come and go by the hundred: each one's stack must go with it.
    for (int round = 0; round < 3; ++round) {
        stack_t before{}, first{}, second{};
        // The starting values are the opposite of what is expected, so a worker that never set
        // them would fail the test. They are read only after join(), which makes the thread's
        // writes visible here.
        bool hadBefore = true, hadAfter = false;
        std::thread worker([&] {
            ::sigaltstack(nullptr, &before);
            hadBefore = log::hasCrashStackOnThisThread();
            log::installCrashStackForThread();
            ::sigaltstack(nullptr, &first);
            log::installCrashStackForThread();  // a second call keeps the first stack
            ::sigaltstack(nullptr, &second);
            hadAfter = log::hasCrashStackOnThisThread();
        });
        worker.join();
        EXPECT_FALSE(hadBefore);
        EXPECT_TRUE(hadAfter);
        // Without this check a disabled alternate stack could pass for an installed one.
        ASSERT_EQ(first.ss_flags & SS_DISABLE, 0);
        EXPECT_EQ(first.ss_size, 256u * 1024u);
        EXPECT_NE(first.ss_sp, before.ss_sp);
        EXPECT_EQ(second.ss_sp, first.ss_sp);
        // The thread has ended: its stack is no longer mapped.
        std::vector<unsigned char> pages(first.ss_size / static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + 1);
        // mincore fills one byte per page, 64 for 256 KiB with pages of 4096 bytes, and fails with
        // ENOMEM when the range is not mapped. errno is cleared first so that an older error
        // cannot pass for this one. No other thread should be started between join() and this
        // call, as its memory could land at the same address.
        errno = 0;
        EXPECT_EQ(::mincore(first.ss_sp, first.ss_size, pages.data()), -1);
        EXPECT_EQ(errno, ENOMEM);
    }
}

TEST(CrashReport, TypeNamesAreReadable) {
    EXPECT_EQ(log::typeName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(log::typeName(typeid(std::invalid_argument)), "std::invalid_argument");
    // The full path is kept, with the unnamed namespace spelled out, so a report can tell apart
    // types of the same short name.
    EXPECT_EQ(log::typeName(typeid(LocalType)), "drovik::(anonymous namespace)::LocalType");
    EXPECT_EQ(log::typeName(typeid(int)), "int");
}

}  // namespace
}  // namespace drovik
