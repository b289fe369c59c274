// The icons of a 50-hit page of Modvane search results (16 KiB each) against an in-process HTTPS
// server: cold (a new catalogue client, six workers that connect afresh) and cached, beside
// `curl --parallel --parallel-max 6` on the same addresses. Goals: cold within 1.2 times curl's
// time, cached under 1 ms. The process keeps freed memory as the launcher does (keepFreedHeap).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/http.h"
#include "launcher/modvane.h"
#include "launcher/util.h"
#include "tests/launcher/https_bench_server.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    launcher::keepFreedHeap();
    const std::string ca = launcher::testing::trustBenchAuthority();
    if (ca.empty()) return 1;
    launcher::testing::HttpsBenchServer server;
    if (server.port() == 0) {
        std::printf("the server did not start\n");
        return 1;
    }
    launcher::ServiceSettings settings = launcher::builtInServiceSettings();
    settings.modvaneFileHost = "127.0.0.1:" + std::to_string(server.port());
    const auto http = launcher::makeHttpClient("DrovikLauncher/1.4.0");
    constexpr int kRounds = 9, kIcons = 50;

    std::vector<double> cold, cached, curl;
    const std::filesystem::path config = std::filesystem::temp_directory_path() / ("bench-icons-" + std::to_string(::getpid()) + ".txt");
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> addresses;
        for (int i = 0; i < kIcons; ++i)
            addresses.push_back(server.address() + "/gif/16384?r=" + std::to_string(round) + "&i=" + std::to_string(i));
        launcher::Modvane modvane(*http, "https://api.invalid", settings);
        Clock::time_point start = Clock::now();
        const auto icons = modvane.icons(addresses);
        cold.push_back(ms(start));
        if (std::count_if(icons.begin(), icons.end(), [](const std::string& s) { return !s.empty(); }) != kIcons) {
            std::printf("some icons failed\n");
            return 1;
        }
        // The best of ten: a page shown again, its icons all cached.
        double best = 1e9;
        for (int again = 0; again < 10; ++again) {
            start = Clock::now();
            modvane.icons(addresses);
            best = std::min(best, ms(start));
        }
        cached.push_back(best);

        {
            std::ofstream out(config);
            for (const std::string& a : addresses) out << "url = \"" << a << "\"\noutput = \"/dev/null\"\n";
        }
        start = Clock::now();
        const std::string command = "curl -s --parallel --parallel-max 6 --cacert " + ca + " -K " + config.string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) curl.push_back(-1);
        else curl.push_back(ms(start));
    }
    std::filesystem::remove(config);
    const double c = median(curl);
    std::printf("icons of a 50-hit page: cold %.1f ms, cached %.3f ms", median(cold), median(cached));
    if (c > 0) std::printf("; curl --parallel-max 6 %.1f ms; ratio %.2f (goal at most 1.2)", c, median(cold) / c);
    std::printf("\n");
    return 0;
}
