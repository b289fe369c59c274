// The server list's frame on the machine's GL (Mesa under Xvfb here): eight visible rows whose
// ping snapshots each carry a 70 KB favicon and 16 sample names, under the mouse with the
// players' tooltip, drawn through the drawing context with the demo tree's sprites and font.
// Prints the frame's CPU milliseconds (the calling thread's CPU time; goal under 0.5 ms) and
// the wall time until the GPU is done, each frame handed to the GPU and finished before the next.
//
//   bench_server_list [frames]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/net/server_list.h"
#include "client/net/server_ping.h"
#include "client/resources/language.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/server_row.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_textures.h"

namespace {

using namespace drovik;

// A 64 x 64 picture of noise, padded after its end to 70 KB (readers stop at the end chunk).
std::vector<uint8_t> favicon(int seed) {
    Image image;
    image.width = image.height = 64;
    uint32_t x = 2463534242u + uint32_t(seed);
    for (int i = 0; i < 64 * 64 * 4; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        image.pixels.push_back(uint8_t(i % 4 == 3 ? 255 : x));
    }
    const std::string bytes = kit::pngBytes(image);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    out.resize(70 * 1024, 0);
    return out;
}

// Takes the row's calls and draws nothing: the row's own work without the GL driver's.
class NullCanvas : public ServerRowCanvas {
public:
    double timeMs() const override { return 1000; }
    void text(const std::string& t, int, int, uint32_t, bool, bool) override { sink += t.size(); }
    void sprite(const std::string& n, int, int, int, int) override { sink += n.size(); }
    void favicon(const Image&, std::unique_ptr<Texture>&, int, int) override { ++sink; }
    void unknownIcon(int, int) override { ++sink; }
    void fill(int, int, int, int, uint32_t) override { ++sink; }
    void tooltip(const std::string& t, int, int, int, int, int, int) override { sink += t.size(); }
    void pointingHand() override { ++sink; }
    size_t sink = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::optional<gltest::GlContext> context;
    try {
        context.emplace();
    } catch (const std::exception& e) {
        std::printf("no GL context: %s\n", e.what());
        return 0;
    }
    uitest::GuiHarness harness(427, 400, 2, true);
    harness.g().setCachedTextRuns(true);  // as the client draws
    uitest::FakeUiContext ui(harness.font());
    uitest::RecordingNavigator navigator(ui);
    const std::filesystem::path game = kit::freshFolder("bench-server-list");
    {
        ServerList list(game);
        for (int i = 0; i < 8; ++i)
            list.add(std::make_shared<ServerEntry>(ServerEntry{"Server " + std::to_string(i), "s" + std::to_string(i) + ".example", {}}), false);
        list.save();
    }
    Language language;
    GameOptions options;
    ScreenServices services;
    services.language = &language;
    services.font = &harness.font();
    services.options = &options;
    services.gameDir = game;
    int seed = 0;
    auto screen = std::make_unique<JoinMultiplayerScreen>(navigator, services, [&seed](const std::string&) {
        auto ping = std::make_shared<ServerPing>();
        const std::vector<uint8_t> icon = favicon(seed++);
        ping->update([&](PingSnapshot& s) {
            s.state = PingState::Online;
            s.message = PingMessage::None;
            s.description = {TextSpan{"A server of the benchmark with a description long enough to wrap onto its second line",
                                      0x55FF55, true}};
            s.hasPlayers = true, s.online = 40, s.max = 100;
            for (int n = 0; n < 16; ++n) s.sample.push_back("Player" + std::to_string(n));
            s.unlisted = 24;
            s.pingMs = 42;
            s.favicon = icon;
        });
        return ping;
    });
    screen->resize(427, 400);
    const auto frame = [&] {
        harness.beginFrame(427, 400);
        // Over the first row's player count: its tooltip is drawn too.
        screen->render(harness.g(), 61 + 288 - 20, 35 + 5, FrameTime{1000, 1});
        harness.renderer().endFrame();
    };
    for (int i = 0; i < 50; ++i) frame();  // pings started, icons decoded, lines wrapped
    int withIcon = 0;
    for (const auto& row : screen->list()->rows)
        if (dynamic_cast<ServerRow&>(*row).hasIcon()) ++withIcon;
    gltest::finishGpu();
    // Each frame ends as the client's does, its commands handed to the GPU (the client's buffer
    // swap): without it llvmpipe keeps binning frame after frame into one ever larger scene,
    // whose memory this thread then grows and copies. The GPU's own work stays out of the CPU
    // figure and in the wall time.
    // Glyph by glyph, then with the cached text runs the client draws with.
    double cpu = 0, wall = 0, glyphCpu = 0, glyphWall = 0;
    for (const bool runs : {false, true}) {
        harness.g().setCachedTextRuns(runs);
        for (int i = 0; i < 10; ++i) frame();
        gltest::finishGpu();
        double sum = 0;
        const double ms = kit::millis([&] {
            for (int i = 0; i < frames; ++i) {
                const double cpu0 = kit::threadCpuMs();
                frame();
                sum += kit::threadCpuMs() - cpu0;
                gltest::finishGpu();
            }
        });
        (runs ? cpu : glyphCpu) = sum;
        (runs ? wall : glyphWall) = ms;
    }
    // The rows' own work: the same eight rows drawn on a canvas that draws nothing.
    NullCanvas canvas;
    double rowsCpu = 0;
    for (int i = 0; i < frames; ++i) {
        const double cpu0 = kit::threadCpuMs();
        for (size_t r = 0; r < screen->list()->rows.size(); ++r) {
            const Rect rect = screen->list()->rowRect(int(r));
            dynamic_cast<ServerRow&>(*screen->list()->rows[r]).draw(canvas, rect, rect.x + 288 - 20, rect.y + 5, r == 0);
        }
        rowsCpu += kit::threadCpuMs() - cpu0;
    }
    std::printf("server list frame, %zu rows (%d with a 70 KB favicon), 16 sample names each: %.3f ms CPU "
                "(goal under 0.5), %.3f ms wall with the GPU, over %d frames\n",
                screen->list()->rows.size(), withIcon, cpu / frames, wall / frames, frames);
    std::printf("  glyph by glyph (without the cached text runs): %.3f ms CPU, %.3f ms wall\n", glyphCpu / frames,
                glyphWall / frames);
    std::printf("  of which the rows' own work (the same rows on a canvas that draws nothing): %.3f ms CPU\n",
                rowsCpu / frames);
    screen.reset();
    std::filesystem::remove_all(game);
    return 0;
}
