// The quart column cache: what it keeps, what it refuses, collisions, aliasing and reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "client/worldgen/aquifer.h"

namespace drovik::worldgen {
namespace {

TEST(QuartColumnCache, StoresOnlyTheTwelveBitRange) {
    QuartColumnCache cache(17);
    EXPECT_EQ(cache.entries(), size_t{1} << 17);
    EXPECT_EQ(cache.mask(), 131071u);
    struct Case {
        int32_t value;
        bool kept;
    } cases[] = {{-2047, true}, {2046, true}, {0, true}, {-1, true}, {2047, false}, {-2048, false}, {INT32_MAX, false},
                 {INT32_MIN, false}};
    int32_t x = -3;
    for (const Case& c : cases) {
        int32_t out = 12345;
        const int32_t z = -7;
        ++x;
        EXPECT_FALSE(cache.find(x, z, out));
        cache.store(x, z, c.value);
        EXPECT_EQ(cache.find(x, z, out), c.kept) << c.value;
        if (c.kept) EXPECT_EQ(out, c.value);
    }
    // A refused value leaves an older one in place.
    cache.store(5, 5, 100);
    cache.store(5, 5, 2047);
    int32_t out = 0;
    ASSERT_TRUE(cache.find(5, 5, out));
    EXPECT_EQ(out, 100);
}

TEST(QuartColumnCache, CollisionsOverwriteAndKeysAlias) {
    QuartColumnCache cache(17);
    // Two columns sharing a slot: the later store wins, the earlier one is gone.
    const size_t slot = cache.slotOf(QuartColumnCache::keyOf(3, 4));
    int32_t other = 4;
    while (cache.slotOf(QuartColumnCache::keyOf(3, other)) != slot || other == 4) ++other;
    cache.store(3, 4, 11);
    cache.store(3, other, 22);
    int32_t out = 0;
    EXPECT_FALSE(cache.find(3, 4, out));
    ASSERT_TRUE(cache.find(3, other, out));
    EXPECT_EQ(out, 22);

    // Only the low 26 bits of each coordinate count: (x + 2^26, z) is (x, z), negatives wrap.
    cache.store(-1, -2, 33);
    ASSERT_TRUE(cache.find(-1 + (1 << 26), -2, out));
    EXPECT_EQ(out, 33);
    ASSERT_TRUE(cache.find(-1, -2 - (1 << 26), out));
    EXPECT_EQ(out, 33);
    EXPECT_EQ(QuartColumnCache::keyOf(-1, 0), uint64_t{0x3FFFFFF} << 26);
    EXPECT_EQ(QuartColumnCache::keyOf(INT32_MIN, INT32_MAX), uint64_t{0x3FFFFFF});
    EXPECT_NE(QuartColumnCache::keyOf(1, 0), QuartColumnCache::keyOf(0, 1));
}

TEST(QuartColumnCache, ResetEmptiesAndSizesModulo64) {
    QuartColumnCache cache(4);
    for (int32_t x = 0; x < 64; ++x) cache.store(x, x, x);
    cache.reset(64 + 3);  // k is taken modulo 64
    EXPECT_EQ(cache.entries(), 8u);
    EXPECT_EQ(cache.mask(), 7u);
    int32_t out = 0;
    for (int32_t x = 0; x < 64; ++x) EXPECT_FALSE(cache.find(x, x, out));
    cache.reset(0);
    EXPECT_EQ(cache.entries(), 1u);
    cache.store(9, 9, 9);
    EXPECT_TRUE(cache.find(9, 9, out));
    EXPECT_THROW(cache.reset(61), std::bad_array_new_length);
    EXPECT_THROW(cache.reset(63), std::bad_array_new_length);
    // An unsized cache finds nothing and ignores stores.
    QuartColumnCache none;
    none.store(1, 1, 1);
    EXPECT_FALSE(none.find(1, 1, out));
}

}  // namespace
}  // namespace drovik::worldgen
