// The App's state pushes and the client program's check: µs and bytes per push of a tree that
// holds a 30 KB avatar and 200 installed mods, and ms of clientIsCurrent on an 80 MB program
// beside `sha256sum` of the same file (the check hashes both the carried bytes and the copy);
// µs of the client's log for the page from 1 MB and 100 MB logs; ms from the launch's start to
// the client's spawn on a warm folder (a 26 MB program, the token reused, the files ready).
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
#include "launcher/game_files.h"
#include "launcher/launcher_settings.h"
#include "launcher/stored_account.h"
#include "tests/launcher/fake_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using json = nlohmann::json;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
    // Line buffering makes each result appear as soon as it is printed, even into a pipe or file;
    // it has to be set before the first output.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char pattern[] = "/tmp/drovik-bench-app-XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern is a writable array and not a string
    // constant.
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("DROVIK_LAUNCHER_HOME", home.c_str(), 1);

    {
        // The hook below writes to these by reference, so they are declared before the App and
        // outlive it.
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
        // This first update only fills the tree to a realistic size, so that the timed pushes
        // below carry a full state.
        app.updateState([](json& s) {
            s["account"] = {{"name", "Player"}, {"uuid", std::string(32, 'a')}, {"hasProfile", true},
                            {"avatar", "data:image/png;base64," + std::string(30000, 'Q')}};
            for (int i = 0; i < 200; ++i) {
                // Multiplying by 7919 gives each mod its own spread-out id: i = 1 gives
                // "proj107919" and i = 199 gives "proj1675881".
                const std::string id = "proj" + std::to_string(100000 + i * 7919);
                s["mods"]["installed"][id] = {{"title", "A mod called number " + std::to_string(i)},
                                              {"version", "1.2." + std::to_string(i)},
                                              {"file", "mod-number-" + std::to_string(i) + "-1.2.jar"},
                                              {"loader", "fabric"}};
            }
        });
        // The push that filled the tree must not count in the average, so both counters restart
        // here.
        bytes = pushes = 0;
        constexpr int kPushes = 2000;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kPushes; ++i)
            app.updateState([i](json& s) { s["game"]["done"] = static_cast<uint64_t>(i); });
        const double elapsed = seconds(start);
        // The time is divided by the number of updates, but the bytes by the number of hook calls,
        // which must be at least one. For example, 0.1 s over 2000 updates prints as 50.0 us.
        std::printf("state push, 30 KB avatar and 200 mods: %.1f us and %zu bytes per push (%zu pushes)\n",
                    elapsed * 1e6 / kPushes, bytes / pushes, pushes);
    }

    {
        std::string program(80u << 20, '\0');
        // The fixed seed gives the same bytes in every run, so the figures of two runs compare.
        std::mt19937_64 random(26);
        // The condition i + 8 <= size keeps the last copy inside the string. 80 MiB is a multiple
        // of 8, so the 10485760 words fill it with nothing left over.
        for (size_t i = 0; i + 8 <= program.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(&program[i], &v, 8);
        }
        // The span holds only a pointer and a length, so the string must not be resized or freed
        // while the span is in use.
        const launcher::ByteSpan span{reinterpret_cast<const unsigned char*>(program.data()), program.size()};
        const launcher::ClientResult written = launcher::installClient(home, span);
        if (!written.ok) {
            std::printf("the program was not written: %s\n", written.error.message.c_str());
            return 1;
        }
        // The best of the rounds is kept, which drops rounds slowed by other work; 1e9 s is just a
        // start above any real time.
        double best = 1e9, bestSum = 1e9;
        for (int round = 0; round < 3; ++round) {
            Clock::time_point start = Clock::now();
            // A "no" could come back before all the hashing is done and would look fast, so it
            // ends the run instead of being timed.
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
        // Hashing two copies should take about twice as long as sha256sum's one: 100 ms against 50
        // ms gives 2.00, inside the goal. The goal is only printed and does not change the exit
        // code.
        std::printf("clientIsCurrent on 80 MB: %.1f ms; sha256sum: %.1f ms; ratio %.2f (goal at most 2.2)\n", best * 1e3,
                    bestSum * 1e3, best / bestSum);
    }
    {
        fs::create_directories(home / "logs");
        // The two sizes show whether the time grows with the log or stays level.
        for (const size_t size : {size_t(1) << 20, size_t(100) << 20}) {
            {
                std::string line = "[12:00:00] [Render thread/INFO]: a line of the client's log\n";
                std::FILE* f = std::fopen((home / "logs/latest.log").c_str(), "wb");
                // Whole lines are written, so the file ends at or just past the size: the line has
                // 60 bytes, so 1 MiB takes 17477 lines, 1048620 bytes. Mode "wb" replaces the
                // smaller log of the round before.
                for (size_t written = 0; written < size; written += line.size()) std::fwrite(line.data(), 1, line.size(), f);
                std::fclose(f);
            }
            double best = 1e9;
            size_t length = 0;
            for (int round = 0; round < 20; ++round) {
                const Clock::time_point start = Clock::now();
                // The length is printed with the time, so that a fast result from an empty text
                // would show.
                length = launcher::clientLogText(home / "logs").size();
                best = std::min(best, seconds(start));
            }
            std::printf("the client's log for the page from %zu MB: %.1f us (%zu bytes; goal under 1000 us)\n", size >> 20,
                        best * 1e6, length);
        }
        // The launch case below uses the same home folder and should not start with a 100 MB log
        // in it.
        fs::remove(home / "logs/latest.log");
    }

    {
        // A program of the client's size that exits at once.
        std::string program = "#!/bin/sh\nexit 0\n#";
        // The script text ends in "#", so the padding only lengthens a comment behind "exit 0",
        // and the shell runs the file as a valid script.
        program.resize(26u << 20, 'x');
        const launcher::ByteSpan span{reinterpret_cast<const unsigned char*>(program.data()), program.size()};
        // One time serves both the account check and the token, so both are new when the launch
        // looks at them; the token's 86400 s last a day, far longer than the benchmark.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        launcher::saveSettings(json{{"setupVersion", 1},
                                    {"accountCheck", launcher::accountCheckRecord(now, "Player", "u", true, "")}});
        launcher::writeAccountFile(launcher::accountPath(), {"r", "token", now, 86400});
        // The folder name must match options.gameVersion below, or the launch would look in
        // another folder.
        const fs::path version = home / "game/26.3";
        for (const std::string& name : launcher::tableFiles()) {
            // A table name may contain folders, so its parent is made first; the file itself stays
            // empty.
            fs::create_directories((version / name).parent_path());
            std::fclose(std::fopen((version / name).c_str(), "wb"));
        }
        fs::create_directories(version / "data/zuriredev");
        fs::create_directories(version / "assets/zuriredev");
        std::fclose(std::fopen((version / "assets/zuriredev/sounds.json").c_str(), "wb"));
        // The same digest goes into tables.json and into options.tables; they have to agree for
        // the tables on disk to count as the wanted ones.
        const std::string sha(64, 'a');
        launcher::saveSettings(launcher::loadSettings());
        {
            std::FILE* f = std::fopen((version / "installed.json").c_str(), "wb");
            std::fputs("{\"id\":\"26.3\"}", f);
            std::fclose(f);
            f = std::fopen((version / "tables.json").c_str(), "wb");
            std::fputs(("{\"files\":12,\"sha256\":\"" + sha + "\"}").c_str(), f);
            std::fclose(f);
        }
        launcher::testing::FakeHttpClient http;
        // The default time point stands for "not seen yet"; both the hook and the loop test for
        // it.
        Clock::time_point running{};
        launcher::App::Hooks hooks;
        hooks.postToPage = [&](const std::string& text) {
            // Only the first push with this status sets the time, so later pushes cannot move it.
            // The search expects compact JSON, with no space after the colon.
            if (running == Clock::time_point{} && text.find("\"status\":\"running\"") != std::string::npos)
                running = Clock::now();
        };
        launcher::App::Options options;
        options.gameVersion = "26.3";
        // Nothing useful can be fetched from this address, so the launch has to manage with the
        // files prepared above.
        options.tables = {"https://127.0.0.1:1/t.zip", sha, 1};
        const launcher::ServiceSettings services = launcher::builtInServiceSettings();
        options.services = &services;
        launcher::App app(http, options, hooks, span);
        // The program is installed before the timing, so the first round finds it in place like
        // the others.
        launcher::installClient(home, span);
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            // Without this reset the hook would keep the time of the round before.
            running = {};
            const Clock::time_point start = Clock::now();
            app.launchJob();
            if (running == Clock::time_point{}) {
                std::printf("the launch did not start the program\n");
                return 1;
            }
            // The time ends at the hook's stamp and not at launchJob's return, so work done after
            // the spawn is left out.
            best = std::min(best, std::chrono::duration<double>(running - start).count());
        }
        std::printf("launch to spawn on a warm folder (26 MB program): %.1f ms\n", best * 1e3);
    }
    fs::remove_all(home);
    return 0;
}
