// Block tags over the kit's tag files: the spellings of a name, subfolders, nested and cyclic
// tags, missing files, the block count, names that are no path, and a long chain of tags.
#include "client/data/block_tags.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"
#include "tests/small_stack.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

struct TagKit {
    fs::path data;
    std::shared_ptr<BlockRegistry> blocks;
};
const TagKit& tagKit() {
    static const TagKit k = [] {
        TagKit t;
        t.data = kit::freshFolder("block-tags");
        kit::writeDataFolder(t.data);
        std::string error;
        t.blocks = BlockRegistry::loadFromGameData(t.data, kit::freshFolder("block-tags-cache"), error);
        if (!t.blocks) throw std::runtime_error(error);
        return t;
    }();
    return k;
}

int blockIndex(const char* name) { return *tagKit().blocks->findBlock(name); }

// A copy of the kit's tag folder, so that a test may add files to it.
fs::path tagFolderCopy() {
    const fs::path copy = kit::freshFolder("block-tags-copy") / "block";
    fs::copy(tagKit().data / "data" / "zuriredev" / "tags" / "block", copy, fs::copy_options::recursive);
    return copy;
}

TEST(BlockTagTables, NamesAndMembers) {
    BlockTags tags(tagFolderCopy(), tagKit().blocks.get());
    for (const char* spelling : {"#zuriredev:logs", "#logs", "zuriredev:logs", "logs"}) {
        EXPECT_TRUE(tags.contains(spelling, blockIndex("oak_log"))) << spelling;
        EXPECT_FALSE(tags.contains(spelling, blockIndex("birch_log"))) << spelling;
    }
    EXPECT_EQ(&tags.members("logs"), &tags.members("logs"));
    EXPECT_EQ(tags.members("logs").size(), tagKit().blocks->blocks.size());
    EXPECT_FALSE(tags.contains("##logs", blockIndex("oak_log")));
    EXPECT_FALSE(tags.contains("zuriredev:zuriredev:logs", blockIndex("oak_log")));

    EXPECT_TRUE(tags.contains("#zuriredev:mineable/pickaxe", blockIndex("furnace")));
    EXPECT_FALSE(tags.contains("#mineable/pickaxe", blockIndex("dirt")));

    // A plain name, a nested tag and an object "id"; other elements skipped.
    for (const char* member : {"oak_log", "birch_log", "stone"}) EXPECT_TRUE(tags.contains("mixed_logs", blockIndex(member))) << member;
    int count = 0;
    for (uint8_t b : tags.members("mixed_logs")) count += b;
    EXPECT_EQ(count, 3);
    // Nesting two levels and a subfolder: merged into the asked tag only.
    for (const char* member : {"oak_log", "birch_log", "stone", "cobblestone", "obsidian", "furnace"})
        EXPECT_TRUE(tags.contains("deep/nested", blockIndex(member))) << member;

    // Two tags that include each other.
    for (const char* tag : {"cycle_a", "cycle_b"}) {
        EXPECT_TRUE(tags.contains(tag, blockIndex("dirt"))) << tag;
        EXPECT_TRUE(tags.contains(tag, blockIndex("sand"))) << tag;
    }

    // Indexes outside the table.
    EXPECT_FALSE(tags.contains("logs", -1));
    EXPECT_FALSE(tags.contains("logs", static_cast<int>(tagKit().blocks->blocks.size())));
    EXPECT_FALSE(tags.contains("logs", 1 << 20));
}

TEST(BlockTagTables, AMissingTagIsNotLookedUpAgain) {
    const fs::path folder = tagFolderCopy();
    BlockTags tags(folder, tagKit().blocks.get());
    EXPECT_FALSE(tags.contains("#late", blockIndex("stone")));
    kit::writeTextFile(folder / "late.json", R"({"values": ["zuriredev:stone"]})");
    EXPECT_FALSE(tags.contains("#late", blockIndex("stone")));
    // A new object reads it.
    EXPECT_TRUE(BlockTags(folder, tagKit().blocks.get()).contains("#late", blockIndex("stone")));
    // A table keeps the block count it was built with.
    auto bigger = BlockRegistry::withModBlocks(*tagKit().blocks, {{"tagmod:new_block", 1, 1, 0, false, false, "stone"}});
    BlockTags wide(folder, bigger.get());
    EXPECT_EQ(wide.members("logs").size(), bigger->blocks.size());
}

TEST(BlockTagTables, NamesThatAreNoPathFindNothing) {
    const fs::path folder = tagFolderCopy();
    // Files a path outside the folder would reach.
    kit::writeTextFile(folder.parent_path() / "x.json", R"({"values": ["zuriredev:stone"]})");
    kit::writeTextFile(folder / "sub" / "x.json", R"({"values": ["zuriredev:stone"]})");
    BlockTags tags(folder, tagKit().blocks.get());
    const std::string absolute = (folder.parent_path() / "x").string();
    for (const std::string& text : {std::string("#../x"), "#" + absolute, std::string("#sub/../../x"), std::string("#zuriredev:../x"),
                                    std::string("#sub\\x"), std::string("#sub//x"), std::string("#./sub/x"), std::string("#")})
        EXPECT_FALSE(tags.contains(text, blockIndex("stone"))) << text;
    EXPECT_TRUE(tags.contains("#sub/x", blockIndex("stone")));
    // A nested reference of the same kind is no path either.
    kit::writeTextFile(folder / "escape.json", R"({"values": ["#../x", "#sub/x"]})");
    EXPECT_TRUE(tags.contains("escape", blockIndex("stone")));  // through sub/x only
    kit::writeTextFile(folder / "escape_only.json", R"({"values": ["#../x"]})");
    EXPECT_FALSE(tags.contains("escape_only", blockIndex("stone")));
}

TEST(BlockTagTables, LongChainsNeedNoDeepStack) {
    const fs::path folder = kit::freshFolder("block-tags-chain");
    // Resolved on a 64 KiB stack: a walk that recursed once per link of the 4,000 would need
    // more, however small its frames.
    const int length = 4000;
    for (int i = 0; i < length; ++i)
        kit::writeTextFile(folder / ("t" + std::to_string(i) + ".json"),
                           "{\"values\": [\"#t" + std::to_string(i + 1) + "\", \"#t0\"]}");
    kit::writeTextFile(folder / ("t" + std::to_string(length) + ".json"), R"({"values": ["zuriredev:obsidian"]})");
    const BlockRegistry* blocks = tagKit().blocks.get();
    const auto obsidian = blockIndex("obsidian"), stone = blockIndex("stone");
    testing::onSmallStack(64 * 1024, [&] {
        BlockTags tags(folder, blocks);
        EXPECT_TRUE(tags.contains("t0", obsidian));
        EXPECT_FALSE(tags.contains("t0", stone));
    });
}

}  // namespace
}  // namespace drovik
