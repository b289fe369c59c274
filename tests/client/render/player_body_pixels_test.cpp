// The demo tree's player body drawn head-on on Mesa into the default framebuffer: chosen pixels of
// the face, the hat, the jacket and the armour against python3's texel x shade x light (x the
// leather tint) from the demo PNGs.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/player_body_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tools/demo/demo_hud.h"

namespace drovik {
namespace {

constexpr int kSize = 64;  // the harness's window

// An orthographic view of camera-relative x in [left, right] and y in [bottom, top].
struct BodyView {
    float left = -0.5f, right = 0.5f, bottom = 0.75f, top = 2.05f;
    Matrix4f projection() const { return Matrix4f::orthographic(left, right, bottom, top, 0.1f, 100.0f); }
    int column(double x) const { return int(std::floor((x - left) / (right - left) * kSize)); }
    int row(double y) const { return int(std::floor((y - bottom) / (top - bottom) * kSize)); }
};

// One pixel: a point of a box's front face in model pixels (x right, y down from the neck), the
// texture, and the box (its corner, its texture origin and depth) that maps the point to a
// texel: u = U + d + (x - x0), v = V + d + (y - y0).
struct BodyProbe {
    std::string label;
    double mx, my;
    std::string png;  // below the assets' zuriredev/textures/
    double x0, y0;
    int u, v, d;
    std::array<float, 3> tint{1, 1, 1};
};

constexpr std::array<float, 3> kLight{0.9f, 0.8f, 0.7f};
// The leather's own colour, 0xA06540.
constexpr std::array<float, 3> kLeather{160 / 255.0f, 101 / 255.0f, 64 / 255.0f};

class PlayerBodyPixels : public gltest::GlTest {
protected:
    testing::EntityTempDir dir;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<PlayerBodyRenderer> renderer;

    void SetUp() override {
        gltest::GlTest::SetUp();
        if (IsSkipped()) return;
        testing::writeDemoEntities(dir.path());
        for (const auto& [path, bytes] : demo::demoHudFiles())
            if (path.find("/entity/player/") != std::string::npos)
                testing::writeEntityTestFile(dir.path() / "assets" / path, bytes);
        resources = std::make_unique<ResourceManager>(dir.path() / "assets", ResourceSourceList{});
        std::string error;
        renderer = PlayerBodyRenderer::create(*resources, dir.path(), error);
        ASSERT_TRUE(renderer) << error;
    }
    void TearDown() override {
        renderer.reset();
        gltest::GlTest::TearDown();
    }

    // The body 5 blocks ahead, turned toward the camera, drawn on the clear colour.
    void draw(const PlayerBodyPose& pose) {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer->render(view.projection(), {0, 0, 5}, pose, nullptr);
    }

    // Each probe's pixel against the oracle's colour (within one step of rounding).
    void check(const std::vector<BodyProbe>& probes) {
        const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, kSize, kSize);
        std::string input;
        for (const BodyProbe& p : probes) {
            const int tx = int(std::floor(p.u + p.d + (p.mx - p.x0))), ty = int(std::floor(p.v + p.d + (p.my - p.y0)));
            std::ostringstream line;
            line << (dir.path() / "assets/zuriredev/textures" / p.png).string() << ' ' << tx << ' ' << ty
                 << " 0 0 1 " << kLight[0] << ' ' << kLight[1] << ' ' << kLight[2] << " 0 " << p.tint[0] << ' '
                 << p.tint[1] << ' ' << p.tint[2] << '\n';
            input += line.str();
        }
        testing::writeEntityTestFile(dir.path() / "probes.txt", input);
        std::istringstream answers(testing::entityCommandOutput(
            std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/render/entity_pixel_oracle.py' < '" +
            (dir.path() / "probes.txt").string() + "'"));
        for (const BodyProbe& p : probes) {
            SCOPED_TRACE(p.label);
            std::string first;
            ASSERT_TRUE(answers >> first);
            ASSERT_NE(first, "discard") << "the probe must hit an opaque texel";
            int expected[3] = {std::stoi(first), 0, 0};
            answers >> expected[1] >> expected[2];
            // Model pixels to the camera-relative world: the body faces the camera, the model
            // point 1.501 blocks below the neck on the feet, scaled by 0.9375.
            const int c = view.column(0.9375 * p.mx / 16.0), r = view.row(0.9375 * (1.501 - p.my / 16.0));
            ASSERT_TRUE(c >= 0 && c < kSize && r >= 0 && r < kSize);
            const uint8_t* px = &pixels[(size_t(r) * kSize + size_t(c)) * 4];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(px[k]), expected[k], 1) << "channel " << k;
        }
    }

    BodyView view;
};

PlayerBodyPose facingCamera() {
    PlayerBodyPose pose;
    pose.light = kLight;
    return pose;
}

// The boxes' front faces: the head (8 px deep at texture (0, 0)), the hat over it (grown by 0.5
// at (32, 0)), the jacket (grown by 0.5 at (16, 32)) and the chest armour (grown by 1 at (16, 16)).
BodyProbe head(const char* label, double mx, double my, const std::string& skin) {
    return {label, mx, my, skin, -4, -8, 0, 0, 8};
}
BodyProbe hat(const char* label, double mx, double my, const std::string& skin) {
    return {label, mx, my, skin, -4.5, -8.5, 32, 0, 9};
}
BodyProbe jacket(const char* label, double mx, double my, const std::string& skin) {
    return {label, mx, my, skin, -4.5, -0.5, 16, 32, 5};
}
BodyProbe chestplate(const char* label, double mx, double my, const std::string& png,
                     std::array<float, 3> tint = {1, 1, 1}) {
    return {label, mx, my, png, -5, -1, 16, 16, 6, tint};
}

TEST_F(PlayerBodyPixels, TheFallbackAndADefaultSkin) {
    struct Case {
        int32_t index;
        const char* skin;
    };
    for (const Case& c : {Case{-1, "entity/player/wide/steve.png"}, Case{4, "entity/player/slim/makena.png"},
                          Case{13, "entity/player/wide/makena.png"}}) {
        SCOPED_TRACE(c.skin);
        PlayerBodyPose pose = facingCamera();
        pose.defaultSkinIndex = c.index;
        draw(pose);
        check({
            // Below the hat's dark band its front is clear: the face shows through.
            head("face", 0.5, -2.5, c.skin),
            hat("hat band", 0.5, -7.5, c.skin),
            jacket("chest", 0.5, 6.5, c.skin),
        });
    }
}

TEST_F(PlayerBodyPixels, ChestArmourOverTheJacket) {
    PlayerBodyPose pose = facingCamera();
    pose.equipment[1] = "iron_chestplate";
    draw(pose);
    check({chestplate("iron plate", 0.5, 2.5, "entity/equipment/humanoid/iron.png"),
           head("face without a helmet", 0.5, -2.5, "entity/player/wide/steve.png")});

    // Leather: the tinted layer, then the overlay's buckle untinted above it.
    pose.equipment[1] = "leather_chestplate";
    draw(pose);
    check({chestplate("leather", 0.5, 2.5, "entity/equipment/humanoid/leather.png", kLeather),
           chestplate("buckle", 1.5, 5.5, "entity/equipment/humanoid/leather_overlay.png")});
}

}  // namespace
}  // namespace drovik
