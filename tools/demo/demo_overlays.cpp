#include "tools/demo/demo_overlays.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/app/core/image.h"
#include "tools/demo/demo_canvas.h"
#include "tests/kit/kit_textures.h"

namespace drovik::demo {
namespace {

uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Clouds: cells of 4 x 4 texels kept where a smoothed random field is high, so they join into
// flat clouds of a few cells with clear sky between them.
Image clouds() {
    Image image = kit::solidImage(256, 256, {0, 0, 0, 0});
    constexpr int kCells = 64;
    auto field = [](int cx, int cy) { return int(mix(uint32_t((cy & 63) * 64 + (cx & 63)) + 77u) & 255); };
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += field(cx + dx, cy + dy);
            if (sum < 9 * 150) continue;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) put(image, cx * 4 + x, cy * 4 + y, 255, 255, 255, 255);
        }
    return image;
}

// Rain: eight streaks of 8 x 8 texels, each a broken line of drops along x, fading at its ends.
Image rain() {
    Image image = kit::solidImage(64, 8, {0, 0, 0, 0});
    for (int streak = 0; streak < 8; ++streak)
        for (int x = 0; x < 8; ++x) {
            if ((mix(uint32_t(streak * 8 + x) + 5u) & 3) == 0) continue;  // a gap between drops
            const uint8_t alpha = uint8_t(x == 0 || x == 7 ? 120 : 220);
            for (int y = 3; y <= 4; ++y) put(image, streak * 8 + x, y, 210, 220, 255, alpha);
        }
    return image;
}

// Crack stage `stage` (0..9): lines from the middle towards the edges, longer and more of them
// with each stage, dark grey with a lighter rim; everything else clear.
Image cracks(int stage) {
    Image image = kit::solidImage(16, 16, {0, 0, 0, 0});
    const int arms = 2 + stage / 2, reach = 2 + stage * 6 / 9;
    static const int kDirections[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (int arm = 0; arm < arms; ++arm) {
        int x = 8, y = 8;
        const int* d = kDirections[(arm * 3 + 1) % 8];
        for (int step = 0; step < reach; ++step) {
            const uint32_t wobble = mix(uint32_t(arm * 31 + step * 7 + 3));
            x += d[0] + ((wobble & 3) == 0 ? (d[1] != 0 ? 1 : 0) : 0);
            y += d[1] + ((wobble & 3) == 1 ? (d[0] != 0 ? 1 : 0) : 0);
            if (x < 0 || x > 15 || y < 0 || y > 15) break;
            put(image, x, y, 40, 40, 40, 255);
            if (x + 1 <= 15 && image.pixels[size_t(y * 16 + x + 1) * 4 + 3] == 0) put(image, x + 1, y, 100, 100, 100, 255);
        }
    }
    return image;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoOverlayFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("zuriredev/textures/environment/clouds.png", kit::pngBytes(clouds()));
    files.emplace_back("zuriredev/textures/environment/rain.png", kit::pngBytes(rain()));
    for (int stage = 0; stage < 10; ++stage)
        files.emplace_back("zuriredev/textures/block/destroy_stage_" + std::to_string(stage) + ".png",
                           kit::pngBytes(cracks(stage)));
    return files;
}

}  // namespace drovik::demo
