// The launcher's HTTP client beside curl, against an in-process HTTPS server on 127.0.0.1: a
// 256 MiB download (MB/s and the growth of the resident set) beside `curl -o`, 8 threads x 2000
// small GETs beside `curl --parallel --parallel-max 8`, and file hashing beside `openssl dgst`.
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/hashes.h"
#include "launcher/http.h"
#include "tests/launcher/https_bench_server.h"
#include "tests/platform/https_standin.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The resident set at this moment, not its peak; "VmRSS:" has six characters, hence the offset of
// 6, and 0 means that the line was not found.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The time includes starting the shell and the program. Any exit status but 0 gives -1, which
// callers test with "> 0" to leave the comparison out.
double timeCommand(const std::string& command) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return seconds(start);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string ca = launcher::testing::trustBenchAuthority();
    if (ca.empty()) return 1;
    launcher::testing::HttpsBenchServer server;
    if (server.port() == 0) {
        std::printf("the server did not start\n");
        return 1;
    }
    char pattern[] = "/tmp/drovik-bench-http-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    const auto client = launcher::makeHttpClient("DrovikLauncher/1.4.0");

    // The download.
    constexpr size_t kBig = size_t{256} << 20;
    const std::string big = server.address() + "/bytes/" + std::to_string(kBig);
    // A small download first brings in what the client needs once, such as its connection set-up,
    // so that the growth measured below belongs to the large body.
    client->download(server.address() + "/bytes/1000", folder / "warm", {}, nullptr);
    const long before = residentKb();
    Clock::time_point start = Clock::now();
    const launcher::HttpResponse r = client->download(big, folder / "big.bin", {}, nullptr);
    const double ours = seconds(start);
    const long grown = residentKb() - before;
    // The size is checked as well as the status, since a body cut short would give too high a
    // speed.
    if (r.status != 200 || fs::file_size(folder / "big.bin") != kBig) {
        std::printf("the download failed: %d %s\n", r.status, r.error.c_str());
        return 1;
    }
    const double curlTime = timeCommand("curl -s --cacert " + ca + " -o " + (folder / "curl.bin").string() + " " + big);
    std::printf("download 256 MiB: %.0f MB/s (resident set grew %ld KiB)", kBig / ours / 1e6, grown);
    // For the same bytes, curl's time over ours is our relative speed: 0.45 s against 0.50 s gives
    // 0.90.
    if (curlTime > 0) std::printf("; curl -o %.0f MB/s; ratio %.2f (goal 0.90)", kBig / curlTime / 1e6, curlTime / ours);
    std::printf("\n");

    // Small requests on 8 threads.
    constexpr int kThreads = 8, kEach = 2000;
    // Eight threads add to this counter at once, so it must be atomic.
    std::atomic<int> good{0};
    start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // All threads share the one client. A request that fails is not repeated and only
            // lowers the count.
            for (int i = 0; i < kEach; ++i)
                if (client->get(server.address() + "/small").status == 200) ++good;
        });
    // The joins come before the clock and the counter are read, so all 16000 requests are over by
    // then.
    for (std::thread& t : threads) t.join();
    const double oursSmall = seconds(start);
    {
        std::ofstream config(folder / "urls.txt");
        // Each url needs its own output line, or curl would write that body to standard output.
        for (int i = 0; i < kThreads * kEach; ++i) config << "url = \"" << server.address() << "/small\"\noutput = \"/dev/null\"\n";
    }
    const double curlSmall = timeCommand("curl -s --parallel --parallel-max 8 --cacert " + ca + " -K " + (folder / "urls.txt").string());
    // Our rate counts only the requests answered with 200: 16000 in 2 s are 8000 per second. The
    // ratio below compares the two times alone.
    std::printf("small GETs, 8 threads: %.0f requests/s (%d of %d answered)", good.load() / oursSmall, good.load(), kThreads * kEach);
    if (curlSmall > 0)
        std::printf("; curl --parallel-max 8 %.0f requests/s; ratio %.2f (goal 0.80)", kThreads * kEach / curlSmall,
                    curlSmall / oursSmall);
    std::printf("\n");

    // Hashing the downloaded file.
    start = Clock::now();
    // The digest is kept for the exit code: an empty one means the file was not hashed, and main
    // then returns 1.
    const std::string digest = launcher::fileSha256Hex(folder / "big.bin");
    const double hashTime = seconds(start);
    // openssl reads the same file after our own pass has been through it, and its time includes
    // the start of its process.
    const double opensslTime = timeCommand("openssl dgst -sha256 " + (folder / "big.bin").string() + " > /dev/null");
    start = Clock::now();
    launcher::fileSha1Hex(folder / "big.bin");
    const double sha1Time = seconds(start);
    std::printf("fileSha256Hex of 256 MiB: %.0f MB/s", kBig / hashTime / 1e6);
    if (opensslTime > 0) std::printf("; openssl dgst %.0f MB/s; ratio %.2f (goal 0.90)", kBig / opensslTime / 1e6, opensslTime / hashTime);
    std::printf("; fileSha1Hex %.0f MB/s\n", kBig / sha1Time / 1e6);
    std::error_code ignored;
    // With the error_code given, a failed clean-up does not throw, so it cannot change the result.
    fs::remove_all(folder, ignored);
    return digest.empty() ? 1 : 0;
}
