// Downloads against the HTTPS stand-in: the ".part" file and the move into place, what is left
// after each failure, progress, cancelling, the check of digest and size, and write failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <vector>

#include "launcher/hashes.h"
#include "tests/launcher/http_support.h"

namespace launcher {
namespace {

using namespace testing;

using Downloads = HttpTest;

TEST_F(Downloads, A2xxIsMovedIntoPlaceAndNothingElseTouchesTheDisk) {
    const std::string body(300000, 'd');
    StandInResponse chunked = answer(200, "chunked body");
    chunked.chunked = 5;
    StandInResponse gz = answer(200, body);
    gz.encoding = "gzip";
    standIn.on("GET /file", {answer(200, body)}).on("GET /missing", {answer(404, "no such file")});
    standIn.on("GET /empty", {answer(204)}).on("GET /chunked", {chunked}).on("GET /gzip", {gz});
    start();
    const fs::path target = folder / "sub" / "dir" / "file.bin";
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    const HttpResponse r = client->download(url("/file"), target, [&](uint64_t w, uint64_t t) { progress.emplace_back(w, t); }, nullptr);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(readWhole(target), body);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));

    const HttpResponse missing = client->download(url("/missing"), folder / "missing.bin", {}, nullptr);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.error, "");
    EXPECT_FALSE(fs::exists(folder / "missing.bin"));
    EXPECT_FALSE(fs::exists(folder / "missing.bin.part"));

    const HttpResponse empty = client->download(url("/empty"), folder / "empty.bin", {}, nullptr);
    EXPECT_EQ(empty.status, 204);
    EXPECT_TRUE(fs::is_regular_file(folder / "empty.bin"));
    EXPECT_EQ(fs::file_size(folder / "empty.bin"), 0u);

    progress.clear();
    EXPECT_EQ(client->download(url("/chunked"), folder / "chunked.bin", [&](uint64_t w, uint64_t t) { progress.emplace_back(w, t); }, nullptr).status, 200);
    EXPECT_EQ(readWhole(folder / "chunked.bin"), "chunked body");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().second, 0u);  // no total announced
    EXPECT_EQ(client->download(url("/gzip"), folder / "gzip.bin", {}, nullptr).status, 200);
    EXPECT_EQ(readWhole(folder / "gzip.bin"), body);
}

TEST_F(Downloads, CancellingBeforeOrDuringLeavesTheOldTarget) {
    StandInResponse trickle = answer(200, std::string(40000, 't'));
    trickle.trickleBytes = 4000;
    trickle.trickleSeconds = 0.1;
    standIn.on("GET /trickle", {trickle});
    start();
    const fs::path target = folder / "target";
    writeWhole(target, "old");
    std::atomic<bool> cancel{true};
    HttpResponse r = client->download(url("/trickle"), target, {}, &cancel);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cancelled");
    cancel = false;
    r = client->download(url("/trickle"), target, [&](uint64_t written, uint64_t) { if (written >= 8000) cancel = true; }, &cancel);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cancelled");
    EXPECT_EQ(readWhole(target), "old");
    EXPECT_FALSE(fs::exists(folder / "target.part"));
}

TEST_F(Downloads, TheCheckKeepsTheOldTargetUnlessTheBodyMatches) {
    const std::string body = "the right bytes";
    standIn.on("GET /file", {answer(200, body)});
    standIn.on("GET /long", {drovik::testing::largeAnswer(200, "L", size_t{8} << 20)});
    start();
    const fs::path target = folder / "checked";
    writeWhole(target, "old");
    for (const DownloadCheck& wrong : {DownloadCheck{sha1Hex("other"), "", 0}, DownloadCheck{"", sha256Hex("other"), 0},
                                       DownloadCheck{sha1Hex(body), sha256Hex("other"), 0},
                                       DownloadCheck{sha1Hex(body), "", body.size() - 1}}) {
        const HttpResponse r = client->download(url("/file"), target, {}, nullptr, wrong);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(readWhole(target), "old");
        EXPECT_FALSE(fs::exists(folder / "checked.part"));
    }
    EXPECT_EQ(client->download(url("/file"), target, {}, nullptr, {sha1Hex(body), sha256Hex(body), body.size()}).status, 200);
    EXPECT_EQ(readWhole(target), body);

    // The ceiling ends a long body early: far less than it is was written.
    uint64_t written = 0;
    const HttpResponse r = client->download(url("/long"), folder / "long", [&](uint64_t w, uint64_t) { written = w; },
                                            nullptr, {"", "", 100000});
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(fs::exists(folder / "long"));
    EXPECT_FALSE(fs::exists(folder / "long.part"));
    EXPECT_LE(written, 100000u);
}

// A compressed answer is bounded by what it decodes to, not by what crossed the wire: 40 MiB of
// zeros sent as about 40 KB of gzip is too large an answer, and a download of it stops at its
// ceiling.
TEST_F(Downloads, ACompressedAnswerIsBoundedByWhatItDecodesTo) {
    StandInResponse bomb = drovik::testing::largeAnswer(200, std::string(1, '\0'), size_t{40} << 20);
    bomb.encoding = "gzip";
    standIn.on("GET /bomb", {bomb});
    start();
    const HttpResponse read = client->get(url("/bomb"));
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.body, "");
    EXPECT_EQ(read.error, "the answer was too large");
    uint64_t written = 0;
    const HttpResponse r = client->download(url("/bomb"), folder / "bomb", [&](uint64_t w, uint64_t) { written = w; }, nullptr,
                                            {"", "", uint64_t{1} << 20});
    EXPECT_EQ(r.status, 200);
    EXPECT_LE(written, uint64_t{1} << 20);
    EXPECT_FALSE(fs::exists(folder / "bomb"));
    EXPECT_FALSE(fs::exists(folder / "bomb.part"));
}

TEST_F(Downloads, BrokenAnswersAndFilesThatCannotBeWritten) {
    StandInResponse cut = answer(200, std::string(100000, 'c'));
    cut.cut = 20000;
    standIn.on("GET /cut", {cut});
    standIn.on("GET /file", {drovik::testing::largeAnswer(200, "w", size_t{1} << 20)});
    start();
    const fs::path target = folder / "t";
    writeWhole(target, "old");
    HttpResponse r = client->download(url("/cut"), target, {}, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "the connection broke during the download");
    EXPECT_EQ(readWhole(target), "old");
    EXPECT_FALSE(fs::exists(folder / "t.part"));

    // A folder at the ".part" name.
    fs::create_directories(folder / "t.part");
    r = client->download(url("/file"), target, {}, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cannot write " + (folder / "t.part").string());
    EXPECT_EQ(readWhole(target), "old");
    fs::remove(folder / "t.part");

    // A folder at the target.
    fs::create_directories(folder / "dir" / "inside");
    r = client->download(url("/file"), folder / "dir", {}, nullptr);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, "cannot move the finished download into place");
    EXPECT_TRUE(fs::is_directory(folder / "dir" / "inside"));
    EXPECT_FALSE(fs::exists(folder / "dir.part"));

    // A link at the ".part" name is replaced, never written through.
    writeWhole(folder / "victim", "untouched");
    fs::create_symlink(folder / "victim", folder / "t.part");
    EXPECT_EQ(client->download(url("/file"), target, {}, nullptr).status, 200);
    EXPECT_EQ(readWhole(folder / "victim"), "untouched");
    EXPECT_EQ(fs::file_size(target), size_t{1} << 20);

    // A file size limit: the writes fail past 64 KiB (in a child, whose limit it is).
    const std::string address = url("/file");
    const fs::path limited = folder / "limited";
    const int result = runInChild(
        [&] {
            const auto child = makeHttpClient(kUserAgent, shortLimits());
            const HttpResponse d = child->download(address, limited, {}, nullptr);
            if (d.status != 0) return 1;
            if (d.error != "cannot write the file") return 2;
            if (fs::exists(limited) || fs::exists(limited.string() + ".part")) return 3;
            return 0;
        },
        [] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace launcher
