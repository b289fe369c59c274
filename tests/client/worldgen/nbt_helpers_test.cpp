// The world-comparison helpers: the seed search through a level.dat-like tree and the outline.
#include <gtest/gtest.h>

#include "client/worldgen/nbt_helpers.h"

namespace drovik::worldgen {
namespace {

// Entries are put in the order they are written, and the tests rely on it: both the search and the
// outline are expected to go through a compound in that order.
NbtTag compoundOf(std::initializer_list<std::pair<const char*, NbtTag>> entries) {
    NbtTag tag = NbtTag::compound();
    for (const auto& [name, value] : entries) tag.put(name, value);
    return tag;
}

TEST(FindSeedInNbt, SearchesCompoundsInOrderAndSkipsZeroAndStrings) {
    // RandomSeed 0 is passed over, a string "seed" is not taken, "seeds" is a compound searched.
    const NbtTag root = compoundOf({
        {"Data", compoundOf({
                     {"RandomSeed", NbtTag(NbtType::Long, 0)},
                     {"seed", NbtTag(std::string("12"))},
                     {"WorldGenSettings", compoundOf({{"seed", NbtTag(NbtType::Long, -4172144997902289642)}})},
                 })},
        {"seeds", compoundOf({{"other_seed", NbtTag(NbtType::Int, 5)}})},
    });
    int64_t seed = 0;
    // The search reports its find on stdout, so the text is captured to check the path as well as
    // the value. With an empty name for the root, the path starts at /Data.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(findSeedInNbt(seed, root, ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[compare] seed found at /Data/WorldGenSettings/seed = -4172144997902289642\n");
    EXPECT_EQ(seed, -4172144997902289642);

    // Data now holds nothing usable, so the search has to come back out of it and go on to its
    // sibling. There other_seed is taken: the name need not be exactly "seed", and a Short will
    // do.
    const NbtTag later = compoundOf({{"Data", compoundOf({{"RandomSeed", NbtTag(NbtType::Byte, 0)}})},
                                     {"seeds", compoundOf({{"other_seed", NbtTag(NbtType::Short, 5)}})}});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(findSeedInNbt(seed, later, ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[compare] seed found at /seeds/other_seed = 5\n");
    EXPECT_EQ(seed, 5);

    // 77 occurs nowhere in the tree, so the last check shows that a failed search leaves the
    // caller's value alone.
    seed = 77;
    const NbtTag none = compoundOf({{"Seed", NbtTag(NbtType::Long, 3)}, {"seed", NbtTag(NbtType::Double, 4)}});
    EXPECT_FALSE(findSeedInNbt(seed, none, ""));  // "Seed" is another name; a double is no integer
    EXPECT_EQ(seed, 77);
}

TEST(DumpNbt, OutlineByTypeAndDepth) {
    std::vector<NbtTag> items;
    // Of these 300 items the outline is expected to show the count and then only the first.
    for (int i = 0; i < 300; ++i) items.push_back(compoundOf({{"id", NbtTag(NbtType::Int, i)}}));
    NbtTag bytes;
    bytes.type = NbtType::ByteArray;
    bytes.arrayValues = {1, 2, 3};
    NbtTag real;
    real.type = NbtType::Double;
    real.realValue = 2.5;
    const NbtTag root = compoundOf({{"name", NbtTag(std::string("Alpha"))},
                                    {"list", NbtTag(std::move(items))},
                                    {"bytes", bytes},
                                    {"real", real},
                                    {"n", NbtTag(NbtType::Short, -3)}});
    // Limit 0 leaves just the root's own line. The 5 below is more than the tree needs, as its
    // deepest entry, id, sits at depth 3.
    EXPECT_EQ(nbtOutline(root, "root", 0, 0), "root : type 10\n");
    EXPECT_EQ(nbtOutline(root, "root", 0, 5),
              "root : type 10\n"
              "  name : type 8 = Alpha\n"
              "  list : type 9 [300 items]\n"
              "    [0] : type 10\n"
              "      id : type 3 = 0\n"
              "  bytes : type 7 [3 numbers]\n"
              "  real : type 6\n"
              "  n : type 2 = -3\n");
    testing::internal::CaptureStdout();
    dumpNbt(root, "root", 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), nbtOutline(root, "root", 0, 1));
}

}  // namespace
}  // namespace drovik::worldgen
