/*
 * Checks the checksums and the stb compression hook by known values and round trips. Checksums are
 * compared with a published value, whole and in two parts; packed streams go back through
 * zlibInflate and must give their input. The inputs run from empty to noise.
 */
#include "platform/zlib_stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace drovik::platform {
namespace {

TEST(ZlibStream, ChecksumsAreIso3309sAndContinue) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(crc32(bytes, check.size()), 0xCBF43926u);  // the CRC's published check value
    // The first call's result seeds the second: the CRC of "1234" carried on over "56789" must
    // equal that of the nine digits at once.
    EXPECT_EQ(crc32(bytes + 4, check.size() - 4, crc32(bytes, 4)), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes, 0), 0u);
    EXPECT_EQ(crc32(bytes, 0, 0x1234u), 0x1234u);
    std::string copy = check;
    EXPECT_EQ(stbCrc32(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size())), 0xCBF43926u);
    EXPECT_EQ(stbCrc32(reinterpret_cast<unsigned char*>(copy.data()), 0), 0u);
}

TEST(ZlibStream, StbHookStreamsUnpackToTheirInput) {
    uint32_t state = 12345;
    std::vector<uint8_t> noise(100000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    // Empty, one byte, one long run and noise; the last two exceed the 65535 bytes a stored
    // deflate block can hold.
    const std::vector<std::vector<uint8_t>> inputs = {{}, {7}, std::vector<uint8_t>(70000, 'a'), noise};
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE(input.size());
        std::vector<uint8_t> data = input;
        int size = -1;
        unsigned char* packed = stbZlibCompress(data.data(), static_cast<int>(data.size()), &size, 8);
        ASSERT_NE(packed, nullptr);
        ASSERT_GT(size, 2);
        EXPECT_EQ(packed[0], 0x78);  // a zlib header of a 32 KiB window
        std::vector<uint8_t> unpacked;
        EXPECT_TRUE(zlibInflate(packed, static_cast<size_t>(size), input.size() + 1, unpacked));
        EXPECT_EQ(unpacked, input);
        std::free(packed);
    }
    int size = 0;
    EXPECT_EQ(stbZlibCompress(nullptr, -1, &size, 8), nullptr);
}

}  // namespace
}  // namespace drovik::platform
