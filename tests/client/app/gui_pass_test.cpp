// The client's part of the GUI pass: the vignette's bands and the UI context's menu background
// (the dark fill while a session runs, the panorama otherwise).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/main_loop.h"
#include "client/app/screen_services.h"
#include "client/render/world/panorama.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

TEST(Vignette, NineteenBandsFadingFromSeventyWithHalvesRoundedUp) {
    const std::vector<VignetteBand> bands = vignetteBands(427, 240);
    ASSERT_EQ(bands.size(), 19u);  // i = 19 gives round(0.175) = 0 and is left out
    struct Expected {
        size_t i;
        int x, y;
        uint32_t alpha;
    };
    // alpha = round((1 - i/20)^2 x 70): 70, 63.175, 17.5 (up to 18), 0.7; offsets i x size / 40.
    for (const Expected& e : {Expected{0, 0, 0, 70}, Expected{1, 10, 6, 63}, Expected{10, 106, 60, 18},
                              Expected{18, 192, 108, 1}}) {
        EXPECT_EQ(bands[e.i].offsetX, e.x) << e.i;
        EXPECT_EQ(bands[e.i].offsetY, e.y) << e.i;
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
        EXPECT_EQ(spy.count("glDrawElements"), c.cubes) << c.session;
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

}  // namespace
}  // namespace drovik
