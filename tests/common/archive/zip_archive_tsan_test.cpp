// One archive read by eight threads at once: reads share nothing but the immutable index and the
// bytes or the open file.
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace drovik {
namespace {

// Eight threads read the archive's every entry by turns, some of them in two ways, and check its
// names: any difference from what was written counts.
void readFromEightThreads(ZipArchive const& archive,
                          std::vector<std::pair<std::string, std::vector<uint8_t>>> const& expected) {
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (size_t k = 0; k < expected.size(); ++k) {
                    auto const& [name, bytes] = expected[(k * 7 + t * 13 + round) % expected.size()];
                    auto got = (k % 2) ? archive.read(name) : std::optional<std::vector<uint8_t>>();
                    if (!(k % 2)) {
                        auto text = archive.readText(name);
                        if (text) got.emplace(text->begin(), text->end());
                    }
                    if (!got || *got != bytes || !archive.contains(name)) ++mismatches;
                    ++reads;
                }
                if (archive.names().size() != expected.size()) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(reads.load(), 8 * 4 * static_cast<int>(expected.size()));
}

// An archive read through its file (an index of some entries) shares one descriptor among the
// threads: each read asks for its own offsets.
TEST(ZipArchiveThreads, EightThreadsReadOneArchiveThroughItsFile) {
    test::TempDir dir;
    test::ZipFixture fixture;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
    for (int i = 0; i < 90; ++i) {
        std::string text;
        for (int k = 0; k < 40 + i * 25; ++k) text += "kept " + std::to_string(i) + " line " + std::to_string(k) + "\n";
        std::string name = "keep/file" + std::to_string(i) + ".txt";
        fixture.add(name, text, i % 3 == 0 ? 0 : 8);
        fixture.add("skip/file" + std::to_string(i) + ".class", "skipped", 8);
        expected.emplace_back(name, test::bytesOf(text));
    }
    fixture.write(dir / "read.zip");
    ZipArchive::NameFilter keep = [](std::string_view name) { return name.starts_with("keep/"); };
    std::optional<ZipArchive> opened = ZipArchive::open(dir / "read.zip", keep);
    ASSERT_TRUE(opened);
    readFromEightThreads(*opened, expected);
}

TEST(ZipArchiveThreads, EightThreadsReadOneArchive) {
    test::TempDir dir;
    test::ZipFixture fixture;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
    for (int i = 0; i < 120; ++i) {
        std::string text;
        for (int k = 0; k < 50 + i * 20; ++k) text += "entry " + std::to_string(i) + " line " + std::to_string(k) + "\n";
        std::string name = "dir" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".txt";
        fixture.add(name, text, i % 3 == 0 ? 0 : 8);
        expected.emplace_back(name, test::bytesOf(text));
    }
    fixture.write(dir / "shared.zip");
    std::optional<ZipArchive> opened = ZipArchive::open(dir / "shared.zip");
    ASSERT_TRUE(opened);
    auto archive = std::make_shared<ZipArchive const>(std::move(*opened));
    readFromEightThreads(*archive, expected);
}

}  // namespace
}  // namespace drovik
