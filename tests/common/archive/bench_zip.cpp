// Reads every entry of a large archive (about 200 MB in 20 000 entries, stored and deflated) and
// compares the speed with `unzip -p` of the same archive.
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
    drovik::test::TempDir dir;
    auto const path = dir / "bench.zip";
    uint64_t total = 0;
    {
        drovik::test::ZipFixture fixture;
        uint32_t state = 12345;
        auto next = [&] { return state = state * 1664525u + 1013904223u; };
        for (int i = 0; i < 20000; ++i) {
            size_t size = 2000 + next() % 17000;  // 2 to 19 KB, about 10 KB on average
            std::vector<uint8_t> data(size);
            bool deflated = i % 2 == 0;
            if (deflated) {
                // Text-like: words from a small vocabulary, compressible about 3:1.
                static char const* const words[] = {"block ", "stone ", "grass ", "model ", "texture ",
                                                    "state=", "north ", "true\n", "{\"x\": ", "42, "};
                size_t at = 0;
                while (at < size) {
                    char const* w = words[next() % 10];
                    for (; *w && at < size; ++w) data[at++] = static_cast<uint8_t>(*w);
                    if (at < size && next() % 4 == 0) data[at++] = static_cast<uint8_t>('a' + next() % 26);
                }
            } else {
                for (auto& b : data) b = static_cast<uint8_t>(next() >> 24);
            }
            total += size;
            fixture.add("assets/folder" + std::to_string(i % 100) + "/entry" + std::to_string(i) + ".dat",
                        std::move(data), deflated ? 8 : 0);
        }
        fixture.write(path);
    }
    std::printf("archive: %llu entries, %.1f MB uncompressed, %.1f MB on disk\n", 20000ull, total / 1e6,
                std::filesystem::file_size(path) / 1e6);

    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        auto archive = drovik::ZipArchive::open(path);
        if (!archive) {
            std::fprintf(stderr, "The archive could not be opened.\n");
            return 1;
        }
        uint64_t read = 0;
        for (auto const& name : archive->names()) {
            auto bytes = archive->read(name);
            if (!bytes) {
                std::fprintf(stderr, "%s could not be read.\n", name.c_str());
                return 1;
            }
            read += bytes->size();
        }
        double s = seconds(start);
        if (read != total) {
            std::fprintf(stderr, "Read %llu bytes instead of %llu.\n", (unsigned long long)read,
                         (unsigned long long)total);
            return 1;
        }
        best = std::min(best, s);
    }
    double unzipBest = 1e9;
    std::string const command = "unzip -p " + drovik::test::shellQuote(path.string()) + " > /dev/null";
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "unzip failed.\n");
            return 1;
        }
        unzipBest = std::min(unzipBest, seconds(start));
    }
    double ours = total / 1e6 / best;
    double theirs = total / 1e6 / unzipBest;
    std::printf("ZipArchive::read, every entry: %.3f s, %.0f MB/s (best of 3)\n", best, ours);
    std::printf("unzip -p, same archive:        %.3f s, %.0f MB/s (best of 3)\n", unzipBest, theirs);
    std::printf("ratio: %.2fx unzip's speed\n", ours / theirs);
    return 0;
}
