#include "client/app/core/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace drovik {
namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(appendBytes, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(appendBytes, &out, width, height, 3, rgb.data(), 90);
    return out;
}

Image makeImage(int32_t width, int32_t height) {
    Image image{width, height, {}};
    for (int32_t i = 0; i < width * height * 4; ++i) image.pixels.push_back(static_cast<uint8_t>(i * 7 + 1));
    return image;
}

TEST(DecodeImage, GreyPixelComesOutAsRgbaWithOpaqueAlpha) {
    auto png = encodePng(1, 1, 1, {0x5A});
    auto image = decodeImage(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0xFF}));
}

TEST(DecodeImage, RgbaRowsComeOutTopToBottomUnchanged) {
    Image source = makeImage(3, 2);
    auto image = decodeImage(encodePng(3, 2, 4, source.pixels));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, source);
}

TEST(DecodeImage, RgbGainsOpaqueAlpha) {
    auto image = decodeImage(encodePng(2, 1, 3, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(DecodeImage, RefusesEverythingButADecodablePng) {
    std::vector<uint8_t> rgb(8 * 8 * 3, 0x80);
    auto jpeg = encodeJpeg(8, 8, rgb);
    ASSERT_GT(jpeg.size(), 100u);
    auto png = encodePng(4, 4, 4, std::vector<uint8_t>(64, 9));
    std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    std::vector<uint8_t> badSignature = png;
    badSignature[1] = 'p';
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};

    EXPECT_FALSE(decodeImage(jpeg));
    EXPECT_FALSE(decodeImage(truncated));
    EXPECT_FALSE(decodeImage(badSignature));
    EXPECT_FALSE(decodeImage(text));
    EXPECT_FALSE(decodeImage({}));
    EXPECT_FALSE(decodeImage(std::vector<uint8_t>(png.begin(), png.begin() + 8)));
}

TEST(DecodeImage, RefusesAHeaderTooLargeToAllocate) {
    // A valid 1 x 1 file whose header is rewritten to 65535 x 65535 pixels.
    auto png = encodePng(1, 1, 4, {1, 2, 3, 4});
    for (int offset : {16, 20}) {
        png[offset] = 0, png[offset + 1] = 0, png[offset + 2] = 0xFF, png[offset + 3] = 0xFF;
    }
    EXPECT_FALSE(decodeImage(png));
}

TEST(FlipVertically, ReversesRowsAndKeepsTheMiddleRow) {
    Image image = makeImage(2, 3);
    Image flipped = image;
    flipped.flipVertically();
    auto row = [](const Image& i, int r) {
        return std::vector<uint8_t>(i.pixels.begin() + r * i.width * 4, i.pixels.begin() + (r + 1) * i.width * 4);
    };
    EXPECT_EQ(row(flipped, 0), row(image, 2));
    EXPECT_EQ(row(flipped, 1), row(image, 1));
    EXPECT_EQ(row(flipped, 2), row(image, 0));
    flipped.flipVertically();
    EXPECT_EQ(flipped, image);
}

TEST(FlipVertically, HeightOneAndEvenHeights) {
    Image single = makeImage(5, 1);
    Image flipped = single;
    flipped.flipVertically();
    EXPECT_EQ(flipped, single);

    Image even = makeImage(1, 4);
    even.flipVertically();
    EXPECT_EQ(even.pixels[0], makeImage(1, 4).pixels[12]);
    even.flipVertically();
    EXPECT_EQ(even, makeImage(1, 4));
}

}  // namespace
}  // namespace drovik
