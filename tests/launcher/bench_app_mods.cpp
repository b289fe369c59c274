// The mods lists and the demo search: ms of App::blockedMods over a mods folder of 200 jars (each
// read for its metadata and checked; it runs on the UI thread when the page is ready) and of
// App::installedMods with a matching "mods.json", and µs of a demo search. Goal: blockedMods
// under 50 ms.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/app.h"
#include "launcher/json_text.h"
#include "launcher/util.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/launcher/fake_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using json = nlohmann::json;

double ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char pattern[] = "/tmp/drovik-bench-mods-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("DROVIK_LAUNCHER_HOME", home.c_str(), 1);
    json record = json::object();
    fs::create_directories(launcher::modsDir());
    for (int i = 0; i < 200; ++i) {
        const std::string id = "mod" + std::to_string(i);
        drovik::test::ZipFixture zip;
        // A jar of a typical mod's shape: metadata, an icon-sized entry and a few classes.
        zip.add("fabric.mod.json",
                json({{"schemaVersion", 1}, {"id", id}, {"name", "Mod " + std::to_string(i)}, {"version", "1.0"},
                      {"depends", {{"fabricloader", ">=0.15"}, {i % 10 == 0 ? "sodium" : "fabric-api", "*"}}}})
                    .dump());
        zip.add("assets/" + id + "/icon.png", std::string(4096, 'p'));
        for (int c = 0; c < 20; ++c) zip.add("net/example/" + id + "/C" + std::to_string(c) + ".class", std::string(2048, 'c'), 8);
        zip.write(launcher::modsDir() / (id + ".jar"));
        record[id] = {{"file", id + ".jar"}, {"title", id}, {"version", "1.0"}, {"loader", "fabric"}};
    }
    launcher::writeFileAtomic(launcher::modsJsonPath(), launcher::jsonText(record));

    launcher::testing::FakeHttpClient http;
    launcher::App::Options options;
    options.gameVersion = "26.3";
    static const launcher::ServiceSettings services = launcher::builtInServiceSettings();
    options.services = &services;
    launcher::App app(http, options, {}, {});
    std::vector<double> blocked, installed, demo;
    size_t refused = 0;
    for (int round = 0; round < 9; ++round) {
        Clock::time_point start = Clock::now();
        refused = app.blockedMods().size();
        blocked.push_back(ms(start));
        start = Clock::now();
        app.installedMods();
        installed.push_back(ms(start));
        start = Clock::now();
        launcher::demoSearch("sample", "", 0);
        demo.push_back(ms(start) * 1000);
    }
    std::printf("blockedMods over 200 jars: %.1f ms (%zu refused; goal under 50 ms); installedMods %.2f ms; demo search %.0f us\n",
                median(blocked), refused, median(installed), median(demo));
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
