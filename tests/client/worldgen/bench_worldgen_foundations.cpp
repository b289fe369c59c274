// Figures for the world-generation foundations: the digests against OpenSSL's, the random draws,
// the named sources that noise set-up makes by the hundred, and the JSON tree against nlohmann's
// own document type on a large file in the shape of world-generation data.
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "client/worldgen/digest.h"
#include "client/worldgen/json.h"
#include "client/worldgen/random.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::worldgen;
using kit::best;

namespace {

// Times digests, seed hashing, random draws, named random sources and JSON parsing, and prints
// each as a rate. Each section runs its work inside best, which gives back milliseconds, so
// amounts are divided by that time and by 1e3 to reach millions per second. Loop results are
// folded into this volatile variable, which keeps the compiler from dropping work whose result
// nobody reads. The sections are independent, but the generators in main carry their state from
// one repeat to the next.
volatile uint64_t sink;

// Milliseconds for `count` digests of `data`, by our own function and through OpenSSL's EVP.
template <size_t N>
std::pair<double, double> digestTimes(std::array<uint8_t, N> (*own)(const void*, size_t), const EVP_MD* type,
                                      const std::vector<uint8_t>& data, int count) {
    // One buffer of OpenSSL's largest digest size serves both MD5 and SHA-256, whatever N is.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const double ours = best(5, [&] {
        for (int i = 0; i < count; ++i) sink = sink + own(data.data(), data.size())[0];
    });
    const double openssl = best(5, [&] {
        for (int i = 0; i < count; ++i) {
            // The one-shot call covers set-up, hashing and finish, as the call to own does, so
            // both loops time a whole digest. The null last argument selects no particular engine.
            EVP_Digest(data.data(), data.size(), out, &length, type, nullptr);
            sink = sink + out[0];
        }
    });
    return {ours, openssl};
}

void digestFigures(const char* label, size_t size, int count) {
    std::vector<uint8_t> data(size);
    // The cast keeps the value modulo 256. As 131 is odd, each run of 256 bytes holds every byte
    // value once: 7, 138, 13 and so on.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    const double bytes = static_cast<double>(size) * count;
    const auto [ownMd5, sslMd5] = digestTimes(md5, EVP_md5(), data, count);
    const auto [ownSha, sslSha] = digestTimes(sha256, EVP_sha256(), data, count);
    // Bytes per millisecond over 1e3 is MB/s: 20 bytes times 200000 are 4,000,000 bytes, and 2 ms
    // for them would print 2000. The ratio is OpenSSL's time over ours, so above 1 means ours is
    // faster.
    std::printf("%-22s md5 %8.1f MB/s (OpenSSL %8.1f, ratio %.2f)   sha256 %8.1f MB/s (OpenSSL %8.1f, ratio %.2f)\n",
                label, bytes / ownMd5 / 1e3, bytes / sslMd5 / 1e3, sslMd5 / ownMd5, bytes / ownSha / 1e3,
                bytes / sslSha / 1e3, sslSha / ownSha);
}

// A document shaped like world-generation data: many small objects with numbers and names.
std::string worldgenLikeDocument(int entries) {
    std::string text = "{\"biomes\": [\n";
    for (int i = 0; i < entries; ++i) {
        text += "  {\"biome\": \"zuriredev:biome_";
        text += std::to_string(i % 97);
        text += "\", \"parameters\": {";
        const char* names[] = {"temperature", "humidity", "continentalness", "erosion", "depth", "weirdness"};
        for (const char* n : names) {
            text += '"';
            text += n;
            text += "\": [";
            text += std::to_string(-1.0 + (i % 13) * 0.15);
            text += ", ";
            text += std::to_string(0.05 * (i % 7));
            // The separator can follow the last name too, because the offset key comes after the
            // loop.
            text += "], ";
        }
        text += "\"offset\": 0.0}}";
        // The last entry gets no comma, which JSON would reject before the closing bracket.
        text += i + 1 < entries ? ",\n" : "\n";
    }
    return text + "]}\n";
}

}  // namespace

int main() {
    std::printf("digests (best of 5)\n");
    // Tiny inputs show the fixed cost of a call; the 1 MiB buffers show the speed over long data.
    digestFigures("names of 20 bytes", 20, 200000);
    digestFigures("buffers of 1 MiB", 1 << 20, 64);

    const int names = 200000;
    const double md5Seeds = best(5, [&] {
        for (int i = 0; i < names; ++i) sink = sink + md5Seed("zuriredev:octave_-7").lo;
    });
    std::printf("md5Seed: %.2f M names/s\n", names / md5Seeds / 1e3);

    const int draws = 20000000;
    LegacyRandomSource legacy(42);
    XoroshiroRandomSource xoroshiro(42);
    // Draws through the base references are timed as code holding just a RandomSource would make
    // them; nextIntBelow is called on the concrete type.
    RandomSource& virtualLegacy = legacy;
    RandomSource& virtualXoroshiro = xoroshiro;
    const double legacyInts = best(3, [&] {
        for (int i = 0; i < draws; ++i) sink = sink + static_cast<uint32_t>(virtualLegacy.nextInt(1000));
    });
    const double xoroshiroLongs = best(3, [&] {
        for (int i = 0; i < draws; ++i) sink = sink + static_cast<uint64_t>(virtualXoroshiro.nextLong());
    });
    const double xoroshiroBounded = best(3, [&] {
        for (int i = 0; i < draws; ++i) sink = sink + static_cast<uint32_t>(xoroshiro.nextIntBelow(1000));
    });
    const double xoroshiroDoubles = best(3, [&] {
        // A local sum avoids a volatile read and write for each draw; one store at the end is
        // enough to keep the loop.
        double sum = 0;
        for (int i = 0; i < draws; ++i) sum += virtualXoroshiro.nextDouble();
        sink = sink + static_cast<uint64_t>(sum);
    });
    std::printf("draws (M/s): legacy nextInt(1000) %.0f, xoroshiro nextLong %.0f, nextIntBelow(1000) %.0f, "
                "nextDouble %.0f\n",
                draws / legacyInts / 1e3, draws / xoroshiroLongs / 1e3, draws / xoroshiroBounded / 1e3,
                draws / xoroshiroDoubles / 1e3);

    const XoroshiroPositionalRandomFactory factory(0x1234, 0x5678);
    const int named = 500000;
    const double forName = best(3, [&] {
        // Each turn makes a new source and takes a single draw from it, so the figure is mainly
        // the cost of making sources.
        for (int i = 0; i < named; ++i) sink = sink + static_cast<uint64_t>(factory.forName("zuriredev:aquifer")->nextLong());
    });
    const double forPosition = best(3, [&] {
        for (int i = 0; i < named; ++i) sink = sink + static_cast<uint64_t>(factory.forPosition(i, 64, -i)->nextLong());
    });
    std::printf("positional sources (M/s): forName %.2f, forPosition %.2f\n", named / forName / 1e3,
                named / forPosition / 1e3);

    const std::string document = worldgenLikeDocument(20000);
    JsonValue tree;
    std::string error;
    const double ours = best(5, [&] {
        // The tree outlives the repeats, so later runs parse into one already filled. The nlohmann
        // document below is a temporary, built and destroyed within each timed run.
        if (!parseJson(document, tree, error)) std::printf("parse failed: %s\n", error.c_str());
    });
    const double peer = best(5, [&] { sink = sink + nlohmann::json::parse(document).size(); });
    const double mb = static_cast<double>(document.size()) / 1e6;
    std::printf("JSON tree: %.1f MB in %.1f ms (%.0f MB/s); nlohmann document %.1f ms (%.0f MB/s); ratio %.2f\n", mb,
                ours, mb / ours * 1e3, peer, mb / peer * 1e3, peer / ours);
    return 0;
}
