// Stand-in for libFuzzer's driver in ordinary builds: runs a fuzz target over every file of its
// corpus folder and over deterministic mutations of them, so the sanitizers see the same inputs
// on every test run. The real fuzzing runs with tools/fuzz.
//
// The fuzz targets of a test folder are linked into one replay program (one link instead of one
// per target): each target's entry point is renamed when it is compiled, and the program's table
// (written by the build, see drovik_tests) names them. The first argument chooses the target:
//   fuzz_replay_<library> <target> <folder>...
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz_replay.h"
#include "tests/own_temp_folder.h"

namespace {

using Entry = int (*)(const uint8_t*, size_t);

uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void runOne(Entry entry, const std::vector<uint8_t>& bytes) {
    // Copy into an exact-size buffer so that reads past the end are caught.
    std::vector<uint8_t> exact(bytes);
    entry(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    Entry target = nullptr;
    if (argc > 1)
        for (size_t i = 0; i < drovik::fuzzreplay::kTargetCount; ++i)
            if (std::strcmp(argv[1], drovik::fuzzreplay::kTargets[i].name) == 0) target = drovik::fuzzreplay::kTargets[i].entry;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder>...; the targets:", argv[0]);
        for (size_t i = 0; i < drovik::fuzzreplay::kTargetCount; ++i)
            std::fprintf(stderr, " %s", drovik::fuzzreplay::kTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The files a target makes go under a folder of this run in the temporary folder, removed
    // when the replay exits (a crash leaves it for a look), as the test programs do. The removal
    // is registered before any target runs, so that it comes after the targets' own exit handlers,
    // which may still ask for the temporary folder.
    static std::filesystem::path own;
    own = drovik::testing::takeOwnTempFolder("drovik-fuzz-" + std::string(argv[1]) + "-" + std::to_string(::getpid()));
    if (!own.empty())
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(own, ignored);
        });
    // Every argument that is a folder adds its files, subfolders included (a missing folder adds
    // nothing: build-made seeds exist only for some targets).
    std::vector<std::vector<uint8_t>> corpus;
    for (int arg = 2; arg < argc; ++arg) {
        if (!std::filesystem::is_directory(argv[arg])) continue;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[arg]))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    corpus.emplace_back();
    for (const auto& input : corpus) runOne(target, input);

    uint64_t state = 0x9E3779B97F4A7C15ull;
    size_t mutations = 0;
    for (int round = 0; round < 200; ++round) {
        for (const auto& input : corpus) {
            std::vector<uint8_t> bytes(input);
            int edits = 1 + static_cast<int>(nextRandom(state) % 8);
            for (int i = 0; i < edits; ++i) {
                uint64_t r = nextRandom(state);
                switch (r % 4) {
                case 0:
                    if (!bytes.empty()) bytes[(r >> 8) % bytes.size()] = static_cast<uint8_t>(r >> 32);
                    break;
                case 1:
                    if (!bytes.empty()) bytes.resize((r >> 8) % bytes.size());
                    break;
                case 2: bytes.insert(bytes.begin() + (bytes.empty() ? 0 : (r >> 8) % bytes.size()),
                                     static_cast<uint8_t>(r >> 40));
                    break;
                default:
                    if (bytes.size() >= 4) {
                        size_t at = (r >> 8) % (bytes.size() - 3);
                        uint32_t v = (r >> 33) & 1 ? 0xFFFFFFFFu : static_cast<uint32_t>(r >> 40);
                        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
                    }
                }
            }
            runOne(target, bytes);
            ++mutations;
        }
    }
    std::printf("replayed %zu corpus inputs and %zu mutations\n", corpus.size(), mutations);
    return 0;
}
