// The demo tree's entities and a painting drawn head-on on Mesa into the default framebuffer:
// chosen pixels against python3's texel x shade x light (with the hurt mix and the wool tint)
// from the demo PNGs.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/entity_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

constexpr int kSize = 64;  // the harness's window

// An orthographic view of camera-relative x in [left, right] and y in [bottom, top].
struct View {
    float left, right, bottom, top;
    Matrix4f projection() const { return Matrix4f::orthographic(left, right, bottom, top, 0.1f, 100.0f); }
    int column(double x) const { return int(std::floor((x - left) / (right - left) * kSize)); }
    int row(double y) const { return int(std::floor((y - bottom) / (top - bottom) * kSize)); }
};

// One pixel to check: where (camera-relative, in blocks), which texel of which picture, the
// face's normal in world space, and the draw's light, hurt and tint.
struct Probe {
    std::string label;
    double x, y;
    std::string png;  // below the assets' zuriredev/textures/
    int tx, ty;
    std::array<float, 3> normal;
    std::array<float, 3> light;
    float hurt;
    std::array<float, 3> tint;
};

class EntityPixels : public gltest::GlTest {
protected:
    testing::EntityTempDir dir;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<EntityRenderer> renderer;

    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        testing::writeDemoEntities(dir.path());
        resources = std::make_unique<ResourceManager>(dir.path() / "assets", ResourceSourceList{});
        renderer = EntityRenderer::create(*resources, dir.path());
    }
    void TearDown() override {
        renderer.reset();
        gltest::GlTest::TearDown();
    }

    void clear() {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Reads each probe's pixel and compares it with the oracle's colour (within one step of
    // rounding); "discard" expects the clear colour.
    void check(const View& view, const std::vector<Probe>& probes) {
        const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, kSize, kSize);
        std::string input;
        for (const Probe& p : probes) {
            std::ostringstream line;
            line << (dir.path() / "assets/zuriredev/textures" / p.png).string() << ' ' << p.tx << ' ' << p.ty << ' '
                 << p.normal[0] << ' ' << p.normal[1] << ' ' << p.normal[2] << ' ' << p.light[0] << ' ' << p.light[1]
                 << ' ' << p.light[2] << ' ' << p.hurt << ' ' << p.tint[0] << ' ' << p.tint[1] << ' ' << p.tint[2]
                 << '\n';
            input += line.str();
        }
        testing::writeEntityTestFile(dir.path() / "probes.txt", input);
        std::istringstream answers(testing::entityCommandOutput(
            std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/entity_pixel_oracle.py' < '" +
            (dir.path() / "probes.txt").string() + "'"));
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.label);
            std::string first;
            ASSERT_TRUE(answers >> first);
            int expected[3] = {51, 102, 153};  // the clear colour
            if (first != "discard") {
                expected[0] = std::stoi(first);
                answers >> expected[1] >> expected[2];
            }
            const int c = view.column(p.x), r = view.row(p.y);
            ASSERT_TRUE(c >= 0 && c < kSize && r >= 0 && r < kSize);
            const uint8_t* px = &pixels[(size_t(r) * kSize + size_t(c)) * 4];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(px[k]), expected[k], 1) << "channel " << k;
        }
    }
};

constexpr std::array<float, 3> kWhite{1, 1, 1};
constexpr std::array<float, 3> kFacing{0, 0, 1};  // a front face turned toward the camera
constexpr std::array<float, 3> kLight{0.9f, 0.8f, 0.7f};

EntityPose ahead(std::array<float, 3> light = kLight, float hurt = 0) {
    EntityPose pose;
    pose.z = -5;
    pose.light = light;
    pose.hurt = hurt;
    return pose;
}

// A texel's centre on a box face seen from the front: model pixel (mx, my) of a mob standing at
// the origin.
double mobX(double mx) { return mx / 16.0; }
double mobY(double my) { return 1.501 - my / 16.0; }

TEST_F(EntityPixels, BipedHeadOnWithTheHurtMix) {
    const View view{-0.55f, 0.55f, 1.0f, 2.1f};
    for (float hurt : {0.0f, 1.0f}) {
        SCOPED_TRACE(hurt);
        clear();
        renderer->drawEntity(view.projection(), {0, 0, 0}, "zombie", ahead(kLight, hurt));
        const std::string skin = "entity/zombie/zombie.png";
        check(view, {
                        // Head front: texels u 8..15, v 8..15 over model x -4..4, y -8..0.
                        {"face", mobX(0.5), mobY(-1.5), skin, 12, 14, kFacing, kLight, hurt, kWhite},
                        {"left eye", mobX(-2.5), mobY(-4.5), skin, 9, 11, kFacing, kLight, hurt, kWhite},
                        // Body front: texels u 20..27, v 20..31 over x -4..4, y 0..12.
                        {"chest", mobX(0.5), mobY(5.5), skin, 24, 25, kFacing, kLight, hurt, kWhite},
                    });
    }
}

TEST_F(EntityPixels, WoolPassIsTinted) {
    const View view{-0.55f, 0.55f, 0.1f, 1.2f};
    clear();
    renderer->drawEntity(view.projection(), {0, 0, 0}, "sheep", ahead());
    // The wool head (10 pixels, pivot (0, 12, -6)) in front of the sheep's own.
    check(view, {{"wool face", mobX(0.5), mobY(13.5), "entity/sheep/sheep_wool.png", 15, 16, kFacing, kLight, 0,
                  {0.976f, 1.0f, 0.996f}}});
}

TEST_F(EntityPixels, ArrowDropsItsFaintTexels) {
    const View view{-0.55f, 0.55f, -0.2f, 0.2f};
    clear();
    EntityPose pose = ahead(kWhite);
    pose.bodyYaw = 90;  // the model's axes as they are
    renderer->drawEntity(view.projection(), {0, 0, 0}, "arrow", pose);
    const std::string skin = "entity/projectiles/arrow.png";
    // The shaft board spans u 0..16 texels over x -8..8, v 0..5 over y -2.5..2.5.
    check(view, {
                    {"shaft", 0.5 / 16, 0.0, skin, 8, 2, kFacing, kWhite, 0, kWhite},
                    {"faint row", 0.5 / 16, -2.0 / 16, skin, 8, 0, kFacing, kWhite, 0, kWhite},
                });
}

TEST_F(EntityPixels, PaintingReadBack) {
    const View view{-0.55f, 0.55f, -0.05f, 1.05f};
    clear();
    renderer->drawPainting(view.projection(), {0, 0, 0}, "sunrise", 1, 1, {0, 0.5, -5}, 0, kLight);
    const std::string art = "painting/sunrise.png";
    auto x = [](int tx) { return -0.5 + (tx + 0.5) / 16.0; };
    auto y = [](int ty) { return 1.0 - (ty + 0.5) / 16.0; };
    const std::array<float, 3> none{0, 0, 0};  // shade 1
    check(view, {
                    {"sky", x(12), y(2), art, 12, 2, none, kLight, 0, kWhite},
                    {"sun", x(5), y(5), art, 5, 5, none, kLight, 0, kWhite},
                    {"ground", x(3), y(13), art, 3, 13, none, kLight, 0, kWhite},
                });
}

}  // namespace
}  // namespace drovik
