// The ".png.mcmeta" reader and the play order it gives a strip of frames.
#include "client/render/blocks/texture_metadata.h"

#include "client/app/core/json_budget.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "client/render/blocks/mipmaps.h"

namespace drovik {
namespace {

constexpr int32_t kMaxTicks = std::numeric_limits<int32_t>::max();

struct PlanCase {
    const char* name;
    std::optional<std::string> text;  // none: no file
    int frameCount;
    std::vector<uint16_t> sequence;
    std::vector<int32_t> times;
    int64_t totalTime;
};

TEST(TextureMetadata, PlayOrder) {
    const PlanCase cases[] = {
        {"no file: every frame for one tick", std::nullopt, 4, {0, 1, 2, 3}, {1, 1, 1, 1}, 4},
        {"the frametime example", R"({"animation": {"frametime": 2, "frames": [0, {"index": 2, "time": 5}, 7]}})", 4,
         {0, 2}, {2, 5}, 7},
        {"no animation object: one tick", R"({"texture": {"mipmap_strategy": "cutout"}})", 3, {0, 1, 2}, {1, 1, 1}, 3},
        {"frametime alone", R"({"animation": {"frametime": 3}})", 2, {0, 1}, {3, 3}, 6},
        {"frametime below 1", R"({"animation": {"frametime": 0}})", 2, {0, 1}, {1, 1}, 2},
        {"frames not an array", R"({"animation": {"frametime": 2, "frames": {"index": 1}}})", 2, {0, 1}, {2, 2}, 4},
        {"no entry left", R"({"animation": {"frametime": 2, "frames": [5, -1, {"index": 9}]}})", 2, {0, 1}, {2, 2}, 4},
        {"objects, defaults and other elements",
         R"({"animation": {"frametime": 4, "frames": [{"time": 2}, {"index": 1, "time": 0}, "x", null, 1.9, {"index": "2"}]}})",
         3, {0, 1, 0, 0, 1, 0}, {2, 1, 4, 4, 4, 4}, 19},
        {"ticks saturate at 2^31 - 1",
         R"({"animation": {"frametime": 1e12, "frames": [0, {"index": 1, "time": 5000000000}, {"index": 1, "time": -1e30}]}})",
         2, {0, 1, 1}, {kMaxTicks, kMaxTicks, 1}, int64_t(kMaxTicks) * 2 + 1},
        {"comments are allowed", "// water\n{\"animation\": {/* slow */ \"frametime\": 2}}", 2, {0, 1}, {2, 2}, 4},
        {"not JSON", R"({"animation": {"frametime": 2)", 2, {0, 1}, {1, 1}, 2},
        {"not an object", R"([{"animation": {"frametime": 2}}])", 2, {0, 1}, {1, 1}, 2},
        {"animation not an object", R"({"animation": 5})", 2, {0, 1}, {1, 1}, 2},
        {"no frames", R"({"animation": {}})", 0, {}, {}, 0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TextureMetadata> metadata;
        if (c.text) metadata = readTextureMetadata(*c.text);
        const AnimationPlan plan = planAnimation(metadata ? &*metadata : nullptr, c.frameCount);
        EXPECT_EQ(plan.sequence, c.sequence);
        EXPECT_EQ(plan.times, c.times);
        EXPECT_EQ(plan.totalTime, c.totalTime);
    }
}

TEST(TextureMetadata, LongStripsKeepTheirFirstFrames) {
    // Frames past the limit are dropped, and so are the entries that name them.
    const AnimationPlan plain = planAnimation(nullptr, 65536);
    ASSERT_EQ(plain.sequence.size(), size_t(kMaxAnimationFrames));
    EXPECT_EQ(plain.sequence.back(), kMaxAnimationFrames - 1);
    const TextureMetadata metadata = readTextureMetadata(R"({"animation": {"frames": [1023, 1024, 5000, 3]}})");
    const AnimationPlan listed = planAnimation(&metadata, 65536);
    EXPECT_EQ(listed.sequence, (std::vector<uint16_t>{1023, 3}));
}

TEST(TextureMetadata, LongFrameListsKeepTheirFirstEntries) {
    // 200,000 entries (400 KB of text) name frames 0 and 1 by turns: the play order takes the
    // first 65,536, not one per entry of the file.
    std::string text = R"({"animation": {"frames": [)";
    for (int k = 0; k < 200000; ++k) text += k % 2 ? "1," : "0,";
    text += "1]}}";
    const TextureMetadata metadata = readTextureMetadata(text);
    const AnimationPlan plan = planAnimation(&metadata, 2);
    ASSERT_EQ(plan.sequence.size(), kMaxAnimationEntries);
    EXPECT_EQ(plan.sequence[1], 1);
    EXPECT_EQ(plan.totalTime, int64_t(kMaxAnimationEntries));
}

TEST(TextureMetadata, AFilePastTheJsonBudgetReadsAsNoMetadataAndSaysWhy) {
    // A million small values, the frame list of a 2 MB file: the defaults, and the reason.
    std::string text = R"({"texture": {"mipmap_strategy": "cutout"}, "animation": {"frames": [)";
    for (uint64_t k = 0; k < kPackJsonBudget.values; ++k) text += "0,";
    text += "0]}}";
    std::string why;
    const TextureMetadata metadata = readTextureMetadata(text, &why);
    EXPECT_EQ(why, "holds more than 1048576 values");
    EXPECT_FALSE(metadata.animation);
    EXPECT_EQ(metadata.mipmapStrategy, 0);
    EXPECT_TRUE(metadata.frames.empty());
    // A file within it says nothing.
    why.clear();
    EXPECT_TRUE(readTextureMetadata(R"({"animation": {"frames": [0, 1]}})", &why).animation);
    EXPECT_EQ(why, "");
}

TEST(TextureMetadata, MipSettings) {
    struct Case {
        const char* text;
        int strategy;
        float bias;
    };
    const Case cases[] = {
        {R"({"texture": {"mipmap_strategy": "strict_cutout", "alpha_cutoff_bias": 0.2}})", MipmapStrategy::StrictCutout, 0.2f},
        {R"({"texture": {"mipmap_strategy": "dark_cutout", "alpha_cutoff_bias": -1}})", MipmapStrategy::DarkCutout, -1.0f},
        {R"({"texture": {"mipmap_strategy": "MEAN", "alpha_cutoff_bias": "0.5"}})", MipmapStrategy::Auto, 0.0f},
        {R"({"texture": {"mipmap_strategy": 1, "alpha_cutoff_bias": 1e300}})", MipmapStrategy::Auto,
         std::numeric_limits<float>::max()},
        {R"({"texture": "mean"})", MipmapStrategy::Auto, 0.0f},
        {R"({"animation": {"frametime": 2}})", MipmapStrategy::Auto, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextureMetadata metadata = readTextureMetadata(c.text);
        EXPECT_EQ(metadata.mipmapStrategy, c.strategy);
        EXPECT_EQ(metadata.alphaCutoffBias, c.bias);
    }
}

}  // namespace
}  // namespace drovik
