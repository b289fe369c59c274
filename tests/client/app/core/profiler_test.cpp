#include "client/app/core/profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Spins without calling anything, so that nearly every sample of the spinning thread lands
// in this function.
extern "C" __attribute__((noinline)) uint64_t drovikProfilerSpin(uint64_t rounds) {
    volatile uint64_t value = 1;
    for (uint64_t i = 0; i < rounds; ++i) value = value * 6364136223846793005ull + 1442695040888963407ull;
    return value;
}

namespace {

std::string runCommand(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

// Runs one test of this program in a child process with the given environment additions.
int runChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env) {
    std::string command;
    for (const auto& [key, value] : env) command += key + "='" + value + "' ";
    command += "'" + selfPath().string() + "' --gtest_filter=" + filter + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool inChild() { return std::getenv("DROVIK_PROFILER_CHILD") != nullptr; }

double threadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::vector<pid_t> processTids() {
    std::vector<pid_t> tids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) tids.push_back(std::stoi(entry.path().filename()));
    return tids;
}

// The processor time a thread of this process has had so far (user and system, in seconds),
// read from the kernel's account of it; works for threads the caller has no handle of.
double taskCpuSeconds(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    double ticks = 0;
    // After the name: the state, then ten fields, then the user and system times in clock ticks.
    for (int i = 0; i < 13 && fields >> field; ++i)
        if (i >= 11) ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Spins until the calling thread has had `seconds` of processor time (so a busy machine only
// makes the run longer), or `stop` is set. The clock is read only every 10 ms or so: reading a
// thread's processor time enters the kernel, which on a crowded processor is where the thread is
// then switched out, so frequent reads would put most samples in the clock call.
void spinForCpuTime(double seconds, const std::atomic<bool>* stop = nullptr) {
    const double until = threadCpuSeconds() + seconds;
    const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (threadCpuSeconds() < until && std::chrono::steady_clock::now() < wallLimit &&
           !(stop && stop->load(std::memory_order_relaxed)))
        drovikProfilerSpin(8000000);
}

// Starts the profiler and returns its sampler's thread: the one the start added.
pid_t startAndFindSampler() {
    const std::vector<pid_t> before = processTids();
    drovik::profiler::start();
    pid_t samplerTid = 0;
    for (pid_t tid : processTids())
        if (std::find(before.begin(), before.end(), tid) == before.end()) samplerTid = tid;
    return samplerTid;
}

// The fewest samples a thread with `threadCpu` seconds of processor time must have had while the
// sampler had `samplerCpu` of `wall` seconds. A thread answers a request only while it runs, and
// its answer counts only while the sampler runs too: about 1000 samples a second of the time both
// had the processor. Of that time only what the two shares must overlap is sure, and a fifth of
// its samples is asked for (about 120 for 0.6 s on an idle machine): the scheduler can make two
// starved threads take turns rather than run at once (16 samples of a thread that had 0.6 s
// beside a sampler that had 0.6 s, in 1.8 s). So a thread the machine starved is asked for a
// few; one the profiler skips has none.
int lowestSampleCount(double threadCpu, double samplerCpu, double wall) {
    const double together = std::clamp(threadCpu + samplerCpu - wall, 0.0, std::min(threadCpu, samplerCpu));
    return std::max(3, int(200 * together));
}

}  // namespace

// ---- the child runs: only meaningful with DROVIK_SAMPLE set by the parent ----

TEST(ProfilerChild, SpinTwoThreads) {
    if (!inChild()) GTEST_SKIP() << "run by ProfilerRun";
    ASSERT_TRUE(drovik::profiler::enabled());
    drovik::profiler::registerThread("main");
    std::atomic<bool> stop{false};
    std::atomic<pid_t> spinnerTid{0};
    std::atomic<bool> started{false};
    std::atomic<bool> spinnerDone{false};
    std::thread spinner([&] {
        drovik::profiler::registerThread("spinner");
        spinnerTid = currentTid();
        while (!started.load()) std::this_thread::yield();
        spinForCpuTime(0.6);
        spinnerDone = true;
        spinForCpuTime(100, &stop);  // keeps spinning until the report is written
    });
    while (!spinnerTid) std::this_thread::yield();
    const pid_t mainTid = currentTid();
    const pid_t samplerTid = startAndFindSampler();
    drovik::profiler::start();  // a second start while sampling does nothing
    ASSERT_NE(samplerTid, 0);
    const pid_t tids[3] = {mainTid, spinnerTid, samplerTid};
    double cpuStart[3];
    for (int i = 0; i < 3; ++i) cpuStart[i] = taskCpuSeconds(tids[i]);
    const auto wallStart = std::chrono::steady_clock::now();
    started = true;
    spinForCpuTime(0.6);
    while (!spinnerDone) std::this_thread::yield();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu[3];
    for (int i = 0; i < 3; ++i) cpu[i] = taskCpuSeconds(tids[i]) - cpuStart[i];
    drovik::profiler::writeReport();
    // The wall time, then the processor time of the main thread, the spinner and the sampler.
    std::ofstream(std::string(std::getenv("DROVIK_SAMPLE")) + ".times")
        << wall << " " << cpu[0] << " " << cpu[1] << " " << cpu[2] << "\n";
    stop = true;
    spinner.join();
    // A second report without a new start writes nothing; the parent reads the first one.
    const std::string path = std::getenv("DROVIK_SAMPLE");
    fs::rename(path, path + ".first");
    drovik::profiler::writeReport();
    EXPECT_FALSE(fs::exists(std::getenv("DROVIK_SAMPLE")));
}

TEST(ProfilerChild, ReportWithoutStart) {
    if (!inChild()) GTEST_SKIP() << "run by ProfilerRun";
    drovik::profiler::registerThread("main");
    drovik::profiler::writeReport();
    EXPECT_FALSE(fs::exists(std::getenv("DROVIK_SAMPLE")));
}

TEST(ProfilerChild, ExitWhileSampling) {
    if (!inChild()) GTEST_SKIP() << "run by ProfilerRun";
    drovik::profiler::registerThread("main");
    drovik::profiler::start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // No report: the process must still end normally.
}

TEST(ProfilerChild, RegisterTwice) {
    if (!inChild()) GTEST_SKIP() << "run by ProfilerRun";
    drovik::profiler::registerThread("first");
    drovik::profiler::registerThread("second");
    const pid_t mainTid = currentTid(), samplerTid = startAndFindSampler();
    ASSERT_NE(samplerTid, 0);
    const double mainStart = taskCpuSeconds(mainTid), samplerStart = taskCpuSeconds(samplerTid);
    const auto wallStart = std::chrono::steady_clock::now();
    spinForCpuTime(0.4);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double mainCpu = taskCpuSeconds(mainTid) - mainStart, samplerCpu = taskCpuSeconds(samplerTid) - samplerStart;
    drovik::profiler::writeReport();
    // The wall time, then the processor time of the thread and of the sampler.
    std::ofstream(std::string(std::getenv("DROVIK_SAMPLE")) + ".times") << wall << " " << mainCpu << " " << samplerCpu
                                                                         << "\n";
}

// ---- the parent ----

TEST(ProfilerRun, SamplesEveryRegisteredThreadAndNamesTheSpinningFunction) {
    if (inChild()) GTEST_SKIP();
    const fs::path report = fs::temp_directory_path() / ("drovik-profile-" + std::to_string(::getpid()) + ".txt");
    fs::remove(report);
    ASSERT_EQ(runChild("ProfilerChild.SpinTwoThreads",
                       {{"DROVIK_PROFILER_CHILD", "1"}, {"DROVIK_SAMPLE", report.string()}}),
              0);
    EXPECT_FALSE(fs::exists(report)) << "a second report was written";
    const fs::path first = report.string() + ".first";
    std::ifstream in(first);
    ASSERT_TRUE(in) << "no report written";
    std::map<std::string, int> perThread;
    std::vector<std::string> spinnerOffsets;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string thread, kind, rest;
        fields >> thread >> kind;
        ASSERT_TRUE(kind == "exe" || kind == "dll" || kind == "?") << line;
        if (kind != "?") {
            fields >> rest;
            ASSERT_FALSE(rest.empty()) << line;
        }
        ++perThread[thread];
        if (thread == "spinner" && kind == "exe") spinnerOffsets.push_back(rest);
    }
    fs::remove(first);
    double wall = 0, mainCpu = 0, spinnerCpu = 0, samplerCpu = 0;
    std::ifstream(report.string() + ".times") >> wall >> mainCpu >> spinnerCpu >> samplerCpu;
    fs::remove(report.string() + ".times");
    ASSERT_EQ(perThread.size(), 2u);
    ASSERT_GT(wall, 0);
    const int lowestMain = lowestSampleCount(mainCpu, samplerCpu, wall),
              lowestSpinner = lowestSampleCount(spinnerCpu, samplerCpu, wall);
    std::ostringstream times;
    times << "wall " << wall << " s, processor: main " << mainCpu << " s, spinner " << spinnerCpu << " s, sampler "
          << samplerCpu << " s";
    EXPECT_GE(perThread["main"], lowestMain) << times.str();
    EXPECT_GE(perThread["spinner"], lowestSpinner) << times.str();

    // addr2line resolves the offsets of the program to the spinning function.
    ASSERT_GE(spinnerOffsets.size(), size_t(std::max(1, lowestSpinner / 2))) << times.str();
    std::string command = "addr2line -f -e '" + selfPath().string() + "'";
    for (size_t i = 0; i < spinnerOffsets.size() && i < 400; ++i) command += " 0x" + spinnerOffsets[i];
    std::istringstream names(runCommand(command));
    int total = 0, spin = 0;
    std::string function, place;
    while (std::getline(names, function) && std::getline(names, place)) {
        ++total;
        if (function == "drovikProfilerSpin") ++spin;
    }
    ASSERT_GT(total, 0);
    EXPECT_GT(spin * 2, total) << spin << " of " << total << " samples in the spinning function";
}

TEST(ProfilerRun, NoReportWithoutStartAndCleanExitWhileSampling) {
    if (inChild()) GTEST_SKIP();
    const fs::path report = fs::temp_directory_path() / ("drovik-profile-" + std::to_string(::getpid()) + "-b.txt");
    fs::remove(report);
    std::vector<std::pair<std::string, std::string>> env{{"DROVIK_PROFILER_CHILD", "1"},
                                                         {"DROVIK_SAMPLE", report.string()}};
    EXPECT_EQ(runChild("ProfilerChild.ReportWithoutStart", env), 0);
    EXPECT_EQ(runChild("ProfilerChild.ExitWhileSampling", env), 0);
    EXPECT_FALSE(fs::exists(report));
}

TEST(Profiler, OffWithoutTheVariable) {
    if (inChild() || std::getenv("DROVIK_SAMPLE")) GTEST_SKIP();
    EXPECT_FALSE(drovik::profiler::enabled());
    drovik::profiler::registerThread("main");
    drovik::profiler::start();
    drovik::profiler::writeReport();
}

TEST(Profiler, DescribesProgramLibraryAndUnknownAddresses) {
    const auto inProgram = reinterpret_cast<uint64_t>(&drovikProfilerSpin);
    std::string text = drovik::profiler::describeAddress(inProgram);
    ASSERT_EQ(text.rfind("exe ", 0), 0u) << text;
    std::string lookup = runCommand("addr2line -f -e '" + selfPath().string() + "' 0x" + text.substr(4));
    EXPECT_EQ(lookup.substr(0, lookup.find('\n')), "drovikProfilerSpin");

    std::string library = drovik::profiler::describeAddress(reinterpret_cast<uint64_t>(&::pthread_self));
    EXPECT_EQ(library.rfind("dll lib", 0), 0u) << library;
    EXPECT_EQ(library.find('/'), std::string::npos) << library;

    EXPECT_EQ(drovik::profiler::describeAddress(16), "?");
}

TEST(ProfilerRun, AThreadRegisteredTwiceIsSampledUnderBothEntries) {
    if (inChild()) GTEST_SKIP();
    const fs::path report = fs::temp_directory_path() / ("drovik-profile-" + std::to_string(::getpid()) + "-c.txt");
    fs::remove(report);
    ASSERT_EQ(runChild("ProfilerChild.RegisterTwice", {{"DROVIK_PROFILER_CHILD", "1"}, {"DROVIK_SAMPLE", report.string()}}),
              0);
    std::ifstream in(report);
    ASSERT_TRUE(in) << "no report written";
    std::map<std::string, int> perEntry;
    std::string line;
    while (std::getline(in, line)) ++perEntry[line.substr(0, line.find(' '))];
    fs::remove(report);
    double wall = 0, cpu = 0, samplerCpu = 0;
    std::ifstream(report.string() + ".times") >> wall >> cpu >> samplerCpu;
    fs::remove(report.string() + ".times");
    EXPECT_EQ(perEntry.size(), 2u);
    ASSERT_GT(wall, 0);
    // Both requests of a round reach the thread, so each entry is sampled as often as a thread
    // registered once would be, by the same bound. The counts are compared with each other only
    // while the machine gave both the thread and the sampler the processor: on a busy one, one of
    // a round's two answers can come after the sampler has given up on it.
    std::ostringstream times;
    times << "wall " << wall << " s, processor: thread " << cpu << " s, sampler " << samplerCpu << " s";
    const int lowest = lowestSampleCount(cpu, samplerCpu, wall);
    EXPECT_GE(perEntry["first"], lowest) << times.str();
    EXPECT_GE(perEntry["second"], lowest) << times.str();
    if (wall > 1.5 * std::min(cpu, samplerCpu)) return;  // (else the bound above is 40 or more)
    EXPECT_GE(perEntry["first"] * 2, perEntry["second"]) << times.str();
    EXPECT_GE(perEntry["second"] * 2, perEntry["first"]) << times.str();
}
