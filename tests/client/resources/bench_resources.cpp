// Resource lookups per second through stacks of 1, 8 and 32 packs, folder packs and ZIP packs:
// a hit in the bottom pack (the whole stack is walked), a hit in the top pack, and a miss (every
// pack and then the base folder are asked).
#include <chrono>
#include <cstdio>

#include "client/resources/resource_manager.h"
#include "common/archive/zip_archive.h"
#include "tests/client/resources/resource_test_support.h"

using namespace drovik;
using drovik::testing::ScratchFolder;
using drovik::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Matches the 64 indexes that perSecond passes to a lookup, so one batch asks for each file of a
// pack once.
constexpr int filesPerPack = 64;

// Puts a number between two texts: numbered("/f", 5, ".png") gives "/f5.png".
std::string numbered(const char* prefix, int n, const char* suffix = "") {
    std::string text = prefix;
    text += std::to_string(n);
    text += suffix;
    return text;
}

// Runs `lookup` for about a third of a second and returns lookups per second.
template <class Lookup>
double perSecond(Lookup lookup) {
    using Clock = std::chrono::steady_clock;
    long count = 0;
    auto start = Clock::now();
    auto end = start + std::chrono::milliseconds(300);
    // The clock is read once per 64 lookups, to keep its own cost out of the figure. The lookup
    // therefore has to accept indexes 0 to 63.
    while (Clock::now() < end) {
        for (int i = 0; i < 64; ++i) lookup(i);
        count += 64;
    }
    // The last batch can run past the 300 ms, so the real elapsed time is the divisor, not the
    // planned one.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return static_cast<double>(count) / seconds;
}

// Builds the stack from the bottom up: pack 0 is pushed first and the last one is on top. Pack p
// keeps its files under textures/p<p>, so no two packs share a path and a hit has exactly one pack
// that can answer it.
ResourceSourceList makeStack(const fs::path& root, int packs, bool zipped) {
    ResourceSourceList stack;
    for (int p = 0; p < packs; ++p) {
        fs::path folder = root / numbered("pack", p);
        for (int f = 0; f < filesPerPack; ++f)
            writeFile(folder / "assets/zuriredev/textures" / numbered("p", p) / numbered("f", f, ".png"),
                      std::string(200, static_cast<char>('a' + f % 26)));
        if (!zipped) {
            stack.push_back(makeDirectoryPack(folder));
            continue;
        }
        fs::path archive = root / numbered("pack", p, ".zip");
        drovik::testing::zipFolder(folder, archive);
        // The folder was only the input for the archive here; the stack gets the ZIP pack alone,
        // which takes over the opened archive by move.
        stack.push_back(makeZipPack(std::move(*ZipArchive::open(archive))));
    }
    return stack;
}

}  // namespace

int main() {
    ScratchFolder dir;
    writeFile(dir / "assets/zuriredev/base.txt", "base");
    std::printf("%-7s %5s %16s %16s %16s %16s\n", "packs", "count", "hit bottom/s", "hit top/s", "miss read/s",
                "miss exists/s");
    for (bool zipped : {false, true}) {
        for (int packs : {1, 8, 32}) {
            // Each combination gets a root of its own, such as "folder8" or "zip32", so no stack
            // finds files written for another.
            fs::path root = dir / numbered(zipped ? "zip" : "folder", packs);
            ResourceManager resources(dir / "assets", makeStack(root, packs, zipped));
            auto location = [](int pack, int file) {
                return ResourceLocation{"zuriredev", numbered("textures/p", pack) + numbered("/f", file % filesPerPack, ".png")};
            };
            // The locations are built before timing starts, so that string building does not count
            // as lookup time. With one pack, bottom and top name the same files.
            std::vector<ResourceLocation> bottom, top, miss;
            for (int i = 0; i < 64; ++i) {
                bottom.push_back(location(0, i));
                top.push_back(location(packs - 1, i));
                miss.push_back({"zuriredev", numbered("textures/missing/f", i, ".png")});
            }
            // Adding each result to a sum that is tested after the runs keeps the compiler from
            // dropping lookups whose results would otherwise be unused.
            size_t sink = 0;
            // The read is dereferenced directly, which relies on makeStack having written every
            // location in the bottom and top lists.
            double hitBottom = perSecond([&](int i) { sink += resources.read(bottom[i])->size(); });
            double hitTop = perSecond([&](int i) { sink += resources.read(top[i])->size(); });
            double missRead = perSecond([&](int i) { sink += resources.read(miss[i]).has_value(); });
            double missExists = perSecond([&](int i) { sink += resources.exists(miss[i]); });
            std::printf("%-7s %5d %16.0f %16.0f %16.0f %16.0f\n", zipped ? "zip" : "folder", packs, hitBottom, hitTop,
                        missRead, missExists);
            if (sink == 0) std::printf("(nothing read)\n");
        }
    }
    return 0;
}
