// A stone block of the demo tree seen from the east and from the south, meshed by the renderer's
// own jobs and drawn by render with the block models' texture array: every pixel of the face that
// falls well inside one texel equals the Python world formula over that texel (read from the demo
// tree's PNG by an independent reader) with the side's directional shade, within 2 per channel,
// and both draw paths give the same image. Under water the face fogs towards the water colour
// over the water's fog range and the sky around it is the water colour. A block set by setBlock
// into the meshed scene is in the very next picture, with no update between, as the formula has it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_scenes.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scenes/kit_scenes.h"
#include "tests/kit/scoped_env.h"

namespace drovik {
namespace {

class WorldFrameSide : public gltest::GlTest {};

using frametest::kDistance;
using frametest::kFogColour;
using frametest::kRenderDistance;
using frametest::kView;
using frametest::kViews;
using frametest::kWaterColour;
using frametest::kWaterFog;
using frametest::SideView;

struct Frame {
    std::vector<uint8_t> pixels;  // empty: that draw path is not available
    int meshes = 0;
};

Frame drawStoneBlock(const SideView& view, bool multiDraw, bool byEdit = false) {
    Frame frame;
    frame.meshes = frametest::drawStoneBlockScene(view, multiDraw, byEdit);
    if (frame.meshes >= 0) frame.pixels = gltest::readPixels(0, 0, kView, kView);
    return frame;
}

double frac(double x) { return x - std::floor(x); }

using frametest::run;
using frametest::stonePng;

TEST_F(WorldFrameSide, StoneSideFacesMatchTheFormulaOverTheDemoTexels) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the oracle has it
    const std::string png = stonePng();
    ASSERT_FALSE(png.empty()) << "the demo tree has no stone picture";
    const std::string source = DROVIK_SOURCE_DIR;
    std::istringstream header(run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "' 0,0"));
    int size = 0;
    header >> size;
    ASSERT_GT(size, 0);
    const double tanHalf = std::tan(70.0 * 0.5 * 0.017453292);

    for (const SideView& view : kViews) {
        SCOPED_TRACE(view.name);
        const Frame perRun = drawStoneBlock(view, false);
        // The east face once more, the block set by an edit right before the frame.
        std::vector<std::pair<const char*, Frame>> frames;
        frames.emplace_back("meshed by the jobs", perRun);
        if (&view == &kViews[0]) frames.emplace_back("set by setBlock", drawStoneBlock(view, false, true));
        for (const auto& [how, frame] : frames) {
            SCOPED_TRACE(how);
            ASSERT_EQ(frame.pixels.size(), size_t(kView * kView * 4));
            EXPECT_EQ(frame.meshes, 1);

            // The pixels whose face point lies well inside one texel, and that texel.
            struct Probe {
                int px, py, tx, ty;
                double distance;
            };
            std::vector<Probe> probes;
            for (int py = 1; py < kView; py += 3)
                for (int px = 1; px < kView; px += 3) {
                    const double ndcX = (px + 0.5) / (kView / 2) - 1, ndcY = (py + 0.5) / (kView / 2) - 1;
                    const double right = ndcX * tanHalf * kDistance, up = ndcY * tanHalf * kDistance;
                    double u = 0, v = 0;
                    if (!view.hit(view.eye, right, up, u, v)) continue;
                    const double su = u * size, sv = v * size;
                    if (frac(su) < 0.2 || frac(su) > 0.8 || frac(sv) < 0.2 || frac(sv) > 0.8) continue;
                    probes.push_back({px, py, int(su), int(sv), std::sqrt(kDistance * kDistance + right * right + up * up)});
                }
            ASSERT_GE(probes.size(), 20u);

            std::string places;
            for (const Probe& p : probes) places += " " + std::to_string(p.tx) + "," + std::to_string(p.ty);
            std::istringstream texels(run("python3 '" + source + "/tests/client/ui/png_decode.py' '" + png + "'" + places));
            std::string skip;
            for (int field = 0; field < 6; ++field) texels >> skip;  // size, colour type, depth, alphas
            std::ostringstream lines;
            lines.precision(9);
            for (size_t i = 0; i < probes.size(); ++i) {
                std::string hex;
                texels >> hex;
                ASSERT_EQ(hex.size(), 8u) << "no texel from Python";
                const unsigned rgba = unsigned(std::stoul(hex, nullptr, 16));
                // Texel, no tint, the side's shade, full sky light, no block light, brightness 0.5.
                lines << (rgba >> 24) << ' ' << ((rgba >> 16) & 255) << ' ' << ((rgba >> 8) & 255) << " 255 255 255 "
                      << view.shadeByte << " 255 0 0.5 " << probes[i].distance << ' ' << 0.6 * 16 * kRenderDistance << ' '
                      << 16 * kRenderDistance;
                const auto& fogColour = view.underWater ? kWaterColour : kFogColour;
                if (view.underWater) lines << ' ' << kWaterFog[0] << ' ' << kWaterFog[1];
                else lines << " 1e9 2e9";
                lines << ' ' << fogColour[0] << ' ' << fogColour[1] << ' ' << fogColour[2] << '\n';
            }
            const auto folder = kit::freshFolder("world-frame-side-oracle");
            kit::writeTextFile(folder / "in.txt", lines.str());
            std::istringstream expected(run("python3 '" + source + "/tests/client/render/world/world_oracle.py' < '" +
                                            (folder / "in.txt").string() + "'"));
            int worst = 0;
            for (const Probe& p : probes) {
                std::array<int, 3> want{-1, -1, -1};
                expected >> want[0] >> want[1] >> want[2];
                const uint8_t* got = &frame.pixels[size_t((p.py * kView + p.px) * 4)];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(int(got[c]), want[size_t(c)], 2)
                        << "pixel " << p.px << "," << p.py << " texel " << p.tx << "," << p.ty << " channel " << c;
                    worst = std::max(worst, std::abs(int(got[c]) - want[size_t(c)]));
                }
            }
            EXPECT_LE(worst, 2);
            // Around the block, the sky: under water all of it the water colour.
            if (view.underWater) {
                const uint8_t* corner = &frame.pixels[0];
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(corner[c]), int(kWaterColour[size_t(c)] * 255 + 0.5f), 1) << c;
            }
        }

        const Frame multi = drawStoneBlock(view, true);
        if (!multi.pixels.empty()) EXPECT_EQ(multi.pixels, perRun.pixels) << "the multi-draw path differs";
    }
}

}  // namespace
}  // namespace drovik
