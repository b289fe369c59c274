// The sky pass: read-back of hand-made skies (noon, sunrise, a new moon night with and without
// stars, straight down, under water) against a Python evaluation of the sky fragment formula,
// the uniforms and the draw through the spy, the sky switches and the celestial atlas.
#include "client/render/world/sky_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

// Draws skies with SkyRenderer into a 64 x 64 off-screen target and checks the pixels, the GL
// calls and the atlas texture. frame() draws one picture and reads it back, while pythonSky()
// hands the same camera and sky state to a Python script as text and parses the colours it answers
// with. Both sides rely on kSlotColours: testAtlas() builds the atlas from it and pythonSky()
// writes it to the script, so a changed colour reaches both. The last test checks the atlas layout
// alone, without the GL fixture.
constexpr int kSize = 64;
// Side of one atlas slot in pixels; a slot is therefore 4 * 4 * 4 = 64 bytes of RGBA.
constexpr int kFace = 4;
// One flat colour per slot: the sun, then the eight moon pictures.
constexpr uint8_t kSlotColours[9][4] = {{255, 200, 40, 255}, {20, 30, 200, 255},  {30, 30, 200, 255},
                                        {40, 30, 200, 255},  {50, 30, 200, 255},  {90, 40, 60, 128},
                                        {70, 30, 200, 255},  {80, 30, 200, 255},  {100, 30, 200, 255}};

Image flat(int size, const uint8_t rgba[4]) {
    Image image;
    image.width = image.height = size;
    for (int i = 0; i < size * size; ++i) image.pixels.insert(image.pixels.end(), rgba, rgba + 4);
    return image;
}

Image testAtlas() {
    std::array<std::optional<Image>, 8> moons;
    // Moon picture i takes entry 1 + i because entry 0 is the sun. Picture 4 thus gets {90, 40,
    // 60, 128}, the one entry with partial alpha.
    for (size_t i = 0; i < 8; ++i) moons[i] = flat(kFace, kSlotColours[1 + i]);
    return celestialAtlas(flat(kFace, kSlotColours[0]), moons);
}

struct Uniforms {
    float forward[3], right[3], up[3], tan[2];
};

// The view matrix is column-major, so elements 0, 4, 8 form its first row, the camera's right
// axis, and 1, 5, 9 its up axis. The third row is negated because the view looks down negative z.
// The tangents are those of half the field of view: 70 degrees gives tan 35 = 0.70 vertically, and
// the horizontal one is scaled by the aspect.
Uniforms uniformsOf(const Camera& cam, float aspect) {
    const Matrix4f v = cameraView(cam);
    const float t = std::tan(cam.fov * 0.5f * 0.017453292f);
    return {{-v[2], -v[6], -v[10]}, {v[0], v[4], v[8]}, {v[1], v[5], v[9]}, {t * aspect, t}};
}

struct Expected {
    std::vector<std::array<int, 4>> pixels;  // r, g, b, robust; bottom row first
};

// Writes the inputs as bare numbers, so their order is the whole contract with the script: adding
// or moving a value here means changing the script too.
Expected pythonSky(const Camera& cam, const daycycle::SkyState& s, bool stars, bool underWater,
                   const std::array<float, 3>& water) {
    // The aspect must match the 1.0 that frame() passes to draw().
    const Uniforms u = uniformsOf(cam, 1.0f);
    std::ostringstream in;
    // Nine significant digits are enough to carry a float through text without changing it.
    in.precision(9);
    in << kSize << ' ' << kSize;
    for (float f : u.forward) in << ' ' << f;
    for (float f : u.right) in << ' ' << f;
    for (float f : u.up) in << ' ' << f;
    in << ' ' << u.tan[0] << ' ' << u.tan[1];
    // The water colour stands for both the fog and the sky colour. The eleven numbers after it
    // fill the places of the other branch in order: sun direction 0 0 0, star sine 0 and cosine 1,
    // star brightness 0, four zeros of sunrise colour and moon phase 0.
    if (underWater) {
        for (int k = 0; k < 2; ++k)
            for (float f : water) in << ' ' << f;
        in << " 0 0 0 0 1 0 0 0 0 0 0";
    } else {
        for (float f : s.fogColor) in << ' ' << f;
        for (float f : s.skyColor) in << ' ' << f;
        for (float f : s.sunDirection) in << ' ' << f;
        in << ' ' << s.starSin << ' ' << s.starCos << ' ' << (stars ? s.starBrightness : 0.0f);
        for (float f : s.sunriseColor) in << ' ' << f;
        in << ' ' << s.moonPhase;
    }
    // Cast to int because a uint8_t would be streamed as a character.
    for (const auto& slot : kSlotColours)
        for (uint8_t b : slot) in << ' ' << int(b);
    const auto folder = kit::freshFolder("sky-oracle");
    kit::writeTextFile(folder / "in.txt", in.str());
    // The input goes through a file because a pipe opened with "r" can only read the command's
    // output. The quotes keep paths with spaces whole.
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/sky_oracle.py' < '" + (folder / "in.txt").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // Reading stops at the first line that does not give four numbers. If the script fails, the
    // list stays short or empty, and the caller's size check reports it.
    Expected e;
    std::array<int, 4> p;
    while (pipe != nullptr && std::fscanf(pipe, "%d %d %d %d", &p[0], &p[1], &p[2], &p[3]) == 4) e.pixels.push_back(p);
    if (pipe != nullptr) pclose(pipe);
    return e;
}

class SkyPass : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop as
        // well before it makes GL calls.
        if (IsSkipped()) return;
        target.resize(kSize, kSize);
        target.bind();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
    }
    // Undoes SetUp in reverse: the target goes while the base fixture is still up.
    void TearDown() override {
        target.release();
        gltest::GlTest::TearDown();
    }
    // Clears to magenta first, so pixels that the sky leaves untouched stand out. The result is
    // RGBA with the bottom row first, the same pixel order as Expected.
    std::vector<uint8_t> frame(SkyRenderer& sky, const Camera& cam, const daycycle::SkyState& s, bool underWater = false,
                               std::array<float, 3> water = {0, 0, 0}) {
        target.bind();
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        sky.draw(cam, 1.0f, s, underWater, water);
        return gltest::readPixels(0, 0, kSize, kSize);
    }
    RenderTarget target;
};

// A negative pitch looks up: -90 is the zenith. The tangents expected in UniformsAndTheDraw depend
// on the fixed 70 degrees.
Camera looking(float yaw, float pitch) {
    Camera c;
    c.yaw = yaw;
    c.pitch = pitch;
    c.fov = 70;
    return c;
}

TEST_F(SkyPass, PixelsMatchThePythonFormula) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    SkyRenderer sky(testAtlas());
    struct Scene {
        const char* name;
        double time;
        float yaw, pitch;
        bool stars, underWater;
    };
    // 18000 + 24000 * 4 is the same time of night four days later, which the scene names count as
    // new moon against the full moon at 18000.
    const Scene scenes[] = {
        {"noon, the sun overhead", 6000, 0, -75, true, false},
        {"sunrise, towards the sun", 0, -90, -12, true, false},
        {"new moon night", 18000 + 24000 * 4, 0, -75, true, false},
        {"new moon night without stars", 18000 + 24000 * 4, 20, -40, false, false},
        {"full moon night, stars", 18000, 30, -30, true, false},
        {"straight down", 6000, 0, 90, true, false},
        {"under water", 6000, 0, -75, true, true},
    };
    const std::array<float, 3> water = {0.1f, 0.3f, 0.6f};
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        // The switches are, in order, sky, sun, moon and stars.
        sky.setSkyOptions(true, true, true, scene.stars);
        const daycycle::SkyState s = daycycle::approximateSky(scene.time);
        const Camera cam = looking(scene.yaw, scene.pitch);
        const std::vector<uint8_t> got = frame(sky, cam, s, scene.underWater, water);
        const Expected want = pythonSky(cam, s, scene.stars, scene.underWater, water);
        // Fatal on purpose: with a short list the loop below would compare too few pixels or none.
        ASSERT_EQ(want.pixels.size(), size_t(kSize * kSize));
        size_t robust = 0, bad = 0;
        for (size_t i = 0; i < want.pixels.size(); ++i) {
            // The script marks with 0 the pixels that are not to be compared. The robust count
            // below has to exceed 3072 of the 4096, so a scene cannot pass by having most of its
            // pixels left out.
            if (!want.pixels[i][3]) continue;
            ++robust;
            for (size_t c = 0; c < 3; ++c) {
                // A difference of up to 2 steps in 255 is accepted. The increment runs only for a
                // channel beyond that, so every miss is counted but just the first five are
                // printed.
                if (std::abs(int(got[i * 4 + c]) - want.pixels[i][c]) > 2 && bad++ < 5) {
                    ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << " channel " << c << ": "
                                  << int(got[i * 4 + c]) << " against " << want.pixels[i][c];
                }
            }
        }
        EXPECT_EQ(bad, 0u);
        EXPECT_GT(robust, size_t(kSize * kSize * 3 / 4));
        if (scene.underWater) {
            for (size_t i = 0; i < got.size(); i += 4) {
                // The water colour in bytes: 0.1 * 255 = 25.5, 0.3 * 255 = 76.5 and 0.6 * 255 =
                // 153. This covers the whole frame, including pixels the script marked with 0.
                ASSERT_NEAR(got[i], 26, 1);
                ASSERT_NEAR(got[i + 1], 77, 1);
                ASSERT_NEAR(got[i + 2], 153, 1);
            }
        }
    }
}

TEST_F(SkyPass, FeaturesShowWhereExpected) {
    SkyRenderer sky(testAtlas());
    // The sun square straight ahead at noon: the centre pixel gains the sun's colour.
    const daycycle::SkyState noon = daycycle::approximateSky(6000);
    std::vector<uint8_t> up = frame(sky, looking(0, -90), noon);
    // Byte offset of pixel (32, 32): (32 * 64 + 32) * 4 = 8320.
    const size_t centre = size_t((kSize / 2) * kSize + kSize / 2) * 4;
    // The sun's {255, 200, 40} is added to the sky, so red saturates at 255 and green ends above
    // 200.
    EXPECT_EQ(up[centre], 255);
    EXPECT_GT(up[centre + 1], 200);
    // Without the sun its square adds nothing: the centre is the plain zenith colour.
    sky.setSkyOptions(true, false, true, true);
    up = frame(sky, looking(0, -90), noon);
    EXPECT_NEAR(up[centre], int(noon.skyColor[0] * 255 + 0.5f), 1);
    // Stars at night appear only with the star switch.
    const daycycle::SkyState night = daycycle::approximateSky(18000);
    sky.setSkyOptions(true, true, true, true);
    const std::vector<uint8_t> starry = frame(sky, looking(45, -30), night);
    sky.setSkyOptions(true, true, true, false);
    const std::vector<uint8_t> plain = frame(sky, looking(45, -30), night);
    size_t stars = 0;
    // Both frames share view and time, so only the stars can differ. The sum is done in int, so
    // adding 40 to a bright pixel does not wrap.
    for (size_t i = 0; i < starry.size(); i += 4) stars += starry[i] > plain[i] + 40;
    EXPECT_GT(stars, 3u);
    // No sky: the frame keeps its clear colour and nothing is drawn.
    gltest::GlSpy spy;
    // Wrapped only now, so the draw count below covers the last frame alone.
    spy.wrapAll();
    sky.setSkyOptions(false, true, true, true);
    const std::vector<uint8_t> none = frame(sky, looking(0, 0), noon);
    EXPECT_EQ(spy.count("glDrawArrays"), 0u);
    EXPECT_EQ(none[0], 255);
    EXPECT_EQ(none[1], 0);
    EXPECT_EQ(none[2], 255);
}

TEST_F(SkyPass, UniformsAndTheDraw) {
    SkyRenderer sky(testAtlas());
    daycycle::SkyState s = daycycle::approximateSky(18000);
    // A known phase other than zero, so the uMoon check cannot be met by a default of 0.
    s.moonPhase = 4;
    const GLint stars = glGetUniformLocation(sky.program(), "uStars");
    const GLint moon = glGetUniformLocation(sky.program(), "uMoon");
    const GLint horizon = glGetUniformLocation(sky.program(), "uHorizon");
    // GL answers -1 for a uniform the linked program does not have.
    ASSERT_GE(stars, 0);
    gltest::GlSpy spy;
    spy.wrapAll();
    sky.setSkyOptions(true, true, true, false);
    Camera cam = looking(10, 20);
    sky.draw(cam, 1.5f, s, false, {0, 0, 0});
    const auto draws = spy.calls("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].arg(0), GL_TRIANGLES);
    EXPECT_EQ(draws[0].arg(1), 0);
    EXPECT_EQ(draws[0].arg(2), 3);
    // Starts at a value the test rejects, so it fails if uStars is never uploaded.
    float value = -1;
    for (const auto& c : spy.calls("glUniform1f")) {
        if (c.arg(0) == stars) value = float(c.realArg(1));
        if (c.arg(0) == moon) EXPECT_EQ(c.realArg(1), 4.0);
    }
    EXPECT_EQ(value, 0.0f);  // stars switched off
    const GLint tanLocation = glGetUniformLocation(sky.program(), "uTan");
    for (const auto& c : spy.calls("glUniform2f")) {
        if (c.arg(0) != tanLocation) continue;
        // Argument 0 is the location, so x is argument 1 and y argument 2. Half of 70 degrees
        // gives y = 0.700, and the aspect of 1.5 gives x = 1.050.
        EXPECT_NEAR(c.realArg(2), std::tan(35.0 * 3.14159265 / 180), 1e-5);
        EXPECT_NEAR(c.realArg(1), 1.5 * std::tan(35.0 * 3.14159265 / 180), 1e-5);
    }
    // Under water the horizon takes the water colour.
    spy.clearCalls();
    sky.draw(cam, 1.0f, s, true, {0.2f, 0.4f, 0.6f});
    bool sawWater = false;
    for (const auto& c : spy.calls("glUniform3f")) {
        // Each upload to uHorizon overwrites the result, so the last one counts. The small
        // tolerance is needed because 0.2f widened to double is not exactly 0.2.
        if (c.arg(0) == horizon) sawWater = std::abs(c.realArg(1) - 0.2) < 1e-6 && std::abs(c.realArg(3) - 0.6) < 1e-6;
    }
    EXPECT_TRUE(sawWater);
}

TEST_F(SkyPass, SwitchesRebuildTheTextureFromTheKeptPixels) {
    SkyRenderer sky(testAtlas());
    const Image kept = sky.celestialPixels();
    const size_t slot = size_t(kFace * kFace * 4);
    gltest::GlSpy spy;
    spy.wrapAll();
    // Sun and moon keep their state here; only those two switches change the texture.
    sky.setSkyOptions(false, true, true, false);  // sky and stars only: no new texture
    EXPECT_EQ(spy.count("glTexImage2D"), 0u);
    sky.setSkyOptions(true, true, false, true);
    EXPECT_EQ(spy.count("glTexImage2D"), 1u);
    gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D, sky.celestialTexture(), 0);
    ASSERT_EQ(image.pixels.size(), kept.pixels.size());
    // The sun is the first 64 bytes of the atlas and the eight moons are the rest, so switching
    // the moon off must zero everything after the first slot.
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.begin() + std::ptrdiff_t(slot), kept.pixels.begin()));
    EXPECT_TRUE(std::all_of(image.pixels.begin() + std::ptrdiff_t(slot), image.pixels.end(), [](uint8_t b) { return b == 0; }));
    sky.setSkyOptions(true, false, true, true);
    image = gltest::readTexImage(GL_TEXTURE_2D, sky.celestialTexture(), 0);
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.begin() + std::ptrdiff_t(slot), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(image.pixels.begin() + std::ptrdiff_t(slot), image.pixels.end(), kept.pixels.begin() + std::ptrdiff_t(slot)));
    // The texture has just lost its sun pixels, so a full match shows that the rebuild starts from
    // the copy kept in memory.
    sky.setSkyOptions(true, true, true, true);
    image = gltest::readTexImage(GL_TEXTURE_2D, sky.celestialTexture(), 0);
    EXPECT_EQ(image.pixels, kept.pixels);
    EXPECT_EQ(sky.celestialPixels(), kept);
    // Each rebuild deleted the texture it replaced.
    EXPECT_EQ(spy.count("glDeleteTextures"), 3u);
}

// A constructor that throws gets no destructor call for its object, so the shader and program
// names made before the failure must be released on the way out. The zero texture count pins the
// order: the program is built before any texture is made.
TEST_F(SkyPass, FailedProgramLeavesNothingBehind) {
    gltest::GlSpy spy;
    spy.wrapAll();
    spy.failCompile(GL_FRAGMENT_SHADER, "0:1(1): error: nope");
    EXPECT_THROW(SkyRenderer sky(testAtlas()), std::runtime_error);
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    EXPECT_EQ(spy.count("glGenTextures"), 0u);
}

TEST(CelestialAtlas, SlotsAndFaceSize) {
    std::array<std::optional<Image>, 8> moons;
    moons[0] = flat(8, kSlotColours[1]);
    moons[4] = flat(4, kSlotColours[5]);  // the wrong size: its slot stays empty
    const Image atlas = celestialAtlas(flat(8, kSlotColours[0]), moons);
    // The sun's picture sets the face size, and nine slots of 8 rows stacked vertically give a
    // height of 72.
    ASSERT_EQ(atlas.width, 8);
    ASSERT_EQ(atlas.height, 72);
    const size_t slot = 8 * 8 * 4;
    // In order: red of the sun, blue of moon 0, alpha of the rejected moon 4, and the last byte of
    // the slot for moon 7, which was not supplied.
    EXPECT_EQ(atlas.pixels[0], 255);
    EXPECT_EQ(atlas.pixels[slot + 2], 200);
    EXPECT_EQ(atlas.pixels[slot * 5 + 3], 0);
    EXPECT_EQ(atlas.pixels[slot * 9 - 1], 0);
    // Without a sun the face size falls back to 32, so the height is 9 * 32 = 288. The 8 and 4
    // pixel moons then both have the wrong size, and the whole atlas stays zero.
    const Image noSun = celestialAtlas(std::nullopt, moons);
    EXPECT_EQ(noSun.width, 32);
    EXPECT_EQ(noSun.height, 288);
    EXPECT_TRUE(std::all_of(noSun.pixels.begin(), noSun.pixels.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace drovik
