// The asset objects step's eight workers against the stand-in: shared counters, the throttle and
// the first failure under ThreadSanitizer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "tests/launcher/http_support.h"

namespace launcher {
namespace {

using namespace testing;
using AssetWorkers = HttpTest;

TEST_F(AssetWorkers, EightWorkersShareTheirCountersAndTheThrottle) {
    // Both bodies are 11 bytes, so a check of the size alone would pass either one.
    const std::string good = "object body", bad = "other body!";  // the same size
    nlohmann::json index = {{"objects", nlohmann::json::object()}};
    for (int i = 0; i < 40; ++i)
        index["objects"]["zuriredev/t/" + std::to_string(i)] = {{"hash", sha1Hex(good)}, {"size", good.size()}};
    for (int i = 0; i < 3; ++i)
        index["objects"]["zuriredev/u/" + std::to_string(i)] = {{"hash", sha1Hex(bad + "x")}, {"size", bad.size()}};
    standIn.on("GET /" + sha1Hex(good).substr(0, 2) + "/*", {answer(200, good)});
    standIn.on("GET /" + sha1Hex(bad + "x").substr(0, 2) + "/*", {answer(200, bad)});
    start();
    GameFiles files(*client, folder.path(), {});
    files.settings.assetObjectHost = "127.0.0.1:" + std::to_string(standIn.port());
    // Waits asked for through this hook return at once, so the test doesn't sit through them.
    files.sleep = [](std::chrono::milliseconds) {};
    const std::string text = index.dump();
    writeWhole(folder / "asset-index.json", text);
    std::mutex mutex;
    uint64_t lastDone = 0;
    int reports = 0;
    const Progress progress = [&](const InstallProgress& p) {
        std::lock_guard<std::mutex> lock(mutex);  // never contended: the reporter serialises calls
        lastDone = p.done;
        ++reports;
    };
    ProgressReporter reporter(progress);
    std::atomic<bool> cancel{false};
    const Expected<uint64_t> r =
        files.installAssets(folder.path(), {"", "", 0, "https://127.0.0.1:1/i", sha1Hex(text)}, reporter, cancel);
    EXPECT_EQ(r.error.code, "network");
    // rfind from position 0 tests for a prefix. The prefix stops before the number because which
    // of the three failures comes first depends on thread timing.
    EXPECT_EQ(r.error.message.rfind("3 sound or language files could not be downloaded (zuriredev/u/", 0), 0u)
        << r.error.message;
    // Three failed objects don't keep a good one from being written.
    EXPECT_EQ(readWhole(folder / "assets/zuriredev/t/39"), good);
    EXPECT_GE(reports, 1);
    // The bound is 43 * 11 = 473 bytes, of which the good objects make up 440.
    EXPECT_LE(lastDone, 43 * good.size());  // never past the total, a failed attempt taken back
}

}  // namespace
}  // namespace launcher
