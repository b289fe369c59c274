// The client's part of the GUI pass: the vignette's bands and the UI context's menu background
// (the dark fill while a session runs, the panorama otherwise).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/main_loop.h"
#include "client/app/screen_services.h"
#include "client/render/world/panorama.h"
#include "tests/client/ui/widget_test_support.h"
#include "client/ui/gui_renderer.h"
#include "tests/client/ui/ui_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

TEST(Vignette, NineteenFramesFadingFromSeventyWithHalvesRoundedUp) {
    const std::vector<VignetteBand> bands = vignetteBands(427, 240);
    ASSERT_EQ(bands.size(), 19u);  // i = 19 gives round(0.175) = 0 and is left out
    struct Expected {
        size_t i;
        int x, y, innerX, innerY;
        uint32_t alpha;
    };
    // alpha = round((1 - i/20)^2 x 70): 70, 63.175, 17.5 (up to 18), 0.7; steps i x size / 40.
    for (const Expected& e : {Expected{0, 0, 0, 10, 6, 70}, Expected{1, 10, 6, 21, 12, 63},
                              Expected{10, 106, 60, 117, 66, 18}, Expected{18, 192, 108, 202, 114, 1}}) {
        EXPECT_EQ(bands[e.i].offsetX, e.x) << e.i;
        EXPECT_EQ(bands[e.i].offsetY, e.y) << e.i;
        EXPECT_EQ(bands[e.i].innerX, e.innerX) << e.i;
        EXPECT_EQ(bands[e.i].innerY, e.innerY) << e.i;
        EXPECT_EQ(bands[e.i].colour, e.alpha << 24) << e.i;
    }
}

// The window tests of this program end GLFW, which unloads Mesa's driver: a driver that has
// compiled programs would then leave allocations the leak checker cannot name. Keeping every
// driver module that is loaded now loaded for the rest of the process avoids that.
void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class GameUiContextTest : public gltest::GlTest {
protected:
    void TearDown() override {
        keepGlDriversLoaded();
        gltest::GlTest::TearDown();
    }
};

TEST_F(GameUiContextTest, BackgroundIsTheDarkFillWhileASessionRunsElseThePanorama) {
    uitest::GuiHarness harness(320, 240);
    PanoramaRenderer renderer([](unsigned) { return Image{1, 1, {200, 40, 40, 255}}; });
    Panorama panorama(renderer);
    GameOptions options;
    options.menuBackgroundBlurriness = 0;
    ScreenServices services;
    services.font = &harness.font();
    services.panorama = &panorama;
    services.options = &options;
    GameUiContext ui(services);
    EXPECT_EQ(&ui.font(), &harness.font());
    EXPECT_EQ(ui.translate("menu.quit"), "menu.quit");  // no language: the key itself

    struct Case {
        bool session;
        size_t cubes;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
        int sessionStandIn = 0;
        services.session = c.session ? reinterpret_cast<GameSession*>(&sessionStandIn) : nullptr;
        gltest::GlSpy spy;
        spy.wrap<glDrawElements>();
        uitest::QuadRecorder quads(spy);
        harness.beginFrame(320, 240);
        ui.renderBackgroundBelow(harness.g(), 320, 240, 1.0f, 40);
        harness.renderer().endFrame();
        // The cube's draws beside the GUI's indexed quads.
        EXPECT_EQ(spy.count("glDrawElements") - harness.renderer().batchesDrawn(), c.cubes) << c.session;
        const auto fill = [&](float y0, uint32_t argb) {
            return std::count_if(quads.quads().begin(), quads.quads().end(), [&](const uitest::RecordedQuad& q) {
                return q.texture == harness.white() && q.x0 == 0 && q.y0 == y0 && q.x1 == 320 && q.y1 == 240 &&
                       q.argb == argb;
            });
        };
        // The session's fill ignores the top edge; the panorama's darkening starts at it.
        EXPECT_EQ(fill(0, 0xC8101010), c.session ? 1 : 0);
        EXPECT_EQ(fill(40, 0x40000000), c.session ? 0 : 1);
    }
}

// The vignette drawn over grey on Mesa, pixel for pixel against python3's nested frames: a
// darkening towards the edges, no lines across the view, the centre untouched.
TEST_F(GameUiContextTest, VignetteIsNestedFramesDarkeningTowardsTheEdges) {
    struct Case {
        int width, height, scale;
    };
    for (const Case& c : {Case{427, 240, 2}, Case{163, 97, 1}}) {
        const int w = c.width * c.scale, h = c.height * c.scale;
        uitest::DrawTarget target(w, h);
        glClearColor(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GuiRenderer renderer;
        renderer.beginFrame(w, h, c.scale);
        drawVignette(renderer, c.width, c.height);
        renderer.endFrame();
        const std::vector<uint8_t> pixels = target.pixels();

        const std::string oracle = kit::commandOutput("python3 -S '" + std::string(DROVIK_SOURCE_DIR) +
                                                      "/tests/client/app/vignette_oracle.py' " + std::to_string(c.width) +
                                                      " " + std::to_string(c.height) + " " + std::to_string(c.scale) + " 128");
        std::istringstream rows(oracle);
        std::string line;
        int y = 0, wrong = 0;
        std::string firstWrong;
        for (; std::getline(rows, line) && y < h; ++y) {
            std::istringstream runs(line);
            std::string run;
            int x = 0;
            while (runs >> run) {
                const int value = std::stoi(run.substr(0, run.find('*')));
                const int count = std::stoi(run.substr(run.find('*') + 1));
                for (int k = 0; k < count && x < w; ++k, ++x) {
                    const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                    if (std::abs(int(p[0]) - value) > 1 || p[0] != p[1] || p[1] != p[2]) {
                        if (wrong++ == 0)
                            firstWrong = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) +
                                         " against " + std::to_string(value);
                    }
                }
            }
            ASSERT_EQ(x, w) << "row " << y << " of the oracle";
        }
        ASSERT_EQ(y, h) << oracle.substr(0, 200);
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << ", first at " << firstWrong;
        // The look: darkest at the corner and along the edges, the centre as it was.
        const auto red = [&](int x, int yy) { return int(pixels[(size_t(yy) * size_t(w) + size_t(x)) * 4]); };
        EXPECT_EQ(red(w / 2, h / 2), 128);
        EXPECT_LT(red(0, 0), red(w / 4, h / 4));
        EXPECT_EQ(red(0, 0), red(w / 2, 0));
        EXPECT_EQ(red(0, h / 2), red(0, 0));
    }
}

}  // namespace
}  // namespace drovik
