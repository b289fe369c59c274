// The block texture array on Mesa: uploads, growth, the mip setting and animation, read back
// from the driver and watched through the GL call spy.
#include "client/render/blocks/block_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "client/render/blocks/mipmaps.h"
#include "tests/client/render/blocks/provider_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using gltest::GlSpy;
using modeltest::logLinesWith;
using modeltest::ProviderPack;
using Rgba = std::array<uint8_t, 4>;

// Drives a provider through its texture life cycle: a name is asked for and gets a layer number,
// uploadTextures writes the pending layers, and animateTextures rewrites layers whose frame has
// changed. The tests then read texels back from the driver or count the GL calls made. A layer has
// to be requested before the upload that is to contain it, and its texels can be read only after
// that upload.
class TextureArray : public gltest::GlTest {};

// Asks the provider to bind its array to unit 3 and reads the name back from the driver, then
// makes unit 0 active again for the code that follows. Growth replaces the texture, so fetch the
// name anew after an upload.
GLuint boundArray(const BlockModels& models) {
    models.bindTextureArray(3);
    const GLuint id = GLuint(gltest::integer(GL_TEXTURE_BINDING_2D_ARRAY));
    EXPECT_EQ(gltest::integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 3);
    glActiveTexture(GL_TEXTURE0);
    return id;
}

// One texel of one layer at a mip level, read back from GL.
Rgba texelOf(const BlockModels& models, int layer, int level = 0, int x = 0, int y = 0) {
    const gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D_ARRAY, boundArray(models), level);
    // Layers lie one after another, each as rows of four-byte texels. x and y count in texels of
    // the chosen level: at level 2 a 16 x 16 layer is 4 x 4, so layer 1 starts at byte 1 * 4 * 4 *
    // 4 = 64.
    const size_t offset = ((size_t(layer) * size_t(image.height) + size_t(y)) * size_t(image.width) + size_t(x)) * 4;
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2], image.pixels[offset + 3]};
}

const std::vector<Rgba> kFrames = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}, {250, 250, 0, 255}};

TEST_F(TextureArray, StripCyclesItsFramesOneTickEach) {
    ProviderPack pack;
    pack.textures.texture("block/strip", kit::stripImage(16, kFrames));  // 16 x 64, no .mcmeta
    BlockModels& models = pack.provider();
    const uint16_t layer = models.textureLayer("block/strip");
    models.uploadTextures();
    EXPECT_EQ(texelOf(models, layer), kFrames[0]);  // uploaded with its first frame
    // The frame is the whole tick count modulo 4, so 5.2 gives 5 and then frame 1. Negative, NaN
    // and infinite times give frame 0; the 3.0 steps between them move the layer away first, so
    // that frame 0 has to be written again.
    const std::pair<double, int> steps[] = {{0.0, 0}, {0.99, 0}, {1.0, 1}, {2.5, 2}, {3.0, 3}, {4.0, 0}, {5.2, 1},
                                            {-0.5, 0}, {3.0, 3}, {std::nan(""), 0}, {3.0, 3}, {INFINITY, 0}};
    for (const auto& [ticks, frame] : steps) {
        models.animateTextures(ticks);
        EXPECT_EQ(texelOf(models, layer, 0, 7, 9), kFrames[size_t(frame)]) << "at " << ticks;
        // The smaller levels must follow the frame too. A frame of one colour keeps that colour at
        // each level, so the same value is expected.
        EXPECT_EQ(texelOf(models, layer, 2), kFrames[size_t(frame)]) << "level 2 at " << ticks;
    }
}

TEST_F(TextureArray, FrameListWithTimes) {
    ProviderPack pack;
    pack.textures.texture("block/listed", kit::stripImage(16, kFrames));
    // Frame 0 takes the default 2 ticks and frame 2 its own 5. Entry 7 is dropped because the
    // strip has four frames, which leaves a cycle of 7 ticks.
    pack.textures.metadata("block/listed", R"({"animation": {"frametime": 2, "frames": [0, {"index": 2, "time": 5}, 7]}})");
    BlockModels& models = pack.provider();
    const uint16_t layer = models.textureLayer("block/listed");
    models.uploadTextures();
    // The spy starts after the upload, so the upload's own writes are not counted.
    GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    // Modulo 7 these times are 1.5, 3, 6.9, 0, 1.9 and 2; frame 0 shows below 2 and frame 2 from
    // there on. Had entry 7 stayed in the list, 8.5 would fall on it.
    const std::pair<double, int> steps[] = {{8.5, 0}, {10.0, 2}, {13.9, 2}, {14.0, 0}, {15.9, 0}, {16.0, 2}};
    for (const auto& [ticks, frame] : steps) {
        models.animateTextures(ticks);
        EXPECT_EQ(texelOf(models, layer), kFrames[size_t(frame)]) << "at " << ticks;
    }
    // A layer is written only when its entry changes: 8.5 (first), 10, 14 and 16, each with its
    // five levels.
    EXPECT_EQ(spy.count("glTexSubImage3D"), 4u * 5u);
}

TEST_F(TextureArray, WideTexturesAreNotAnimated) {
    ProviderPack pack;
    Image wide = kit::solidImage(32, 16, {10, 20, 30, 255});
    // Paints only image column 30, which lands in layer column 15 when the width is halved.
    for (int y = 0; y < 16; ++y) std::copy_n(Rgba{200, 0, 0, 255}.data(), 4, &wide.pixels[(size_t(y) * 32 + 30) * 4]);
    pack.textures.texture("block/wide", wide);
    BlockModels& models = pack.provider();
    const uint16_t layer = models.textureLayer("block/wide");
    models.uploadTextures();
    GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    for (double t : {0.0, 1.0, 2.0, 3.5}) models.animateTextures(t);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 0u);
    // The whole width is squeezed in: layer column j is image column 2 j.
    EXPECT_EQ(texelOf(models, layer, 0, 15, 4), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(texelOf(models, layer, 0, 14, 4), (Rgba{10, 20, 30, 255}));
}

TEST_F(TextureArray, LongStripsKeepTheirFirst1024Frames) {
    // A 1 x 2048 strip: frame k is one pixel coloured (k mod 256, k / 256, 7).
    Image strip = kit::solidImage(1, 2048, {0, 0, 7, 255});
    for (int k = 0; k < 2048; ++k) strip.pixels[size_t(k) * 4] = uint8_t(k & 255), strip.pixels[size_t(k) * 4 + 1] = uint8_t(k >> 8);
    ProviderPack pack;
    pack.textures.texture("block/long", strip);
    BlockModels& models = pack.provider();
    const uint16_t layer = models.textureLayer("block/long");
    models.uploadTextures();
    // Past the kept frames the cycle wraps at 1024: 1030 shows frame 6 and 1500 shows frame 476,
    // coloured (220, 1, 7). With all 2048 frames kept, 1030 would show (6, 4, 7) instead.
    const std::pair<double, int> steps[] = {{5.0, 5}, {1023.0, 1023}, {1030.0, 6}, {1500.0, 476}};
    for (const auto& [ticks, frame] : steps) {
        models.animateTextures(ticks);
        EXPECT_EQ(texelOf(models, layer, 0, 5, 5), (Rgba{uint8_t(frame & 255), uint8_t(frame >> 8), 7, 255})) << "at " << ticks;
    }
}

TEST_F(TextureArray, AnimationsKeepTheFramesTheirBoundHolds) {
    // Three 8-frame strips against a bound of 10 frames (a 16 x 16 frame's chain is 1,364 bytes):
    // the first plays all 8, the second its first 2, the third stays still on its first frame.
    std::vector<Rgba> colours;
    for (int k = 0; k < 8; ++k) colours.push_back({uint8_t(30 * k), 5, 9, 255});
    ProviderPack pack;
    // The 1,364 bytes are the 256 + 64 + 16 + 4 + 1 texels of the five levels, at four bytes each.
    pack.limits.animationFrameBytes = 10 * 1364;
    for (const char* name : {"block/first", "block/second", "block/third"})
        pack.textures.texture(name, kit::stripImage(16, colours));
    BlockModels& models = pack.provider();
    // The bound is shared out in the order the layers are requested, so changing the order of
    // these calls changes which strip is cut.
    const uint16_t first = models.textureLayer("block/first");
    // Both counts are taken before the second strip is requested and compared as differences, so
    // matching lines logged earlier do not matter.
    const size_t cutBefore = logLinesWith("2 of its 8 frames kept"), stillBefore = logLinesWith("1 of its 8 frames kept");
    const uint16_t second = models.textureLayer("block/second");
    EXPECT_EQ(logLinesWith("block texture block/second (zuriredev:textures/block/second.png): 2 of its 8 frames kept"),
              cutBefore + 1);
    const uint16_t third = models.textureLayer("block/third");
    EXPECT_EQ(logLinesWith("block texture block/third (zuriredev:textures/block/third.png): 1 of its 8 frames kept"),
              stillBefore + 1);
    models.uploadTextures();
    // The first strip wraps after 8 ticks and the second after 2: at tick 7 they show frames 7 and
    // 1, and at tick 8 both are back at frame 0.
    const std::tuple<double, int, int, int> steps[] = {{1.0, 1, 1, 0}, {3.0, 3, 1, 0}, {7.0, 7, 1, 0}, {8.0, 0, 0, 0}};
    for (const auto& [ticks, a, b, c] : steps) {
        models.animateTextures(ticks);
        EXPECT_EQ(texelOf(models, first), colours[size_t(a)]) << "at " << ticks;
        EXPECT_EQ(texelOf(models, second), colours[size_t(b)]) << "at " << ticks;
        EXPECT_EQ(texelOf(models, third), colours[size_t(c)]) << "at " << ticks;
    }
}

TEST_F(TextureArray, AnimationWaitsForItsLayerToBeUploaded) {
    ProviderPack pack;
    pack.textures.texture("block/late", kit::stripImage(16, kFrames));
    BlockModels& models = pack.provider();
    models.uploadTextures();  // only the missing texture so far
    const uint16_t layer = models.textureLayer("block/late");
    GlSpy spy;
    spy.wrap<glTexSubImage3D>();
    models.animateTextures(2.0);
    EXPECT_EQ(spy.count("glTexSubImage3D"), 0u);
    models.uploadTextures();
    // The tick is the same as in the skipped update. If that update had noted frame 2 as already
    // shown, the layer would stay on the first frame the upload gave it.
    models.animateTextures(2.0);
    EXPECT_EQ(texelOf(models, layer), kFrames[2]);
}

TEST_F(TextureArray, CapacityGrowsByDoublingFrom256) {
    // The count includes layer 0, the missing texture. 256 layers exactly fill the smallest array,
    // while 300 need the next doubling.
    for (const auto& [layers, capacity] : {std::pair{256, 256}, std::pair{300, 512}}) {
        SCOPED_TRACE(std::to_string(layers) + " layers");
        ProviderPack pack;
        const std::string bytes = kit::pngBytes(kit::solidImage(16, 16, {40, 80, 120, 255}));
        for (int i = 1; i < layers; ++i) pack.textures.rawTexture("block/n" + std::to_string(i), bytes);
        BlockModels& models = pack.provider();
        // Numbers are handed out in order of request from 1, and names with identical image bytes
        // still get layers of their own.
        for (int i = 1; i < layers; ++i) ASSERT_EQ(models.textureLayer("block/n" + std::to_string(i)), i);
        ASSERT_EQ(models.textureLayerCount(), layers);
        GlSpy spy;
        spy.wrapAll();
        models.uploadTextures();
        const auto images = spy.calls("glTexImage3D");
        ASSERT_EQ(images.size(), 5u);  // one allocation per level
        // Argument 5 of glTexImage3D is the depth, which for an array texture is its number of
        // layers.
        for (const auto& call : images) EXPECT_EQ(call.arg(5), capacity);
        EXPECT_EQ(spy.count("glTexSubImage3D"), size_t(layers) * 5u);
        EXPECT_EQ(models.textureArrayLayers(), capacity);
        // Nothing new: nothing to do.
        spy.clearCalls();
        models.uploadTextures();
        EXPECT_TRUE(spy.calls().empty());
    }
}

TEST_F(TextureArray, GrowthReuploadsEveryLayerWithItsFrameAndTheMipSetting) {
    ProviderPack pack;
    pack.textures.texture("block/anim", kit::stripImage(16, kFrames));
    const std::string bytes = kit::pngBytes(kit::solidImage(16, 16, {40, 80, 120, 255}));
    for (int i = 0; i < 300; ++i) pack.textures.rawTexture("block/g" + std::to_string(i), bytes);
    BlockModels& models = pack.provider();
    const uint16_t anim = models.textureLayer("block/anim");
    models.uploadTextures();
    models.setMipmapLevels(2);
    models.animateTextures(3.0);
    EXPECT_EQ(texelOf(models, anim), kFrames[3]);
    const GLuint before = boundArray(models);
    EXPECT_EQ(models.textureArrayLayers(), 256);

    // These are requested after the first upload, so the existing array of 256 has to grow: with
    // the missing texture and the animated strip there are now 302 layers, the last of them 301.
    for (int i = 0; i < 300; ++i) models.textureLayer("block/g" + std::to_string(i));
    models.uploadTextures();
    const GLuint after = boundArray(models);
    // GL may hand out a deleted name again, so the names are sure to differ only if the new array
    // is created before the old one is deleted.
    EXPECT_NE(after, before);
    EXPECT_FALSE(gltest::isTexture(before));
    EXPECT_EQ(models.textureArrayLayers(), 512);
    EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D_ARRAY, after, GL_TEXTURE_MAX_LEVEL), 2);
    EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D_ARRAY, after, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    // Every layer is in the new array; the animated one shows its current frame again once the
    // next frame update runs, though its entry did not change.
    EXPECT_EQ(texelOf(models, 0, 0, 0, 0), (Rgba{248, 0, 248, 255}));
    EXPECT_EQ(texelOf(models, 301, 1), (Rgba{40, 80, 120, 255}));
    EXPECT_EQ(texelOf(models, anim), kFrames[0]);
    models.animateTextures(3.0);
    EXPECT_EQ(texelOf(models, anim), kFrames[3]);
    // Level 3 lies above the limit of 2 set earlier. The limit affects sampling only, and the
    // levels beyond it are still written, so raising it later needs no new upload.
    EXPECT_EQ(texelOf(models, anim, 3), kFrames[3]);
}

TEST_F(TextureArray, MipSetting) {
    ProviderPack pack;
    BlockModels& models = pack.provider();
    models.setMipmapLevels(3);  // kept until an array exists
    models.uploadTextures();
    const GLuint id = boundArray(models);
    EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MAX_LEVEL), 3);
    // Levels are clamped to 0..4, so 9 acts as 4 and -2 as 0. With no smaller levels in use the
    // filter is plain GL_NEAREST; otherwise it blends between levels.
    const std::tuple<int, int, GLint> cases[] = {
        {0, 0, GL_NEAREST}, {1, 1, GL_NEAREST_MIPMAP_LINEAR}, {9, 4, GL_NEAREST_MIPMAP_LINEAR}, {-2, 0, GL_NEAREST}};
    for (const auto& [levels, maxLevel, filter] : cases) {
        models.setMipmapLevels(levels);
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MAX_LEVEL), maxLevel) << levels;
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D_ARRAY, id, GL_TEXTURE_MIN_FILTER), filter) << levels;
    }
}

TEST_F(TextureArray, EveryLevelComesFromTheLayersChain) {
    // A cut-out checkerboard: GL's own mip generation would give other levels.
    ProviderPack pack;
    // Starts fully transparent; the loop then fills every other texel, shifted by one on odd rows,
    // with a colour that depends on its position so that misplaced texels show up.
    Image checker = kit::solidImage(16, 16, {0, 0, 0, 0});
    for (int y = 0; y < 16; ++y)
        for (int x = (y & 1); x < 16; x += 2)
            std::copy_n(Rgba{255, uint8_t(x * 16), uint8_t(y * 16), 255}.data(), 4, &checker.pixels[(size_t(y) * 16 + size_t(x)) * 4]);
    pack.textures.texture("block/checker", checker);
    BlockModels& models = pack.provider();
    const uint16_t layer = models.textureLayer("block/checker");
    models.uploadTextures();
    // The expected levels are made from the same image outside the provider, with sides 16, 8, 4,
    // 2 and 1.
    const std::vector<Image> chain = generateMipmaps(checker, BlockModels::kMipLevels, MipmapStrategy::Auto, 0.0f);
    ASSERT_EQ(chain.size(), 5u);
    for (size_t level = 0; level < chain.size(); ++level) {
        const gltest::TexImage image = gltest::readTexImage(GL_TEXTURE_2D_ARRAY, boundArray(models), int(level));
        const size_t bytes = chain[level].pixels.size();
        // Cuts this layer's slice out of the whole level. At level 2 a layer takes 64 bytes, so
        // layer 1 covers bytes 64 to 127.
        const std::vector<uint8_t> back(image.pixels.begin() + std::ptrdiff_t(bytes * layer),
                                        image.pixels.begin() + std::ptrdiff_t(bytes * (layer + 1u)));
        EXPECT_EQ(back, chain[level].pixels) << "level " << level;
    }
}

}  // namespace
}  // namespace drovik
