#pragma once
// Test data that costs a program's start to make (what a python script of servers/ writes, jars by
// the JDK's `jar`), made once for the build tree instead of once per test process: kept under
// <build>/test-data/<name>-<digest of what it is made from>, which every shard of every later run
// reads. A folder is made beside it and renamed into place whole, so a run that stopped halfway
// leaves nothing half made, and of two shards making it at once the second one's copy is dropped.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "launcher/hashes.h"
#include "tests/platform/https_standin.h"

namespace launcher::testing {

// The folder of `name` made from `inputs` (every byte its content depends on) by `make`, which
// fills the folder it is given and answers whether that worked; empty when it did not.
inline std::filesystem::path madeOnce(const std::string& name, const std::string& inputs,
                                      const std::function<bool(const std::filesystem::path&)>& make) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(DROVIK_BINARY_DIR) / "test-data";
    const fs::path done = root / (name + "-" + sha1Hex(inputs).substr(0, 16));
    std::error_code error;
    if (fs::is_directory(done, error)) return done;
    const fs::path making = root / (name + ".making-" + std::to_string(::getpid()));
    fs::remove_all(making, error);
    fs::create_directories(making, error);
    if (error || !make(making)) {
        fs::remove_all(making, error);
        return {};
    }
    fs::rename(making, done, error);
    if (error) fs::remove_all(making, error);  // another process was first
    return fs::is_directory(done, error) ? done : fs::path();
}

// What a script of servers/ writes into the folder named on its command line, made once; empty
// when the script failed.
inline std::filesystem::path madeByScript(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path script = fs::path(DROVIK_SOURCE_DIR) / "tests/launcher/servers" / (name + ".py");
    std::ifstream in(script, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path folder = madeOnce(name, text, [&](const fs::path& into) {
        return drovik::testing::runQuietly({drovik::testing::python3(), script.string(), (into / "out").string()}) == 0;
    });
    return folder.empty() ? folder : folder / "out";
}
// The made-up game version of the installation tests.
inline std::filesystem::path madeUpGameVersion() { return madeByScript("make_game_version"); }
// The avatar tests' skins.
inline std::filesystem::path madeSkins() { return madeByScript("make_skins"); }

// A jar that `jar cf` packed of these files (path in the jar, content); its path, or an empty one
// when `jar` failed.
inline std::filesystem::path madeJar(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    namespace fs = std::filesystem;
    std::string inputs = "jar cf";
    for (const auto& [path, content] : files) inputs += '\0' + path + '\0' + content;
    const fs::path folder = madeOnce("jar-" + name, inputs, [&](const fs::path& into) {
        for (const auto& [path, content] : files) {
            fs::create_directories((into / "content" / path).parent_path());
            std::ofstream(into / "content" / path, std::ios::binary) << content;
        }
        return drovik::testing::runQuietly({"jar", "cf", (into / (name + ".jar")).string(), "-C", (into / "content").string(), "."}) == 0;
    });
    return folder.empty() ? folder : folder / (name + ".jar");
}

}  // namespace launcher::testing
