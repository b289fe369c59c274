// The start-up cost of an options file whose resourcePacks names one folder pack N times: the
// options read, the source list the reloader is given (one source per listed id, the same source
// for every copy, as its cache gives), the English table read through it and 10 misses. "as
// named" is the list as the file names it, "kept once" the list the options reader now gives.
//
//   bench_duplicate_packs [largest N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/options_file.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "tests/client/resources/resource_test_support.h"

using namespace drovik;
using drovik::testing::ScratchFolder;
using drovik::testing::writeFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::vector<std::string> split(const std::string& packs) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start <= packs.size()) {
        size_t end = packs.find('|', start);
        if (end == std::string::npos) end = packs.size();
        if (end > start) ids.push_back(packs.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

// The sources, the English table and the misses through the list; the milliseconds.
double startUp(const fs::path& assets, const fs::path& packRoot, const std::vector<std::string>& ids, size_t& entries) {
    const Clock::time_point start = Clock::now();
    std::map<std::string, std::shared_ptr<const ResourceSource>> cache;
    ResourceSourceList sources;
    for (const std::string& id : ids) {
        auto [at, added] = cache.try_emplace(id);
        if (added) at->second = makeDirectoryPack(packRoot);
        sources.push_back(at->second);
    }
    ResourceManager resources(assets, std::move(sources));
    const Language language(resources, "en_us");
    entries = language.size();
    const ResourceLocation missing = ResourceLocation::parse("zuriredev:textures/none.png");
    for (int i = 0; i < 10; ++i)
        if (resources.exists(missing)) std::abort();
    return msSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long largest = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000;
    ScratchFolder scratch;
    const fs::path assets = scratch / "assets", pack = scratch / "pack";
    writeFile(assets / "zuriredev/lang/en_us.json", R"({"a": "b"})");
    writeFile(pack / "pack.mcmeta", R"({"pack": {"pack_format": 97, "description": "bench"}})");
    std::string table = "{";
    for (int i = 0; i < 200; ++i) table += (i ? ", \"key." : "\"key.") + std::to_string(i) + "\": \"text\"";
    writeFile(pack / "assets/zuriredev/lang/en_us.json", table + "}");

    std::printf("bench_duplicate_packs: one folder pack named N times in resourcePacks (English table of 200 keys)\n");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%9s %12s %10s %16s %16s %9s\n", "N", "read ms", "kept", "as named ms", "kept once ms", "ratio");
    for (long n = 1; n <= largest; n *= 10) {
        std::string text = "resourcePacks:p";
        for (long i = 1; i < n; ++i) text += "|p";
        text += "\n";
        const OptionsFile file = OptionsFile::parse(text);
        const Clock::time_point readStart = Clock::now();
        GameOptions options;
        options.load(file);
        const double read = msSince(readStart);
        const std::vector<std::string> named = split(file.getString("resourcePacks", ""));
        size_t entriesNamed = 0, entriesKept = 0;
        const double before = startUp(assets, pack, named, entriesNamed);
        const double after = startUp(assets, pack, options.resourcePacks, entriesKept);
        if (entriesNamed != entriesKept) std::abort();
        std::printf("%9ld %12.2f %10zu %16.2f %16.2f %9.1f\n", n, read, options.resourcePacks.size(), before, after,
                    after > 0 ? before / after : 0.0);
    }
    return 0;
}
