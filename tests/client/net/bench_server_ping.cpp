// The main thread's share of the multiplayer screen: copying a ping's snapshot of a full status
// (16 sample names, a 70 KB favicon) and normalising a downloaded skin.
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "client/app/core/text.h"
#include "client/net/server_ping.h"
#include "client/net/skins.h"

namespace {

// Measures two costs as mean seconds per call: copying a ping snapshot that holds a full status,
// and normalising an old-format skin. The status is built as JSON, parsed into the ping once and
// checked for completeness before the loops start. Both loops add result sizes to one sum, which
// also decides the exit code, so their work has a visible use.
template <class F>
double secondsPer(int rounds, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
    using namespace drovik;
    nlohmann::json status = {{"description", {{"text", "A server "}, {"extra", {{{"text", "with colour"}, {"color", "gold"}}}}}},
                             {"version", {{"name", "26.3"}, {"protocol", 777}}}};
    nlohmann::json sample = nlohmann::json::array();
    for (int i = 0; i < 16; ++i) sample.push_back({{"id", "00000000-0000-0000-0000-00000000000" + std::to_string(i % 10)}, {"name", "Player" + std::to_string(i)}});
    status["players"] = {{"max", 100}, {"online", 40}, {"sample", sample}};
    std::vector<uint8_t> png(70 * 1024);
    for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<uint8_t>(i * 31);
    status["favicon"] = "data:image/png;base64," + base64Encode(png);

    ServerPing ping;
    ping.update([&](PingSnapshot& s) { parseServerStatus(status, s); });
    size_t sink = 0;
    const PingSnapshot full = ping.snapshot();
    // A dropped favicon or a shortened sample would make the copy cheaper and the figure
    // meaningless, so the run stops with 1.
    if (full.favicon.size() != png.size() || full.sample.size() != 16) {
        std::printf("the status was not taken whole\n");
        return 1;
    }
    const double copy = secondsPer(20000, [&] { sink += ping.snapshot().favicon.size(); });
    // Seconds times 1e6 give microseconds; eight copies in milliseconds are seconds times 8 times
    // 1000, so 10 us a copy prints as 0.080 ms.
    std::printf("snapshot of a full status: %.2f us (eight a frame: %.3f ms; goal under 0.2 ms)\n", copy * 1e6,
                copy * 8e3);

    Image old;
    old.width = 64;
    old.height = 32;
    old.pixels.assign(64 * 32 * 4, 200);
    // The copy of the 8192 pixel bytes is made inside the timed call, so it counts, and old stays
    // unchanged for the next round.
    const double skin = secondsPer(20000, [&] { sink += net::normaliseSkin(Image(old)).pixels.size(); });
    std::printf("normaliseSkin of a 64 x 32 skin: %.4f ms\n", skin * 1e3);
    return sink == 0;
}
