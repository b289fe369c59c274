// Parses and verifies every class of the compiled test jar over and over, and prints classes per
// second and MB per second for parsing alone and for parsing with the verification of every method.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/verifier.h"
#include "common/archive/zip_archive.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Class bytes are copied into memory first, so the timed loops below measure no archive reading.
// Exits with 1 if the jar does not open, a class does not parse or a method fails to verify.
int main() {
    auto jar = drovik::ZipArchive::open(DROVIK_JVM_TEST_JAR);
    if (!jar) {
        std::fprintf(stderr, "The test jar %s could not be opened.\n", DROVIK_JVM_TEST_JAR);
        return 1;
    }
    std::vector<std::vector<uint8_t>> classes;
    size_t bytes = 0, methods = 0, codeBytes = 0;
    for (auto const& name : jar->names()) {
        // The length test must come first: for a shorter name, size() - 6 would wrap around and
        // compare would throw.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".class") != 0) continue;
        auto data = jar->read(name);
        if (!data) continue;
        bytes += data->size();
        // This untimed parse gathers the method totals and stops at a class that does not parse,
        // which is why the timed loop dereferences its result unchecked.
        auto parsed = drovik::jvm::parseClassFile(data->data(), data->size());
        if (!parsed) {
            std::fprintf(stderr, "%s does not parse.\n", name.c_str());
            return 1;
        }
        for (auto const& m : parsed->methods) {
            methods += m.hasCode;
            codeBytes += m.code.size();
        }
        classes.push_back(std::move(*data));
    }
    std::printf("jar: %zu classes, %.1f KB, %zu methods with %.1f KB of code\n", classes.size(), bytes / 1e3,
                methods, codeBytes / 1e3);

    for (bool verify : {false, true}) {
        double best = 1e9;
        size_t rounds = 0;
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            rounds = 0;
            size_t faults = 0;
            // The clock is read only between whole passes over the jar, so a run ends a little
            // after 0.4 s, never midway through a pass.
            while (std::chrono::duration<double>(Clock::now() - start).count() < 0.4) {
                for (auto const& data : classes) {
                    auto parsed = drovik::jvm::parseClassFile(data.data(), data.size());
                    if (verify)
                        for (auto const& m : parsed->methods) faults += !drovik::jvm::verifyMethod(*parsed, m);
                }
                ++rounds;
            }
            if (faults != 0) {
                std::fprintf(stderr, "%zu methods failed to verify.\n", faults);
                return 1;
            }
            // Reading the clock again counts the last pass in full: 0.41 s over 41 rounds gives 10
            // ms a round.
            double perRound = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
            if (perRound < best) best = perRound;
        }
        // With 500 classes of 2 MB in all and a best round of 0.01 s, this prints 50000 classes/s,
        // 200.0 MB/s and 10000.0 us.
        std::printf("%-20s %9.0f classes/s  %7.1f MB/s  (%.1f us a jar, best of 5)\n",
                    verify ? "parse and verify:" : "parse:", classes.size() / best, bytes / best / 1e6, best * 1e6);
    }
    return 0;
}
