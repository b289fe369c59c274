// The mods' patterns and files: Regex.find's engine in MB/s over 1 KB, 100 KB and 1 MB texts for a
// literal, a class, an alternation and a back-reference pattern beside node's RegExp on the same
// (its time and the ratio), the longest find (one that spends the whole step budget), and Fs.read
// of 1, 16 and 64 MB in MB/s beside `cat` with the peak memory of each.
//   bench_mod_files
#include "client/jvm/natives/host_natives.h"
#include "client/jvm/natives/pattern.h"
#include "tests/client/jvm/jvm_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace drovik::jvm;

namespace {

// Every timing in this program comes from here. As a loop condition it reads the clock again on
// each pass, so that small cost is part of the measured time per search.
double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Letters a to w and spaces, the match only at the end: every search scans the whole text.
std::string textOf(size_t size, std::string const& tail) {
    // The seed is fixed and the unsigned state wraps at 32 bits, so each run builds the same text.
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // Values 0 to 22 become a to w and 23 a space, so the body holds no digit and no x, y or z.
    // The length comes out exact: 1024 with the tail "needle" is 1018 letters and 6 more.
    std::string text;
    uint32_t state = 12345;
    while (text.size() + tail.size() < size) {
        state = state * 1103515245u + 12345u;
        uint32_t r = (state >> 16) % 24;
        text += r == 23 ? ' ' : static_cast<char>('a' + r);
    }
    return text + tail;
}

// node's seconds per search of the pattern over the text in the file.
double nodeSeconds(std::string const& pattern, std::string const& file) {
    // The script sits in double quotes for the shell, so it must hold no double quote, dollar
    // sign, backtick or backslash. Reading as latin1 makes one character of each byte, the same
    // unit the C++ side scans. The loop runs for 0.2 s, as the one in main does, and at least
    // once, since e starts equal to s, so n is never zero.
    std::string script =
        "const fs=require('fs');const t=fs.readFileSync(process.argv[1],'latin1');const re=new RegExp(process.argv[2]);"
        "let n=0,s=process.hrtime.bigint(),e=s;while(e-s<200000000n){re.exec(t);++n;e=process.hrtime.bigint();}"
        "console.log(Number(e-s)/1e9/n)";
    // The single quotes keep the backslashes of a pattern such as ([x-z])\1\1 from the shell.
    std::string command = "node -e \"" + script + "\" '" + file + "' '" + pattern + "'";
    // Stays -1 if the pipe cannot be opened or prints no number; main then shows 0.0 in node's
    // columns.
    double result = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &result) != 1) result = -1;
        pclose(pipe);
    }
    return result;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark over the process's life and does not
// fall when memory is freed.
long peakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    struct PatternCase {
        char const* label;
        char const* pattern;
        char const* tail;
    };
    // Each tail holds a match for its pattern, so a search that finds nothing is reported below.
    PatternCase const cases[] = {{"literal", "needle", "needle"},
                                 {"class", "[0-9]+x", "42x"},
                                 {"alternation", "(cat|dog|bird)s", "birds"},
                                 {"back-reference", "([x-z])\\1\\1", "zzz"}};
    // mkdtemp replaces the X's in place, so the path must be a writable array and not a literal.
    char path[] = "/tmp/drovik-bench-XXXXXX";
    std::string folder = mkdtemp(path);
    std::printf("%-15s %8s %10s %10s %10s\n", "pattern", "text", "MB/s", "node MB/s", "node/ours");
    for (auto const& c : cases) {
        auto pattern = Pattern::compile(c.pattern, 0);
        for (size_t size : {size_t{1024}, size_t{100 * 1024}, size_t{1024 * 1024}}) {
            std::string text = textOf(size, c.tail);
            std::vector<int32_t> groups;
            uint64_t steps = 0;
            int runs = 0;
            auto start = std::chrono::steady_clock::now();
            while (seconds(start) < 0.2) {
                pattern->find(text, 0, false, groups, steps);
                ++runs;
            }
            double ours = seconds(start) / runs;
            if (groups.empty()) std::printf("  (no match for %s)\n", c.label);
            std::string file = folder + "/text";
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before node opens it.
            std::ofstream(file, std::ios::binary) << text;
            double node = nodeSeconds(c.pattern, file);
            // Megabytes here are 10^6 bytes, so the 1024K text counts as 1.05. The last column is
            // node's speed over ours, which reduces to ours / node in seconds: above 1 means node
            // is faster.
            double mb = static_cast<double>(size) / 1e6;
            std::printf("%-15s %7zuK %10.1f %10.1f %10.2f\n", c.label, size / 1024, mb / ours, node > 0 ? mb / node : 0.0,
                        node > 0 ? ours / node : 0.0);
        }
    }
    {
        // With no b to find, a plain backtracking search could divide 40 letters between the two
        // stars in about 2^39 ways before giving up, so only a step limit ends it soon.
        auto exponential = Pattern::compile("(a*)*b", 0);
        std::string text(40, 'a');
        std::vector<int32_t> groups;
        uint64_t steps = 0;
        double longest = 1e30;
        for (int i = 0; i < 5; ++i) {
            auto start = std::chrono::steady_clock::now();
            exponential->find(text, 0, false, groups, steps);
            // Despite its name this keeps the shortest of five timings of the same search, the one
            // least disturbed by other work on the machine.
            longest = std::min(longest, seconds(start));
        }
        std::printf("the longest find: (a*)*b over 40 a, %llu steps, %.2f ms (goal under 20 ms)\n",
                    static_cast<unsigned long long>(steps), longest * 1e3);
    }
    std::printf("\n%-8s %10s %12s %10s %14s\n", "Fs.read", "MB/s", "peak MB", "cat MB/s", "cat peak MB");
    // The sizes must rise: as the peak never falls, a small file read after a large one would show
    // the large one's peak.
    for (int megabytes : {1, 16, 64}) {
        std::string file = folder + "/data.bin";
        std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(megabytes) << 20, 'd');
        testing::Runner r;
        r.vm.addApiJar(testing::openJar(DROVIK_MODAPI_JAR));
        installHostNatives(r.vm);
        // The file is written under this folder and asked for by its bare name, so the read
        // depends on gameDir being set first.
        r.vm.hostState.gameDir = folder;
        r.vm.heapLimit = uint64_t{2} << 30;
        long before = peakKilobytes(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        Value array = testing::callLibrary(r.vm, "net/drovik/Fs", "read", "(Ljava/lang/String;)[B", {Value::ofRef(r.vm.newString("data.bin"))});
        double ours = seconds(start);
        long after = peakKilobytes(RUSAGE_SELF);
        if (!array.asRef()) std::printf("  (the read failed)\n");
        start = std::chrono::steady_clock::now();
        // The time for cat includes starting a shell and the program itself, which weighs most on
        // the 1 MB row.
        std::string command = "cat '" + file + "' > /dev/null";
        if (std::system(command.c_str()) != 0) std::printf("  (cat failed)\n");
        double cat = seconds(start);
        std::printf("%6d MB %10.0f %12.0f %10.0f %14.1f\n", megabytes, megabytes / ours, static_cast<double>(after) / 1024,
                    megabytes / cat, static_cast<double>(peakKilobytes(RUSAGE_CHILDREN)) / 1024);
        (void)before;
    }
    std::string cleanup = "rm -rf '" + folder + "'";
    return std::system(cleanup.c_str());
}
