// The asset objects step beside curl, against the in-process HTTPS server on 127.0.0.1: cold on
// 5000 objects of 4 KiB (files/s) and on 64 of 4 MiB (MB/s), beside `curl --parallel
// --parallel-max 8` fetching the same addresses into the same kind of folder; the warm re-run
// (no request: the object host is a closed port then) and the peak resident set. Run on a tmpfs
// when there is one, and on the build disk.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/game_files.h"
#include "launcher/hashes.h"
#include "launcher/http.h"
#include "tests/launcher/https_bench_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The key includes the colon. strtol skips the blanks after it and stops at the unit, so "VmHWM:
// 5120 kB" gives 5120; a key that is not found gives 0.
long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

// One round: `count` objects of `size` bytes into a fresh folder under `base`.
bool round(launcher::HttpClient& http, const launcher::testing::HttpsBenchServer& server, const fs::path& base,
           int count, size_t size, const std::string& ca) {
    // The count alone names the folder, so rounds under one base need different counts, as 5000
    // and 64 are. Leftovers are removed because the first run must find no objects.
    const fs::path folder = base / ("round-" + std::to_string(count));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder / "version");
    // Every object is `size` bytes of "b": the server answers /bytes/<n>/... with n bytes.
    const std::string hash = launcher::sha1Hex(std::string(size, 'b'));
    // All names carry the same hash and size, as the contents are equal. The names are grouped by
    // hundreds: object 250 is "zuriredev/bench/2/250".
    nlohmann::json index = {{"objects", nlohmann::json::object()}};
    for (int i = 0; i < count; ++i)
        index["objects"]["zuriredev/bench/" + std::to_string(i / 100) + "/" + std::to_string(i)] = {{"hash", hash},
                                                                                                   {"size", size}};
    // The text is dumped once, because the bytes written to disk must be the ones hashed for the
    // VersionInfo below.
    const std::string text = index.dump();
    {
        // The temporary stream is closed at the end of the statement, so the index is complete on
        // disk before installAssets runs.
        std::ofstream(folder / "version/asset-index.json", std::ios::binary) << text;
    }
    launcher::GameFiles files(http, folder, {});
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    // The "host" also carries a path, so an object's address becomes /bytes/4096/<first two hex
    // digits>/<hash>, and the server takes the body's size from it.
    files.settings.assetObjectHost = authority + "/bytes/" + std::to_string(size);
    // The index address is a closed port; the index on disk with its matching SHA-1 has to serve,
    // so the timing holds objects only.
    const launcher::VersionInfo info{"", "", 0, "https://127.0.0.1:1/index.json", launcher::sha1Hex(text)};
    const launcher::Progress progress = [](const launcher::InstallProgress&) {};
    std::atomic<bool> cancel{false};

    Clock::time_point start = Clock::now();
    launcher::Expected<uint64_t> r;
    {
        // The inner block destroys the reporter before the clock is read, so its ending is part of
        // the measured time.
        launcher::ProgressReporter reporter(progress);
        r = files.installAssets(folder / "version", info, reporter, cancel);
    }
    const double cold = seconds(start);
    if (!r.value) {
        std::printf("the objects step failed: %s\n", r.error.message.c_str());
        return false;
    }
    files.settings.assetObjectHost = "127.0.0.1:1";  // a request now would fail
    start = Clock::now();
    {
        launcher::ProgressReporter reporter(progress);
        r = files.installAssets(folder / "version", info, reporter, cancel);
    }
    const double warm = seconds(start);
    if (!r.value) {
        std::printf("the warm run made a request: %s\n", r.error.message.c_str());
        return false;
    }

    const fs::path curlFolder = folder / "curl";
    {
        // Each object gives curl one url line and one output line, in the same folders of a
        // hundred. The block closes the file before curl reads it.
        std::ofstream config(folder / "urls.txt");
        for (int i = 0; i < count; ++i)
            config << "url = \"https://" << authority << "/bytes/" << size << "/" << hash.substr(0, 2) << "/" << hash
                   << "\"\noutput = \"" << (curlFolder / "bench" / std::to_string(i / 100) / std::to_string(i)).string()
                   << "\"\n";
    }
    start = Clock::now();
    const int status = std::system(("curl -s --parallel --parallel-max 8 --create-dirs --cacert " + ca + " -K " +
                                    (folder / "urls.txt").string() + " > /dev/null 2>&1")
                                       .c_str());
    // If curl is missing or fails, -1 leaves the comparison out and the round still succeeds.
    const double curl = status == 0 ? seconds(start) : -1;
    // These are decimal megabytes: 5000 x 4096 bytes are 20.48 MB and 64 x 4 MiB are about 268.4
    // MB.
    const double megabytes = static_cast<double>(count) * size / 1e6;
    std::printf("  %d x %zu KiB: %.0f files/s, %.0f MB/s", count, size >> 10, count / cold, megabytes / cold);
    // Both fetch the same amount, so curl's time over ours is our speed relative to curl's: 0.8 s
    // against 1.0 s gives 0.80, and above 1 the launcher is faster.
    if (curl > 0)
        std::printf("; curl --parallel-max 8 %.0f files/s, %.0f MB/s; ratio %.2f (goal 0.80)", count / curl,
                    megabytes / curl, curl / cold);
    std::printf("; warm re-run %.1f ms\n", warm * 1e3);
    fs::remove_all(folder, ignored);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The returned path is also what curl gets as --cacert, so both clients check the server
    // against the same authority.
    const std::string ca = launcher::testing::trustBenchAuthority();
    if (ca.empty()) return 1;
    launcher::testing::HttpsBenchServer server;
    if (server.port() == 0) {
        std::printf("the server did not start\n");
        return 1;
    }
    const auto client = launcher::makeHttpClient("DrovikLauncher/1.4.0");
    std::vector<std::pair<std::string, fs::path>> places;
    if (fs::is_directory("/dev/shm")) places.emplace_back("tmpfs /dev/shm", "/dev/shm");
    // The first argument picks the folder for the disk run; without it the current folder is used.
    places.emplace_back("build disk", argc > 1 ? fs::path(argv[1]) : fs::current_path());
    for (const auto& [what, where] : places) {
        char pattern[] = "drovik-bench-assets-XXXXXX";
        const fs::path base = where / pattern;
        // mkdtemp changes the name in place, so from here on text is the real folder while base
        // still ends in the X's. A place where no folder can be made is skipped.
        std::string text = base.string();
        if (!::mkdtemp(text.data())) continue;
        std::printf("%s (%s):\n", what.c_str(), text.c_str());
        // The second round runs only if the first one succeeded.
        const bool ok = round(*client, server, text, 5000, 4096, ca) && round(*client, server, text, 64, 4 << 20, ca);
        std::error_code ignored;
        fs::remove_all(text, ignored);
        // The folder is already removed here, so a failed round leaves nothing behind either.
        if (!ok) return 1;
    }
    // This is the peak of the whole process over all rounds, with the in-process server in it;
    // curl runs as a child and is not counted.
    std::printf("peak resident set %ld KiB\n", statusKb("VmHWM:"));
    return 0;
}
