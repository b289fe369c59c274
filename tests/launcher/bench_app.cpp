// The App's state pushes and the client program's check: µs and bytes per push of a tree that
// holds a 30 KB avatar and 200 installed mods, and ms of clientIsCurrent on an 80 MB program
// beside `sha256sum` of the same file (the check hashes both the carried bytes and the copy).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/client_program.h"
#include "tests/launcher/fake_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using json = nlohmann::json;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char pattern[] = "/tmp/drovik-bench-app-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("DROVIK_LAUNCHER_HOME", home.c_str(), 1);

    {
        size_t bytes = 0, pushes = 0;
        launcher::testing::FakeHttpClient http;
        launcher::App::Hooks hooks;
        hooks.postToPage = [&](const std::string& text) {
            bytes += text.size();
            ++pushes;
        };
        launcher::App::Options options;
        options.gameVersion = "26.3";
        const launcher::ServiceSettings services = launcher::builtInServiceSettings();
        options.services = &services;
        launcher::App app(http, options, hooks, {});
        app.updateState([](json& s) {
            s["account"] = {{"name", "Player"}, {"uuid", std::string(32, 'a')}, {"hasProfile", true},
                            {"avatar", "data:image/png;base64," + std::string(30000, 'Q')}};
            for (int i = 0; i < 200; ++i) {
                const std::string id = "proj" + std::to_string(100000 + i * 7919);
                s["mods"]["installed"][id] = {{"title", "A mod called number " + std::to_string(i)},
                                              {"version", "1.2." + std::to_string(i)},
                                              {"file", "mod-number-" + std::to_string(i) + "-1.2.jar"},
                                              {"loader", "fabric"}};
            }
        });
        bytes = pushes = 0;
        constexpr int kPushes = 2000;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kPushes; ++i)
            app.updateState([i](json& s) { s["game"]["done"] = static_cast<uint64_t>(i); });
        const double elapsed = seconds(start);
        std::printf("state push, 30 KB avatar and 200 mods: %.1f us and %zu bytes per push (%zu pushes)\n",
                    elapsed * 1e6 / kPushes, bytes / pushes, pushes);
    }

    {
        std::string program(80u << 20, '\0');
        std::mt19937_64 random(26);
        for (size_t i = 0; i + 8 <= program.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(&program[i], &v, 8);
        }
        const launcher::ByteSpan span{reinterpret_cast<const unsigned char*>(program.data()), program.size()};
        const launcher::ClientResult written = launcher::installClient(home, span);
        if (!written.ok) {
            std::printf("the program was not written: %s\n", written.error.message.c_str());
            return 1;
        }
        double best = 1e9, bestSum = 1e9;
        for (int round = 0; round < 3; ++round) {
            Clock::time_point start = Clock::now();
            if (!launcher::clientIsCurrent(home, span)) {
                std::printf("the copy is not current\n");
                return 1;
            }
            best = std::min(best, seconds(start));
            const std::string command = "sha256sum '" + written.path.string() + "' > /dev/null";
            start = Clock::now();
            if (std::system(command.c_str()) != 0) return 1;
            bestSum = std::min(bestSum, seconds(start));
        }
        std::printf("clientIsCurrent on 80 MB: %.1f ms; sha256sum: %.1f ms; ratio %.2f (goal at most 2.2)\n", best * 1e3,
                    bestSum * 1e3, best / bestSum);
    }
    fs::remove_all(home);
    return 0;
}
