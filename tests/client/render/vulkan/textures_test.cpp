// The emulated GL's textures, samplers and framebuffers on lavapipe: uploads read back through
// framebuffers, the image and level rules, mipmaps, samplers, half floats (against python3's
// struct), attachments, the Backbuffer's size, and glReadPixels' edges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/client/render/vulkan/gl_fixture.h"

namespace drovik {
namespace {

using vktest::GlEmulationTest;

// Drives the emulated GL through ordinary gl calls and checks three things: pixels read back
// through a framebuffer, the back end's own records (findTexture, glState, backbuffer), and the
// Vulkan calls and objects that spy() counts. A test takes a count before the step it watches and
// compares against it afterwards. Replaced images are destroyed only when the frame slot that
// released them begins again, so the order and number of present and glClear calls are part of
// several tests. The level count and half float rules need no window and run as plain tests.
class VulkanGlTextures : public GlEmulationTest {};

// Byte i is i * 7 + 3 modulo 256, so the first pixel is 3, 10, 17, 24. As 7 is odd, no value
// repeats within 256 bytes, which is a whole 8x8 image; a shifted, swapped or repeated row
// therefore cannot compare equal.
std::vector<uint8_t> pattern(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + 3);
    return pixels;
}

// Rows of `tight` spaced to a multiple of `alignment` (the padding bytes 0xAB).
std::vector<uint8_t> padded(const std::vector<uint8_t>& tight, int width, int height, int alignment) {
    // Rounds the row up to the alignment: width 5 gives 20 bytes, which alignment 8 makes (20 + 7)
    // / 8 * 8 = 24, while 1 and 4 leave it at 20. The last row is padded too.
    const size_t row = size_t(width) * 4, pitch = (row + alignment - 1) / alignment * alignment;
    std::vector<uint8_t> out(pitch * height, 0xAB);
    for (int y = 0; y < height; ++y) std::memcpy(out.data() + y * pitch, tight.data() + y * row, row);
    return out;
}

TEST_F(VulkanGlTextures, PixelsReadBackEqualAtEveryAlignment) {
    constexpr int W = 5, H = 3;
    const std::vector<uint8_t> tight = pattern(W, H);
    for (int alignment : {1, 4, 8}) {
        SCOPED_TRACE(alignment);
        GLuint texture = 0;
        textureFramebuffer(W, H, &texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        const std::vector<uint8_t> source = padded(tight, W, H, alignment);
        // Goes to whatever is bound to GL_TEXTURE_2D, so this relies on textureFramebuffer leaving
        // its new texture bound.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, source.data());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        const std::vector<uint8_t> expected = padded(tight, W, H, alignment);
        // Filled with the same byte as the padding in expected, so the comparison also proves that
        // glReadPixels leaves the gaps between rows alone.
        std::vector<uint8_t> back(expected.size(), 0xAB);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back, expected);
        glDeleteTextures(1, &texture);
    }
    // Back to 4, GL's initial value, since the last pass left both at 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST_F(VulkanGlTextures, LevelZeroAgainKeepsOrRemakesTheImage) {
    GLuint texture = 0;
    textureFramebuffer(4, 4, &texture);
    const std::vector<uint8_t> first = pattern(4, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, first.data());
    const VkImage image = vulkan::findTexture(texture)->image.image;
    // The same size and format with null pixels keeps the image and its texels. GL itself would
    // leave the contents undefined; the emulation's stronger behaviour is what is checked here.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(vulkan::findTexture(texture)->image.image, image);
    EXPECT_EQ(read(0, 0, 4, 4), first);

    const size_t destroyed = spy().count("vkDestroyImage");
    // Another size drops the image at once, but its replacement is not made yet: hasImage is false
    // until something needs the image.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_FALSE(vulkan::findTexture(texture)->hasImage);
    // The status check is what needs it here, so the new image exists straight after this call.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_NE(vulkan::findTexture(texture)->image.image, VK_NULL_HANDLE);
    EXPECT_EQ(spy().count("vkDestroyImage"), destroyed);  // the old one waits for its slot's fence
    // The first present moves on to the other frame slot, whose start must not free the image. The
    // second present comes back to the slot that released it, and the clear after it begins that
    // slot and destroys the image.
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(spy().count("vkDestroyImage"), destroyed);
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);  // the slot that released it begins again
    EXPECT_EQ(spy().count("vkDestroyImage"), destroyed + 1);
}

// The result is the smallest of three limits, and at least 1: the levels the size allows, maxLevel
// + 1, and the levels specified. For 17x3 the larger side halves as 17, 8, 4, 2, 1, so the size
// allows 5 even though 9 were specified. For 16x8 with maxLevel 2 the limits are 5, 3 and 5, which
// gives 3.
TEST(VulkanGlTextureRules, LevelCount) {
    struct Case {
        uint32_t kind;
        int32_t width, height, depth, maxLevel, specified;
        uint32_t levels;
    };
    const Case cases[] = {
        {vulkan::kTexture2D, 16, 16, 1, 1000, 5, 5},    // every level given
        {vulkan::kTexture2D, 16, 16, 1, 1000, 9, 5},    // no more than the size allows
        {vulkan::kTexture2D, 16, 8, 1, 2, 5, 3},        // maxLevel limits
        {vulkan::kTexture2D, 16, 16, 1, 1000, 1, 1},    // only level 0 given
        {vulkan::kTexture2D, 16, 16, 1, 1000, 0, 1},    // none counts as one
        {vulkan::kTexture2D, 1, 1, 1, 1000, 4, 1},
        {vulkan::kTexture2D, 16, 16, 1, -3, 5, 1},      // a negative maxLevel counts as 0
        {vulkan::kTexture2DArray, 8, 8, 64, 1000, 9, 4},  // layers are not a dimension
        {vulkan::kTexture3D, 4, 4, 32, 1000, 9, 6},     // the depth of a 3D texture is
        {vulkan::kTexture2D, 17, 3, 1, 1000, 9, 5},
    };
    for (const Case& c : cases) {
        // A bare record with no GL name or image behind it: the rule is worked out from these
        // fields alone, so the test needs no device.
        vulkan::GlTexture texture;
        texture.kind = c.kind;
        texture.width = c.width;
        texture.height = c.height;
        texture.depth = c.depth;
        texture.maxLevel = c.maxLevel;
        texture.specifiedLevels = c.specified;
        EXPECT_EQ(vulkan::textureLevelCount(texture), c.levels)
            << c.kind << " " << c.width << "x" << c.height << "x" << c.depth << " max " << c.maxLevel;
    }
}

TEST_F(VulkanGlTextures, GenerateMipmapNeedsMoreThanOneLevel) {
    GLuint textures[2];
    glGenTextures(2, textures);
    const std::vector<uint8_t> pixels = pattern(8, 8);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const size_t blits = spy().count("vkCmdBlitImage");
    // Only level 0 was given, so the texture has a single level and there is nothing to blit into.
    glGenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(spy().count("vkCmdBlitImage"), blits);
    EXPECT_EQ(vulkan::findTexture(textures[0])->levelCount, 1u);

    glBindTexture(GL_TEXTURE_2D_ARRAY, textures[1]);
    // The level count follows the levels specified, so the whole chain of 8, 4, 2 and 1 has to be
    // declared before glGenerateMipmap can fill it.
    for (int level = 0; level < 4; ++level)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, 8 >> level, 8 >> level, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    std::vector<uint8_t> layers(8 * 8 * 4 * 3, 200);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 8, 8, 3, GL_RGBA, GL_UNSIGNED_BYTE, layers.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // One blit for each step down the chain, covering all three layers together; a blit per layer
    // would count 9.
    EXPECT_EQ(spy().count("vkCmdBlitImage"), blits + 3);  // 8 -> 4 -> 2 -> 1
    const vulkan::GlTexture* chain = vulkan::findTexture(textures[1]);
    EXPECT_EQ(chain->levelCount, 4u);
    EXPECT_EQ(chain->layerCount, 3u);
    // The chain must end in the layout that shaders read from, whatever layouts the blits went
    // through.
    EXPECT_EQ(chain->layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    glDeleteTextures(2, textures);
}

TEST_F(VulkanGlTextures, SamplerParametersAndOneSamplerPerCombination) {
    struct Case {
        GLint minFilter, magFilter, wrap, maxLevel;
        bool minLinear, magLinear, mipmapLinear;
        VkSamplerAddressMode address;
        float maxLod;
    };
    // With four levels, maxLod is the smaller of 3 and maxLevel for the mipmap filters and 0 for
    // plain GL_NEAREST and GL_LINEAR, whatever maxLevel says. The wrap value 0x1234 is no known
    // mode and falls back to repeat.
    const Case cases[] = {
        {GL_NEAREST, GL_NEAREST, GL_REPEAT, 1000, false, false, false, VK_SAMPLER_ADDRESS_MODE_REPEAT, 0},
        {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, 1000, true, true, false, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, 0},
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_MIRRORED_REPEAT, 1000, false, true, false,
         VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, 3},
        {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, GL_CLAMP_TO_BORDER, 2, true, false, false,
         VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, 2},
        {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 1000, false, true, true, VK_SAMPLER_ADDRESS_MODE_REPEAT, 3},
        {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0x1234, 0, true, true, true, VK_SAMPLER_ADDRESS_MODE_REPEAT, 0},
        {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, 1, true, true, true, VK_SAMPLER_ADDRESS_MODE_REPEAT, 1},
    };
    vulkan::GlTexture texture;
    texture.levelCount = 4;
    const size_t samplersBefore = vulkan::samplerCacheSize();
    const size_t createdBefore = spy().count("vkCreateSampler");
    std::set<VkSampler> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minFilter);
        texture.minFilter = uint32_t(c.minFilter);
        texture.magFilter = uint32_t(c.magFilter);
        texture.wrapS = texture.wrapT = texture.wrapR = uint32_t(c.wrap);
        texture.maxLevel = c.maxLevel;
        const vulkan::SamplerParameters p = vulkan::samplerParametersOf(texture);
        EXPECT_EQ(p.minLinear, c.minLinear);
        EXPECT_EQ(p.magLinear, c.magLinear);
        EXPECT_EQ(p.mipmapLinear, c.mipmapLinear);
        EXPECT_EQ(p.addressU, c.address);
        EXPECT_EQ(p.addressW, c.address);
        EXPECT_EQ(p.maxLod, c.maxLod);
        const VkSampler sampler = vulkan::samplerFor(p);
        // Asking twice with equal parameters must return the same handle and not create a second
        // sampler.
        EXPECT_EQ(vulkan::samplerFor(p), sampler);
        distinct.insert(sampler);
    }
    // These three counts hold only while each case yields parameters that differ from the other
    // cases and from samplers cached before the test. The last two cases differ in maxLod alone, 0
    // against 1.
    EXPECT_EQ(distinct.size(), std::size(cases));
    EXPECT_EQ(vulkan::samplerCacheSize() - samplersBefore, std::size(cases));
    EXPECT_EQ(spy().count("vkCreateSampler") - createdBefore, std::size(cases));
}

TEST_F(VulkanGlTextures, UploadsOfOtherKindsThrow) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const uint8_t rgb[12] = {};
    // Caught by hand because EXPECT_THROW would not compare the message; reaching the line after
    // the upload is itself a failure.
    try {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        ADD_FAILURE() << "a GL_RGB upload was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: a texture upload of a kind the renderers do not make");
    }
}

TEST_F(VulkanGlTextures, UploadsOutsideTheImageAreDropped) {
    GLuint textures[2];
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures[1]);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // 768 bytes, more than any upload below asks for, so a region wrongly accepted shows up as an
    // extra copy and not as a read past the source.
    const std::vector<uint8_t> pixels(8 * 8 * 4 * 3, 9);
    const size_t copies = spy().count("vkCmdCopyBufferToImage");
    glTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());   // no level 1
    glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());   // past the width
    glTexSubImage2D(GL_TEXTURE_2D, 0, -1, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());  // negative
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 5, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());   // past the height
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());  // layers
    EXPECT_EQ(spy().count("vkCmdCopyBufferToImage"), copies);
    // Regions that end exactly on the edge are still taken: layer 1 + 1 equals the 2 layers, and
    // below it 2 + 2 equals the width and height of 4.
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(spy().count("vkCmdCopyBufferToImage"), copies + 2);
    glDeleteTextures(2, textures);
}

// The float's bits given to python3, which packs the exact value as struct "e".
std::vector<uint16_t> pythonHalves(const std::vector<float>& values) {
    std::string list;
    for (float value : values) {
        // The bits travel as an integer, so no decimal text can round the value on its way to
        // Python.
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        list += std::to_string(bits) + ",";
    }
    // The shell sees the script inside double quotes, so the Python code uses single quotes only.
    // The real newline is needed because a for statement cannot follow the import after a
    // semicolon.
    const std::string command = "python3 -c \"import struct\nfor b in [" + list +
                                "]: print(struct.unpack('<H', struct.pack('<e', struct.unpack('<f', "
                                "struct.pack('<I', b))[0]))[0])\"";
    std::vector<uint16_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result stands for failure. It also comes back when the shell starts but python3
    // does not, so the caller compares the sizes before it indexes.
    if (pipe == nullptr) return out;
    unsigned value = 0;
    while (std::fscanf(pipe, "%u", &value) == 1) out.push_back(uint16_t(value));
    pclose(pipe);
    return out;
}

// Python refuses to pack a finite value too large for a half, so the list stays in range and
// overflow is left to the literals of the next test. The small values reach below the normal
// halves: 5.9e-8 rounds to the smallest subnormal, 2.0e-8 to zero.
TEST(VulkanGlHalfFloats, MatchPythonsStructOffTheHalfwayPoints) {
    const std::vector<float> values = {0.1f,    1.0f / 3, 3.14159f, -2.71828f, 1000.7f,  65504.0f, 6.1e-5f, 3.0e-6f,
                                       1.0e-7f, -4.5e-6f, 12345.6f, 0.0004f,   -0.0f,    0.0f,     1.0f,    -1.5f,
                                       2.0e-8f, 7.0e-5f,  60000.3f, 0.999f,    -123.45f, 5.9e-8f};
    const std::vector<uint16_t> expected = pythonHalves(values);
    ASSERT_EQ(expected.size(), values.size()) << "python3 did not answer";
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(vulkan::floatToHalf(values[i]), expected[i]) << values[i];
}

TEST(VulkanGlHalfFloats, RoundingInfinitiesNaNsAndZeros) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        uint16_t half;
    };
    // Each row is a value and its exact bits, so the two zeros stay distinct. 1.9999 rounds its
    // fraction up to a full 1024 / 1024, which must carry into the exponent and give 2.0, 0x4000.
    // 65520 lies halfway between 65504, the largest finite half, and 65536, and goes to infinity.
    // Values too small for a subnormal become a zero that keeps their sign.
    const Case cases[] = {
        {1.9999f, 0x4000},  {65520.0f, 0x7C00}, {-65520.0f, 0xFC00}, {1.0e6f, 0x7C00},   {inf, 0x7C00},
        {-inf, 0xFC00},     {nan, 0x7E00},      {-nan, 0xFE00},      {0.0f, 0x0000},     {-0.0f, 0x8000},
        {5.96046448e-8f, 0x0001},  // the smallest subnormal
        {6.09755516e-5f, 0x03FF},  // the largest subnormal
        {6.1035156e-5f, 0x0400},   // the smallest normal
        {1.0e-9f, 0x0000},  {-1.0e-9f, 0x8000},
    };
    for (const Case& c : cases) EXPECT_EQ(vulkan::floatToHalf(c.value), c.half) << c.value;
}

TEST_F(VulkanGlTextures, HalfFloatPixelsAreConverted) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Two texels with values a byte format could not hold: 2.0, -1.0 and 65504, the largest finite
    // half. What is checked is that the float upload ends in one copy and a half float image.
    const float texels[2 * 4] = {1.0f, 0.5f, 0.25f, 1.0f, 2.0f, 0.0f, -1.0f, 65504.0f};
    const size_t copies = spy().count("vkCmdCopyBufferToImage");
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 2, 1, 0, GL_RGBA, GL_FLOAT, texels);
    EXPECT_EQ(spy().count("vkCmdCopyBufferToImage"), copies + 1);
    EXPECT_EQ(vulkan::findTexture(texture)->format, VK_FORMAT_R16G16B16A16_SFLOAT);
}

TEST_F(VulkanGlTextures, OnlyA2DTextureIsAttached) {
    GLuint textures[3], framebuffer = 0;
    glGenTextures(3, textures);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures[0]);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The target says 2D but the texture is an array: the framebuffer becomes incomplete, and the
    // texture must not be marked as a render target by the attempt.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    EXPECT_FALSE(vulkan::findTexture(textures[0])->renderTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // pixelAt puts red in the highest byte and alpha in the lowest, so opaque blue is 0x0000FFFF.
    EXPECT_EQ(pixelAt(read(0, 0, 4, 4), 4, 3, 3), 0x0000FFFFu);

    // A texture whose image was made for sampling only is not drawn into.
    glBindTexture(GL_TEXTURE_2D, textures[2]);
    const std::vector<uint8_t> pixels = pattern(4, 4);
    // The order matters: real pixels make the image here, before any attachment has asked for a
    // render target. The texture above was given null pixels and attached before it had any
    // contents, and it is complete.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[2], 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    const std::vector<uint8_t> untouched = read(0, 0, 4, 4);
    // read fills its buffer with 0xEE beforehand; an incomplete framebuffer must leave all 4 * 4 *
    // 4 = 64 bytes as they were.
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(3, textures);
}

TEST_F(VulkanGlTextures, ReadPixelsReadsOnlyInsideTheTarget) {
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    struct Case {
        int x, y, w, h;
    };
    // Over the lower left corner, over the upper right corner, wholly to the right and wholly
    // below. The first covers x from -2 to 3 and y from -3 to 1, so only x 0 to 3 and y 0 to 1 lie
    // inside the target.
    const Case cases[] = {{-2, -3, 6, 5}, {kWidth - 2, kHeight - 1, 4, 3}, {kWidth + 1, 0, 3, 3}, {0, -10, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const std::vector<uint8_t> pixels = read(c.x, c.y, c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int tx = c.x + x, ty = c.y + y;
                const bool inside = tx >= 0 && tx < kWidth && ty >= 0 && ty < kHeight;
                // Inside is the white of the clear; outside, the 0xEE that read put there must
                // survive, and each pixel must stay at its own place in the requested rectangle.
                EXPECT_EQ(pixelAt(pixels, c.w, x, y), inside ? 0xFFFFFFFFu : 0xEEEEEEEEu) << x << "," << y;
            }
        }
    }
}

TEST_F(VulkanGlTextures, UnitsBindingsAndDeletes) {
    GLuint textures[2];
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE0 + 3);
    glBindTexture(GL_TEXTURE_3D, textures[0]);
    EXPECT_EQ(vulkan::glState().textureBindings[3][vulkan::kTexture3D], textures[0]);
    // A generated name has no kind of its own; the first bind gives it one.
    EXPECT_EQ(vulkan::findTexture(textures[0])->kind, uint32_t(vulkan::kTexture3D));
    glActiveTexture(GL_TEXTURE0 + 16);  // ignored
    // Units run from 0 to 15, so selecting unit 16 leaves unit 3 active, and the calls below still
    // act on the texture bound there.
    EXPECT_EQ(vulkan::glState().activeUnit, 3u);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(vulkan::findTexture(textures[0])->wrapR, uint32_t(GL_CLAMP_TO_EDGE));
    glDeleteTextures(1, &textures[0]);
    // Deleting a bound texture also clears its binding, so the unit does not keep a name that
    // findTexture no longer knows.
    EXPECT_EQ(vulkan::glState().textureBindings[3][vulkan::kTexture3D], 0u);
    EXPECT_EQ(vulkan::findTexture(textures[0]), nullptr);
    glBindTexture(GL_TEXTURE_3D, textures[0]);  // deleted: ignored
    EXPECT_EQ(vulkan::glState().textureBindings[3][vulkan::kTexture3D], 0u);
    EXPECT_EQ(vulkan::findTexture(0), nullptr);
    // Neither zero nor a name that was never generated has a record, and the lookup answers null
    // for both.
    EXPECT_EQ(vulkan::findTexture(100000), nullptr);
    // An unbound unit samples the kind's black default texture.
    const vulkan::SamplingChoice unbound = vulkan::textureForSampling(5, vulkan::kTextureCube);
    EXPECT_EQ(unbound.view, vulkan::findTexture(vulkan::glState().defaultTextures[vulkan::kTextureCube])->view);
    EXPECT_NE(unbound.sampler, VK_NULL_HANDLE);
    glActiveTexture(GL_TEXTURE0);
}

// The window's size as GLFW last saw it from the X server.
void settleWindow(GLFWwindow* window, int width, int height) {
    glfwSetWindowSize(window, width, height);
    // At most 200 passes of up to 10 ms each, about two seconds. It gives up without a word, so
    // callers have to check the size they got.
    for (int i = 0; i < 200; ++i) {
        glfwPollEvents();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == width && h == height) return;
        glfwWaitEventsTimeout(0.01);
    }
}

TEST_F(VulkanGlTextures, TheBackbufferFollowsTheWindow) {
    // A reference to the live object, so the checks further down see the new size without fetching
    // it again.
    const vulkan::Backbuffer& back = vulkan::backbuffer();
    EXPECT_EQ(back.width, uint32_t(kWidth));
    EXPECT_EQ(back.height, uint32_t(kHeight));
    settleWindow(window_, 1, 1);
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    ASSERT_EQ(w, 1) << "the X server did not resize the window";
    const size_t destroyed = spy().count("vkDestroyImage");
    // The resize alone changes nothing; the Backbuffer is remade by the first GL call of the next
    // frame, here the clear.
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(back.width, 1u);
    EXPECT_EQ(back.height, 1u);
    EXPECT_EQ(spy().count("vkDestroyImage"), destroyed);  // the old images wait for their slot
    // The old images were released in the frame just begun, so it takes two more presents to come
    // back to its slot. Both then go together, colour and depth, which makes the count rise by 2.
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(spy().count("vkDestroyImage"), destroyed + 2);
    EXPECT_EQ(pixelAt(read(0, 0, 1, 1), 1, 0, 0), 0x00000000u);
}

// A window resized before every frame: each frame's Backbuffer is new, and the old ones live only
// while the frames in flight may use them (the current one and the two before it).
TEST_F(VulkanGlTextures, ResizingEveryFrameKeepsOnlyTheFramesInFlight) {
    // One whole frame first, so that the baseline counts already include a Backbuffer at the
    // original size.
    glClear(GL_COLOR_BUFFER_BIT);
    vulkan::present();
    const size_t images = spy().live("Image"), made = spy().made("Image");
    for (int frame = 1; frame <= 8; ++frame) {
        // Adding the frame number makes each size new, so no frame can keep the Backbuffer of the
        // one before.
        settleWindow(window_, kWidth + frame, kHeight + frame);
        glClear(GL_COLOR_BUFFER_BIT);  // the frame's first call: the Backbuffer follows the window
        ASSERT_EQ(vulkan::backbuffer().width, uint32_t(kWidth + frame)) << "the X server did not resize the window";
        vulkan::present();
        EXPECT_EQ(spy().made("Image"), made + 2 * size_t(frame));  // colour and depth
        // The baseline holds one pair of images. Frame 1 adds a second and frame 2 a third, which
        // is 4 images more. From frame 3 on, each start of a slot frees the pair released two
        // frames earlier, so the number stays there while made keeps rising by 2 a frame.
        EXPECT_LE(spy().live("Image"), images + 2 * size_t(std::min(frame, 2))) << "frame " << frame;
    }
}

}  // namespace
}  // namespace drovik
