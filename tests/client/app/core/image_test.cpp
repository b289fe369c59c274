/*
 * Builds small PNG and JPEG files in memory and checks how they decode to RGBA images, why bad
 * ones are refused and how rows are flipped. Valid files come from stb_image_write or, for the
 * highest compression, from libdeflate and chunks laid out by hand. Hostile files are mostly valid
 * ones with bytes patched, inserted or cut at fixed PNG offsets. The tests share no state, so they
 * can run in any order.
 */
#include "client/app/core/image.h"
#include "client/app/core/image_checks.h"
#include "tests/kit/guards.h"

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <string>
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

constexpr uint8_t pngHeader[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// stb_image_write hands over its output in pieces, so each call adds to the end of the vector
// passed as context.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Rows are tightly packed, and pixels must hold width * channels * height bytes because the
// encoder reads through a bare pointer: 24 bytes for a 3 x 2 RGBA image.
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

// Fills the pixels with i * 7 + 1 cut to a byte: 1, 8, 15 and so on. As 7 is odd, values repeat
// only after 256 bytes, so swapped channels or rows in a small image show up in a comparison.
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
    // Proves that the encoder produced a file; otherwise the refusal below could come from empty
    // input.
    ASSERT_GT(jpeg.size(), 100u);
    auto png = encodePng(4, 4, 4, std::vector<uint8_t>(64, 9));
    std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    std::vector<uint8_t> badSignature = png;
    // One letter of the signature changes and the rest of the file stays valid.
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
    // Width and height are big-endian at offsets 16 and 20: 8 signature bytes, then the header
    // chunk's 4 bytes of length and 4 of type.
    for (int offset : {16, 20}) {
        png[offset] = 0, png[offset + 1] = 0, png[offset + 2] = 0xFF, png[offset + 3] = 0xFF;
    }
    EXPECT_FALSE(decodeImage(png));
    // 4096 x 4096 is within the pixel limit, but no 70-byte file inflates to 64 MiB of rows.
    for (int offset : {16, 20}) {
        png[offset] = 0, png[offset + 1] = 0, png[offset + 2] = 0x10, png[offset + 3] = 0;
    }
    EXPECT_FALSE(decodeImage(png));
}

// A PNG of one colour, compressed as tightly as libdeflate can: the densest file of its size.
std::vector<uint8_t> solidPngAtBestCompression(uint32_t width, uint32_t height) {
    std::vector<uint8_t> raw;
    // A PNG row is one filter byte and then its pixels, so 2048 x 1024 needs 1024 * 8193 =
    // 8,389,632 bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + width * 4));
    for (uint32_t y = 0; y < height; ++y) {
        // Filter type 0 stores the row as it is, which leaves one repeating pattern for the
        // compressor.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x) raw.insert(raw.end(), {10, 20, 30, 255});
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(12);
    // The bound covers the worst case, so the compressor cannot run out of room and return 0. The
    // vector is then cut to the size really written.
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);

    std::vector<uint8_t> png(std::begin(pngHeader), std::end(pngHeader));
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        auto be = [&](uint32_t v) { png.insert(png.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
        be(static_cast<uint32_t>(data.size()));
        // The checksum covers the type and the data but not the length, so the start is taken
        // after the length is written. It is an index because the inserts may reallocate the
        // vector.
        size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        be(libdeflate_crc32(0, png.data() + start, png.size() - start));
    };
    // After the two sizes come 8 bits per channel, colour type 6 for RGBA, and zeros for standard
    // compression, standard filtering and no interlacing.
    chunk("IHDR", {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width),
                   uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), 8, 6, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

TEST(DecodeImage, TheDensestFilesStillDecode) {
    // Guards the check of rows against data size from the other side: a limit set too tight would
    // refuse this valid file.
    auto png = solidPngAtBestCompression(2048, 1024);
    auto image = decodeImage(png);
    ASSERT_TRUE(image) << png.size() << " bytes";
    EXPECT_EQ(image->width, 2048);
    EXPECT_EQ(image->pixels.size(), 2048u * 1024 * 4);
    // Pixel 12345 lies in row 6, column 57; its byte 2 is blue, which is 30 throughout the source.
    EXPECT_EQ(image->pixels[4 * 12345 + 2], 30);
}

TEST(DecodeImageWithin, RefusesFromTheHeaderWhatPassesTheBound) {
    struct Case {
        std::vector<uint8_t> png;
        int32_t maxWidth, maxHeight;
        bool decoded;
    };
    const Image square = makeImage(64, 64);
    // The bounds are inclusive and hold for each side alone: 64 x 64 passes a bound of 64 x 64,
    // while one more column or row fails.
    const Case cases[] = {
        {encodePng(64, 64, 4, square.pixels), 64, 64, true},
        {encodePng(32, 16, 4, makeImage(32, 16).pixels), 64, 64, true},
        {encodePng(65, 64, 4, makeImage(65, 64).pixels), 64, 64, false},
        {encodePng(64, 65, 4, makeImage(64, 65).pixels), 64, 64, false},
        {encodePng(64, 64, 4, square.pixels), 64, 63, false},
        // 8 MiB of pixels in a few kilobytes: decodeImage takes it, an icon's reader must not.
        {solidPngAtBestCompression(2048, 1024), 1024, 1024, false},
        {solidPngAtBestCompression(2048, 1024), 2048, 1024, true},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, 64, 64, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const std::optional<Image> within = decodeImageWithin(c.png, c.maxWidth, c.maxHeight);
        EXPECT_EQ(within.has_value(), c.decoded);
        // What it decodes is what decodeImage gives.
        if (within) EXPECT_EQ(*within, *decodeImage(c.png));
    }
}

TEST(ImageRefusal, NamesWhyAFileIsRefused) {
    const std::vector<uint8_t> valid = encodePng(2, 2, 4, makeImage(2, 2).pixels);
    // The damaged files below are edited copies of this one, so it has to decode first or their
    // refusal would prove nothing.
    ASSERT_TRUE(decodeImage(valid));
    // Puts high * 256 + low in both sizes: 0x23, 0x28 gives 35 * 256 + 40 = 9000. The header's
    // checksum is left stale, and the expected reasons still name the size.
    const auto withSize = [&](uint8_t high, uint8_t low) {
        std::vector<uint8_t> png = valid;
        for (int offset : {16, 20}) png[offset] = 0, png[offset + 1] = 0, png[offset + 2] = high, png[offset + 3] = low;
        return png;
    };
    // After the header, a chunk that claims 2 GiB: the decoder would set aside that much first.
    const auto withLongChunk = [&](const char* type) {
        std::vector<uint8_t> png = valid;
        const uint8_t chunk[8] = {0x7F, 0xFF, 0xFF, 0xF0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
        // Offset 33 is the end of the header: 8 signature bytes and a 25-byte chunk (4 length, 4
        // type, 13 data, 4 checksum).
        png.insert(png.begin() + 33, std::begin(chunk), std::end(chunk));
        return png;
    };
    std::vector<uint8_t> damaged = valid;
    // With the data chunk at 33, its type is at 37 and its data at 41. If the encoder put another
    // chunk first, the next line would damage the wrong bytes.
    ASSERT_EQ(std::memcmp(damaged.data() + 37, "IDAT", 4), 0);
    damaged[41] = damaged[42] = 0xFF;  // no zlib header
    std::vector<uint8_t> cut = valid;
    cut.resize(cut.size() - 20);  // the data chunk's last bytes, its checksum and the end chunk
    // A data chunk's length and type as the file's last bytes, and nothing of its data.
    std::vector<uint8_t> headerOnly(valid.begin(), valid.begin() + 33);
    // The length reads 0x5400001A, about 1.3 GiB.
    headerOnly.insert(headerOnly.end(), {0x54, 0, 0, 0x1A, 'I', 'D', 'A', 'T'});
    // The end chunk without its checksum still decodes, as it did.
    std::vector<uint8_t> noLastChecksum = valid;
    noLastChecksum.resize(noLastChecksum.size() - 4);
    EXPECT_EQ(decodeImage(noLastChecksum), decodeImage(valid));
    // 4096 x 4096 stays under the limit of 8192 and so gets as far as the row check, whereas 9000
    // x 9000 is stopped by the limit.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG file"},
        {withSize(0x23, 0x28), "9000 x 9000 pixels, more than 8192 x 8192"},
        {withLongChunk("IDAT"), "a chunk runs past the end of the file"},
        {withLongChunk("tEXt"), "a chunk runs past the end of the file"},
        {cut, "a chunk runs past the end of the file"},
        {headerOnly, "a chunk runs past the end of the file"},
        {withSize(0x10, 0x00), "more rows than its data can hold"},
        {damaged, "damaged PNG data"},
    };
    for (const auto& [png, reason] : cases) {
        SCOPED_TRACE(reason);
        EXPECT_FALSE(decodeImage(png));
        EXPECT_EQ(imageRefusal(png), reason);
    }
}

TEST(DecodeImage, ASmallHostileFileHoldsLittle) {
    if (!kit::kCanMeasureHeap) GTEST_SKIP() << "heap use is read through the sanitizer's allocation hooks";
    const std::vector<uint8_t> valid = encodePng(2, 2, 4, makeImage(2, 2).pixels);
    std::vector<uint8_t> longChunk = valid;
    longChunk.insert(longChunk.begin() + 33, {0x7F, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T'});
    std::vector<uint8_t> headerOnly(valid.begin(), valid.begin() + 33);
    headerOnly.insert(headerOnly.end(), {0x54, 0, 0, 0x1A, 'I', 'D', 'A', 'T'});
    std::vector<uint8_t> huge = valid;
    for (int offset : {16, 20}) huge[offset] = 0, huge[offset + 1] = 0, huge[offset + 2] = 0x10, huge[offset + 3] = 0;
    for (const std::vector<uint8_t>* png : {&longChunk, &headerOnly, &huge}) {
        // Starts as true so that the last check also fails if the lambda did not run.
        bool decoded = true;
        // The peak must stay under 1 MiB. The files claim chunks of more than 1 GiB or 64 MiB of
        // pixels, so a buffer sized from the claim would fail here even if the file were refused
        // afterwards.
        EXPECT_LT(kit::heapPeakOf([&] { decoded = decodeImage(*png).has_value(); }), size_t{1} << 20) << png->size() << " bytes";
        EXPECT_FALSE(decoded);
    }
}

TEST(FlipVertically, ReversesRowsAndKeepsTheMiddleRow) {
    Image image = makeImage(2, 3);
    Image flipped = image;
    flipped.flipVertically();
    // Copies row r out of the pixels; at 2 pixels of 4 bytes, row 2 is bytes 16 to 23.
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
    // Rows are 4 bytes here, so byte 12 starts the last of the four; its value, 12 * 7 + 1 = 85,
    // must now come first.
    EXPECT_EQ(even.pixels[0], makeImage(1, 4).pixels[12]);
    even.flipVertically();
    EXPECT_EQ(even, makeImage(1, 4));
}

}  // namespace
}  // namespace drovik
