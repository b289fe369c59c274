// Light colours of level pairs (the named cases and a Python evaluation of the whole table), the
// process-wide entity lighting, the water fog helpers, and the light-map texture's bake and
// rebake rule through the GL spy.
#include "client/render/world/light_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

LightColours colours(float daylight, Rgb sky, Rgb ambient) {
    LightColours c;
    c.daylight = daylight;
    c.skyLight = sky;
    c.ambient = ambient;
    return c;
}

TEST(LightColour, NamedPairs) {
    const LightColours night = colours(0, {1, 1, 1}, {0, 0, 0});
    const LightColours day = colours(1, {1, 1, 1}, {0, 0, 0});
    for (float brightness : {0.0f, 0.5f, 1.0f}) {
        const Rgb black = levelPairColour(0, 0, brightness, night);
        EXPECT_EQ(black, (Rgb{0, 0, 0})) << brightness;
    }
    // Block level 15 at night: warm is nearly white and 1.4 x warm clamps to white.
    EXPECT_EQ(levelPairColour(0, 15, 0, night), (Rgb{1, 1, 1}));
    // Sky level 15 in daylight: white before brightening, and brightening keeps white.
    EXPECT_EQ(levelPairColour(15, 0, 0, day), (Rgb{1, 1, 1}));
    EXPECT_EQ(levelPairColour(15, 0, 1, day), (Rgb{1, 1, 1}));
    // Brightness 1 lifts a dark grey of 0.1 to 0.3439; half brightness goes half way.
    const LightColours grey = colours(0, {1, 1, 1}, {0.1f, 0.1f, 0.1f});
    EXPECT_NEAR(levelPairColour(0, 0, 1, grey)[0], 0.3439f, 1e-6);
    EXPECT_NEAR(levelPairColour(0, 0, 0.5f, grey)[1], 0.22195f, 1e-6);
    EXPECT_NEAR(levelPairColour(0, 0, 0, grey)[2], 0.1f, 1e-7);
}

TEST(LightColour, WholeTableAgainstPython) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const LightColours c = colours(0.63f, {0.9f, 0.85f, 1.0f}, {0.04f, 0.02f, 0.05f});
    const float brightness = 0.5f;
    std::ostringstream command;
    command << "python3 '" << DROVIK_SOURCE_DIR << "/tests/client/render/world/light_oracle.py'";
    for (float v : {c.daylight, c.skyLight[0], c.skyLight[1], c.skyLight[2], c.ambient[0], c.ambient[1], c.ambient[2],
                    brightness})
        command << ' ' << v;
    FILE* pipe = popen(command.str().c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int rows = 0;
    double r, g, b;
    while (std::fscanf(pipe, "%lf %lf %lf", &r, &g, &b) == 3) {
        const int block = rows / 16, sky = rows % 16;
        const Rgb got = levelPairColour(sky, block, brightness, c);
        EXPECT_NEAR(got[0], r, 2e-6) << sky << "," << block;
        EXPECT_NEAR(got[1], g, 2e-6) << sky << "," << block;
        EXPECT_NEAR(got[2], b, 2e-6) << sky << "," << block;
        ++rows;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(rows, 256);
}

TEST(LightColour, ProcessWideParametersFeedLightColor) {
    EXPECT_EQ(lightColor(15, 0, 0), (Rgb{1, 1, 1}));  // daylight 1, white sky until the first call
    const float sky[3] = {1, 0.5f, 0.25f};
    const float ambient[3] = {0.1f, 0, 0};
    setLightColors(0.5f, sky, ambient);
    const Rgb expected = levelPairColour(12, 3, 0.7f, colours(0.5f, {1, 0.5f, 0.25f}, {0.1f, 0, 0}));
    EXPECT_EQ(lightColor(12, 3, 0.7f), expected);
    EXPECT_EQ(lightmapColor(12, 3, 0.7f), expected);
    const float white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    setLightColors(1, white, none);
}

TEST(WaterFog, DistanceAndBrightening) {
    EXPECT_FLOAT_EQ(waterFogDistance(2, 1), 192);
    EXPECT_FLOAT_EQ(waterFogDistance(2, 0.25f), 48);
    EXPECT_FLOAT_EQ(waterFogDistance(2, 0), 48);
    EXPECT_FLOAT_EQ(waterFogDistance(0.5f, 1), 48);
    const float blue[3] = {0.1f, 0.2f, 0.4f};
    const Rgb b = brightenColor(blue, 0.5f);
    EXPECT_NEAR(b[0], 0.175f, 1e-6);
    EXPECT_NEAR(b[1], 0.35f, 1e-6);
    EXPECT_NEAR(b[2], 0.7f, 1e-6);
    const float withZero[3] = {0, 0.5f, 1};
    EXPECT_EQ(brightenColor(withZero, 1), (Rgb{0, 0.5f, 1}));
}

class LightMapGl : public gltest::GlTest {};

TEST_F(LightMapGl, BakesHalfFloatsOnUnitTwo) {
    const LightColours c = colours(0.8f, {1, 0.9f, 0.8f}, {0.02f, 0.02f, 0.04f});
    gltest::GlSpy spy;
    spy.wrapAll();
    LightMap map;
    map.create(c, 0.5f);
    ASSERT_NE(map.textureId(), 0u);
    const auto images = spy.calls("glTexImage2D");
    ASSERT_FALSE(images.empty());
    const gltest::GlCall& bake = images.back();
    EXPECT_EQ(bake.arg(2), GL_RGBA16F);
    EXPECT_EQ(bake.arg(3), 16);
    EXPECT_EQ(bake.arg(4), 16);
    EXPECT_EQ(bake.arg(7), GL_FLOAT);
    EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(gltest::texLevelParameter(GL_TEXTURE_2D, map.textureId(), 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
    EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, map.textureId(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, map.textureId(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    // The texels as GL keeps them: column s is the sky level, row b the block level.
    const gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D, map.textureId(), 0);
    ASSERT_EQ(image.width, 16);
    for (int b : {0, 7, 15}) {
        for (int s : {0, 4, 15}) {
            const Rgb want = levelPairColour(s, b, 0.5f, c);
            const uint8_t* px = &image.pixels[size_t(b * 16 + s) * 4];
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(px[i], want[i] * 255, 1.01) << s << "," << b << "," << i;
            EXPECT_EQ(px[3], 255);
        }
    }
    EXPECT_EQ(map.bakedBrightness(), 0.5f);
    EXPECT_EQ(map.bakedColours(), c);
}

TEST_F(LightMapGl, RebakesOnlyWhenInputsMove) {
    LightMap unmade;
    EXPECT_FALSE(unmade.keepCurrent(LightColours{}, 0.3f));  // no texture: nothing to bake
    unmade.refresh(LightColours{}, 0.3f);
    EXPECT_EQ(unmade.bakedBrightness(), -1.0f);

    LightColours c = colours(0.5f, {1, 1, 1}, {0, 0, 0});
    LightMap map;
    map.create(c, 0.5f);
    gltest::GlSpy spy;
    spy.wrap<glTexImage2D>();
    // A daylight drifting by 0.003 a frame rebakes every second frame.
    std::string pattern;
    for (int frame = 1; frame <= 8; ++frame) {
        c.daylight = 0.5f + 0.003f * float(frame);
        pattern += map.keepCurrent(c, 0.5f) ? 'B' : '.';
    }
    EXPECT_EQ(pattern, ".B.B.B.B");
    EXPECT_EQ(spy.count("glTexImage2D"), 4u);
    // A brightness change rebakes at once, however small; so does a not-a-number brightness.
    EXPECT_TRUE(map.keepCurrent(c, 0.5001f));
    EXPECT_FALSE(map.keepCurrent(c, 0.5001f));
    EXPECT_TRUE(map.keepCurrent(c, std::nanf("")));
    EXPECT_TRUE(map.keepCurrent(c, std::nanf("")));
    // Each colour channel counts.
    c.ambient[2] += 0.005f;
    EXPECT_TRUE(map.keepCurrent(c, 0.5f));
    c.skyLight[1] -= 0.0041f;
    EXPECT_TRUE(map.keepCurrent(c, 0.5f));
    EXPECT_EQ(spy.count("glTexImage2D"), 9u);
}

}  // namespace
}  // namespace drovik
