// The light the player carries: flooded into the renderer's volume as level x 17, read by
// lightAt, uploaded once per flood to texture unit 1, reused for 29 calls while nothing changes,
// flooded again after a move, a new level or any block change, and switched off without an upload.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "tests/client/render/world/world_jobs_support.h"

namespace drovik {
namespace {

class DynamicLight : public jobtest::RecordedRenderer {};

int heldBlockLight(const WorldRenderer& r, int x, int y, int z) {
    int sky = 0, block = 0;
    r.lightAt(x, y, z, sky, block);
    return block;
}

TEST_F(DynamicLight, ALevelIsFloodedAs17TimesAndUploadedOnceToUnitOne) {
    WorldRenderer& r = *renderer;  // nothing loaded: open air
    gltest::GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    spy.wrap<glActiveTexture>();
    r.updateDynamicLight(10, 70, -5, 14);
    EXPECT_EQ(r.dynamicLightLevel, 14);
    EXPECT_EQ(r.dynamicLightOrigin, (std::array<int, 3>{10, 70, -5}));
    ASSERT_EQ(r.dynamicLightVolume.size(), 32768u);
    EXPECT_EQ(r.dynamicLightVolume[16 + 32 * 16 + 1024 * 16], 14 * 17);
    EXPECT_EQ(r.dynamicLightVolume[17 + 32 * 16 + 1024 * 16], 13 * 17);
    EXPECT_EQ(heldBlockLight(r, 10, 70, -5), 14);
    EXPECT_EQ(heldBlockLight(r, 10, 70 - 13, -5), 1);
    EXPECT_EQ(heldBlockLight(r, 10 + 14, 70, -5), 0);
    EXPECT_EQ(heldBlockLight(r, 10 - 17, 70, -5), 0) << "outside the cube";

    const auto uploads = spy.calls("glTexSubImage3D");
    ASSERT_EQ(uploads.size(), 1u);
    const gltest::GlCall& u = uploads[0];
    EXPECT_EQ(u.arg(0), GL_TEXTURE_3D);
    for (size_t i : {2u, 3u, 4u}) EXPECT_EQ(u.arg(i), 0);
    for (size_t i : {5u, 6u, 7u}) EXPECT_EQ(u.arg(i), 32);
    EXPECT_EQ(u.arg(8), GL_RED);
    EXPECT_EQ(u.arg(9), GL_UNSIGNED_BYTE);
    // Unit 1 around the upload, unit 0 after it.
    std::vector<int64_t> units;
    for (const gltest::GlCall& c : spy.calls()) {
        if (std::string_view(c.name) == "glActiveTexture") units.push_back(c.arg(0));
        if (std::string_view(c.name) == "glTexSubImage3D") units.push_back(-1);
    }
    EXPECT_EQ(units, (std::vector<int64_t>{GL_TEXTURE1, -1, GL_TEXTURE0}));

    // Above 15 is 15.
    r.updateDynamicLight(10, 70, -5, 20);
    EXPECT_EQ(r.dynamicLightLevel, 15);
    EXPECT_EQ(r.dynamicLightVolume[16 + 32 * 16 + 1024 * 16], 255);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 2u);
}

TEST_F(DynamicLight, LevelZeroOrBelowSwitchesItOffWithoutAnUpload) {
    WorldRenderer& r = *renderer;
    r.updateDynamicLight(0, 64, 0, 12);
    const std::vector<uint8_t> volume = r.dynamicLightVolume;
    gltest::GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    for (int level : {0, -3}) {
        r.updateDynamicLight(0, 64, 0, level);
        EXPECT_EQ(r.dynamicLightLevel, 0);
        EXPECT_EQ(r.dynamicLightVolume, volume);
        EXPECT_EQ(heldBlockLight(r, 0, 64, 0), 0);
    }
    EXPECT_EQ(spy.count("glTexSubImage3D"), 0u);
    // On again at the same place: flooded anew.
    r.updateDynamicLight(0, 64, 0, 12);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 1u);
    EXPECT_EQ(heldBlockLight(r, 0, 64, 0), 12);
}

TEST_F(DynamicLight, AStillLightIsReusedFor29CallsAndAnyChangeFloodsAgain) {
    WorldRenderer& r = *renderer;
    installSquare(1, true);
    gltest::GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    for (int call = 0; call < 30; ++call) r.updateDynamicLight(3, 2, 3, 10);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 1u) << "one flood, then 29 reuses";
    EXPECT_EQ(r.dynamicLightReuses, 29);
    r.updateDynamicLight(3, 2, 3, 10);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 2u) << "the 30th reuse floods";
    EXPECT_EQ(r.dynamicLightReuses, 0);

    r.updateDynamicLight(4, 2, 3, 10);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 3u) << "moved";
    r.updateDynamicLight(4, 2, 3, 10);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 3u);
    r.updateDynamicLight(4, 2, 3, 9);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 4u) << "a new level";
    ASSERT_TRUE(r.setBlock(-10, 40, -12, commonBlocks().stone));  // far outside the cube
    r.updateDynamicLight(4, 2, 3, 9);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 5u) << "a block changed";
    EXPECT_EQ(r.dynamicLightChangeStamp, r.blockChangeCount);
}

TEST_F(DynamicLight, TheFloodFollowsTheWorldsBlocks) {
    WorldRenderer& r = *renderer;
    // Stone up to y -1 around the origin: light at y 0 lights the air above, not the stone.
    installSquare(2, true);
    r.updateDynamicLight(8, 0, 8, 15);
    EXPECT_EQ(heldBlockLight(r, 8, 0, 8), 15);
    EXPECT_EQ(heldBlockLight(r, 8, 5, 8), 10);
    EXPECT_EQ(heldBlockLight(r, 8, -1, 8), 0);
    EXPECT_EQ(heldBlockLight(r, 12, 0, 8), 11);
}

}  // namespace
}  // namespace drovik
