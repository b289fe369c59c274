// The other players' name tags on a server: drawn where python3 projects their anchors with the
// world renderer's matrix (background band and glyphs scaled by the text-pixel size), up to 64
// blocks and no farther, none behind the camera, hidden by the team rules or without a name, a
// crouching player's 0.3 lower, and none in a local world.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/client/session/session_harness.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionNameTags : public SessionTest {};

RemotePlayerTag player(double x, double y, double z, const std::string& name, bool crouching = false) {
    RemotePlayerTag tag;
    tag.previousPosition = {x, y, z};
    tag.position = {x, y, z};
    tag.crouching = crouching;
    if (!name.empty()) {
        TextSpan span;
        span.text = name;
        tag.displayName.push_back(span);
    }
    return tag;
}

TEST_F(SessionNameTags, TagsLandWherePythonProjectsThemWithinSixtyFourBlocks) {
    GameSession& s = playFlat();
    options.bobView = false;
    s.player.yaw = 20, s.player.pitch = 5;
    s.partialTick = 1;
    constexpr int kGuiWidth = 320, kGuiHeight = 240;
    s.render(kGuiWidth, kGuiHeight);  // the matrix of the last frame
    const Camera camera = s.frameCamera();
    // The camera looks along (-sin 20, .., cos 20): players ahead of it and one behind.
    const double fx = -std::sin(20 * std::numbers::pi / 180), fz = std::cos(20 * std::numbers::pi / 180);
    const double feet = camera.y - 1.62;
    // The distance that counts is the body's (the tag's height is not in it): squared exactly
    // 4096 for the third player.
    std::vector<RemotePlayerTag> players = {
        player(camera.x + fx * 10, feet, camera.z + fz * 10, "Ab"),                 // 0 drawn
        player(camera.x + fx * 10 + 2, feet, camera.z + fz * 10, "Ab", true),       // 1 crouching
        player(camera.x, camera.y, camera.z + 64, "Far"),                           // 2 exactly 64
        player(camera.x, camera.y, camera.z + 64.01, "Farther"),                    // 3 skipped
        player(camera.x - fx * 5, feet, camera.z - fz * 5, "Behind"),               // 4 skipped
        player(camera.x + fx * 8, feet, camera.z + fz * 8, "Hidden"),               // 5 team rule
        player(camera.x + fx * 8, feet, camera.z + fz * 8, ""),                     // 6 no name
    };
    players[5].nameTagVisible = false;
    // Moving between ticks: drawn at the interpolated place.
    players[0].previousPosition.x -= 1;
    s.partialTick = 0.5;
    s.remotePlayers = players;

    std::ostringstream in;
    in.precision(17);
    in << kGuiWidth << ' ' << kGuiHeight << ' ' << camera.yaw;
    for (float m : s.worldRenderer.viewProj) in << ' ' << m;
    for (size_t i = 0; i < 5; ++i) {
        const RemotePlayerTag& p = players[i];
        const double x = p.previousPosition.x + (p.position.x - p.previousPosition.x) * 0.5;
        in << ' ' << x - camera.x << ' ' << p.position.y + (p.crouching ? 1.5 : 1.8) + 0.5 - camera.y << ' '
           << p.position.z - camera.z;
    }
    std::istringstream answer(runPython("name_tags.py", in.str()));
    std::vector<std::array<float, 3>> places;
    std::string word;
    for (int i = 0; i < 5 && answer >> word; ++i) {
        if (word == "none") {
            places.push_back({-1, -1, -1});
            continue;
        }
        float y = 0, scale = 0;
        answer >> y >> scale;
        places.push_back({std::stof(word), y, scale});
    }
    ASSERT_EQ(places.size(), 5u) << "no answer from python3";
    EXPECT_EQ(places[4][2], -1.0f) << "python3 puts the one behind out of view";

    uitest::GuiHarness gui(kGuiWidth, kGuiHeight);
    gltest::GlSpy spy;
    uitest::QuadRecorder recorder(spy);
    // A local world draws none.
    s.multiplayerConnected = false;
    s.drawNameTags(gui.g(), kGuiWidth, kGuiHeight, camera);
    gui.renderer().flush();
    EXPECT_TRUE(recorder.quads().empty());

    s.multiplayerConnected = true;
    s.drawNameTags(gui.g(), kGuiWidth, kGuiHeight, camera);
    gui.renderer().flush();
    const std::vector<uitest::RecordedQuad> bands = recorder.quadsOf(gui.white());
    const std::vector<uitest::RecordedQuad> glyphs = recorder.quadsOf(gui.fontTexture());
    // Three tags: "Ab", "Ab" crouching, "Far" (2 + 2 + 3 glyphs, no shadow).
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(glyphs.size(), 7u);
    const int halves[3] = {6, 6, 9};  // the fixed font: 6 a character
    size_t glyph = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("tag " + std::to_string(i));
        const auto [x, y, scale] = places[i];
        ASSERT_GT(scale, 0.05f);
        const float half = float(halves[i]);
        EXPECT_NEAR(bands[i].x0, x - (half + 1) * scale, 1e-2);
        EXPECT_NEAR(bands[i].x1, x + (half + 1) * scale, 1e-2);
        EXPECT_NEAR(bands[i].y0, y - scale, 1e-2);
        EXPECT_NEAR(bands[i].y1, y + 9 * scale, 1e-2);
        EXPECT_EQ(bands[i].argb, 0x40000000u);
        // The first glyph at -half, in white.
        EXPECT_NEAR(glyphs[glyph].x0, x - half * scale, 1e-2);
        EXPECT_NEAR(glyphs[glyph].y0, y, 1e-2);
        EXPECT_EQ(glyphs[glyph].argb, 0xFFFFFFFFu);
        glyph += i == 2 ? 3 : 2;
    }
    // Crouching: the anchor 0.3 lower, so the tag sits lower on the screen.
    EXPECT_GT(places[1][1], places[0][1]);
    EXPECT_FALSE(bands[0].x0 == bands[1].x0);
}

TEST(NameTagPlace, BehindTheCameraOrTooSmallIsNotDrawn) {
    // A matrix whose w is -z (looking down -z), unit scale elsewhere.
    std::array<float, 16> m{};
    m[0] = 1, m[5] = 1, m[11] = -1;
    EXPECT_FALSE(nameTagPlace(m, {0, 0, 1}, 0, 100, 100));        // w = -1: behind
    EXPECT_FALSE(nameTagPlace(m, {0, 0, -0.05f}, 0, 100, 100));   // w = 0.05 exactly
    const std::optional<NameTagPlace> near = nameTagPlace(m, {0, 0, -2}, 0, 100, 100);
    ASSERT_TRUE(near);
    EXPECT_FLOAT_EQ(near->x, 50);
    EXPECT_FLOAT_EQ(near->y, 50);
    EXPECT_NEAR(near->scale, 0.025 / 2 * 0.5 * 100, 1e-4);
    // Far enough that one text pixel is under 0.05 GUI pixels.
    EXPECT_FALSE(nameTagPlace(m, {0, 0, -30}, 0, 100, 100));
}

}  // namespace
}  // namespace drovik
